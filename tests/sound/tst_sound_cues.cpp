// Sound cues: PlayCue and the media player under it, heard through SDL's disk output,
// which writes what is played to a file in real time.
//
// PlayCue always looks beside the program file, so cases that need other files there
// run a copy of this test program from a scratch directory holding the files they
// need (Sandbox); the copy runs one case of ChildCases, chosen by its name on the
// command line.
#include "platform/toolkit/exceptions.h"
#include "fixture.h"
#include "platform/toolkit/system.h"
#include "wav_support.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <grp.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// Directory of the running program file, resolved independently of the code under test.
QString ProgramDir() { return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath(); }

QString RecordingPath() { return qEnvironmentVariable("SDL_DISKAUDIOFILE"); }

double ElapsedMs(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

// SDL numbers its open devices from 1; any that is still open reports paused or playing.
bool AnyAudioDeviceOpen()
{
    for (SDL_AudioDeviceID id = 1; id <= 64; ++id)
        if (SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED)
            return true;
    return false;
}

// Closed players let their outputs go from the event loop; that is done first.
bool NoAudioDeviceOpen()
{
    TMediaPlayer::FinishRelease();
    return !AnyAudioDeviceOpen();
}

// The message of the EMCIDeviceError a call raises, or what happened instead.
template <class F> QString MciErrorOf(F&& call)
{
    try {
        call();
    } catch (const EMCIDeviceError& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QStringLiteral("another failure: %1").arg(QString::fromUtf8(e.what()));
    }
    return QStringLiteral("no failure");
}

// PlayCue(name) blocks for the cue's length, the recording holds the cue whole, and
// nothing is left open afterwards.
void VerifyCuePlaysWhole(const QString& name)
{
    const auto wav = ReadWav(ProgramDir() + QLatin1Char('/') + name);
    QVERIFY2(wav, qPrintable(QStringLiteral("%1 beside the program is no readable WAV").arg(name)));
    QFile::remove(RecordingPath());
    QElapsedTimer timer;
    timer.start();
    try {
        PlayCue(name);
    } catch (const Exception& e) {
        QFAIL(qPrintable(QStringLiteral("PlayCue(%1) failed: %2").arg(name, e.Message())));
    }
    const double elapsed = ElapsedMs(timer);
    QVERIFY2(elapsed >= wav->LengthMs(),
             qPrintable(QStringLiteral("%1 returned after %2 ms, before its %3 ms had played")
                            .arg(name)
                            .arg(elapsed, 0, 'f', 1)
                            .arg(wav->LengthMs(), 0, 'f', 1)));
    // The player gives up on a stalled output only after two seconds; a healthy play
    // never gets near that.
    QVERIFY2(elapsed < wav->LengthMs() + 1500,
             qPrintable(QStringLiteral("%1 held the caller for %2 ms").arg(name).arg(elapsed, 0, 'f', 1)));
    QCOMPARE(Form1->MediaPlayer1->DeviceID(), 0u);
    QVERIFY2(NoAudioDeviceOpen(), "an audio device is still open after the cue");
    const QString problem = CheckRecording(RecordingPath(), *wav);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// Sounds the player must refuse, each with the sentence it must give.
enum class Bad {
    Missing,
    Text,
    RiffOnly,
    CutInFormat,
    CutInData,
    UnknownEncoding,
    RateTooLow,
    GoodWav,
    Directory,
    Fifo,
    Socket,
    DeviceLink,
    FifoLink,
};

void AddBadFileRows()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
    const QString found = QStringLiteral("^The sound file 'bene\\.wav' cannot be found\\.$");
    const QString noWav = QStringLiteral("^The sound file 'bene\\.wav' holds no playable WAV audio \\(.+\\)\\.$");
    const QString notRegular = QStringLiteral("^The sound file 'bene\\.wav' is not a regular file\\.$");
    const struct {
        const char* tag;
        const char* name;
        Bad kind;
        QString expected;
    } rows[] = {
        {"missing", "bene.wav", Bad::Missing, found},
        {"text under a cue's name", "bene.wav", Bad::Text, noWav},
        {"RIFF header only", "bene.wav", Bad::RiffOnly, noWav},
        {"cut inside the format chunk", "bene.wav", Bad::CutInFormat, noWav},
        {"samples cut short", "bene.wav", Bad::CutInData, noWav},
        {"unknown encoding", "bene.wav", Bad::UnknownEncoding, noWav},
        // Would hold the program for half a minute while the output closes.
        {"sample rate of 4 Hz", "bene.wav", Bad::RateTooLow,
         QStringLiteral("^The sound file 'bene\\.wav' holds no playable WAV audio \\(a sample rate of 4 Hz\\)\\.$")},
        // A name holding a placeholder of the message stays as it is.
        {"sample rate of 4 Hz, a placeholder in the name", "bassa%2%1.wav", Bad::RateTooLow,
         QStringLiteral(
             "^The sound file 'bassa%2%1\\.wav' holds no playable WAV audio \\(a sample rate of 4 Hz\\)\\.$")},
        // Anything but a regular file is refused at once: a named pipe without a
        // writer or a device would otherwise hold the program for ever.
        {"directory under a cue's name", "bene.wav", Bad::Directory, notRegular},
        {"named pipe under a cue's name", "bene.wav", Bad::Fifo, notRegular},
        {"socket under a cue's name", "bene.wav", Bad::Socket, notRegular},
        {"link to an endless device", "bene.wav", Bad::DeviceLink, notRegular},
        {"link to a named pipe", "bene.wav", Bad::FifoLink, notRegular},
        // The device goes by the name's extension, whatever the file holds.
        {"another extension", "bene.mp3", Bad::GoodWav,
         QStringLiteral("^No device can play files of the type of 'bene\\.mp3'\\.$")},
        {"no extension", "bene", Bad::GoodWav, QStringLiteral("^No device can play files of the type of 'bene'\\.$")},
    };
    for (const auto& row : rows)
        QTest::newRow(row.tag) << QString::fromLatin1(row.name) << int(row.kind) << row.expected;
}

// Puts the bad sound of a row into dir, made from a good WAV file's bytes.
bool PlaceBadFile(const QString& dir, const QString& name, Bad kind, const QByteArray& good)
{
    const QString path = dir + QLatin1Char('/') + name;
    QByteArray bytes;
    switch (kind) {
    case Bad::Missing:
        return !QFileInfo::exists(path);
    case Bad::Directory:
        return QDir(dir).mkdir(name);
    case Bad::Fifo:
        return mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
    case Bad::FifoLink:
        return mkfifo(QFile::encodeName(path + QStringLiteral(".fifo")).constData(), 0644) == 0 &&
               QFile::link(path + QStringLiteral(".fifo"), path);
    case Bad::DeviceLink:
        return QFile::link(QStringLiteral("/dev/zero"), path);
    case Bad::Socket: {
        // A bound socket leaves its file behind when closed.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        if (size_t(native.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0)
            close(fd);
        return bound;
    }
    case Bad::Text:
        bytes = "Bene! This is a note, not a sound.\n";
        break;
    case Bad::RiffOnly:
        bytes = good.left(12);
        break;
    case Bad::CutInFormat:
        bytes = good.left(30);
        break;
    case Bad::CutInData:
        bytes = good.left(44 + (good.size() - 44) / 2);
        break;
    case Bad::UnknownEncoding:
        bytes = good;
        bytes[20] = char(0x34);
        bytes[21] = char(0x12);
        break;
    case Bad::RateTooLow:
        bytes = MakeWav(1, 1, 4, 8, QByteArray(8, char(0x80)));
        break;
    case Bad::GoodWav:
        bytes = good;
        break;
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray CueBytes(const QString& name)
{
    QFile file(ProgramDir() + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A copy of this program in a scratch directory, run on one child case with the
// given cues beside it, recording into its own working directory.
Sandbox SoundSandbox(const QString& childCase,
                     const QStringList& cues = {QStringLiteral("bene.wav"), QStringLiteral("male.wav"),
                                                QStringLiteral("riprova.wav")})
{
    Sandbox run;
    run.Arguments = {childCase};
    run.ProgramName = QStringLiteral("tst_sound_cues");
    run.Copied = cues;
    run.Environment = {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")},
                       {QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk")},
                       {QStringLiteral("SDL_DISKAUDIOFILE"), QStringLiteral("{work}/recording.raw")}};
    return run;
}
} // namespace

// The cases run in this process: the cues lie beside the test program as built.
class TestSoundCues : public QObject {
    Q_OBJECT
private:
    QTemporaryDir FScratch;

private slots:
    void initTestCase()
    {
        // Nothing is loaded or started before the first cue.
        QVERIFY2(!SDL_WasInit(SDL_INIT_AUDIO), "SDL's audio was started before any cue");
        QVERIFY(FScratch.isValid());
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(FScratch.filePath(QStringLiteral("recording.raw"))));
    }

    void cuePlaysWhole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("pace"); // the disk output's pause per buffer, in ms
        for (const char* name : {"bene.wav", "male.wav", "riprova.wav"})
            QTest::newRow(name) << QString::fromLatin1(name) << QByteArray();
        // An output that takes its samples far ahead of time, as one with a deep
        // buffer of its own does: the cue has still not ended before its length.
        QTest::newRow("bene.wav, output ahead of time") << QStringLiteral("bene.wav") << QByteArray("1");
    }

    // Each cue is played whole and the call lasts at least as long as the cue.
    void cuePlaysWhole()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, pace);
        const auto wav = ReadWav(ProgramDir() + QLatin1Char('/') + name);
        QVERIFY(wav);
        QCOMPARE(wav->Encoding, 1);
        QVERIFY(wav->LengthMs() > 100);
        if (!pace.isEmpty())
            qputenv("SDL_DISKAUDIODELAY", pace);
        auto restore = qScopeGuard([] { qunsetenv("SDL_DISKAUDIODELAY"); });
        VerifyCuePlaysWhole(name);
    }

    // Once a cue has returned, the event loop lets its output go by itself when the
    // last buffer has played out, and nothing of the cue is cut off by that.
    void eventLoopLetsTheOutputGo()
    {
        const QString name = QStringLiteral("riprova.wav");
        const auto wav = ReadWav(ProgramDir() + QLatin1Char('/') + name);
        QVERIFY(wav);
        QFile::remove(RecordingPath());
        PlayCue(name);
        QTRY_VERIFY2_WITH_TIMEOUT(!AnyAudioDeviceOpen(), "the cue's output was not let go", 1000);
        const QString problem = CheckRecording(RecordingPath(), *wav);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // Two cues in a row with no event loop between them: by then the first cue's
    // release is overdue, and it must leave the second cue's output playing until
    // that one's own time.
    void cuesBackToBack()
    {
        PlayCue(QStringLiteral("male.wav"));
        PlayCue(QStringLiteral("riprova.wav"));
        QCoreApplication::processEvents();
        QVERIFY2(AnyAudioDeviceOpen(), "the second cue's output was let go before its last buffer had played out");
        QTRY_VERIFY2_WITH_TIMEOUT(!AnyAudioDeviceOpen(), "the second cue's output was not let go", 1000);
    }

    // An output that will not open starts SDL's audio afresh, which closes every
    // output, and SDL then hands their numbers out again. A player whose output went
    // that way leaves alone the new output that got its number: the second player's
    // sound plays on, whole, while the first player closes.
    void freshAudioStartLeavesOthersOutputsAlone()
    {
        const QString previous = QDir::currentPath();
        const QByteArray recording = qgetenv("SDL_DISKAUDIOFILE");
        auto restore = qScopeGuard([&] {
            QDir::setCurrent(previous);
            qputenv("SDL_DISKAUDIOFILE", recording);
        });
        QVERIFY(QDir::setCurrent(ProgramDir()));
        const auto riprova = ReadWav(QStringLiteral("riprova.wav"));
        QVERIFY(riprova);
        TMediaPlayer::FinishRelease();
        TMediaPlayer first(nullptr), failing(nullptr), second(nullptr);
        first.FileName = QStringLiteral("bene.wav");
        first.Open();
        first.Play(); // not waited for: its output plays on
        QVERIFY2(AnyAudioDeviceOpen(), "the first sound has no output");

        // The disk output cannot write into a directory.
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(FScratch.path()));
        failing.FileName = QStringLiteral("riprova.wav");
        failing.Open();
        failing.Wait = true;
        failing.Play();
        QVERIFY(failing.Error() != 0);
        failing.Close();
        QVERIFY2(!AnyAudioDeviceOpen(), "SDL's fresh start left an output open");

        qputenv("SDL_DISKAUDIOFILE", recording);
        QFile::remove(RecordingPath());
        second.FileName = QStringLiteral("riprova.wav");
        second.Open();
        second.Play();
        QVERIFY2(AnyAudioDeviceOpen(), "the second sound has no output");
        first.Close();
        TMediaPlayer::FinishRelease();
        QVERIFY2(AnyAudioDeviceOpen(), "closing the first player closed the second player's output");
        QTest::qWait(int(riprova->LengthMs()) + 300);
        second.Close();
        QVERIFY2(NoAudioDeviceOpen(), "an output is still open after both players closed");
        const QString problem = CheckRecording(RecordingPath(), *riprova);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // A sound closed without waiting for it stops at once, also when the next sound
    // plays on through its output: what is left of it is not heard after all.
    void unwaitedSoundStopsAtClose()
    {
        const QString previous = QDir::currentPath();
        auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
        QVERIFY(QDir::setCurrent(ProgramDir()));
        const auto bene = ReadWav(QStringLiteral("bene.wav"));
        const auto riprova = ReadWav(QStringLiteral("riprova.wav"));
        QVERIFY(bene && riprova);
        QFile::remove(RecordingPath());
        TMediaPlayer player(nullptr);
        player.FileName = QStringLiteral("bene.wav");
        player.Open();
        player.Play();
        player.Close();
        PlayCue(QStringLiteral("riprova.wav"));
        QVERIFY2(NoAudioDeviceOpen(), "an audio device is still open after the cue");
        QFile file(RecordingPath());
        QVERIFY2(file.open(QIODevice::ReadOnly), "nothing was recorded");
        const QByteArray recording = file.readAll();
        QVERIFY2(!recording.contains(bene->Data.right(bene->Data.size() / 2)),
                 "the end of the sound closed without waiting was heard");
        const qsizetype at = recording.indexOf(riprova->Data);
        QVERIFY2(at >= 0, "the next cue was not heard whole");
        const qsizetype end = at + riprova->Data.size();
        QVERIFY2(recording.mid(end) == QByteArray(recording.size() - end, riprova->Silence()),
                 "the recording has sound after the next cue");
    }

    // Started elsewhere, even where a file carries a cue's name, the cues come from
    // the program's directory, which stays the current directory afterwards.
    void cuesComeFromProgramDirectory()
    {
        const QString previous = QDir::currentPath();
        auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        QFile decoy(elsewhere.filePath(QStringLiteral("riprova.wav")));
        QVERIFY(decoy.open(QIODevice::WriteOnly));
        decoy.write("not the cue\n");
        decoy.close();
        for (const QString& start : {elsewhere.path(), QStringLiteral("/")}) {
            QVERIFY(QDir::setCurrent(start));
            VerifyCuePlaysWhole(QStringLiteral("riprova.wav"));
            QCOMPARE(QDir::current().canonicalPath(), QDir(ProgramDir()).canonicalPath());
        }
    }

    void playerRefusesBadSound_data() { AddBadFileRows(); }

    // The player itself, in a scratch current directory: a bad sound raises
    // EMCIDeviceError with a readable sentence, releases the sound it held, plays
    // nothing, and the same player then plays a good sound whole.
    void playerRefusesBadSound()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(QString, expected);
        const QString previous = QDir::currentPath();
        auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray good = CueBytes(QStringLiteral("riprova.wav"));
        QVERIFY(!good.isEmpty());
        QVERIFY(PlaceBadFile(dir.path(), name, Bad(kind), good));
        QFile goodCopy(dir.filePath(QStringLiteral("good.wav")));
        QVERIFY(goodCopy.open(QIODevice::WriteOnly) && goodCopy.write(good) == good.size());
        goodCopy.close();
        QVERIFY(QDir::setCurrent(dir.path()));

        TMediaPlayer player(nullptr);
        player.FileName = QStringLiteral("good.wav");
        player.Open();
        QVERIFY(player.DeviceID() != 0);

        player.FileName = name;
        QElapsedTimer opening;
        opening.start();
        const QString message = MciErrorOf([&] { player.Open(); });
        QVERIFY2(QRegularExpression(expected).match(message).hasMatch(), qPrintable(message));
        // Refused at once, not after reading from a pipe or a device for a while.
        QVERIFY2(ElapsedMs(opening) < 2000, qPrintable(QStringLiteral("refused after %1 ms").arg(ElapsedMs(opening))));
        QCOMPARE(player.DeviceID(), 0u);
        QCOMPARE(player.LengthInBytes(), 0u);

        QFile::remove(RecordingPath());
        QElapsedTimer timer;
        timer.start();
        player.Wait = true;
        player.Play();
        // Nothing to wait for: far below the good sound's own length.
        QVERIFY2(ElapsedMs(timer) < 250,
                 qPrintable(QStringLiteral("a play with nothing open waited %1 ms").arg(ElapsedMs(timer))));
        QVERIFY(player.Error() != 0);
        QVERIFY2(!QFile::exists(RecordingPath()), "a refused sound reached the output");
        player.Close();

        player.FileName = QStringLiteral("good.wav");
        player.Open();
        player.Wait = true;
        player.Play();
        player.Close();
        QCOMPARE(player.DeviceID(), 0u);
        TMediaPlayer::FinishRelease();
        const QString problem = CheckRecording(RecordingPath(), *ReadWav(dir.filePath(QStringLiteral("good.wav"))));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // A header may promise any rate. At two billion samples a second (decoded to
    // 16 bits, four billion bytes a second) the sound's length still comes out
    // right: the play returns at once, with nothing left open.
    void extremeRatePlaysAtOnce()
    {
        const QString previous = QDir::currentPath();
        auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath(QStringLiteral("fast.wav")));
        const QByteArray wav = MakeWav(7, 1, 2013273920, 8, QByteArray(64, char(0x7f))); // mu-law
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size());
        file.close();
        QVERIFY(QDir::setCurrent(dir.path()));
        TMediaPlayer player(nullptr);
        player.FileName = QStringLiteral("fast.wav");
        player.Open();
        QVERIFY(player.DeviceID() != 0);
        QElapsedTimer timer;
        timer.start();
        player.Wait = true;
        player.Play();
        player.Close();
        QVERIFY2(ElapsedMs(timer) < 2500, qPrintable(QStringLiteral("took %1 ms").arg(ElapsedMs(timer))));
        QCOMPARE(player.DeviceID(), 0u);
        QVERIFY2(NoAudioDeviceOpen(), "an audio device is still open after the play");
    }

    // A second play of an open sound starts again at its beginning. The second play
    // follows the first with no event loop between them, so it plays on through the
    // first one's output: the recording holds the sound twice, each time whole, with
    // only silence around them.
    void replayStartsAtBeginning()
    {
        const QString previous = QDir::currentPath();
        auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
        QVERIFY(QDir::setCurrent(ProgramDir()));
        const auto wav = ReadWav(QStringLiteral("riprova.wav"));
        QVERIFY(wav);
        QFile::remove(RecordingPath());
        TMediaPlayer player(nullptr);
        player.FileName = QStringLiteral("riprova.wav");
        player.AutoRewind = true;
        player.Open();
        for (int round = 1; round <= 2; ++round) {
            QElapsedTimer timer;
            timer.start();
            player.Wait = true;
            player.Play();
            QVERIFY2(ElapsedMs(timer) >= wav->LengthMs(), qPrintable(QStringLiteral("play %1 ended early").arg(round)));
        }
        player.Close();
        QVERIFY2(NoAudioDeviceOpen(), "an audio device is still open after the plays");
        const QString problem = CheckRecording(RecordingPath(), *wav, 2);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // Cues back to back in the drill: each is heard whole, in order, the output of one
    // cue serving the next, and nothing is left open once the event loop has run.
    void cuesBackToBackPlayWhole()
    {
        QFile::remove(RecordingPath());
        QStringList played;
        for (const char* name : {"male.wav", "male.wav", "riprova.wav", "bene.wav"}) {
            const auto wav = ReadWav(ProgramDir() + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(wav);
            QElapsedTimer timer;
            timer.start();
            PlayCue(QLatin1String(name));
            QVERIFY2(ElapsedMs(timer) >= wav->LengthMs(), qPrintable(QStringLiteral("%1 ended early").arg(name)));
            played << QLatin1String(name);
        }
        QTRY_VERIFY2_WITH_TIMEOUT(!AnyAudioDeviceOpen(), "the last cue's output was not let go", 1000);
        QFile file(RecordingPath());
        QVERIFY2(file.open(QIODevice::ReadOnly), "nothing was recorded");
        const QByteArray recording = file.readAll();
        qsizetype at = 0;
        for (const QString& name : played) {
            const auto wav = ReadWav(ProgramDir() + QLatin1Char('/') + name);
            const qsizetype found = recording.indexOf(wav->Data, at);
            QVERIFY2(found >= 0,
                     qPrintable(QStringLiteral("%1 is not in the recording whole after the cues before it").arg(name)));
            at = found + wav->Data.size();
        }
    }

    void badCueThenGoodCue_data() { AddBadFileRows(); }

    // PlayCue on a bad cue beside the program: the error, the player closed, and the
    // next good cue plays whole.
    void badCueThenGoodCue()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(QString, expected);
        Sandbox run = SoundSandbox(QStringLiteral("badCueThenGoodCue"), {QStringLiteral("riprova.wav")});
        run.Place = [&](const QString& dir) {
            return PlaceBadFile(dir, name, Bad(kind), CueBytes(QStringLiteral("bene.wav")))
                       ? QString()
                       : QStringLiteral("cannot place the bad file %1").arg(name);
        };
        run.Environment +=
            {{QStringLiteral("VARDINO_SOUND_CUE"), name}, {QStringLiteral("VARDINO_SOUND_EXPECT"), expected}};
        const QString failure = run.Run();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void cueOfAnotherFormatPlaysAtItsOwnPitch_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("44100 Hz after 22050 Hz") << 44100 << 1;
        QTest::newRow("11025 Hz after 22050 Hz") << 11025 << 1;
        QTest::newRow("stereo after mono") << 22050 << 2;
    }

    // A cue of another format beside the program (bene.wav here), played right
    // after riprova.wav with no event loop between them, gets an output of its own
    // format: it is not queued behind riprova.wav on an output that would play it
    // at riprova.wav's pace. The disk output starts its file afresh for each
    // output it opens, so the recording then holds the second cue alone.
    void cueOfAnotherFormatPlaysAtItsOwnPitch()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        Sandbox run = SoundSandbox(QStringLiteral("cueOfAnotherFormat"), {QStringLiteral("riprova.wav")});
        // 0.4 s of a rising ramp, which no silence or other cue holds.
        QByteArray samples;
        for (int i = 0; i < rate * 2 / 5 * channels; ++i) {
            const qint16 v = qint16((i * 37) % 20000 - 10000);
            samples.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
        }
        run.Files = {{QStringLiteral("bene.wav"), MakeWav(1, channels, rate, 16, samples)}};
        const QString failure = run.Run();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // A cue without samples returns at once.
    void emptyCueReturnsAtOnce()
    {
        Sandbox run = SoundSandbox(QStringLiteral("emptyCue"), {});
        run.Files = {{QStringLiteral("bene.wav"), MakeWav(1, 1, 22050, 16, QByteArray())}};
        const QString failure = run.Run();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void noAudioOutput_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("file");
        QTest::newRow("unknown driver") << QStringLiteral("nonexistent") << QString();
        QTest::newRow("output file cannot be written")
            << QStringLiteral("disk") << QStringLiteral("/nonexistent-directory/recording.raw");
    }

    // Without a usable audio output a cue fails silently and promptly.
    void noAudioOutput()
    {
        QFETCH(QString, driver);
        QFETCH(QString, file);
        Sandbox run = SoundSandbox(QStringLiteral("noAudioOutput"));
        run.Environment.append({QStringLiteral("SDL_AUDIODRIVER"), driver});
        if (!file.isEmpty())
            run.Environment.append({QStringLiteral("SDL_DISKAUDIOFILE"), file});
        const QString failure = run.Run();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void programDirectoryUnusable_data()
    {
        QTest::addColumn<QString>("fate");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("code");
        QTest::newRow("removed") << QStringLiteral("removed") << QStringLiteral("File not found") << 2;
        QTest::newRow("replaced by a file") << QStringLiteral("file") << QStringLiteral("Invalid filename") << 3;
        QTest::newRow("replaced by a link to itself")
            << QStringLiteral("loop") << QStringLiteral("Invalid filename") << 3;
        QTest::newRow("no access") << QStringLiteral("locked") << QStringLiteral("File access denied") << 5;
    }

    // Each errno a directory change can fail with gets the table's text where the
    // table has a code for it, and otherwise a text of its own naming the cause: a
    // failing disk (EIO is 5) is no "File access denied", nor an interrupted call (4)
    // "Too many open files", nor a network's 101 "Disk full".
    void systemErrorTexts_data()
    {
        QTest::addColumn<int>("errnoValue");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("code");
        const auto cause = [](int e) {
            return QStringLiteral("I/O error: %1 (errno %2)").arg(QString::fromLocal8Bit(std::strerror(e))).arg(e);
        };
        QTest::newRow("ENOENT") << int(ENOENT) << QStringLiteral("File not found") << 2;
        QTest::newRow("ENOTDIR") << int(ENOTDIR) << QStringLiteral("Invalid filename") << 3;
        QTest::newRow("ELOOP") << int(ELOOP) << QStringLiteral("Invalid filename") << 3;
        QTest::newRow("EMFILE") << int(EMFILE) << QStringLiteral("Too many open files") << 4;
        QTest::newRow("EACCES") << int(EACCES) << QStringLiteral("File access denied") << 5;
        QTest::newRow("EIO") << int(EIO) << cause(EIO) << 0;
        QTest::newRow("EINTR") << int(EINTR) << cause(EINTR) << 0;
        QTest::newRow("ENETUNREACH") << int(ENETUNREACH) << cause(ENETUNREACH) << 0;
        QTest::newRow("EISCONN") << int(EISCONN) << cause(EISCONN) << 0;
        QTest::newRow("unknown") << 4095 << cause(4095) << 0;
    }
    void systemErrorTexts()
    {
        QFETCH(int, errnoValue);
        QFETCH(QString, expected);
        QFETCH(int, code);
        const EInOutError failure = InOutErrorFor(errnoValue);
        QCOMPARE(failure.Message(), expected);
        QCOMPARE(failure.ErrorCode, code);
    }

    // The program's directory cannot be made current: EInOutError with the mapped
    // text, before the player or the audio is touched.
    void programDirectoryUnusable()
    {
        QFETCH(QString, fate);
        QFETCH(QString, expected);
        QFETCH(int, code);
        Sandbox run = SoundSandbox(QStringLiteral("programDirectoryUnusable"));
        run.Environment += {{QStringLiteral("VARDINO_SOUND_FATE"), fate},
                            {QStringLiteral("VARDINO_SOUND_EXPECT"), expected},
                            {QStringLiteral("VARDINO_SOUND_CODE"), QString::number(code)}};
        const QString failure = run.Run();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // The program's folder keeps its name as bytes from the system's link to the
    // chdir: a name that is no valid UTF-8 (an old archive unpacked under a Latin-1
    // name) still finds the cues, and ends as the current directory.
    void cuesFromFolderNamedInLatin1()
    {
        Sandbox run = SoundSandbox(QStringLiteral("folderNamedInLatin1"));
        const QString failure = run.Run();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // A link's target is taken only whole: one that fills the buffer may have been
    // cut, and is reported as too long rather than used as a shorter path.
    void linkTargetTooLongForBuffer_data()
    {
        QTest::addColumn<int>("targetLength");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<bool>("whole");
        QTest::newRow("shorter than the buffer") << 99 << 100 << true;
        QTest::newRow("as long as the buffer") << 100 << 100 << false;
        QTest::newRow("longer than the buffer") << 180 << 100 << false;
        QTest::newRow("the longest a link holds") << 4095 << 4096 << true;
    }
    void linkTargetTooLongForBuffer()
    {
        QFETCH(int, targetLength);
        QFETCH(int, capacity);
        QFETCH(bool, whole);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray target = "/" + QByteArray(targetLength - 1, 'd');
        const QByteArray link = QFile::encodeName(dir.filePath(QStringLiteral("link")));
        QCOMPARE(symlink(target.constData(), link.constData()), 0);
        try {
            const QByteArray read = LinkTarget(link.constData(), std::size_t(capacity));
            QVERIFY2(whole, qPrintable(QStringLiteral("a cut target was taken as %1 bytes").arg(read.size())));
            QCOMPARE(read, target);
        } catch (const EInOutError& e) {
            QVERIFY2(!whole, qPrintable(e.Message()));
            QVERIFY2(e.Message().startsWith(QStringLiteral("Path too long for its buffer of %1 bytes").arg(capacity)),
                     qPrintable(e.Message()));
            QCOMPARE(e.ErrorCode, 3);
        }
    }

    // A missing cue during a press on the number line ends in the error box, titled
    // after the program file.
    void missingCueShowsErrorBox()
    {
        Sandbox run =
            SoundSandbox(QStringLiteral("errorBox"), {QStringLiteral("bene.wav"), QStringLiteral("male.wav")});
        run.ProgramName = QStringLiteral("TST_Sound.child");
        const QString failure = run.Run();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

// The cases a copy of this program runs from its scratch directory.
class ChildCases : public QObject {
    Q_OBJECT
private slots:
    void badCueThenGoodCue()
    {
        const QString cue = qEnvironmentVariable("VARDINO_SOUND_CUE");
        const QRegularExpression expected(qEnvironmentVariable("VARDINO_SOUND_EXPECT"));
        const QString message = MciErrorOf([&] { PlayCue(cue); });
        QVERIFY2(expected.match(message).hasMatch(), qPrintable(message));
        QCOMPARE(Form1->MediaPlayer1->DeviceID(), 0u);
        QVERIFY2(NoAudioDeviceOpen(), "an audio device is still open after the failed cue");
        VerifyCuePlaysWhole(QStringLiteral("riprova.wav"));
    }

    void cueOfAnotherFormat()
    {
        const auto other = ReadWav(ProgramDir() + QStringLiteral("/bene.wav"));
        const auto first = ReadWav(ProgramDir() + QStringLiteral("/riprova.wav"));
        QVERIFY(other && first);
        QVERIFY(other->Rate != first->Rate || other->Channels != first->Channels);
        PlayCue(QStringLiteral("riprova.wav"));
        QElapsedTimer timer;
        timer.start();
        PlayCue(QStringLiteral("bene.wav"));
        QVERIFY2(ElapsedMs(timer) >= other->LengthMs(), "the second cue ended before its length");
        QVERIFY2(NoAudioDeviceOpen(), "an audio device is still open after the cues");
        const QString problem = CheckRecording(RecordingPath(), *other);
        QVERIFY2(problem.isEmpty(),
                 qPrintable(problem + QStringLiteral(" (the second cue played on the first one's output?)")));
    }

    void emptyCue()
    {
        QElapsedTimer timer;
        timer.start();
        try {
            PlayCue(QStringLiteral("bene.wav"));
        } catch (const Exception& e) {
            QFAIL(qPrintable(QStringLiteral("the empty cue raised: %1").arg(e.Message())));
        }
        QVERIFY2(ElapsedMs(timer) < 250, qPrintable(QStringLiteral("took %1 ms").arg(ElapsedMs(timer))));
        QCOMPARE(Form1->MediaPlayer1->DeviceID(), 0u);
    }

    void noAudioOutput()
    {
        const auto wav = ReadWav(ProgramDir() + QStringLiteral("/bene.wav"));
        QVERIFY(wav);
        for (int round = 1; round <= 2; ++round) {
            QElapsedTimer timer;
            timer.start();
            try {
                PlayCue(QStringLiteral("bene.wav"));
            } catch (const Exception& e) {
                QFAIL(qPrintable(QStringLiteral("cue %1 raised: %2").arg(round).arg(e.Message())));
            }
            QVERIFY2(ElapsedMs(timer) < wav->LengthMs() / 2,
                     qPrintable(QStringLiteral("cue %1 took %2 ms").arg(round).arg(ElapsedMs(timer))));
            QCOMPARE(Form1->MediaPlayer1->DeviceID(), 0u);
        }
    }

    void programDirectoryUnusable()
    {
        const QString fate = qEnvironmentVariable("VARDINO_SOUND_FATE");
        const QString dir = SandboxProgramDir();
        const QByteArray native = QFile::encodeName(dir);
        QVERIFY(!dir.isEmpty());
        if (fate == QLatin1String("locked")) {
            QCOMPARE(chmod(native.constData(), 0), 0);
            if (geteuid() == 0) { // root passes every permission check: become nobody
                QCOMPARE(setgroups(0, nullptr), 0);
                QCOMPARE(setgid(65534), 0);
                QCOMPARE(setuid(65534), 0);
                // Keep /proc/self readable, where the program finds its own file.
                QCOMPARE(prctl(PR_SET_DUMPABLE, 1), 0);
            }
        } else {
            QVERIFY(QDir(dir).removeRecursively());
            if (fate == QLatin1String("file")) {
                QFile file(dir);
                QVERIFY(file.open(QIODevice::WriteOnly));
            } else if (fate == QLatin1String("loop")) {
                QCOMPARE(symlink(native.constData(), native.constData()), 0);
            }
        }
        const QString before = QDir::currentPath();
        QString message = QStringLiteral("no failure");
        int code = -1;
        try {
            PlayCue(QStringLiteral("bene.wav"));
        } catch (const EInOutError& e) {
            message = e.Message();
            code = e.ErrorCode;
        } catch (const std::exception& e) {
            message = QStringLiteral("another failure: %1").arg(QString::fromUtf8(e.what()));
        }
        QCOMPARE(message, qEnvironmentVariable("VARDINO_SOUND_EXPECT"));
        QCOMPARE(code, qEnvironmentVariableIntValue("VARDINO_SOUND_CODE"));
        QCOMPARE(QDir::currentPath(), before);
        QCOMPARE(Form1->MediaPlayer1->DeviceID(), 0u);
        QVERIFY2(!SDL_WasInit(SDL_INIT_AUDIO), "the audio was started for a cue that could not be found");
    }

    void folderNamedInLatin1()
    {
        // The running program's folder is renamed under it: the kernel's link to the
        // program file follows, as it would name a folder unpacked so.
        const QByteArray utf8 = QFile::encodeName(SandboxProgramDir());
        const QByteArray latin1 = utf8.left(utf8.lastIndexOf('/') + 1) + "scuola\xE8";
        QCOMPARE(std::rename(utf8.constData(), latin1.constData()), 0);
        auto back = qScopeGuard([&] { std::rename(latin1.constData(), utf8.constData()); });
        try {
            PlayCue(QStringLiteral("riprova.wav"));
        } catch (const Exception& e) {
            QFAIL(qPrintable(QStringLiteral("the cue raised: %1").arg(e.Message())));
        }
        char cwd[PATH_MAX];
        QVERIFY(getcwd(cwd, sizeof cwd) != nullptr);
        QCOMPARE(QByteArray(cwd), latin1);
        QVERIFY2(QFileInfo(RecordingPath()).size() > 0, "nothing was played");
    }

    void errorBox()
    {
        ErrorBoxCatcher catcher;
        Form1->Edit4->Hide(); // looking for the first operand
        Form1->Edit1->SetText(QStringLiteral("5"));
        Form1->Button1->Click(); // 0 is the wrong number: "riprova.wav", which is missing
        QCOMPARE(catcher.Texts, QStringList{QStringLiteral("The sound file 'riprova.wav' cannot be found.")});
        QCOMPARE(catcher.Captions, QStringList{QStringLiteral("Tst_sound")});
        QCOMPARE(catcher.Icons, QList<QMessageBox::Icon>{QMessageBox::Critical});
        QCOMPARE(Form1->MediaPlayer1->DeviceID(), 0u);
    }
};

int main(int argc, char** argv)
{
    TApplication application;
    Application->Initialize();
    Application->CreateForm(Form1);
    int failures = 0;
    if (InSandbox()) {
        ChildCases cases;
        failures = QTest::qExec(&cases, argc, argv);
    } else {
        TestSoundCues test;
        failures = QTest::qExec(&test, argc, argv);
    }
    delete Form1;
    return failures;
}

#include "tst_sound_cues.moc"
