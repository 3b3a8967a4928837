// Judging presses on the number line. Cues are silent here (no audio output);
// the failure paths of missing cues run in a copy of this test beside bad files.
#include "fixture.h"

namespace {
// Puts the window in a known exercise and phase, with both counters at zero.
void Prepare(int p, int q, bool phase2)
{
    ShowPhase(p, q, phase2);
    Form1->Edit2->SetText(QStringLiteral("0"));
    Form1->Edit3->SetText(QStringLiteral("0"));
}

void Press(int n) { Form1->NumberButtons()[n]->click(); }

// Everything a result leaves hidden once it has been judged.
bool FeedbackHidden()
{
    return !Form1->Label4->Visible() && !Form1->Edit4->Visible() && !Form1->Image5->Visible() &&
           !Form1->Image6->Visible() && !Form1->Image1->Visible() && !Form1->Image2->Visible();
}

// What is on screen at the flush before a result's cue.
struct AtFlush {
    bool seen = false, blueArrow = false, happy = false, sad = false;
    QString right, wrong;
};

void WatchFlush(AtFlush& state)
{
    QTimer::singleShot(0, [&state] {
        state.seen = true;
        state.blueArrow = Form1->Image6->Visible();
        state.happy = Form1->Image1->Visible();
        state.sad = Form1->Image2->Visible();
        state.right = Form1->Edit2->Text();
        state.wrong = Form1->Edit3->Text();
    });
}
} // namespace

