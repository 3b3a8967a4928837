// The operation, the highest number and the score reset.
#include "platform/desktop/announce.h"
#include "platform/toolkit/exceptions.h"
#include "vardino/hops.h"
#include "vardino/lessonwindow.h"
#include "vardino/unit1.h"

namespace {
// Hops standing after a wrong result belong to that exercise: a new one ends them,
// and with them the wait for their result (phase 1 again).
void DrawNewExercise()
{
    std::int32_t p = 0, q = 0;
    PickOperands(p, q);
    if (HopsShowing()) {
        EndHops();
        for (TControl* c : std::initializer_list<TControl*>{Form1->Label4, Form1->Edit4, Form1->Image5, Form1->Image6})
            c->Hide();
    }
    ShowExercise(p, q);
}

void NewExercise()
{
    DrawNewExercise();
    Announce(NewExercisePhrase());
}
} // namespace

// In a lesson the operation box only shows the lesson's operation, which the
// lesson sets for each exercise it draws.
void TForm1::RadioButton1Click(TObject*)
{
    if (LessonRunning())
        return;
    NewExercise();
    Application->ProcessMessages();
}

void TForm1::RadioButton2Click(TObject*)
{
    if (LessonRunning())
        return;
    NewExercise();
    Application->ProcessMessages();
}

// Runs at every change of Edit5's text. The pupil may be half-way through typing,
// so whatever is not a number yet is passed over without a word; any other failure
// goes on to the error box. Each keystroke draws its exercise at once, but a screen
// reader hears only the one that stands once the typing pauses: "15" is one new
// exercise to a listener, not two.
void TForm1::BitBtn3Click(TObject*)
{
    try {
        if (TextToInteger(Edit5->Text()) > 20)
            Edit5->SetText(QStringLiteral("20")); // runs this handler again, nested
        FitLine(TextToInteger(Edit5->Text()));
        DrawNewExercise();
        AnnounceWhenSettled(Edit5->Widget(), NewExercisePhrase);
    } catch (const EConvertError&) {
    }
}

void FitLine(std::int32_t highest)
{
    Form1->Image3->SetLeft(32 * std::int64_t(highest) + 50);
    Form1->Panel1->SetWidth(32 * std::int64_t(highest) + 42);
}

// The counters of a lesson are the lesson's: Azzera is disabled, and nothing else
// (the accessibility bus's press) resets them either.
void TForm1::BitBtn2Click(TObject*)
{
    if (LessonRunning())
        return;
    Edit2->SetText(QStringLiteral("0"));
    Edit3->SetText(QStringLiteral("0"));
    Announce(CountersResetPhrase());
}
