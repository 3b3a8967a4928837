// Switch scanning on the window: the switches' presses as the toolkit delivers
// them (keys and buttons sent to the window, with their modifiers), the scanner's
// pauses and restarts, and the cues that a press may meet. What is offered is read
// from the frame; a screen reader, where one matters, is the test's stand-in.
// Cues play through SDL's disk output, in real time, so that a press can land
// while one plays.
#include "fixture.h"
#include "platform/desktop/announce.h"
#include "vardino/scanner.h"

#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <memory>

namespace {
// Longer than any test lasts: automatic scanning moves on by itself only where a
// test waits for it to.
constexpr int kLongOfferMs = 10000;
// How long a test waits for what must come; reached only when it never does.
constexpr int kComesMs = 15000;

QWindow* Window() { return Form1->windowHandle(); }

TScanFrame* Frame()
{
    for (QWidget* w : Form1->Client()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (auto* frame = dynamic_cast<TScanFrame*>(w))
            return frame;
    return nullptr;
}

// What the frame offers now ("" when nothing).
QString Offered()
{
    const TScanFrame* frame = Frame();
    return frame && frame->isVisible() ? frame->accessibleName() : QString();
}

// Somewhere on the window that is neither the helper's nor the line: the mascot.
QPoint OnTheFace()
{
    QWidget* mascot = Form1->Image4->Widget();
    return mascot->mapTo(Form1, mascot->rect().center());
}

void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyPress(Window(), key, modifiers); }
void Release(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyRelease(Window(), key, modifiers);
}

// Past the tremor window after the last press: a real pupil's next press comes later.
void PastTheTremorWindow() { QTest::qWait(int(TSwitchPresses::kTremorMs) + 100); }
} // namespace

