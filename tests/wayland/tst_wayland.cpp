// The program as a native Wayland client of a headless weston, with no X server
// at all: driven and read through the accessibility bus as an assistive tool
// would (a headless compositor has no pointer), seen through weston's
// screenshooter.
#include "realtest.h"
#include "scaled.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QThread>

#include <atomic>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace real;

namespace {
constexpr QRgb Red = 0xff0000, Yellow = 0xffff00, Blue = 0x0000ff;
const QString Socket = QStringLiteral("vardino-wayland");

// Only what the tools need; nothing of the caller's own desktop (DISPLAY above all).
QStringList plainEnv()
{
    QStringList env;
    for (const char* name : {"PATH", "LANG", "LC_ALL", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (qEnvironmentVariableIsSet(name))
            env << QStringLiteral("%1=%2").arg(QString::fromLatin1(name), qEnvironmentVariable(name));
    return env;
}

// An X display that nobody serves, as a Wayland desktop names one whose Xwayland
// starts only when a client comes: it counts the clients that knock and shuts the
// door on each once it has said what it came for, so that none waits for an
// answer. The door is shut only after the client's opening request has arrived
// (or after a second without one): libxcb writes it without MSG_NOSIGNAL, and a
// door shut before that write would kill the client with SIGPIPE, which no X
// server does. Its socket is the abstract one that X clients on Linux try first.
class XDoor {
public:
    explicit XDoor(int number)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(number);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, path.constData(), size_t(path.size())); // sun_path[0] = 0: abstract
        const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(path.size()));
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
            ::listen(m_fd, 16) != 0) {
            m_error = QStringLiteral("cannot open X display :%1: %2")
                          .arg(number)
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd p{m_fd, POLLIN, 0};
                if (::poll(&p, 1, 20) > 0) {
                    const int client = ::accept(m_fd, nullptr, nullptr);
                    if (client >= 0) {
                        ++m_knocks;
                        pollfd request{client, POLLIN, 0};
                        if (::poll(&request, 1, 1000) > 0) {
                            char bytes[512];
                            [[maybe_unused]] const ssize_t got = ::read(client, bytes, sizeof bytes);
                        }
                        ::close(client);
                    }
                }
            }
        });
    }
    ~XDoor()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    QString error() const { return m_error; }
    int knocks() const { return m_knocks; }

private:
    int m_fd = -1;
    QString m_error;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_knocks{0};
    std::thread m_thread;
};

// A Wayland desktop: a session bus, the accessibility bus and weston's headless
// backend drawing with pixman, so that its screenshooter has pixels to give.
class WaylandDesktop {
public:
    ~WaylandDesktop() { stop(); }

