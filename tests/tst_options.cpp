// The command line read in one place: the options matched whole, in any order
// and once each, their values within the ranges that the messages and the help
// name, and every refusal's exact line.
#include "vardino/options.h"

#include <QTemporaryDir>
#include <QtTest>

// Feeds command lines to ReadCommandLine and compares the returned TCommandLine with expected
// values: the action, the exit code, the text to print and the options for the window. The small
// converters behind the numbers, ScanOfferMs, HoldMs and MsToSeconds, are also called directly, so
// a wrong limit shows up apart from the parsing around it. Most tests come as a table of rows and
// a body that runs once per row, and the bodies that parse a line go through the Read helper. The
// tests share no state, so they can run in any order; the one that needs lesson files writes its
// own in a temporary directory.
Q_DECLARE_METATYPE(TCommandLine::TAction)

namespace {
// Runs the reader over a command line written as one string, split at spaces.
TCommandLine Read(const QByteArray& args)
{
    // The first word takes the place of argv[0], the program's name, so the arguments under test
    // start at index 1 and argc is at least 1.
    QList<QByteArray> words{"vardino"};
    // Splitting an empty QByteArray gives a list of one empty word, not an empty list. Without
    // this check Read("") would pass an empty argument instead of none.
    if (!args.isEmpty())
        words += args.split(' ');
    // The pointers borrow the bytes owned by words, so words must not change or go away before
    // ReadCommandLine returns. No null pointer closes the array; the reader has to stop at argc.
    std::vector<const char*> argv;
    for (const QByteArray& word : words)
        argv.push_back(word.constData());
    // The version is passed in, so the text expected by answers(), "vardino 1.0", depends on this
    // literal.
    return ReadCommandLine(int(argv.size()), argv.data(), "1.0");
}
} // namespace

