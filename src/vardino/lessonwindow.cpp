// A lesson in the main window: its locks, its progress, its summary and Ancora.
#include "vardino/lessonwindow.h"

#include "platform/desktop/announce.h"
#include "vardino/kiosk.h"
#include "vardino/layout_table.h"
#include "vardino/unit1.h"

#include <QFontMetrics>
#include <memory>

namespace {
std::optional<TLesson> g_lesson;
std::unique_ptr<TLessonCourse> g_course;

// The wrong exercises get as much room as the summary has below its counts; a long
// list is set smaller, never cut, down to the window's own text size.
constexpr int kWrongListWidth = 380, kWrongListHeight = 120;
constexpr int kWrongPixelSizes[] = {24, 19, 16, 13, 11};
const QString kColumnGap = QStringLiteral("     ");

// The wrong exercises in lines that fit the summary's width, in the largest type
// whose lines fit its height.
void FillWrongList(TLabel* label)
{
    QStringList items;
    for (const TLessonExercise& e : LessonWrong())
        items << ExerciseWithResult(e);
    // Measured at the designed font: the window's scale enlarges the whole alike.
    QFont font = label->DesignedFont().value_or(label->font());
    QString text;
    for (const int size : kWrongPixelSizes) {
        font.setPixelSize(size);
        const QFontMetrics metrics(font);
        QStringList lines;
        for (const QString& item : items) {
            const QString joined = lines.isEmpty() ? item : lines.last() + kColumnGap + item;
            if (lines.isEmpty() || metrics.horizontalAdvance(joined) > kWrongListWidth)
                lines << item;
            else
                lines.last() = joined;
        }
        text = lines.join(QLatin1Char('\n'));
        if (lines.size() * metrics.lineSpacing() <= kWrongListHeight)
            break;
    }
    label->SetDesignedFont(font);
    label->SetCaption(text);
}

// The line and the exercise, or the summary in their place.
void ShowSummary(bool shown)
{
    TForm1* f = Form1;
    for (TControl* c :
         std::initializer_list<TControl*>{f->Panel1, f->Image3, f->Label1, f->Edit1, f->Label6, f->Label7})
        c->SetVisible(!shown);
    f->Panel3->SetVisible(shown);
    // The summary has a Chiudi of its own, and a kiosk has none at all.
    f->BitBtn1->SetVisible(!shown && !KioskOn());
    f->BitBtn5->SetVisible(!KioskOn());
}
} // namespace

void GiveLesson(std::optional<TLesson> lesson)
{
    g_lesson = std::move(lesson);
    g_course.reset();
    if (g_lesson)
        g_course = std::make_unique<TLessonCourse>(*g_lesson, [](std::int32_t n) { return RandomBelow(n); });
}

bool LessonRunning() { return g_course != nullptr; }

void TForm1::FindLessonControls()
{
    Label6 = findChild<TLabel*>(QStringLiteral("Label6"));
    Label7 = findChild<TLabel*>(QStringLiteral("Label7"));
    Panel3 = findChild<TPanel*>(QStringLiteral("Panel3"));
    Label8 = findChild<TLabel*>(QStringLiteral("Label8"));
    Label9 = findChild<TLabel*>(QStringLiteral("Label9"));
    Label10 = findChild<TLabel*>(QStringLiteral("Label10"));
    Label11 = findChild<TLabel*>(QStringLiteral("Label11"));
    BitBtn4 = findChild<TBitBtn*>(QStringLiteral("BitBtn4"));
    BitBtn5 = findChild<TBitBtn*>(QStringLiteral("BitBtn5"));
}

void ApplyLesson(TForm1* form)
{
    if (!g_lesson)
        return;
    LoadLayout(form, LessonLayout(QString::fromStdString(g_lesson->Title)), kWindowFont);
    form->FindLessonControls();
    // Written before the handlers are bound, as the layout's own values are: the
    // lesson starts with one exercise, its first.
    form->Edit5->SetText(IntegerToText(g_lesson->HighestNumber));
    FitLine(g_lesson->HighestNumber);
    if (g_lesson->Operation == TLessonOperation::Subtraction)
        form->RadioButton2->SetChecked(true);
    // Disabled: neither clicked nor typed into, passed over by Tab, Esc and the
    // switches, and unavailable to a screen reader.
    form->GroupBox1->setEnabled(false);
    form->GroupBox2->setEnabled(false);
    form->BitBtn2->setEnabled(false);
}

QString ProgressText() { return QStringLiteral("Esercizio %1 di %2").arg(g_course->Number()).arg(g_course->Length()); }

void NextLessonExercise(std::int32_t& p, std::int32_t& q)
{
    const TLessonCourse::TNext next = g_course->Next();
    if (g_lesson->Operation == TLessonOperation::Both)
        (next.Addition ? Form1->RadioButton1 : Form1->RadioButton2)->SetChecked(true);
    if (next.Again) {
        p = next.Exercise.First;
        q = next.Exercise.Second;
    } else {
        PickOperands(p, q);
    }
    Form1->Label6->SetCaption(ProgressText());
}

void LessonAnswered(bool right)
{
    TForm1* f = Form1;
    // The operation box shows the exercise's own operation.
    g_course->Answered({TextToInteger(f->Edit1->Text()), TextToInteger(f->Edit4->Text()), f->RadioButton1->Checked()},
                       right);
    if (!g_course->Done()) {
        std::int32_t p = 0, q = 0;
        NextLessonExercise(p, q);
        ShowExercise(p, q);
        return;
    }
    f->Label9->SetCaption(QStringLiteral("Giuste: ") + f->Edit2->Text());
    f->Label10->SetCaption(QStringLiteral("Sbagliate: ") + f->Edit3->Text());
    FillWrongList(f->Label11);
    ShowSummary(true);
    f->BitBtn4->setFocus(Qt::OtherFocusReason);
}

void TForm1::BitBtn4Click(TObject*)
{
    g_course->Restart();
    Edit2->SetText(QStringLiteral("0"));
    Edit3->SetText(QStringLiteral("0"));
    ShowSummary(false);
    std::int32_t p = 0, q = 0;
    NextLessonExercise(p, q);
    ShowExercise(p, q);
    Button1->setFocus(Qt::OtherFocusReason);
    Announce(StandingPhrase());
}

bool SummaryShown() { return Form1->Panel3 && Form1->Panel3->Visible(); }

const std::vector<TLessonExercise>& LessonWrong() { return g_course->Wrong(); }

QString ExerciseWithResult(const TLessonExercise& e)
{
    const std::int64_t magnitude = e.Second < 0 ? -std::int64_t(e.Second) : e.Second;
    return QStringLiteral("%1 %2 %3 = %4")
        .arg(QString::number(e.First), e.Addition ? QStringLiteral("+") : QStringLiteral("-"),
             QString::number(magnitude), QString::number(std::int64_t(e.First) + e.Second));
}
