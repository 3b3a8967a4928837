// A lesson in the window, widget by widget: the locks, the progress, the summary
// and Ancora, what a screen reader is handed, and the kiosk's refusals. Each case
// builds the window afresh with its lesson, as the program's start does.
#include "fixture.h"
#include "platform/desktop/announce.h"
#include "vardino/hops.h"
#include "vardino/kiosk.h"
#include "vardino/lessonwindow.h"
#include "vardino/scanner.h"

#include <QCloseEvent>

namespace {

// The window as the program builds it for lesson (none: the drill alone), shown and active.
bool Start(std::optional<TLesson> lesson, bool kiosk = false)
{
    delete Form1;
    Form1 = nullptr;
    GiveLesson(std::move(lesson));
    Application->CreateForm(Form1);
    if (kiosk)
        StartKiosk();
    return QTest::qWaitForWindowActive(Form1);
}

TLesson Lesson(int exercises, TLessonOperation operation = TLessonOperation::Addition, int highest = 20)
{
    TLesson lesson;
    lesson.Title = "Prova di classe";
    lesson.Exercises = exercises;
    lesson.Operation = operation;
    lesson.HighestNumber = highest;
    return lesson;
}

int Number(TEdit* field) { return field->Text().toInt(); }
int Result() { return Number(Form1->Edit1) + Number(Form1->Edit4); }
void Press(int n) { Form1->NumberButtons()[size_t(n)]->click(); }

// Answers the exercise at hand: the first number, then the result or a number beside it.
void Answer(bool right)
{
    Press(Number(Form1->Edit1));
    const int result = Result();
    Press(right ? result : (result == 0 ? 1 : result - 1));
}

QWidget* Focused() { return QApplication::focusWidget(); }
void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(Focused() ? Focused() : Form1, Qt::Key(key), mods);
}
} // namespace

class TestLessonWindow : public QObject {
    Q_OBJECT
private slots:
    // Without a lesson none of its controls exists and Azzera is Azzera.
    void withoutLessonNothing()
    {
        QVERIFY(Start(std::nullopt));
        for (const char* name :
             {"Label6", "Label7", "Panel3", "Label8", "Label9", "Label10", "Label11", "BitBtn4", "BitBtn5"})
            QVERIFY2(!Form1->findChild<QWidget*>(name), name);
        QVERIFY(Form1->GroupBox1->isEnabled() && Form1->GroupBox2->isEnabled() && Form1->BitBtn2->isEnabled());
        QVERIFY(Form1->BitBtn1->Visible());
        Form1->Edit3->SetText("4");
        Key(Qt::Key_Escape);
        QCOMPARE(Form1->Edit3->Text(), QString("0"));
    }

