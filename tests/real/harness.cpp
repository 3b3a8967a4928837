// The real-window harness: processes in their own groups under a guard, Xvfb with
// openbox, xdotool, screenshots and the accessibility bus.
#include "harness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef VARDINO_ATSPI_DUMP
#error "VARDINO_ATSPI_DUMP must name atspi_dump.py"
#endif

namespace real {

// Gives the factor by which the scaled timeouts grow. It is read from the environment at the first
// call and kept, so a later change of the variable has no effect. Unset, not a number, zero or
// negative all give 1.
int slowdown()
{
    static const int factor = [] {
        bool ok = false;
        const int v = qEnvironmentVariableIntValue("VARDINO_REAL_SLOWDOWN", &ok);
        return ok && v > 0 ? v : 1;
    }();
    return factor;
}

// Scales a timeout for slow machines: with a factor of 3, ms(2000) is 6000. Timeouts written
// without ms() stay the same on every machine.
int ms(int base) { return base * slowdown(); }

// Polls cond about every 25 ms. The condition is tested before the clock, so it runs at least once
// even with a timeout of 0, and a late success still counts. Time spent inside cond is not cut
// short: a condition that runs a slow tool can take the wait well past timeoutMs.
bool waitFor(const std::function<bool()>& cond, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (cond())
            return true;
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::msleep(25);
    }
}

// ---------------------------------------------------------------- guard

// A small process that outlives a crashed or killed test: it holds the process
// groups started here and kills them all when the test process goes away (its
// end of the pipe closes). Only async-signal-safe calls after fork().
namespace {
class Guard {
public:
    // The first call forks the guard process. The static object is destroyed at a normal exit,
    // which closes the pipe just as a crash would.
    static Guard& instance()
    {
        static Guard g;
        return g;
    }
    void add(pid_t group) { send('+', group); }
    void remove(pid_t group) { send('-', group); }

private:
    int m_fd = -1;
    pid_t m_pid = -1;
    Guard()
    {
        // Orphans of the groups started here (a bus launcher's buses) come back to
        // this process, so that stop() can reap them.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        // Close-on-exec matters here: a started program that inherited the write end would keep
        // the pipe open, and the guard would never see the test process go away.
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        const pid_t pid = fork();
        if (pid < 0) {
            close(fds[0]);
            close(fds[1]);
            return;
        }
        if (pid == 0) {
            // In a session of its own the guard is not hit by signals sent to the test's process
            // group, such as Ctrl+C in a terminal.
            setsid();
            // The guard's own copy of the write end must go, or its read() would never report the
            // end of the pipe.
            close(fds[1]);
            // Drops what else was inherited, so that the guard does not hold the test's other
            // files and pipes open. Descriptors 0 to 2 stay.
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != fds[0])
                    close(fd);
            watch(fds[0]);
        }
        close(fds[0]);
        m_fd = fds[1];
        m_pid = pid;
    }
    // Closing the pipe is what tells the guard to finish: it kills the groups still on its list
    // and exits. The wait reaps it, for at most 2 s; an error from waitpid() also counts as
    // finished, as there is nothing left to wait for.
    ~Guard()
    {
        if (m_fd >= 0)
            close(m_fd);
        if (m_pid > 0)
            waitFor([this] { return waitpid(m_pid, nullptr, WNOHANG) != 0; }, 2000);
    }
    [[noreturn]] static void watch(int fd)
    {
        // The list is a fixed array because memory must not be allocated after fork(). A 0 marks a
        // free slot, and a group that finds no free slot is not recorded.
        constexpr int Max = 256;
        pid_t groups[Max] = {};
        struct {
            char op;
            pid_t group;
        } msg;
        for (;;) {
            // Each message is far smaller than PIPE_BUF, so it is written in one piece and a read
            // gets one whole message. A result of 0 means that every write end is closed.
            const ssize_t n = read(fd, &msg, sizeof msg);
            if (n == ssize_t(sizeof msg)) {
                if (msg.op == '+') {
                    for (pid_t& g : groups)
                        if (g == 0) {
                            g = msg.group;
                            break;
                        }
                } else {
                    for (pid_t& g : groups)
                        if (g == msg.group)
                            g = 0;
                }
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            break; // the test process is gone
        }
        // Empty slots must be skipped: kill() with 0 would signal the guard's own group. A
        // negative number addresses the whole group, not just its leader.
        for (pid_t g : groups)
            if (g > 0)
                ::kill(-g, SIGKILL);
        _exit(0);
    }
    // The struct here must keep the same layout as the one in watch(), as its raw bytes go through
    // the pipe. Without a guard (pipe or fork failed) the call does nothing, and the children
    // simply run unguarded.
    void send(char op, pid_t group)
    {
        if (m_fd < 0)
            return;
        struct {
            char op;
            pid_t group;
        } msg{op, group};
        [[maybe_unused]] const ssize_t n = write(m_fd, &msg, sizeof msg);
    }
};
} // namespace

// ---------------------------------------------------------------- Child

Child::~Child() { stop(200); }

