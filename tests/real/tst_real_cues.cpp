// Cues that are no regular file, in the real window: beside a copy of the program,
// riprova.wav is a named pipe with no writer or a link to an endless device. A wrong
// first number gives the error box at once, and after it the drill goes on.
#include "realtest.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace real;

class RealCues : public QObject {
    Q_OBJECT
private:
    Desktop desk;
    std::unique_ptr<Program> prog;

    // The showing text of the error box, or an empty one while there is none.
    QString boxText() const
    {
        const Node t = prog->tree();
        const Node* n = Program::find(
            t, [](const Node& n) { return n.showing() && n.name.startsWith(QLatin1String("The sound file")); });
        return n ? n->name : QString();
    }

private slots:
    void initTestCase()
    {
        const QString err = desk.start(1024, 768);
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }

    void notRegularCue_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << "fifo";
        QTest::newRow("link to an endless device") << "device";
    }

    void notRegularCue()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString built = QFileInfo(programPath()).absolutePath();
        const QString copy = dir.filePath("vardino");
        QVERIFY(QFile::copy(programPath(), copy));
        for (const char* cue : {"bene.wav", "male.wav"})
            QVERIFY(QFile::copy(built + "/" + cue, dir.filePath(cue)));
        const QString riprova = dir.filePath("riprova.wav");
        if (kind == "fifo")
            QCOMPARE(mkfifo(QFile::encodeName(riprova).constData(), 0644), 0);
        else
            QVERIFY(QFile::link("/dev/zero", riprova));

        prog = std::make_unique<Program>(desk);
        const QString err = prog->start(copy);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY(prog->activate());
        DrillState s;
        QVERIFY(waitState(
            *prog, [](const DrillState& s) { return !s.first.isEmpty() && !s.operatoreShowing; }, ms(5000), &s));
        const int first = s.first.toInt();
        QVERIFY(prog->click(pos::buttonCentre(first == 20 ? 0 : first + 1).x(), pos::buttonCentre(0).y()));
        QString text;
        QVERIFY2(waitFor([&] { return !(text = boxText()).isEmpty(); }, ms(5000)),
                 "no error box after a wrong first number with riprova.wav no regular file");
        QCOMPARE(text, QStringLiteral("The sound file 'riprova.wav' is not a regular file."));

        // The box answers and closes; the drill goes on from where it was.
        QVERIFY(desk.key("Return"));
        QVERIFY2(waitFor([&] { return boxText().isEmpty(); }, ms(5000)), "the error box did not close");
        QVERIFY(prog->click(pos::buttonCentre(first).x(), pos::buttonCentre(first).y()));
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return s.operatoreShowing && s.secondShowing; }, ms(5000), &s),
                 qPrintable("the first number was not taken after the box: " + s.describe()));
        QCOMPARE(s.first, QString::number(first));
    }

    void cleanup()
    {
        const QString report = endRun(prog);
        QVERIFY2(report.isEmpty(), qPrintable("sanitizer report from the program:\n" + report));
    }

    void cleanupTestCase() { desk.stop(); }
};

REAL_TEST_MAIN(RealCues)
#include "tst_real_cues.moc"