    // The lesson's operation and highest number, shown and locked; Azzera and Esc
    // leave the counters alone.
    void locked_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("highest");
        QTest::newRow("subtraction within 10") << int(TLessonOperation::Subtraction) << 10;
        QTest::newRow("addition within 5") << int(TLessonOperation::Addition) << 5;
        QTest::newRow("both within 20") << int(TLessonOperation::Both) << 20;
    }
    void locked()
    {
        QFETCH(int, operation);
        QFETCH(int, highest);
        QVERIFY(Start(Lesson(5, TLessonOperation(operation), highest)));
        QCOMPARE(Form1->Edit5->Text(), QString::number(highest));
        QCOMPARE(Form1->Panel1->width(), 32 * highest + 42);
        QCOMPARE(Form1->Image3->x(), 32 * highest + 50);
        if (TLessonOperation(operation) != TLessonOperation::Both)
            QCOMPARE(Form1->RadioButton1->Checked(), TLessonOperation(operation) == TLessonOperation::Addition);
        // The operation box shows the exercise's own operation (a second number of 0 has no sign to tell).
        if (Form1->Edit4->Text() != "0")
            QCOMPARE(Form1->RadioButton1->Checked(), Form1->Edit4->Text().startsWith('+'));
        QVERIFY(Result() <= highest && Result() >= 0);
        for (QWidget* w :
             std::initializer_list<QWidget*>{Form1->RadioButton1, Form1->RadioButton2, Form1->Edit5, Form1->BitBtn2})
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        Answer(false);
        QCOMPARE(Form1->Edit3->Text(), QString("1"));
        Key(Qt::Key_Escape);
        Form1->BitBtn2->click();
        Form1->BitBtn2Click(Form1->BitBtn2); // as the accessibility bus's press would
        QCOMPARE(Form1->Edit3->Text(), QString("1"));
        // Neither the keys nor a click on a radio button changes the lesson.
        const QString first = Form1->Edit1->Text();
        Form1->RadioButton2->click();
        Form1->RadioButton1->click();
        QCOMPARE(Form1->Edit1->Text(), first);
        QCOMPARE(Form1->Edit5->Text(), QString::number(highest));
    }

    // Three exercises, one wrong: the progress after each answer, then the summary
    // with its counts and the wrong exercise; Ancora starts the lesson again.
    void courseToSummary()
    {
        QVERIFY(Start(Lesson(3, TLessonOperation::Subtraction, 10)));
        TListening listening;
        QCOMPARE(Form1->Label6->Caption(), QString("Esercizio 1 di 3"));
        QCOMPARE(Form1->Label7->Caption(), QString("Prova di classe"));
        QVERIFY(Form1->Label6->Visible() && !Form1->Panel3->Visible());
        QCOMPARE(StandingPhrase(), "Esercizio 1 di 3. Trova sulla linea il numero " + Form1->Edit1->Text() + ".");
        Answer(true);
        QCOMPARE(Form1->Label6->Caption(), QString("Esercizio 2 di 3"));
        QTRY_COMPARE(Spoken.value(Spoken.size() - 1),
                     "Giusto! Risposte giuste: 1. Esercizio 2 di 3: trova sulla linea il numero " +
                         Form1->Edit1->Text() + ".");
        const TLessonExercise wrong{Number(Form1->Edit1), Number(Form1->Edit4), false};
        Answer(false);
        QCOMPARE(Form1->Label6->Caption(), QString("Esercizio 3 di 3"));
        Answer(true);
        // The summary in the line's place.
        QVERIFY(Form1->Panel3->Visible());
        for (TControl* c : std::initializer_list<TControl*>{Form1->Panel1, Form1->Edit1, Form1->Label1, Form1->Image3,
                                                            Form1->Label6, Form1->Label7, Form1->BitBtn1})
            QVERIFY2(!c->Visible(), qPrintable(c->Widget()->objectName()));
        QCOMPARE(Form1->Label8->Caption(), QString("Prova di classe"));
        QCOMPARE(Form1->Label9->Caption(), QString("Giuste: 2"));
        QCOMPARE(Form1->Label10->Caption(), QString("Sbagliate: 1"));
        const QString written = ExerciseWithResult(wrong);
        QCOMPARE(written,
                 QStringLiteral("%1 - %2 = %3").arg(wrong.First).arg(-wrong.Second).arg(wrong.First + wrong.Second));
        QCOMPARE(Form1->Label11->Caption(), written);
        QVERIFY(Form1->Label11->font().pixelSize() >= 24);
        QVERIFY(Form1->BitBtn4->Visible() && Form1->BitBtn5->Visible());
        // Heard whole as it appears.
        const QString summary = QStringLiteral("Fine della lezione: Prova di classe. Giuste: 2. Sbagliate: 1. Da "
                                               "rivedere: %1 meno %2 fa %3.")
                                    .arg(wrong.First)
                                    .arg(-wrong.Second)
                                    .arg(wrong.First + wrong.Second);
        QTRY_COMPARE(Spoken.value(Spoken.size() - 1), "Giusto! Risposte giuste: 2. " + summary);
        QCOMPARE(StandingPhrase(), summary);
        // Reached by the keys: the focus on Ancora, Tab and the arrows between the two buttons.
        QTRY_COMPARE(Focused(), Form1->BitBtn4);
        Key(Qt::Key_Tab);
        QCOMPARE(Focused(), Form1->BitBtn5);
        Key(Qt::Key_Tab);
        QCOMPARE(Focused(), Form1->BitBtn4);
        Key(Qt::Key_Right);
        QCOMPARE(Focused(), Form1->BitBtn5);
        Key(Qt::Key_Left);
        QCOMPARE(Focused(), Form1->BitBtn4);
        // Ancora: the same lesson from its first exercise, counters at 0.
        Key(Qt::Key_Return);
        QVERIFY(!Form1->Panel3->Visible());
        QVERIFY(Form1->Panel1->Visible() && Form1->Edit1->Visible() && Form1->BitBtn1->Visible());
        QCOMPARE(Form1->Edit2->Text(), QString("0"));
        QCOMPARE(Form1->Edit3->Text(), QString("0"));
        QCOMPARE(Form1->Label6->Caption(), QString("Esercizio 1 di 3"));
        QCOMPARE(Focused(), Form1->Button1);
        QTRY_COMPARE(Spoken.value(Spoken.size() - 1),
                     "Esercizio 1 di 3. Trova sulla linea il numero " + Form1->Edit1->Text() + ".");
    }

    // A wrong exercise is written with its right result, by its own operation (0 has no sign).
    void exerciseWritten_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<bool>("addition");
        QTest::addColumn<QString>("written");
        QTest::newRow("addition") << 7 << 5 << true << "7 + 5 = 12";
        QTest::newRow("subtraction") << 9 << -4 << false << "9 - 4 = 5";
        QTest::newRow("subtraction of 0") << 6 << 0 << false << "6 - 0 = 6";
        QTest::newRow("addition of 0") << 0 << 0 << true << "0 + 0 = 0";
    }
    void exerciseWritten()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(bool, addition);
        QTEST(ExerciseWithResult({first, second, addition}), "written");
    }

    // The title is shown as written, never read as markup (which could load a
    // picture from a path the file names): the labels take plain text.
    void titleIsPlainText()
    {
        TLesson lesson = Lesson(1);
        lesson.Title = "<b>2A</b> <img src=\"/etc/passwd\">";
        QVERIFY(Start(lesson));
        for (TLabel* label : {Form1->Label7, Form1->Label8}) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QCOMPARE(label->Caption(), QString::fromStdString(lesson.Title));
        }
    }

    // With salti (the flag --hops sets) a wrong result's hops stand until its result is
    // pressed; the lesson then goes on to its next exercise, or to its summary.
    void hopsThenNextExercise()
    {
        TLesson lesson = Lesson(2);
        lesson.Hops = true;
        QVERIFY(Start(lesson));
        HopsOn = true;
        TListening listening;
        const TLessonExercise first{Number(Form1->Edit1), 0, true};
        Press(first.First);
        const int result = Result();
        Press(result == 0 ? 1 : result - 1);
        const bool hops = HopsShowing();
        HopsOn = false;
        QVERIFY(hops);
        QCOMPARE(Form1->Label6->Caption(), QString("Esercizio 1 di 2")); // the exercise stays
        Press(result);
        QVERIFY(!HopsShowing());
        QCOMPARE(Form1->Label6->Caption(), QString("Esercizio 2 di 2"));
        QCOMPARE(Form1->Edit3->Text(), QString("1"));
        QTRY_COMPARE(Spoken.value(Spoken.size() - 1),
                     "Esercizio 2 di 2. Trova sulla linea il numero " + Form1->Edit1->Text() + ".");
        QCOMPARE(int(LessonWrong().size()), 1);
        QCOMPARE(LessonWrong()[0].First, first.First);
    }

    // With ripeti_sbagliati the progress counts the exercise coming back.
    void repeatWrongGrows()
    {
        TLesson lesson = Lesson(2);
        lesson.RepeatWrong = true;
        QVERIFY(Start(lesson));
        Answer(false);
        QCOMPARE(Form1->Label6->Caption(), QString("Esercizio 2 di 3"));
        Answer(false);
        QCOMPARE(Form1->Label6->Caption(), QString("Esercizio 3 di 4"));
        QVERIFY(!Form1->Panel3->Visible());
    }

    // Many wrong exercises are set smaller, never cut: every one is named.
    void longWrongListFits()
    {
        QVERIFY(Start(Lesson(40, TLessonOperation::Addition, 20)));
        for (int i = 0; i < 40; ++i)
            Answer(false);
        QVERIFY(Form1->Panel3->Visible());
        const QStringList lines = Form1->Label11->Caption().split('\n');
        int items = 0;
        for (const QString& line : lines)
            items += int(line.count('='));
        QCOMPARE(items, int(LessonWrong().size()));
        const QRect list = Form1->Label11->geometry();
        QVERIFY2(list.bottom() < Form1->BitBtn4->y() && list.right() < Form1->Panel3->width(),
                 qPrintable(QStringLiteral("%1x%2").arg(list.width()).arg(list.height())));
    }

    // A window with switch scanning is freed whole, as the program's end frees it:
    // the scanner's frame, a child of the client area, goes before the scanner.
    void scanningWindowFreed()
    {
        QVERIFY(Start(std::nullopt));
        TScanOptions options;
        options.Mode = TScanMode::Steps;
        StartScanning(options);
        QVERIFY(Start(std::nullopt)); // deletes the window and its scanner
    }

    // Switch scanning offers the summary's buttons, and the switch picks one.
    void summaryScanned()
    {
        QVERIFY(Start(Lesson(1)));
        TScanOptions options;
        options.Mode = TScanMode::Steps;
        StartScanning(options);
        TScanFrame* frame = nullptr; // no QObject of its own: found by its C++ type
        for (QObject* child : Form1->Client()->children())
            frame = frame ? frame : dynamic_cast<TScanFrame*>(child);
        QVERIFY(frame);
        const auto framed = [&](QWidget* w) {
            const QRect area(w->mapTo(Form1->Client(), QPoint(0, 0)), w->size());
            return frame->isVisible() && frame->geometry().contains(area) &&
                   frame->geometry().width() < area.width() * 2;
        };
        const auto press = [&](int key) {
            QTest::qWait(400); // past the tremor window of the last press
            QTest::keyClick(Focused() ? Focused() : Form1, Qt::Key(key));
        };
        // After the words an earlier case handed a stand-in screen reader, which scanning waits for.
        QTRY_VERIFY_WITH_TIMEOUT(frame->isVisible(), 30000);
        Answer(false);
        QVERIFY(Form1->Panel3->Visible());
        QTRY_VERIFY(framed(Form1->BitBtn4));
        QCOMPARE(frame->accessibleName(), QString("Ancora"));
        press(Qt::Key_Space);
        QTRY_VERIFY(framed(Form1->BitBtn5));
        QCOMPARE(frame->accessibleName(), QString("Chiudi"));
        for (int i = 0; i < 4 && !framed(Form1->BitBtn4); ++i)
            press(Qt::Key_Space);
        QVERIFY(framed(Form1->BitBtn4));
        press(Qt::Key_Return);
        QTRY_VERIFY(!Form1->Panel3->Visible());
        QCOMPARE(Form1->Label6->Caption(), QString("Esercizio 1 di 1"));
        QCOMPARE(Form1->Edit3->Text(), QString("0"));
        // The line is offered again.
        QTRY_VERIFY(frame->isVisible() && !framed(Form1->BitBtn4));
    }

    // The kiosk refuses every close, hides Chiudi, and ends at Ctrl+Shift+Q.
    void kiosk()
    {
        QVERIFY(Start(Lesson(1), true));
        QVERIFY(KioskOn());
        QVERIFY(!Form1->BitBtn1->Visible());
        QVERIFY(Form1->FullScreen());
        QVERIFY(!Form1->close());
        QVERIFY(Form1->isVisible());
        Key(Qt::Key_C, Qt::AltModifier);
        Key(Qt::Key_F4, Qt::AltModifier);
        Key(Qt::Key_Q, Qt::ControlModifier);
        Key(Qt::Key_F11);
        QVERIFY(Form1->isVisible());
        QVERIFY(Form1->FullScreen());
        Answer(false);
        QVERIFY(Form1->Panel3->Visible());
        QVERIFY(!Form1->BitBtn5->Visible()); // only Ancora
        QVERIFY(!Form1->BitBtn1->Visible());
        Form1->BitBtn4->click();
        QVERIFY(!Form1->BitBtn1->Visible());
        Key(Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(!Form1->isVisible());
    }
};

int main(int argc, char** argv)
{
    TApplication application;
    Application->Initialize();
    TestLessonWindow test;
    const int failures = QTest::qExec(&test, argc, argv);
    delete Form1;
    return failures;
}
#include "tst_lessonwindow.moc"
