// Switch scanning's rules, on a clock of the test's own: the line's groups,
// what is offered and for how long, what the switches do, and when a press
// counts.
#include "vardino/scanner.h"

#include <QtTest>

namespace {
constexpr TScanClock kOfferMs = 1000;

// The offers that follow with no press, each as "phrase for its milliseconds",
// starting with the one offered now: the clock runs to the end of each.
QStringList Unpressed(TScanRules& rules, TScanClock& now, int count)
{
    QStringList offers;
    for (int i = 0; i < count && rules.Offering(); ++i) {
        const TScanClock since = now;
        const QString phrase = ScanPhrase(rules.Offered());
        now = rules.EndsAt().value_or(now);
        if (!rules.Tick(now))
            return offers << phrase + " for ever";
        offers << QStringLiteral("%1 for %2").arg(phrase).arg(now - since);
    }
    return offers;
}

QString Offered(const TScanRules& rules) { return rules.Offering() ? ScanPhrase(rules.Offered()) : QString(); }

// Runs through the offers until one of them is phrase, and picks it.
std::optional<int> PickWhenOffered(TScanRules& rules, TScanClock& now, const QString& phrase)
{
    for (int i = 0; i < 100 && Offered(rules) != phrase; ++i) {
        now = *rules.EndsAt();
        rules.Tick(now);
    }
    return rules.Pick(now);
}
} // namespace