    QString start()
    {
        if (!m_dir.isValid())
            return "no temporary folder";
        QDir(m_dir.path()).mkpath("run");
        QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        const QString busSocket = m_dir.path() + "/bus";
        if (!m_dbus.start({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + busSocket}, baseEnv(),
                          m_dir.path(), m_dir.path() + "/dbus.log"))
            return "cannot start dbus-daemon";
        if (!waitFor([&] { return QFileInfo::exists(busSocket); }, ms(10000)))
            return "dbus-daemon did not open its socket";
        if (!m_atspi.start({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, env(), m_dir.path(),
                           m_dir.path() + "/atspi.log"))
            return "cannot start at-spi-bus-launcher";
        const bool a11y = waitFor(
            [&] {
                return !run({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                             "org.a11y.Bus.GetAddress"},
                            env(), 5000)
                            .isNull();
            },
            ms(10000));
        if (!a11y)
            return "the accessibility bus did not come up";

        // --debug lets weston-screenshooter take pictures.
        if (!m_weston.start({"weston", "--backend=headless-backend.so", "--socket=" + Socket, "--use-pixman",
                             "--width=1920", "--height=1080", "--idle-time=0", "--debug"},
                            baseEnv(), m_dir.path(), m_dir.path() + "/weston.log"))
            return "cannot start weston";
        if (!waitFor([&] { return !shot().isNull() || !m_weston.running(); }, ms(15000)) || !m_weston.running())
            return "weston did not come up; log:\n" + QString::fromLocal8Bit(readFile(m_dir.path() + "/weston.log"));
        return {};
    }

    void stopCompositor() { m_weston.stop(); }

    // The desktop's settings portal as a GNOME session has it: xdg-desktop-portal
    // with its GTK backend, which reads GSettings (dconf). The text-scaling factor
    // starts at factor.
    QString startPortal(double factor)
    {
        QString err = setTextScale(factor, false);
        if (!err.isEmpty())
            return err;
        const QStringList portalEnv = env() << "XDG_CURRENT_DESKTOP=GNOME";
        if (!m_portalGtk.start({"/usr/libexec/xdg-desktop-portal-gtk"}, portalEnv, m_dir.path(),
                               m_dir.path() + "/portal-gtk.log"))
            return "cannot start xdg-desktop-portal-gtk";
        const bool named = waitFor(
            [&] {
                return run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                            "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.impl.portal.desktop.gtk"},
                           env(), 5000)
                    .contains("true");
            },
            ms(10000));
        if (!named)
            return "the portal's GTK backend did not come up; log:\n" +
                   QString::fromLocal8Bit(readFile(m_dir.path() + "/portal-gtk.log"));
        if (!m_portal.start({"/usr/libexec/xdg-desktop-portal"}, portalEnv, m_dir.path(), m_dir.path() + "/portal.log"))
            return "cannot start xdg-desktop-portal";
        return portalSays(factor);
    }

    void stopPortal()
    {
        m_portal.stop();
        m_portalGtk.stop();
    }

    // Sets GNOME's text-scaling factor; with the portal running, waits until it says so.
    QString setTextScale(double factor, bool throughPortal = true)
    {
        QString err;
        if (run({"gsettings", "set", "org.gnome.desktop.interface", "text-scaling-factor", QString::number(factor)},
                env(), ms(10000), &err)
                .isNull())
            return "gsettings: " + err;
        return throughPortal ? portalSays(factor) : QString();
    }

    // Sets GNOME's visual-bell; waits until the running portal says so.
    QString setVisualBell(bool on)
    {
        QString err;
        if (run({"gsettings", "set", "org.gnome.desktop.wm.preferences", "visual-bell", on ? "true" : "false"}, env(),
                ms(10000), &err)
                .isNull())
            return "gsettings: " + err;
        return portalReads("org.gnome.desktop.wm.preferences", "visual-bell", on ? "boolean true" : "boolean false");
    }

    void stop()
    {
        stopPortal();
        m_weston.stop();
        m_atspi.stop();
        m_dbus.stop();
    }

    QString runtimeDir() const { return m_dir.path() + "/run"; }

    // For clients of this compositor and bus.
    QStringList env() const
    {
        return baseEnv() << "WAYLAND_DISPLAY=" + Socket
                         << "DBUS_SESSION_BUS_ADDRESS=unix:path=" + m_dir.path() + "/bus";
    }

    // The whole output, as the compositor shows it now.
    QImage shot(QString* error = nullptr) const
    {
        QTemporaryDir into;
        QProcess p;
        QProcessEnvironment pe;
        for (const QString& kv : env())
            pe.insert(kv.section('=', 0, 0), kv.section('=', 1));
        p.setProcessEnvironment(pe);
        p.setWorkingDirectory(into.path());
        p.start("weston-screenshooter", {});
        if (!p.waitForFinished(ms(10000)) || p.exitCode() != 0) {
            p.kill();
            p.waitForFinished(2000);
            if (error)
                *error = "weston-screenshooter failed: " + QString::fromLocal8Bit(p.readAllStandardError());
            return {};
        }
        const QStringList files = QDir(into.path()).entryList({"*.png"}, QDir::Files);
        QImage img;
        if (files.size() == 1)
            img.load(into.filePath(files.first()));
        if (img.isNull() && error)
            *error = "the screenshooter wrote no picture";
        return img.convertToFormat(QImage::Format_RGB32);
    }

private:
    QStringList baseEnv() const { return plainEnv() << "HOME=" + m_dir.path() << "XDG_RUNTIME_DIR=" + runtimeDir(); }

    // Waits until the portal answers factor for the text-scaling factor.
    QString portalSays(double factor) const
    {
        return portalReads("org.gnome.desktop.interface", "text-scaling-factor", "double " + QString::number(factor));
    }

    // Waits until the portal's Settings.Read of namespace and key answers want.
    QString portalReads(const QString& ns, const QString& key, const QString& want) const
    {
        QByteArray last;
        const bool says = waitFor(
            [&] {
                last = run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.portal.Desktop",
                            "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings.Read", "string:" + ns,
                            "string:" + key},
                           env(), 5000);
                return QString::fromLatin1(last).simplified().endsWith(want);
            },
            ms(15000));
        return says ? QString() : "the portal does not say " + want + ": " + QString::fromLatin1(last);
    }

    QTemporaryDir m_dir;
    Child m_dbus, m_atspi, m_weston, m_portalGtk, m_portal;
};

// One run of the program on that desktop.
class WaylandProgram {
public:
    explicit WaylandProgram(const WaylandDesktop& desk) : m_desk(desk) {}
    ~WaylandProgram() { m_child.stop(ms(1000)); }

    // Starts the program and waits until its window is on the accessibility bus.
    // Without namedDisplay it gets no WAYLAND_DISPLAY (Qt then looks for wayland-0).
    QString start(const QStringList& extraEnv = {}, bool namedDisplay = true)
    {
        QStringList env = m_desk.env();
        if (!namedDisplay)
            env.removeIf([](const QString& kv) { return kv.startsWith(QLatin1String("WAYLAND_DISPLAY=")); });
        env << "HOME=" + m_home.path() << "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"
            << "QT_ACCESSIBILITY=1"
            << "SDL_AUDIODRIVER=disk"
            << "SDL_DISKAUDIOFILE=" + audioFile() << extraEnv;
        if (!m_child.start(QStringList{programPath()} + arguments, env, m_work.path(), m_tmp.path() + "/program.log"))
            return "cannot start " + programPath();
        return waitForWindowOnBus(
            m_child, [this] { return tree(); }, QStringLiteral("Chiudi"), [this] { return log(); });
    }