// Starts argv in a session of its own with exactly the environment env, output appended to logFile
// and, if extraFd is not negative, that descriptor as number 3. True means only that fork()
// worked: a failed chdir or execve shows up later as exit code 127. Call stop() before starting
// again, as the object keeps track of one process.
bool Child::start(const QStringList& argv, const QStringList& env, const QString& dir, const QString& logFile,
                  int extraFd)
{
    if (argv.isEmpty())
        return false;
    // A bare name is looked up in the PATH of the test process, not in the one within env. The
    // program still sees the name as given in argv[0].
    const QString exe = argv.first().contains('/') ? argv.first() : QStandardPaths::findExecutable(argv.first());
    if (exe.isEmpty())
        return false;
    // Everything the child needs is prepared before fork().
    std::vector<QByteArray> a, e;
    for (const QString& s : argv)
        a.push_back(s.toLocal8Bit());
    for (const QString& s : env)
        e.push_back(s.toLocal8Bit());
    // These pointers refer to the bytes held by a and e, which must stay alive and unchanged until
    // execve. Both lists end with a null pointer, as execve requires.
    std::vector<char*> av, ev;
    for (auto& s : a)
        av.push_back(s.data());
    av.push_back(nullptr);
    for (auto& s : e)
        ev.push_back(s.data());
    ev.push_back(nullptr);
    const QByteArray path = exe.toLocal8Bit();
    const QByteArray cwd = dir.toLocal8Bit();
    const QByteArray log = logFile.toLocal8Bit();
    const pid_t parent = getpid();
    // Fetched before the fork so that the guard is already running, and this process already a
    // subreaper, when the child comes into being.
    Guard& guard = Guard::instance();

    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // Makes the child the leader of a new group whose number is its pid. That is why stop()
        // and the guard can use the pid as the group number.
        setsid();
        // The kernel kills the child when the thread that forked it ends, so start() belongs on a
        // thread that lives as long as the child should. The signal is not sent for a parent that
        // died before this call; the getppid() check catches that case.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        // dup2() copies do not carry the close-on-exec flag, so 0, 1 and 2 survive execve while
        // the descriptors opened here are closed by it.
        const int out = open(log.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        if (in >= 0)
            dup2(in, 0);
        // Done after the standard descriptors, as one of the files opened above may itself have
        // got number 3. If extraFd is already 3, dup2() onto itself would leave close-on-exec set
        // and the program would find it closed, so the flag is cleared instead.
        if (extraFd >= 0) {
            if (extraFd == 3)
                fcntl(3, F_SETFD, 0);
            else
                dup2(extraFd, 3);
        }
        if (!cwd.isEmpty() && chdir(cwd.constData()) != 0)
            _exit(127);
        execve(path.constData(), av.data(), ev.data());
        // Reached only when execve fails. _exit() rather than exit(), so that the copy of the test
        // process runs none of its exit handlers or static destructors and flushes no buffered
        // output twice.
        _exit(127);
    }
    guard.add(pid);
    m_pid = pid;
    m_reaped = false;
    m_status = -1;
    return true;
}

// Asks without blocking, and reaps the child as a side effect. The call that first sees the end
// stores the status for waitExit(); later calls answer from m_reaped, since the pid may belong to
// another process by then.
bool Child::running()
{
    if (m_pid <= 0 || m_reaped)
        return false;
    int st = 0;
    const pid_t r = waitpid(m_pid, &st, WNOHANG);
    if (r == m_pid) {
        m_reaped = true;
        m_status = st;
        return false;
    }
    return r == 0;
}

// Returns the exit code, or 128 plus the signal number, so a child ended by SIGKILL (9) gives 137.
// The result is -1 if nothing was started, the time ran out, the status could not be had, or
// stop() has already cleared m_pid. With a timeout of 0 it just fetches the code of a child that
// has ended.
int Child::waitExit(int timeoutMs)
{
    if (m_pid <= 0)
        return -1;
    if (!waitFor([this] { return !running(); }, timeoutMs))
        return -1;
    if (!m_reaped)
        return -1;
    if (WIFEXITED(m_status))
        return WEXITSTATUS(m_status);
    if (WIFSIGNALED(m_status))
        return 128 + WTERMSIG(m_status);
    return -1;
}

// Asks with SIGTERM, waits graceMs for the leader, then forces the end with SIGKILL. It returns
// with m_pid cleared, so a second call, such as the one from the destructor, does nothing.
void Child::stop(int graceMs)
{
    if (m_pid <= 0)
        return;
    // A leader that ended by itself and was reaped may see its number reused, so
    // only a running one's group is signalled. The group outlives its leader when
    // the leader has children of its own (at-spi-bus-launcher's buses), so the
    // whole group is signalled.
    if (running()) {
        ::kill(-m_pid, SIGTERM);
        if (!waitFor([this] { return !running(); }, graceMs))
            ::kill(-m_pid, SIGKILL);
        waitFor([this] { return !running(); }, 2000);
        // Members other than the leader got SIGTERM too; this gives them a short moment more
        // before the final SIGKILL.
        QThread::msleep(20);
        ::kill(-m_pid, SIGKILL); // whatever else is left in the group
    }
    // Reap the group's orphans (this process is their subreaper).
    waitFor(
        [this] {
            siginfo_t info{};
            // waitid() returns 0 both when it has reaped a process and when none has ended yet, so
            // neither ends the wait. Only ECHILD says that no child of this group remains. Each
            // poll reaps at most one.
            if (waitid(P_PGID, id_t(m_pid), &info, WEXITED | WNOHANG) != 0)
                return errno == ECHILD;
            return false;
        },
        2000);
    // The guard has to forget the group here: the number may be reused later, and the guard would
    // then kill a stranger's group.
    Guard::instance().remove(m_pid);
    m_pid = -1;
}

