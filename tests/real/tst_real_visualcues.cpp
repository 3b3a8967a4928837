// Every cue seen as well as heard, in the real window: with the desktop's visual
// alerts on (GNOME's visual-bell, answered by a settings portal with its GTK
// backend inside this Xvfb), with --visual-cues (alone and with --scan), and with
// no sound output at all. A wrong first number gets a grey cross over its button
// and "Riprova" below the line; results get "Giusto!" or "Sbagliato". Without any
// of them every pixel stays as it was.
#include "realtest.h"
#include "scanning.h"

#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace real;

namespace {
constexpr QRgb Grey = 0x808080, Black = 0x000000, White = 0xffffff, Yellow = 0xffff00, Red = 0xff0000;

// A WAV file of 16-bit mono PCM.
QByteArray Wav(const QByteArray& pcm, quint32 rate)
{
    QByteArray out;
    auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](quint32 v) {
        out.append(char(v & 0xff));
        out.append(char((v >> 8) & 0xff));
    };
    out.append("RIFF");
    u32(quint32(36 + pcm.size()));
    out.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.append("data");
    u32(quint32(pcm.size()));
    out.append(pcm);
    return out;
}
} // namespace

class RealVisualCues : public QObject {
    Q_OBJECT

    Desktop desk;
    std::unique_ptr<Program> prog;
    Child portalGtk, portal;
    mutable QElapsedTimer lastPress;

    QStringList portalEnv() const { return desk.env() << "XDG_CURRENT_DESKTOP=GNOME"; }