    // Ends the run; returns what a sanitizer reported in its output, if anything.
    QString end()
    {
        m_child.stop(ms(1000));
        return sanitizerReport(log());
    }

    int waitExit(int timeoutMs) { return m_child.waitExit(timeoutMs); }
    // Command-line arguments for the program (none unless set before start()).
    QStringList arguments;

    Node tree(QString* error = nullptr) const
    {
        const QByteArray json = run({"/usr/bin/python3", VARDINO_ATSPI_DUMP}, m_desk.env(), ms(15000), error);
        return json.isEmpty() ? Node{} : treeFromJson(json, error);
    }

    // The text of the field a screen reader calls name.
    QString field(const QString& name) const
    {
        const Node t = tree();
        const Node* n = Program::find(t, [&](const Node& n) { return n.role == "text" && n.name == name; });
        return n && n->showing() ? n->text : QString();
    }

    bool press(const QString& buttonName, QString* error = nullptr) const
    {
        return !run({"/usr/bin/python3", VARDINO_ATSPI_PRESS, buttonName}, m_desk.env(), ms(15000), error).isNull();
    }

    QString audioFile() const { return m_tmp.path() + "/audio.raw"; }
    QString log() const { return QString::fromLocal8Bit(readFile(m_tmp.path() + "/program.log")); }

private:
    const WaylandDesktop& m_desk;
    QTemporaryDir m_home, m_work, m_tmp;
    Child m_child;
};

// Where the window's client area lies on a shot: found by the number line, whose
// rows 169 to 175 are pure red from client x 9 to 687. (-1, -1) when not seen.
QPoint clientOrigin(const QImage& shot)
{
    for (int y = 0; y < shot.height(); ++y) {
        int span = 0;
        for (int x = 0; x < shot.width(); ++x) {
            span = isColour(QColor(shot.pixel(x, y)), Red) ? span + 1 : 0;
            if (span == 679)
                return {x - 678 - 9, y - 169};
        }
    }
    return {-1, -1};
}

// The same at a scale: the line's interior runs from client x 9 to 687 at 1,
// scale times as long at scale (within a pixel of Qt's rounding). Its length in
// pixels to *length.
QPoint clientOrigin(const QImage& shot, double scale, int* length)
{
    const int want = int(std::lround(688 * scale) - std::lround(9 * scale));
    for (int y = 0; y < shot.height(); ++y) {
        int span = 0;
        for (int x = 0; x <= shot.width(); ++x) {
            if (x < shot.width() && isColour(QColor(shot.pixel(x, y)), Red)) {
                ++span;
                continue;
            }
            if (std::abs(span - want) <= 1) {
                *length = span;
                return {x - span - int(std::lround(9 * scale)), y - int(std::lround(169 * scale))};
            }
            span = 0;
        }
    }
    return {-1, -1};
}

QColor at(const QImage& shot, QPoint origin, int x, int y)
{
    const QPoint p = origin + QPoint(x, y);
    return shot.valid(p) ? QColor(shot.pixel(p)) : QColor();
}

bool anyOf(const QImage& shot, QPoint origin, const QRect& r, QRgb rgb)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (isColour(at(shot, origin, x, y), rgb))
                return true;
    return false;
}

int signedValue(const QString& text) { return text.startsWith('+') ? text.mid(1).toInt() : text.toInt(); }
} // namespace

class Wayland : public QObject {
    Q_OBJECT
    WaylandDesktop desk;
    std::unique_ptr<WaylandProgram> prog;

    // A shot on which the window's number line is seen; its client origin to *origin.
    QImage shotWithLine(QPoint* origin)
    {
        QImage img;
        waitFor(
            [&] {
                img = desk.shot();
                *origin = clientOrigin(img);
                return origin->x() >= 0;
            },
            ms(10000));
        return img;
    }

private slots:
    void initTestCase()
    {
        QString err = desk.start();
        QVERIFY2(err.isEmpty(), qPrintable(err));
        // The desktop's text size at 1 until a test sets it: every window at 740 x 325.
        err = desk.startPortal(1.0);
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }

    void cleanup()
    {
        if (!prog)
            return;
        const QString report = prog->end();
        prog.reset();
        QVERIFY2(report.isEmpty(), qPrintable("sanitizer report from the program:\n" + report));
    }

    void cleanupTestCase() { desk.stop(); }

