// The drill with a real sound server that dies and comes back: the built program in
// Xvfb, driven by the mouse, its sound through SDL's pipewire or pulseaudio driver to
// PipeWire's null sink (see soundserver.h for why not PulseAudio's).
#include "realtest.h"
#include "soundserver.h"

#include <QElapsedTimer>

using namespace real;
using namespace soundserver;

Q_DECLARE_METATYPE(soundserver::Driver)

class SoundServerDrill : public QObject {
    Q_OBJECT

    Desktop desk;
    Server server;
    std::unique_ptr<Program> prog;

    bool clickNumber(int n) const { return prog->click(pos::buttonCentre(n).x(), pos::buttonCentre(n).y()); }

    // Finds the first operand of the exercise on screen and answers it wrongly,
    // which plays male.wav and counts a wrong result without a pause. Returns
    // the milliseconds from the click until the count shows, or -1 (what was seen
    // goes to *seen). With watchMs > 0 the screen is watched for that long after
    // the click, and *sadUntil gets the latest moment (ms after the click) at which
    // a screenshot still showed the sad face, -1 when none did: the drill was held
    // at least that long. A screenshot is taken by the X server, whatever the
    // program is doing, so this is a bound a busy machine only lowers.
    qint64 answerWrongly(int wrongBefore, QString* seen, int watchMs = 0, qint64* sadUntil = nullptr)
    {
        DrillState s;
        if (!waitState(
                *prog, [](const DrillState& s) { return !s.first.isEmpty() && !s.operatoreShowing; }, ms(5000), &s) ||
            !clickNumber(s.first.toInt()) ||
            !waitState(
                *prog, [](const DrillState& s) { return s.operatoreShowing && s.secondShowing; }, ms(5000), &s)) {
            *seen = "phase 2 did not come: " + s.describe();
            return -1;
        }
        const int result = s.first.toInt() + (s.second == "0" ? 0 : s.second.toInt());
        QElapsedTimer t;
        t.start();
        if (!clickNumber(result == 20 ? 19 : result + 1)) {
            *seen = "the click failed";
            return -1;
        }
        if (sadUntil)
            *sadUntil = -1;
        // From the click's end: the click itself can take a while on a busy machine.
        QElapsedTimer clicked;
        clicked.start();
        while (watchMs > 0 && clicked.elapsed() < watchMs) {
            const qint64 taken = clicked.elapsed();
            const QImage shot = prog->shot();
            if (sadUntil && !shot.isNull() && faceOf(*prog, shot) == "sad")
                *sadUntil = taken;
        }
        const QString counted = QString::number(wrongBefore + 1);
        if (!waitState(
                *prog, [&](const DrillState& s) { return s.wrong == counted && !s.operatoreShowing; }, ms(8000), &s)) {
            *seen = "the wrong result was not counted: " + s.describe();
            return -1;
        }
        return t.elapsed();
    }

    // The program's windows, as the accessibility bus lists them.
    QStringList windows() const
    {
        QStringList found;
        for (const Node& w : prog->tree().children)
            found << w.role + ":" + w.name;
        return found;
    }

private slots:
    void initTestCase()
    {
        QString err = server.start();
        QVERIFY2(err.isEmpty(), qPrintable(err));
        err = desk.start(1024, 768);
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }

    void init()
    {
        // A case that failed half-way may have left the server dead.
        if (!server.running()) {
            const QString err = server.restart();
            QVERIFY2(err.isEmpty(), qPrintable(err));
        }
    }

    void cleanup()
    {
        const QString report = endRun(prog);
        QVERIFY2(report.isEmpty(), qPrintable("sanitizer report from the program:\n" + report));
    }

    void cleanupTestCase()
    {
        desk.stop();
        server.stop();
    }