    // Sets GNOME's visual-bell and waits until the portal says so.
    QString setVisualBell(bool on)
    {
        QString err;
        if (run({"gsettings", "set", "org.gnome.desktop.wm.preferences", "visual-bell", on ? "true" : "false"},
                desk.env(), ms(10000), &err)
                .isNull())
            return "gsettings: " + err;
        const QString want = on ? "boolean true" : "boolean false";
        QByteArray last;
        const bool says = waitFor(
            [&] {
                last = run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.portal.Desktop",
                            "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings.Read",
                            "string:org.gnome.desktop.wm.preferences", "string:visual-bell"},
                           desk.env(), 5000);
                return QString::fromLatin1(last).simplified().endsWith(want);
            },
            ms(15000));
        return says ? QString() : "the portal does not say " + want + ": " + QString::fromLatin1(last);
    }

    QString start(const QString& binary, Audio audio, const QStringList& args = {}, const QStringList& env = {})
    {
        prog = std::make_unique<Program>(desk);
        prog->arguments = args;
        QString err = prog->start(binary, audio, env);
        if (err.isEmpty() && !prog->activate())
            err = "cannot activate the window";
        if (err.isEmpty() && !waitFor([&] { return first() >= 0; }, ms(10000)))
            err = "no exercise in phase 1";
        // The program asks the desktop once its first frame is up; the running
        // portal answers in milliseconds, and a pupil's first click comes later too.
        QThread::msleep(ms(1500));
        return err;
    }

    // The first operand, as Edit1 ("ENTRATA") shows it on the accessibility bus.
    int first() const
    {
        const Node t = prog->tree();
        const Node* n =
            Program::find(t, [](const Node& n) { return n.role == "text" && n.name == "ENTRATA" && n.showing(); });
        return n && !n->text.isEmpty() ? n->text.toInt() : -1;
    }
    static int wrongFor(int first) { return first == 20 ? 19 : first + 1; }

    // The cross over button n: grey along both diagonals, a black outline at its corner.
    bool markAt(const QImage& shot, int n, int scale = 1) const
    {
        const int bx = pos::button(n), by = 176;
        for (const QPoint p : {QPoint(2, 2), QPoint(12, 12), QPoint(22, 22), QPoint(22, 2), QPoint(2, 22)})
            if (!isColour(prog->at(shot, (bx + p.x()) * scale, (by + p.y()) * scale), Grey))
                return false;
        return isColour(prog->at(shot, (bx + 1) * scale, (by + 1) * scale), Black);
    }
    bool anyMark(const QImage& shot) const
    {
        for (int n = 0; n <= 20; ++n)
            if (markAt(shot, n))
                return true;
        return false;
    }

    // The caption below the line near button n: its dark frame, light inside.
    bool captionNear(const QImage& shot, int n, int scale = 1) const
    {
        const int x = std::clamp(pos::button(n) + 12, 60, 610) * scale;
        return isColour(prog->at(shot, x, 283 * scale), Black) && isColour(prog->at(shot, x, 284 * scale), Black) &&
               isColour(prog->at(shot, x, 286 * scale), White) &&
               isColour(prog->at(shot, x, 309 * scale + scale - 1), Black);
    }
    bool anyCaption(const QImage& shot) const
    {
        for (int n = 0; n <= 20; ++n)
            if (captionNear(shot, n))
                return true;
        return false;
    }

    bool happy(const QImage& shot) const { return !pixelsOf(*prog, shot, pos::Faces, Red).isEmpty(); }
    bool sad(const QImage& shot) const
    {
        return !pixelsOf(*prog, shot, pos::Faces, Yellow).isEmpty() && pixelsOf(*prog, shot, pos::Faces, Red).isEmpty();
    }

    // Clicks wrong first numbers until the sign's time is over, so that the focus
    // frame and the pointer's highlight are on it before a comparison.
    bool clickAndSettle(int n)
    {
        if (!prog->click(pos::buttonCentre(n).x(), pos::buttonCentre(n).y()))
            return false;
        QImage last;
        return prog->waitForShot([&](const QImage& s) { return !anyMark(s) && !anyCaption(s); }, ms(10000), &last);
    }

    // The scanning switch (Space), as the scanning tests press it.
    QString offered() const
    {
        const Node t = prog->tree();
        const Node* n = Program::find(t, isOffer);
        return n ? n->name : QString();
    }
    bool waitOffered(const std::function<bool(const QString&)>& want, int timeoutMs, QString* last) const
    {
        return waitFor([&] { return want(*last = offered()); }, timeoutMs);
    }
    bool press() const
    {
        if (lastPress.isValid() && lastPress.elapsed() < 450)
            QThread::msleep(450 - lastPress.elapsed());
        auto pressed = qScopeGuard([this] { lastPress.start(); });
        return desk.key("space");
    }
    QString pick(int n) const
    {
        QString seen;
        if (!waitOffered([&](const QString& o) { return holds(o, n); }, ms(60000), &seen))
            return QStringLiteral("%1 was never offered (last offered '%2')").arg(n).arg(seen);
        if (seen != QString::number(n)) {
            if (!press())
                return "cannot press the switch";
            if (!waitOffered([&](const QString& o) { return o == QString::number(n); }, ms(30000), &seen))
                return QStringLiteral("%1 was not offered (last offered '%2')").arg(n).arg(seen);
        }
        return press() ? QString() : QStringLiteral("cannot press the switch");
    }