    // With no display server to reach, the program says so in one line naming both
    // variables, and stops with 1 (it never waits for one to appear).
    void noDisplayServer_data()
    {
        QTest::addColumn<QStringList>("env");
        QTest::newRow("neither variable set") << QStringList{};
        QTest::newRow("WAYLAND_DISPLAY names no compositor") << QStringList{"WAYLAND_DISPLAY=nobody-listens-here"};
        QTest::newRow("WAYLAND_DISPLAY a missing absolute path")
            << QStringList{"WAYLAND_DISPLAY=/nonexistent/wayland-0"};
        QTest::newRow("DISPLAY names no X server") << QStringList{"DISPLAY=:4242"};
    }
    void noDisplayServer()
    {
        QFETCH(QStringList, env);
        QTemporaryDir dir;
        Child child;
        const QString logFile = dir.path() + "/log";
        QVERIFY(child.start({programPath()},
                            plainEnv() << "HOME=" + dir.path() << "XDG_RUNTIME_DIR=" + desk.runtimeDir() << env,
                            dir.path(), logFile));
        QCOMPARE(child.waitExit(ms(10000)), 1);
        const QString out = QString::fromLocal8Bit(readFile(logFile));
        QVERIFY2(out.contains("DISPLAY") && out.contains("WAYLAND_DISPLAY"), qPrintable(out));
        QVERIFY2(out.count('\n') == 1 && out.endsWith('\n'), qPrintable("not one line: " + out));
    }

    // Only WAYLAND_DISPLAY: the window opens on the compositor with its red line.
    void startsWithoutX()
    {
        prog = std::make_unique<WaylandProgram>(desk);
        const QString err = prog->start();
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QPoint origin;
        const QImage shot = shotWithLine(&origin);
        QVERIFY2(origin.x() >= 0, "the number line is not on the compositor's screen");
        for (int y = 169; y <= 175; ++y)
            for (int x = 9; x <= 687; ++x)
                QVERIFY2(
                    isColour(at(shot, origin, x, y), Red),
                    qPrintable(QStringLiteral("line at %1,%2 is %3").arg(x).arg(y).arg(hex(at(shot, origin, x, y)))));
        QVERIFY2(isColour(at(shot, origin, 710, 186), Red), "no arrowhead at the line's end");
        bool ok = false;
        const int first = prog->field("ENTRATA").toInt(&ok);
        QVERIFY2(ok && first >= 0 && first <= 19, qPrintable("ENTRATA reads " + prog->field("ENTRATA")));
    }

    // Both variables set, the X server gone: the program does not insist on X.
    void bothSetXServerGone()
    {
        prog = std::make_unique<WaylandProgram>(desk);
        const QString err = prog->start({"DISPLAY=:4242"});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QPoint origin;
        shotWithLine(&origin);
        QVERIFY2(origin.x() >= 0, "the number line is not on the compositor's screen");
    }

    // On a Wayland desktop that also names an X display (its Xwayland started on
    // demand), the program opens its window on the compositor without ever
    // connecting to X, which would start Xwayland for nothing. Asked for X first, it
    // does knock there (the door proves it can tell), then goes on to Wayland.
    void waylandDesktopLeavesXAlone_data()
    {
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<bool>("xFirst");
        QTest::newRow("a Wayland session") << QStringList{"XDG_SESSION_TYPE=wayland"} << false;
        QTest::newRow("Wayland asked of Qt") << QStringList{"QT_QPA_PLATFORM=wayland"} << false;
        QTest::newRow("Wayland, then X, asked of Qt") << QStringList{"QT_QPA_PLATFORM=wayland;xcb"} << false;
        QTest::newRow("X, then Wayland, asked of Qt") << QStringList{"QT_QPA_PLATFORM=xcb;wayland"} << true;
    }
    void waylandDesktopLeavesXAlone()
    {
        QFETCH(QStringList, env);
        QFETCH(bool, xFirst);
        const int number = 5000 + int(QCoreApplication::applicationPid() % 1000);
        XDoor x(number);
        QVERIFY2(x.error().isEmpty(), qPrintable(x.error()));
        prog = std::make_unique<WaylandProgram>(desk);
        const QString err = prog->start(env << QStringLiteral("DISPLAY=:%1").arg(number));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        if (xFirst) {
            QVERIFY2(x.knocks() > 0, "asked for X first, the program never tried the X display");
            return;
        }
        QPoint origin;
        shotWithLine(&origin);
        QVERIFY2(origin.x() >= 0, "the number line is not on the compositor's screen");
        QCOMPARE(x.knocks(), 0);
    }

