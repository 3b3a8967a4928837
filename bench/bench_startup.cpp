// How long it takes from exec until the window is on screen, and how much memory
// the program needs, against a bare Qt Widgets window of the same size.
//
// Starts bare_window, vardino, bare_window --label (all beside this program) and
// any other builds of the program named on the command line
// in turn on a private Xvfb with its own session bus, each time measuring from
// the exec to the first moment the line's red shows at a few pixels of the
// screen (read each time the X server reports drawing in a window, so that the
// watching takes no processor time from the start it watches), the peak
// resident memory (wait4's ru_maxrss) and the CPU time. Prints
// the medians and Vardino's ratios to each of the others.
//
//   bench_startup [rounds] [--accessibility-bus] [--lesson FILE] [--against other-vardino]...
//     rounds: starts of each program, at least 5 (15); each other build of the
//     program (an earlier commit's, say) is started in the same rounds, and
//     Vardino's ratios to it printed too. --accessibility-bus runs the
//     accessibility bus beside the session bus, as a desktop does (GNOME starts
//     it, and so does the first GTK program): a toolkit's accessibility joins
//     it only when it runs. --lesson starts Vardino with the lesson FILE too, in
//     the same rounds, and prints the ratio of the start with it to the start
//     without; the lesson must keep the highest number at 20, so that the line's
//     red is seen where it is watched for.
#include "harness.h"
#include "vardino/layout_table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/damage.h>
#include <xcb/xcb.h>

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kScreenWidth = 1024, kScreenHeight = 768;
constexpr int kDefaultRounds = 15, kMinRounds = 5;
constexpr auto kShowTimeout = std::chrono::seconds(20);
// Without the X server's damage reports the screen is read at this interval.
constexpr auto kPollInterval = std::chrono::microseconds(500);

// Client positions inside the line's red, clear of its buttons: left of the first,
// under the row of buttons, right of the last. The bare window is red there too.
constexpr std::array<std::array<int, 2>, 3> kRedSpots{{{12, 188}, {350, 205}, {684, 188}}};

struct Sample {
    double ms = 0;
    double peakMiB = 0;
    double cpuMs = 0; // user and system time of the whole run
};

