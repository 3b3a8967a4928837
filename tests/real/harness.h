// The real-window harness: the built program in its own Xvfb with openbox,
// driven by xdotool, read back from screenshots and from the accessibility bus.
//
// Every process started here runs in its own process group and gets SIGKILL when
// the test process dies, and every wait is bounded.
#pragma once

#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <sys/types.h>

namespace real {

// How much slower the program under test may be (sanitizer builds): every
// timeout below is multiplied by it. VARDINO_REAL_SLOWDOWN overrides.
int slowdown();
int ms(int base); // base * slowdown()

// Polls cond every 25 ms until it holds or timeoutMs passes.
bool waitFor(const std::function<bool()>& cond, int timeoutMs);

// A child process in its own session and process group.
class Child {
public:
    Child() = default;
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Starts argv[0] (searched on PATH) with env (complete), in dir, stdout and
    // stderr to logFile. extraFd >= 0 is passed on as descriptor 3.
    bool start(const QStringList& argv, const QStringList& env, const QString& dir, const QString& logFile,
               int extraFd = -1);
    pid_t pid() const { return m_pid; }
    bool running();
    // Waits for the exit; returns the exit code, 128+signal, or -1 on time-out.
    int waitExit(int timeoutMs);
    // SIGTERM to the whole group, SIGKILL after graceMs, reaps the child.
    void stop(int graceMs = 1000);

private:
    pid_t m_pid = -1;
    int m_status = -1;
    bool m_reaped = false;
};

// Runs a short command to its end; returns stdout, or a null QByteArray on
// failure or time-out (the reason goes to *error when given).
QByteArray run(const QStringList& argv, const QStringList& env, int timeoutMs, QString* error = nullptr,
               const QByteArray& input = {});

// A whole desktop: Xvfb, openbox, a D-Bus session bus and the accessibility bus.
class Desktop {
public:
    Desktop() = default;
    ~Desktop();
    // Returns an empty string on success, else what went wrong.
    QString start(int width = 1024, int height = 768);
    void stop();

    QString display() const { return m_display; }
    QSize size() const { return {m_width, m_height}; }
    QStringList env() const; // for tools talking to this display and bus
    QString dir() const { return m_dir.path(); }

    QImage shot(QString* error = nullptr) const; // the whole root window
    // Takes screenshots until cond holds for one (true) or timeoutMs passes; the
    // last one goes to *last. What the accessibility bus reports may not be painted
    // yet, so every check of the screen after an action waits with this.
    bool waitForShot(const std::function<bool(const QImage&)>& cond, int timeoutMs, QImage* last = nullptr) const;

    // Adds a monitor as RandR 1.5 reports them (where the program's toolkit takes
    // its screens from): geometry in root-window pixels, primary or not. Empty
    // string on success, else what went wrong.
    QString addMonitor(const QString& name, const QRect& geometry, bool primary) const;
    // Turns the server's key auto-repeat on and reports whether it is on, so that
    // a held key arrives as a desktop sends it: repeated presses.
    bool autoRepeat() const;

    // xdotool on this display.
    bool xdo(const QStringList& args, QString* error = nullptr) const;
    bool key(const QString& keys) const; // "Tab", "shift+Tab", "alt+c" ...
    bool type(const QString& text) const;

    // Sets a property of the accessibility bus launcher's org.a11y.Status, as the
    // desktop does: "IsEnabled" (its toolkit-accessibility) or
    // "ScreenReaderEnabled" (its screen-reader switch). Empty string on success.
    QString setAccessibilityStatus(const QString& property, bool on) const;

private:
    QTemporaryDir m_dir;
    QString m_display;
    QString m_bus;
    int m_width = 0, m_height = 0;
    Child m_xvfb, m_openbox, m_dbus, m_atspi;
};

// One accessible object from the program's tree.
struct Node {
    QString role, name, text;
    QStringList states;
    QRect extents;  // screen coordinates, empty when not laid out
    int caret = -1; // caret offset of a text field
    QList<Node> children;
    bool has(const QString& state) const { return states.contains(state); }
    bool showing() const { return has(QStringLiteral("showing")); }
};

// The names of the labels of a tree that are showing, in the tree's order.
inline QStringList ShowingLabels(const Node& root)
{
    QStringList names;
    if (root.role == QLatin1String("label") && root.showing())
        names << root.name;
    for (const Node& child : root.children)
        names += ShowingLabels(child);
    return names;
}

// Server: SDL's driver and the way to the sound server come with start()'s extra
// environment.
enum class Audio { Dummy, Disk, Server };

// One run of the program on a desktop.
class Program {
public:
    explicit Program(Desktop& desk) : m_desk(desk) {}
    ~Program();

