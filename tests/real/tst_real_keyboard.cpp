// The keyboard: the Tab cycle, arrows along the number line, Enter and Space
// on a number, Esc for Azzera, Enter in Edit5.
#include "realtest.h"

#include <QRegularExpression>

using namespace real;

namespace {
// The Tab order, once round.
QStringList tabCycle()
{
    QStringList c;
    for (int n = 0; n <= 20; ++n)
        c << "push button:" + QString::number(n);
    c << "push button:Azzera" << "push button:Chiudi" << "radio button:Addizione" << "text:Numero più alto";
    return c;
}
} // namespace

class RealKeyboard : public FreshProgramEachTest {
    Q_OBJECT
public:
    RealKeyboard() : FreshProgramEachTest(Audio::Disk) {}

private:
    // Focus into Edit5 by mouse, then Tab to the first number button.
    bool focusButton0()
    {
        if (!prog->click(pos::Edit5Inside.x(), pos::Edit5Inside.y()))
            return false;
        if (!waitFor([&] { return focus() == "text:Numero più alto"; }, ms(3000)))
            return false;
        desk.key("Tab");
        return waitFor([&] { return focus() == "push button:0"; }, ms(3000));
    }

private slots:
    void tabCycleBothWays_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("step");
        QTest::newRow("Tab") << "Tab" << 1;
        QTest::newRow("Shift+Tab") << "shift+Tab" << -1;
    }
    void tabCycleBothWays()
    {
        QFETCH(QString, key);
        QFETCH(int, step);
        QVERIFY(prog->click(pos::Edit5Inside.x(), pos::Edit5Inside.y()));
        const QStringList cycle = tabCycle();
        const int n = cycle.size();
        int i = n - 1; // Edit5
        QVERIFY2(waitFor([&] { return focus() == cycle[i]; }, ms(3000)), qPrintable("after a click in Edit5: " + focus()));
        // Once round and a few more, so the wrap is seen from both sides.
        for (int k = 0; k < n + 2; ++k) {
            QVERIFY(desk.key(key));
            i = ((i + step) % n + n) % n;
            QString seen;
            QVERIFY2(waitFor([&] { return (seen = focus()) == cycle[i]; }, ms(2000)),
                     qPrintable(QStringLiteral("after %1 presses of %2: focus on %3, expected %4")
                                    .arg(k + 1)
                                    .arg(key, seen, cycle[i])));
        }
    }

    // Arrow keys move along the line and wrap at both ends.
    void arrowsAlongTheLine()
    {
        QVERIFY2(focusButton0(), qPrintable("cannot put the focus on button 0: " + focus()));
        const QList<std::pair<QString, int>> steps{{"Left", 20}, {"Right", 0}, {"Right", 1}, {"Down", 2},
                                                   {"Up", 1},    {"Up", 0},    {"Up", 20},   {"Down", 0},
                                                   {"Left", 20}, {"Left", 19}};
        for (const auto &[key, expected] : steps) {
            QVERIFY(desk.key(key));
            const QString want = "push button:" + QString::number(expected);
            QString seen;
            QVERIFY2(waitFor([&] { return (seen = focus()) == want; }, ms(2000)),
                     qPrintable(QStringLiteral("%1: focus on %2, expected %3").arg(key, seen, want)));
        }
    }

    // With the highest number 0 every exercise is 0 + 0: Enter or Space on
    // button 0 finds the first operand, the other key the result.
    void enterAndSpaceClickTheFocusedNumber_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("Enter then Space") << "Return" << "space";
        QTest::newRow("Space then Enter") << "space" << "Return";
    }
    void enterAndSpaceClickTheFocusedNumber()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QVERIFY(setHighest(*prog, desk, "0", "0"));
        DrillState s;
        QVERIFY2(waitState(*prog, [](const DrillState &s) { return s.first == "0"; }, ms(3000), &s), qPrintable(s.describe()));
        QVERIFY2(focusButton0(), qPrintable("cannot put the focus on button 0: " + focus()));
        QVERIFY(desk.key(first));
        QVERIFY2(waitState(*prog, [](const DrillState &s) { return s.operatoreShowing && s.secondShowing; }, ms(3000), &s),
                 qPrintable(first + " on button 0 did not find the first operand: " + s.describe()));
        QCOMPARE(s.second, QStringLiteral("0"));
        QCOMPARE(markersOf(*prog, prog->shot(), 0xff0000), QList<int>{0});
        QVERIFY(desk.key(second));
        QVERIFY2(waitState(*prog, [](const DrillState &s) { return s.right == "1" && !s.operatoreShowing; }, ms(6000), &s),
                 qPrintable(second + " on button 0 did not answer 0: " + s.describe()));
        QCOMPARE(s.wrong, QStringLiteral("0"));
        QCOMPARE(lastCue(*prog), QStringLiteral("bene"));
    }

    // Esc clicks Azzera wherever the focus is, Edit5 included.
    void escResetsCounters_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("in Edit5 while typing") << "edit5";
        QTest::newRow("on a number button") << "button";
        QTest::newRow("on Chiudi") << "chiudi";
    }
    void escResetsCounters()
    {
        QFETCH(QString, where);
        // One right and one wrong answer, by mouse (the strip of button 1 answers 1).
        QVERIFY(setHighest(*prog, desk, "0", "0"));
        DrillState s;
        QVERIFY(waitState(*prog, [](const DrillState &s) { return s.first == "0"; }, ms(3000)));
        QVERIFY(prog->click(pos::buttonCentre(0).x(), pos::buttonCentre(0).y()));
        QVERIFY(waitState(*prog, [](const DrillState &s) { return s.operatoreShowing; }, ms(3000)));
        QVERIFY(prog->click(pos::buttonCentre(0).x(), pos::buttonCentre(0).y()));
        QVERIFY2(waitState(*prog, [](const DrillState &s) { return s.right == "1" && !s.operatoreShowing; }, ms(6000), &s),
                 qPrintable(s.describe()));
        QVERIFY(prog->click(pos::buttonCentre(0).x(), pos::buttonCentre(0).y()));
        QVERIFY(waitState(*prog, [](const DrillState &s) { return s.operatoreShowing; }, ms(3000)));
        QVERIFY(prog->click(pos::button(1), 188));
        QVERIFY2(waitState(*prog, [](const DrillState &s) { return s.wrong == "1" && !s.operatoreShowing; }, ms(6000), &s),
                 qPrintable(s.describe()));

        if (where == "edit5") {
            QVERIFY(prog->click(pos::Edit5Inside.x(), pos::Edit5Inside.y()));
            QVERIFY(desk.key("End"));
            QVERIFY(desk.type("0")); // "00": still 0
        } else if (where == "button") {
            QVERIFY(focusButton0());
        } else {
            QVERIFY(focusButton0());
            for (int i = 0; i < 3; ++i) // Edit5, Addizione, Chiudi
                QVERIFY(desk.key("shift+Tab"));
            QVERIFY(waitFor([&] { return focus() == "push button:Chiudi"; }, ms(2000)));
        }
        QVERIFY(desk.key("Escape"));
        QVERIFY2(waitState(*prog, [](const DrillState &s) { return s.right == "0" && s.wrong == "0"; }, ms(3000), &s),
                 qPrintable("Esc " + where + ": " + s.describe()));
        QVERIFY2(prog->running(), "the program is gone after Esc");
    }

    // Enter in Edit5 neither answers nor draws a new exercise.
    void enterInEdit5DoesNothing()
    {
        const DrillState before = drillState(*prog);
        QVERIFY(before.ok);
        QVERIFY(prog->click(pos::Edit5Inside.x(), pos::Edit5Inside.y()));
        QVERIFY(waitFor([&] { return focus() == "text:Numero più alto"; }, ms(3000)));
        QVERIFY(desk.key("Return"));
        QThread::msleep(ms(500));
        const DrillState after = drillState(*prog);
        QCOMPARE(after.describe(), before.describe().replace(QRegularExpression("focus .*"), "focus text \"Numero più alto\""));
        QVERIFY(!QFileInfo::exists(prog->audioFile()));
        QVERIFY(prog->running());
    }
};

REAL_TEST_MAIN(RealKeyboard)
#include "tst_real_keyboard.moc"
