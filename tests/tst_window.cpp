// The main window as start-up leaves it, the application object's rules, and the
// window's dialog keys.
#include "fixture.h"
#include "platform/toolkit/exceptions.h"
#include "platform/toolkit/forms.h"
#include "platform/toolkit/layout.h"
#include "vardino/layout_table.h"

#include <QFontDatabase>
#include <QScrollArea>
#include <QScrollBar>

namespace {
QWidget* Focused() { return QApplication::focusWidget(); }

QString NameOf(const QWidget* w)
{
    if (!w)
        return QStringLiteral("nothing");
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* target = Focused() ? Focused() : Form1;
    QTest::keyClick(target, Qt::Key(key), mods);
}

// Focus a control as the keyboard would, so Edit5 selects its text. Empty when it
// has the focus; otherwise says where the focus is instead.
QString FocusByTab(QWidget* w)
{
    if (!w)
        return QStringLiteral("no such control to focus");
    w->setFocus(Qt::TabFocusReason);
    if (QTest::qWaitFor([&] { return Focused() == w; }, 2000))
        return {};
    return QStringLiteral("%1 did not take the focus (it is on %2; the active window is %3)")
        .arg(NameOf(w), NameOf(Focused()), NameOf(QApplication::activeWindow()));
}

#define FOCUS_BY_TAB(w)                                                                                                \
    do {                                                                                                               \
        const QString focusProblem = FocusByTab(w);                                                                    \
        QVERIFY2(focusProblem.isEmpty(), qPrintable(focusProblem));                                                    \
    } while (false)

// Closes any box a failed case left open.
void CloseBoxes()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            box->reject();
}
} // namespace