// ---------------------------------------------------------------- run

QByteArray run(const QStringList& argv, const QStringList& env, int timeoutMs, QString* error, const QByteArray& input)
{
    QProcess p;
    QProcessEnvironment pe;
    // The tool gets only these variables, nothing from the test's own environment. Each entry is
    // split at its first '=', so A=b=c sets A to b=c. Entries with no name or no '=' are left out.
    for (const QString& kv : env) {
        const int eq = kv.indexOf('=');
        if (eq > 0)
            pe.insert(kv.left(eq), kv.mid(eq + 1));
    }
    p.setProcessEnvironment(pe);
    p.start(argv.first(), argv.mid(1));
    if (!p.waitForStarted(5000)) {
        if (error)
            *error = QStringLiteral("cannot start %1").arg(argv.first());
        return {};
    }
    if (!input.isEmpty())
        p.write(input);
    // Lets a tool that reads standard input see its end once the pending input has been written;
    // otherwise it could wait for more until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        if (error)
            *error = QStringLiteral("%1 timed out").arg(argv.join(' '));
        return {};
    }
    QByteArray out = p.readAllStandardOutput();
    // A crash or a non-zero exit code discards the output, so callers never take a failed tool's
    // partial output for a result.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("%1 failed (%2): %3")
                         .arg(argv.join(' '))
                         .arg(p.exitCode())
                         .arg(QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
        return {};
    }
    // Null means failure and empty means success without output. xdo() and others test isNull(),
    // so a tool that succeeds silently must not return a null array.
    if (out.isNull())
        out = QByteArray("");
    return out;
}

// ---------------------------------------------------------------- Desktop

// The numeric fields xwininfo reports for a window ("Width", "Absolute upper-left X", ...).
static QMap<QByteArray, int> windowInfo(const QString& id, const QStringList& env)
{
    QMap<QByteArray, int> fields;
    for (const QByteArray& line : run({"xwininfo", "-id", id}, env, 5000).split('\n')) {
        const QByteArray l = line.trimmed();
        // A line such as "Width: 740" gives the key "Width" and the value 740. Lines whose last
        // part is not a whole number are passed over, and a failed xwininfo leaves the map empty,
        // which callers handle through their default values.
        const qsizetype colon = l.lastIndexOf(':');
        bool ok = false;
        const int value = l.mid(colon + 1).trimmed().toInt(&ok);
        if (colon > 0 && ok)
            fields.insert(l.left(colon).trimmed(), value);
    }
    return fields;
}

// Whether the window manager has put the window into a frame of its own.
static bool reparented(unsigned long window, const QStringList& env)
{
    QByteArray root, parent;
    for (const QByteArray& line : run({"xwininfo", "-tree", "-id", QString::number(window)}, env, 5000).split('\n')) {
        const QByteArray l = line.trimmed();
        // 15 and 17 are the lengths of the two prefixes. The id is the first word after them; a
        // window title may follow it. If xwininfo fails, parent stays empty and the answer is no.
        if (l.startsWith("Root window id:"))
            root = l.mid(15).trimmed().split(' ').value(0);
        else if (l.startsWith("Parent window id:"))
            parent = l.mid(17).trimmed().split(' ').value(0);
    }
    return !parent.isEmpty() && parent != root;
}

static QStringList baseEnv()
{
    // The tools get a plain environment; nothing of the caller's desktop leaks in.
    QStringList env;
    // Variables that are not set are left out rather than passed on empty. The sanitizer options
    // go along so that instrumented programs run with the caller's settings.
    for (const char* name : {"PATH", "LANG", "LC_ALL", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (qEnvironmentVariableIsSet(name))
            env << QStringLiteral("%1=%2").arg(QString::fromLatin1(name), qEnvironmentVariable(name));
    }
    return env;
}

// Reads one line from fd, waiting at most timeoutMs.
static QByteArray readLine(int fd, int timeoutMs)
{
    QByteArray line;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        // Polls in slices of 50 ms so that the overall limit is checked often. An interrupted poll
        // is simply tried again.
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, 50);
        if (r < 0 && errno != EINTR)
            break;
        if (r <= 0)
            continue;
        char c;
        const ssize_t n = read(fd, &c, 1);
        // The end of the pipe means the writer has gone. This works only if the caller has closed
        // its own copy of the write end first. What was read up to then is returned, just as after
        // a timeout.
        if (n <= 0)
            break;
        if (c == '\n')
            return line;
        line.append(c);
    }
    return line.isEmpty() ? QByteArray() : line;
}

// Runs before the members are destroyed, so the servers end while their folder is still there.
Desktop::~Desktop() { stop(); }

// The environment for everything that runs on this desktop. Before start() has read the bus
// address the variable is left out, which is how dbus-daemon itself is started.
QStringList Desktop::env() const
{
    QStringList env = baseEnv();
    env << "HOME=" + m_dir.path() << "XDG_RUNTIME_DIR=" + m_dir.path() + "/run"
        << "DISPLAY=" + m_display;
    if (!m_bus.isEmpty())
        env << "DBUS_SESSION_BUS_ADDRESS=" + m_bus;
    return env;
}

