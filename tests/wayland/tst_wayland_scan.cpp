// Switch scanning on Wayland, with real input. A headless weston has no seat, so
// its windows never become active and nothing can be pressed; here weston runs
// with its X11 backend inside the harness's Xvfb instead. The program is a native
// Wayland client of that weston (WAYLAND_DISPLAY, no DISPLAY), and xdotool's keys
// and clicks on weston's X window reach it through weston's seat, whose keyboard
// focus makes the window active. What is offered is read from the accessibility
// bus, where the frame carries the words said for it ("da 5 a 9", "7"); where the
// window lies, from a screenshot of the X screen, weston's output being an X
// window there.
#include "realtest.h"
#include "scaled.h"
#include "scanning.h"
#include "tuio.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace real;

namespace {
constexpr QRgb Red = 0xff0000;
const QString Socket = QStringLiteral("vardino-scan");

int signedValue(const QString& text) { return text.startsWith('+') ? text.mid(1).toInt() : text.toInt(); }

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

// weston with its X11 backend, its output a window on the desktop's X screen,
// focused so that the keys typed on the desktop go to it. The output is a window
// of a fixed size rather than --fullscreen: a full-screen output waits, with no
// time-out, for the window manager to configure its window before weston goes on,
// and it was seen waiting for good with openbox.
class NestedWeston {
public:
    explicit NestedWeston(const Desktop& desk, QSize output = {1000, 700}, const QString& socket = Socket)
        : m_desk(desk), m_size(output), m_socket(socket)
    {
    }
    ~NestedWeston() { m_weston.stop(); }

    QString start()
    {
        // DISPLAY is for weston alone; its output lies whole on the X screen
        // (larger by openbox's frame around it), so the X screen's shots show
        // what it composes.
        if (!m_weston.start({"weston", "--backend=x11-backend.so", "--use-pixman",
                             "--width=" + QString::number(m_size.width()),
                             "--height=" + QString::number(m_size.height()), "--socket=" + m_socket, "--idle-time=0",
                             "--no-config"},
                            m_desk.env(), m_desk.dir(), logFile()))
            return "cannot start weston";
        QByteArray window;
        const bool up = waitFor(
            [&] {
                if (!m_weston.running())
                    return true;
                window = run({"xdotool", "search", "--classname", "^weston"}, m_desk.env(), ms(5000)).trimmed();
                return !window.isEmpty() && QFileInfo::exists(m_desk.dir() + "/run/" + m_socket);
            },
            ms(20000));
        if (!m_weston.running() || !up)
            return "weston's X window or its Wayland socket did not come up; log:\n" + log();
        m_window = QString::fromLatin1(window.split('\n').first());
        // The pointer off weston's output, so that weston's cursor does not cover
        // the number line.
        QString err;
        if (!m_desk.xdo({"windowfocus", "--sync", m_window}, &err) || !m_desk.xdo({"mousemove", "1", "1"}, &err))
            return "xdotool: " + err;
        return {};
    }

    // For a native Wayland client of this weston: no DISPLAY at all.
    QStringList clientEnv() const
    {
        QStringList env;
        for (const QString& kv : m_desk.env())
            if (!kv.startsWith("DISPLAY="))
                env << kv;
        return env << "WAYLAND_DISPLAY=" + m_socket << "QT_QPA_PLATFORM=wayland";
    }

    QSize size() const { return m_size; }
    // Where the output's top left lies on the X screen, as xdotool has weston's
    // window there.
    QPoint place() const
    {
        const QByteArray shell =
            run({"xdotool", "getwindowgeometry", "--shell", m_window}, m_desk.env(), ms(5000)).trimmed();
        QPoint at;
        for (const QByteArray& line : shell.split('\n')) {
            if (line.startsWith("X="))
                at.setX(line.mid(2).toInt());
            else if (line.startsWith("Y="))
                at.setY(line.mid(2).toInt());
        }
        return at;
    }

    QString logFile() const { return m_desk.dir() + "/weston.log"; }
    QString log() const { return QString::fromLocal8Bit(readFile(logFile())); }

private:
    const Desktop& m_desk;
    const QSize m_size;
    const QString m_socket;
    Child m_weston;
    QString m_window;
};

// One run of the program on that weston, read through the accessibility bus.
class ScanRun {
public:
    ScanRun(const Desktop& desk, const NestedWeston& weston) : m_desk(desk), m_weston(weston) {}
    ~ScanRun() { m_child.stop(ms(1000)); }

    // Starts the program and waits until its window is on the accessibility bus.
    QString start(const QStringList& arguments, const QStringList& extraEnv = {})
    {
        QStringList env = m_weston.clientEnv();
        for (QString& kv : env)
            if (kv.startsWith("HOME="))
                kv = "HOME=" + m_home.path();
        env << "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"
            << "QT_ACCESSIBILITY=1"
            << "SDL_AUDIODRIVER=dummy" << extraEnv;
        if (!m_child.start(QStringList{programPath()} << arguments, env, m_work.path(), m_tmp.path() + "/program.log"))
            return "cannot start " + programPath();
        // Azzera: a kiosk has no Chiudi.
        return waitForWindowOnBus(
            m_child, [this] { return tree(); }, QStringLiteral("Azzera"), [this] { return log(); });
    }