    // A cue reaches the server; the server is killed, and the next press is judged
    // at once, silently and with no error box; the server comes back, and the next
    // cues reach it again.
    void drillOutlivesTheServer_data()
    {
        QTest::addColumn<Driver>("driver");
        QTest::newRow("pipewire") << Driver::PipeWire;
        QTest::newRow("pulseaudio") << Driver::PulseAudio;
    }
    void drillOutlivesTheServer()
    {
        QFETCH(Driver, driver);
        const QByteArray male = wavData(QFileInfo(programPath()).absolutePath() + "/male.wav");
        QVERIFY2(!male.isEmpty(), "male.wav beside the program is no readable WAV");
        const double maleMs = male.size() * 1000.0 / (2 * Recorder::Rate);

        prog = std::make_unique<Program>(desk);
        QString err = prog->start(programPath(), Audio::Server, server.clientEnv(driver));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY(prog->activate());
        const QStringList windowsAtStart = windows();
        QVERIFY2(!windowsAtStart.isEmpty(), "the program's windows cannot be read");

        // Heard before the server goes. A machine loaded far beyond its cores can
        // starve a real-time stream for a moment whatever the program does, so
        // each of these gets up to five answers to arrive whole.
        int wrong = 0;
        const auto heard = [&](const QString& when) {
            QStringList problems;
            for (int attempt = 0; attempt < 5; ++attempt) {
                Recorder recorder(server);
                if (const QString e = recorder.start(); !e.isEmpty())
                    return e;
                QString seen;
                const qint64 took = answerWrongly(wrong, &seen);
                if (took < 0)
                    return when + ": " + seen;
                ++wrong;
                // The cue's stream is gone once the count shows.
                QStringList streams;
                if (!waitFor([&] { return (streams = server.outputStreams()).isEmpty(); }, ms(1000)))
                    return when + ": streams still open after the cue: " + streams.join("; ");
                const QByteArray recording = recorder.stop();
                // Only the first answer tells whether the cue reaches the server at all.
                if (attempt == 0 && !holdsSound(recording, male))
                    return when + ": male.wav did not reach the sink: the recording is silent";
                const QString problem = checkHoldsCue(recording, male, Recorder::Rate);
                if (problem.isEmpty()) {
                    if (!problems.isEmpty())
                        qWarning("%s: male.wav arrived whole only at answer %d: %s", qPrintable(when), attempt + 1,
                                 qPrintable(problems.join("; ")));
                    return QString();
                }
                problems << problem;
            }
            return when + ": male.wav did not reach the sink whole: " + problems.join("; ");
        };
        QString problem = heard("before the server died");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        server.kill();
        QString seen;
        qint64 sadUntil = -1;
        const qint64 took = answerWrongly(wrong, &seen, int(maleMs) * slowdown() + 500, &sadUntil);
        QVERIFY2(took >= 0, qPrintable("with the server gone: " + seen));
        ++wrong;
        // Judged without a wait for a sound nobody hears: the sad face, shown while
        // the cue holds the drill, is not seen as late as the cue's own length after
        // the click. This catches a drill held for a second or more (a player stalled
        // on a dead output); how long a cue with the server gone holds the player is
        // bounded closely in tst_soundserver_cues. (How long the count took to be
        // read from the accessibility bus says little: on a busy machine one reading
        // takes a good part of a second.)
        qInfo("with the server gone: the sad face was last seen %lld ms after the click; counted after %lld ms",
              sadUntil, took);
        QVERIFY2(
            sadUntil < maleMs * slowdown(),
            qPrintable(QStringLiteral("with the server gone the sad face was still shown %1 ms after the click: the "
                                      "drill waited for a cue nobody hears (%2 ms long)")
                           .arg(sadUntil)
                           .arg(maleMs, 0, 'f', 0)));
        QThread::msleep(ms(300));
        QVERIFY2(prog->running(), qPrintable("the program ended when the server died; log:\n" + prog->log()));
        QCOMPARE(windows(), windowsAtStart); // no error box

        err = server.restart();
        QVERIFY2(err.isEmpty(), qPrintable(err));
        // The first answer after the return is heard, and so is every one after it.
        for (int answer = 1; answer <= 3; ++answer) {
            problem = heard(QStringLiteral("answer %1 after the server came back").arg(answer));
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
        QCOMPARE(windows(), windowsAtStart);
    }
};

REAL_TEST_MAIN(SoundServerDrill)
#include "tst_soundserver_drill.moc"