// Returns an empty string when the desktop is ready, otherwise the reason. The order is fixed by
// what each part needs: the display first, then the bus, then the window manager and the
// accessibility launcher, which use both. After a failure the parts already started keep running
// until stop() or the destructor.
QString Desktop::start(int width, int height)
{
    if (!m_dir.isValid())
        return "no temporary folder";
    QDir(m_dir.path()).mkpath("run");
    // The XDG specification wants the runtime directory to be accessible to its owner alone, mode
    // 0700.
    QFile::setPermissions(m_dir.path() + "/run",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_width = width;
    m_height = height;

    // Xvfb picks a free display itself and tells its number on descriptor 3.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return "pipe failed";
    const QStringList xvfb{"Xvfb",      "-displayfd", "3",
                           "-screen",   "0",          QStringLiteral("%1x%2x24").arg(width).arg(height),
                           "-nolisten", "tcp",        "-noreset"};
    // Gets baseEnv(), not env(), as there is no display to name yet.
    const bool started = m_xvfb.start(xvfb, baseEnv(), m_dir.path(), m_dir.path() + "/xvfb.log", fds[1]);
    // With this copy closed only Xvfb holds the write end, so if it dies readLine() returns at
    // once instead of waiting out the limit.
    close(fds[1]);
    if (!started) {
        close(fds[0]);
        return "cannot start Xvfb";
    }
    const QByteArray number = readLine(fds[0], ms(10000));
    close(fds[0]);
    if (number.isEmpty())
        return "Xvfb did not report its display";
    m_display = ":" + QString::fromLatin1(number.trimmed());

    // The session bus, its address on descriptor 3.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return "pipe failed";
    // The result needs no check of its own: if the start fails, nobody holds the write end after
    // the close below, the address stays empty and the test for that reports it.
    m_dbus.start({"dbus-daemon", "--session", "--nofork", "--print-address=3"}, env(), m_dir.path(),
                 m_dir.path() + "/dbus.log", fds[1]);
    close(fds[1]);
    m_bus = QString::fromLatin1(readLine(fds[0], 10000).trimmed());
    close(fds[0]);
    if (m_bus.isEmpty())
        return "dbus-daemon did not report its address";

    // openbox claims the screen early in its start and runs its start-up command
    // at the end of it. A program mapped in between was seen, under load, never to
    // be taken in (no WM_STATE, not in the client list), so the desktop is ready
    // only once the command has run. Its log (with --debug) says what it did with
    // each window.
    const QString ready = m_dir.path() + "/openbox.ready";
    if (!m_openbox.start({"openbox", "--debug", "--startup", "touch '" + ready + "'"}, env(), m_dir.path(),
                         m_dir.path() + "/openbox.log"))
        return "cannot start openbox";
    if (!m_atspi.start({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, env(), m_dir.path(),
                       m_dir.path() + "/atspi.log"))
        return "cannot start at-spi-bus-launcher";

    // Ready when openbox has started and claimed the screen, and the accessibility
    // bus answers.
    const bool wm = waitFor(
        [this, &ready] {
            // The cheap file test comes first, so that no xprop is run until the start-up command
            // has.
            if (!QFile::exists(ready))
                return false;
            const QByteArray out = run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, env(), 5000);
            return out.contains("window id");
        },
        ms(20000));
    if (!wm)
        return "openbox did not come up";
    const bool bus = waitFor(
        [this] {
            // The address itself is not used; a reply without an error is enough to show that the
            // launcher answers.
            return !run({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                         "org.a11y.Bus.GetAddress"},
                        env(), 5000)
                        .isNull();
        },
        10000);
    if (!bus)
        return "the accessibility bus did not come up";
    return {};
}

// The reverse of the start order, so that the display and the bus are still there while the
// programs using them shut down.
void Desktop::stop()
{
    m_atspi.stop();
    m_openbox.stop();
    m_dbus.stop();
    m_xvfb.stop();
}

// Takes the whole screen, so its pixels are in screen coordinates. On failure the image is null,
// and converting a null image leaves it null. RGB32 gives every shot the same opaque format for
// comparing pixels.
QImage Desktop::shot(QString* error) const
{
    const QByteArray png = run({"import", "-window", "root", "png:-"}, env(), 15000, error);
    QImage img;
    if (!png.isEmpty())
        img.loadFromData(png, "PNG");
    return img.convertToFormat(QImage::Format_RGB32);
}

// cond is never called with a null image; a failed shot just leads to another try. last gets the
// final shot on failure too, for a message or a saved picture, and may be null.
bool Desktop::waitForShot(const std::function<bool(const QImage&)>& cond, int timeoutMs, QImage* last) const
{
    QImage img;
    const bool ok = waitFor(
        [&] {
            img = shot();
            return !img.isNull() && cond(img);
        },
        timeoutMs);
    if (last)
        *last = img;
    return ok;
}

QString Desktop::addMonitor(const QString& name, const QRect& geometry, bool primary) const
{
    // Physical size as at 96 pixels per inch.
    const int mmW = geometry.width() * 254 / 960, mmH = geometry.height() * 254 / 960;
    // 254/960 is 25.4 mm over 96 pixels in whole numbers, rounded down. A 1920 by 1080 monitor at
    // 0,0 becomes 508 by 285 mm, so the text is "1920/508x1080/285+0+0".
    const QString geom = QStringLiteral("%1/%2x%3/%4+%5+%6")
                             .arg(geometry.width())
                             .arg(mmW)
                             .arg(geometry.height())
                             .arg(mmH)
                             .arg(geometry.x())
                             .arg(geometry.y());
    QString error;
    if (run({"xrandr", "--setmonitor", (primary ? "*" : "") + name, geom, "none"}, env(), 5000, &error).isNull())
        return error;
    // Reads the list back, so that success means the monitor is really there with the wanted size
    // and place, not just that xrandr ended well.
    const QByteArray list = run({"xrandr", "--listmonitors"}, env(), 5000, &error);
    const QString want = QStringLiteral("%1%2 %3").arg(primary ? "*" : "", name, geom);
    if (!QString::fromLatin1(list).contains(want))
        return QStringLiteral("monitor %1 not listed by xrandr: %2").arg(want, QString::fromLatin1(list));
    return {};
}

bool Desktop::autoRepeat() const
{
    if (run({"xset", "r", "on"}, env(), 5000).isNull())
        return false;
    // Checks the setting in the server's own report. The two spaces are part of what xset prints.
    return run({"xset", "q"}, env(), 5000).contains("auto repeat:  on");
}

// Success is judged by the exit code alone, hence isNull() and not isEmpty(): most of these
// commands print nothing.
bool Desktop::xdo(const QStringList& args, QString* error) const
{
    return !run(QStringList{"xdotool"} + args, env(), 10000, error).isNull();
}

// --clearmodifiers lifts modifiers that are held down, so they do not mix with the keys sent, and
// restores them afterwards.
bool Desktop::key(const QString& keys) const { return xdo({"key", "--clearmodifiers", "--delay", "30", keys}); }

bool Desktop::type(const QString& text) const { return xdo({"type", "--delay", "60", text}); }

QString Desktop::setAccessibilityStatus(const QString& property, bool on) const
{
    QString error;
    const QByteArray out = run({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:" + property,
                                on ? "variant:boolean:true" : "variant:boolean:false"},
                               env(), 10000, &error);
    return out.isNull() ? "cannot set " + property + " on the accessibility bus: " + error : QString();
}

// ---------------------------------------------------------------- Program

Program::~Program()
{
    // The program goes first, then the accessibility reader. Closing the reader's input lets it
    // end by itself; it is killed if it has not done so within 2 s.
    kill();
    if (m_reader) {
        m_reader->closeWriteChannel();
        if (!m_reader->waitForFinished(2000))
            m_reader->kill();
        m_reader->waitForFinished(2000);
    }
}

QString Program::audioFile() const { return m_tmp.path() + "/audio.raw"; }

QString Program::log() const { return QString::fromLocal8Bit(readFile(m_tmp.path() + "/program.log")); }

// Returns an empty string once the program can be used, otherwise the reason with the log. Three
// waits follow each other: a visible window, its frame, which settles the origin that clicks and
// pixel tests count from, and the expected button on the accessibility bus. The desktop must have
// been started before.
QString Program::start(const QString& binary, Audio audio, const QStringList& extraEnv)
{
    if (!m_home.isValid() || !m_work.isValid() || !m_tmp.isValid())
        return "no temporary folders";
    QStringList env = baseEnv();
    // The program has a home of its own but shares the desktop's runtime folder, display and bus.
    // 25 is the length of "DBUS_SESSION_BUS_ADDRESS=", which is cut off to leave the address.
    env << "HOME=" + m_home.path() << "XDG_RUNTIME_DIR=" + m_desk.dir() + "/run"
        << "DISPLAY=" + m_desk.display()
        << "DBUS_SESSION_BUS_ADDRESS=" + m_desk.env().filter("DBUS_SESSION_BUS_ADDRESS=").value(0).mid(25)
        << "QT_QPA_PLATFORM=xcb";
    if (accessibilityAlwaysOn)
        env << "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"
            << "QT_ACCESSIBILITY=1";
    // SDL's disk driver writes the samples to the file that audioFile() names, and its dummy
    // driver discards them. For any other value no driver is set here.
    if (audio == Audio::Disk)
        env << "SDL_AUDIODRIVER=disk"
            << "SDL_DISKAUDIOFILE=" + audioFile();
    else if (audio == Audio::Dummy)
        env << "SDL_AUDIODRIVER=dummy";
    // What the test adds takes the place of the same variable from above.
    for (const QString& extra : extraEnv) {
        // The '=' belongs to the compared name, so that an extra LANG=C removes LANG=... but
        // leaves LANGUAGE=... alone.
        const QString name = extra.section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
        env.erase(std::remove_if(env.begin(), env.end(), [&](const QString& e) { return e.startsWith(name); }),
                  env.end());
    }
    env << extraEnv;
    if (!m_child.start(QStringList{binary} + arguments, env, m_work.path(), m_tmp.path() + "/program.log"))
        return "cannot start " + binary;

    // The main window; the "Qt Selection Owner" helper has another name. The
    // bound is past D-Bus's default 25 s reply limit: Qt waits that long, with
    // the window not yet mapped, for the accessibility registry's answer, and
    // then says so in the log.
    const bool found = waitFor(
        [this] {
            // A program that has ended will never show a window, so the wait stops early and the
            // check after it reports the exit code.
            if (!m_child.running())
                return true;
            const QByteArray out =
                run({"xdotool", "search", "--onlyvisible", "--name", "^Vardino$"}, m_desk.env(), 5000);
            const QList<QByteArray> ids = out.trimmed().split('\n');
            // The first id is taken if there are several. Empty output, as after a failed search,
            // converts to 0, which counts as not found.
            m_window = ids.value(0).trimmed().toULong();
            return m_window != 0;
        },
        ms(40000));
    if (!m_child.running())
        return QStringLiteral("the program ended (exit code %1) before showing its window; log:\n%2")
            .arg(m_child.waitExit(0))
            .arg(log());
    if (!found)
        return "the window did not appear; log:\n" + log() + stuckReport();

    // The client origin, once the window manager has framed the window.
    const bool framed = waitFor(
        [this] {
            const QMap<QByteArray, int> info = windowInfo(QString::number(m_window), m_desk.env());
            // The defaults of -1 make a failed xwininfo count as not framed yet, so the wait goes
            // on.
            const int x = info.value("Absolute upper-left X", -1), y = info.value("Absolute upper-left Y", -1);
            const int rx = info.value("Relative upper-left X", -1), ry = info.value("Relative upper-left Y", -1);
            m_origin = QPoint(x, y);
            // Reparented: the position relative to the parent is the frame's border,
            // or (a frame at the screen's 0,0) the parent is no longer the root.
            return x >= 0 && y >= 0 && (rx != x || ry != y || reparented(m_window, m_desk.env()));
        },
        ms(10000));
    if (!framed)
        return "the window was not framed by the window manager";

    // A visible window may still be missing from the accessibility tree. Waiting until the button
    // named by shownButton is showing means that tests can look up controls straight away. An
    // empty role means that no tree could be read.
    const bool accessible = waitFor(
        [this] {
            const Node t = tree();
            return !t.role.isEmpty() && Program::find(t, [this](const Node& n) {
                return n.role == "push button" && n.name == shownButton && n.showing();
            });
        },
        ms(15000));
    if (!accessible)
        return "the program did not show up on the accessibility bus; log:\n" + log() + stuckReport();
    return {};
}

// Where a program that shows nothing is: its threads' states and wait
// channels, a backtrace where gdb is at hand, its windows whether mapped or
// not, and what the accessibility bus launcher logged. Written to standard
// error, as Qt Test cuts a failure's message short.
QString Program::stuckReport()
{
    QString out =
        QStringLiteral("== where the program (pid %1) waits\nthreads (name, state, wait channel):").arg(m_child.pid());
    const QString proc = QStringLiteral("/proc/%1/task").arg(m_child.pid());
    for (const QString& task : QDir(proc).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray stat = readFile(proc + "/" + task + "/stat");
        // The thread name stands in parentheses and may itself contain spaces or ')', so the last
        // ')' is the one that ends it. In "12 (a) b) S 1" the state letter S is two places after
        // it.
        const int close = stat.lastIndexOf(')');
        out += QStringLiteral("\n  %1 %2 %3")
                   .arg(QString::fromLocal8Bit(readFile(proc + "/" + task + "/comm")).trimmed(),
                        close > 0 ? QString::fromLatin1(stat.mid(close + 2, 1)) : QStringLiteral("?"),
                        QString::fromLocal8Bit(readFile(proc + "/" + task + "/wchan")));
    }
    if (!QStandardPaths::findExecutable("gdb").isEmpty()) {
        const QByteArray bt =
            run({"gdb", "-nx", "-batch", "-p", QString::number(m_child.pid()), "-ex", "thread apply all bt 25"},
                m_desk.env(), 60000);
        QStringList frames;
        // gdb also prints loading messages; only the thread headings and the stack frames are
        // kept.
        for (const QByteArray& line : bt.split('\n'))
            if (line.startsWith('#') || line.startsWith("Thread "))
                frames << QString::fromLocal8Bit(line);
        out += "\nbacktrace:\n" + frames.join('\n');
    }
    const QString ids =
        QString::fromLatin1(run({"xdotool", "search", "--name", "^Vardino$"}, m_desk.env(), 5000).simplified());
    out += "\nwindows named Vardino, mapped or not: " + ids;
    // Whether the window manager took each in: its map state, the frame it sits
    // in and the frame's state, and what the window and the screen say of
    // desktops and state.
    for (const QString& id : ids.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        out += "\n-- window " + id + ":";
        for (const QByteArray& line : run({"xwininfo", "-id", id}, m_desk.env(), 5000).split('\n'))
            if (line.contains("Map State") || line.contains("Absolute upper-left") || line.contains("Width") ||
                line.contains("Height"))
                out += "\n  " + QString::fromLatin1(line.trimmed());
        const QByteArray tree = run({"xwininfo", "-tree", "-id", id}, m_desk.env(), 5000);
        for (const QByteArray& line : tree.split('\n'))
            if (line.contains("Parent window id")) {
                out += "\n  " + QString::fromLatin1(line.trimmed());
                // From "Parent window id: 0x400123 (has no name)" this takes "0x400123", which is
                // then asked for its own map state.
                const QByteArray parent = line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0);
                for (const QByteArray& p :
                     run({"xwininfo", "-id", QString::fromLatin1(parent)}, m_desk.env(), 5000).split('\n'))
                    if (p.contains("Map State"))
                        out += "\n  parent's " + QString::fromLatin1(p.trimmed());
            }
        out += "\n  " + QString::fromLatin1(run({"xprop", "-id", id, "WM_STATE", "_NET_WM_DESKTOP", "_NET_WM_STATE",
                                                 "WM_HINTS", "_NET_WM_WINDOW_TYPE"},
                                                m_desk.env(), 5000)
                                                .trimmed()
                                                .replace('\n', "\n  "));
    }
    out += "\nthe screen: " +
           QString::fromLatin1(run({"xprop", "-root", "_NET_NUMBER_OF_DESKTOPS", "_NET_CURRENT_DESKTOP",
                                    "_NET_CLIENT_LIST", "_NET_ACTIVE_WINDOW", "_NET_SUPPORTING_WM_CHECK"},
                                   m_desk.env(), 5000)
                                   .trimmed()
                                   .replace('\n', "\n  "));
    out += "\nthe window manager's log:\n" + QString::fromLocal8Bit(readFile(m_desk.dir() + "/openbox.log"));
    out += "\naccessibility bus launcher's log:\n" + QString::fromLocal8Bit(readFile(m_desk.dir() + "/atspi.log"));
    std::fprintf(stderr, "%s\n", qPrintable(out));
    return "\n(where it waits: on standard error)";
}

