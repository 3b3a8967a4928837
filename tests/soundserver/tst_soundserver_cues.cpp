// Sound cues through a real sound server: PlayCue and the media player under it,
// in this process, against PipeWire through SDL's pipewire and pulseaudio drivers.
// Each case runs once for each driver.
//
// The server plays into PipeWire's null sink, which takes samples in real time as a
// card does. PulseAudio's own module-null-sink is no stand-in: its fixed latency of
// about two seconds would hold every cue that much longer.
#include "platform/toolkit/exceptions.h"
#include "fixture.h"
#include "soundserver.h"
#include "wav_support.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <future>
#include <optional>

using namespace soundserver;

namespace {
// How much longer than the same cue through SDL's disk output, in the same run, a
// cue may hold the drill through the sound server. Faults lie far beyond it (a
// cue held for seconds, an output that stalls until the player gives up); what a
// busy machine adds to opening a stream lies well within it. What a cue costs is
// a budget, printed by bench_cue, not checked here.
double MarginMs() { return 250.0 * real::slowdown(); }

QString CuePath(const QString& name) { return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name; }

// Plays one cue as the drill does; elapsed milliseconds, or a negative number
// when PlayCue raised (the message goes to *failure).
double TimedCue(const QString& name, QString* failure)
{
    // In the drill the previous cue's output is let go while the pupil thinks;
    // here the cues follow each other at once, so that is done before timing.
    TMediaPlayer::FinishRelease();
    QElapsedTimer timer;
    timer.start();
    try {
        PlayCue(name);
    } catch (const Exception& e) {
        *failure = e.Message();
        return -1;
    }
    return timer.nsecsElapsed() / 1e6;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void AddDriverColumn() { QTest::addColumn<Driver>("driver"); }
} // namespace

Q_DECLARE_METATYPE(soundserver::Driver)

class SoundServerCues : public QObject {
    Q_OBJECT

    Server server;
    QString current;
    QTemporaryDir scratch;

    // SDL picks its driver once, when its audio starts; a case for another driver
    // starts it afresh with that driver's environment.
    void UseDriver(const QString& name, const QStringList& env)
    {
        if (current == name)
            return;
        TMediaPlayer::FinishRelease();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        for (const QString& kv : env)
            qputenv(kv.section('=', 0, 0).toLatin1(), kv.section('=', 1).toLocal8Bit());
        current = name;
    }
    void Use(Driver driver) { UseDriver(driverName(driver), server.clientEnv(driver)); }
    // SDL's disk output: it takes the samples in real time, as a card does, with no
    // server between.
    void UseDisk()
    {
        UseDriver(QStringLiteral("disk"), {QStringLiteral("SDL_AUDIODRIVER=disk"),
                                           "SDL_DISKAUDIOFILE=" + scratch.filePath(QStringLiteral("disk.raw"))});
    }

    // Plays the three cues five times over as the drill does, after one that starts
    // SDL's audio and is not counted. Every cue holds the drill at least for its
    // length; how much longer goes to *overheads, and each as "name +ms" to *seen.
    // Empty on success.
    QString TimeCues(std::vector<double>* overheads, QStringList* seen)
    {
        QString failure;
        if (TimedCue("riprova.wav", &failure) < 0)
            return "PlayCue(riprova.wav) raised: " + failure;
        for (int round = 0; round < 5; ++round) {
            for (const char* cue : {"bene.wav", "male.wav", "riprova.wav"}) {
                const auto wav = ReadWav(CuePath(cue));
                if (!wav)
                    return QStringLiteral("%1 beside the test is no readable WAV").arg(cue);
                const double elapsed = TimedCue(cue, &failure);
                if (elapsed < 0)
                    return QStringLiteral("PlayCue(%1) raised: %2").arg(cue, failure);
                if (elapsed < wav->LengthMs())
                    return QStringLiteral("%1 returned after %2 ms, before its %3 ms had played")
                        .arg(cue)
                        .arg(elapsed, 0, 'f', 1)
                        .arg(wav->LengthMs(), 0, 'f', 1);
                overheads->push_back(elapsed - wav->LengthMs());
                *seen << QStringLiteral("%1 +%2").arg(cue).arg(elapsed - wav->LengthMs(), 0, 'f', 1);
            }
        }
        return {};
    }