    // A right result pressed through the accessibility bus: while bene.wav plays,
    // the compositor already shows the happy face and the blue marker (the flush
    // before the cue reached it); afterwards the right-results counter is 1.
    void happyFaceDuringRightCue()
    {
        prog = std::make_unique<WaylandProgram>(desk);
        const QString err = prog->start();
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const QString first = prog->field("ENTRATA");
        QVERIFY2(!first.isEmpty(), "ENTRATA not readable");
        QString why;
        QVERIFY2(prog->press(first, &why), qPrintable(why));
        QString second;
        QVERIFY2(waitFor([&] { return !(second = prog->field("OPERATORE")).isEmpty(); }, ms(8000)),
                 "OPERATORE did not show after the first number");
        const int result = first.toInt() + signedValue(second);
        QVERIFY2(result >= 0 && result <= 20, qPrintable(first + " " + second));

        QVERIFY2(prog->press(QString::number(result), &why), qPrintable(why));
        const bool cue = waitFor([&] { return !afterSilence(readFile(prog->audioFile())).isEmpty(); }, ms(5000));
        QVERIFY2(cue, "no cue after the right result");
        QPoint origin;
        const QImage shot = shotWithLine(&origin); // the program is held in the cue
        QVERIFY2(origin.x() >= 0, "the number line is not on the compositor's screen");
        const QRect faces(624 + 40, 16 + 8, 32, 32);
        QVERIFY2(anyOf(shot, origin, faces, Yellow) && anyOf(shot, origin, faces, Red), "no happy face during the cue");
        QVERIFY2(isColour(at(shot, origin, 28 + 32 * result, 246), Blue), "no blue marker under the result");

        QVERIFY2(waitFor([&] { return prog->field("Risposte giuste") == "1"; }, ms(8000)),
                 "the right-results counter did not reach 1");
        const QByteArray bene = afterSilence(wavData(QFileInfo(programPath()).absolutePath() + "/bene.wav"));
        QVERIFY(!bene.isEmpty());
        QVERIFY2(afterSilence(readFile(prog->audioFile())).startsWith(bene.left(2048)),
                 "the cue played was not bene.wav");
    }

    // --hops after a wrong result pressed through the accessibility bus: on the
    // compositor's screen one hop above each step from the first number to the
    // result and none elsewhere, the blue arrow under the result, the sum named on
    // the bus; another number changes nothing; the result brings a new exercise
    // with the counters as they were. Without --hops the new exercise comes at once.
    void hopsShowTheWay_data()
    {
        QTest::addColumn<bool>("hops");
        QTest::newRow("--hops") << true;
        QTest::newRow("without --hops") << false;
    }
    void hopsShowTheWay()
    {
        QFETCH(bool, hops);
        prog = std::make_unique<WaylandProgram>(desk);
        if (hops)
            prog->arguments = QStringList{"--hops"};
        const QString err = prog->start();
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const QString first = prog->field("ENTRATA");
        QVERIFY2(!first.isEmpty(), "ENTRATA not readable");
        QString why;
        QVERIFY2(prog->press(first, &why), qPrintable(why));
        QString second;
        QVERIFY2(waitFor([&] { return !(second = prog->field("OPERATORE")).isEmpty(); }, ms(8000)),
                 "OPERATORE did not show after the first number");
        const int p = first.toInt(), q = signedValue(second), result = p + q;
        QVERIFY2(result >= 0 && result <= 20, qPrintable(first + " " + second));
        const int wrong = result == 20 ? 19 : result + 1;
        QVERIFY2(prog->press(QString::number(wrong), &why), qPrintable(why));
        QVERIFY2(waitFor([&] { return prog->field("Risposte sbagliate") == "1"; }, ms(8000)),
                 "the wrong result was not counted");
        if (!hops) {
            QVERIFY2(waitFor([&] { return prog->field("OPERATORE").isEmpty(); }, ms(8000)),
                     "no new exercise after the wrong result");
            QThread::msleep(ms(1500));
            QPoint origin;
            const QImage shot = shotWithLine(&origin);
            QVERIFY2(origin.x() >= 0, "the number line is not on the compositor's screen");
            QVERIFY2(!anyOf(shot, origin, QRect(8, 138, 681, 30), 0x4B0082), "hops without --hops");
            QVERIFY2(!anyOf(shot, origin, QRect(8, 216, 681, 65), Blue), "a blue arrow after a wrong result");
            return;
        }
        const int low = std::min(p, result), high = std::max(p, result);
        // What the screen shows amiss: a hop at the middle of exactly the steps
        // from low to high, the blue arrow under the result.
        const auto amiss = [&](const QImage& shot, QPoint origin) -> QString {
            for (int n = 0; n < 20; ++n) {
                const bool hop = anyOf(shot, origin, QRect(16 + 32 * n + 28, 138, 1, 30), 0x4B0082);
                if (hop != (n >= low && n < high))
                    return QStringLiteral("%1 hop over the step from %2").arg(hop ? "a" : "no").arg(n);
            }
            return isColour(at(shot, origin, 28 + 32 * result, 246), Blue) ? QString() : "no blue arrow";
        };
        QString problem = "no screenshot";
        waitFor(
            [&] {
                QPoint origin;
                const QImage shot = shotWithLine(&origin);
                problem = origin.x() < 0 ? "the number line is not on the screen" : amiss(shot, origin);
                return problem.isEmpty();
            },
            ms(20000));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString sum = QStringLiteral("%1 %2 %3 = %4").arg(p).arg(q < 0 ? "-" : "+").arg(std::abs(q)).arg(result);
        const auto sumShown = [&] {
            const Node t = prog->tree();
            return Program::find(t, [&](const Node& n) { return n.role == "label" && n.name == sum && n.showing(); }) !=
                   nullptr;
        };
        QVERIFY2(sumShown(), qPrintable("no label " + sum));

        QVERIFY2(prog->press(QString::number(wrong), &why), qPrintable(why));
        QThread::msleep(ms(1000));
        QCOMPARE(prog->field("ENTRATA"), first);
        QCOMPARE(prog->field("OPERATORE"), second);
        QCOMPARE(prog->field("Risposte sbagliate"), QString("1"));
        QVERIFY(sumShown());

        QVERIFY2(prog->press(QString::number(result), &why), qPrintable(why));
        QVERIFY2(waitFor([&] { return prog->field("OPERATORE").isEmpty(); }, ms(8000)),
                 "no new exercise after the result");
        QCOMPARE(prog->field("Risposte sbagliate"), QString("1"));
        QCOMPARE(prog->field("Risposte giuste"), QString("0"));
        QVERIFY(!sumShown());
    }