// Closes the program as a user would, with Alt+F4, and returns its exit code. It tries three
// times, since the first close may only bring up a box. Each try waits ms(2000), and -1 means that
// the program is still running after them all.
int Program::quit()
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!m_child.running())
            return m_child.waitExit(0);
        // After the first try the window manager's active window is the box, if any.
        if (attempt == 0)
            activate();
        m_desk.key("alt+F4");
        const int code = m_child.waitExit(ms(2000));
        if (code != -1)
            return code;
    }
    return -1;
}

// Ends the program without its usual close. The exit code is gone afterwards, as stop() clears the
// pid.
void Program::kill() { m_child.stop(ms(1000)); }

// Reads the client area anew and updates m_origin, from which move(), click(), client() and both
// at() functions count. Call it after the window has moved, or they go on using the old place. If
// xwininfo fails, all values are 0.
QRect Program::locate()
{
    const QMap<QByteArray, int> info = windowInfo(QString::number(m_window), m_desk.env());
    m_origin = QPoint(info.value("Absolute upper-left X"), info.value("Absolute upper-left Y"));
    return QRect(m_origin, QSize(info.value("Width"), info.value("Height")));
}

// Gives the outer rectangle with the title bar and borders, in screen coordinates. Unlike locate()
// it leaves m_origin alone.
QRect Program::frame() const
{
    // The frame is the window manager's parent window of the client.
    const QByteArray tree = run({"xwininfo", "-tree", "-id", QString::number(m_window)}, m_desk.env(), 5000);
    QByteArray parent;
    for (const QByteArray& line : tree.split('\n'))
        if (line.trimmed().startsWith("Parent window id:"))
            parent = line.trimmed().mid(17).trimmed().split(' ').value(0);
    const QMap<QByteArray, int> info = windowInfo(QString::fromLatin1(parent), m_desk.env());
    const int x = info.value("Absolute upper-left X"), y = info.value("Absolute upper-left Y");
    const int w = info.value("Width"), h = info.value("Height");
    return QRect(x, y, w, h);
}

