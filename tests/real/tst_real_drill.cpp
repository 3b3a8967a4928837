// The drill by mouse: find the first operand, answer right or wrong, see the
// markers and faces while the cue plays, and clicks made during a cue.
#include "realtest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

using namespace real;

namespace {
constexpr QRgb Red = 0xff0000, Blue = 0x0000ff;

int signedValue(const QString& s) { return s == "0" ? 0 : s.toInt(); } // "+3" -> 3, "-2" -> -2
} // namespace

class RealDrill : public FreshProgramEachTest {
    Q_OBJECT
public:
    RealDrill() : FreshProgramEachTest(Audio::Disk) {}

private:
    // Waits until the sound device opens (the recording appears).
    bool waitCueStart() const
    {
        return waitFor([&] { return QFileInfo(prog->audioFile()).size() > 0; }, ms(5000));
    }

private slots:
    // A wrong number in phase 1 plays riprova and changes nothing.
    void wrongFirstOperand()
    {
        DrillState before;
        QVERIFY(waitState(
            *prog, [](const DrillState& s) { return !s.first.isEmpty(); }, ms(5000), &before));
        const int a = before.first.toInt();
        const int wrong = a == 20 ? 0 : a + 1;
        QVERIFY(clickNumber(wrong));
        QVERIFY2(waitCueStart(), "no cue after a wrong first operand");
        QVERIFY(waitFor([&] { return lastCue(*prog) == "riprova"; }, ms(3000)));
        QThread::msleep(ms(300));
        const DrillState after = drillState(*prog);
        QVERIFY(after.ok);
        QCOMPARE(after.first, before.first);
        QVERIFY2(!after.operatoreShowing && !after.secondShowing, qPrintable(after.describe()));
        QCOMPARE(after.right, QStringLiteral("0"));
        QCOMPARE(after.wrong, QStringLiteral("0"));
        const QImage shot = prog->shot();
        QCOMPARE(markersOf(*prog, shot, Red), QList<int>());
        QCOMPARE(faceOf(*prog, shot), QStringLiteral("none"));
    }