    void visualBell_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("visual-bell true") << true;
        QTest::newRow("visual-bell false") << false;
    }

    // GNOME's visual alerts, read from the settings portal: a wrong first number
    // pressed through the accessibility bus gets its grey cross and "Riprova" on
    // the compositor's screen, and both go after their time. Without the setting,
    // nothing of them once riprova.wav has played.
    void visualBell()
    {
        QFETCH(bool, on);
        QString err = desk.setVisualBell(on);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        auto reset = qScopeGuard([&] { desk.setVisualBell(false); });
        prog = std::make_unique<WaylandProgram>(desk);
        err = prog->start();
        QVERIFY2(err.isEmpty(), qPrintable(err));
        // The program asks the desktop once its first frame is up; the running
        // portal answers in milliseconds.
        QThread::msleep(ms(1500));
        const QString first = prog->field("ENTRATA");
        QVERIFY2(!first.isEmpty(), "ENTRATA not readable");
        const int n = first.toInt() == 20 ? 19 : first.toInt() + 1;
        const int bx = 16 + 32 * n, by = 176;
        const auto mark = [&](const QImage& shot, QPoint origin) {
            for (const QPoint p : {QPoint(2, 2), QPoint(12, 12), QPoint(22, 22), QPoint(22, 2), QPoint(2, 22)})
                if (!isColour(at(shot, origin, bx + p.x(), by + p.y()), 0x808080))
                    return false;
            return true;
        };
        const int cx = std::clamp(bx + 12, 60, 610);
        const auto caption = [&](const QImage& shot, QPoint origin) {
            return isColour(at(shot, origin, cx, 283), 0x000000) && isColour(at(shot, origin, cx, 286), 0xffffff) &&
                   isColour(at(shot, origin, cx, 310), 0x000000);
        };
        QString why;
        QVERIFY2(prog->press(QString::number(n), &why), qPrintable(why));
        if (!on) {
            QVERIFY2(waitFor([&] { return !afterSilence(readFile(prog->audioFile())).isEmpty(); }, ms(5000)),
                     "no cue after a wrong first number");
            QPoint origin;
            const QImage shot = shotWithLine(&origin);
            QVERIFY2(origin.x() >= 0, "the number line is not on the compositor's screen");
            QVERIFY(!mark(shot, origin) && !caption(shot, origin));
            return;
        }
        const bool seen = waitFor(
            [&] {
                QPoint origin;
                const QImage shot = shotWithLine(&origin);
                return origin.x() >= 0 && mark(shot, origin) && caption(shot, origin);
            },
            ms(10000));
        QVERIFY2(seen, "no mark and caption over the wrong first number");
        const bool gone = waitFor(
            [&] {
                QPoint origin;
                const QImage shot = shotWithLine(&origin);
                return origin.x() >= 0 && !mark(shot, origin) && !caption(shot, origin);
            },
            ms(10000));
        QVERIFY2(gone, "the mark or the caption never went");
        QCOMPARE(prog->field("OPERATORE"), QString());
    }

    // GNOME's text-scaling factor, read from the settings portal, scales the whole
    // window as Xft.dpi does on X11: the line, the markers, the faces and the
    // pictures (enlarged with no colour of their own), and the drill works at the
    // scaled places. Factor 1, or no portal that knows the setting, changes nothing.
    // A scale the user set for Qt (QT_SCALE_FACTOR) multiplies with the desktop's, once.
    void followsTheDesktopTextSize_data()
    {
        QTest::addColumn<double>("factor");
        QTest::addColumn<bool>("portal");
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<double>("scale");
        QTest::newRow("1.5") << 1.5 << true << QStringList{} << 1.5;
        QTest::newRow("1.25") << 1.25 << true << QStringList{} << 1.25;
        QTest::newRow("1.25 with QT_SCALE_FACTOR=2") << 1.25 << true << QStringList{"QT_SCALE_FACTOR=2"} << 2.5;
        QTest::newRow("1") << 1.0 << true << QStringList{} << 1.0;
        QTest::newRow("no settings portal") << 1.5 << false << QStringList{} << 1.0;
    }
    void followsTheDesktopTextSize()
    {
        QFETCH(double, factor);
        QFETCH(bool, portal);
        QFETCH(QStringList, env);
        QFETCH(double, scale);
        if (portal) {
            const QString err = desk.setTextScale(factor);
            QVERIFY2(err.isEmpty(), qPrintable(err));
        } else {
            desk.stopPortal(); // the bus may start it again, without a display for its backend
        }
        prog = std::make_unique<WaylandProgram>(desk);
        const QString err = prog->start(env);
        QVERIFY2(err.isEmpty(), qPrintable(err));

        // The window's size, from its line on the compositor's screen.
        QImage shot;
        QPoint origin(-1, -1);
        int length = 0;
        waitFor(
            [&] {
                shot = desk.shot();
                origin = clientOrigin(shot, scale, &length);
                return origin.x() >= 0;
            },
            ms(10000));
        QVERIFY2(origin.x() >= 0,
                 qPrintable(QStringLiteral("no line %1 times as long on the screen; log:\n").arg(scale) + prog->log()));
        const auto sc = [&](int v) { return int(std::lround(v * scale)); };
        QVERIFY2(isColour(at(shot, origin, sc(710), sc(186)), Red), "no arrowhead at the scaled line's end");

        // The mascot enlarged: each of its pixels one of the picture's colours or
        // the window's background, no colour blended between them.
        const QImage mascot = QImage(VARDINO_MASCOT_XPM).convertToFormat(QImage::Format_RGB32);
        QVERIFY2(!mascot.isNull(), VARDINO_MASCOT_XPM);
        QSet<QRgb> palette;
        for (int y = 0; y < mascot.height(); ++y)
            for (int x = 0; x < mascot.width(); ++x)
                palette.insert(mascot.pixel(x, y) & 0xffffff);
        const QColor background = at(shot, origin, sc(100), sc(150));
        QStringList stray;
        int drawn = 0;
        for (int y = sc(8); y < sc(8 + mascot.height()); ++y)
            for (int x = sc(8); x < sc(8 + mascot.width()); ++x) {
                const QColor c = at(shot, origin, x, y);
                if (c != background && !palette.contains(c.rgb() & 0xffffff))
                    stray << QStringLiteral("%1,%2 %3").arg(x).arg(y).arg(hex(c));
                drawn += c != background;
            }
        QVERIFY2(stray.isEmpty(), qPrintable(QStringLiteral("%1 blended pixels in the mascot, e.g. %2")
                                                 .arg(stray.size())
                                                 .arg(stray.mid(0, 5).join("; "))));
        QVERIFY2(drawn > sc(83) * sc(119) / 5, "no mascot drawn");

        // A right result: the blue marker under it and the happy face, at the scaled places.
        const QString first = prog->field("ENTRATA");
        QString why;
        QVERIFY2(prog->press(first, &why), qPrintable(why));
        QString second;
        QVERIFY2(waitFor([&] { return !(second = prog->field("OPERATORE")).isEmpty(); }, ms(8000)),
                 "OPERATORE did not show after the first number");
        const int result = first.toInt() + signedValue(second);
        QVERIFY2(prog->press(QString::number(result), &why), qPrintable(why));
        // Seen while the cue plays, when the program is held and the marker shows.
        const bool cue = waitFor([&] { return !afterSilence(readFile(prog->audioFile())).isEmpty(); }, ms(5000));
        QVERIFY2(cue, "no cue after the right result");
        const QRect face(sc(624 + 40), sc(16 + 8), sc(32), sc(32));
        const bool seen = waitFor(
            [&] {
                shot = desk.shot();
                return isColour(at(shot, origin, sc(28 + 32 * result), sc(246)), Blue) &&
                       anyOf(shot, origin, face, Yellow) && anyOf(shot, origin, face, Red);
            },
            ms(3000));
        QVERIFY2(seen, "no blue marker under the result, or no happy face, at the scaled places");
    }

    // --fullscreen: the program asks the compositor for its full-screen state and
    // weston grants it (the configure of the output's size, in the protocol the
    // program logs); the window covers the output, the accessibility bus has its
    // buttons at the factor and centred, the screen its line 1920 / 740 times as
    // long and centred, the mascot enlarged pixel for pixel.
    void fullScreen()
    {
        prog = std::make_unique<WaylandProgram>(desk);
        prog->arguments = QStringList{QStringLiteral("--fullscreen")};
        const QString err = prog->start({QStringLiteral("WAYLAND_DEBUG=client")});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const QRegularExpression asked(QStringLiteral("xdg_toplevel[@#]\\d+\\.set_fullscreen\\("));
        const QRegularExpression granted(QStringLiteral("xdg_toplevel[@#]\\d+\\.configure\\(1920, 1080, "));
        QVERIFY2(waitFor([&] { return asked.match(prog->log()).hasMatch(); }, ms(5000)), "no set_fullscreen asked");
        QVERIFY2(waitFor([&] { return granted.match(prog->log()).hasMatch(); }, ms(5000)),
                 "weston did not configure the window at the output's size");
        // The accessibility bus has every button where the factor puts it, centred
        // on the output, where the window lies whole.
        QString amiss;
        QVERIFY2(waitFor([&] { return (amiss = buttonsAmiss(prog->tree(), Fit(QSize(1920, 1080)), {})).isEmpty(); },
                         ms(10000)),
                 qPrintable(amiss));

        const double scale = 1920.0 / 740;
        const auto sc = [&](int v) { return int(std::lround(v * scale)); };
        QImage shot;
        QPoint origin(-1, -1);
        int length = 0;
        waitFor(
            [&] {
                shot = desk.shot();
                origin = clientOrigin(shot, scale, &length);
                return origin.x() >= 0;
            },
            ms(10000));
        QVERIFY2(origin.x() >= 0, "no line 2.59 times as long on the screen");
        // The client centred on the output (as Qt centres: each half rounded down),
        // within Qt's rounding of the line's own place.
        QVERIFY2(std::abs(origin.x()) <= 1 && std::abs(origin.y() - (540 - sc(325) / 2)) <= 1,
                 qPrintable(QStringLiteral("client at %1,%2").arg(origin.x()).arg(origin.y())));
        origin = QPoint(0, 540 - sc(325) / 2);
        const QColor ground = at(shot, origin, sc(100), sc(150));
        QCOMPARE(QColor(shot.pixel(5, 5)), ground);
        QCOMPARE(QColor(shot.pixel(1914, 1074)), ground);
        const QImage mascot = QImage(VARDINO_MASCOT_XPM).convertToFormat(QImage::Format_RGB32);
        const QRect drawn(sc(8), sc(8), sc(91) - sc(8), sc(127) - sc(8));
        int unlike = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb source = mascot.pixel(std::min(82, int((x + 0.5) * 83 / drawn.width())),
                                                 std::min(118, int((y + 0.5) * 119 / drawn.height()))) &
                                    0xffffff;
                const QColor c = at(shot, origin, drawn.x() + x, drawn.y() + y);
                unlike += source == Yellow ? c != ground : (c.rgb() & 0xffffff) != source;
            }
        QCOMPARE(unlike, 0);
    }

    // A settings portal that takes the call and never answers does not hold the
    // window: the text size is asked with a short limit (half a second), then the
    // window comes at its designed size. The bound catches a wait for D-Bus's own
    // 25 s limit, never a busy machine.
    void portalThatNeverAnswers()
    {
        desk.stopPortal();
        QTemporaryDir dir;
        const QString calls = dir.path() + "/calls";
        Child silent;
        QVERIFY(silent.start({"/usr/bin/python3", VARDINO_SILENT_PORTAL, calls}, desk.env(), dir.path(),
                             dir.path() + "/portal.log"));
        const bool owned = waitFor([&] { return readFile(calls).contains("owned"); }, ms(10000));
        QVERIFY2(owned, qPrintable("the silent portal did not take the name; log:\n" +
                                   QString::fromLocal8Bit(readFile(dir.path() + "/portal.log"))));
        QElapsedTimer clock;
        clock.start();
        prog = std::make_unique<WaylandProgram>(desk);
        const QString err = prog->start();
        const qint64 took = clock.elapsed();
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY2(readFile(calls).contains("text-scaling-factor"), "the program never asked the portal");
        QVERIFY2(took < ms(12000), qPrintable(QStringLiteral("the window took %1 ms").arg(took)));
        QPoint origin;
        shotWithLine(&origin);
        QVERIFY2(origin.x() >= 0, "the number line is not on the compositor's screen at its designed size");
        silent.stop();
    }

    // With no WAYLAND_DISPLAY, Qt looks for a compositor at the default socket,
    // wayland-0, when the session or QT_QPA_PLATFORM asks for Wayland: the display
    // check accepts what Qt accepts, and the window opens there.
    void defaultSocket_data()
    {
        QTest::addColumn<QStringList>("env");
        QTest::newRow("a Wayland session") << QStringList{"XDG_SESSION_TYPE=wayland"};
        QTest::newRow("Wayland asked of Qt") << QStringList{"QT_QPA_PLATFORM=wayland"};
    }
    void defaultSocket()
    {
        QFETCH(QStringList, env);
        const QString link = desk.runtimeDir() + "/wayland-0";
        QVERIFY(QFile::link(Socket, link));
        auto unlink = qScopeGuard([&] { QFile::remove(link); });
        prog = std::make_unique<WaylandProgram>(desk);
        const QString err = prog->start(env, false);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QPoint origin;
        shotWithLine(&origin);
        QVERIFY2(origin.x() >= 0, "the number line is not on the compositor's screen");
    }

    // The compositor goes away under the running program: it ends by itself, without
    // a crash, instead of waiting for a screen that will not come back. Last, since
    // it takes the compositor down.
    void compositorGoneEndsTheProgram()
    {
        prog = std::make_unique<WaylandProgram>(desk);
        const QString err = prog->start();
        QVERIFY2(err.isEmpty(), qPrintable(err));
        desk.stopCompositor();
        const int code = prog->waitExit(ms(10000));
        QVERIFY2(code >= 0, qPrintable("still running 10 s after the compositor went; log:\n" + prog->log()));
        QVERIFY2(code <= 128 || code >= 160,
                 qPrintable(QStringLiteral("ended by signal %1; log:\n").arg(code - 128) + prog->log()));
    }
};

REAL_TEST_MAIN(Wayland)
#include "tst_wayland.moc"
