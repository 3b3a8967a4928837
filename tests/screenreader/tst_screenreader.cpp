// The drill with the desktop's screen reader: Orca runs with no setting changed,
// the program is driven from the keyboard alone, and every check is on what Orca
// actually says (its debug log's utterances).
#include "realtest.h"
#include "scanning.h"
#include "screenreader.h"

#include <QElapsedTimer>
#include <QRegularExpression>

using namespace real;

namespace {
const QString kFind = QStringLiteral("trova sulla linea il numero %1.");

// The second operand as said: the sign's word, then the number without its sign.
// With the operation left at Addizione, an operand of 0 is added.
QString spokenSecond(const QString& second)
{
    const bool minus = second.startsWith('-');
    const QString magnitude = second.startsWith('-') || second.startsWith('+') ? second.mid(1) : second;
    return (minus ? QStringLiteral("meno ") : QStringLiteral("più ")) + magnitude;
}

bool startsWith(const QString& prefix, const QString& s) { return s.startsWith(prefix); }

// Switch scanning's words as said: Orca ends a notice with a full stop.
QString step(const QString& said) { return said.endsWith('.') ? said.chopped(1) : said; }

// How long espeak-ng takes to say text at its default rate, in ms; -1 when unknown.
int espeakMs(const QString& text)
{
    const QByteArray wav = run({"espeak-ng", "--stdout", text}, {"PATH=/usr/bin:/bin"}, 30000);
    return wav.size() > 44 ? int((wav.size() - 44) * 1000LL / (22050 * 2)) : -1;
}
} // namespace

class TestScreenReader : public QObject {
    Q_OBJECT

    Desktop desk;
    ScreenReader orca;
    std::unique_ptr<Program> prog;
    int mark = 0; // the first utterance of the test's own program

    QString focus() const
    {
        const Node f = prog->focused();
        return f.role + ":" + f.name;
    }

    // Presses key until the focus is on want ("role:name"), once round the window at most.
    bool focusOn(const QString& want, const QString& key = QStringLiteral("Tab"))
    {
        for (int i = 0; i < 30; ++i) {
            if (waitFor([&] { return focus() == want; }, i == 0 ? 0 : ms(2000)))
                return true;
            if (!desk.key(key))
                return false;
        }
        return waitFor([&] { return focus() == want; }, ms(2000));
    }

    // Moves along the number line with the arrow keys to n and presses Space there.
    bool pressNumber(int n)
    {
        const QString f = focus();
        bool isNumber = false;
        int at = f.startsWith("push button:") ? f.mid(12).toInt(&isNumber) : -1;
        if (!isNumber) {
            if (!focusOn("push button:0"))
                return false;
            at = 0;
        }
        for (; at != n; at += n > at ? 1 : -1) {
            if (!desk.key(n > at ? "Right" : "Left"))
                return false;
            const QString want = "push button:" + QString::number(n > at ? at + 1 : at - 1);
            if (!waitFor([&] { return focus() == want; }, ms(3000)))
                return false;
        }
        return desk.key("space");
    }

    // Waits for the first utterance from `from` on that satisfies match, with a
    // message that lists what Orca said instead.
    int heard(const std::function<bool(const QString&)>& match, int from, const QString& what, QString* problem)
    {
        const int at = orca.waitSpoken(match, from, ms(30000));
        if (at < 0)
            *problem = "Orca did not say " + what + "; it said:\n" + orca.since(from) +
                       "\nwhat its log says of the events since then:\n" + orca.eventsSince(from);
        return at;
    }

    bool firstFound(DrillState* s)
    {
        if (!waitState(
                *prog, [](const DrillState& s) { return !s.first.isEmpty() && !s.operatoreShowing; }, ms(5000), s))
            return false;
        if (!pressNumber(s->first.toInt()))
            return false;
        return waitState(
            *prog, [](const DrillState& s) { return s.operatoreShowing && s.secondShowing; }, ms(10000), s);
    }

private slots:
    void initTestCase()
    {
        const QString err = desk.start();
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }

private:
    // Presses Space when Orca says the group holding n, then when it says n.
    bool pickByEar(int n, QString* problem)
    {
        int at = heard([&](const QString& u) { return holds(step(u), n); }, orca.spoken().size(),
                       QStringLiteral("a group holding %1").arg(n), problem);
        if (at < 0 || !pressSwitch())
            return false;
        if (step(orca.spoken().value(at)) == QString::number(n))
            return true;
        at =
            heard([&](const QString& u) { return step(u) == QString::number(n); }, at + 1, QString::number(n), problem);
        return at >= 0 && pressSwitch();
    }