// Qt Test runs each private slot as a test, and a slot named with _data fills the table for the
// slot of the same name without it. QFETCH and QTEST find a column by its name, so the name and
// type given to addColumn must match those used in the body.
class TestOptions : public QObject {
    Q_OBJECT
private slots:
    void offerFromOption_data()
    {
        QTest::addColumn<QByteArray>("value"); // null: --scan alone
        QTest::addColumn<int>("offerMs");      // -1: refused
        QTest::newRow("alone") << QByteArray() << 1500;
        QTest::newRow("1.5") << QByteArray("1.5") << 1500;
        // A comma is taken as the decimal sign as well as a point: 1,25 s gives 1250 ms.
        QTest::newRow("comma") << QByteArray("1,25") << 1250;
        QTest::newRow("lowest") << QByteArray("0.5") << 500;
        QTest::newRow("highest") << QByteArray("10") << 10000;
        QTest::newRow("10.000") << QByteArray("10.000") << 10000;
        QTest::newRow("whole") << QByteArray("3") << 3000;
        // One millisecond under the lowest offer, 499 against 500. With the 10.001 row it pins
        // both limits as inclusive and to the millisecond.
        QTest::newRow("below") << QByteArray("0.499") << -1;
        QTest::newRow("above") << QByteArray("10.001") << -1;
        QTest::newRow("zero") << QByteArray("0") << -1;
        QTest::newRow("empty") << QByteArray("") << -1;
        QTest::newRow("negative") << QByteArray("-1") << -1;
        QTest::newRow("plus") << QByteArray("+2") << -1;
        QTest::newRow("unit") << QByteArray("2s") << -1;
        QTest::newRow("point only") << QByteArray("2.") << -1;
        QTest::newRow("leading point") << QByteArray(".5") << -1;
        QTest::newRow("exponent") << QByteArray("1e0") << -1;
        // This is 1000.5 ms, well inside the range, so it is refused for its precision alone: a
        // value is not rounded to the nearest millisecond.
        QTest::newRow("finer than 1 ms") << QByteArray("1.0005") << -1;
        // Twenty digits are more than a 64-bit integer holds, so the conversion must refuse the
        // number and not let it wrap round into the range.
        QTest::newRow("huge") << QByteArray("99999999999999999999") << -1;
        QTest::newRow("space") << QByteArray(" 2") << -1;
        QTest::newRow("nan") << QByteArray("nan") << -1;
        // The word is valid after --scan= but is no duration, so this function refuses it. The
        // caller has to recognise it apart, as the "steps" row of windowOptions shows.
        QTest::newRow("steps is no offer time") << QByteArray("steps") << -1;
    }
    void offerFromOption()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, offerMs);
        // A null value and an empty one mean different things: null is the option without "=",
        // which gives the default 1500, and empty is "--scan=", which is refused. constData() on a
        // null QByteArray still returns a valid pointer to an empty string, so nullptr has to be
        // passed explicitly.
        QCOMPARE(ScanOfferMs(value.isNull() ? nullptr : value.constData()), offerMs);
    }

    void holdFromOption_data()
    {
        QTest::addColumn<QByteArray>("value"); // null: --hold alone
        QTest::addColumn<int>("holdMs");       // -1: refused
        // Unlike --scan, --hold has no default to fall back on, so a missing value is refused just
        // as an empty one is.
        QTest::newRow("alone") << QByteArray() << -1;
        QTest::newRow("lowest") << QByteArray("0.1") << 100;
        QTest::newRow("comma") << QByteArray("0,5") << 500;
        QTest::newRow("highest") << QByteArray("2") << 2000;
        QTest::newRow("below") << QByteArray("0.099") << -1;
        QTest::newRow("above") << QByteArray("2.001") << -1;
        QTest::newRow("zero") << QByteArray("0") << -1;
        QTest::newRow("empty") << QByteArray("") << -1;
        QTest::newRow("unit") << QByteArray("1s") << -1;
        QTest::newRow("negative") << QByteArray("-1") << -1;
    }
    void holdFromOption()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, holdMs);
        QCOMPARE(HoldMs(value.isNull() ? nullptr : value.constData()), holdMs);
    }

    // Every refusal is one line naming what is wrong; each option is matched whole.
    void refusals_data()
    {
        // Read splits this text at every space, so no single argument in these rows can contain
        // one.
        QTest::addColumn<QByteArray>("args");
        QTest::addColumn<QString>("message");
        const QString unexpected = "vardino: unexpected argument '%1' (try 'vardino --help')\n";
        QTest::newRow("unknown") << QByteArray("--verbose") << unexpected.arg("--verbose");
        QTest::newRow("scan with more") << QByteArray("--scan2") << unexpected.arg("--scan2");
        QTest::newRow("scan cut short") << QByteArray("--sca") << unexpected.arg("--sca");
        QTest::newRow("visual-cues with more") << QByteArray("--visual-cuesx") << unexpected.arg("--visual-cuesx");
        QTest::newRow("hold with more") << QByteArray("--scan --holds=1") << unexpected.arg("--holds=1");
        QTest::newRow("help with more") << QByteArray("--help extra") << unexpected.arg("extra");
        QTest::newRow("version then help") << QByteArray("--version --help") << unexpected.arg("--help");
        // --help is known only as the first argument; after another option it is reported like any
        // unknown word.
        QTest::newRow("help later") << QByteArray("--scan --help") << unexpected.arg("--help");
        // A value is joined to its option by "=" only, so the 2 is not taken as the seconds of
        // --scan but opened as a lesson file. The path is relative, so the row needs a working
        // directory without a file of that name.
        QTest::newRow("a word is a lesson file")
            << QByteArray("--scan 2") << "vardino: 2: cannot be read: No such file or directory\n";
        QTest::newRow("a single dash") << QByteArray("-") << unexpected.arg("-");
        QTest::newRow("scan below")
            << QByteArray("--scan=0.4")
            << "vardino: --scan takes the seconds of a step, from 0.5 to 10 (for example --scan=1.5), or 'steps', "
               "not '0.4'\n";
        QTest::newRow("scan empty")
            << QByteArray("--scan=")
            << "vardino: --scan takes the seconds of a step, from 0.5 to 10 (for example --scan=1.5), or 'steps', "
               "not ''\n";
        // The bare and the valued form count as the same option, so the second is refused even
        // though it is written differently.
        QTest::newRow("scan twice") << QByteArray("--scan --scan=steps") << "vardino: --scan given twice\n";
        QTest::newRow("hold above")
            << QByteArray("--scan --hold=2.5")
            << "vardino: --hold takes the seconds a press must be held, from 0.1 to 2 (for example --hold=0.5), not "
               "'2.5'\n";
        QTest::newRow("hold alone")
            << QByteArray("--scan --hold")
            << "vardino: --hold needs a value: the seconds a press must be held, from 0.1 to 2 (for example "
               "--hold=0.5)\n";
        // An empty value gets the same message as a missing one, while an empty --scan= is quoted
        // back as ''.
        QTest::newRow("hold empty")
            << QByteArray("--scan=steps --hold=")
            << "vardino: --hold needs a value: the seconds a press must be held, from 0.1 to 2 (for example "
               "--hold=0.5)\n";
        QTest::newRow("hold twice") << QByteArray("--scan --hold=1 --hold=1") << "vardino: --hold given twice\n";
        // The value 0.5 is within the range, so only the absence of --scan can cause this refusal.
        QTest::newRow("hold without scan")
            << QByteArray("--hold=0.5")
            << "vardino: --hold is the hold time of a switch: it needs --scan or --scan=steps\n";
        QTest::newRow("visual-cues valued")
            << QByteArray("--visual-cues=1") << "vardino: --visual-cues takes no value, not '1'\n";
        QTest::newRow("visual-cues twice")
            << QByteArray("--visual-cues --scan --visual-cues") << "vardino: --visual-cues given twice\n";
        // The value is not ASCII, so this row also checks that its UTF-8 bytes come back unbroken
        // in the message.
        QTest::newRow("kiosk valued") << QByteArray("--kiosk=sì") << "vardino: --kiosk takes no value, not 'sì'\n";
        QTest::newRow("kiosk twice") << QByteArray("--kiosk --scan --kiosk") << "vardino: --kiosk given twice\n";
        QTest::newRow("kiosk with more") << QByteArray("--kiosks") << unexpected.arg("--kiosks");
        QTest::newRow("hops valued") << QByteArray("--hops=yes") << "vardino: --hops takes no value, not 'yes'\n";
        QTest::newRow("hops twice") << QByteArray("--hops --visual-cues --hops") << "vardino: --hops given twice\n";
        QTest::newRow("hops with more") << QByteArray("--hopss") << unexpected.arg("--hopss");
        QTest::newRow("fullscreen valued")
            << QByteArray("--fullscreen=yes") << "vardino: --fullscreen takes no value, not 'yes'\n";
        QTest::newRow("fullscreen twice")
            << QByteArray("--fullscreen --scan --fullscreen") << "vardino: --fullscreen given twice\n";
        QTest::newRow("fullscreen cut short") << QByteArray("--full") << unexpected.arg("--full");
    }

    // A lesson file among the options, in any order; a wrong one is refused with
    // its file and line, and so is a second one.
    void lessonArgument()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Writes a lesson file and returns its path as UTF-8. The QFile is local, so it is closed
        // and its buffer written out before the caller can hand the path to Read. A failure ends
        // the program with qFatal, because QVERIFY leaves by a plain return, which does not fit a
        // lambda that returns a value.
        const auto write = [&](const char* name, const QByteArray& text) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
                qFatal("cannot write %s", name);
            return dir.filePath(name).toUtf8();
        };
        const QByteArray good = write("good.vardino", "esercizi = 4\noperazione = sottrazione\n");
        const QByteArray kiosk = write("kiosk.vardino", "chiosco = sì\n");
        const QByteArray hops = write("hops.vardino", "salti = sì\n");
        const QByteArray bad = write("bad.vardino", "# una riga\nnumero_piu_alto = 30\n");

        // The path is joined into a string that Read splits at spaces, so the temporary
        // directory's path must contain none.
        TCommandLine line = Read("--scan " + good + " --visual-cues");
        QCOMPARE(line.Action, TCommandLine::Start);
        QVERIFY(line.Options.Lesson.has_value());
        QCOMPARE(line.Options.Lesson->Exercises, 4);
        QVERIFY(line.Options.Lesson->Operation == TLessonOperation::Subtraction);
        QVERIFY(line.Options.Scan && line.Options.VisualCues && !line.Options.Kiosk);

        QVERIFY(!Read("").Options.Lesson.has_value());
        QVERIFY(!Read("").Options.Kiosk);
        QVERIFY(Read("--kiosk").Options.Kiosk);
        QVERIFY(!Read("--kiosk").Options.Lesson.has_value());
        // Here the kiosk comes from the lesson file alone, with no option given; the next check
        // has it from the option beside a lesson that does not set it.
        QVERIFY(Read(kiosk).Options.Kiosk);
        QVERIFY(Read(good + " --kiosk").Options.Kiosk);
        QVERIFY(Read("--kiosk " + kiosk).Options.Kiosk); // the same kiosk, asked twice over
        // salti is the flag --hops sets.
        QVERIFY(!Read(good).Options.Hops);
        QVERIFY(Read(hops).Options.Hops && !Read(hops).Options.Kiosk);
        QVERIFY(Read("--hops " + hops).Options.Hops);

        line = Read("--scan " + bad);
        QCOMPARE(line.Action, TCommandLine::Refuse);
        QCOMPARE(line.ExitCode, 2);
        QCOMPARE(QString::fromStdString(line.Text),
                 "vardino: " + bad + ":2: numero_piu_alto takes a number from 1 to 20, not '30'\n");
        // Both files are good on their own, so the refusal comes from their number, and the
        // message names the second one.
        line = Read(good + " " + kiosk);
        QCOMPARE(line.Action, TCommandLine::Refuse);
        QCOMPARE(QString::fromStdString(line.Text),
                 "vardino: one lesson file at a time, not a second one '" + kiosk + "'\n");
        QCOMPARE(QString::fromStdString(Read("--help " + good).Text),
                 "vardino: unexpected argument '" + good + "' (try 'vardino --help')\n");
    }
    void refusals()
    {
        QFETCH(QByteArray, args);
        QFETCH(QString, message);
        const TCommandLine line = Read(args);
        QCOMPARE(line.Action, TCommandLine::Refuse);
        QCOMPARE(line.ExitCode, 2);
        QCOMPARE(QString::fromStdString(line.Text), message);
    }

    // The window's options in any order, each read into what the window starts with.
    void windowOptions_data()
    {
        QTest::addColumn<QByteArray>("args");
        QTest::addColumn<bool>("scan");
        QTest::addColumn<bool>("steps");
        QTest::addColumn<int>("offerMs");
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<bool>("visualCues");
        // Without --scan both times stay 0, so the default of 1500 ms appears only once scanning
        // is asked for.
        QTest::newRow("none") << QByteArray() << false << false << 0 << 0 << false;
        QTest::newRow("scan") << QByteArray("--scan") << true << false << 1500 << 0 << false;
        QTest::newRow("scan seconds") << QByteArray("--scan=2,5") << true << false << 2500 << 0 << false;
        QTest::newRow("steps") << QByteArray("--scan=steps") << true << true << 0 << 0 << false;
        // --hold comes before the --scan it depends on, so that dependency can be judged only
        // after the whole line has been read.
        QTest::newRow("hold first") << QByteArray("--hold=0.3 --scan") << true << false << 1500 << 300 << false;
        // In step mode the offer time is 0, since no seconds were given, while the hold time still
        // applies: 2 s gives 2000 ms.
        QTest::newRow("all, mixed") << QByteArray("--visual-cues --hold=2 --scan=steps") << true << true << 0 << 2000
                                    << true;
        QTest::newRow("visual cues") << QByteArray("--visual-cues") << false << false << 0 << 0 << true;
    }
    void windowOptions()
    {
        QFETCH(QByteArray, args);
        const TCommandLine line = Read(args);
        QCOMPARE(line.Action, TCommandLine::Start);
        QTEST(line.Options.Scan, "scan");
        QTEST(line.Options.Scanning.Mode == TScanMode::Steps, "steps");
        QTEST(line.Options.Scanning.OfferMs, "offerMs");
        QTEST(line.Options.Scanning.HoldMs, "holdMs");
        QTEST(line.Options.VisualCues, "visualCues");
        // No row asks for hops or full screen, so both must stay off whatever the other options
        // are.
        QVERIFY(!line.Options.Hops);
        QVERIFY(!line.Options.FullScreen);
    }

    // --hops goes with any other option of the window, in any place.
    void hopsOption_data()
    {
        QTest::addColumn<QByteArray>("args");
        QTest::addColumn<bool>("scan");
        QTest::addColumn<bool>("visualCues");
        QTest::newRow("alone") << QByteArray("--hops") << false << false;
        QTest::newRow("first") << QByteArray("--hops --scan") << true << false;
        QTest::newRow("between") << QByteArray("--scan=steps --hops --visual-cues") << true << true;
    }
    void hopsOption()
    {
        QFETCH(QByteArray, args);
        const TCommandLine line = Read(args);
        QCOMPARE(line.Action, TCommandLine::Start);
        QVERIFY(line.Options.Hops);
        QTEST(line.Options.Scan, "scan");
        QTEST(line.Options.VisualCues, "visualCues");
    }

    // --fullscreen goes with every other option of the window, in any place.
    void fullScreen_data()
    {
        QTest::addColumn<QByteArray>("args");
        QTest::newRow("alone") << QByteArray("--fullscreen");
        QTest::newRow("first") << QByteArray("--fullscreen --scan --hold=0.5 --visual-cues --hops");
        QTest::newRow("last") << QByteArray("--scan=steps --fullscreen");
    }
    void fullScreen()
    {
        QFETCH(QByteArray, args);
        const TCommandLine line = Read(args);
        QCOMPARE(line.Action, TCommandLine::Start);
        QVERIFY(line.Options.FullScreen);
    }

    // --help and --version stand alone and answer on standard output; the help
    // names each range as the options take it.
    void answers()
    {
        const TCommandLine version = Read("--version");
        QCOMPARE(version.Action, TCommandLine::Answer);
        QCOMPARE(version.ExitCode, 0);
        QCOMPARE(version.Text, std::string("vardino 1.0\n"));
        const TCommandLine help = Read("--help");
        QCOMPARE(help.Action, TCommandLine::Answer);
        const QString text = QString::fromStdString(help.Text);
        QVERIFY(text.startsWith("Usage: vardino [--scan[=SECONDS|=steps] [--hold=SECONDS]] [--visual-cues]\n"
                                "               [--hops] [--fullscreen] [--kiosk] [LESSON]\n"));
        QVERIFY(text.contains("\n  --hops            after a wrong result, show the way on the line"));
        // The expected text runs across a line break and its indent, so wrapping the help
        // differently fails here even if the words stay the same.
        QVERIFY(text.contains("one every\n                    SECONDS (0.5 to 10, default 1.5); Space, Enter"));
        QVERIFY(text.contains("been held SECONDS (0.1 to 2); the frame fills meanwhile\n"));
        // Keeps the help within 80 columns. Splitting at line ends leaves an empty last piece when
        // the text ends with one, and that passes.
        for (const QString& line : text.split('\n'))
            QVERIFY2(line.size() <= 80, qPrintable(line));
    }

    // The way back from milliseconds to text: zeros at the end of the fraction are dropped, so
    // 1250 gives 1.25, but those of the whole part stay, so 10000 gives 10 with no point.
    void secondsAsRead_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("seconds");
        QTest::newRow("half") << 500 << "0.5";
        QTest::newRow("whole") << 10000 << "10";
        QTest::newRow("tenths") << 1500 << "1.5";
        QTest::newRow("hundredths") << 1250 << "1.25";
        QTest::newRow("thousandths") << 100 + 5 << "0.105";
        QTest::newRow("zero") << 0 << "0";
    }
    void secondsAsRead()
    {
        QFETCH(int, ms);
        QTEST(QString::fromStdString(MsToSeconds(ms)), "seconds");
    }
};

// This main creates no application object, so the code under test has to work without one.
QTEST_APPLESS_MAIN(TestOptions)
#include "tst_options.moc"
