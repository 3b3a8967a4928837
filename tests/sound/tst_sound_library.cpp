// SDL is loaded by the first sound, not at start-up; a machine where it cannot be
// loaded plays its cues silently. This program does not link SDL itself.
#include "platform/toolkit/exceptions.h"
#include "fixture.h"
#include "platform/sound/sdl_loader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <link.h>

namespace {
bool SdlMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(kSdlLibrary);
}

// Where the dynamic loader finds a library that this process has loaded.
QString LoadedPath(const char* library)
{
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    link_map* map = nullptr;
    const QString path =
        handle && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map ? QString::fromLocal8Bit(map->l_name) : QString();
    if (handle)
        dlclose(handle);
    return path;
}

constexpr char kChildMarker[] = "VARDINO_SDL_SHADOWED";
} // namespace

class TestSoundLibrary : public QObject {
    Q_OBJECT
private slots:
    // The window built as at start-up has not loaded SDL; the first cue loads it and plays.
    void loadedByTheFirstCue()
    {
        if (qEnvironmentVariableIsSet(kChildMarker))
            QSKIP("runs in the parent only");
        QVERIFY2(!SdlMapped(), "SDL was loaded before any sound");
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString recording = scratch.filePath(QStringLiteral("recording.raw"));
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(recording));
        PlayCue(QStringLiteral("riprova.wav"));
        QVERIFY2(SdlMapped(), "the cue did not load SDL");
        QVERIFY2(QFileInfo(recording).size() > 0, "the cue reached no output");
    }

    // A library that is missing, or is not SDL, is refused with the loader's reason.
    void unusableLibraryRefused_data()
    {
        QTest::addColumn<QByteArray>("library");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << QByteArray("libvardino-no-such-library.so.0")
                                 << QStringLiteral("libvardino-no-such-library.so.0");
        QTest::newRow("not SDL") << QByteArray("libm.so.6") << QStringLiteral("SDL_GetError");
    }
    void unusableLibraryRefused()
    {
        QFETCH(QByteArray, library);
        QFETCH(QString, reason);
        std::string problem;
        QCOMPARE(LoadSdlAudio(library.constData(), problem), nullptr);
        QVERIFY2(QString::fromStdString(problem).contains(reason), problem.c_str());
    }

    // Where the library found under SDL's name is not SDL, a cue is silent and
    // prompt, says why once, and a missing cue file is still reported.
    void silentWithoutLibrary()
    {
        if (!qEnvironmentVariableIsSet(kChildMarker)) {
            QTemporaryDir shadow;
            QVERIFY(shadow.isValid());
            const QString notSdl = LoadedPath("libm.so.6");
            QVERIFY2(!notSdl.isEmpty(), "cannot find libm.so.6");
            QVERIFY(QFile::link(notSdl, shadow.filePath(QString::fromLatin1(kSdlLibrary))));
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(kChildMarker), QStringLiteral("1"));
            env.insert(QStringLiteral("LD_LIBRARY_PATH"), shadow.path());
            env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
            env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), shadow.filePath(QStringLiteral("recording.raw")));
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("silentWithoutLibrary")});
            QVERIFY(child.waitForStarted(10000));
            if (!child.waitForFinished(60000)) {
                child.kill();
                child.waitForFinished(5000);
                QFAIL("the child did not finish within 60 s");
            }
            const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
            const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output + errors));
            QCOMPARE(errors.count(QStringLiteral("sounds stay silent")), 1);
            QVERIFY2(errors.contains(QLatin1String(kSdlLibrary)), qPrintable(errors));
            QVERIFY2(!QFile::exists(shadow.filePath(QStringLiteral("recording.raw"))), "a sound reached the output");
            return;
        }
        // In the child: the loader finds libm under SDL's name.
        QElapsedTimer timer;
        timer.start();
        for (const char* cue : {"bene.wav", "riprova.wav"})
            PlayCue(QString::fromLatin1(cue));
        // bene.wav alone lasts 880 ms: neither cue waited for its sound.
        QVERIFY2(timer.elapsed() < 880, qPrintable(QString::number(timer.elapsed())));
        TMediaPlayer& player = *Form1->MediaPlayer1;
        player.FileName = QStringLiteral("riprova.wav");
        player.Open();
        QVERIFY(player.DeviceID() != 0);
        player.Wait = true;
        player.Play();
        QVERIFY2(player.Error() != 0, "a play without SDL reported success");
        player.Close();
        player.FileName = QStringLiteral("vardino-no-such-cue.wav");
        QVERIFY_THROWS_EXCEPTION(EMCIDeviceError, player.Open());
    }
};

VARDINO_TEST_MAIN(TestSoundLibrary)
#include "tst_sound_library.moc"
