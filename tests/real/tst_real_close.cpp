// Every way of closing ends the program at once with exit code 0 and leaves no
// file behind; "c" typed into Edit5 does not close.
#include "realtest.h"

#include <QDirIterator>

using namespace real;

namespace {
// Lists directories as well as files, hidden ones included, so even an empty folder left behind
// counts. Without NoDotAndDotDot the list would never be empty for an existing directory.
QStringList filesUnder(const QString& dir)
{
    QStringList found;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}
} // namespace

class RealClose : public FreshProgramEachTest {
    Q_OBJECT
public:
    RealClose() : FreshProgramEachTest(Audio::Dummy) {}

private slots:
    // Each string must match a branch in closes() exactly, case included. One that matches none
    // closes nothing and fails there as still running.
    void closes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Chiudi clicked") << "chiudi";
        QTest::newRow("Alt+C") << "alt+c";
        QTest::newRow("Alt+C in Edit5") << "alt+c edit5";
        QTest::newRow("c on a number button") << "c button";
        QTest::newRow("C on a number button") << "C button";
        QTest::newRow("c on Azzera") << "c azzera";
        QTest::newRow("c on the radio button") << "c radio";
        QTest::newRow("close box") << "close box";
        QTest::newRow("Alt+F4") << "alt+F4";
    }
    void closes()
    {
        QFETCH(QString, how);
        // Returns bool because QVERIFY leaves its function with a bare return, which a lambda
        // giving a value cannot contain; callers wrap the call instead.
        auto focusOn = [&](const QString& target, int tabs) {
            // From Edit5, Tab goes round: button 0 first.
            if (!prog->click(pos::Edit5Inside.x(), pos::Edit5Inside.y()))
                return false;
            if (!waitFor([&] { return focus() == "text:Numero più alto"; }, ms(3000)))
                return false;
            // Key results are not checked here: a lost press leaves the focus elsewhere, and the
            // wait below times out.
            for (int i = 0; i < tabs; ++i)
                desk.key("Tab");
            return waitFor([&] { return focus() == target; }, ms(3000));
        };
        if (how == "chiudi") {
            QVERIFY(prog->click(672 + 32, 288 + 16));
        } else if (how == "alt+c") {
            QVERIFY(desk.key("alt+c"));
        } else if (how == "alt+c edit5") {
            QVERIFY(focusOn("text:Numero più alto", 0));
            QVERIFY(desk.key("alt+c"));
        } else if (how == "c button" || how == "C button") {
            // Button 0 takes one Tab, so button 5 takes 6; after the 21 numbers Azzera takes 22,
            // Chiudi 23 and Addizione 24.
            QVERIFY(focusOn("push button:5", 6));
            QVERIFY(desk.key(how.left(1) == "C" ? "shift+c" : "c"));
        } else if (how == "c azzera") {
            QVERIFY(focusOn("push button:Azzera", 22));
            QVERIFY(desk.key("c"));
        } else if (how == "c radio") {
            QVERIFY(focusOn("radio button:Addizione", 24));
            QVERIFY(desk.key("c"));
        } else if (how == "close box") {
            // openbox's close button: the frame's top-right corner.
            const QRect f = prog->frame();
            // click() takes client coordinates, so the client origin is subtracted. The title bar
            // lies above the client area, which makes y negative: frame top 0 and origin 20 give
            // 10 - 20 = -10.
            const QPoint p = QPoint(f.right() - 10, f.top() + 10) - prog->clientOrigin();
            QVERIFY(prog->click(p.x(), p.y()));
        } else if (how == "alt+F4") {
            QVERIFY(desk.key("alt+F4"));
        }
        // The folders are read only after the exit, so files written while closing are found too.
        const int code = prog->waitExit(ms(5000));
        QVERIFY2(code != -1, qPrintable(how + ": the program is still running"));
        QCOMPARE(code, 0);
        QCOMPARE(filesUnder(prog->home()), QStringList());
        QCOMPARE(filesUnder(prog->workDir()), QStringList());
    }

    // In Edit5 "c" is text, not a command.
    void cInEdit5DoesNotClose()
    {
        QVERIFY(prog->click(pos::Edit5Inside.x(), pos::Edit5Inside.y()));
        QVERIFY(waitFor([&] { return focus() == "text:Numero più alto"; }, ms(3000)));
        // End drops any selection, so the letters are added after the number.
        QVERIFY(desk.key("End"));
        QVERIFY(desk.type("c"));
        QVERIFY(desk.key("shift+c"));
        // A close that must not happen gives nothing to wait for, so a fixed pause leaves it time
        // to show.
        QThread::msleep(ms(700));
        QVERIFY2(prog->running(), "typing c into Edit5 closed the program");
        // A live process is not enough: the window must still answer, with the focus kept in
        // Edit5.
        const DrillState s = drillState(*prog);
        QVERIFY2(s.ok, "the window cannot be read after typing c");
        QVERIFY2(s.focusName == "Numero più alto", qPrintable(s.describe()));
    }
};

REAL_TEST_MAIN(RealClose)
#include "tst_real_close.moc"