class TestWindow : public QObject {
    Q_OBJECT
    QPointer<QWidget> FStartFocus; // where start-up put the focus
private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        FStartFocus = Focused();
    }

    // Every case starts from the window as start-up leaves it: shown at its size,
    // active, no box open, looking for the first operand of an addition up to 20,
    // the focus on number 0. A case that fails half-way leaves nothing behind.
    void init()
    {
        CloseBoxes();
        if (Form1->isHidden())
            Form1->Show();
        Form1->resize(740, 325);
        Form1->raise();
        Form1->activateWindow();
        QVERIFY2(QTest::qWaitForWindowActive(Form1),
                 qPrintable("the window is not active; the active window is " + NameOf(QApplication::activeWindow())));
        Form1->Edit5->SetText(QStringLiteral("20"));
        Form1->RadioButton1->SetChecked(true);
        for (TControl* c : std::initializer_list<TControl*>{Form1->Label4, Form1->Edit4, Form1->Image5, Form1->Image6,
                                                            Form1->Image1, Form1->Image2})
            c->Hide();
        Form1->Button1->setFocus(Qt::OtherFocusReason);
        QVERIFY2(QTest::qWaitFor([] { return Focused() == Form1->Button1; }, 2000),
                 qPrintable("number 0 did not take the focus; it is on " + NameOf(Focused())));
    }

    void cleanup() { CloseBoxes(); }

    // Right after start: phase 1 with a first operand within 20, the second waiting
    // hidden, nothing marked, zero counts, the line as laid out, focus on number 0.
    void startState()
    {
        // Runs first: nothing has touched the window since the creation handler.
        const int first = TextToInteger(Form1->Edit1->Text());
        QVERIFY(first >= 0 && first <= 19);
        const QString second = Form1->Edit4->Text();
        QVERIFY(second == QLatin1String("0") || second.startsWith(QLatin1Char('+')));
        QVERIFY(first + TextToInteger(second) <= 20);
        QVERIFY(!Phase2());
        for (TControl* c : std::initializer_list<TControl*>{Form1->Label4, Form1->Image5, Form1->Image6, Form1->Image1,
                                                            Form1->Image2, Form1->BitBtn3})
            QVERIFY(!c->Visible());
        QCOMPARE(Form1->Edit2->Text(), QStringLiteral("0"));
        QCOMPARE(Form1->Edit3->Text(), QStringLiteral("0"));
        QVERIFY(Form1->RadioButton1->Checked());
        QCOMPARE(Form1->Edit5->Text(), QStringLiteral("20"));
        // The highest-number handler has not run: the layout's own geometry stands.
        QCOMPARE(Form1->Panel1->Width(), 681);
        QCOMPARE(Form1->Image3->Left(), 689);
        QCOMPARE(FStartFocus, Form1->Button1);
        QCOMPARE(Form1->windowTitle(), QStringLiteral("Vardino"));
        QCOMPARE(Form1->size(), QSize(740, 325));
    }

    // A picture paints in one go: the mascot (tall enough for Qt to share a
    // line-by-line blend among threads, were it converted at the paint) puts exactly its pixels
    // over what lies beneath, and no thread is started for it. (Early: Qt's scroll
    // bars, shown by a later test, do start such threads.)
    void picturesPaintInOneGo()
    {
        TImage* mascot = Form1->Image4;
        QVERIFY(mascot->height() >= 96);
        const QRgb beneath = qRgb(0x12, 0x9a, 0x5c);
        QImage painted(mascot->size(), QImage::Format_RGB32);
        painted.fill(beneath);
        mascot->render(&painted, QPoint(), QRegion(), QWidget::RenderFlags());
        // The picture is keyed: each pixel is either wholly its own or wholly beneath.
        for (int y = 0; y < painted.height(); ++y) {
            for (int x = 0; x < painted.width(); ++x) {
                const QRgb own = mascot->Picture().pixel(x, y);
                QVERIFY(qAlpha(own) == 0 || qAlpha(own) == 255);
                QCOMPARE(painted.pixel(x, y), qAlpha(own) ? own : beneath);
            }
        }
        QStringList threads;
        for (const QString& task :
             QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
            if (comm.open(QIODevice::ReadOnly))
                threads << QString::fromUtf8(comm.readAll().trimmed());
        }
        QVERIFY2(!threads.contains(QStringLiteral("Thread (pooled)")), qPrintable(threads.join(QLatin1String(", "))));
    }

    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("bounds");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("text");
        const struct {
            const char *name, *parent;
            QRect bounds;
            bool visible, enabled;
            const char* text;
        } rows[] = {
            {"Image3", "Client", {689, 151, 41, 73}, true, true, ""},
            {"Image4", "Client", {8, 8, 83, 119}, true, true, ""},
            {"Image5", "Client", {112, 216, 25, 65}, false, true, ""},
            {"Image6", "Client", {304, 216, 25, 65}, false, true, ""},
            {"Panel1", "Client", {8, 168, 681, 41}, true, true, ""},
            {"Button1", "Panel1", {8, 8, 25, 25}, true, true, "0"},
            {"Button11", "Panel1", {328, 8, 25, 25}, true, true, "10"},
            {"Button21", "Panel1", {648, 8, 25, 25}, true, true, "20"},
            {"Edit1", "Client", {272, 56, 81, 32}, true, false, nullptr},
            {"Panel2", "Client", {624, 16, 113, 121}, true, true, ""},
            {"Image1", "Panel2", {40, 8, 33, 33}, false, true, ""},
            {"Image2", "Panel2", {40, 8, 33, 33}, false, true, ""},
            {"Edit2", "Panel2", {8, 56, 41, 24}, true, false, "0"},
            {"Edit3", "Panel2", {64, 56, 41, 24}, true, false, "0"},
            {"BitBtn2", "Panel2", {8, 88, 97, 25}, true, true, "Azzera"},
            {"BitBtn1", "Client", {672, 288, 65, 33}, true, true, "&Chiudi"},
            {"GroupBox1", "Client", {512, 64, 105, 73}, true, true, "Operazione"},
            {"RadioButton1", "GroupBox1", {16, 24, 81, 17}, true, true, "Addizione"},
            {"RadioButton2", "GroupBox1", {16, 48, 81, 17}, true, true, "Sottrazione"},
            {"Edit4", "Client", {272, 96, 81, 32}, false, false, nullptr},
            {"GroupBox2", "Client", {512, 8, 105, 49}, true, true, "Numero più alto"},
            {"Edit5", "GroupBox2", {24, 16, 57, 24}, true, true, "20"},
            {"BitBtn3", "GroupBox2", {88, 16, 25, 25}, false, true, "OK"},
        };
        for (const auto& r : rows)
            QTest::newRow(r.name) << r.name << r.parent << r.bounds << r.visible << r.enabled
                                  << (r.text ? QString::fromUtf8(r.text) : QString());
    }

    // Every control stands where the layout puts it, with its text and state.
    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, bounds);
        QFETCH(bool, visible);
        QFETCH(bool, enabled);
        QFETCH(QString, text);
        auto* w = Form1->findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(w->parentWidget()->objectName(), parent);
        QCOMPARE(w->geometry(), bounds);
        QCOMPARE(!w->isHidden(), visible);
        QCOMPARE(w->isEnabled(), enabled);
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            QCOMPARE(button->text(), text);
        else if (auto* box = qobject_cast<QGroupBox*>(w))
            QCOMPARE(box->title(), text);
        else if (auto* edit = qobject_cast<QLineEdit*>(w); edit && !text.isNull())
            QCOMPARE(edit->text(), text);
    }

    // Labels keep their left and top edges and size themselves to their text.
    void labels()
    {
        const struct {
            TLabel* label;
            QPoint at;
            const char* text;
            QRgb colour;
        } rows[] = {
            {Form1->Label1, {152, 64}, "ENTRATA", 0xFF800000},
            {Form1->Label2, {128, 0}, "OPERAZIONI SULLA VARDINO DEI NUMERI", 0xFF008080},
            {Form1->Label4, {152, 104}, "OPERATORE", 0xFF0000FF},
            {Form1->Label3, {0, 312}, nullptr, 0xFF808080},
            {Form1->Label5, {584, 312}, nullptr, 0xFF808080},
        };
        for (const auto& r : rows) {
            QCOMPARE(r.label->pos(), r.at);
            if (r.text)
                QCOMPARE(r.label->text(), QString::fromLatin1(r.text));
            QVERIFY(!r.label->text().isEmpty());
            QCOMPARE(r.label->palette().color(QPalette::WindowText).rgb(), r.colour);
            QCOMPARE(r.label->size(), r.label->sizeHint());
        }
        // The title fits the width the layout gives it.
        QVERIFY(Form1->Label2->width() <= 350);
        QVERIFY(Form1->Label5->geometry().right() < Form1->BitBtn1->x());
    }

    // The captions' band is the free space the rows leave below the line: under the
    // arrows, above the credit line, left of Chiudi; it covers no control.
    void captionBand()
    {
        QCOMPARE(CaptionBand(), QRect(8, 283, 656, 28));
        for (QWidget* w : Form1->Client()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (dynamic_cast<TControl*>(w))
                QVERIFY2(!w->geometry().intersects(CaptionBand()), qPrintable(w->objectName()));
    }

    // Display fields are disabled for typing but keep their colours, so they read clearly.
    void displayFieldColours()
    {
        const struct {
            TEdit* edit;
            QRgb base;
        } rows[] = {{Form1->Edit1, ResolveColor(clWindow)},
                    {Form1->Edit2, 0xFF00FFFF},
                    {Form1->Edit3, 0xFFFF0000},
                    {Form1->Edit5, 0xFFFFFF00}};
        for (const auto& r : rows) {
            const QPalette::ColorGroup group = r.edit->isEnabled() ? QPalette::Active : QPalette::Disabled;
            QCOMPARE(r.edit->palette().color(group, QPalette::Base).rgb(), r.base);
            QCOMPARE(r.edit->palette().color(group, QPalette::Text).rgb(), 0xFF000000u);
        }
        QVERIFY(Form1->Edit1->font().bold());
        QCOMPARE(Form1->Edit1->font().pixelSize(), 19);
    }

    void title_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "/usr/games/vardino"
                               << "vardino";
        QTest::newRow("capital first") << "/usr/games/Vardino"
                                       << "Vardino";
        QTest::newRow("upper case with extension") << "/opt/VARDINO.EXE"
                                                   << "Vardino";
        QTest::newRow("cut at the first dot") << "/a.b/My.Prog.bin"
                                              << "My";
        QTest::newRow("first character kept") << "tST_Window"
                                              << "tst_window";
        QTest::newRow("dot first") << "/x/.hidden"
                                   << "";
    }

    void title()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(TApplication::TitleFromFileName(path), title);
    }

    void errorBoxText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        const char* rows[][2] = {
            {"abc", "abc."},
            {"abc.", "abc."},
            {"abc!", "abc!"},
            {"abc ", "abc "},
            {"abc,", "abc,"},
            {"abc)", "abc)"},
            {"abc-", "abc-"},
            {"abc/", "abc/."},
            {"abc'", "abc'"},
            {"", ""},
            {"'x' is not a valid integer value", "'x' is not a valid integer value."},
        };
        for (const auto& r : rows)
            QTest::newRow(r[0][0] ? r[0] : "(empty)") << QString::fromLatin1(r[0]) << QString::fromLatin1(r[1]);
    }

    // A full stop is added only after a character whose code lies above the full stop's.
    void errorBoxText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(TApplication::ErrorBoxText(message), shown);
    }

    // A failure escaping a handler shows the error box (caption the title, stop icon,
    // one OK button); the program goes on and the focus comes back.
    void errorBox()
    {
        FOCUS_BY_TAB(Form1->Edit5);
        ErrorBoxCatcher boxes;
        Application->Dispatch([](TObject*) { throw EConvertError(QStringLiteral("'q' is not a valid integer value")); },
                              Form1);
        QCOMPARE(boxes.Texts, QStringList{QStringLiteral("'q' is not a valid integer value.")});
        QCOMPARE(boxes.Captions, QStringList{TApplication::TitleFromFileName(QCoreApplication::applicationFilePath())});
        QCOMPARE(boxes.Icons.value(0), QMessageBox::Critical);
        QCOMPARE(boxes.Buttons.value(0), 1);
        QTRY_COMPARE(Focused(), Form1->Edit5);
        QVERIFY(Form1->isVisible());
    }

    void errorBoxPlainText_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("shown");
        QTest::newRow("typed heading") << "'<h1>Ciao</h1><i>x' is not a valid integer value"
                                       << "'<h1>Ciao</h1><i>x' is not a valid integer value.";
        QTest::newRow("typed picture")
            << "'<img src=/usr/share/pixmaps/debian-logo.png>' is not a valid integer value"
            << "'<img src=/usr/share/pixmaps/debian-logo.png>' is not a valid integer value.";
        QTest::newRow("typed entity") << "'&lt;' is not a valid integer value"
                                      << "'&lt;' is not a valid integer value.";
        QTest::newRow("cue file name with markup") << "cue:<b>forte</b>.wav"
                                                   << "The sound file '<b>forte</b>.wav' cannot be found.";
    }

    // Whatever a failure's message carries (typed text, a file's name) is shown as
    // written: the box never reads it as markup.
    void errorBoxPlainText()
    {
        QFETCH(QString, failure);
        QFETCH(QString, shown);
        FOCUS_BY_TAB(Form1->Edit5);
        ErrorBoxCatcher boxes;
        if (failure.startsWith(QLatin1String("cue:")))
            Application->Dispatch([&](TObject*) { PlayCue(failure.mid(4)); }, Form1);
        else
            Application->Dispatch([&](TObject*) { throw EConvertError(failure); }, Form1);
        QCOMPARE(boxes.Texts, QStringList{shown});
        QCOMPARE(boxes.Formats, QList<Qt::TextFormat>{Qt::PlainText});
        QTRY_COMPARE(Focused(), Form1->Edit5);
    }

    // The error box speaks in the desktop's font (so it grows with the desktop's
    // large-text setting); the window keeps the fonts it was laid out with.
    void errorBoxInTheDesktopFont()
    {
        const QFont desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        ErrorBoxCatcher boxes;
        Application->Dispatch([](TObject*) { throw EConvertError(QStringLiteral("'q' is not a valid integer value")); },
                              Form1);
        QCOMPARE(boxes.Fonts.size(), 1);
        QCOMPARE(boxes.Fonts[0].family(), desktop.family());
        QCOMPARE(boxes.Fonts[0].pointSizeF(), desktop.pointSizeF());
        QCOMPARE(boxes.Fonts[0].pixelSize(), desktop.pixelSize());
        QCOMPARE(Form1->font().pixelSize(), 11);
        QCOMPARE(Form1->Edit1->font().pixelSize(), 19);
    }

    void placement_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QPoint>("at");
        QTest::newRow("1024 x 768") << QRect(0, 0, 1024, 768) << QPoint(138, 208);
        QTest::newRow("1920 x 1080") << QRect(0, 0, 1920, 1080) << QPoint(586, 364);
        QTest::newRow("odd sizes truncate") << QRect(0, 0, 1025, 769) << QPoint(138, 208);
        QTest::newRow("narrower than the window") << QRect(0, 0, 640, 480) << QPoint(0, 64);
        QTest::newRow("smaller both ways") << QRect(0, 0, 600, 300) << QPoint(0, 0);
        // A primary screen right of or below another one, or left of the desktop's 0,0.
        QTest::newRow("right of another screen") << QRect(1280, 0, 1024, 768) << QPoint(1418, 208);
        QTest::newRow("below another screen") << QRect(0, 1080, 1920, 1080) << QPoint(586, 1444);
        QTest::newRow("left of 0,0, odd size") << QRect(-1025, -100, 1025, 769) << QPoint(-887, 108);
        QTest::newRow("narrow, right of another") << QRect(1024, 200, 640, 480) << QPoint(1024, 264);
        QTest::newRow("small, left of 0,0") << QRect(-600, -300, 600, 300) << QPoint(-600, -300);
    }

    // The window is centred on the primary screen wherever that screen lies, and
    // kept from its left and top edges.
    void placement()
    {
        QFETCH(QRect, screen);
        QFETCH(QPoint, at);
        QCOMPARE(TForm::CentredPosition(screen, QSize(748, 352)), at);
    }

    // A client area smaller than the controls' extent scrolls; no control moves.
    void resizeScrollsAndMovesNothing()
    {
        auto* scroll = Form1->findChild<QScrollArea*>();
        QVERIFY(scroll);
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
        const QRect before = Form1->BitBtn1->geometry();
        Form1->resize(500, 200);
        QTRY_VERIFY(scroll->horizontalScrollBar()->isVisible());
        QVERIFY(scroll->verticalScrollBar()->isVisible());
        QCOMPARE(Form1->BitBtn1->geometry(), before);
        Form1->resize(900, 400);
        QTRY_VERIFY(!scroll->horizontalScrollBar()->isVisible());
        QCOMPARE(Form1->BitBtn1->geometry(), before);
        Form1->resize(740, 325);
        QTRY_VERIFY(!scroll->verticalScrollBar()->isVisible());
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
    }

    void tabCycle_data()
    {
        QTest::addColumn<bool>("subtraction");
        QTest::newRow("addition selected") << false;
        QTest::newRow("subtraction selected") << true;
    }

    // Tab runs through the number line, Azzera, Chiudi, the selected radio button and
    // the highest-number field, and around again; Shift+Tab the other way.
    void tabCycle()
    {
        QFETCH(bool, subtraction);
        (subtraction ? Form1->RadioButton2 : Form1->RadioButton1)->SetChecked(true);
        QList<QWidget*> order;
        for (TButton* b : Form1->NumberButtons())
            order << b;
        order << Form1->BitBtn2 << Form1->BitBtn1
              << (subtraction ? static_cast<QWidget*>(Form1->RadioButton2) : Form1->RadioButton1) << Form1->Edit5;
        Form1->Button1->setFocus();
        for (int i = 1; i <= order.size(); ++i) {
            Key(Qt::Key_Tab);
            QCOMPARE(Focused(), order[i % order.size()]);
        }
        for (int i = order.size() - 1; i >= 0; --i) {
            Key(Qt::Key_Tab, Qt::ShiftModifier);
            QCOMPARE(Focused(), order[i]);
        }
        // Into the field by keyboard: its text is selected, so typing replaces it.
        Form1->BitBtn2->setFocus();
        Key(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(Focused(), Form1->Button21);
        Form1->Button1->setFocus();
        Key(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(Focused(), Form1->Edit5);
        QCOMPARE(Form1->Edit5->selectedText(), QStringLiteral("20"));
    }

    void arrowsAlongTheLine_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QTest::newRow("right") << 3 << int(Qt::Key_Right) << 4;
        QTest::newRow("down") << 3 << int(Qt::Key_Down) << 4;
        QTest::newRow("left") << 3 << int(Qt::Key_Left) << 2;
        QTest::newRow("up") << 3 << int(Qt::Key_Up) << 2;
        QTest::newRow("right wraps") << 20 << int(Qt::Key_Right) << 0;
        QTest::newRow("left wraps") << 0 << int(Qt::Key_Left) << 20;
    }

    void arrowsAlongTheLine()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        Form1->NumberButtons()[from]->setFocus();
        Key(key);
        QCOMPARE(Focused(), Form1->NumberButtons()[to]);
    }

    // Arrowing onto the other radio button selects it and draws a new exercise;
    // in the field the arrows move the caret.
    void arrowsBetweenRadioButtons()
    {
        Form1->RadioButton1->setFocus();
        RandSeed = 0;
        Key(Qt::Key_Down);
        QCOMPARE(Focused(), Form1->RadioButton2);
        QVERIFY(Form1->RadioButton2->Checked() && !Form1->RadioButton1->Checked());
        QVERIFY(RandSeed != 0); // the handler drew
        RandSeed = 0;
        Key(Qt::Key_Down); // around again
        QCOMPARE(Focused(), Form1->RadioButton1);
        QVERIFY(Form1->RadioButton1->Checked());
        QVERIFY(RandSeed != 0);
        FOCUS_BY_TAB(Form1->Edit5);
        Form1->Edit5->setCursorPosition(2);
        Key(Qt::Key_Left);
        QCOMPARE(Focused(), Form1->Edit5);
        QCOMPARE(Form1->Edit5->cursorPosition(), 1);
    }

    void enterAndSpacePressTheFocusedButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("enter") << int(Qt::Key_Return);
        QTest::newRow("keypad enter") << int(Qt::Key_Enter);
        QTest::newRow("space") << int(Qt::Key_Space);
    }

    // Enter or Space on the focused number 0 presses it: with exercise 0 and 0 the
    // first operand is found.
    void enterAndSpacePressTheFocusedButton()
    {
        QFETCH(int, key);
        Form1->Edit4->Hide();
        ShowExercise(0, 0);
        Form1->Button1->setFocus();
        Key(key);
        QVERIFY(Phase2());
        Form1->Edit4->Hide();
        Form1->Label4->Hide();
        Form1->Image5->Hide();
    }

    // Enter in the field or on a radio button does nothing: the only default button is hidden.
    void enterElsewhereDoesNothing()
    {
        Form1->Edit4->Hide();
        ShowExercise(0, 0);
        for (QWidget* w : {static_cast<QWidget*>(Form1->Edit5), static_cast<QWidget*>(Form1->RadioButton1)}) {
            FOCUS_BY_TAB(w);
            RandSeed = 0;
            Key(Qt::Key_Return);
            QVERIFY(!Phase2());
            QCOMPARE(RandSeed, 0u);
            QCOMPARE(Form1->Edit5->Text(), QStringLiteral("20"));
        }
    }

    // Esc resets the counters from any control, the field included; with a modifier it does not.
    void escapeResetsFromAnywhere()
    {
        for (QWidget* w : {static_cast<QWidget*>(Form1->Button7), static_cast<QWidget*>(Form1->Edit5),
                           static_cast<QWidget*>(Form1->RadioButton1), static_cast<QWidget*>(Form1->BitBtn1)}) {
            Form1->Edit2->SetText(QStringLiteral("4"));
            Form1->Edit3->SetText(QStringLiteral("2"));
            FOCUS_BY_TAB(w);
            Key(Qt::Key_Escape, Qt::ShiftModifier);
            QCOMPARE(Form1->Edit2->Text(), QStringLiteral("4"));
            Key(Qt::Key_Escape);
            QCOMPARE(Form1->Edit2->Text(), QStringLiteral("0"));
            QCOMPARE(Form1->Edit3->Text(), QStringLiteral("0"));
            QVERIFY(!Form1->isHidden()); // the cancel result closes nothing
        }
    }

    void heldKeyClicksOnce_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("onPress"); // clicks on the first press, not on the release
        QTest::addColumn<bool>("pairs");   // repeats as flagged release and press pairs, else bare presses
        for (bool pairs : {true, false}) {
            const char* how = pairs ? "flagged pairs" : "presses alone";
            QTest::addRow("space, %s", how) << int(Qt::Key_Space) << false << pairs;
            QTest::addRow("enter, %s", how) << int(Qt::Key_Return) << true << pairs;
            QTest::addRow("keypad enter, %s", how) << int(Qt::Key_Enter) << true << pairs;
        }
    }

    // A key held on a button comes as one press, repeats, and a last release: the
    // button clicks once. The repeats are release and press pairs flagged as such,
    // or (X with detectable auto-repeat) further presses with no release between.
    // With exercise 0 and 0 a second click would answer.
    void heldKeyClicksOnce()
    {
        QFETCH(int, key);
        QFETCH(bool, onPress);
        QFETCH(bool, pairs);
        Form1->Edit4->Hide();
        ShowExercise(0, 0);
        Form1->Edit2->SetText(QStringLiteral("0"));
        Form1->Edit3->SetText(QStringLiteral("0"));
        FOCUS_BY_TAB(Form1->Button1);
        const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
        auto send = [&](QEvent::Type type, bool repeat) {
            QKeyEvent event(type, key, Qt::NoModifier, text, repeat);
            QApplication::sendEvent(Focused() ? Focused() : static_cast<QWidget*>(Form1), &event);
        };
        send(QEvent::KeyPress, false);
        QCOMPARE(Phase2(), onPress);
        for (int i = 0; i < 5; ++i) {
            if (pairs)
                send(QEvent::KeyRelease, true);
            send(QEvent::KeyPress, pairs);
        }
        QCOMPARE(Phase2(), onPress);
        send(QEvent::KeyRelease, false);
        QVERIFY(Phase2());
        QCOMPARE(Form1->Edit2->Text(), QStringLiteral("0"));
        QCOMPARE(Form1->Edit3->Text(), QStringLiteral("0"));
        Form1->Edit4->Hide();
        Form1->Label4->Hide();
        Form1->Image5->Hide();
    }

    // Ctrl+Space or Alt+Space on a button clicks nothing.
    void spaceWithCtrlOrAltDoesNothing()
    {
        Form1->Edit4->Hide();
        ShowExercise(0, 0);
        for (Qt::KeyboardModifier mod : {Qt::ControlModifier, Qt::AltModifier}) {
            FOCUS_BY_TAB(Form1->Button1);
            Key(Qt::Key_Space, mod);
            QVERIFY(!Phase2());
        }
    }

    void upAndDownInTheField_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("selected");
        QTest::newRow("up: to the start") << int(Qt::Key_Up) << 0 << 0 << "";
        QTest::newRow("down: to the end") << int(Qt::Key_Down) << 0 << 3 << "";
        QTest::newRow("shift up selects to the start") << int(Qt::Key_Up) << int(Qt::ShiftModifier) << 0 << "1";
        QTest::newRow("shift down selects to the end") << int(Qt::Key_Down) << int(Qt::ShiftModifier) << 3 << "5 ";
    }

    // In the single-line field Up and Down move the caret to its ends and the text
    // stays as it is.
    void upAndDownInTheField()
    {
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(int, caret);
        QFETCH(QString, selected);
        Form1->Edit5->SetText(QStringLiteral("15 "));
        FOCUS_BY_TAB(Form1->Edit5);
        Form1->Edit5->setCursorPosition(1);
        Key(key, Qt::KeyboardModifiers(mods));
        QCOMPARE(Focused(), Form1->Edit5);
        QCOMPARE(Form1->Edit5->cursorPosition(), caret);
        QCOMPARE(Form1->Edit5->selectedText(), selected);
        QCOMPARE(Form1->Edit5->Text(), QStringLiteral("15 "));
    }

    void keysNeverScroll_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        const struct {
            const char* focus;
            Qt::Key key;
        } rows[] = {
            {"Edit5", Qt::Key_Up},         {"Edit5", Qt::Key_Down},          {"Edit5", Qt::Key_PageUp},
            {"Edit5", Qt::Key_PageDown},   {"Button8", Qt::Key_PageUp},      {"Button8", Qt::Key_PageDown},
            {"BitBtn1", Qt::Key_PageDown}, {"RadioButton1", Qt::Key_PageUp}, {"BitBtn2", Qt::Key_PageDown},
        };
        for (const auto& r : rows)
            QTest::newRow(
                qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(r.focus), QKeySequence(r.key).toString())))
                << r.focus << int(r.key);
    }

    // With scroll bars shown, no key moves the client area: only the scroll bars do.
    void keysNeverScroll()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        auto* scroll = Form1->findChild<QScrollArea*>();
        QVERIFY(scroll);
        Form1->resize(500, 200);
        QTRY_VERIFY(scroll->verticalScrollBar()->isVisible() && scroll->horizontalScrollBar()->isVisible());
        // Halfway down and across, so that a scroll either way would show.
        QScrollBar* bars[] = {scroll->horizontalScrollBar(), scroll->verticalScrollBar()};
        for (QScrollBar* bar : bars)
            bar->setValue(bar->maximum() / 2);
        const QPoint before(bars[0]->value(), bars[1]->value());
        QVERIFY(before.x() > 0 && before.y() > 0);
        FOCUS_BY_TAB(Form1->findChild<QWidget*>(focus));
        const QPoint stand(bars[0]->value(), bars[1]->value());
        Key(key);
        QCOMPARE(QPoint(bars[0]->value(), bars[1]->value()), stand);
        Form1->resize(740, 325);
        QTRY_VERIFY(!scroll->verticalScrollBar()->isVisible());
    }

    void closingKeys_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<bool>("closes");
        QTest::newRow("C on a number button") << "Button5" << int(Qt::Key_C) << 0 << true;
        QTest::newRow("shift C on Azzera") << "BitBtn2" << int(Qt::Key_C) << int(Qt::ShiftModifier) << true;
        QTest::newRow("C on a radio button") << "RadioButton1" << int(Qt::Key_C) << 0 << true;
        QTest::newRow("Alt+C in the field") << "Edit5" << int(Qt::Key_C) << int(Qt::AltModifier) << true;
        QTest::newRow("Alt+C on a button") << "Button1" << int(Qt::Key_C) << int(Qt::AltModifier) << true;
        QTest::newRow("c typed into the field") << "Edit5" << int(Qt::Key_C) << 0 << false;
        QTest::newRow("Ctrl+C on a button") << "Button1" << int(Qt::Key_C) << int(Qt::ControlModifier) << false;
        QTest::newRow("another letter") << "Button1" << int(Qt::Key_X) << 0 << false;
        QTest::newRow("Alt+another letter") << "Button1" << int(Qt::Key_A) << int(Qt::AltModifier) << false;
    }

    // C on a button or radio button, and Alt+C anywhere, close the window; in the
    // field c is typed.
    void closingKeys()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(bool, closes);
        FOCUS_BY_TAB(Form1->findChild<QWidget*>(focus));
        Key(key, Qt::KeyboardModifiers(mods));
        QCOMPARE(Form1->isHidden(), closes);
        if (focus == QLatin1String("Edit5") && !closes)
            QCOMPARE(Form1->Edit5->Text(), QStringLiteral("c"));
    }

    // Clicking the radio button already selected draws nothing.
    void clickOnSelectedRadioDrawsNothing()
    {
        RandSeed = 0;
        QTest::mouseClick(Form1->RadioButton1, Qt::LeftButton);
        QVERIFY(Form1->RadioButton1->Checked());
        QCOMPARE(RandSeed, 0u);
        QTest::mouseClick(Form1->RadioButton2, Qt::LeftButton);
        QVERIFY(Form1->RadioButton2->Checked());
        QVERIFY(RandSeed != 0u);
    }
};

VARDINO_TEST_MAIN(TestWindow)
#include "tst_window.moc"
