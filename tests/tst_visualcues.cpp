// Every cue seen as well as heard. Cues are silent here (no audio output): each
// one shows its sign, as on a machine where no sound can be played. The cases
// with a working output (SDL's dummy driver) run in a copy of this test.
#include "platform/toolkit/caption.h"
#include "fixture.h"
#include "sound/wav_support.h"
#include "vardino/visualcues.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>

namespace {
void Prepare(int p, int q, bool phase2)
{
    TakeSignsAway();
    ShowPhase(p, q, phase2);
}

void Press(int n) { Form1->NumberButtons()[size_t(n)]->click(); }

QWidget* Caption() { return Form1->findChild<QWidget*>(QStringLiteral("CueCaption")); }
QWidget* Mark() { return Form1->findChild<QWidget*>(QStringLiteral("CueMark")); }
bool CaptionShown() { return Caption() && !Caption()->isHidden(); }
bool MarkShown() { return Mark() && !Mark()->isHidden(); }

// The caption's words as painted: what TCaption holds.
QString PaintedText()
{
    auto* caption = qobject_cast<TCaption*>(Caption());
    return caption ? caption->Text() : QString();
}

// Records when the widgets it watches were first shown and first hidden, on its
// clock: a sign's time is read where it ends, not by looking at a moment that a
// busy machine may reach late.
class ShowClock : public QObject {
public:
    QElapsedTimer Clock;
    qint64 ShownMs = -1;
    qint64 HiddenMs = -1;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show && ShownMs < 0)
            ShownMs = Clock.elapsed();
        if (event->type() == QEvent::Hide && HiddenMs < 0)
            HiddenMs = Clock.elapsed();
        return false;
    }
};
// The desktop's settings portal as far as the visual alerts go, on a private bus:
// it answers visual-bell after a delay, as a portal that the bus has to start
// first, and announces a change when told to.
class StandInPortal : public QDBusVirtualObject {
public:
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kInterface = "org.freedesktop.portal.Settings";
    bool VisualBell = true;
    int DelayMs = 0;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override
    {
        if (m.interface() != QLatin1String(kInterface) || m.member() != QLatin1String("ReadOne"))
            return false;
        const QDBusMessage reply =
            m.arguments().value(1).toString() == QLatin1String("visual-bell")
                ? m.createReply(QVariant::fromValue(QDBusVariant(VisualBell)))
                : m.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no key"));
        QTimer::singleShot(DelayMs, [c, reply] { QDBusConnection(c).send(reply); });
        return true;
    }
    bool Change(QDBusConnection bus, bool on)
    {
        VisualBell = on;
        QDBusMessage s = QDBusMessage::createSignal(QLatin1String(kPath), QLatin1String(kInterface),
                                                    QStringLiteral("SettingChanged"));
        s << QStringLiteral("org.gnome.desktop.wm.preferences") << QStringLiteral("visual-bell")
          << QVariant::fromValue(QDBusVariant(on));
        return bus.send(s);
    }
};
} // namespace

