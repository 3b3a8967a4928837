// The hops after a wrong result: the plan of every exercise on the line, the hops
// drawn one after another over the window, going on by the result alone, the
// settings beside them, what a screen reader is handed, and the drawing's palette.
// Cues are silent here (no audio output).
#include "platform/desktop/announce.h"
#include "platform/toolkit/caption.h"
#include "fixture.h"
#include "vardino/hops.h"
#include "vardino/layout_table.h"
#include "vardino/visualcues.h"

#include <QElapsedTimer>
#include <QLabel>

namespace {
constexpr QRgb kHopColour = 0x4B0082;

void Prepare(int p, int q, bool phase2)
{
    EndHops();
    TakeSignsAway();
    ShowPhase(p, q, phase2);
    Form1->Edit2->SetText(QStringLiteral("0"));
    Form1->Edit3->SetText(QStringLiteral("0"));
}

void Press(int n) { Form1->NumberButtons()[size_t(n)]->click(); }

QWidget* HopsWidget() { return Form1->findChild<QWidget*>(QStringLiteral("Hops")); }
QLabel* Equation() { return Form1->findChild<QLabel*>(QStringLiteral("HopsEquation")); }
TCaption* HopsCaption() { return Form1->findChild<TCaption*>(QStringLiteral("HopsCaption")); }
bool Shown(QWidget* w) { return w && !w->isHidden(); }

// The exercise as the window holds it, to see that nothing changed.
QStringList Drill()
{
    return {Form1->Edit1->Text(),
            Form1->Edit4->Text(),
            Form1->Edit2->Text(),
            Form1->Edit3->Text(),
            QString::number(Form1->Edit4->Visible()),
            QString::number(Form1->Image5->Visible()),
            QString::number(Form1->Image5->Left()),
            QString::number(Form1->Image6->Visible()),
            QString::number(Form1->Image6->Left())};
}

// The hops widget as painted, at the window's scale of 1.
QImage PaintedHops()
{
    QWidget* w = HopsWidget();
    QImage image(w->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}
} // namespace

class TestHops : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        HopsOn = true;
        Form1->RadioButton1->SetChecked(true);
        Form1->Edit5->SetText(QStringLiteral("20"));
    }

    void cleanup()
    {
        SetScreenReaderStandIn(nullptr);
        EndHops();
        HopsOn = false;
    }

    // Every exercise on the line, both operations: one hop for each step of the
    // second number, each a number further in the operation's direction, ending on
    // the result; the equation written with the operation's sign.
    void everyPlan_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<bool>("addition");
        QTest::addColumn<QList<int>>("landings");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("equation");
        for (int p = 0; p <= 20; ++p) {
            for (int q = 0; p + q <= 20; ++q) {
                QList<int> landings;
                for (int n = p + 1; n <= p + q; ++n)
                    landings << n;
                QTest::addRow("%d + %d", p, q) << p << q << true << landings << (q ? 1 : 0)
                                               << QStringLiteral("%1 + %2 = %3").arg(p).arg(q).arg(p + q);
            }
            for (int q = 0; q <= p; ++q) {
                QList<int> landings;
                for (int n = p - 1; n >= p - q; --n)
                    landings << n;
                QTest::addRow("%d - %d", p, q) << p << -q << false << landings << (q ? -1 : 0)
                                               << QStringLiteral("%1 - %2 = %3").arg(p).arg(q).arg(p - q);
            }
        }
    }
    void everyPlan()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(bool, addition);
        QFETCH(QList<int>, landings);
        const THopPlan plan = PlanHops(first, second, addition);
        QCOMPARE(plan.Landings.size(), qsizetype(std::abs(second)));
        QCOMPARE(plan.Landings, landings);
        QTEST(plan.Direction, "direction");
        QTEST(plan.Equation, "equation");
        QCOMPARE(plan.First, first);
        QCOMPARE(plan.Result, first + second);
    }

    // A result off the line has no way along it.
    void planOffTheLine()
    {
        QVERIFY(PlanHops(15, 6, true).Equation.isEmpty());
        QVERIFY(PlanHops(3, -4, false).Landings.isEmpty());
        QVERIFY(PlanHops(21, 0, true).Equation.isEmpty());
    }

    void hopsOneAfterAnother_data()
    {
        QTest::addColumn<int>("p");
        QTest::addColumn<int>("q");
        QTest::addColumn<bool>("addition");
        QTest::addColumn<int>("pressed");
        QTest::addColumn<QString>("landed");
        QTest::addColumn<QString>("equation");
        QTest::newRow("6 + 3, 8 pressed") << 6 << 3 << true << 8 << "7, 8, 9"
                                          << "6 + 3 = 9";
        QTest::newRow("9 - 4, 3 pressed") << 9 << -4 << false << 3 << "8, 7, 6, 5"
                                          << "9 - 4 = 5";
        QTest::newRow("19 + 1, the first number pressed") << 19 << 1 << true << 19 << "20"
                                                          << "19 + 1 = 20";
        QTest::newRow("6 + 0") << 6 << 0 << true << 7 << ""
                               << "6 + 0 = 6";
        QTest::newRow("6 - 0") << 6 << 0 << false << 5 << ""
                               << "6 - 0 = 6";
    }

    // After a wrong result, counted once, the exercise stays with its red arrow and
    // the hops come one at a time, half a second apart; with the last the blue arrow
    // marks the result and the equation stands below the line. No hop for 0.
    void hopsOneAfterAnother()
    {
        QFETCH(int, p);
        QFETCH(int, q);
        QFETCH(bool, addition);
        QFETCH(int, pressed);
        QFETCH(QString, landed);
        QFETCH(QString, equation);
        (addition ? Form1->RadioButton1 : Form1->RadioButton2)->SetChecked(true);
        Prepare(p, q, true);
        QElapsedTimer clock;
        clock.start();
        Press(pressed);
        QCOMPARE(Form1->Edit3->Text(), QStringLiteral("1"));
        QCOMPARE(Form1->Edit2->Text(), QStringLiteral("0"));
        QVERIFY(Phase2());
        QVERIFY(Form1->Image5->Visible());
        QCOMPARE(Form1->Image5->Left(), 32 * p + 16);
        QVERIFY(!Form1->Image2->Visible() && !Form1->Image1->Visible());
        QVERIFY(HopsShowing());
        QCOMPARE(HopsDrawn(), 0);
        QVERIFY(!HopsLanded() && !Form1->Image6->Visible());
        // Watched as they come: one more each time, never two at once.
        QList<int> seen{0};
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (HopsDrawn() != seen.last())
                    seen << HopsDrawn();
                return HopsLanded();
            },
            20000));
        QList<int> counts;
        for (int k = 0; k <= std::abs(q); ++k)
            counts << k;
        QCOMPARE(seen, counts);
        // Half a second a hop, and the landing no sooner than the wrong result's
        // sign has had its 1.5 s: never all at once.
        QVERIFY2(clock.elapsed() >= 1400, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(HopsWidget()->accessibleName(), QStringLiteral("salti: ") + landed);
        QVERIFY(Form1->Image6->Visible());
        QCOMPARE(Form1->Image6->Left(), 32 * (p + q) + 16);
        QVERIFY(Shown(Equation()));
        QCOMPARE(Equation()->text(), equation);
        QVERIFY(CaptionBand().contains(Equation()->geometry()));
        QCOMPARE(Form1->Edit1->Text(), QString::number(p));
        QCOMPARE(Form1->Edit3->Text(), QStringLiteral("1"));
    }

    void goingOn_data()
    {
        QTest::addColumn<bool>("waitForLanding");
        QTest::newRow("once landed") << true;
        QTest::newRow("while hopping") << false;
    }

    // Meanwhile a press on any other number changes nothing, not even a sound's
    // sign; the result goes on to a new exercise, with no count and the hops gone.
    void goingOn()
    {
        QFETCH(bool, waitForLanding);
        Prepare(6, 3, true);
        Press(8);
        if (waitForLanding)
            QTRY_VERIFY_WITH_TIMEOUT(HopsLanded(), 20000);
        const QStringList before = Drill();
        const int drawn = HopsDrawn();
        for (int n : {0, 6, 8, 10, 20})
            Press(n);
        QCOMPARE(Drill(), before);
        QVERIFY(HopsShowing());
        QVERIFY(HopsDrawn() >= drawn);
        // A highest number of 1 makes every new exercise 0 and 0; set while the hops
        // stand it draws one, so it is set before they start.
        Form1->Edit5->SetText(QStringLiteral("1"));
        Prepare(6, 3, true);
        Press(8);
        if (waitForLanding)
            QTRY_VERIFY_WITH_TIMEOUT(HopsLanded(), 20000);
        Press(9);
        QVERIFY(!HopsShowing());
        QVERIFY(!Shown(HopsWidget()) && !Shown(Equation()));
        QVERIFY(!Phase2() && !Form1->Label4->Visible() && !Form1->Image5->Visible() && !Form1->Image6->Visible());
        QVERIFY(!Form1->Image1->Visible() && !Form1->Image2->Visible());
        QCOMPARE(Form1->Edit1->Text(), QStringLiteral("0"));
        QCOMPARE(Form1->Edit4->Text(), QStringLiteral("0"));
        QCOMPARE(Form1->Edit2->Text(), QStringLiteral("0"));
        QCOMPARE(Form1->Edit3->Text(), QStringLiteral("1"));
        // And the drill goes on as before: the new exercise is judged.
        Press(0);
        QVERIFY(Phase2());
        Press(0);
        QCOMPARE(Form1->Edit2->Text(), QStringLiteral("1"));
    }

    // A right press still waiting at a wrong result's flush is judged first, nested,
    // and ends the exercise: the wrong result then shows no hops for an exercise
    // gone, and goes on to a new one as without them.
    void pressWaitingAtFlush()
    {
        Form1->Edit5->SetText(QStringLiteral("1"));
        Prepare(3, 4, true);
        QMetaObject::invokeMethod(Form1->NumberButtons()[7], &QAbstractButton::click, Qt::QueuedConnection);
        Press(5);
        QCOMPARE(Form1->Edit2->Text(), QStringLiteral("1"));
        QCOMPARE(Form1->Edit3->Text(), QStringLiteral("1"));
        QVERIFY(!HopsShowing());
        QVERIFY(!Phase2() && !Form1->Image5->Visible());
        QCOMPARE(Form1->Edit1->Text(), QStringLiteral("0"));
    }

    // Without the setting a wrong result is followed by a new exercise at once.
    void withoutHopsAsToday()
    {
        HopsOn = false;
        Form1->Edit5->SetText(QStringLiteral("1"));
        Prepare(6, 3, true);
        Press(8);
        QVERIFY(!HopsShowing());
        QVERIFY(!Phase2() && !Form1->Image5->Visible());
        QCOMPARE(Form1->Edit1->Text(), QStringLiteral("0"));
        QCOMPARE(Form1->Edit3->Text(), QStringLiteral("1"));
        QVERIFY(!Shown(HopsWidget()));
    }

    void settingsBesideTheHops_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("ends");
        QTest::newRow("Sottrazione") << "operation" << true;
        QTest::newRow("highest number") << "highest" << true;
        QTest::newRow("Azzera") << "reset" << false;
        QTest::newRow("highest number half typed") << "typing" << false;
    }

    // A new exercise from the settings ends the hops, and the wait for their
    // result with them; Azzera sets the counters back and leaves the hops.
    void settingsBesideTheHops()
    {
        QFETCH(QString, what);
        QFETCH(bool, ends);
        Prepare(6, 3, true);
        Press(8);
        QVERIFY(HopsShowing());
        if (what == "operation")
            Form1->RadioButton2->click();
        else if (what == "highest")
            Form1->Edit5->SetText(QStringLiteral("1"));
        else if (what == "reset")
            Form1->BitBtn2->click();
        else
            Form1->Edit5->SetText(QString());
        QCOMPARE(HopsShowing(), !ends);
        QCOMPARE(Shown(HopsWidget()), !ends);
        QCOMPARE(Phase2(), !ends);
        QCOMPARE(Form1->Image5->Visible(), !ends);
        if (what == "reset") {
            QCOMPARE(Form1->Edit3->Text(), QStringLiteral("0"));
            QTRY_VERIFY_WITH_TIMEOUT(HopsLanded(), 20000);
            Press(9);
            QCOMPARE(Form1->Edit3->Text(), QStringLiteral("0"));
            QVERIFY(!HopsShowing());
        }
        if (what == "highest")
            QCOMPARE(Form1->Edit1->Text(), QStringLiteral("0"));
    }

    void phrase_data()
    {
        QTest::addColumn<int>("p");
        QTest::addColumn<int>("q");
        QTest::addColumn<bool>("addition");
        QTest::addColumn<int>("pressed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("6 + 3") << 6 << 3 << true << 8
                               << "Sbagliato. Risposte sbagliate: 1. Guarda i salti: 7, 8, 9. 6 più 3 fa 9. Premi 9.";
        QTest::newRow("9 - 4") << 9 << -4 << false << 6
                               << "Sbagliato. Risposte sbagliate: 1. Guarda i salti: 8, 7, 6, 5. 9 meno 4 fa 5. "
                                  "Premi 5.";
        QTest::newRow("6 + 0") << 6 << 0 << true << 7
                               << "Sbagliato. Risposte sbagliate: 1. Nessun salto: 6 più 0 fa 6. Premi 6.";
        QTest::newRow("6 - 0") << 6 << 0 << false << 7
                               << "Sbagliato. Risposte sbagliate: 1. Nessun salto: 6 meno 0 fa 6. Premi 6.";
    }

    // A screen reader hears the way once, as the hops start: the verdict, each
    // landing number in order, the sum in words, the number to press; then, once
    // the result is pressed, the new exercise. What stands meanwhile is the way.
    void phrase()
    {
        QFETCH(int, p);
        QFETCH(int, q);
        QFETCH(bool, addition);
        QFETCH(int, pressed);
        QFETCH(QString, expected);
        Form1->show();
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        (addition ? Form1->RadioButton1 : Form1->RadioButton2)->SetChecked(true);
        Prepare(p, q, true);
        const TListening listening;
        Press(pressed);
        QTRY_COMPARE(Spoken, QStringList{expected});
        QCOMPARE(StandingPhrase(), expected.mid(QStringLiteral("Sbagliato. Risposte sbagliate: 1. ").size()));
        QTRY_VERIFY_WITH_TIMEOUT(HopsLanded(), 20000);
        QCOMPARE(Spoken.size(), 1);
        Press(p + q);
        QTRY_COMPARE(Spoken.size(), 2);
        QCOMPARE(Spoken.last(), NewExercisePhrase());
    }

    // Seen as well as heard: with the visible cues on, the wrong result's caption
    // gives way, once the equation stands, to the way in short, beside it in the
    // same band; neither covers the other, wherever on the line they stand.
    void captionBesideTheEquation_data()
    {
        QTest::addColumn<int>("p");
        QTest::addColumn<int>("q");
        QTest::addColumn<int>("pressed");
        QTest::addColumn<QString>("caption");
        QTest::newRow("0 + 2, at the left end") << 0 << 2 << 3 << "Guarda i salti: premi 2";
        QTest::newRow("18 + 2, at the right end") << 18 << 2 << 19 << "Guarda i salti: premi 20";
        QTest::newRow("10 + 0") << 10 << 0 << 11 << "Premi 10";
    }
    void captionBesideTheEquation()
    {
        QFETCH(int, p);
        QFETCH(int, q);
        QFETCH(int, pressed);
        QFETCH(QString, caption);
        StartVisualCues(true);
        Prepare(p, q, true);
        Press(pressed);
        QTRY_VERIFY_WITH_TIMEOUT(HopsLanded(), 20000);
        QVERIFY(Shown(HopsCaption()));
        QCOMPARE(HopsCaption()->Text(), caption);
        QWidget* cue = Form1->findChild<QWidget*>(QStringLiteral("CueCaption"));
        QVERIFY(!Shown(cue));
        const QRect band = CaptionBand();
        QVERIFY(band.contains(HopsCaption()->geometry()));
        QVERIFY(band.contains(Equation()->geometry()));
        QVERIFY(!HopsCaption()->geometry().intersects(Equation()->geometry()));
        Press(p + q);
        QVERIFY(!Shown(HopsCaption()));
    }

    // The band above the line holds the hops and covers no control; the equation's
    // band below it is the captions'.
    void bandCoversNoControl()
    {
        QCOMPARE(HopsBand(), QRect(8, 138, 681, 30));
        Prepare(0, 20, true);
        Press(19);
        QCOMPARE(HopsWidget()->geometry(), HopsBand());
        for (QWidget* w : Form1->Client()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (dynamic_cast<TControl*>(w) && w != HopsWidget() && w != Equation())
                QVERIFY2(!w->geometry().intersects(HopsBand()), qPrintable(w->objectName()));
    }

    void drawing_data()
    {
        QTest::addColumn<int>("p");
        QTest::addColumn<int>("q");
        QTest::addColumn<bool>("addition");
        // At both ends of the line, and in its middle both ways.
        QTest::newRow("0 + 4") << 0 << 4 << true;
        QTest::newRow("6 + 3") << 6 << 3 << true;
        QTest::newRow("20 - 3") << 20 << -3 << false;
        QTest::newRow("17 + 3") << 17 << 3 << true;
        QTest::newRow("9 - 4") << 9 << -4 << false;
    }

    // As painted: one hop above each step from the first number to the result,
    // rising in the middle of the step to its count, none over any other step; one
    // colour, no smoothing, 3 px thick, none of it on the line.
    void drawing()
    {
        QFETCH(int, p);
        QFETCH(int, q);
        QFETCH(bool, addition);
        (addition ? Form1->RadioButton1 : Form1->RadioButton2)->SetChecked(true);
        Prepare(p, q, true);
        Press(p + q == 20 ? 19 : p + q + 1);
        QTRY_VERIFY_WITH_TIMEOUT(HopsLanded(), 20000);
        const QImage image = PaintedHops();
        const int left = HopsWidget()->x();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                QVERIFY2(qAlpha(c) == 0 || (qAlpha(c) == 255 && (c & 0xffffff) == kHopColour),
                         qPrintable(QStringLiteral("%1 at %2,%3").arg(c, 8, 16).arg(x).arg(y)));
            }
        const int low = std::min(p, p + q), high = std::max(p, p + q);
        for (int n = 0; n < 20; ++n) {
            // The middle of the step from n to n + 1, and the step's width.
            const int x = 16 + 32 * n + 12 + 16 - left;
            int run = 0, longest = 0, coloured = 0;
            for (int y = 0; y < image.height(); ++y) {
                run = qAlpha(image.pixel(x, y)) ? run + 1 : 0;
                longest = std::max(longest, run);
                coloured += run ? 1 : 0;
            }
            int count = 0; // the count's pixels, above the hop's top
            for (int y = 0; y < 14; ++y)
                for (int dx = -10; dx <= 10; ++dx)
                    count += qAlpha(image.pixel(x + dx, y)) ? 1 : 0;
            if (n >= low && n < high) {
                QVERIFY2(longest >= 3, qPrintable(QStringLiteral("step %1: %2 px thick").arg(n).arg(longest)));
                QVERIFY2(count > 0, qPrintable(QStringLiteral("step %1: no count").arg(n)));
            } else {
                QVERIFY2(coloured == 0 && count == 0, qPrintable(QStringLiteral("step %1: a hop").arg(n)));
            }
        }
        if (QTest::currentDataTag() == QByteArray("6 + 3"))
            Form1->grab().save(QDir::temp().filePath(QStringLiteral("vardino-hops.png")));
    }
};

VARDINO_TEST_MAIN(TestHops)
#include "tst_hops.moc"