    // Empty when no output stream is left on the server within a second. The
    // event loop runs meanwhile, as it does in the program, which lets a cue's
    // output go from there.
    QString NoStreamLeft()
    {
        QStringList streams;
        QString error;
        const bool gone = real::waitFor(
            [&] {
                QCoreApplication::processEvents();
                error.clear();
                streams = server.outputStreams(&error);
                return streams.isEmpty() && error.isEmpty();
            },
            real::ms(1000));
        if (!error.isEmpty())
            return "cannot read the server's streams: " + error;
        return gone ? QString() : "streams still open after the cue: " + streams.join("; ");
    }

    // Plays the cue while recording the sink and checks that the server got it whole
    // and that its stream is gone afterwards. A machine loaded well beyond its cores
    // can starve any real-time stream for a moment (an underrun, a gap in the
    // recording) whatever the program does; a fault of the program shows in every
    // play, so a cue gets up to five plays to arrive whole. Only the first play
    // counts for whether the cue reaches the server at all.
    QString CueReachesServer(const QString& name)
    {
        const auto wav = ReadWav(CuePath(name));
        if (!wav)
            return name + " beside the test is no readable WAV";
        QStringList problems;
        for (int attempt = 0; attempt < 5; ++attempt) {
            Recorder recorder(server);
            if (const QString error = recorder.start(); !error.isEmpty())
                return error;
            QString failure;
            if (TimedCue(name, &failure) < 0)
                return QStringLiteral("PlayCue(%1) raised: %2").arg(name, failure);
            if (const QString left = NoStreamLeft(); !left.isEmpty())
                return left;
            const QByteArray recording = recorder.stop();
            if (attempt == 0 && !holdsSound(recording, wav->Data))
                return name + " did not reach the sink: the recording is silent";
            const QString problem = checkHoldsCue(recording, wav->Data, wav->Rate);
            if (problem.isEmpty()) {
                if (!problems.isEmpty())
                    qWarning("%s arrived whole only at play %d: %s", qPrintable(name), attempt + 1,
                             qPrintable(problems.join("; ")));
                return {};
            }
            problems << problem;
        }
        return name + ": " + problems.join("; ");
    }

private slots:
    void initTestCase()
    {
        const QString error = server.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void init()
    {
        // A case that failed half-way may have left the server dead.
        if (!server.running()) {
            const QString error = server.restart();
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
    }

    void cleanupTestCase()
    {
        TMediaPlayer::FinishRelease();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        server.stop();
    }

    // A cue holds the drill for its length, and through the server hardly longer
    // than through the disk output in the same run: a median within a quarter of a
    // second of the disk's. The first cue of a driver, which also starts SDL's
    // audio, is not counted.
    void cueHoldsTheDrillForItsLength_data()
    {
        AddDriverColumn();
        QTest::newRow("pipewire") << Driver::PipeWire;
        QTest::newRow("pulseaudio") << Driver::PulseAudio;
    }
    void cueHoldsTheDrillForItsLength()
    {
        QFETCH(Driver, driver);
        UseDisk();
        std::vector<double> reference;
        QStringList referenceSeen;
        QString problem = TimeCues(&reference, &referenceSeen);
        QVERIFY2(problem.isEmpty(), qPrintable("through the disk output: " + problem));
        Use(driver);
        std::vector<double> overheads;
        QStringList seen;
        problem = TimeCues(&overheads, &seen);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const double median = Median(overheads), disk = Median(reference);
        qInfo("%s: a cue held the drill beyond its length by a median of %.1f ms, through the disk output %.1f ms (%s)",
              qPrintable(driverName(driver)), median, disk, qPrintable(seen.join(", ")));
        QVERIFY2(median <= disk + MarginMs(),
                 qPrintable(QStringLiteral("cues held the drill a median of %1 ms beyond their length, the same cues "
                                           "through the disk output %2 ms: %3 (disk: %4)")
                                .arg(median, 0, 'f', 1)
                                .arg(disk, 0, 'f', 1)
                                .arg(seen.join(", "), referenceSeen.join(", "))));
    }

    // The sink gets every cue whole, and the cue's stream is closed afterwards.
    void cueReachesTheSinkWholeAndItsStreamCloses_data()
    {
        AddDriverColumn();
        QTest::addColumn<QString>("cue");
        for (Driver d : {Driver::PipeWire, Driver::PulseAudio})
            for (const char* cue : {"bene.wav", "male.wav", "riprova.wav"})
                QTest::addRow("%s, %s", qPrintable(driverName(d)), cue) << d << QString::fromLatin1(cue);
    }
    void cueReachesTheSinkWholeAndItsStreamCloses()
    {
        QFETCH(Driver, driver);
        QFETCH(QString, cue);
        Use(driver);
        const QString problem = CueReachesServer(cue);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // The stream check above can see a stream: one is there while a cue plays.
    void streamIsSeenDuringACue_data() { cueHoldsTheDrillForItsLength_data(); }
    void streamIsSeenDuringACue()
    {
        QFETCH(Driver, driver);
        Use(driver);
        std::atomic<bool> playing{true};
        auto watcher = std::async(std::launch::async, [&] {
            QStringList streams;
            while (playing && streams.isEmpty())
                streams = server.outputStreams();
            return streams;
        });
        QString failure;
        const double elapsed = TimedCue("bene.wav", &failure);
        playing = false;
        const QStringList streams = watcher.get();
        QVERIFY2(elapsed >= 0, qPrintable(failure));
        QVERIFY2(!streams.isEmpty(), "no output stream was seen on the server while bene.wav played");
    }

    // The server dies between cues: a cue meanwhile returns at once without a
    // failure, and once the server is back the next cue reaches it again, and so
    // does every cue after it, also when no cue was tried while it was away.
    void cuesGoOnWhenTheServerDiesAndComesBack_data()
    {
        AddDriverColumn();
        QTest::addColumn<bool>("cueWhileAway");
        for (Driver d : {Driver::PipeWire, Driver::PulseAudio}) {
            QTest::addRow("%s, a cue while the server is away", qPrintable(driverName(d))) << d << true;
            QTest::addRow("%s, no cue while the server is away", qPrintable(driverName(d))) << d << false;
        }
    }
    void cuesGoOnWhenTheServerDiesAndComesBack()
    {
        QFETCH(Driver, driver);
        QFETCH(bool, cueWhileAway);
        Use(driver);
        QString problem = CueReachesServer("riprova.wav");
        QVERIFY2(problem.isEmpty(), qPrintable("before the server died: " + problem));

        server.kill();
        if (cueWhileAway) {
            QString failure;
            const double elapsed = TimedCue("male.wav", &failure);
            QVERIFY2(elapsed >= 0, qPrintable("PlayCue raised with the server away: " + failure));
            qInfo("with the server away a cue returned after %.1f ms", elapsed);
            // Nobody can hear it, so it does not wait for it; an output that takes
            // no samples would hold it for the sound's length and more.
            const auto male = ReadWav(CuePath("male.wav"));
            QVERIFY(male);
            QVERIFY2(
                elapsed < male->LengthMs() * real::slowdown(),
                qPrintable(
                    QStringLiteral("with the server away a cue held the drill for %1 ms").arg(elapsed, 0, 'f', 1)));
            QCOMPARE(Form1->MediaPlayer1->DeviceID(), 0u);
        }

        const QString error = server.restart();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        for (const char* cue : {"riprova.wav", "male.wav", "bene.wav"}) {
            problem = CueReachesServer(cue);
            QVERIFY2(problem.isEmpty(), qPrintable("after the server came back: " + problem));
        }
    }
};

VARDINO_TEST_MAIN(SoundServerCues)
#include "tst_soundserver_cues.moc"
