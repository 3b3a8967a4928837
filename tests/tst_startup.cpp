// What start-up says: without a window system one line, not Qt's abort;
// otherwise Qt's own messages, each once.
#include "fixture.h"

namespace {
struct TRun {
    bool Ended = false;
    int ExitCode = -1;
    QString Errors;
};

// Starts the program with the variables given (the rest of this environment
// without any window system's) and lets it run up to waitMs before ending it.
TRun RunProgram(const QStringList& variables, int waitMs)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("none"));
    for (const QString& v : variables)
        env.insert(v.section(QLatin1Char('='), 0, 0), v.section(QLatin1Char('='), 1));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/vardino"), {});
    TRun run;
    if (!program.waitForStarted(10000))
        return run;
    run.Ended = program.waitForFinished(waitMs);
    if (!run.Ended) {
        program.terminate();
        if (!program.waitForFinished(10000))
            program.kill();
        program.waitForFinished(10000);
    }
    run.ExitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.Errors = QString::fromLocal8Bit(program.readAllStandardError());
    return run;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    // With no window system to open the window on, the program ends with 1 and
    // says why: one line naming both variables when neither names a server that
    // answers, Qt's own words (after ours) when Qt cannot use the platform asked
    // for. Qt would abort there.
    void noWindowSystemEndsWithOne_data()
    {
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QString>("says");
        QTest::addColumn<bool>("oneLine");
        const QString both = QStringLiteral("neither DISPLAY names a running X server nor WAYLAND_DISPLAY");
        QTest::newRow("nothing named") << QStringList{} << both << true;
        QTest::newRow("named but empty") << QStringList{"DISPLAY=", "WAYLAND_DISPLAY="} << both << true;
        QTest::newRow("no X server there") << QStringList{"DISPLAY=:4242"} << both << true;
        QTest::newRow("X asked for, none there") << QStringList{"DISPLAY=:4242", "QT_QPA_PLATFORM=xcb"} << both << true;
        QTest::newRow("Wayland asked for, none there")
            << QStringList{"WAYLAND_DISPLAY=/nonexistent/wayland-0", "QT_QPA_PLATFORM=wayland"} << both << true;
        QTest::newRow("a Wayland session, nothing there")
            << QStringList{"WAYLAND_DISPLAY=/nonexistent/wayland-0", "DISPLAY=:4242", "XDG_SESSION_TYPE=wayland"}
            << both << true;
        QTest::newRow("a platform Qt lacks")
            << QStringList{"QT_QPA_PLATFORM=nonesuch"} << QStringLiteral("\"nonesuch\"") << false;
    }
    void noWindowSystemEndsWithOne()
    {
        QFETCH(QStringList, variables);
        QFETCH(QString, says);
        QFETCH(bool, oneLine);
        const TRun run = RunProgram(variables, 20000);
        QVERIFY2(run.Ended, qPrintable(QStringLiteral("still running: ") + run.Errors));
        QVERIFY2(run.ExitCode == 1, qPrintable(QStringLiteral("exit %1: ").arg(run.ExitCode) + run.Errors));
        QVERIFY2(run.Errors.contains(QStringLiteral("vardino: cannot open the window: ")), qPrintable(run.Errors));
        QVERIFY2(run.Errors.contains(says), qPrintable(run.Errors));
        if (oneLine)
            QVERIFY2(run.Errors.count(QLatin1Char('\n')) == 1 && run.Errors.endsWith(QLatin1Char('\n')),
                     qPrintable(QStringLiteral("not one line: ") + run.Errors));
    }

    // What Qt writes while it starts reaches standard error as Qt wrote it, once.
    void startMessagesPassedOn()
    {
        const TRun run =
            RunProgram({QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("QT_DEBUG_PLUGINS=1")}, 3000);
        QVERIFY2(!run.Ended, qPrintable(QStringLiteral("ended with %1: ").arg(run.ExitCode) + run.Errors));
        // The platform plugin is looked for inside QApplication's constructor.
        const QString looked = QStringLiteral("qt.core.plugin.factoryloader: checking directory path \"");
        QStringList platforms;
        for (const QString& line : run.Errors.split(QLatin1Char('\n')))
            if (line.startsWith(looked) && line.contains(QStringLiteral("/platforms\"")))
                platforms << line;
        QVERIFY2(!platforms.isEmpty(), qPrintable(run.Errors.left(3000)));
        QVERIFY2(QSet<QString>(platforms.begin(), platforms.end()).size() == platforms.size(),
                 qPrintable(platforms.join(QLatin1Char('\n'))));
    }
};

VARDINO_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