class TestScan : public QObject {
    Q_OBJECT
private slots:
    // Groups of five from 0; a last number alone joins the group before it.
    void groupsOfTheLine_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("groups");
        QTest::newRow("21 buttons") << 21 << QStringList{"da 0 a 4", "da 5 a 9", "da 10 a 14", "da 15 a 20"};
        QTest::newRow("20") << 20 << QStringList{"da 0 a 4", "da 5 a 9", "da 10 a 14", "da 15 a 19"};
        QTest::newRow("9 (line of 8)") << 9 << QStringList{"da 0 a 4", "da 5 a 8"};
        QTest::newRow("11") << 11 << QStringList{"da 0 a 4", "da 5 a 10"};
        QTest::newRow("12") << 12 << QStringList{"da 0 a 4", "da 5 a 9", "da 10 a 11"};
        QTest::newRow("6 (line of 5)") << 6 << QStringList{"da 0 a 5"};
        QTest::newRow("5") << 5 << QStringList{"da 0 a 4"};
        QTest::newRow("1") << 1 << QStringList{"0"};
        QTest::newRow("none") << 0 << QStringList{};
    }
    void groupsOfTheLine()
    {
        QFETCH(int, count);
        QFETCH(QStringList, groups);
        QStringList got;
        for (const TScanRange& g : ScanGroups(count))
            got << ScanPhrase(g);
        QCOMPARE(got, groups);
    }

    // With no press: the groups round and round; a chosen group's numbers twice,
    // then the groups again from the first. The first offer after a pick (the
    // first group at start and after an answer, a group's first number) lasts
    // twice as long.
    void offersWithNoPress_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("pick"); // a group picked first, or none
        QTest::addColumn<QStringList>("offers");
        QTest::newRow("groups") << 21 << QString()
                                << QStringList{"da 0 a 4 for 2000",   "da 5 a 9 for 1000",   "da 10 a 14 for 1000",
                                               "da 15 a 20 for 1000", "da 0 a 4 for 1000",   "da 5 a 9 for 1000",
                                               "da 10 a 14 for 1000", "da 15 a 20 for 1000", "da 0 a 4 for 1000"};
        QTest::newRow("a group's numbers")
            << 21 << "da 5 a 9" << QStringList{"5 for 2000", "6 for 1000", "7 for 1000",        "8 for 1000",
                                               "9 for 1000", "5 for 1000", "6 for 1000",        "7 for 1000",
                                               "8 for 1000", "9 for 1000", "da 0 a 4 for 1000", "da 5 a 9 for 1000"};
        QTest::newRow("the last group's six")
            << 21 << "da 15 a 20"
            << QStringList{"15 for 2000", "16 for 1000", "17 for 1000",      "18 for 1000", "19 for 1000",
                           "20 for 1000", "15 for 1000", "16 for 1000",      "17 for 1000", "18 for 1000",
                           "19 for 1000", "20 for 1000", "da 0 a 4 for 1000"};
        QTest::newRow("a short line's numbers, round and round")
            << 4 << QString() << QStringList{"0 for 2000", "1 for 1000", "2 for 1000", "3 for 1000", "0 for 1000",
                                             "1 for 1000", "2 for 1000", "3 for 1000", "0 for 1000", "1 for 1000"};
    }
    void offersWithNoPress()
    {
        QFETCH(int, count);
        QFETCH(QString, pick);
        QFETCH(QStringList, offers);
        TScanRules rules(TScanMode::Automatic, kOfferMs, kPassesPerGroup);
        TScanClock now = 5000;
        rules.Start(ScanGroups(count), now);
        if (!pick.isEmpty())
            QCOMPARE(PickWhenOffered(rules, now, pick), std::nullopt);
        QCOMPARE(Unpressed(rules, now, int(offers.size())), offers);
    }

    // The passes are counted afresh at every choice of a group: a group chosen
    // after another has had its two passes gets its two, in the same exercise and
    // in the next (after a number picked, scanning starting again).
    void passesCountedAfreshAtEveryChoice()
    {
        TScanRules rules(TScanMode::Automatic, kOfferMs, kPassesPerGroup);
        TScanClock now = 0;
        rules.Start(ScanGroups(21), now);
        const QStringList twoPasses{"5 for 2000", "6 for 1000", "7 for 1000", "8 for 1000", "9 for 1000",
                                    "5 for 1000", "6 for 1000", "7 for 1000", "8 for 1000", "9 for 1000"};
        const QStringList twoPassesOf10{"10 for 2000", "11 for 1000", "12 for 1000", "13 for 1000", "14 for 1000",
                                        "10 for 1000", "11 for 1000", "12 for 1000", "13 for 1000", "14 for 1000"};
        QCOMPARE(PickWhenOffered(rules, now, "da 5 a 9"), std::nullopt);
        QCOMPARE(Unpressed(rules, now, 10), twoPasses);
        QCOMPARE(Offered(rules), QStringLiteral("da 0 a 4")); // the groups again
        QCOMPARE(PickWhenOffered(rules, now, "da 10 a 14"), std::nullopt);
        QCOMPARE(Unpressed(rules, now, 10), twoPassesOf10);
        QCOMPARE(PickWhenOffered(rules, now, "da 5 a 9"), std::nullopt);
        QCOMPARE(PickWhenOffered(rules, now, "7"), std::optional<int>(7));
        rules.Start(ScanGroups(21), now); // the next exercise
        QCOMPARE(PickWhenOffered(rules, now, "da 5 a 9"), std::nullopt);
        QCOMPARE(Unpressed(rules, now, 10), twoPasses);
    }

    // Picking a number answers it and offers nothing more until scanning starts
    // again, after the answer, at the first group, which again waits longer.
    void pickAnswersThenStartsAgain()
    {
        TScanRules rules(TScanMode::Automatic, kOfferMs, kPassesPerGroup);
        TScanClock now = 0;
        rules.Start(ScanGroups(21), now);
        QCOMPARE(PickWhenOffered(rules, now, "da 10 a 14"), std::nullopt);
        QCOMPARE(PickWhenOffered(rules, now, "12"), std::optional<int>(12));
        QVERIFY(!rules.Offering());
        QCOMPARE(rules.EndsAt(), std::nullopt);
        QVERIFY(!rules.Tick(now + 60000));
        QCOMPARE(rules.Pick(now), std::nullopt);
        rules.Start(ScanGroups(21), now);
        QCOMPARE(Unpressed(rules, now, 2), (QStringList{"da 0 a 4 for 2000", "da 5 a 9 for 1000"}));
        rules.Start({}, now); // no line
        QVERIFY(!rules.Offering());
    }

    // An offer whose time is up while the program could not show the next (a busy
    // machine, words still said) gives way only when it does, and the next has
    // its whole time from then; a tick before the time changes nothing.
    void lateTickNeverCutsTheNextShort()
    {
        TScanRules rules(TScanMode::Automatic, kOfferMs, kPassesPerGroup);
        rules.Start(ScanGroups(21), 0);
        QVERIFY(!rules.Tick(1999));
        QCOMPARE(Offered(rules), QStringLiteral("da 0 a 4"));
        QVERIFY(rules.Tick(3500));
        QCOMPARE(Offered(rules), QStringLiteral("da 5 a 9"));
        QCOMPARE(rules.EndsAt(), std::optional<TScanClock>(4500));
    }

    // A press being held keeps the offer; let go too soon, it has its time again.
    void heldPressKeepsTheOffer()
    {
        TScanRules rules(TScanMode::Automatic, kOfferMs, kPassesPerGroup);
        rules.Start(ScanGroups(21), 0);
        rules.Hold();
        QCOMPARE(rules.EndsAt(), std::nullopt);
        QVERIFY(!rules.Tick(10000));
        QCOMPARE(Offered(rules), QStringLiteral("da 0 a 4"));
        rules.Release(10000);
        QCOMPARE(rules.EndsAt(), std::optional<TScanClock>(12000));
        rules.Hold();
        QCOMPARE(rules.Pick(10500), std::nullopt);
        QCOMPARE(Offered(rules), QStringLiteral("0"));
        QCOMPARE(rules.EndsAt(), std::optional<TScanClock>(12500)); // the pick let go of the hold
    }

    // Step mode: nothing moves by itself; the moving switch goes on, round the
    // groups, and past a group's last number back to the groups.
    void stepMode_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("presses"); // m: move, p: pick
        QTest::addColumn<QStringList>("offers");
        QTest::newRow("round the groups")
            << 21 << "mmmmm" << QStringList{"da 0 a 4", "da 5 a 9", "da 10 a 14", "da 15 a 20", "da 0 a 4", "da 5 a 9"};
        QTest::newRow("a wrong group left with one press")
            << 21 << "mpmmmmmm" << QStringList{"da 0 a 4", "da 5 a 9", "5", "6", "7", "8", "9", "da 0 a 4", "da 5 a 9"};
        QTest::newRow("a number picked") << 21 << "mmpmp"
                                         << QStringList{"da 0 a 4", "da 5 a 9", "da 10 a 14", "10", "11", "picked 11"};
        QTest::newRow("the first number picked at once") << 21 << "pp" << QStringList{"da 0 a 4", "0", "picked 0"};
        QTest::newRow("a short line round its numbers")
            << 3 << "mmmmp" << QStringList{"0", "1", "2", "0", "1", "picked 1"};
        QTest::newRow("two groups") << 9 << "mmpmmmmm" << QStringList{"da 0 a 4", "da 5 a 8", "da 0 a 4", "0", "1", "2",
                                                                      "3",        "4",        "da 0 a 4"};
    }
    void stepMode()
    {
        QFETCH(int, count);
        QFETCH(QString, presses);
        QFETCH(QStringList, offers);
        TScanRules rules(TScanMode::Steps, kOfferMs, kPassesPerGroup);
        TScanClock now = 0;
        rules.Start(ScanGroups(count), now);
        QStringList seen{Offered(rules)};
        for (QChar press : presses) {
            QCOMPARE(rules.EndsAt(), std::nullopt);
            QVERIFY(!rules.Tick(now += 60000));
            QCOMPARE(Offered(rules), seen.back()); // waited a minute: no move
            if (press == 'm') {
                rules.Move(now);
                seen << Offered(rules);
            } else if (const std::optional<int> picked = rules.Pick(now)) {
                seen << QStringLiteral("picked %1").arg(*picked);
            } else {
                seen << Offered(rules);
            }
        }
        QCOMPARE(seen, offers);
    }

    // When a press counts: the tremor window after the last counted press (or
    // the end of what it did); with a hold time, only a press held that long, once.
    void pressesCount_data()
    {
        QTest::addColumn<int>("holdMs");
        // Each event: "d<ms>" down, "u<ms>" up, "t<ms>" the clock looked at,
        // "D<ms>" what the last press did ended; after a switch's number (1 or 2).
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("counted"); // "switch@ms"
        QTest::newRow("at once") << 0 << QStringList{"d1@0", "u1@50"} << QStringList{"1@0"};
        QTest::newRow("a tremor after a press")
            << 0 << QStringList{"d1@0", "u1@50", "d1@250", "u1@280", "d2@299", "u2@320", "d1@300", "u1@310"}
            << QStringList{"1@0", "1@300"};
        QTest::newRow("a tremor after what the press did")
            << 0 << QStringList{"d1@0", "u1@50", "D@2000", "d1@2200", "u1@2250", "d1@2300"}
            << QStringList{"1@0", "1@2300"};
        QTest::newRow("held shorter than the hold time")
            << 500 << QStringList{"d1@0", "t@250", "t@499", "u1@499", "t@800", "t@5000"} << QStringList{};
        QTest::newRow("held as long") << 500 << QStringList{"d1@0", "t@499", "t@500", "t@900", "u1@2000", "t@3000"}
                                      << QStringList{"1@500"};
        QTest::newRow("held longer, looked at late")
            << 500 << QStringList{"d2@100", "t@1700", "t@1800", "u2@1900"} << QStringList{"2@1700"};
        QTest::newRow("another switch while one is held")
            << 500 << QStringList{"d1@0", "d2@100", "u2@200", "t@500", "u1@600"} << QStringList{"1@500"};
        QTest::newRow("the other switch's release lets nothing go")
            << 500 << QStringList{"d1@0", "u2@100", "t@600"} << QStringList{"1@600"};
        QTest::newRow("a tremor after a held press")
            << 500 << QStringList{"d1@0", "t@500", "u1@550", "d1@700", "t@1300", "u1@1300", "d1@1400", "t@1900"}
            << QStringList{"1@500", "1@1900"};
    }
    void pressesCount()
    {
        QFETCH(int, holdMs);
        QFETCH(QStringList, events);
        QFETCH(QStringList, counted);
        TSwitchPresses presses(holdMs);
        QStringList got;
        auto note = [&](std::optional<int> which, TScanClock at) {
            if (which)
                got << QStringLiteral("%1@%2").arg(*which).arg(at);
        };
        for (const QString& e : events) {
            const int which = e.section('@', 0, 0).mid(1).toInt();
            const TScanClock at = e.section('@', 1).toLongLong();
            switch (e.at(0).toLatin1()) {
            case 'd':
                note(presses.Down(which, at), at);
                break;
            case 'u':
                note(presses.Due(at), at); // the clock is looked at as the switch comes up
                presses.Up(which);
                break;
            case 'D':
                presses.StartTremorWindow(at);
                break;
            default:
                note(presses.Due(at), at);
            }
        }
        QCOMPARE(got, counted);
    }

    // How far a held press has come, for the frame to show.
    void holdProgress()
    {
        TSwitchPresses presses(400);
        QCOMPARE(presses.Progress(0), std::nullopt);
        QCOMPARE(presses.Down(1, 1000), std::nullopt);
        QVERIFY(presses.Holding());
        QCOMPARE(presses.DueAt(), std::optional<TScanClock>(1400));
        QCOMPARE(presses.Progress(1000), std::optional<double>(0.0));
        QCOMPARE(presses.Progress(1100), std::optional<double>(0.25));
        QCOMPARE(presses.Progress(1600), std::optional<double>(1.0));
        presses.Up(1);
        QCOMPARE(presses.Progress(1100), std::nullopt);
        QCOMPARE(presses.DueAt(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestScan)
#include "tst_scan.moc"