class TestSwitchInput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(FScratch.isValid());
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(FScratch.filePath(QStringLiteral("recording.raw"))));
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
    }

    void init()
    {
        Form1->Edit5->SetText(QStringLiteral("20"));
        ShowExercise(3, 4);
        // Words said for an earlier test hold the first offer back.
        QTRY_VERIFY_WITH_TIMEOUT(AnnouncementSaidBy() <= std::chrono::steady_clock::now(), kComesMs);
    }

    void cleanup()
    {
        FScanner.reset();
        SetScreenReaderStandIn(nullptr);
        FHeard.clear();
    }

    // A press held toward its hold time when the line starts again (the helper
    // types a new highest number) is let go: it picks nothing of the new line,
    // scanning goes on, and the next press counts. With a screen reader, the
    // restart waits for the words said and offers the line once they are out.
    void holdAcrossRestart_data()
    {
        QTest::addColumn<bool>("reader");
        QTest::newRow("no screen reader") << false;
        QTest::newRow("a screen reader") << true;
    }
    void holdAcrossRestart()
    {
        QFETCH(bool, reader);
        if (reader)
            ListenAsAScreenReader();
        Start(TScanMode::Automatic, 500);
        QTRY_COMPARE_WITH_TIMEOUT(Offered(), QStringLiteral("da 0 a 4"), kComesMs);
        Press(Qt::Key_Space);
        Form1->Edit5->SetText(QStringLiteral("15")); // a new line: scanning starts again
        QTest::qWait(1000);                          // twice the hold time, still held
        Release(Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(Offered(), QStringLiteral("da 0 a 4"), kComesMs);
        if (reader) // said again for the new line
            QTRY_VERIFY_WITH_TIMEOUT(FHeard.count(QStringLiteral("da 0 a 4")) >= 2, kComesMs);
        QTest::qWait(200);
        QCOMPARE(Offered(), QStringLiteral("da 0 a 4")); // the hold picked nothing
        Press(Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(Offered(), QStringLiteral("0"), kComesMs);
        Release(Qt::Key_Space);
    }

    // A switch let go while Ctrl, Alt or Meta is down (held, or latched by Sticky
    // Keys) is let go: its next press counts, and a brush shorter than the hold
    // time counts for nothing.
    void releaseWithAModifier_data()
    {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<int>("modifier");
        for (auto [name, modifier] : {std::pair{"Ctrl", Qt::ControlModifier}, std::pair{"Alt", Qt::AltModifier},
                                      std::pair{"Meta", Qt::MetaModifier}}) {
            QTest::addRow("%s, the next press counts", name) << 0 << int(modifier);
            QTest::addRow("%s, a brush with a hold time", name) << 500 << int(modifier);
        }
    }
    void releaseWithAModifier()
    {
        QFETCH(int, holdMs);
        QFETCH(int, modifier);
        const auto modifiers = Qt::KeyboardModifiers(modifier);
        Start(TScanMode::Automatic, holdMs);
        QSignalSpy picked(Form1->NumberButtons()[0], &QAbstractButton::clicked);
        if (holdMs > 0) {
            Press(Qt::Key_Space);
            Release(Qt::Key_Space, modifiers);
            QTest::qWait(2 * holdMs);
            QCOMPARE(Offered(), QStringLiteral("da 0 a 4"));
            return;
        }
        Press(Qt::Key_Space); // the first group
        QCOMPARE(Offered(), QStringLiteral("0"));
        Release(Qt::Key_Space, modifiers);
        PastTheTremorWindow();
        Press(Qt::Key_Space); // its first number
        Release(Qt::Key_Space);
        QCOMPARE(picked.count(), 1);
    }

    // One switch, two devices: whatever one of them does meanwhile, the press
    // held on the other goes on toward its hold time and counts.
    void oneSwitchOnTwoDevices_data()
    {
        QTest::addColumn<QString>("held");    // "mouse" or a key: "space", "enter"
        QTest::addColumn<QString>("brushed"); // the same
        QTest::newRow("mouse held, Space brushed") << "mouse"
                                                   << "space";
        QTest::newRow("Space held, the mouse clicked") << "space"
                                                       << "mouse";
        QTest::newRow("Space held, Enter brushed") << "space"
                                                   << "enter";
    }
    void oneSwitchOnTwoDevices()
    {
        QFETCH(QString, held);
        QFETCH(QString, brushed);
        auto press = [](const QString& device, bool down) {
            if (device == QLatin1String("mouse")) {
                if (down)
                    QTest::mousePress(Window(), Qt::LeftButton, Qt::NoModifier, OnTheFace());
                else
                    QTest::mouseRelease(Window(), Qt::LeftButton, Qt::NoModifier, OnTheFace());
                return;
            }
            const Qt::Key key = device == QLatin1String("space") ? Qt::Key_Space : Qt::Key_Return;
            if (down)
                Press(key);
            else
                Release(key);
        };
        Start(TScanMode::Automatic, 800);
        press(held, true);
        press(brushed, true);
        press(brushed, false);
        QTRY_COMPARE_WITH_TIMEOUT(Offered(), QStringLiteral("0"), kComesMs);
        press(held, false);
    }

    // A press while a cue plays, or in the tremor window after its end (riprova's,
    // for a wrong first number), is a tremor: two switches, and a Space that would
    // move the frame on moves nothing.
    void pressDuringOrJustAfterACue_data()
    {
        QTest::addColumn<int>("afterMs"); // -1: during the cue
        QTest::newRow("during the cue") << -1;
        QTest::newRow("0.1 s after its end") << 100;
    }
    void pressDuringOrJustAfterACue()
    {
        QFETCH(int, afterMs);
        Start(TScanMode::Steps, 0);
        TButton* zero = Form1->NumberButtons()[0];
        // A press at afterMs past the cue's end lands within the tremor window;
        // on a machine too busy to press then, the exercise is done again.
        qint64 landedMs = -1;
        for (int attempt = 0; attempt < 5; ++attempt) {
            QElapsedTimer sinceTheCue;
            bool pressed = false;
            auto pressSpace = [&] {
                landedMs = afterMs < 0 ? 0 : sinceTheCue.elapsed();
                Press(Qt::Key_Space);
                Release(Qt::Key_Space);
                pressed = true;
            };
            // Made during the cue, a press is read once the handler is done.
            const auto during = connect(zero, &QAbstractButton::pressed, this, [&] {
                if (afterMs < 0)
                    QMetaObject::invokeMethod(this, pressSpace, Qt::QueuedConnection);
            });
            // Connected after the scanner's own: the cue is over.
            const auto after = connect(zero, &QAbstractButton::clicked, this, [&] {
                sinceTheCue.start();
                if (afterMs >= 0)
                    QTimer::singleShot(afterMs, this, pressSpace);
            });
            QTRY_COMPARE_WITH_TIMEOUT(Offered(), QStringLiteral("da 0 a 4"), kComesMs);
            Press(Qt::Key_Return); // the first group
            Release(Qt::Key_Return);
            QCOMPARE(Offered(), QStringLiteral("0"));
            PastTheTremorWindow();
            QElapsedTimer cue;
            cue.start();
            Press(Qt::Key_Return); // 0, not the first number (3): riprova
            Release(Qt::Key_Return);
            QVERIFY2(cue.elapsed() >= TSwitchPresses::kTremorMs, "riprova.wav played for less than its length");
            QTRY_VERIFY_WITH_TIMEOUT(pressed, kComesMs);
            disconnect(during);
            disconnect(after);
            QCOMPARE(Offered(), QStringLiteral("da 0 a 4"));
            if (landedMs < TSwitchPresses::kTremorMs - 50)
                break;
            PastTheTremorWindow();
        }
        QVERIFY2(landedMs < TSwitchPresses::kTremorMs - 50, "the machine was too busy to press in time");
    }

    // The mouse buttons: with two switches, only the left moves and only the
    // right picks; with one, every button picks.
    void mouseButtons_data()
    {
        QTest::addColumn<bool>("twoSwitches");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("then");
        QTest::newRow("two switches, left") << true << int(Qt::LeftButton) << "da 5 a 9";
        QTest::newRow("two switches, right") << true << int(Qt::RightButton) << "0";
        QTest::newRow("two switches, middle") << true << int(Qt::MiddleButton) << "da 0 a 4";
        QTest::newRow("two switches, back") << true << int(Qt::BackButton) << "da 0 a 4";
        QTest::newRow("two switches, forward") << true << int(Qt::ForwardButton) << "da 0 a 4";
        QTest::newRow("one switch, middle") << false << int(Qt::MiddleButton) << "0";
        QTest::newRow("one switch, back") << false << int(Qt::BackButton) << "0";
    }
    void mouseButtons()
    {
        QFETCH(bool, twoSwitches);
        QFETCH(int, button);
        QFETCH(QString, then);
        Start(twoSwitches ? TScanMode::Steps : TScanMode::Automatic, 0);
        QCOMPARE(Offered(), QStringLiteral("da 0 a 4"));
        QTest::mouseClick(Window(), Qt::MouseButton(button), Qt::NoModifier, OnTheFace());
        QCOMPARE(Offered(), then);
    }

    // A window smaller than its controls scrolls: a click on a scroll bar scrolls
    // and is no switch.
    void scrollBarIsNoSwitch()
    {
        auto* scroll = Form1->findChild<QScrollArea*>();
        QVERIFY(scroll);
        const QSize size = Form1->size();
        auto restore = qScopeGuard([&] {
            Form1->resize(size);
            scroll->horizontalScrollBar()->setValue(0);
        });
        Start(TScanMode::Steps, 0);
        Form1->resize(500, 200);
        QScrollBar* bar = scroll->horizontalScrollBar();
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(bar->value(), 0);
        const QPoint trough = bar->mapTo(Form1, QPoint(bar->width() * 3 / 4, bar->height() / 2));
        QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, trough);
        QTRY_VERIFY(bar->value() > 0);
        QCOMPARE(Offered(), QStringLiteral("da 0 a 4"));
    }

    // The helper's controls and keys do what they always do: a click on the
    // operation or on Azzera, and any key but Space and Enter in the field. Space
    // and Enter there are still the switch, and type nothing.
    void helpersControlsAndKeys()
    {
        auto restore = qScopeGuard([] { Form1->RadioButton1->SetChecked(true); });
        Start(TScanMode::Steps, 0);
        auto click = [](TControl* control) {
            QWidget* w = control->Widget();
            QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, w->mapTo(Form1, w->rect().center()));
        };
        click(Form1->RadioButton2);
        QVERIFY(Form1->RadioButton2->Checked());
        Form1->Edit3->SetText(QStringLiteral("1"));
        click(Form1->BitBtn2);
        QCOMPARE(Form1->Edit3->Text(), QStringLiteral("0"));
        QCOMPARE(Offered(), QStringLiteral("da 0 a 4")); // neither click moved the frame on
        Form1->Edit5->Widget()->setFocus();
        QTest::keyClick(Window(), Qt::Key_End);
        QTest::keyClick(Window(), Qt::Key_Backspace); // 20 becomes 2: a line of three numbers
        QCOMPARE(Form1->Edit5->Text(), QStringLiteral("2"));
        QCOMPARE(Offered(), QStringLiteral("0"));
        QTest::keyClick(Window(), Qt::Key_Space);
        QCOMPARE(Offered(), QStringLiteral("1"));
        QCOMPARE(Form1->Edit5->Text(), QStringLiteral("2"));
    }

    // The frame's rings, outside in: black, yellow, black; a press held halfway
    // to its hold time fills the yellow ring from the top left corner round to
    // the bottom right.
    void frameRings()
    {
        Start(TScanMode::Steps, 0);
        TScanFrame* frame = Frame();
        QVERIFY(frame && frame->isVisible());
        auto ringsAt = [frame](int x, int y, int dx, int dy) {
            const QImage image = frame->grab().toImage();
            QStringList rings;
            for (int i = 0; i < 5; ++i)
                rings << QColor(image.pixel(x + i * dx, y + i * dy)).name();
            return rings.join(QLatin1Char(' '));
        };
        const int w = frame->width(), h = frame->height();
        const QString whole = QStringLiteral("#000000 #000000 #ffff00 #ffff00 #000000");
        const QString unfilled = QStringLiteral("#000000 #000000 #000000 #000000 #000000");
        QCOMPARE(ringsAt(0, h / 2, 1, 0), whole);
        QCOMPARE(ringsAt(w / 2, h - 1, 0, -1), whole);
        frame->SetProgress(0.5);
        QCOMPARE(ringsAt(w / 2, 0, 0, 1), whole);         // the top side, filled
        QCOMPARE(ringsAt(w - 1, h / 2, -1, 0), whole);    // the right side, filled
        QCOMPARE(ringsAt(w / 2, h - 1, 0, -1), unfilled); // the bottom side, not yet
        QCOMPARE(ringsAt(0, h / 2, 1, 0), unfilled);      // the left side, not yet
        frame->SetProgress(std::nullopt);
        QCOMPARE(ringsAt(0, h / 2, 1, 0), whole);
    }

private:
    void Start(TScanMode mode, int holdMs)
    {
        TScanOptions options;
        options.Mode = mode;
        options.OfferMs = kLongOfferMs;
        options.HoldMs = holdMs;
        FScanner = std::make_unique<TScanner>(Form1, options);
    }

    void ListenAsAScreenReader()
    {
        SetScreenReaderStandIn([this](const QString& message) { FHeard << message; });
    }

    QTemporaryDir FScratch;
    std::unique_ptr<TScanner> FScanner;
    QStringList FHeard;
};

VARDINO_TEST_MAIN(TestSwitchInput)
#include "tst_switchinput.moc"