// x and y count from the client area's corner: with the origin at 101,124, move(10, 20) puts the
// pointer at 111,144.
bool Program::move(int x, int y) const
{
    const QPoint p = m_origin + QPoint(x, y);
    return m_desk.xdo({"mousemove", QString::number(p.x()), QString::number(p.y())});
}

// Moving and clicking go into one xdotool call, so that the click follows the move directly.
// Button 1 is the left one.
bool Program::click(int x, int y) const
{
    const QPoint p = m_origin + QPoint(x, y);
    return m_desk.xdo({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
}

// --sync makes xdotool wait until the window is active, so keys sent next reach it.
bool Program::activate() const { return m_desk.xdo({"windowactivate", "--sync", QString::number(m_window)}); }

// img must be a shot of the whole screen, not the result of client(), since the origin is added
// here. A point outside the image gives an invalid colour.
QColor Program::at(const QImage& img, int x, int y) const
{
    const QPoint p = m_origin + QPoint(x, y);
    if (!img.valid(p))
        return {};
    return QColor(img.pixel(p));
}

// Cuts out a fixed 740 by 325 area at the origin, whatever size the window has at the moment.
QImage Program::client(const QImage& shot) const { return shot.copy(QRect(m_origin, QSize(740, 325))); }

// Builds a node and, by recursion, everything below it. Missing fields are tolerated: texts stay
// empty and the caret is -1. Extents are taken only with exactly four numbers, so [10,20,30,40] is
// a 30 by 40 rectangle at 10,20.
static Node toNode(const QJsonObject& o)
{
    Node n;
    n.role = o.value("role").toString();
    n.name = o.value("name").toString();
    n.text = o.value("text").toString();
    n.caret = o.value("caret").toInt(-1);
    for (const QJsonValue& s : o.value("states").toArray())
        n.states << s.toString();
    const QJsonArray e = o.value("extents").toArray();
    if (e.size() == 4)
        n.extents = QRect(e[0].toInt(), e[1].toInt(), e[2].toInt(), e[3].toInt());
    for (const QJsonValue& c : o.value("children").toArray())
        n.children << toNode(c.toObject());
    return n;
}

// Keeps one reader process across calls: each newline written to it asks for a tree, which comes
// back as one line of JSON. A reader that does not answer is replaced and asked once more. error
// may be left set by a first try although the second worked, so judge by whether the result is
// empty.
QByteArray Program::treeJson(QString* error) const
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!m_reader || m_reader->state() != QProcess::Running) {
            m_reader = std::make_unique<QProcess>();
            QProcessEnvironment pe;
            // Split at the first '=' only, as the bus address contains more of them.
            for (const QString& kv : m_desk.env())
                pe.insert(kv.section('=', 0, 0), kv.section('=', 1));
            m_reader->setProcessEnvironment(pe);
            m_reader->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            m_reader->start("/usr/bin/python3", {VARDINO_ATSPI_DUMP, "--serve"});
            if (!m_reader->waitForStarted(5000)) {
                if (error)
                    *error = "cannot start " VARDINO_ATSPI_DUMP;
                m_reader.reset();
                continue;
            }
        }
        m_reader->write("\n");
        QElapsedTimer t;
        t.start();
        // Also ends when the reader exits, so a crash does not cost the whole limit. A complete
        // line it wrote before exiting is still used below.
        while (!m_reader->canReadLine() && t.elapsed() < ms(15000) && m_reader->state() == QProcess::Running)
            m_reader->waitForReadyRead(100);
        if (m_reader->canReadLine()) {
            const QByteArray line = m_reader->readLine();
            // An error reported by the reader is passed on and not tried again. It is recognised
            // by the exact start of the line, without a space after the brace.
            if (line.startsWith("{\"error\"")) {
                if (error)
                    *error = QString::fromUtf8(line);
                return {};
            }
            return line;
        }
        if (error)
            *error = "the accessibility reader did not answer";
        // A reader that is merely slow must go as well: its late answer would otherwise be read as
        // the reply to the next request.
        m_reader->kill();
        m_reader->waitForFinished(2000);
        m_reader.reset();
    }
    return {};
}