    // Ends the run; returns what a sanitizer reported in its output, if anything.
    QString end()
    {
        m_child.stop(ms(1000));
        return sanitizerReport(log());
    }

    // The accessible tree.
    Node tree(QString* error = nullptr) const
    {
        const QByteArray line = m_dump.ask(error);
        return line.isEmpty() ? Node{} : treeFromJson(line, error);
    }

    // What the program offers now ("" when nothing), read from the frame alone.
    QString offered(QString* error = nullptr) const
    {
        return QJsonDocument::fromJson(m_offer.ask(error)).object().value("offer").toString();
    }

    // The text of the showing field a screen reader calls name (null when none).
    static QString field(const Node& t, const QString& name)
    {
        const Node* n = Program::find(t, [&](const Node& n) { return n.role == "text" && n.name == name; });
        return n && n->showing() ? n->text : QString();
    }
    // What a tree shows offered ("" when nothing).
    static QString offer(const Node& t)
    {
        const Node* n = Program::find(t, isOffer);
        return n ? n->name : QString();
    }

    QString log() const { return QString::fromLocal8Bit(readFile(m_tmp.path() + "/program.log")); }
    int waitExit(int timeoutMs) { return m_child.waitExit(timeoutMs); }

private:
    const Desktop& m_desk;
    const NestedWeston& m_weston;
    Reader m_dump{m_desk, {VARDINO_ATSPI_DUMP, "--serve"}}, m_offer{m_desk, {VARDINO_ATSPI_OFFER}};
    QTemporaryDir m_home, m_work, m_tmp;
    Child m_child;
};
} // namespace

class WaylandScan : public QObject {
    Q_OBJECT

    Desktop desk;
    std::unique_ptr<NestedWeston> weston;
    std::unique_ptr<ScanRun> prog;
    QPoint origin{-1, -1}; // the window's client area on the X screen

    // The classroom's board: a second weston whose output is 1920 x 1080, in an X
    // screen of its own with room for openbox's frame; started by the first test
    // that asks for it.
    Desktop boardDesk;
    std::unique_ptr<NestedWeston> boardWeston;
    QString startBoard()
    {
        if (boardWeston)
            return {};
        QString err = boardDesk.start(2000, 1200);
        if (!err.isEmpty())
            return err;
        boardWeston = std::make_unique<NestedWeston>(boardDesk, QSize(1920, 1080), QStringLiteral("vardino-board"));
        err = boardWeston->start();
        if (!err.isEmpty())
            boardWeston.reset();
        return err;
    }

    // Where a finger and the X screen find a point of the designed client area:
    // in a window at 1, or full screen on a weston's output (the board's or the
    // 1000 x 700 one).
    struct Place {
        QSize window;
        Fit fit;
        QPoint screen; // the window's top left on the X screen
        Finger at(QPoint designed, int id = 1) const
        {
            const QPoint p = fit.point(designed);
            return {id, (p.x() + 0.5) / window.width(), (p.y() + 0.5) / window.height()};
        }
        QPoint onScreen(QPoint designed) const { return screen + fit.point(designed); }
    };
    Place place(bool fullScreen, bool onBoard) const
    {
        if (!fullScreen)
            return {QSize(740, 325), Fit(), origin};
        const NestedWeston& w = onBoard ? *boardWeston : *weston;
        return {w.size(), Fit(w.size()), w.place()};
    }
    static QString touchPlugin(int port) { return QStringLiteral("QT_QPA_GENERIC_PLUGINS=tuiotouch:udp=%1").arg(port); }

    QString offered() const { return prog->offered(); }