class TestVisualCues : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        Form1->RadioButton1->SetChecked(true);
        Form1->Edit5->SetText(QStringLiteral("20"));
        Form1->Edit2->SetText(QStringLiteral("0"));
        Form1->Edit3->SetText(QStringLiteral("0"));
    }

    void silentCueShowsItsSign_data()
    {
        QTest::addColumn<bool>("phase2");
        QTest::addColumn<int>("pressed");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("mark");
        QTest::newRow("riprova.wav: a wrong first number") << false << 5 << "Riprova" << true;
        QTest::newRow("riprova.wav at the line's left end") << false << 0 << "Riprova" << true;
        QTest::newRow("riprova.wav at the line's right end") << false << 20 << "Riprova" << true;
        QTest::newRow("bene.wav: a right result") << true << 7 << "Giusto!" << false;
        QTest::newRow("male.wav: a wrong result") << true << 8 << "Sbagliato" << false;
        QTest::newRow("male.wav at the line's right end") << true << 20 << "Sbagliato" << false;
    }

    // No sound output: each cue shows its caption below the line, under the number
    // pressed, and a wrong first number its mark; the drill goes on as without them.
    void silentCueShowsItsSign()
    {
        QFETCH(bool, phase2);
        QFETCH(int, pressed);
        QFETCH(QString, caption);
        QFETCH(bool, mark);
        Prepare(3, 4, phase2);
        QWidget* focus = QApplication::focusWidget();
        const QRect buttonInClient(Form1->NumberButtons()[size_t(pressed)]->mapTo(Form1->Client(), QPoint(0, 0)),
                                   QSize(25, 25));
        Press(pressed);
        QVERIFY(CaptionShown());
        QCOMPARE(PaintedText(), caption);
        QCOMPARE(MarkShown(), mark);
        if (mark)
            QCOMPARE(Mark()->geometry(), Form1->NumberButtons()[size_t(pressed)]->geometry());
        // The drill as without signs: phase 1 again, one counter up after a result.
        QCOMPARE(Phase2(), false);
        QCOMPARE(Form1->Edit2->Text(), QString(pressed == 7 ? "1" : "0"));
        QCOMPARE(Form1->Edit3->Text(), QString(phase2 && pressed != 7 ? "1" : "0"));
        // Below the line and the arrows, above the credit line, clear of Chiudi, and
        // as near the number pressed as the band allows.
        const QRect r = Caption()->geometry();
        QVERIFY2(
            r.top() >= 216 + 65 && r.bottom() < 312 && r.left() >= 8 && r.right() < 672,
            qPrintable(QStringLiteral("caption at %1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
        QVERIFY(r.left() <= buttonInClient.right() || r.right() >= buttonInClient.left());
        if (buttonInClient.center().x() - r.width() / 2 >= 8 && buttonInClient.center().x() + r.width() / 2 < 664)
            QVERIFY(qAbs(r.center().x() - buttonInClient.center().x()) <= 1);
        // No control of the window is covered, none moved, none hidden by it.
        for (QWidget* w : Form1->Client()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w == Caption() || w->isHidden() || !dynamic_cast<TControl*>(w))
                continue;
            QVERIFY2(!w->geometry().intersects(r), qPrintable("the caption covers " + w->objectName()));
        }
        // Nothing takes the focus, nothing stops a press beneath.
        QCOMPARE(QApplication::focusWidget(), focus);
        QCOMPARE(Caption()->focusPolicy(), Qt::NoFocus);
        QVERIFY(Caption()->testAttribute(Qt::WA_TransparentForMouseEvents));
        if (mark) {
            QCOMPARE(Mark()->focusPolicy(), Qt::NoFocus);
            QVERIFY(Mark()->testAttribute(Qt::WA_TransparentForMouseEvents));
        }
    }

    // Large dark letters on a light ground, read without relying on colour.
    void captionIsDarkOnLight()
    {
        Prepare(3, 4, false);
        Press(5);
        QVERIFY(CaptionShown());
        QVERIFY(Caption()->font().pixelSize() >= 19);
        QVERIFY(Caption()->font().bold());
        const QImage image = Caption()->grab().toImage();
        // Inside the frame: white, black and the greys between, nothing else.
        int darkest = 255, white = 0, pixels = 0;
        for (int y = 3; y < image.height() - 3; ++y)
            for (int x = 3; x < image.width() - 3; ++x) {
                const QColor c = image.pixelColor(x, y);
                QVERIFY2(c.red() == c.green() && c.green() == c.blue(),
                         qPrintable(QStringLiteral("a colour at %1,%2: %3").arg(x).arg(y).arg(c.name())));
                darkest = std::min(darkest, c.red());
                white += c.red() == 255;
                ++pixels;
            }
        QCOMPARE(darkest, 0);
        QVERIFY2(white > pixels / 2, "the ground is not light");
        // A dark frame round it, so that it stands out on the window's face too.
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::black));
        QCOMPARE(image.pixelColor(image.width() - 1, image.height() - 1), QColor(Qt::black));
    }

    // The riprova sign stands 1.5 s, past its handler: there at 1.2 s, gone soon after.
    void signStandsItsTime()
    {
        Prepare(3, 4, false);
        ShowClock signs;
        signs.Clock.start();
        Press(5);
        QVERIFY(CaptionShown() && MarkShown());
        Caption()->installEventFilter(&signs);
        Mark()->installEventFilter(&signs);
        QTRY_VERIFY_WITH_TIMEOUT(!CaptionShown() && !MarkShown(), 5000);
        QVERIFY2(signs.HiddenMs >= 1500, qPrintable(QStringLiteral("gone %1 ms after the click").arg(signs.HiddenMs)));
        QVERIFY2(signs.HiddenMs < 5000,
                 qPrintable(QStringLiteral("still there after %1 ms").arg(signs.Clock.elapsed())));
    }

    // A wrong result's caption stands over the next exercise until its time is up.
    void signOutlastsItsHandler()
    {
        Prepare(3, 4, true);
        Press(8);
        QVERIFY(!Phase2());
        QVERIFY(CaptionShown());
        QCOMPARE(PaintedText(), QStringLiteral("Sbagliato"));
        QTRY_VERIFY_WITH_TIMEOUT(!CaptionShown(), 5000);
    }

    void pressTakesSignsAway_data()
    {
        QTest::addColumn<int>("second");
        QTest::addColumn<bool>("signAfter");
        QTest::addColumn<int>("markAt");
        QTest::newRow("the first operand") << 3 << false << -1;
        QTest::newRow("another wrong number") << 6 << true << 6;
        QTest::newRow("the same wrong number again") << 5 << true << 5;
    }

    // A press on a number within a sign's time takes it away; a new wrong number
    // brings its own sign, for its own time.
    void pressTakesSignsAway()
    {
        QFETCH(int, second);
        QFETCH(bool, signAfter);
        QFETCH(int, markAt);
        Prepare(3, 4, false);
        Press(5);
        QVERIFY(MarkShown());
        QTest::qWait(1000);
        ShowClock signs;
        signs.Clock.start();
        Press(second);
        QCOMPARE(CaptionShown(), signAfter);
        QCOMPARE(MarkShown(), signAfter);
        if (!signAfter)
            return;
        QCOMPARE(Mark()->geometry(), Form1->NumberButtons()[size_t(markAt)]->geometry());
        // Still there 2.2 s after the first press, 1.2 s after the second: the
        // second's sign, for its own time.
        Caption()->installEventFilter(&signs);
        Mark()->installEventFilter(&signs);
        QTRY_VERIFY_WITH_TIMEOUT(!CaptionShown(), 5000);
        QVERIFY2(signs.HiddenMs >= 1200,
                 qPrintable(QStringLiteral("gone %1 ms after the second press").arg(signs.HiddenMs)));
    }

    // Changing the operation or the highest number leaves a standing sign alone;
    // only a number takes it away.
    void otherControlsLeaveTheSign()
    {
        Prepare(3, 4, false);
        Press(5);
        Form1->RadioButton2->SetChecked(true);
        Form1->BitBtn2->Click();
        QVERIFY(CaptionShown() && MarkShown());
        TakeSignsAway();
    }

    // With a working sound output and none of the three, nothing of the signs
    // exists: the window is as without them, pixel for pixel.
    void workingOutputChangesNothing()
    {
        if (!InSandbox()) {
            Sandbox run;
            run.Arguments = {QStringLiteral("workingOutputChangesNothing")};
            run.Copied = {QStringLiteral("riprova.wav"), QStringLiteral("bene.wav"), QStringLiteral("male.wav")};
            run.Environment = {{QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy")}};
            const QString failure = run.Run();
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            return;
        }
        StartVisualCues(false); // no settings portal answers here
        Prepare(3, 4, false);
        const QImage before = Form1->grab().toImage();
        Press(5);
        QVERIFY(!Phase2());
        QCOMPARE(Form1->grab().toImage(), before);
        Prepare(3, 4, true);
        Press(8);
        QVERIFY(!VisualCuesOn());
        QVERIFY(!Caption());
        QVERIFY(!Mark());
    }

    // A sign's time is counted from when it appears, not from when its handler
    // ends: under a cue longer than the least time (a riprova.wav of 2.5 s here),
    // the sign goes as soon as the handler is done, not 1.5 s after.
    void signTimeCountsFromItsAppearance()
    {
        if (!InSandbox()) {
            Sandbox run;
            run.Arguments = {QStringLiteral("signTimeCountsFromItsAppearance")};
            run.Copied = {QStringLiteral("bene.wav"), QStringLiteral("male.wav")};
            run.Files = {
                {QStringLiteral("riprova.wav"), MakeWav(1, 1, 22050, 16, QByteArray(22050 * 2 * 5 / 2, char(0)))}};
            run.Environment = {{QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy")}};
            const QString failure = run.Run();
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            return;
        }
        StartVisualCues(true);
        Prepare(3, 4, false);
        ShowClock watch;
        watch.Clock.start();
        Press(5);
        const qint64 handlerMs = watch.Clock.elapsed();
        QVERIFY(CaptionShown());
        Caption()->installEventFilter(&watch);
        QVERIFY2(handlerMs >= 2000, qPrintable(QStringLiteral("the cue held its handler %1 ms only").arg(handlerMs)));
        QTRY_VERIFY_WITH_TIMEOUT(!CaptionShown(), 5000);
        QVERIFY(watch.HiddenMs >= 0);
        QVERIFY2(watch.HiddenMs - handlerMs < 1000,
                 qPrintable(QStringLiteral("the handler ended at %1 ms, the sign went at %2 ms")
                                .arg(handlerMs)
                                .arg(watch.HiddenMs)));
    }

    // The desktop's visual alerts with a working output: a portal that answers
    // after 1.5 s (one the bus has to start first) still turns the signs on, and
    // the teacher turning them off and on again during the run is followed.
    void desktopVisualAlertsFollowed()
    {
        if (!InSandbox()) {
            Sandbox run;
            run.Arguments = {QStringLiteral("desktopVisualAlertsFollowed")};
            run.Copied = {QStringLiteral("riprova.wav"), QStringLiteral("bene.wav"), QStringLiteral("male.wav")};
            run.Environment = {{QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy")}};
            const QString failure = run.Run();
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            return;
        }
        QProcess daemon;
        daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (!daemon.waitForStarted(5000))
            QSKIP("dbus-daemon (package dbus) is not installed");
        const auto stop = qScopeGuard([&] {
            daemon.terminate();
            daemon.waitForFinished(5000);
        });
        QVERIFY(daemon.waitForReadyRead(10000));
        const QString address = QString::fromLatin1(daemon.readLine().trimmed());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toLatin1());
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("portal"));
        StandInPortal portal;
        portal.DelayMs = 1500;
        QVERIFY(bus.registerVirtualObject(QLatin1String(StandInPortal::kPath), &portal));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

        StartVisualCues(false);
        Form1->grab(); // the line's first paint, after which the desktop is asked
        const auto signShown = [] {
            Prepare(3, 4, false);
            Press(5);
            const bool shown = CaptionShown();
            TakeSignsAway();
            return shown;
        };
        QVERIFY(!VisualCuesOn());
        QTRY_VERIFY_WITH_TIMEOUT(VisualCuesOn(), 10000);
        QVERIFY(signShown());
        QVERIFY(portal.Change(bus, false));
        QTRY_VERIFY_WITH_TIMEOUT(!VisualCuesOn(), 5000);
        QVERIFY(!signShown());
        QVERIFY(portal.Change(bus, true));
        QTRY_VERIFY_WITH_TIMEOUT(VisualCuesOn(), 5000);
        QVERIFY(signShown());
    }

    // --visual-cues with a working output: the sign is up as the sound starts,
    // before the handler's blocking play, and stands its time.
    void optionShowsSignsAsTheSoundStarts()
    {
        if (!InSandbox()) {
            Sandbox run;
            run.Arguments = {QStringLiteral("optionShowsSignsAsTheSoundStarts")};
            run.Copied = {QStringLiteral("riprova.wav"), QStringLiteral("bene.wav"), QStringLiteral("male.wav")};
            run.Environment = {{QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy")}};
            const QString failure = run.Run();
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            return;
        }
        StartVisualCues(true);
        QVERIFY(VisualCuesOn());
        Prepare(3, 4, false);
        // The caption is made at the first sign; the first cue also starts SDL's audio.
        Press(5);
        QVERIFY(CaptionShown());
        TakeSignsAway();
        ShowClock watch;
        Caption()->installEventFilter(&watch);
        watch.Clock.start();
        Press(6);
        const qint64 handlerMs = watch.Clock.elapsed();
        QVERIFY(CaptionShown() && MarkShown());
        QVERIFY(watch.ShownMs >= 0);
        // riprova.wav lasts 0.34 s, played at the output's pace after the sign showed.
        QVERIFY2(
            handlerMs - watch.ShownMs >= 200,
            qPrintable(QStringLiteral("shown at %1 ms, the handler ended at %2 ms").arg(watch.ShownMs).arg(handlerMs)));
        QTRY_VERIFY_WITH_TIMEOUT(!CaptionShown(), 5000);
        QVERIFY(watch.Clock.elapsed() >= 1500);
    }
};

VARDINO_TEST_MAIN(TestVisualCues)
#include "tst_visualcues.moc"