// On failure the result is a default node, recognised by its empty role, and error says whether
// reading or parsing went wrong.
Node Program::tree(QString* error) const
{
    const QByteArray json = treeJson(error);
    if (json.isEmpty())
        return {};
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError) {
        if (error)
            *error = pe.errorString();
        return {};
    }
    return toNode(doc.object());
}

// Searches depth first, a parent before its children, and returns the first match. The pointer
// leads into root's own tree, so root must outlive it; do not pass a temporary and keep the
// result.
const Node* Program::find(const Node& root, const std::function<bool(const Node&)>& pred)
{
    if (pred(root))
        return &root;
    for (const Node& c : root.children)
        if (const Node* f = find(c, pred))
            return f;
    return nullptr;
}

// Finds a showing object whose top left corner is exactly at x, y of the client area. A container
// can share its corner with its first child and would be found first; role picks the right one.
// The node is returned as a copy because the tree ends with this call.
Node Program::at(int x, int y, const QString& role) const
{
    const Node t = tree();
    const QPoint p = m_origin + QPoint(x, y);
    const Node* n = find(t, [&](const Node& n) {
        return n.showing() && n.extents.topLeft() == p && (role.isEmpty() || n.role == role);
    });
    return n ? *n : Node{};
}

// An empty result means either an empty text field or none at that place.
QString Program::textAt(int x, int y) const { return at(x, y, "text").text; }