class TestAnswer : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        Form1->RadioButton1->SetChecked(true);
        Form1->Edit5->SetText(QStringLiteral("20"));
    }

    void pressJudged_data()
    {
        QTest::addColumn<int>("p");
        QTest::addColumn<int>("q");
        QTest::addColumn<bool>("phase2");
        QTest::addColumn<int>("pressed");
        QTest::addColumn<bool>("phase2After");
        QTest::addColumn<QString>("right");
        QTest::addColumn<QString>("wrong");
        QTest::addColumn<bool>("newExercise");
        QTest::newRow("phase 1, not the first operand") << 3 << 4 << false << 5 << false << "0"
                                                        << "0" << false;
        QTest::newRow("phase 1, the first operand") << 3 << 4 << false << 3 << true << "0"
                                                    << "0" << false;
        QTest::newRow("phase 2, right result") << 3 << 4 << true << 7 << false << "1"
                                               << "0" << true;
        QTest::newRow("phase 2, wrong result") << 3 << 4 << true << 8 << false << "0"
                                               << "1" << true;
        QTest::newRow("0 and 0, found") << 0 << 0 << false << 0 << true << "0"
                                        << "0" << false;
        QTest::newRow("0 and 0, right") << 0 << 0 << true << 0 << false << "1"
                                        << "0" << true;
        QTest::newRow("6 and -6, found") << 6 << -6 << false << 6 << true << "0"
                                         << "0" << false;
        QTest::newRow("6 and -6, right") << 6 << -6 << true << 0 << false << "1"
                                         << "0" << true;
        QTest::newRow("first operand again, q is 0") << 4 << 0 << true << 4 << false << "1"
                                                     << "0" << true;
        QTest::newRow("first operand again, q is not 0") << 4 << 3 << true << 4 << false << "0"
                                                         << "1" << true;
    }

    // Every press moves the window by the state table: phase, counters, next exercise.
    void pressJudged()
    {
        QFETCH(int, p);
        QFETCH(int, q);
        QFETCH(bool, phase2);
        QFETCH(int, pressed);
        QFETCH(bool, phase2After);
        QFETCH(QString, right);
        QFETCH(QString, wrong);
        QFETCH(bool, newExercise);
        // A highest number of 1 makes every new exercise 0 and 0, so a new one shows.
        Form1->Edit5->SetText(newExercise ? QStringLiteral("1") : QStringLiteral("20"));
        Prepare(p, q, phase2);
        const QString first = Form1->Edit1->Text(), second = Form1->Edit4->Text();
        Press(pressed);
        QCOMPARE(Phase2(), phase2After);
        QCOMPARE(Form1->Label4->Visible(), phase2After);
        QCOMPARE(Form1->Image5->Visible(), phase2After);
        QCOMPARE(Form1->Edit2->Text(), right);
        QCOMPARE(Form1->Edit3->Text(), wrong);
        if (phase2After)
            QCOMPARE(Form1->Image5->Left(), 32 * pressed + 16);
        if (newExercise) {
            QVERIFY(FeedbackHidden());
            QCOMPARE(Form1->Edit1->Text(), QStringLiteral("0"));
            QCOMPARE(Form1->Edit4->Text(), QStringLiteral("0"));
        } else {
            QCOMPARE(Form1->Edit1->Text(), first);
            QCOMPARE(Form1->Edit4->Text(), second);
        }
    }

    // The blue arrow and the happy face are on screen while the right result's cue
    // plays; the counter rises after it, then the pause, then everything is hidden.
    void rightResultFeedback()
    {
        Prepare(15, 5, true);
        AtFlush state;
        WatchFlush(state);
        QElapsedTimer clock;
        clock.start();
        Press(20);
        QVERIFY(clock.elapsed() >= 1000);
        QVERIFY(state.seen);
        QVERIFY(state.blueArrow && state.happy && !state.sad);
        QCOMPARE(state.right, QStringLiteral("0"));
        QCOMPARE(Form1->Image6->Left(), 656);
        QCOMPARE(Form1->Edit2->Text(), QStringLiteral("1"));
        QVERIFY(FeedbackHidden());
    }

    // The sad face shows during the wrong result's cue; no pause follows.
    void wrongResultFeedback()
    {
        Prepare(3, 4, true);
        AtFlush state;
        WatchFlush(state);
        QElapsedTimer clock;
        clock.start();
        Press(9);
        QVERIFY(clock.elapsed() < 900);
        QVERIFY(state.seen);
        QVERIFY(!state.blueArrow && !state.happy && state.sad);
        QCOMPARE(state.wrong, QStringLiteral("0"));
        QCOMPARE(Form1->Edit3->Text(), QStringLiteral("1"));
        QVERIFY(FeedbackHidden());
    }

    // A change of operation in phase 2 keeps phase 2; the next press is judged
    // against the new exercise.
    void operationChangeKeepsPhase2()
    {
        Prepare(3, 4, true);
        Form1->Edit5->SetText(QStringLiteral("1")); // new exercises are 0 and 0
        Form1->RadioButton2->click();
        QVERIFY(!Form1->RadioButton1->Checked());
        QVERIFY(Phase2());
        QVERIFY(Form1->Image5->Visible());
        QCOMPARE(Form1->Image5->Left(), 32 * 3 + 16);
        QCOMPARE(Form1->Edit4->Text(), QStringLiteral("0"));
        Press(0);
        QCOMPARE(Form1->Edit2->Text(), QStringLiteral("1"));
        QVERIFY(!Phase2());
    }

    // With no integer in the highest-number field, the result still counts and the
    // window returns to phase 1, but the same exercise is asked again after the error box.
    void noHighestNumberAsksSameExerciseAgain()
    {
        Prepare(3, 4, true);
        Form1->Edit5->SetText(QString());
        ErrorBoxCatcher boxes;
        Press(8);
        QCOMPARE(boxes.Texts, QStringList{QStringLiteral("'' is not a valid integer value.")});
        QCOMPARE(Form1->Edit3->Text(), QStringLiteral("1"));
        QVERIFY(FeedbackHidden());
        QCOMPARE(Form1->Edit1->Text(), QStringLiteral("3"));
        QCOMPARE(Form1->Edit4->Text(), QStringLiteral("+4"));
        Press(3);
        QVERIFY(Phase2());
    }

    // A press still waiting at the flush is judged at once, nested, against the same
    // exercise; then the outer press finishes its own feedback.
    void pressWaitingAtFlushRunsNested()
    {
        Form1->Edit5->SetText(QStringLiteral("1"));
        Prepare(3, 4, true);
        QMetaObject::invokeMethod(Form1->NumberButtons()[7], &QAbstractButton::click, Qt::QueuedConnection);
        Press(5); // wrong; its flush runs the waiting right press first
        QCOMPARE(Form1->Edit2->Text(), QStringLiteral("1"));
        QCOMPARE(Form1->Edit3->Text(), QStringLiteral("1"));
        QVERIFY(FeedbackHidden());
        QCOMPARE(Form1->Edit1->Text(), QStringLiteral("0"));
    }

    void missingCueStopsTheHandler_data()
    {
        QTest::addColumn<int>("pressed");
        QTest::addColumn<QString>("cue");
        QTest::addColumn<bool>("right");
        QTest::newRow("right result") << 7 << "bene.wav" << true;
        QTest::newRow("wrong result") << 8 << "male.wav" << false;
        QTest::newRow("wrong first press") << 5 << "riprova.wav" << false;
    }

    // A cue that cannot be opened ends the handler at the cue: the error box tells,
    // the feedback stays, nothing is counted, and the same press is judged again.
    void missingCueStopsTheHandler()
    {
        QFETCH(int, pressed);
        QFETCH(QString, cue);
        QFETCH(bool, right);
        if (!InSandbox()) {
            Sandbox run; // no cue beside the copy
            run.Arguments = {QStringLiteral("missingCueStopsTheHandler")};
            const QString failure = run.Run();
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            return;
        }
        const bool firstPress = cue == QLatin1String("riprova.wav");
        Prepare(3, 4, !firstPress);
        for (int attempt = 0; attempt < 2; ++attempt) {
            ErrorBoxCatcher boxes;
            Press(pressed);
            QCOMPARE(boxes.Texts, QStringList{QStringLiteral("The sound file '%1' cannot be found.").arg(cue)});
            QCOMPARE(Phase2(), !firstPress);
            QCOMPARE(Form1->Edit1->Text(), QStringLiteral("3"));
            QCOMPARE(Form1->Edit4->Text(), QStringLiteral("+4"));
            QCOMPARE(Form1->Edit2->Text(), QStringLiteral("0"));
            QCOMPARE(Form1->Edit3->Text(), QStringLiteral("0"));
            QCOMPARE(Form1->Image6->Visible(), right);
            QCOMPARE(Form1->Image1->Visible(), right);
            QCOMPARE(Form1->Image2->Visible(), !right && !firstPress);
            QCOMPARE(Form1->MediaPlayer1->DeviceID(), 0u);
        }
    }

    // The handlers pass fixed numbers, whatever the captions say.
    void handlersIgnoreCaptions()
    {
        Prepare(12, 3, false);
        Form1->Button13->SetCaption(QStringLiteral("x"));
        Form1->Button13Click(Form1->Button13);
        Form1->Button13->SetCaption(QStringLiteral("12"));
        QVERIFY(Phase2());
        QCOMPARE(Form1->Image5->Left(), 32 * 12 + 16);
    }
};

VARDINO_TEST_MAIN(TestAnswer)
#include "tst_answer.moc"