    // Starts the program with a fresh HOME and working directory and waits for
    // its main window and for its accessible tree. Empty string on success.
    // extraEnv ("NAME=value") is added to the program's environment.
    QString start(const QString& binary, Audio audio = Audio::Dummy, const QStringList& extraEnv = {});
    // Closes the window with Alt+F4 (a box on top is closed first), so that the
    // program ends by itself; a sanitizer's leak check runs only then. Returns the
    // exit code, or -1 when the program is still running.
    int quit();
    void kill();
    int waitExit(int timeoutMs) { return m_child.waitExit(timeoutMs); }
    bool running() { return m_child.running(); }

    // Whether the program is told to keep its accessibility on whatever the
    // desktop says; off, it waits for a screen reader to turn it on.
    bool accessibilityAlwaysOn = true;
    // Command-line arguments for the program (none unless set before start()).
    QStringList arguments;
    // The push button whose showing on the accessibility bus tells start() that the
    // window is up (a kiosk has no Chiudi).
    QString shownButton = QStringLiteral("Chiudi");

    QString home() const { return m_home.path(); }
    QString workDir() const { return m_work.path(); }
    QString audioFile() const;
    QString log() const;

    unsigned long window() const { return m_window; }
    QPoint clientOrigin() const { return m_origin; } // screen position of client 0,0
    QRect frame() const;                             // the window manager's frame
    // The client's place and size on the screen now, as the X server has them
    // (after a move, or in full screen); sets clientOrigin() to its top left.
    QRect locate();

    // Input, in client coordinates.
    bool click(int x, int y) const;
    bool move(int x, int y) const;
    // Raises and focuses the window, so that keys go to it.
    bool activate() const;

    // Screenshot of the root window; colour at client x, y of a shot.
    QImage shot() const { return m_desk.shot(); }
    bool waitForShot(const std::function<bool(const QImage&)>& cond, int timeoutMs, QImage* last = nullptr) const
    {
        return m_desk.waitForShot(cond, timeoutMs, last);
    }
    QColor at(const QImage& img, int x, int y) const;
    QImage client(const QImage& shot) const; // the client area alone

    // The accessible tree (null role when it could not be read).
    Node tree(QString* error = nullptr) const;
    // The showing object whose extents start at client x, y (role must match
    // when given); nullptr-like empty Node when none.
    static const Node* find(const Node& root, const std::function<bool(const Node&)>& pred);
    Node at(int x, int y, const QString& role = {}) const;
    QString textAt(int x, int y) const; // text of the field at client x, y
    Node focused() const;               // the focused control (role "" when none)
    // Identifies a control by the client position of its top-left corner.
    QPoint clientPos(const Node& n) const { return n.extents.topLeft() - m_origin; }

private:
    QByteArray treeJson(QString* error) const;
    QString stuckReport(); // where a program that shows nothing waits

    Desktop& m_desk;
    mutable std::unique_ptr<QProcess> m_reader; // atspi_dump.py --serve
    QTemporaryDir m_home, m_work, m_tmp;
    Child m_child;
    unsigned long m_window = 0;
    QPoint m_origin;
};

// An accessible tree as atspi_dump.py prints it (null role when json is no tree).
Node treeFromJson(const QByteArray& json, QString* error = nullptr);

// The PCM data of a WAV file (data chunk), for matching it in the recording.
QByteArray wavData(const QString& path);
QByteArray readFile(const QString& path);

} // namespace real