struct Target {
    const char* label;
    QByteArray path;
    QByteArray argument; // empty for none
    std::vector<Sample> samples;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The screen's pixels at the red spots, read from the root window.
class Screen {
public:
    explicit Screen(const QByteArray& display)
    {
        m_connection = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const int left = std::max(0, (kScreenWidth - kOuterWidth) / 2);
        const int top = std::max(0, (kScreenHeight - kOuterHeight) / 2);
        for (const auto& spot : kRedSpots)
            m_spots.push_back({left + spot[0], top + spot[1]});
        // Every new top-level window is told of, and drawing in it is then reported.
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (damage && damage->present) {
            free(xcb_damage_query_version_reply(
                m_connection,
                xcb_damage_query_version(m_connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr));
            const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
            m_reportsDrawing = !xcb_request_check(
                m_connection, xcb_change_window_attributes_checked(m_connection, m_root, XCB_CW_EVENT_MASK, &mask));
        }
    }
    ~Screen() { xcb_disconnect(m_connection); }
    bool usable() const { return xcb_connection_has_error(m_connection) == 0; }
    bool reportsDrawing() const { return m_reportsDrawing; }

    // Returns when a window was made or drawn in since the last call, or after
    // timeout. Events already read are drained first, so drawing after the
    // caller's last reading of the screen always ends the wait. Without damage
    // reports: a short sleep.
    void waitForDrawing(std::chrono::milliseconds timeout)
    {
        if (!m_reportsDrawing) {
            std::this_thread::sleep_for(kPollInterval);
            return;
        }
        if (!takeEvents()) {
            pollfd p{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            if (poll(&p, 1, int(timeout.count())) > 0)
                takeEvents();
        }
    }

    // Whether every spot is pure red. All requests go out before the first reply
    // is read, so one poll costs one round trip.
    bool red()
    {
        std::vector<xcb_get_image_cookie_t> cookies;
        for (const auto& [x, y] : m_spots)
            cookies.push_back(
                xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(x), int16_t(y), 1, 1, ~0u));
        bool all = true;
        for (auto cookie : cookies) {
            xcb_get_image_reply_t* reply = xcb_get_image_reply(m_connection, cookie, nullptr);
            if (!reply || xcb_get_image_data_length(reply) < 4) {
                all = false;
            } else {
                std::uint32_t pixel = 0;
                std::memcpy(&pixel, xcb_get_image_data(reply), 4);
                all = all && (pixel & 0xFFFFFF) == 0xFF0000;
            }
            free(reply);
        }
        return all;
    }

private:
    // Reads every queued event; a new top-level window gets its damage report.
    // Damage objects end with their windows. Returns whether anything came.
    bool takeEvents()
    {
        bool any = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7F) == XCB_CREATE_NOTIFY) {
                const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
                xcb_damage_create(m_connection, xcb_generate_id(m_connection), created->window,
                                  XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
                xcb_flush(m_connection);
            }
            // A window gone before its damage report was made answers with an error;
            // that, like every other event, just ends the wait.
            any = true;
            free(event);
        }
        return any;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    bool m_reportsDrawing = false;
    std::vector<std::array<int, 2>> m_spots;
};

// Waits up to timeout for pid to end; its resource use goes to usage.
bool Reap(pid_t pid, std::chrono::milliseconds timeout, rusage& usage)
{
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t r = wait4(pid, &status, WNOHANG, &usage);
        if (r == pid)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// One start: exec, wait for the red, let it settle, end it, read its peak memory.
// Returns false, with the reason in problem, when the window never showed.
bool StartOnce(Target& target, const std::vector<QByteArray>& env, const QByteArray& workDir, Screen& screen,
               QString& problem)
{
    std::vector<char*> ev;
    for (const QByteArray& e : env)
        ev.push_back(const_cast<char*>(e.constData()));
    ev.push_back(nullptr);
    char* argv[] = {const_cast<char*>(target.path.constData()),
                    target.argument.isEmpty() ? nullptr : const_cast<char*>(target.argument.constData()), nullptr};

    const auto started = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        problem = QStringLiteral("fork failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (pid == 0) {
        if (chdir(workDir.constData()) != 0)
            _exit(127);
        execve(argv[0], argv, ev.data());
        _exit(127);
    }
    bool shown = false;
    double elapsedMs = 0;
    while (Clock::now() - started < kShowTimeout) {
        if (screen.red()) {
            elapsedMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            shown = true;
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            problem = QStringLiteral("%1 ended before its window showed (status %2)")
                          .arg(QString::fromLocal8Bit(target.path))
                          .arg(status);
            return false;
        }
        screen.waitForDrawing(std::chrono::milliseconds(20));
    }
    // What the program does right after its first paint belongs to its start too.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, SIGTERM);
    rusage usage{};
    if (!Reap(pid, std::chrono::seconds(5), usage)) {
        kill(pid, SIGKILL);
        Reap(pid, std::chrono::seconds(5), usage);
    }
    if (!shown) {
        problem = QStringLiteral("%1 showed no red within %2 s")
                      .arg(QString::fromLocal8Bit(target.path))
                      .arg(std::chrono::duration_cast<std::chrono::seconds>(kShowTimeout).count());
        return false;
    }
    // The next start must not find this window's red still on the screen.
    const auto gone = Clock::now() + std::chrono::seconds(5);
    while (screen.red() && Clock::now() < gone)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto cpu = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    target.samples.push_back({elapsedMs, usage.ru_maxrss / 1024.0, cpu(usage.ru_utime) + cpu(usage.ru_stime)});
    return true;
}

// Starts a server that tells where it listens as one line on descriptor 3;
// returns that line, or an empty string when it did not within 10 s.
QByteArray StartServer(real::Child& server, const QStringList& argv, const QString& dir, const QString& log)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    const bool started = server.start(argv, {"PATH=" + qEnvironmentVariable("PATH")}, dir, log, fds[1]);
    close(fds[1]);
    QByteArray line;
    if (started) {
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline && poll(&p, 1, 100) >= 0) {
            if (!(p.revents & (POLLIN | POLLHUP)))
                continue;
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            line += c;
        }
    }
    close(fds[0]);
    return line;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rounds = kDefaultRounds;
    // Other builds of the program, started in the same rounds and set beside this one.
    std::vector<QString> against;
    bool accessibilityBus = false;
    QByteArray lesson;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lesson") == 0 && i + 1 < argc) {
            lesson = QFile::encodeName(QFileInfo(QFile::decodeName(argv[++i])).absoluteFilePath());
            continue;
        }
        if (std::strcmp(argv[i], "--against") == 0 && i + 1 < argc) {
            against.push_back(QFile::decodeName(argv[++i]));
            continue;
        }
        if (std::strcmp(argv[i], "--accessibility-bus") == 0) {
            accessibilityBus = true;
            continue;
        }
        char* end = nullptr;
        const long value = std::strtol(argv[i], &end, 10);
        if (*argv[i] == '\0' || *end != '\0' || value < kMinRounds || value > 1000) {
            std::fprintf(stderr,
                         "bench_startup: rounds must be a whole number from %d to 1000, not '%s'\n"
                         "usage: bench_startup [rounds] [--accessibility-bus] [--lesson FILE] [--against "
                         "other-vardino]...\n",
                         kMinRounds, argv[i]);
            return 2;
        }
        rounds = int(value);
    }
    const QString binDir = QCoreApplication::applicationDirPath();
    // The third, the bare window with one line of text, tells how much of the
    // difference any text makes.
    std::vector<Target> targets{Target{"bare Qt window", QFile::encodeName(binDir + "/bare_window"), {}, {}},
                                Target{"vardino", QFile::encodeName(binDir + "/vardino"), {}, {}},
                                Target{"bare + one label", QFile::encodeName(binDir + "/bare_window"), "--label", {}}};
    std::vector<QByteArray> labels;
    for (const QString& path : against)
        labels.push_back(QFile::encodeName(QFileInfo(path).fileName()).left(16));
    for (size_t k = 0; k < against.size(); ++k)
        targets.push_back(
            Target{labels[k].constData(), QFile::encodeName(QFileInfo(against[k]).absoluteFilePath()), {}, {}});
    const size_t withLesson = targets.size();
    if (!lesson.isEmpty())
        targets.push_back(Target{"vardino + lesson", QFile::encodeName(binDir + "/vardino"), lesson, {}});
    for (const Target& t : targets) {
        if (!QFileInfo(QFile::decodeName(t.path)).isExecutable()) {
            std::fprintf(stderr, "bench_startup: %s is missing; build it first\n", t.path.constData());
            return 1;
        }
    }

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fputs("bench_startup: no temporary folder\n", stderr);
        return 1;
    }
    real::Child xvfb, bus, launcher;
    const QByteArray number = StartServer(xvfb,
                                          {"Xvfb", "-displayfd", "3", "-screen", "0",
                                           QStringLiteral("%1x%2x24").arg(kScreenWidth).arg(kScreenHeight), "-nolisten",
                                           "tcp", "-noreset", "-br"},
                                          dir.path(), dir.path() + "/xvfb.log");
    if (number.isEmpty()) {
        std::fputs("bench_startup: cannot start Xvfb (is the package xvfb installed?)\n", stderr);
        return 1;
    }
    const QString display = ":" + QString::fromLatin1(number);
    // A session bus as on a desktop; without one, the first program would start one
    // of its own through dbus-launch and leave it behind.
    const QByteArray busAddress = StartServer(bus, {"dbus-daemon", "--session", "--nofork", "--print-address=3"},
                                              dir.path(), dir.path() + "/dbus.log");
    if (busAddress.isEmpty()) {
        std::fputs("bench_startup: cannot start a D-Bus session bus (is dbus-daemon installed?)\n", stderr);
        return 1;
    }
    Screen screen(display.toLatin1());
    if (!screen.usable()) {
        std::fprintf(stderr, "bench_startup: cannot reach Xvfb at %s\n", qPrintable(display));
        return 1;
    }
    QDir(dir.path()).mkpath("home");
    QDir(dir.path()).mkpath("run");
    QFile::setPermissions(dir.path() + "/run",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Both programs get the same plain environment: the display, the bus, a fresh
    // home, the default platform plugin.
    const std::vector<QByteArray> env{
        "DISPLAY=" + display.toLatin1(),
        "DBUS_SESSION_BUS_ADDRESS=" + busAddress,
        "HOME=" + QFile::encodeName(dir.path() + "/home"),
        "XDG_RUNTIME_DIR=" + QFile::encodeName(dir.path() + "/run"),
        "PATH=" + qgetenv("PATH"),
        "LANG=C.UTF-8",
    };
    const QByteArray workDir = QFile::encodeName(dir.path());
    if (accessibilityBus) {
        QStringList launcherEnv;
        for (const QByteArray& e : env)
            launcherEnv << QString::fromLocal8Bit(e);
        if (!launcher.start({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, launcherEnv, dir.path(),
                            dir.path() + "/atspi.log")) {
            std::fputs("bench_startup: cannot start the accessibility bus (is at-spi2-core installed?)\n", stderr);
            return 1;
        }
        const bool answers = real::waitFor(
            [&] {
                return !real::run({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                   "org.a11y.Bus.GetAddress"},
                                  launcherEnv, 5000)
                            .isNull();
            },
            10000);
        if (!answers) {
            std::fputs("bench_startup: the accessibility bus did not come up\n", stderr);
            return 1;
        }
    }

    // One start of each first, not counted: it brings the files into the page cache.
    // Then the order alternates round by round, so neither always goes first.
    QString problem;
    for (int round = -1; round < rounds; ++round) {
        for (size_t k = 0; k < targets.size(); ++k) {
            Target& target = targets[(round + 1 + k) % targets.size()];
            if (!StartOnce(target, env, workDir, screen, problem)) {
                std::fprintf(stderr, "bench_startup: %s\n", qPrintable(problem));
                return 1;
            }
            if (round < 0)
                target.samples.clear();
        }
    }

    std::printf("Start to the first frame showing the red, and peak resident memory\n");
    std::printf("(median of %d starts each, in turn, Xvfb %dx%d, %s%s):\n\n", rounds, kScreenWidth, kScreenHeight,
                screen.reportsDrawing() ? "the screen read when drawn on" : "the screen read every 0.5 ms",
                accessibilityBus ? ", the accessibility bus running" : "");
    std::printf("  %-16s %12s %16s %14s\n", "", "first frame", "peak memory", "CPU time");
    std::vector<double> time(targets.size()), memory(targets.size()), cpu(targets.size());
    for (size_t k = 0; k < targets.size(); ++k) {
        std::vector<double> ms, mib, cpuMs;
        for (const Sample& s : targets[k].samples) {
            ms.push_back(s.ms);
            mib.push_back(s.peakMiB);
            cpuMs.push_back(s.cpuMs);
        }
        time[k] = Median(ms);
        memory[k] = Median(mib);
        cpu[k] = Median(cpuMs);
        std::printf("  %-16s %9.1f ms %12.2f MiB %11.1f ms\n", targets[k].label, time[k], memory[k], cpu[k]);
    }
    // Three decimals: against a budget of 1.10, a ratio printed as 1.10 may be either side.
    const auto ratio = [&](const QByteArray& name, size_t k) {
        std::printf("  %-22s %12.3f %16.3f %14.3f\n", name.constData(), time[1] / time[k], memory[1] / memory[k],
                    cpu[1] / cpu[k]);
    };
    std::printf("\n  %-22s %12s %16s %14s\n", "ratio", "first frame", "peak memory", "CPU time");
    ratio("vardino / bare", 0);
    ratio("vardino / label", 2);
    for (size_t k = 3; k < targets.size(); ++k)
        if (k != withLesson || lesson.isEmpty())
            ratio("vardino / " + QByteArray(targets[k].label), k);
    if (!lesson.isEmpty())
        std::printf("  %-22s %12.3f %16.3f %14.3f\n", "with lesson / without", time[withLesson] / time[1],
                    memory[withLesson] / memory[1], cpu[withLesson] / cpu[1]);
    std::printf("\nThe CPU time (the whole run, 0.3 s idle after the first frame included) tells\n"
                "the same on a busy machine, where the first frame waits for other work too.\n");
    return 0;
}