private slots:
    void initTestCase()
    {
        QString err = desk.start(1920, 1080);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        // The desktop's settings portal as a GNOME session has it, on this display:
        // xdg-desktop-portal with its GTK backend, which reads GSettings (dconf).
        QVERIFY(!run({"gsettings", "set", "org.gnome.desktop.wm.preferences", "visual-bell", "false"}, desk.env(),
                     ms(10000), &err)
                     .isNull());
        QVERIFY2(portalGtk.start({"/usr/libexec/xdg-desktop-portal-gtk"}, portalEnv(), desk.dir(),
                                 desk.dir() + "/portal-gtk.log"),
                 "cannot start xdg-desktop-portal-gtk");
        const bool named = waitFor(
            [&] {
                return run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                            "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.impl.portal.desktop.gtk"},
                           desk.env(), 5000)
                    .contains("true");
            },
            ms(10000));
        QVERIFY2(named, qPrintable("the portal's GTK backend did not come up; log:\n" +
                                   QString::fromLocal8Bit(readFile(desk.dir() + "/portal-gtk.log"))));
        QVERIFY2(portal.start({"/usr/libexec/xdg-desktop-portal"}, portalEnv(), desk.dir(), desk.dir() + "/portal.log"),
                 "cannot start xdg-desktop-portal");
        err = setVisualBell(false);
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }

    void cleanup()
    {
        const QString report = endRun(prog);
        QVERIFY2(report.isEmpty(), qPrintable("sanitizer report from the program:\n" + report));
        QVERIFY(setVisualBell(false).isEmpty());
    }

    void cleanupTestCase()
    {
        portal.stop();
        portalGtk.stop();
        desk.stop();
    }

    // The desktop asks for visual alerts: a wrong first number is marked and
    // captioned from the start of its sound, and both stand while it plays (here
    // a riprova.wav of 2.5 s), then go.
    void desktopWrongFirstNumber()
    {
        QVERIFY(setVisualBell(true).isEmpty());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString built = QFileInfo(programPath()).absolutePath();
        const QString copy = dir.filePath("vardino");
        QVERIFY(QFile::copy(programPath(), copy));
        for (const char* cue : {"bene.wav", "male.wav"})
            QVERIFY(QFile::copy(built + "/" + cue, dir.filePath(cue)));
        const QByteArray riprova = wavData(built + "/riprova.wav");
        QVERIFY(!riprova.isEmpty());
        QByteArray longer;
        while (longer.size() < 2 * 22050 * 5 / 2)
            longer += riprova;
        {
            QFile f(dir.filePath("riprova.wav"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(Wav(longer, 22050));
        }
        QString err = start(copy, Audio::Disk);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const int n = wrongFor(first());
        QVERIFY(prog->click(pos::buttonCentre(n).x(), pos::buttonCentre(n).y()));
        QImage shot;
        if (!prog->waitForShot([&](const QImage& s) { return markAt(s, n) && captionNear(s, n); }, ms(10000), &shot)) {
            QFAIL(qPrintable(QStringLiteral("no mark and caption over %1; log:\n").arg(n) + prog->log()));
        }
        const qint64 heardWhenSeen = QFileInfo(prog->audioFile()).size();
        QVERIFY2(prog->waitForShot([&](const QImage& s) { return !anyMark(s) && !anyCaption(s); }, ms(15000), &shot),
                 "the mark or the caption never went");
        // Let the output write what is left, then compare with what was heard at first sight.
        QThread::msleep(500);
        const qint64 heard = QFileInfo(prog->audioFile()).size();
        QVERIFY2(
            heardWhenSeen < heard / 2,
            qPrintable(
                QStringLiteral("first seen with %1 of %2 bytes of the sound played").arg(heardWhenSeen).arg(heard)));
        // The drill as without them: still phase 1.
        QVERIFY(!drillState(*prog).operatoreShowing);
    }

    void desktopResult_data()
    {
        QTest::addColumn<bool>("right");
        QTest::newRow("right result: Giusto!") << true;
        QTest::newRow("wrong result: Sbagliato") << false;
    }

    // The desktop asks for visual alerts: a result's caption stands with its face
    // during the cue, and goes after it.
    void desktopResult()
    {
        QFETCH(bool, right);
        QVERIFY(setVisualBell(true).isEmpty());
        QString err = start(programPath(), Audio::Disk);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const int p = first();
        QVERIFY(prog->click(pos::buttonCentre(p).x(), pos::buttonCentre(p).y()));
        DrillState s;
        QVERIFY(waitState(
            *prog, [](const DrillState& s) { return s.operatoreShowing && s.secondShowing; }, ms(5000), &s));
        const int result = p + s.second.toInt();
        const int n = right ? result : (result == 20 ? 19 : result + 1);
        QVERIFY(n >= 0 && n <= 20);
        QVERIFY(prog->click(pos::buttonCentre(n).x(), pos::buttonCentre(n).y()));
        QImage shot;
        QVERIFY2(prog->waitForShot([&](const QImage& s) { return captionNear(s, n) && (right ? happy(s) : sad(s)); },
                                   ms(10000), &shot),
                 "no caption beside the face during the cue");
        QVERIFY(!anyMark(shot));
        QVERIFY2(prog->waitForShot([&](const QImage& s) { return !anyCaption(s); }, ms(10000), &shot),
                 "the caption never went");
        QVERIFY(waitState(
            *prog, [&](const DrillState& s) { return (right ? s.right : s.wrong) == "1"; }, ms(5000)));
    }

    void withoutCuesEveryPixelAsToday_data()
    {
        QTest::addColumn<bool>("visualBell");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("changes");
        QTest::newRow("visual-bell false") << false << QStringList() << false;
        QTest::newRow("visual-bell true") << true << QStringList() << true;
        QTest::newRow("--visual-cues") << false << QStringList{"--visual-cues"} << true;
    }

    // A wrong first number, seen once the whole riprova.wav has played and well
    // within a sign's time: without the setting nothing on the window changed.
    void withoutCuesEveryPixelAsToday()
    {
        QFETCH(bool, visualBell);
        QFETCH(QStringList, args);
        QFETCH(bool, changes);
        QVERIFY(setVisualBell(visualBell).isEmpty());
        QString err = start(programPath(), Audio::Disk, args);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const int n = wrongFor(first());
        QVERIFY(clickAndSettle(n)); // the pointer and the focus on n from now on
        QThread::msleep(300);
        const QImage before = prog->client(prog->shot());
        // SDL's disk output writes each cue into a new file, at the sound's pace.
        const qint64 length = wavData(QFileInfo(programPath()).absolutePath() + "/riprova.wav").size();
        QVERIFY(length > 0);
        QVERIFY(QFile::remove(prog->audioFile()));
        QVERIFY(prog->click(pos::buttonCentre(n).x(), pos::buttonCentre(n).y()));
        QVERIFY2(waitFor([&] { return QFileInfo(prog->audioFile()).size() >= length; }, ms(10000)),
                 "riprova.wav was not played");
        const QImage after = prog->client(prog->shot());
        QCOMPARE(after != before, changes);
    }

    void option_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("--visual-cues") << QStringList{"--visual-cues"};
        QTest::newRow("--visual-cues --scan") << QStringList{"--visual-cues", scanOption()};
        QTest::newRow("--scan --visual-cues") << QStringList{scanOption(), "--visual-cues"};
    }

    // --visual-cues on a desktop that does not ask for it, picked by the mouse or
    // by one switch: the mark and the caption come, and go after their time.
    void option()
    {
        QFETCH(QStringList, args);
        const bool scan = args.join(' ').contains("--scan");
        QString err = start(programPath(), Audio::Disk, args);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const int n = wrongFor(first());
        if (scan) {
            err = pick(n);
            QVERIFY2(err.isEmpty(), qPrintable(err));
        } else {
            QVERIFY(prog->click(pos::buttonCentre(n).x(), pos::buttonCentre(n).y()));
        }
        QImage shot;
        QVERIFY2(
            prog->waitForShot([&](const QImage& s) { return markAt(s, n) && captionNear(s, n); }, ms(10000), &shot),
            "no mark and caption over the wrong first number");
        QElapsedTimer clock;
        clock.start();
        QVERIFY2(prog->waitForShot([&](const QImage& s) { return !anyMark(s) && !anyCaption(s); }, ms(10000), &shot),
                 "the mark or the caption never went");
        QVERIFY(!drillState(*prog).operatoreShowing);
        if (scan) {
            // Scanning goes on after the sign as after the cue alone.
            QString seen;
            QVERIFY2(waitOffered([](const QString& o) { return !o.isEmpty(); }, ms(10000), &seen),
                     "scanning did not start again");
        }
    }

    void silentPath_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("wrong first number") << "riprova";
        QTest::newRow("right result") << "bene";
        QTest::newRow("wrong result") << "male";
    }

    // No sound output at all: the signs appear without a sound, for their 1.5 s, and
    // the drill goes on as without them.
    void silentPath()
    {
        QFETCH(QString, what);
        QString err = start(programPath(), Audio::Dummy, {}, {"SDL_AUDIODRIVER=none"});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const int p = first();
        int n = wrongFor(p);
        if (what != "riprova") {
            QVERIFY(prog->click(pos::buttonCentre(p).x(), pos::buttonCentre(p).y()));
            DrillState s;
            QVERIFY(waitState(
                *prog, [](const DrillState& s) { return s.operatoreShowing; }, ms(5000), &s));
            const int result = p + s.second.toInt();
            n = what == "bene" ? result : (result == 20 ? 19 : result + 1);
        }
        QVERIFY(prog->click(pos::buttonCentre(n).x(), pos::buttonCentre(n).y()));
        QImage shot;
        QVERIFY2(
            prog->waitForShot([&](const QImage& s) { return captionNear(s, n) && (what == "riprova") == markAt(s, n); },
                              ms(10000), &shot),
            "no sign without a sound output");
        QVERIFY2(prog->waitForShot([&](const QImage& s) { return !anyMark(s) && !anyCaption(s); }, ms(10000), &shot),
                 "the sign never went");
        const DrillState s = drillState(*prog);
        QVERIFY(!s.operatoreShowing);
        QCOMPARE(s.right, QString(what == "bene" ? "1" : "0"));
        QCOMPARE(s.wrong, QString(what == "male" ? "1" : "0"));
        QVERIFY(!QFileInfo::exists(prog->audioFile()));
    }

    void markPixelForPixel_data()
    {
        QTest::addColumn<int>("scale");
        QTest::newRow("1x") << 1;
        QTest::newRow("2x") << 2;
    }

    // On the screen the cross is its bitmap, at scale 2 blown up pixel for pixel:
    // each pixel a block of its own grey or black, what lies beneath where it is
    // lime, no colour of its own besides (no smoothing); the caption scales with
    // the window.
    void markPixelForPixel()
    {
        QFETCH(int, scale);
        QString err =
            start(programPath(), Audio::Dummy, {"--visual-cues"}, {QStringLiteral("QT_SCALE_FACTOR=%1").arg(scale)});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const QImage mark(QStringLiteral(VARDINO_MARK_XPM));
        QCOMPARE(mark.size(), QSize(25, 25));
        const int n = wrongFor(first());
        auto click = [&] { return prog->click(pos::buttonCentre(n).x() * scale, pos::buttonCentre(n).y() * scale); };
        QVERIFY(click());
        QImage shot;
        QVERIFY(prog->waitForShot([&](const QImage& s) { return markAt(s, n, scale); }, ms(10000), &shot));
        QVERIFY(prog->waitForShot([&](const QImage& s) { return !markAt(s, n, scale); }, ms(10000), &shot));
        QThread::msleep(300);
        const QImage before = prog->shot();
        QVERIFY(click());
        QVERIFY(prog->waitForShot([&](const QImage& s) { return markAt(s, n, scale) && captionNear(s, n, scale); },
                                  ms(10000), &shot));
        const int bx = pos::button(n) * scale, by = 176 * scale;
        for (int y = 0; y < 25 * scale; ++y)
            for (int x = 0; x < 25 * scale; ++x) {
                const QRgb source = mark.pixel(x / scale, y / scale) & 0xffffff;
                const QColor seen = prog->at(shot, bx + x, by + y);
                const QRgb want = source == 0x00ff00 ? prog->at(before, bx + x, by + y).rgb() & 0xffffff : source;
                QVERIFY2(isColour(seen, want), qPrintable(QStringLiteral("at %1,%2 of the mark: %3, expected #%4")
                                                              .arg(x)
                                                              .arg(y)
                                                              .arg(hex(seen))
                                                              .arg(want, 6, 16, QLatin1Char('0'))));
            }
    }
};

REAL_TEST_MAIN(RealVisualCues)
#include "tst_real_visualcues.moc"
