// Shared bits of the real-window tests: the program's path from the command
// line, and checks that report what was seen.
#pragma once

#include "harness.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QTest>

namespace real {

// Set by REAL_TEST_MAIN from the first command-line argument.
inline QString& programPath()
{
    static QString path;
    return path;
}

inline bool isColour(const QColor& c, QRgb rgb) { return c.isValid() && (c.rgb() & 0xffffff) == (rgb & 0xffffff); }
inline QString hex(const QColor& c) { return c.isValid() ? c.name() : QStringLiteral("(off screen)"); }

// Pixels of colour rgb inside a client rectangle of a shot.
inline QList<QPoint> pixelsOf(const Program& p, const QImage& shot, const QRect& r, QRgb rgb)
{
    QList<QPoint> found;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (isColour(p.at(shot, x, y), rgb))
                found << QPoint(x, y);
    return found;
}

inline QString describe(const QList<QPoint>& pts)
{
    QStringList s;
    for (int i = 0; i < pts.size() && i < 5; ++i)
        s << QStringLiteral("(%1,%2)").arg(pts[i].x()).arg(pts[i].y());
    return QStringLiteral("%1 pixels, e.g. %2").arg(pts.size()).arg(s.join(' '));
}

// Client positions of the controls the tests read.
namespace pos {
inline const QPoint Edit1(272, 56), Edit4(272, 96), Edit2(632, 72), Edit3(688, 72), Edit5(536, 24);
inline const QPoint Edit5Inside(536 + 40, 24 + 12);
inline const QRect Faces(624 + 40, 16 + 8, 32, 32);
inline int button(int n) { return 16 + 32 * n; } // left edge of number button n
inline QPoint buttonCentre(int n) { return {16 + 32 * n + 12, 176 + 12}; }
} // namespace pos

// The drill as the accessibility bus shows it, from one reading of the tree.
struct DrillState {
    bool ok = false;
    QString first, second, right, wrong, highest;
    bool secondShowing = false, operatoreShowing = false;
    QString focusRole, focusName;
    QString describe() const
    {
        return QStringLiteral("Edit1 \"%1\", Edit4 \"%2\"%3, OPERATORE %4, Edit2 \"%5\", Edit3 \"%6\", Edit5 \"%7\", "
                              "focus %8 \"%9\"")
            .arg(first, second, secondShowing ? " shown" : " hidden", operatoreShowing ? "shown" : "hidden", right,
                 wrong, highest, focusRole, focusName);
    }
};

inline DrillState drillState(const Program& p)
{
    DrillState s;
    const Node t = p.tree();
    if (t.role.isEmpty())
        return s;
    std::function<void(const Node&)> walk = [&](const Node& n) {
        const QPoint at = p.clientPos(n);
        if (n.role == "text") {
            if (n.showing() && at == pos::Edit1)
                s.first = n.text;
            else if (n.showing() && at == pos::Edit2)
                s.right = n.text;
            else if (n.showing() && at == pos::Edit3)
                s.wrong = n.text;
            else if (n.showing() && at == pos::Edit5)
                s.highest = n.text;
            else if (!n.showing() || at == pos::Edit4) {
                s.second = n.text;
                s.secondShowing = n.showing();
            }
        }
        if (n.role == "label" && n.name == "OPERATORE")
            s.operatoreShowing = n.showing();
        if (n.has("focused")) {
            s.focusRole = n.role;
            s.focusName = n.name;
        }
        for (const Node& c : n.children)
            walk(c);
    };
    walk(t);
    s.ok = !s.first.isNull() && !s.right.isNull() && !s.wrong.isNull();
    return s;
}

// Waits until the drill state satisfies cond; the last state read goes to *last.
inline bool waitState(const Program& p, const std::function<bool(const DrillState&)>& cond, int timeoutMs,
                      DrillState* last = nullptr)
{
    DrillState s;
    const bool ok = waitFor(
        [&] {
            s = drillState(p);
            return s.ok && cond(s);
        },
        timeoutMs);
    if (last)
        *last = s;
    return ok;
}

// Types a new highest number into Edit5 (replacing what is there) and waits
// until the field shows expected. On failure it says which step failed, what the
// field then held and which window had the keyboard.
inline bool setHighest(const Program& p, const Desktop& d, const QString& text, const QString& expected)
{
    const char* step = !p.click(pos::Edit5Inside.x(), pos::Edit5Inside.y()) ? "clicking in it"
                       : !d.key("ctrl+a")                                   ? "pressing ctrl+a"
                       : !d.type(text)                                      ? "typing"
                                                                            : nullptr;
    DrillState s;
    if (!step && waitState(
                     p, [&](const DrillState& s) { return s.highest == expected; }, ms(5000), &s))
        return true;
    if (step)
        s = drillState(p);
    const QByteArray active = run({QStringLiteral("xdotool"), QStringLiteral("getactivewindow")}, d.env(), 5000);
    qWarning().noquote()
        << QStringLiteral(
               "typing '%1' in Numero più alto for '%2' failed%3; then: %4; active window %5, the program's %6")
               .arg(text, expected, step ? QStringLiteral(" at ") + QLatin1String(step) : QString(), s.describe(),
                    QString::fromLatin1(active.trimmed()), QString::number(p.window()));
    return false;
}

// Number line markers seen on a screenshot: the n whose shaft centre
// (x 28+32n, y 246) shows rgb.
inline QList<int> markersOf(const Program& p, const QImage& shot, QRgb rgb)
{
    QList<int> found;
    for (int n = 0; n <= 20; ++n)
        if (isColour(p.at(shot, 28 + 32 * n, 246), rgb))
            found << n;
    return found;
}

inline QString faceOf(const Program& p, const QImage& shot)
{
    const bool yellow = !pixelsOf(p, shot, pos::Faces, 0xffff00).isEmpty();
    const bool red = !pixelsOf(p, shot, pos::Faces, 0xff0000).isEmpty();
    return !yellow ? QStringLiteral("none") : red ? QStringLiteral("happy") : QStringLiteral("sad");
}

// Waits until check finds nothing amiss on a screenshot (it returns what differs,
// "" when all agrees). Returns what the last screenshot showed amiss, "" when the
// screen came to agree in time.
inline QString untilScreen(const Program& p, const std::function<QString(const QImage&)>& check, int timeoutMs)
{
    QString problem = QStringLiteral("no screenshot");
    p.waitForShot([&](const QImage& shot) { return (problem = check(shot)).isEmpty(); }, timeoutMs);
    return problem;
}

// What differs from the markers of colour rgb under exactly the numbers expected.
inline QString markersAmiss(const Program& p, const QImage& shot, QRgb rgb, const QList<int>& expected)
{
    const QList<int> seen = markersOf(p, shot, rgb);
    if (seen == expected)
        return {};
    auto list = [](const QList<int>& l) {
        QStringList s;
        for (int n : l)
            s << QString::number(n);
        return "{" + s.join(',') + "}";
    };
    return QStringLiteral("markers of %1 under %2, expected %3").arg(QColor(rgb).name(), list(seen), list(expected));
}

// Waits until the screen shows the markers of colour rgb under exactly the numbers
// expected; returns what it showed instead, "" when it agreed in time.
inline QString untilMarkers(const Program& p, QRgb rgb, const QList<int>& expected, int timeoutMs)
{
    return untilScreen(
        p, [&](const QImage& shot) { return markersAmiss(p, shot, rgb, expected); }, timeoutMs);
}

// Which cue the sound device last played ("" when none): the recording starts
// with that file's samples.
// The device may hand out a buffer of silence before the cue's samples, so
// leading zero samples are skipped on both sides.
inline QByteArray afterSilence(const QByteArray& pcm)
{
    qsizetype i = 0;
    while (i + 1 < pcm.size() && pcm[i] == 0 && pcm[i + 1] == 0)
        i += 2;
    return pcm.mid(i);
}

inline QString lastCue(const Program& p)
{
    const QByteArray rec = afterSilence(readFile(p.audioFile()));
    if (rec.size() < 2048)
        return {};
    const QString dir = QFileInfo(programPath()).absolutePath();
    for (const char* cue : {"bene", "male", "riprova"}) {
        const QByteArray pcm = afterSilence(wavData(dir + "/" + cue + ".wav"));
        if (!pcm.isEmpty() && rec.startsWith(pcm.left(2048)))
            return QString::fromLatin1(cue);
    }
    return QStringLiteral("unknown");
}

// A program's whole output when a sanitizer reported in it, otherwise empty.
inline QString sanitizerReport(const QString& log)
{
    for (const char* mark : {"runtime error:", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer"})
        if (log.contains(QLatin1String(mark)))
            return log;
    return {};
}

// Waits until a program started as child shows the push button named button on
// the accessibility bus (tree reads the bus): empty then, otherwise what went
// wrong, with the program's log.
inline QString waitForWindowOnBus(Child& child, const std::function<Node()>& tree, const QString& button,
                                  const std::function<QString()>& log)
{
    const bool up = waitFor(
        [&] {
            if (!child.running())
                return true;
            return Program::find(tree(), [&](const Node& n) {
                       return n.role == "push button" && n.name == button && n.showing();
                   }) != nullptr;
        },
        ms(40000)); // past D-Bus's 25 s reply limit, which Qt may wait out for the registry
    if (!child.running())
        return QStringLiteral("the program ended (exit code %1); log:\n%2").arg(child.waitExit(0)).arg(log());
    if (!up)
        return "the window did not show up on the accessibility bus; log:\n" + log();
    return {};
}

// Ends a program run; returns what a sanitizer reported in its output, if anything.
// The program is closed as a pupil would close it, so that a leak report comes too.
inline QString endRun(std::unique_ptr<Program>& prog)
{
    if (!prog)
        return {};
    prog->quit();
    prog->kill();
    const QString log = prog->log();
    prog.reset();
    return sanitizerReport(log);
}

// A desktop for the whole test class and a freshly started program for every
// test; each test ends by checking the program's output for sanitizer reports.
class FreshProgramEachTest : public QObject {
    Q_OBJECT
public:
    explicit FreshProgramEachTest(Audio audio, QSize screen = QSize(1024, 768)) : FAudio(audio), FScreen(screen) {}

protected:
    Desktop desk;
    std::unique_ptr<Program> prog;

    // The focused control as "role:name", as the accessibility bus shows it.
    QString focus() const
    {
        const Node f = prog->focused();
        return f.role + ":" + f.name;
    }

    bool clickNumber(int n) const { return prog->click(pos::buttonCentre(n).x(), pos::buttonCentre(n).y()); }

    // Phase 1 with the first operand found: clicks it and waits for the second operand.
    bool findFirst(DrillState* s)
    {
        if (!waitState(
                *prog, [](const DrillState& s) { return !s.first.isEmpty() && !s.operatoreShowing; }, ms(5000), s))
            return false;
        if (!clickNumber(s->first.toInt()))
            return false;
        return waitState(
            *prog, [](const DrillState& s) { return s.operatoreShowing && s.secondShowing; }, ms(5000), s);
    }

private slots:
    void initTestCase()
    {
        const QString err = desk.start(FScreen.width(), FScreen.height());
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }

    void init()
    {
        prog = std::make_unique<Program>(desk);
        const QString err = prog->start(programPath(), FAudio);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY(prog->activate());
    }

    void cleanup()
    {
        const QString report = endRun(prog);
        QVERIFY2(report.isEmpty(), qPrintable("sanitizer report from the program:\n" + report));
    }

    void cleanupTestCase() { desk.stop(); }

private:
    Audio FAudio;
    QSize FScreen;
};

} // namespace real

// The first argument is the program under test; the rest go to Qt Test.
#define REAL_TEST_MAIN(TestClass)                                                                                      \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        if (argc < 2 || argv[1][0] == '-') {                                                                           \
            fprintf(stderr, "usage: %s /path/to/vardino [Qt Test options]\n", argv[0]);                                \
            return 2;                                                                                                  \
        }                                                                                                              \
        const QFileInfo program(QString::fromLocal8Bit(argv[1]));                                                      \
        if (!program.isFile() || !program.isExecutable()) {                                                            \
            fprintf(stderr, "%s: %s is not an executable file\n", argv[0], argv[1]);                                   \
            return 2;                                                                                                  \
        }                                                                                                              \
        real::programPath() = program.absoluteFilePath();                                                              \
        argv[1] = argv[0];                                                                                             \
        int qtArgc = argc - 1;                                                                                         \
        QCoreApplication app(qtArgc, argv + 1);                                                                        \
        TestClass tc;                                                                                                  \
        return QTest::qExec(&tc, qtArgc, argv + 1);                                                                    \
    }