    // Right and wrong results: what shows during the cue, the counters after it,
    // and a new exercise in phase 1.
    void answer_data()
    {
        QTest::addColumn<bool>("right");
        QTest::newRow("right result") << true;
        QTest::newRow("wrong result") << false;
    }
    void answer()
    {
        QFETCH(bool, right);
        DrillState s;
        QVERIFY2(findFirst(&s), qPrintable("phase 1 did not end: " + s.describe()));
        const int a = s.first.toInt();
        QVERIFY2(s.second == "0" || QRegularExpression("^\\+[1-9][0-9]?$").match(s.second).hasMatch(),
                 qPrintable("second operand of an addition reads " + s.second));
        const int result = a + signedValue(s.second);
        QVERIFY2(result >= 0 && result <= 20, qPrintable(s.describe()));
        // The accessibility bus may report phase 2 before the arrow is painted.
        QString bad = untilScreen(
            *prog,
            [&](const QImage& shot) {
                return markersAmiss(*prog, shot, Red, {a}) + markersAmiss(*prog, shot, Blue, {});
            },
            ms(5000));
        QVERIFY2(bad.isEmpty(), qPrintable(bad));

        const int clicked = right ? result : (result == 20 ? 19 : result + 1);
        QElapsedTimer t;
        QVERIFY(clickNumber(clicked));
        QVERIFY2(waitCueStart(), "no cue after the answer");
        t.start();
        // While the cue plays (the face goes once it has ended). The result's pointer
        // is drawn over the first operand's: with nothing added the two point at one
        // number, and only the result's shows there.
        const QList<int> red = right && result == a ? QList<int>{} : QList<int>{a};
        QElapsedTimer looking;
        looking.start();
        QString first;
        bad = untilScreen(
            *prog,
            [&](const QImage& shot) {
                const QString face = faceOf(*prog, shot), want = right ? "happy" : "sad";
                const QString amiss =
                    (face == want ? QString() : QStringLiteral("face %1, expected %2; ").arg(face, want)) +
                    markersAmiss(*prog, shot, Red, red) +
                    markersAmiss(*prog, shot, Blue, right ? QList<int>{result} : QList<int>{});
                if (first.isNull())
                    first = amiss;
                return amiss;
            },
            ms(3000));
        const qint64 lookedFor = looking.elapsed();
        QVERIFY2(bad.isEmpty(), qPrintable(bad + " (the first screenshot once the cue had started: " + first + ")"));

        DrillState after;
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return !s.operatoreShowing; }, ms(8000), &after),
                 qPrintable(after.describe()));
        const qint64 took = t.elapsed();
        // What reading the screen and the accessibility bus costs on this machine now,
        // beside the program's own time: a busy machine must not fail the check.
        QElapsedTimer reading;
        reading.start();
        drillState(*prog);
        const qint64 overhead = lookedFor + 2 * reading.elapsed();
        QCOMPARE(lastCue(*prog), right ? QStringLiteral("bene") : QStringLiteral("male"));
        QCOMPARE(after.right, right ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(after.wrong, right ? QStringLiteral("0") : QStringLiteral("1"));
        QVERIFY2(!after.secondShowing, qPrintable(after.describe()));
        bool ok = false;
        const int next = after.first.toInt(&ok);
        QVERIFY2(ok && next >= 0 && next <= 19, qPrintable(after.describe()));
        // bene (0.88 s) then a pause of 1 s; male (0.82 s) and no pause.
        if (right)
            QVERIFY2(took >= 1700, qPrintable(QStringLiteral("the right answer was done after %1 ms").arg(took)));
        else
            QVERIFY2(took >= 650 && took < 1600 * slowdown() + overhead,
                     qPrintable(QStringLiteral("the wrong answer was done after %1 ms (%2 ms of it reading the window)")
                                    .arg(took)
                                    .arg(overhead)));
        bad = untilScreen(
            *prog,
            [&](const QImage& shot) {
                const QString face = faceOf(*prog, shot);
                return (face == "none" ? QString() : "face " + face + " still shown; ") +
                       markersAmiss(*prog, shot, Red, {}) + markersAmiss(*prog, shot, Blue, {});
            },
            ms(5000));
        QVERIFY2(bad.isEmpty(), qPrintable(bad));

        // The new exercise works as the first did.
        QVERIFY2(findFirst(&s), qPrintable("phase 1 of the next exercise did not end: " + s.describe()));
        QCOMPARE(s.first, after.first);
    }

    // Clicks made while a cue plays wait and are handled after it, in order.
    // With the highest number 0 every exercise is 0 + 0, and the 2-px strip of
    // button 1 at the line's end answers 1: "1" then "0" in phase 1 is a retry and
    // then the first operand; "0" then "1" would be a wrong result.
    void clicksDuringCueKeepTheirOrder()
    {
        QVERIFY(setHighest(*prog, desk, "0", "0"));
        DrillState s;
        QVERIFY2(findFirst(&s), qPrintable(s.describe()));
        QCOMPARE(s.first, QStringLiteral("0"));
        QCOMPARE(s.second, QStringLiteral("0"));
        QVERIFY(clickNumber(0));
        QVERIFY2(waitCueStart(), "no cue after the right result");
        QElapsedTimer t;
        t.start();
        QVERIFY(prog->click(pos::button(1), 188));
        QVERIFY(clickNumber(0));
        // bene.wav (0.88 s) and the pause (1 s) leave the clicks 1.88 s.
        QVERIFY2(t.elapsed() < 1800,
                 qPrintable(QStringLiteral("the clicks took %1 ms, beyond the cue and the pause").arg(t.elapsed())));
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return s.right == "1" && s.operatoreShowing; }, ms(8000), &s),
                 qPrintable(s.describe()));
        QThread::msleep(ms(500));
        s = drillState(*prog);
        QCOMPARE(s.wrong, QStringLiteral("0"));
        QVERIFY2(s.operatoreShowing && s.secondShowing, qPrintable(s.describe()));
        QVERIFY(waitFor([&] { return lastCue(*prog) == "riprova"; }, ms(3000)));
        const QString marker = untilMarkers(*prog, Red, {0}, ms(5000));
        QVERIFY2(marker.isEmpty(), qPrintable(marker));
    }
};

REAL_TEST_MAIN(RealDrill)
#include "tst_real_drill.moc"