    // Two-switch step scanning: Space moves the frame on, Enter picks. Each move is
    // said; the frame waits where it stands. A move or pick is made once the
    // offer it answers has been heard; when no offer is heard (the one at start
    // may give way to the drill's own words), a move brings the next one.
    bool pickByStep(int n, int* from, QString* problem)
    {
        const auto isOfferSaid = [](const QString& u) {
            return kGroup.match(step(u)).hasMatch() || kNumber.match(step(u)).hasMatch();
        };
        for (int moves = 0; moves < 40; ++moves) {
            const int at = orca.waitSpoken(isOfferSaid, *from, ms(4000));
            if (at < 0) {
                if (!pressSwitch(QStringLiteral("space")))
                    return false;
                continue;
            }
            *from = at + 1;
            const QString offer = step(orca.spoken().value(at));
            if (offer == QString::number(n))
                return pressSwitch(QStringLiteral("Return"));
            if (!pressSwitch(holds(offer, n) && kGroup.match(offer).hasMatch() ? QStringLiteral("Return")
                                                                               : QStringLiteral("space")))
                return false;
        }
        *problem = QStringLiteral("%1 was not reached in 40 moves; Orca said:\n%2").arg(n).arg(orca.since(mark));
        return false;
    }

    // Space as the switch. A press that follows the last within 0.3 s is a tremor
    // to the program (the first number of a group is offered as the group is
    // picked, and heard at once): a pupil's next press comes later, and so does this.
    bool pressSwitch(const QString& key = QStringLiteral("space"))
    {
        if (lastPress.isValid() && lastPress.elapsed() < 450)
            QThread::msleep(450 - lastPress.elapsed());
        const bool pressed = desk.key(key);
        lastPress.start();
        return pressed;
    }
    QElapsedTimer lastPress;

    // A lesson of two exercises, for the cases named "lesson...".
    QTemporaryDir lessons;
    QString lessonFile()
    {
        QFile file(lessons.filePath("due.vardino"));
        const QByteArray text = "titolo = Prova\nesercizi = 2\n";
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            qFatal("cannot write the lesson");
        return file.fileName();
    }

private slots:

    // Each case is a pupil's session: a screen reader already running, then the
    // program started. A fresh Orca for each, since one that has seen programs
    // end may take the new program's objects for the dead ones' (see restart()).
    void init()
    {
        // One case starts its screen reader only once the program runs.
        const bool later = QByteArray(QTest::currentTestFunction()).startsWith("startedLater");
        const QString started = later ? orca.switchOff() : orca.restart(desk);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        mark = later ? 0 : orca.spoken().size();
        prog = std::make_unique<Program>(desk);
        if (QByteArray(QTest::currentTestFunction()).startsWith("scanning"))
            prog->arguments = QStringList{scanOption()};
        if (QByteArray(QTest::currentTestFunction()).startsWith("hops"))
            prog->arguments = QStringList{QStringLiteral("--hops")};
        if (QByteArray(QTest::currentTestFunction()).startsWith("twoSwitches"))
            prog->arguments = QStringList{QStringLiteral("--scan=steps")};
        if (QByteArray(QTest::currentTestFunction()).startsWith("lesson"))
            prog->arguments = QStringList{lessonFile()};
        if (QByteArray(QTest::currentTestFunction()).startsWith("visualCues") &&
            QByteArray(QTest::currentDataTag()).startsWith("--visual-cues"))
            prog->arguments = QStringList{QStringLiteral("--visual-cues")};
        // Left to the screen reader to turn on, as on a pupil's desktop.
        prog->accessibilityAlwaysOn = false;
        const QString err = prog->start(programPath(), Audio::Disk);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY(prog->activate());
    }

    void cleanup()
    {
        qInfo().noquote() << "Orca said:\n" + orca.since(mark);
        // Closed with the mouse (Chiudi): Qt holds a copy of each key until Orca
        // has seen it, and a program ended by a key (the Alt of Alt+F4) may leave
        // that copy unfreed, which the sanitizer build reports as a leak of Qt's.
        if (prog && prog->running() && prog->click(704, 304))
            prog->waitExit(ms(10000));
        const QString report = endRun(prog);
        QVERIFY2(report.isEmpty(), qPrintable("sanitizer report from the program:\n" + report));
    }

