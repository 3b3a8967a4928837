// Judging the pupil's presses on the number line.
#include "platform/desktop/announce.h"
#include "platform/toolkit/system.h"
#include "vardino/hops.h"
#include "vardino/lessonwindow.h"
#include "vardino/unit1.h"
#include "vardino/visualcues.h"

#include <QElapsedTimer>

namespace {
// An arrow under the button for n: both share their left edge.
std::int64_t ArrowLeft(std::int32_t n) { return 32 * std::int64_t(n) + 16; }

// Adds through unsigned, where overflow wraps instead of being undefined: 2147483647 + 1 gives
// -2147483648.
std::int32_t Add32(std::int32_t a, std::int32_t b) { return std::int32_t(std::uint32_t(a) + std::uint32_t(b)); }

// The number a press names, for the place of its sign; -1 for a text that names none.
std::int32_t SignPlace(const QString& t)
{
    bool ok = false;
    const int n = t.toInt(&ok);
    return ok ? n : -1;
}

void RaiseCounter(TEdit* counter) { counter->SetText(IntegerToText(Add32(TextToInteger(counter->Text()), 1))); }

// Back to phase 1: the operator row, both arrows and both faces hidden.
void HideFeedback(TForm1* f)
{
    f->Label4->Hide();
    f->Edit4->Hide();
    f->Image5->Hide();
    f->Image6->Hide();
    f->Image1->Hide();
    f->Image2->Hide();
}

// While the hops of a wrong result stand, only their result goes on, to the next
// exercise: the error is counted already, so there is no cue and no count.
void GoOnFromHops(TForm1* f)
{
    TakeSignsAway();
    EndHops();
    HideFeedback(f);
    if (LessonRunning()) {
        LessonAnswered(false); // the exercise, still in the window, went wrong
        Announce(StandingPhrase());
        return;
    }
    std::int32_t p = 0, q = 0;
    PickOperands(p, q);
    ShowExercise(p, q);
    Announce(NewExercisePhrase());
}
} // namespace

void NumberPressed(const QString& t)
{
    TForm1* f = Form1;
    if (HopsShowing()) {
        if (TextToInteger(t) == HopsResult())
            GoOnFromHops(f);
        return;
    }
    TakeSignsAway();
    if (!f->Edit4->Visible()) {
        // Phase 1: find the first operand.
        if (t != f->Edit1->Text()) {
            PlayCue(QStringLiteral("riprova.wav"), SignPlace(t));
            Announce(TryAgainPhrase());
            return;
        }
        f->Image5->SetLeft(ArrowLeft(TextToInteger(t)));
        f->Image5->Show();
        f->Label4->Show();
        f->Edit4->Show();
        Announce(OperationPhrase());
        return;
    }

    // Phase 2: find the result.
    const std::int32_t a = TextToInteger(f->Edit1->Text());
    const std::int32_t b = TextToInteger(f->Edit4->Text());
    const std::int32_t n = TextToInteger(t);
    const bool right = Add32(a, b) == n;
    if (right) {
        f->Image6->SetLeft(ArrowLeft(n));
        f->Image6->Show();
        f->Image1->Show();
        f->Image2->Hide();
        Application->ProcessMessages();
        PlayCue(QStringLiteral("bene.wav"), n);
        RaiseCounter(f->Edit2);
        Sleep(1000);
    } else {
        f->Image1->Hide();
        f->Image2->Show();
        Application->ProcessMessages();
        QElapsedTimer sinceCue;
        sinceCue.start();
        PlayCue(QStringLiteral("male.wav"), n);
        RaiseCounter(f->Edit3);
        // The exercise stays, its operator row and red arrow with it, and the line
        // shows the way to the right result; pressing it goes on. A press handled
        // within the flush above may have ended the exercise already (phase 1).
        if (HopsOn && f->Edit4->Visible() && StartHops(int(sinceCue.elapsed()))) {
            f->Image2->Hide();
            Announce(HopsPhrase());
            return;
        }
    }
    HideFeedback(f);
    if (LessonRunning()) {
        LessonAnswered(right); // the lesson's next exercise, or its summary
    } else {
        std::int32_t p = 0, q = 0;
        PickOperands(p, q);
        ShowExercise(p, q);
    }
    Announce(VerdictPhrase(right));
}

// Each button of the line passes its own number; the captions are not read.
void TForm1::Button1Click(TObject*) { NumberPressed(QStringLiteral("0")); }
void TForm1::Button2Click(TObject*) { NumberPressed(QStringLiteral("1")); }
void TForm1::Button3Click(TObject*) { NumberPressed(QStringLiteral("2")); }
void TForm1::Button4Click(TObject*) { NumberPressed(QStringLiteral("3")); }
void TForm1::Button5Click(TObject*) { NumberPressed(QStringLiteral("4")); }
void TForm1::Button6Click(TObject*) { NumberPressed(QStringLiteral("5")); }
void TForm1::Button7Click(TObject*) { NumberPressed(QStringLiteral("6")); }
void TForm1::Button8Click(TObject*) { NumberPressed(QStringLiteral("7")); }
void TForm1::Button9Click(TObject*) { NumberPressed(QStringLiteral("8")); }
void TForm1::Button10Click(TObject*) { NumberPressed(QStringLiteral("9")); }
void TForm1::Button11Click(TObject*) { NumberPressed(QStringLiteral("10")); }
void TForm1::Button12Click(TObject*) { NumberPressed(QStringLiteral("11")); }
void TForm1::Button13Click(TObject*) { NumberPressed(QStringLiteral("12")); }
void TForm1::Button14Click(TObject*) { NumberPressed(QStringLiteral("13")); }
void TForm1::Button15Click(TObject*) { NumberPressed(QStringLiteral("14")); }
void TForm1::Button16Click(TObject*) { NumberPressed(QStringLiteral("15")); }
void TForm1::Button17Click(TObject*) { NumberPressed(QStringLiteral("16")); }
void TForm1::Button18Click(TObject*) { NumberPressed(QStringLiteral("17")); }
void TForm1::Button19Click(TObject*) { NumberPressed(QStringLiteral("18")); }
void TForm1::Button20Click(TObject*) { NumberPressed(QStringLiteral("19")); }
void TForm1::Button21Click(TObject*) { NumberPressed(QStringLiteral("20")); }
