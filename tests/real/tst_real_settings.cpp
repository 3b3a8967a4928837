// Settings: the highest number typed into Edit5 reshapes the number line at
// every keystroke; Sottrazione draws subtraction exercises.
#include "realtest.h"

#include <QRegularExpression>

using namespace real;

namespace {
constexpr QRgb Red = 0xff0000;
}

class RealSettings : public FreshProgramEachTest {
    Q_OBJECT
public:
    RealSettings() : FreshProgramEachTest(Audio::Disk) {}

private:
    // The line for highest number m: x 8 .. 32m+49 (1-px bevel), the arrowhead
    // from 32m+50. Empty when the screen agrees, else what differs.
    QString lineProblem(int m) const
    {
        const QImage shot = prog->shot();
        const int width = 32 * m + 42, head = 32 * m + 50;
        QStringList bad;
        auto expect = [&](int x, int y, bool red, const char* what) {
            const QColor c = prog->at(shot, x, y);
            if (isColour(c, Red) != red)
                bad << QStringLiteral("%1 at %2,%3 is %4").arg(QLatin1String(what)).arg(x).arg(y).arg(hex(c));
        };
        expect(9, 172, true, "line start");
        expect(8 + width - 2, 172, true, "last red column of the line");
        expect(8 + width - 1, 172, false, "bevel at the line's end");
        expect(head + 6, 186, true, "arrowhead");
        expect(head - 1, 160, false, "left of the arrowhead, above the line");
        expect(head + 40, 186, false, "right of the arrowhead");
        // The panel's own extents, from the accessibility bus.
        const Node t = prog->tree();
        const Node* panel = Program::find(t, [&](const Node& n) {
            return n.role == "filler" && n.showing() && prog->clientPos(n) == QPoint(8, 168);
        });
        if (!panel)
            bad << "no panel at 8,168";
        else if (panel->extents.size() != QSize(width, 41))
            bad << QStringLiteral("panel is %1x%2").arg(panel->extents.width()).arg(panel->extents.height());
        return bad.join("; ");
    }

    bool checked(const QString& radio) const
    {
        const Node t = prog->tree();
        const Node* r = Program::find(t, [&](const Node& n) { return n.role == "radio button" && n.name == radio; });
        return r && r->has("checked");
    }

    // Sottrazione by a click, or by Down on the focused Addizione.
    void chooseSottrazione(bool byKey)
    {
        if (byKey) {
            QVERIFY(prog->click(pos::Edit5Inside.x(), pos::Edit5Inside.y()));
            QVERIFY(desk.key("shift+Tab"));
            QVERIFY(waitFor([&] { return focus() == "radio button:Addizione"; }, ms(3000)));
            QVERIFY(desk.key("Down"));
            QVERIFY(waitFor([&] { return focus() == "radio button:Sottrazione"; }, ms(3000)));
        } else {
            QVERIFY(prog->click(528 + 8, 112 + 8));
        }
        QVERIFY2(waitFor([&] { return checked("Sottrazione") && !checked("Addizione"); }, ms(3000)),
                 "Sottrazione is not selected");
    }

private slots:
    void lineFollowsEachKeystroke()
    {
        QVERIFY(prog->click(pos::Edit5Inside.x(), pos::Edit5Inside.y()));
        QVERIFY(desk.key("ctrl+a"));
        struct Step {
            QString key, text;
            int m; // -1: not checked
        };
        const QList<Step> steps{{"7", "7", 7},   {"1", "20", 20},       {"BackSpace", "2", 2},
                                {"0", "20", 20}, {"BackSpace", "2", 2}, {"BackSpace", "", -1},
                                {"1", "1", 1},   {"3", "13", 13},       {"BackSpace", "1", 1},
                                {"0", "10", 10}, {"BackSpace", "1", 1}, {"BackSpace", "", -1},
                                {"5", "5", 5}};
        for (const Step& st : steps) {
            QVERIFY(desk.key(st.key));
            DrillState s;
            QVERIFY2(waitState(
                         *prog, [&](const DrillState& s) { return s.highest == st.text; }, ms(3000), &s),
                     qPrintable(QStringLiteral("after %1: %2").arg(st.key, s.describe())));
            if (st.m < 0)
                continue;
            QString problem;
            QVERIFY2(waitFor([&] { return (problem = lineProblem(st.m)).isEmpty(); }, ms(2000)),
                     qPrintable(QStringLiteral("Edit5 \"%1\": %2").arg(st.text, problem)));
        }
    }

