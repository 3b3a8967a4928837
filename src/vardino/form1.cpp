// The main window: built from its layout, its events bound, the first exercise shown.
#include "platform/desktop/announce.h"
#include "vardino/layout_table.h"
#include "vardino/lessonwindow.h"
#include "vardino/unit1.h"

#include <stdexcept>

// Builds the main window and starts the first exercise. The constructor loads the layout table,
// looks its controls up by name into the members, applies the lesson and binds the handlers, in
// that order, since each later step uses members the lookup has filled. FormCreate then takes the
// first pair from the lesson if one is running, or else draws it, and shows and announces it.
TForm1* Form1 = nullptr;

namespace {
// Searches by object name through nested children too, so a button inside Panel1 is found from the
// form. A missing control throws here, at start-up, rather than leaving a null member for a
// handler to meet.
template <class T> void Find(const TForm* form, T*& field, const char* name)
{
    field = form->findChild<T*>(QString::fromLatin1(name));
    if (!field)
        throw std::logic_error(std::string("layout has no control ") + name);
}
} // namespace

TForm1::TForm1()
{
    SetCaption(QStringLiteral("Vardino"));
    SetOuterSize(kOuterWidth, kOuterHeight);
    SetClientSize(kClientWidth, kClientHeight);
    SetScrollExtent(kExtentWidth, kExtentHeight);
    Position = TPosition::ScreenCenter;
    LoadLayout(this, MainWindowLayout(), kWindowFont);
    FindControls();
    ApplyLesson(this);
    BindEvents();
    // The creation handler runs last, once the whole layout is in place.
    Application->Dispatch([this](TObject* sender) { FormCreate(sender); }, this);
}

void TForm1::FindControls()
{
// The member's own name becomes the name searched for, so a member and its row in the layout table
// must be renamed together.
#define FIND(field) Find(this, field, #field)
    FIND(Panel1);
    FIND(Edit1);
    FIND(Button1);
    FIND(Button2);
    FIND(Button3);
    FIND(Button4);
    FIND(Button5);
    FIND(Button6);
    FIND(Button7);
    FIND(Button8);
    FIND(Button9);
    FIND(Button10);
    FIND(Button11);
    FIND(Button12);
    FIND(Button13);
    FIND(Button14);
    FIND(Button15);
    FIND(Button16);
    FIND(Label1);
    FIND(MediaPlayer1);
    FIND(Panel2);
    FIND(Image1);
    FIND(Image2);
    FIND(Edit2);
    FIND(Edit3);
    FIND(Image3);
    FIND(Label2);
    FIND(BitBtn1);
    FIND(Label3);
    FIND(Image4);
    FIND(Image5);
    FIND(Image6);
    FIND(GroupBox1);
    FIND(RadioButton1);
    FIND(RadioButton2);
    FIND(Edit4);
    FIND(Label4);
    FIND(Button17);
    FIND(Button18);
    FIND(Button19);
    FIND(Button20);
    FIND(Button21);
    FIND(BitBtn2);
    FIND(GroupBox2);
    FIND(Edit5);
    FIND(BitBtn3);
    FIND(Label5);
#undef FIND
}

std::array<TButton*, 21> TForm1::NumberButtons() const
{
    // Index k holds the button for the number k: Button1 stands for 0 and Button21 for 20.
    return {Button1,  Button2,  Button3,  Button4,  Button5,  Button6,  Button7,
            Button8,  Button9,  Button10, Button11, Button12, Button13, Button14,
            Button15, Button16, Button17, Button18, Button19, Button20, Button21};
}

void TForm1::BindEvents()
{
    using Handler = void (TForm1::*)(TObject*);
    auto bind = [this](TNotifyEvent& event, Handler handler) {
        event = [this, handler](TObject* sender) { (this->*handler)(sender); };
    };
    // Paired with NumberButtons by index, so both lists must keep the same order: index 7 joins
    // Button8 to Button8Click, which passes "7".
    static constexpr Handler numberHandlers[21] = {
        &TForm1::Button1Click,  &TForm1::Button2Click,  &TForm1::Button3Click,  &TForm1::Button4Click,
        &TForm1::Button5Click,  &TForm1::Button6Click,  &TForm1::Button7Click,  &TForm1::Button8Click,
        &TForm1::Button9Click,  &TForm1::Button10Click, &TForm1::Button11Click, &TForm1::Button12Click,
        &TForm1::Button13Click, &TForm1::Button14Click, &TForm1::Button15Click, &TForm1::Button16Click,
        &TForm1::Button17Click, &TForm1::Button18Click, &TForm1::Button19Click, &TForm1::Button20Click,
        &TForm1::Button21Click};
    const auto buttons = NumberButtons();
    for (size_t k = 0; k < buttons.size(); ++k)
        bind(buttons[k]->OnClick, numberHandlers[k]);
    bind(RadioButton1->OnClick, &TForm1::RadioButton1Click);
    bind(RadioButton2->OnClick, &TForm1::RadioButton2Click);
    bind(BitBtn2->OnClick, &TForm1::BitBtn2Click);
    // BitBtn3 is hidden in the layout, so its handler is reached by changes to the field.
    bind(Edit5->OnChange, &TForm1::BitBtn3Click);
    bind(BitBtn3->OnClick, &TForm1::BitBtn3Click);
    // BitBtn4 has its row in LessonLayout, not in the main table, and FindControls does not look
    // it up; without it there is nothing to bind.
    if (BitBtn4)
        bind(BitBtn4->OnClick, &TForm1::BitBtn4Click);
}

// PickOperands and ShowExercise reach the fields through the global Form1, not through this, so
// Form1 must be set before this handler runs.
void TForm1::FormCreate(TObject*)
{
    std::int32_t p = 0, q = 0;
    if (LessonRunning())
        NextLessonExercise(p, q);
    else
        PickOperands(p, q);
    Form1->Show();
    ShowExercise(p, q);
    Application->ProcessMessages();
    // Hands over the function itself, not the text it returns now.
    SetStandingPhrase(StandingPhrase);
    Announce(LessonRunning() ? StandingPhrase() : ExercisePhrase());
}