    void cleanupTestCase()
    {
        orca.stop();
        desk.stop();
    }

    // At start Orca says the window's title and the focused button, then the
    // number to find.
    void startSaysTheFirstNumberAfterTitleAndFocus()
    {
        DrillState s;
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return !s.first.isEmpty(); }, ms(5000), &s),
                 qPrintable(s.describe()));
        const Node f = prog->focused();
        QCOMPARE(f.role + ":" + f.name, QStringLiteral("push button:0"));
        QString problem;
        const int phrase = heard([&](const QString& u) { return u == "Trova sulla linea il numero " + s.first + "."; },
                                 mark, "the first number " + s.first, &problem);
        QVERIFY2(phrase >= 0, qPrintable(problem));
        const int title = orca.waitSpoken([](const QString& u) { return u.contains("Vardino"); }, mark, 0);
        const int button =
            orca.waitSpoken([](const QString& u) { return u.startsWith("0 ") && u.contains("button"); }, mark, 0);
        QVERIFY2(title >= 0 && button >= 0 && title < phrase && button < phrase,
                 qPrintable(QStringLiteral("the number came before the title or the focused button:\n") +
                            orca.since(mark) + "\nwhat its log says of the events:\n" + orca.eventsSince(mark)));
    }

    // A screen reader started while the window keeps the focus all along (a
    // teacher's shortcut): it hears what the pupil is to do now, the window's
    // title and focus being said by it or not. Started by hand, the desktop's
    // screen-reader switch left off, it hears it once.
    void startedLaterHearsTheStandingPhrase_data()
    {
        QTest::addColumn<bool>("byHand");
        QTest::newRow("the desktop's switch") << false;
        QTest::newRow("by hand") << true;
    }
    void startedLaterHearsTheStandingPhrase()
    {
        QFETCH(bool, byHand);
        DrillState s;
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return !s.first.isEmpty(); }, ms(5000), &s),
                 qPrintable(s.describe()));
        const auto active = [&] {
            return run({"xdotool", "getactivewindow"}, desk.env(), 5000).trimmed().toULong() == prog->window();
        };
        QVERIFY2(active(), "the window is not active before the screen reader starts");
        const QString started = byHand ? orca.restartByHand(desk) : orca.restart(desk);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        const QString phrase = "Trova sulla linea il numero " + s.first + ".";
        QString problem;
        const int at = heard([&](const QString& u) { return u == phrase; }, 0, "'" + phrase + "'", &problem);
        QVERIFY2(at >= 0, qPrintable(problem));
        if (byHand) {
            // Twice the screen reader's start-up grace and more: nothing says it again.
            QTest::qWait(ms(4000));
            QVERIFY2(orca.waitSpoken(phrase, at + 1, 0) < 0,
                     qPrintable("the standing phrase was said twice:\n" + orca.since(0)));
        }
        QVERIFY2(active(), "the window lost the focus while the screen reader started");
        QCOMPARE(drillState(*prog).first, s.first);
    }

    // A lesson: its progress is heard with the exercise to do, at start and after
    // each answer, and its summary whole as it appears.
    void lessonProgressAndSummaryHeard()
    {
        DrillState s;
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return !s.first.isEmpty(); }, ms(5000), &s),
                 qPrintable(s.describe()));
        QString problem;
        const QString start = "Esercizio 1 di 2. Trova sulla linea il numero " + s.first + ".";
        QVERIFY2(heard([&](const QString& u) { return u == start; }, mark, "'" + start + "'", &problem) >= 0,
                 qPrintable(problem));
        int from = orca.spoken().size();
        QVERIFY2(firstFound(&s), qPrintable(s.describe()));
        int result = s.first.toInt() + s.second.toInt();
        QVERIFY(pressNumber(result == 0 ? 1 : result - 1));
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return s.wrong == "1" && !s.operatoreShowing; }, ms(10000), &s),
                 qPrintable(s.describe()));
        const QString second = "Sbagliato. Risposte sbagliate: 1. Esercizio 2 di 2: " + kFind.arg(s.first);
        QVERIFY2(heard([&](const QString& u) { return u == second; }, from, "'" + second + "'", &problem) >= 0,
                 qPrintable(problem));
        QVERIFY2(firstFound(&s), qPrintable(s.describe()));
        result = s.first.toInt() + s.second.toInt();
        const QString wrong = s.first + " " + spokenSecond(s.second) + " fa " + QString::number(result);
        from = orca.spoken().size();
        QVERIFY(pressNumber(result == 0 ? 1 : result - 1));
        const QString summary =
            "Sbagliato. Risposte sbagliate: 2. Fine della lezione: Prova. Giuste: 0. Sbagliate: 2. Da rivedere: ";
        const int at =
            heard(std::bind(startsWith, summary, std::placeholders::_1), from, "'" + summary + "...'", &problem);
        QVERIFY2(at >= 0, qPrintable(problem));
        QVERIFY2(orca.spoken().value(at).endsWith(wrong + "."), qPrintable(orca.spoken().value(at)));
    }

    // The right first number: the operation and the second number.
    void rightFirstNumberSaysTheOperation()
    {
        DrillState s;
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return !s.first.isEmpty(); }, ms(5000), &s),
                 qPrintable(s.describe()));
        const int from = orca.spoken().size();
        QVERIFY2(firstFound(&s), qPrintable(s.describe()));
        const QString expected = s.first + " " + spokenSecond(s.second) + ": trova il risultato.";
        QString problem;
        QVERIFY2(heard([&](const QString& u) { return u == expected; }, from, "'" + expected + "'", &problem) >= 0,
                 qPrintable(problem));
    }

    // A result: the verdict in words of its own, its counter, then the next
    // exercise's first number, after the cue that still plays.
    void resultSaysVerdictThenNextExercise_data()
    {
        QTest::addColumn<bool>("right");
        QTest::newRow("right") << true;
        QTest::newRow("wrong") << false;
    }
    void resultSaysVerdictThenNextExercise()
    {
        QFETCH(bool, right);
        DrillState s;
        QVERIFY2(firstFound(&s), qPrintable(s.describe()));
        const int result = s.first.toInt() + s.second.toInt();
        const int from = orca.spoken().size();
        QVERIFY(pressNumber(right ? result : (result + 1) % 21));
        const QString verdict =
            right ? QStringLiteral("Giusto! Risposte giuste: 1.") : QStringLiteral("Sbagliato. Risposte sbagliate: 1.");
        QString problem;
        const int at =
            heard(std::bind(startsWith, verdict, std::placeholders::_1), from, "'" + verdict + " ...'", &problem);
        QVERIFY2(at >= 0, qPrintable(problem));
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return !s.operatoreShowing; }, ms(10000), &s),
                 qPrintable(s.describe()));
        QCOMPARE(orca.spoken().value(at), verdict + " Nuovo esercizio: " + kFind.arg(s.first));
        QCOMPARE(lastCue(*prog), right ? QStringLiteral("bene") : QStringLiteral("male"));
    }

    // With --hops a wrong result is heard with the way to the right one, each
    // landing number in order, the sum in words and the number to press; pressing
    // it brings the next exercise.
    void hopsSayTheWay()
    {
        DrillState s;
        QVERIFY2(firstFound(&s), qPrintable(s.describe()));
        const int p = s.first.toInt(), result = p + s.second.toInt();
        const int from = orca.spoken().size();
        QVERIFY(pressNumber(result == 20 ? 19 : result + 1));
        QStringList landings;
        for (int n = p + 1; n <= result; ++n)
            landings << QString::number(n);
        const QString way =
            landings.isEmpty() ? QStringLiteral("Nessun salto: ") : "Guarda i salti: " + landings.join(", ") + ". ";
        const QString expected = "Sbagliato. Risposte sbagliate: 1. " + way + s.first + " " + spokenSecond(s.second) +
                                 " fa " + QString::number(result) + ". Premi " + QString::number(result) + ".";
        QString problem;
        const int at = heard([&](const QString& u) { return u == expected; }, from, "'" + expected + "'", &problem);
        QVERIFY2(at >= 0, qPrintable(problem));
        QVERIFY(pressNumber(result));
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return !s.operatoreShowing; }, ms(10000), &s),
                 qPrintable(s.describe()));
        const QString next = "Nuovo esercizio: " + kFind.arg(s.first);
        QVERIFY2(heard([&](const QString& u) { return u == next; }, at + 1, "'" + next + "'", &problem) >= 0,
                 qPrintable(problem));
        QCOMPARE(s.wrong, QStringLiteral("1"));
        QCOMPARE(s.right, QStringLiteral("0"));
    }

    // A subtraction, chosen and drilled from the keyboard: the operation is said
    // with "meno" (also for 0, which has no sign), and the right result is heard.
    void subtractionIsDrilled()
    {
        QVERIFY2(focusOn("radio button:Addizione", "shift+Tab"),
                 qPrintable("cannot reach Addizione with Shift+Tab: " + focus()));
        QVERIFY(desk.key("Right"));
        QVERIFY2(waitFor([&] { return focus() == "radio button:Sottrazione"; }, ms(3000)), qPrintable(focus()));
        DrillState s;
        QVERIFY2(waitFor([&] { return prog->focused().name == "Sottrazione" && drillState(*prog).ok; }, ms(3000)),
                 "the window is not readable after the choice");
        int from = orca.spoken().size();
        QVERIFY2(firstFound(&s), qPrintable(s.describe()));
        QVERIFY2(s.second == "0" || s.second.startsWith('-'),
                 qPrintable("a subtraction's second number reads " + s.second));
        const QString magnitude = s.second.startsWith('-') ? s.second.mid(1) : s.second;
        const QString operation = s.first + " meno " + magnitude + ": trova il risultato.";
        QString problem;
        QVERIFY2(heard([&](const QString& u) { return u == operation; }, from, "'" + operation + "'", &problem) >= 0,
                 qPrintable(problem));
        const int result = s.first.toInt() - magnitude.toInt();
        QVERIFY2(result >= 0 && result <= 20, qPrintable(s.describe()));
        from = orca.spoken().size();
        QVERIFY(pressNumber(result));
        const QString verdict = QStringLiteral("Giusto! Risposte giuste: 1.");
        const int at =
            heard(std::bind(startsWith, verdict, std::placeholders::_1), from, "'" + verdict + " ...'", &problem);
        QVERIFY2(at >= 0, qPrintable(problem));
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return !s.operatoreShowing && s.right == "1"; }, ms(10000), &s),
                 qPrintable(s.describe()));
        QCOMPARE(orca.spoken().value(at), verdict + " Nuovo esercizio: " + kFind.arg(s.first));
    }

    // A wrong first number: words that say to try again, after riprova's sound.
    void wrongFirstNumberSaysTryAgain()
    {
        DrillState s;
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return !s.first.isEmpty(); }, ms(5000), &s),
                 qPrintable(s.describe()));
        const int from = orca.spoken().size();
        QVERIFY(pressNumber(s.first == "0" ? 1 : 0));
        const QString expected = "No, riprova: " + kFind.arg(s.first);
        QString problem;
        QVERIFY2(heard([&](const QString& u) { return u == expected; }, from, "'" + expected + "'", &problem) >= 0,
                 qPrintable(problem));
        QCOMPARE(lastCue(*prog), QStringLiteral("riprova"));
        QVERIFY2(drillState(*prog).first == s.first, "a wrong first number changed the exercise");
    }

    // The visible cues add nothing to what is said: a wrong first number, then a
    // wrong result, each let stand past its sign's time, are heard word for word as
    // without them, and the focus stays where the keys put it.
    void visualCuesSayNothingMore_data()
    {
        QTest::addColumn<bool>("signs");
        QTest::newRow("without") << false;
        QTest::newRow("--visual-cues") << true;
    }
    void visualCuesSayNothingMore()
    {
        QFETCH(bool, signs);
        static QStringList without;
        DrillState s;
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return !s.first.isEmpty(); }, ms(5000), &s),
                 qPrintable(s.describe()));
        const int wrong = s.first == "0" ? 1 : 0;
        QVERIFY(focusOn("push button:" + QString::number(wrong), "Right"));
        const int from = orca.spoken().size();
        QVERIFY(desk.key("space"));
        QString problem;
        QVERIFY2(heard([&](const QString& u) { return u.startsWith("No, riprova"); }, from, "'No, riprova ...'",
                       &problem) >= 0,
                 qPrintable(problem));
        QThread::msleep(ms(2500)); // past the sign's time: anything it made said is said by now
        QCOMPARE(focus(), "push button:" + QString::number(wrong));
        const int second = orca.spoken().size();
        QVERIFY2(firstFound(&s), qPrintable(s.describe()));
        const int result = s.first.toInt() + s.second.toInt();
        const int wrongResult = (result + 1) % 21;
        QVERIFY(
            focusOn("push button:" + QString::number(wrongResult), wrongResult > s.first.toInt() ? "Right" : "Left"));
        const int from2 = orca.spoken().size();
        QVERIFY(desk.key("space"));
        QVERIFY2(heard([&](const QString& u) { return u.startsWith("Sbagliato. Risposte sbagliate: 1."); }, from2,
                       "the verdict", &problem) >= 0,
                 qPrintable(problem));
        QThread::msleep(ms(2500));
        QStringList said = orca.spoken().mid(from, second - from);
        said << orca.spoken().mid(from2);
        // The exercises differ from run to run: their numbers are left out.
        for (QString& u : said)
            u.replace(QRegularExpression(QStringLiteral("\\d+")), QStringLiteral("#"));
        if (!signs) {
            without = said;
            return;
        }
        QVERIFY2(!without.isEmpty(), "the run without signs did not come first");
        QCOMPARE(said, without);
    }

    // Azzera, by Esc or by its button: the counters back at 0.
    void resetSaysCountersAtZero_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Esc") << true;
        QTest::newRow("Azzera") << false;
    }
    void resetSaysCountersAtZero()
    {
        QFETCH(bool, escape);
        DrillState s;
        QVERIFY2(firstFound(&s), qPrintable(s.describe()));
        QVERIFY(pressNumber((s.first.toInt() + s.second.toInt() + 1) % 21));
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return s.wrong == "1" && !s.operatoreShowing; }, ms(10000), &s),
                 qPrintable(s.describe()));
        if (!escape)
            QVERIFY2(focusOn("push button:Azzera"), qPrintable("cannot reach Azzera with Tab: " + focus()));
        const int from = orca.spoken().size();
        QVERIFY(desk.key(escape ? "Escape" : "space"));
        const QString expected = QStringLiteral("Punteggio azzerato: risposte giuste 0, risposte sbagliate 0.");
        QString problem;
        QVERIFY2(heard([&](const QString& u) { return u == expected; }, from, "'" + expected + "'", &problem) >= 0,
                 qPrintable(problem));
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return s.wrong == "0" && s.right == "0"; }, ms(5000), &s),
                 qPrintable(s.describe()));
    }

    // A new operation or a new highest number draws a new exercise: its first number.
    void newSettingSaysTheNewExercise_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("Sottrazione") << "radio button:Addizione";
        QTest::newRow("Numero più alto") << "text:Numero più alto";
    }
    void newSettingSaysTheNewExercise()
    {
        QFETCH(QString, control);
        // Both come just before the line's 0 in the tab order.
        QVERIFY2(focusOn(control, "shift+Tab"), qPrintable("cannot reach " + control + " with Shift+Tab: " + focus()));
        const bool radio = control.startsWith("radio");
        const int from = orca.spoken().size();
        if (radio) {
            QVERIFY(desk.key("Right"));
            QVERIFY2(waitFor([&] { return focus() == "radio button:Sottrazione"; }, ms(3000)), qPrintable(focus()));
        } else {
            QVERIFY(desk.key("ctrl+a"));
            QVERIFY(desk.type("5"));
        }
        const QString prefix = QStringLiteral("Nuovo esercizio: ");
        QString problem;
        const int at =
            heard(std::bind(startsWith, prefix, std::placeholders::_1), from, "'" + prefix + "...'", &problem);
        QVERIFY2(at >= 0, qPrintable(problem));
        DrillState s;
        QVERIFY2(waitState(
                     *prog, [&](const DrillState& s) { return radio || s.highest == "5"; }, ms(5000), &s),
                 qPrintable(s.describe()));
        QCOMPARE(orca.spoken().value(at), prefix + kFind.arg(s.first));
        QVERIFY2(radio || s.first.toInt() <= 5, qPrintable(s.describe()));
    }

    // Switch scanning: each group and number is said as it is offered, and the
    // verdict of an answer is said whole before the next offer.
    void scanningSaysStepsAndLetsVerdictsEnd()
    {
        QString problem;
        const int g0 = heard([](const QString& u) { return step(u) == "da 0 a 4"; }, mark, "'da 0 a 4'", &problem);
        QVERIFY2(g0 >= 0, qPrintable(problem));
        QVERIFY2(heard([](const QString& u) { return step(u) == "da 5 a 9"; }, g0 + 1, "'da 5 a 9' after 'da 0 a 4'",
                       &problem) >= 0,
                 qPrintable(problem));
        DrillState s;
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return !s.first.isEmpty(); }, ms(5000), &s),
                 qPrintable(s.describe()));
        QVERIFY2(pickByEar(s.first.toInt(), &problem), qPrintable(problem));
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return s.operatoreShowing && s.secondShowing; }, ms(15000), &s),
                 qPrintable(s.describe()));
        const int from = orca.spoken().size();
        QVERIFY2(pickByEar(s.first.toInt() + s.second.toInt(), &problem), qPrintable(problem));
        const QString verdict = QStringLiteral("Giusto! Risposte giuste: 1.");
        const int at =
            heard(std::bind(startsWith, verdict, std::placeholders::_1), from, "'" + verdict + " ...'", &problem);
        QVERIFY2(at >= 0, qPrintable(problem));
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return !s.operatoreShowing; }, ms(10000), &s),
                 qPrintable(s.describe()));
        const QString said = orca.spoken().value(at);
        QCOMPARE(said, verdict + " Nuovo esercizio: " + kFind.arg(s.first));
        const int next = heard([](const QString& u) { return step(u) == "da 0 a 4"; }, at + 1,
                               "'da 0 a 4' after the verdict", &problem);
        QVERIFY2(next >= 0, qPrintable(problem));
        // Nothing in between cut the verdict off, and the next offer came after it
        // could be said whole: well after, on a busy machine.
        QVERIFY2(next == at + 1, qPrintable("between the verdict and the next offer:\n" + orca.since(at)));
        const int needs = espeakMs(said);
        const QTime t0 = orca.spokenAt(at), t1 = orca.spokenAt(next);
        QVERIFY2(needs > 0 && t0.isValid() && t1.isValid(), "no length of speech or no time in Orca's log");
        QVERIFY2(
            t0.msecsTo(t1) >= needs * 8 / 10,
            qPrintable(QStringLiteral("the next offer came %1 ms after the verdict, which takes about %2 ms to say")
                           .arg(t0.msecsTo(t1))
                           .arg(needs)));
    }

    // Two-switch step scanning heard whole: each move is said, the first number and
    // the result are picked by ear alone, the verdict is said whole, and then the
    // frame waits on the first group: nothing more is offered until a switch moves it.
    void twoSwitchesExerciseHeardWhole()
    {
        DrillState s;
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return !s.first.isEmpty(); }, ms(5000), &s),
                 qPrintable(s.describe()));
        QString problem;
        int from = mark;
        QVERIFY2(pickByStep(s.first.toInt(), &from, &problem), qPrintable(problem));
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return s.operatoreShowing && s.secondShowing; }, ms(15000), &s),
                 qPrintable(s.describe()));
        from = orca.spoken().size();
        QVERIFY2(pickByStep(s.first.toInt() + s.second.toInt(), &from, &problem), qPrintable(problem));
        const QString verdict = QStringLiteral("Giusto! Risposte giuste: 1.");
        const int at =
            heard(std::bind(startsWith, verdict, std::placeholders::_1), from, "'" + verdict + " ...'", &problem);
        QVERIFY2(at >= 0, qPrintable(problem));
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return !s.operatoreShowing; }, ms(10000), &s),
                 qPrintable(s.describe()));
        QCOMPARE(orca.spoken().value(at), verdict + " Nuovo esercizio: " + kFind.arg(s.first));
        // Well past a one-switch step: the frame stands, so at most the first group
        // is said once more.
        QThread::msleep(ms(4000));
        QStringList offers;
        for (const QString& u : orca.spoken().mid(at + 1))
            if (kGroup.match(step(u)).hasMatch() || kNumber.match(step(u)).hasMatch())
                offers << step(u);
        QVERIFY2(offers.isEmpty() || offers == QStringList{QStringLiteral("da 0 a 4")},
                 qPrintable("offered by itself after the verdict: " + offers.join(", ")));
    }
};

REAL_TEST_MAIN(TestScreenReader)
#include "tst_screenreader.moc"