    QTemporaryDir lessons;
    QString lessonFile(const QString& name, const QByteArray& text)
    {
        QFile file(lessons.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            qFatal("cannot write the lesson %s", qPrintable(name));
        return file.fileName();
    }

    bool waitLabel(const QString& name, int timeoutMs = ms(8000)) const
    {
        return waitFor([&] { return ShowingLabels(prog->tree()).contains(name); }, timeoutMs);
    }

    // Answers the exercise at hand with two clicks on the line.
    bool answer(bool right) const
    {
        QString first, second;
        if (!waitFor([&] { return !(first = ScanRun::field(prog->tree(), "ENTRATA")).isEmpty(); }, ms(10000)) ||
            !click(pos::buttonCentre(first.toInt())) ||
            !waitFor([&] { return !(second = ScanRun::field(prog->tree(), "OPERATORE")).isEmpty(); }, ms(10000)))
            return false;
        const int result = first.toInt() + signedValue(second);
        return click(pos::buttonCentre(right ? result : (result == 0 ? 1 : result - 1)));
    }

    bool waitOffered(const std::function<bool(const QString&)>& want, int timeoutMs, QString* last) const
    {
        return real::waitOffered([this] { return offered(); }, want, timeoutMs, last);
    }
    bool waitNewOffer(const std::function<bool(const QString&)>& want, int timeoutMs, QString* last) const
    {
        return real::waitNewOffer([this] { return offered(); }, want, timeoutMs, last);
    }

    QString start(const QStringList& args, const QStringList& extraEnv = {}, bool onBoard = false)
    {
        QString err = onBoard ? startBoard() : QString();
        if (!err.isEmpty())
            return "the board's weston: " + err;
        prog = std::make_unique<ScanRun>(onBoard ? boardDesk : desk, onBoard ? *boardWeston : *weston);
        err = prog->start(args, extraEnv);
        if (!err.isEmpty())
            return err;
        QImage shot;
        // Full screen, the line is longer: the window is where the output is.
        const auto found = [&] {
            shot = (onBoard ? boardDesk : desk).shot();
            origin = clientOrigin(shot);
            return origin.x() >= 0;
        };
        const bool seen = args.contains(QStringLiteral("--fullscreen")) || waitFor(found, ms(10000));
        if (!seen)
            return QStringLiteral("the number line is not on the %1 x %2 screen; program log:\n%3\nweston log:\n%4")
                .arg(shot.width())
                .arg(shot.height())
                .arg(prog->log(), weston->log());
        // weston gives the new window its keyboard focus, which makes it active;
        // scanning waits while it is not.
        const bool active = waitFor([&] { return prog->tree().children.value(0).has("active"); }, ms(10000));
        if (!active)
            return "the window did not become active; weston log:\n" + weston->log();
        return {};
    }

    // The switch: Space, or a click on the mascot at the window's top left, far
    // from the line.
    bool press(const QString& how) const
    {
        if (how.startsWith("mouse"))
            return desk.xdo({"mousemove", QString::number(origin.x() + 30), QString::number(origin.y() + 30), "click",
                             how == "mouse 3" ? "3" : "1"});
        return desk.key(how);
    }

    // A click at client x, y of the window.
    bool click(const QPoint& at) const
    {
        return desk.xdo(
            {"mousemove", QString::number(origin.x() + at.x()), QString::number(origin.y() + at.y()), "click", "1"});
    }

    // Waits for the group that holds n (or n itself) to come up, presses, then for
    // n, presses.
    QString pick(int n, const QString& how) const
    {
        QString seen;
        if (!waitNewOffer([&](const QString& o) { return holds(o, n); }, ms(60000), &seen))
            return QStringLiteral("%1 was never offered, nor a group holding it (last offered '%2')").arg(n).arg(seen);
        if (seen != QString::number(n)) {
            const QString group = seen;
            if (!press(how))
                return "cannot press the switch";
            if (!waitOffered([&](const QString& o) { return kNumber.match(o).hasMatch() && holds(group, o.toInt()); },
                             ms(10000), &seen))
                return "after a press on '" + group + "' the offer is '" + seen + "', not a number of it";
            if (!waitNewOffer([&](const QString& o) { return o == QString::number(n); }, ms(30000), &seen))
                return QStringLiteral("%1 was not offered in '%2' (last offered '%3')").arg(n).arg(group, seen);
        }
        return press(how) ? QString() : QStringLiteral("cannot press the switch");
    }

    // Two switches, each press past the tremor window after the last.
    QString stepTo(int n, const QString& move = "space", const QString& pickWith = "Return") const
    {
        return real::stepTo([this] { return offered(); }, [this](const QString& how) { return press(how); }, n, move,
                            pickWith, 450);
    }

private slots:
    void initTestCase()
    {
        QString err = desk.start(1024, 768);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        weston = std::make_unique<NestedWeston>(desk);
        err = weston->start();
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

    void cleanupTestCase()
    {
        boardWeston.reset();
        boardDesk.stop();
        weston.reset();
        desk.stop();
    }

    // A whole exercise with the switch alone, on a Wayland window that weston
    // made active: the first number, then a right or wrong result, counted.
    void exerciseWithOneSwitch_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("right");
        QTest::newRow("Space, right") << "space" << true;
        QTest::newRow("mouse, right") << "mouse" << true;
        QTest::newRow("mouse, wrong") << "mouse" << false;
    }
    void exerciseWithOneSwitch()
    {
        QFETCH(QString, how);
        QFETCH(bool, right);
        QString err = start({scanOption()});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QString first;
        QVERIFY2(waitFor([&] { return !(first = ScanRun::field(prog->tree(), "ENTRATA")).isEmpty(); }, ms(10000)),
                 "ENTRATA not readable");
        // A press that a busy machine delivered after its step picks another
        // number: "riprova", nothing counted, and the first number is looked for
        // again. Three picks that all miss are a fault.
        QString second;
        for (int attempt = 1;; ++attempt) {
            err = pick(first.toInt(), how);
            QVERIFY2(err.isEmpty(), qPrintable(err));
            if (waitFor([&] { return !(second = ScanRun::field(prog->tree(), "OPERATORE")).isEmpty(); }, ms(15000)))
                break;
            QVERIFY2(attempt < 3, "the first number did not take in three picks: OPERATORE did not show");
            qWarning("the first number did not take; picking it again");
        }
        const int result = first.toInt() + signedValue(second);
        QVERIFY2(result >= 0 && result <= 20, qPrintable(first + " " + second));
        const int answer = right ? result : (result == 20 ? 19 : result + 1);
        err = pick(answer, how);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QString rights, wrongs;
        const bool counted = waitFor(
            [&] {
                const Node t = prog->tree();
                rights = ScanRun::field(t, "Risposte giuste");
                wrongs = ScanRun::field(t, "Risposte sbagliate");
                return rights.toInt() + wrongs.toInt() > 0;
            },
            ms(15000));
        QVERIFY2(counted, qPrintable("the result did not take: right " + rights + ", wrong " + wrongs));
        QCOMPARE(rights, right ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(wrongs, right ? QStringLiteral("0") : QStringLiteral("1"));
        // Scanning starts again at the groups.
        QString seen;
        QVERIFY2(waitOffered([](const QString& o) { return o == "da 0 a 4"; }, ms(30000), &seen), qPrintable(seen));
    }

    // Without --scan nothing is offered in the same active window: no frame in the
    // time of several default steps.
    void noFrameWithoutScan()
    {
        const QString err = start({});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QString seen;
        QVERIFY2(!waitOffered([](const QString& o) { return !o.isEmpty(); }, ms(5000), &seen),
                 qPrintable("offered without --scan: " + seen));
        // Nor a hidden frame in the window.
        const Node t = prog->tree();
        QVERIFY(!t.role.isEmpty());
        const Node* frame = Program::find(t, [](const Node& n) {
            return n.role != "push button" && n.role != "text" &&
                   (kGroup.match(n.name).hasMatch() || kNumber.match(n.name).hasMatch());
        });
        QVERIFY2(!frame, qPrintable("a frame named '" + (frame ? frame->name : QString()) + "' without --scan"));
    }

    // Touch through Qt's TUIO plugin on a Wayland window, in a window at 1 and
    // full screen on weston's 1000 x 700 output and on the board's 1920 x 1080:
    // full screen, the accessibility bus has the buttons at the factor and
    // centred; a tap presses the first number once; a second finger on the right
    // result while one is down, and a finger slid off it, press nothing; a tap on
    // it is judged.
    void touch_data()
    {
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<bool>("onBoard");
        QTest::newRow("window at 1") << false << false;
        QTest::newRow("full screen 1000 x 700") << true << false;
        QTest::newRow("full screen 1920 x 1080") << true << true;
    }
    void touch()
    {
        QFETCH(bool, fullScreen);
        QFETCH(bool, onBoard);
        const int port = freeUdpPort();
        QVERIFY(port);
        TuioSender finger(port);
        QVERIFY(finger.ok());
        QString err = start(fullScreen ? QStringList{QStringLiteral("--fullscreen")} : QStringList{},
                            {touchPlugin(port)}, onBoard);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        // Full screen, the window covers weston's output, where it lies whole:
        // what the bus reports is what a magnifier follows, and it shows that the
        // window has its full-screen size before a finger comes.
        const Place place = this->place(fullScreen, onBoard);
        if (fullScreen) {
            QString amiss;
            QVERIFY2(waitFor([&] { return (amiss = buttonsAmiss(prog->tree(), place.fit, {})).isEmpty(); }, ms(10000)),
                     qPrintable(amiss));
        }
        const auto at = [&](QPoint designed, int id = 1) { return place.at(designed, id); };
        const auto tap = [&](QPoint designed) { return finger.frame({at(designed)}) && finger.frame({}); };
        Node t;
        QVERIFY(waitFor([&] { return !ScanRun::field(t = prog->tree(), "ENTRATA").isEmpty(); }, ms(10000)));
        const int first = ScanRun::field(t, "ENTRATA").toInt();
        QVERIFY(tap(pos::buttonCentre(first)));
        QString second;
        QVERIFY2(waitFor([&] { return !(second = ScanRun::field(prog->tree(), "OPERATORE")).isEmpty(); }, ms(5000)),
                 "the tap did not press the first number");
        const int result = first + (second.startsWith('+') ? second.mid(1).toInt() : second.toInt());
        const QPoint on = pos::buttonCentre(result), ground(100, 150);
        QVERIFY(finger.frame({at(ground, 1)}));
        QVERIFY(finger.frame({at(ground, 1), at(on, 2)}));
        QVERIFY(finger.frame({at(ground, 1)}));
        QVERIFY(finger.frame({}));
        QVERIFY(finger.frame({at(on)}));
        for (int dy = 4; dy <= 40; dy += 4)
            QVERIFY(finger.frame({at(on + QPoint(0, dy))}));
        QVERIFY(finger.frame({}));
        QThread::msleep(1500);
        t = prog->tree();
        QCOMPARE(ScanRun::field(t, "Risposte giuste"), QStringLiteral("0"));
        QCOMPARE(ScanRun::field(t, "Risposte sbagliate"), QStringLiteral("0"));
        QCOMPARE(ScanRun::field(t, "OPERATORE"), second);
        QVERIFY(tap(on));
        QVERIFY(waitFor([&] { return ScanRun::field(prog->tree(), "Risposte giuste") == "1"; }, ms(10000)));
    }

    // A finger on Azzera makes it look pressed while it is down and as before once
    // it lifts, with no hover left where the touch was; the press resets the
    // counters. In a window at 1 and full screen on the board; a hover left behind
    // by the finger has been seen full screen only, as on X11.
    void pressedLookAndNoHover_data()
    {
        QTest::addColumn<bool>("onBoard");
        QTest::newRow("window at 1") << false;
        QTest::newRow("full screen 1920 x 1080") << true;
    }
    void pressedLookAndNoHover()
    {
        QFETCH(bool, onBoard);
        const int port = freeUdpPort();
        QVERIFY(port);
        TuioSender finger(port);
        QVERIFY(finger.ok());
        QString err =
            start(onBoard ? QStringList{QStringLiteral("--fullscreen")} : QStringList{}, {touchPlugin(port)}, onBoard);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const Place place = this->place(onBoard, onBoard);
        if (onBoard) {
            QString amiss;
            QVERIFY2(waitFor([&] { return (amiss = buttonsAmiss(prog->tree(), place.fit, {})).isEmpty(); }, ms(10000)),
                     qPrintable(amiss));
        }
        const Desktop& screen = onBoard ? boardDesk : desk;
        const QPoint face(624 + 8 + 88, 16 + 88 + 4), centre(624 + 56, 16 + 100); // Azzera's face, clear of its text
        const auto colour = [&](const QImage& shot) { return shot.pixelColor(place.onScreen(face)); };
        const QColor up = colour(screen.shot());
        QVERIFY(finger.frame({place.at(centre)}));
        QImage shot;
        QVERIFY2(screen.waitForShot([&](const QImage& s) { return colour(s) != up; }, ms(5000), &shot),
                 qPrintable("Azzera does not look pressed: " + hex(colour(shot))));
        QVERIFY(finger.frame({}));
        QVERIFY2(screen.waitForShot([&](const QImage& s) { return colour(s) == up; }, ms(5000), &shot),
                 qPrintable(QStringLiteral("Azzera is %1 after the finger lifted, not %2 as before")
                                .arg(hex(colour(shot)), hex(up))));
        QThread::msleep(300); // a hover drawn late would show by now
        QCOMPARE(hex(colour(screen.shot())), hex(up));
        QVERIFY(waitFor(
            [&] {
                const Node t = prog->tree();
                return ScanRun::field(t, "Risposte giuste") == "0" && ScanRun::field(t, "Risposte sbagliate") == "0";
            },
            ms(5000)));
    }

    // Under --scan a touch anywhere in the window is the switch, as the left
    // button is: with one switch it picks the group offered, with two
    // (--scan=steps) it moves the frame on. In a window at 1 and full screen on
    // the board.
    void touchIsTheSwitch_data()
    {
        QTest::addColumn<bool>("steps");
        QTest::addColumn<bool>("onBoard");
        QTest::newRow("one switch, window at 1") << false << false;
        QTest::newRow("one switch, full screen 1920 x 1080") << false << true;
        QTest::newRow("two switches, window at 1") << true << false;
        QTest::newRow("two switches, full screen 1920 x 1080") << true << true;
    }
    void touchIsTheSwitch()
    {
        QFETCH(bool, steps);
        QFETCH(bool, onBoard);
        const int port = freeUdpPort();
        QVERIFY(port);
        TuioSender finger(port);
        QVERIFY(finger.ok());
        QStringList args{steps ? QStringLiteral("--scan=steps") : scanOption()};
        if (onBoard)
            args << QStringLiteral("--fullscreen");
        QString err = start(args, {touchPlugin(port)}, onBoard);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const Place place = this->place(onBoard, onBoard);
        const QPoint ground(100, 150);
        QString seen;
        if (steps) {
            QVERIFY2(waitOffered([](const QString& o) { return o == "da 0 a 4"; }, ms(10000), &seen), qPrintable(seen));
            QThread::msleep(500); // past the tremor window
            QVERIFY(finger.frame({place.at(ground)}) && finger.frame({}));
            QVERIFY2(waitOffered([](const QString& o) { return o == "da 5 a 9"; }, ms(5000), &seen), qPrintable(seen));
            return;
        }
        // A group that has just come, so that the touch lands in its step.
        QVERIFY2(waitNewOffer([](const QString& o) { return kGroup.match(o).hasMatch(); }, ms(30000), &seen),
                 qPrintable(seen));
        const QString group = seen;
        QVERIFY(finger.frame({place.at(ground)}) && finger.frame({}));
        QVERIFY2(waitOffered([&](const QString& o) { return kNumber.match(o).hasMatch() && holds(group, o.toInt()); },
                             ms(10000), &seen),
                 qPrintable("after a touch on '" + group + "' the offer is '" + seen + "', not a number of it"));
    }

    // F11 through weston's seat takes the window full screen on the output and
    // back to where it was at 1: a finger finds the first number where the
    // factor puts it, then the result where it stands at 1.
    void f11()
    {
        const int port = freeUdpPort();
        QVERIFY(port);
        TuioSender finger(port);
        QString err = start({}, {QStringLiteral("QT_QPA_GENERIC_PLUGINS=tuiotouch:udp=%1").arg(port)});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const QPoint before = origin;
        const auto tap = [&](const Fit& fit, QSize window, QPoint designed) {
            const QPoint p = fit.point(designed);
            return finger.frame({{1, (p.x() + 0.5) / window.width(), (p.y() + 0.5) / window.height()}}) &&
                   finger.frame({});
        };
        Node t;
        QVERIFY(waitFor([&] { return !ScanRun::field(t = prog->tree(), "ENTRATA").isEmpty(); }, ms(10000)));
        const int first = ScanRun::field(t, "ENTRATA").toInt();
        QVERIFY(desk.key(QStringLiteral("F11")));
        // Full screen, the line no longer starts where it did at 1.
        QVERIFY(waitFor([&] { return clientOrigin(desk.shot()) != before; }, ms(10000)));
        QThread::msleep(300);
        QVERIFY(tap(Fit(QSize(1000, 700)), QSize(1000, 700), pos::buttonCentre(first)));
        QString second;
        QVERIFY2(waitFor([&] { return !(second = ScanRun::field(prog->tree(), "OPERATORE")).isEmpty(); }, ms(5000)),
                 "no first number where the factor puts it");
        QVERIFY(desk.key(QStringLiteral("F11")));
        QVERIFY(waitFor([&] { return clientOrigin(desk.shot()) == before; }, ms(10000)));
        QThread::msleep(300);
        const int result = first + (second.startsWith('+') ? second.mid(1).toInt() : second.toInt());
        QVERIFY(tap(Fit(), QSize(740, 325), pos::buttonCentre(result)));
        QVERIFY(waitFor([&] { return ScanRun::field(prog->tree(), "Risposte giuste") == "1"; }, ms(10000)));
    }

    // Two switches through weston's seat: Space moves the frame on, Enter picks;
    // nothing moves by itself.
    void exerciseWithTwoSwitches_data()
    {
        QTest::addColumn<QString>("move");
        QTest::addColumn<QString>("pickWith");
        QTest::newRow("keys") << "space"
                              << "Return";
        QTest::newRow("mouse buttons") << "mouse"
                                       << "mouse 3";
    }
    void exerciseWithTwoSwitches()
    {
        QFETCH(QString, move);
        QFETCH(QString, pickWith);
        QString err = start({"--scan=steps"});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QString seen;
        QVERIFY2(waitOffered([](const QString& o) { return o == "da 0 a 4"; }, ms(10000), &seen), qPrintable(seen));
        QThread::msleep(3500);
        QCOMPARE(offered(), QStringLiteral("da 0 a 4"));
        QString first;
        QVERIFY2(waitFor([&] { return !(first = ScanRun::field(prog->tree(), "ENTRATA")).isEmpty(); }, ms(10000)),
                 "ENTRATA not readable");
        err = stepTo(first.toInt(), move, pickWith);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QString second;
        QVERIFY2(waitFor([&] { return !(second = ScanRun::field(prog->tree(), "OPERATORE")).isEmpty(); }, ms(15000)),
                 "the first number did not take");
        err = stepTo(first.toInt() + signedValue(second), move, pickWith);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QString rights, wrongs;
        QVERIFY2(waitFor(
                     [&] {
                         const Node t = prog->tree();
                         rights = ScanRun::field(t, "Risposte giuste");
                         wrongs = ScanRun::field(t, "Risposte sbagliate");
                         return rights == "1";
                     },
                     ms(15000)),
                 qPrintable(QStringLiteral("%1 %2 %3: right results %4, wrong %5, offered '%6'")
                                .arg(first, second)
                                .arg(first.toInt() + signedValue(second))
                                .arg(rights, wrongs, offered())));
        QVERIFY2(waitOffered([](const QString& o) { return o == "da 0 a 4"; }, ms(30000), &seen), qPrintable(seen));
    }

    // --hold through weston's seat: a short press does nothing, a long one counts.
    void holdTime()
    {
        const QString err = start({"--scan=steps", "--hold=1"});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QString seen;
        QVERIFY2(waitOffered([](const QString& o) { return o == "da 0 a 4"; }, ms(10000), &seen), qPrintable(seen));
        QVERIFY(desk.xdo({"keydown", "space"}));
        QThread::msleep(150);
        QVERIFY(desk.xdo({"keyup", "space"}));
        QThread::msleep(ms(1500));
        QCOMPARE(offered(), QStringLiteral("da 0 a 4"));
        QVERIFY(desk.xdo({"keydown", "space"}));
        QThread::msleep(2500);
        QVERIFY(desk.xdo({"keyup", "space"}));
        QVERIFY2(waitOffered([](const QString& o) { return o == "da 5 a 9"; }, ms(10000), &seen), qPrintable(seen));
        QThread::msleep(ms(1500));
        QCOMPARE(offered(), QStringLiteral("da 5 a 9"));
    }

    // The helper types a highest number, and the focus stays in the field: Space
    // and Enter are still the pupil's switch, and type nothing there.
    void helperTypesThenSwitchPicks_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Space") << "space";
        QTest::newRow("Enter") << "Return";
    }
    void helperTypesThenSwitchPicks()
    {
        QFETCH(QString, how);
        QString err = start({"--scan=steps"});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY(click(pos::Edit5Inside));
        QVERIFY(desk.key("ctrl+a"));
        QVERIFY(desk.type("15"));
        QString highest;
        QVERIFY2(waitFor([&] { return (highest = ScanRun::field(prog->tree(), "Numero più alto")) == "15"; }, ms(5000)),
                 qPrintable("Numero più alto: " + highest));
        QString seen;
        QVERIFY2(waitOffered([](const QString& o) { return o == "da 0 a 4"; }, ms(10000), &seen), qPrintable(seen));
        // Space moves on, Enter picks the group: either way the frame moves.
        QVERIFY(press(how));
        const QString then = how == "space" ? "da 5 a 9" : "0";
        QVERIFY2(waitOffered([&](const QString& o) { return o == then; }, ms(10000), &seen), qPrintable(seen));
        QCOMPARE(ScanRun::field(prog->tree(), "Numero più alto"), QStringLiteral("15"));
    }

    // A click on the helper's controls does what it does without --scan.
    void exemptControls()
    {
        QString err = start({"--scan=steps"});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QString seen;
        QVERIFY2(waitOffered([](const QString& o) { return o == "da 0 a 4"; }, ms(10000), &seen), qPrintable(seen));
        // A wrong result, pressed as an assistive tool would, then Azzera (at 8, 88
        // in the score box at 624, 16).
        QString first, second, wrongs;
        QVERIFY2(waitFor([&] { return !(first = ScanRun::field(prog->tree(), "ENTRATA")).isEmpty(); }, ms(10000)),
                 "ENTRATA not readable");
        auto pressByAccessibility = [&](const QString& name) {
            return !run({"/usr/bin/python3", VARDINO_ATSPI_PRESS, name}, desk.env(), ms(15000)).isNull();
        };
        QVERIFY(pressByAccessibility(first));
        QVERIFY2(waitFor([&] { return !(second = ScanRun::field(prog->tree(), "OPERATORE")).isEmpty(); }, ms(15000)),
                 "the first number did not take");
        const int result = first.toInt() + signedValue(second);
        QVERIFY(pressByAccessibility(QString::number(result == 20 ? 19 : result + 1)));
        auto wrong = [&](const QString& want) {
            return waitFor([&] { return (wrongs = ScanRun::field(prog->tree(), "Risposte sbagliate")) == want; },
                           ms(15000));
        };
        QVERIFY2(wrong("1"), qPrintable("wrong results: " + wrongs));
        // Once the verdict is out, the frame waits at the first group again.
        QVERIFY2(waitOffered([](const QString& o) { return o == "da 0 a 4"; }, ms(30000), &seen), qPrintable(seen));
        QVERIFY(click(QPoint(624 + 8 + 48, 16 + 88 + 12)));
        QVERIFY2(wrong("0"), qPrintable("Azzera did not reset the counters: wrong results " + wrongs));
        QCOMPARE(offered(), QStringLiteral("da 0 a 4"));
        // Sottrazione (at 16, 48 in the operation's box at 512, 64).
        QVERIFY(click(QPoint(512 + 16 + 8, 64 + 48 + 8)));
        auto subtraction = [&] {
            const Node t = prog->tree();
            const Node* n =
                Program::find(t, [](const Node& n) { return n.role == "radio button" && n.name == "Sottrazione"; });
            return n && n->has("checked");
        };
        QVERIFY2(waitFor(subtraction, ms(5000)), "a click on Sottrazione did not choose it");
        QCOMPARE(offered(), QStringLiteral("da 0 a 4"));
    }

    // A teacher's lesson on Wayland, with real keys and clicks: three exercises to
    // the summary, one wrong; the locks, the progress, Esc and Azzera that change
    // nothing, the summary's counts and its wrong exercise, and Ancora.
    void lessonToSummary()
    {
        const QString lesson = lessonFile("tre.vardino", "titolo = Tre addizioni\nesercizi = 3\n");
        QString err = start({lesson});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const Node t = prog->tree();
        for (const char* name : {"Addizione", "Sottrazione", "Numero più alto", "Azzera"}) {
            const Node* n = Program::find(t, [&](const Node& n) { return n.name == name && n.role != "label"; });
            QVERIFY2(n && !n->has("enabled") && !n->has("sensitive"), name);
        }
        QVERIFY(waitLabel("Esercizio 1 di 3"));
        QVERIFY(answer(true));
        QVERIFY(waitLabel("Esercizio 2 di 3", ms(15000)));
        QVERIFY(desk.key("Escape"));
        QVERIFY(click(QPoint(624 + 8 + 48, 16 + 88 + 12))); // Azzera, disabled
        QThread::msleep(ms(500));
        QCOMPARE(ScanRun::field(prog->tree(), "Risposte giuste"), QString("1"));
        const QString first = ScanRun::field(prog->tree(), "ENTRATA");
        QVERIFY(answer(false));
        QVERIFY(waitLabel("Esercizio 3 di 3", ms(15000)));
        QVERIFY(answer(true));
        QVERIFY(waitLabel("Giuste: 2", ms(15000)));
        QVERIFY(waitLabel("Sbagliate: 1"));
        QVERIFY(waitLabel("Tre addizioni"));
        QVERIFY2(waitFor(
                     [&] {
                         return ShowingLabels(prog->tree())
                                    .filter(QRegularExpression("^" + first + " \\+ \\d+ = \\d+$"))
                                    .size() == 1;
                     },
                     ms(5000)),
                 qPrintable(ShowingLabels(prog->tree()).join(", ")));
        QVERIFY(click(QPoint(100 + 12 + 60, 28 + 204 + 18))); // Ancora
        QVERIFY(waitLabel("Esercizio 1 di 3"));
        QCOMPARE(ScanRun::field(prog->tree(), "Risposte giuste"), QString("0"));
        QCOMPARE(ScanRun::field(prog->tree(), "Risposte sbagliate"), QString("0"));
    }

    // The kiosk on Wayland: Alt+C ends nothing, Ctrl+Shift+Q ends the program with 0
    // (its full screen, scaled and centred, is the board's, tested with it). Alt+F4 is not tried here: the X server
    // hands it to openbox, which closes weston's own output window.
    void kiosk()
    {
        QString err = start({"--kiosk"});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY(desk.key("alt+c"));
        QThread::msleep(ms(1000));
        QVERIFY2(prog->waitExit(0) == -1, qPrintable("the kiosk ended: " + prog->log()));
        QVERIFY(desk.key("ctrl+shift+q"));
        QCOMPARE(prog->waitExit(ms(5000)), 0);
    }

    // Alt+C (Chiudi) ends the program by itself with 0, in a window and in full
    // screen; in the sanitizer build its leaks are then checked at its exit.
    void chiudiEnds_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("window") << QStringList{};
        QTest::newRow("fullscreen") << QStringList{"--fullscreen"};
    }
    void chiudiEnds()
    {
        QFETCH(QStringList, args);
        QString err = start(args);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY(desk.key("alt+c"));
        QCOMPARE(prog->waitExit(ms(5000)), 0);
    }

