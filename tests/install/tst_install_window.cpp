// The installed program in a real window: staged with cmake --install (or a
// package installed on this system, see VARDINO_INSTALLED), started through its bin
// link from a working directory of its own, it plays its cues from the folder it
// was installed to.
#include "realtest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

using namespace real;

class InstallWindow : public QObject {
    Q_OBJECT

    Desktop desk;
    QTemporaryDir stage;
    QString link; // <stage>/usr/bin/vardino, or the installed program's command

    // VARDINO_INSTALLED names a program installed on this system (a package's
    // /usr/bin/vardino): it is run as it is, and nothing is staged.
    static bool installed() { return qEnvironmentVariableIsSet("VARDINO_INSTALLED"); }

    static QString sourceCue(const QString& name) { return QStringLiteral(VARDINO_SOUNDS_DIR "/%1.wav").arg(name); }

    // Starts the staged program through its link, clicks a number that is not the
    // first operand and checks that the sound played starts with the samples of
    // the source cue `expected`; on failure the program's output is shown.
    void wrongFirstClickPlays(const QString& expected)
    {
        auto prog = std::make_unique<Program>(desk);
        const QString err = prog->start(link, Audio::Disk);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY(prog->activate());
        DrillState s;
        QVERIFY(waitState(
            *prog, [](const DrillState& s) { return !s.first.isEmpty() && !s.operatoreShowing; }, ms(5000), &s));
        const int wrong = s.first.toInt() == 20 ? 0 : s.first.toInt() + 1;
        QVERIFY(prog->click(pos::buttonCentre(wrong).x(), pos::buttonCentre(wrong).y()));

        const QByteArray want = afterSilence(wavData(sourceCue(expected))).left(2048);
        QVERIFY2(want.size() == 2048, qPrintable("cannot read the cue " + sourceCue(expected)));
        const QString recording = prog->audioFile();
        const bool heard = waitFor([&] { return afterSilence(readFile(recording)).startsWith(want); }, ms(5000));
        const qint64 recorded = QFileInfo(recording).size();
        const QString log = prog->log();
        const QString report = endRun(prog);
        QVERIFY2(heard,
                 qPrintable(QStringLiteral("the recording (%1 bytes) does not start with %2.wav; program output:\n%3")
                                .arg(recorded)
                                .arg(expected, log)));
        QVERIFY2(report.isEmpty(), qPrintable("sanitizer report from the program:\n" + report));
    }

private slots:
    void initTestCase()
    {
        if (installed()) {
            link = qEnvironmentVariable("VARDINO_INSTALLED");
        } else {
            QVERIFY(stage.isValid());
            QString err;
            const QStringList env{"PATH=" + qEnvironmentVariable("PATH"), "DESTDIR=" + stage.path()};
            const QByteArray out =
                run({VARDINO_CMAKE, "--install", VARDINO_BUILD_DIR, "--prefix", "/usr"}, env, ms(60000), &err);
            QVERIFY2(!out.isNull(), qPrintable(err));
            link = stage.path() + "/usr/bin/vardino";
        }
        QVERIFY2(QFileInfo(link).isSymLink() && QFileInfo(link).isExecutable(),
                 qPrintable(link + " is no link to the program"));
        QVERIFY2(!QFileInfo::exists(QFileInfo(link).path() + "/riprova.wav"),
                 "a cue beside the link would hide the rule under test");
        const QString desktopErr = desk.start(1024, 768);
        QVERIFY2(desktopErr.isEmpty(), qPrintable(desktopErr));
    }

    // A wrong first click plays riprova.wav, found beside the program file the
    // link leads to, though the working directory holds no cue.
    void installedCuePlays() { wrongFirstClickPlays("riprova"); }

    // The cue comes from the installed folder and nowhere else: with bene's
    // samples in the installed riprova.wav, that is what a wrong first click plays.
    void cueIsReadFromTheInstalledFolder()
    {
        if (installed())
            QSKIP("would change the files of the installed package");
        const QString installed = stage.path() + "/usr/lib/vardino/riprova.wav";
        QVERIFY(QFile::remove(installed));
        QVERIFY(QFile::copy(sourceCue("bene"), installed));
        wrongFirstClickPlays("bene");
    }

    void cleanupTestCase() { desk.stop(); }
};

QTEST_GUILESS_MAIN(InstallWindow)
#include "tst_install_window.moc"