Node Program::focused() const
{
    const Node t = tree();
    // Containers report "focused" when the focus is inside them; the control is
    // the deepest focused object.
    const Node* best = nullptr;
    // A parent is visited before its children, so a focused child replaces its focused container.
    // The copy is made before the tree goes away; without any focused object the result is a
    // default node.
    std::function<void(const Node&)> walk = [&](const Node& n) {
        if (n.has("focused"))
            best = &n;
        for (const Node& c : n.children)
            walk(c);
    };
    walk(t);
    return best ? *best : Node{};
}

// Builds a tree from JSON at hand, without a running program. Unlike tree() it also refuses valid
// JSON whose top level is not an object.
Node treeFromJson(const QByteArray& json, QString* error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = pe.error != QJsonParseError::NoError ? pe.errorString() : QStringLiteral("not a tree");
        return {};
    }
    return toNode(doc.object());
}

// ---------------------------------------------------------------- files

QByteArray readFile(const QString& path)
{
    // A file that cannot be opened gives an empty result, without an error, so it looks the same
    // as an empty file.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Returns the raw samples of the first "data" chunk, or nothing if the file is not RIFF/WAVE or
// has no such chunk. Other chunks are stepped over, so the header need not have a fixed size.
QByteArray wavData(const QString& path)
{
    const QByteArray all = readFile(path);
    if (all.size() < 12 || !all.startsWith("RIFF") || all.mid(8, 4) != "WAVE")
        return {};
    qsizetype pos = 12;
    while (pos + 8 <= all.size()) {
        const QByteArray id = all.mid(pos, 4);
        const auto* p = reinterpret_cast<const unsigned char*>(all.constData() + pos + 4);
        // The length is little-endian: bytes 10 27 00 00 (hex) are 10000. The top byte is widened
        // first, since shifting a value of 128 or more by 24 would not fit into an int.
        const quint32 len = p[0] | (p[1] << 8) | (p[2] << 16) | (quint32(p[3]) << 24);
        // If the length goes past the end of the file, as in a recording that was cut off, mid()
        // returns what is there.
        if (id == "data")
            return all.mid(pos + 8, len);
        // Chunks start at even offsets, so an odd length is followed by a padding byte: a chunk of
        // 5 bytes takes 8 + 5 + 1 = 14.
        pos += 8 + len + (len & 1);
    }
    return {};
}

} // namespace real