    // Two switches on a lesson's summary: its buttons offered, Ancora picked.
    void summaryScanned()
    {
        QString err = start({"--scan=steps", lessonFile("una.vardino", "esercizi = 1\n")});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QString seen, first, second;
        QVERIFY2(waitOffered([](const QString& o) { return o == "da 0 a 4"; }, ms(10000), &seen), qPrintable(seen));
        QVERIFY(waitFor([&] { return !(first = ScanRun::field(prog->tree(), "ENTRATA")).isEmpty(); }, ms(10000)));
        err = stepTo(first.toInt());
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY(waitFor([&] { return !(second = ScanRun::field(prog->tree(), "OPERATORE")).isEmpty(); }, ms(15000)));
        const int result = first.toInt() + signedValue(second);
        err = stepTo(result == 20 ? 19 : result + 1);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY2(waitOffered([](const QString& o) { return o == "Ancora"; }, ms(30000), &seen), qPrintable(seen));
        QThread::msleep(450);
        QVERIFY(press("space"));
        QVERIFY2(waitOffered([](const QString& o) { return o == "Chiudi"; }, ms(10000), &seen), qPrintable(seen));
        for (int i = 0; i < 4 && offered() != "Ancora"; ++i) {
            QThread::msleep(450);
            QVERIFY(press("space"));
            waitNewOffer([](const QString&) { return true; }, ms(5000), &seen);
        }
        QCOMPARE(offered(), QString("Ancora"));
        QThread::msleep(450);
        QVERIFY(press("Return"));
        QVERIFY(waitLabel("Esercizio 1 di 1", ms(15000)));
        QCOMPARE(ScanRun::field(prog->tree(), "Risposte sbagliate"), QString("0"));
        QVERIFY2(waitOffered([](const QString& o) { return o == "da 0 a 4"; }, ms(30000), &seen), qPrintable(seen));
    }
};

REAL_TEST_MAIN(WaylandScan)
#include "tst_wayland_scan.moc"