    // The 2-px strip of button m+1 at the line's end is a number: here a wrong result.
    void stripAtTheEndAnswers_data()
    {
        QTest::addColumn<int>("m");
        QTest::newRow("m=0") << 0;
        QTest::newRow("m=5") << 5;
    }
    void stripAtTheEndAnswers()
    {
        QFETCH(int, m);
        QVERIFY(setHighest(*prog, desk, QString::number(m), QString::number(m)));
        DrillState s;
        QVERIFY2(findFirst(&s), qPrintable(s.describe()));
        // Just past the strip (the arrowhead's picture) nothing answers.
        QVERIFY(prog->click(pos::button(m + 1) + 2, 188));
        QThread::msleep(ms(600));
        DrillState same = drillState(*prog);
        QVERIFY2(same.operatoreShowing && same.wrong == "0" && same.right == "0", qPrintable(same.describe()));
        QVERIFY(!QFileInfo::exists(prog->audioFile()));
        // The strip itself answers m+1, more than any result.
        QVERIFY(prog->click(pos::button(m + 1) + 1, 188));
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return s.wrong == "1"; }, ms(5000), &s),
                 qPrintable("a click on the strip of button " + QString::number(m + 1) + ": " + s.describe()));
        QCOMPARE(lastCue(*prog), QStringLiteral("male"));
    }

    // Buttons past the line are cut off: not drawn, not clickable, but Tab reaches them.
    void buttonsBeyondTheLine()
    {
        QVERIFY(setHighest(*prog, desk, "5", "5"));
        DrillState before;
        QVERIFY(waitState(
            *prog, [](const DrillState& s) { return !s.first.isEmpty(); }, ms(3000), &before));
        // The field may show 5 before the shortened line is painted.
        const QString drawn = untilScreen(
            *prog,
            [&](const QImage& shot) {
                const QColor face = prog->at(shot, 400, 250);
                QStringList seen;
                for (int n = 7; n <= 20; ++n) {
                    const QPoint c = pos::buttonCentre(n);
                    if (prog->at(shot, c.x(), c.y()) != face || prog->at(shot, c.x() - 8, c.y() + 8) != face)
                        seen << QString::number(n);
                }
                return seen.isEmpty() ? QString() : "buttons drawn past the line: " + seen.join(' ');
            },
            ms(5000));
        QVERIFY2(drawn.isEmpty(), qPrintable(drawn));
        for (int n : {7, 12, 20}) {
            QVERIFY(clickNumber(n));
            QThread::msleep(ms(400));
            const DrillState s = drillState(*prog);
            QVERIFY2(!QFileInfo::exists(prog->audioFile()), qPrintable(QStringLiteral("button %1 answered").arg(n)));
            QCOMPARE(s.first, before.first);
            QVERIFY(!s.operatoreShowing);
        }
        // From Edit5, Tab reaches button 0 first, then on to 20.
        QVERIFY(prog->click(pos::Edit5Inside.x(), pos::Edit5Inside.y()));
        QVERIFY(waitFor([&] { return focus() == "text:Numero più alto"; }, ms(3000)));
        for (int n = 0; n <= 20; ++n) {
            QVERIFY(desk.key("Tab"));
            const QString want = "push button:" + QString::number(n);
            QString seen;
            QVERIFY2(waitFor([&] { return (seen = focus()) == want; }, ms(2000)),
                     qPrintable(QStringLiteral("Tab %1: focus on %2").arg(n + 1).arg(seen)));
        }
    }

    // Choosing Sottrazione (in phase 1) makes every exercise a subtraction;
    // the arrow keys on the radio buttons switch back and forth.
    void subtraction_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("by mouse") << false;
        QTest::newRow("by arrow key") << true;
    }
    void subtraction()
    {
        QFETCH(bool, byKey);
        chooseSottrazione(byKey);
        DrillState s;
        for (int round = 0; round < 2; ++round) {
            QVERIFY2(findFirst(&s), qPrintable(s.describe()));
            QVERIFY2(s.second == "0" || QRegularExpression("^-[1-9][0-9]?$").match(s.second).hasMatch(),
                     qPrintable("second operand of a subtraction: " + s.describe()));
            const int result = s.first.toInt() + (s.second == "0" ? 0 : s.second.toInt());
            QVERIFY2(result >= 0, qPrintable(s.describe()));
            const QString right = QString::number(round + 1);
            QVERIFY(clickNumber(result));
            QVERIFY2(
                waitState(
                    *prog, [&](const DrillState& s) { return s.right == right && !s.operatoreShowing; }, ms(8000), &s),
                qPrintable(s.describe()));
        }
        if (byKey) {
            // Back to Addizione with the other arrow: additions again.
            QVERIFY(prog->click(pos::Edit5Inside.x(), pos::Edit5Inside.y()));
            QVERIFY(desk.key("shift+Tab"));
            QVERIFY(waitFor([&] { return focus() == "radio button:Sottrazione"; }, ms(3000)));
            QVERIFY(desk.key("Up"));
            QVERIFY(waitFor([&] { return focus() == "radio button:Addizione" && checked("Addizione"); }, ms(3000)));
            QVERIFY2(findFirst(&s), qPrintable(s.describe()));
            QVERIFY2(s.second == "0" || s.second.startsWith('+'), qPrintable("after Addizione: " + s.describe()));
        }
    }

    // Choosing the operation while the second operand is shown draws a new exercise
    // at once but keeps phase 2: OPERATORE and the second operand stay shown, the red
    // arrow stays under the old first number, and the next click is judged as the
    // result of the new exercise.
    void choosingTheOperationInPhase2_data() { subtraction_data(); }
    void choosingTheOperationInPhase2()
    {
        QFETCH(bool, byKey);
        DrillState before;
        QVERIFY2(findFirst(&before), qPrintable(before.describe()));
        chooseSottrazione(byKey);
        QVERIFY(checked("Sottrazione"));
        DrillState s;
        QVERIFY2(waitState(
                     *prog,
                     [](const DrillState& s) {
                         return s.operatoreShowing && s.secondShowing && (s.second == "0" || s.second.startsWith('-'));
                     },
                     ms(3000), &s),
                 qPrintable(QStringLiteral("before: %1\n   after: %2").arg(before.describe(), s.describe())));
        const QString marker = untilMarkers(*prog, Red, {before.first.toInt()}, ms(5000));
        QVERIFY2(marker.isEmpty(), qPrintable(marker));
        const int result = s.first.toInt() + (s.second == "0" ? 0 : s.second.toInt());
        QVERIFY2(result >= 0, qPrintable(s.describe()));
        QVERIFY(clickNumber(result));
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return s.right == "1" && s.wrong == "0" && !s.operatoreShowing; },
                     ms(8000), &s),
                 qPrintable(s.describe()));
    }
};

REAL_TEST_MAIN(RealSettings)
#include "tst_real_settings.moc"
