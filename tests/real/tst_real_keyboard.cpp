// The keyboard: the Tab cycle, arrows along the number line, Enter and Space
// on a number (also held down), Esc for Azzera, Enter in Edit5, a character of
// Edit5 typed over by itself.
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
    c << "push button:Azzera"
      << "push button:Chiudi"
      << "radio button:Addizione"
      << "text:Numero più alto";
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
        QVERIFY2(waitFor([&] { return focus() == cycle[i]; }, ms(3000)),
                 qPrintable("after a click in Edit5: " + focus()));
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
        for (const auto& [key, expected] : steps) {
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
        QTest::newRow("Enter then Space") << "Return"
                                          << "space";
        QTest::newRow("Space then Enter") << "space"
                                          << "Return";
    }
    void enterAndSpaceClickTheFocusedNumber()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QVERIFY(setHighest(*prog, desk, "0", "0"));
        DrillState s;
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return s.first == "0"; }, ms(3000), &s),
                 qPrintable(s.describe()));
        QVERIFY2(focusButton0(), qPrintable("cannot put the focus on button 0: " + focus()));
        QVERIFY(desk.key(first));
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return s.operatoreShowing && s.secondShowing; }, ms(3000), &s),
                 qPrintable(first + " on button 0 did not find the first operand: " + s.describe()));
        QCOMPARE(s.second, QStringLiteral("0"));
        const QString marker = untilMarkers(*prog, 0xff0000, {0}, ms(5000));
        QVERIFY2(marker.isEmpty(), qPrintable(marker));
        QVERIFY(desk.key(second));
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return s.right == "1" && !s.operatoreShowing; }, ms(6000), &s),
                 qPrintable(second + " on button 0 did not answer 0: " + s.describe()));
        QCOMPARE(s.wrong, QStringLiteral("0"));
        QCOMPARE(lastCue(*prog), QStringLiteral("bene"));
    }

    // A key held on a number button clicks it once, however long the desktop
    // repeats it: Space when it is let go, Enter when it goes down. With the
    // highest number 0 every exercise is 0 + 0, so a second click would answer.
    void heldKeyClicksOnce_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("onPress");
        QTest::newRow("Space") << "space" << false;
        QTest::newRow("Enter") << "Return" << true;
    }
    void heldKeyClicksOnce()
    {
        QFETCH(QString, key);
        QFETCH(bool, onPress);
        QVERIFY2(desk.autoRepeat(), "the X server does not repeat held keys");
        QVERIFY(setHighest(*prog, desk, "0", "0"));
        DrillState s;
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return s.first == "0"; }, ms(3000), &s),
                 qPrintable(s.describe()));
        QVERIFY2(focusButton0(), qPrintable("cannot put the focus on button 0: " + focus()));

        QVERIFY(desk.xdo({"keydown", key}));
        QThread::msleep(1500); // the hold itself: the server repeats after 660 ms, 25 times a second
        if (onPress)
            QVERIFY2(waitState(
                         *prog, [](const DrillState& s) { return s.operatoreShowing; }, ms(3000), &s),
                     qPrintable(key + " held: the first operand is not found yet: " + s.describe()));
        else
            QVERIFY2(!drillState(*prog).operatoreShowing, qPrintable(key + " held: clicked before it was let go"));
        QVERIFY(desk.xdo({"keyup", key}));

        // Right moves the focus once every key before it has been handled.
        QVERIFY(desk.key("Right"));
        QVERIFY2(waitFor([&] { return focus() == "push button:1"; }, ms(8000)), qPrintable("focus on " + focus()));
        s = drillState(*prog);
        QVERIFY2(s.operatoreShowing && s.secondShowing && s.right == "0" && s.wrong == "0",
                 qPrintable(key + " held and let go: " + s.describe()));
        QVERIFY2(!QFileInfo::exists(prog->audioFile()), "a cue was played: the held key answered");
        const QString marker = untilMarkers(*prog, 0xff0000, {0}, ms(5000));
        QVERIFY2(marker.isEmpty(), qPrintable(marker));
    }

    // Typing a selected character of Edit5 over by itself leaves the text as it
    // was: no new exercise, the line not redrawn (the layout's 681 px stand), the
    // phase kept.
    void retypedCharacterChangesNothing_data()
    {
        QTest::addColumn<bool>("phase2");
        QTest::addColumn<QString>("select"); // keys that select one character
        QTest::addColumn<QString>("typed");
        QTest::newRow("the 0 of 20, phase 1") << false << "End shift+Left"
                                              << "0";
        QTest::newRow("the 2 of 20, phase 1") << false << "Home shift+Right"
                                              << "2";
        QTest::newRow("the 0 of 20, phase 2") << true << "End shift+Left"
                                              << "0";
    }
    void retypedCharacterChangesNothing()
    {
        QFETCH(bool, phase2);
        QFETCH(QString, select);
        QFETCH(QString, typed);
        DrillState before;
        if (phase2)
            QVERIFY2(findFirst(&before), qPrintable(before.describe()));
        QVERIFY(prog->click(pos::Edit5Inside.x(), pos::Edit5Inside.y()));
        QVERIFY(waitFor([&] { return focus() == "text:Numero più alto"; }, ms(3000)));
        before = drillState(*prog);
        QVERIFY(before.ok);
        // Each step waits for a caret position that no earlier key leaves behind.
        const auto caretAt = [&](int at) {
            return waitFor(
                [&] {
                    const Node e = prog->at(pos::Edit5.x(), pos::Edit5.y(), "text");
                    return e.text == "20" && e.caret == at;
                },
                ms(5000));
        };
        QVERIFY(desk.key("End"));
        QVERIFY(caretAt(2));
        for (const QString& k : select.split(' '))
            QVERIFY(desk.key(k));
        QVERIFY2(caretAt(1), "the character was not selected");
        QVERIFY(desk.type(typed));
        QVERIFY(desk.key("End"));
        QVERIFY2(caretAt(2), qPrintable(drillState(*prog).describe()));
        const DrillState after = drillState(*prog);
        QCOMPARE(after.describe(), before.describe());
        const Node t = prog->tree();
        const Node* line = Program::find(t, [&](const Node& n) {
            return n.role == "filler" && n.showing() && prog->clientPos(n) == QPoint(8, 168);
        });
        QVERIFY2(line, "no number line at 8,168");
        QVERIFY2(line->extents.width() == 681,
                 qPrintable(QStringLiteral("the line was redrawn %1 px wide").arg(line->extents.width())));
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
        QVERIFY(waitState(
            *prog, [](const DrillState& s) { return s.first == "0"; }, ms(3000)));
        QVERIFY(prog->click(pos::buttonCentre(0).x(), pos::buttonCentre(0).y()));
        QVERIFY(waitState(
            *prog, [](const DrillState& s) { return s.operatoreShowing; }, ms(3000)));
        QVERIFY(prog->click(pos::buttonCentre(0).x(), pos::buttonCentre(0).y()));
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return s.right == "1" && !s.operatoreShowing; }, ms(6000), &s),
                 qPrintable(s.describe()));
        QVERIFY(prog->click(pos::buttonCentre(0).x(), pos::buttonCentre(0).y()));
        QVERIFY(waitState(
            *prog, [](const DrillState& s) { return s.operatoreShowing; }, ms(3000)));
        QVERIFY(prog->click(pos::button(1), 188));
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return s.wrong == "1" && !s.operatoreShowing; }, ms(6000), &s),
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
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return s.right == "0" && s.wrong == "0"; }, ms(3000), &s),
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
        QCOMPARE(after.describe(),
                 before.describe().replace(QRegularExpression("focus .*"), "focus text \"Numero più alto\""));
        QVERIFY(!QFileInfo::exists(prog->audioFile()));
        QVERIFY(prog->running());
    }
};

REAL_TEST_MAIN(RealKeyboard)
#include "tst_real_keyboard.moc"
