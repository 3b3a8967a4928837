// Switch scanning (--scan): the drill done with one switch, timed from what the
// program offers. What is offered is read from the accessibility bus, where the
// frame carries the words said for it ("da 5 a 9", "7") and its place; the frame's
// pixels are read from the screen.
#include "realtest.h"
#include "scanning.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <QRegularExpression>
#include <QSet>

using namespace real;

namespace {
constexpr QRgb Black = 0x000000, Yellow = 0xffff00;
} // namespace

class RealScan : public QObject {
    Q_OBJECT

    Desktop desk;
    std::unique_ptr<Program> prog;
    mutable QElapsedTimer lastPress;

    // What the program offers now ("" when nothing), and the frame's place on the screen.
    QString offered(QRect* extents = nullptr) const
    {
        const Node t = prog->tree();
        const Node* n = Program::find(t, isOffer);
        if (extents)
            *extents = n ? n->extents : QRect();
        return n ? n->name : QString();
    }

    bool waitOffered(const std::function<bool(const QString&)>& want, int timeoutMs, QString* last) const
    {
        return waitFor([&] { return want(*last = offered()); }, timeoutMs);
    }

    QString start(const QStringList& args, const QStringList& env = {})
    {
        prog = std::make_unique<Program>(desk);
        prog->arguments = args;
        QString err = prog->start(programPath(), Audio::Disk, env);
        if (err.isEmpty() && !prog->activate())
            err = "cannot activate the window";
        return err;
    }

    // The switch: a key, or a click on the mascot, far from the line. A press that
    // follows the last within 0.3 s is a tremor to the program: a pupil's next press
    // comes later, and so does this one.
    bool press(const QString& how) const
    {
        if (lastPress.isValid() && lastPress.elapsed() < 450)
            QThread::msleep(450 - lastPress.elapsed());
        auto pressed = qScopeGuard([this] { lastPress.start(); });
        if (how == "mouse")
            return prog->click(30, 30);
        if (how == "Space twice")
            return desk.xdo({"key", "--delay", "60", "space", "space"});
        if (how == "double click")
            return desk.xdo({"mousemove", QString::number(prog->clientOrigin().x() + 30),
                             QString::number(prog->clientOrigin().y() + 30), "click", "--repeat", "2", "--delay", "60",
                             "1"});
        return desk.key(how);
    }

    // Waits for the group that holds n (or n itself), presses, then for n, presses.
    QString pick(int n, const QString& how) const
    {
        QString seen;
        if (!waitOffered([&](const QString& o) { return holds(o, n); }, ms(60000), &seen))
            return QStringLiteral("%1 was never offered, nor a group holding it (last offered '%2')").arg(n).arg(seen);
        if (seen != QString::number(n)) {
            const QString group = seen;
            if (!press(how))
                return "cannot press the switch";
            if (!waitOffered([&](const QString& o) { return kNumber.match(o).hasMatch() && holds(group, o.toInt()); },
                             ms(10000), &seen))
                return "after a press on '" + group + "' the offer is '" + seen + "', not a number of it";
            if (!waitOffered([&](const QString& o) { return o == QString::number(n); }, ms(30000), &seen))
                return QStringLiteral("%1 was not offered in '%2' (last offered '%3')").arg(n).arg(group, seen);
        }
        return press(how) ? QString() : QStringLiteral("cannot press the switch");
    }

private slots:
    void initTestCase()
    {
        const QString err = desk.start(1920, 1080);
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }

    void cleanup()
    {
        const QString report = endRun(prog);
        QVERIFY2(report.isEmpty(), qPrintable("sanitizer report from the program:\n" + report));
    }

    void cleanupTestCase() { desk.stop(); }

    // A whole exercise with the switch alone: the first number, then a right or
    // wrong result; the counters and the cue as for a click.
    void exerciseWithOneSwitch_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("right");
        QTest::newRow("Space, right") << "space" << true;
        QTest::newRow("Space, wrong") << "space" << false;
        QTest::newRow("Enter, right") << "Return" << true;
        QTest::newRow("mouse, right") << "mouse" << true;
        QTest::newRow("mouse, wrong") << "mouse" << false;
    }
    void exerciseWithOneSwitch()
    {
        QFETCH(QString, how);
        QFETCH(bool, right);
        QString err = start({scanOption()});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        DrillState s;
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return !s.first.isEmpty(); }, ms(5000), &s),
                 qPrintable(s.describe()));
        const int first = s.first.toInt();
        err = pick(first, how);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return s.operatoreShowing && s.secondShowing; }, ms(15000), &s),
                 qPrintable("the first number did not take: " + s.describe()));
        const int result = first + (s.second == "0" ? 0 : s.second.toInt());
        const int answer = right ? result : (result == 20 ? 19 : result + 1);
        err = pick(answer, how);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY2(waitState(
                     *prog,
                     [](const DrillState& s) { return !s.operatoreShowing && s.right.toInt() + s.wrong.toInt() > 0; },
                     ms(15000), &s),
                 qPrintable("the result did not take: " + s.describe()));
        QCOMPARE(s.right, right ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(s.wrong, right ? QStringLiteral("0") : QStringLiteral("1"));
        QCOMPARE(lastCue(*prog), right ? QStringLiteral("bene") : QStringLiteral("male"));
        // Scanning starts again at the groups.
        QString seen;
        QVERIFY2(waitOffered([](const QString& o) { return o == "da 0 a 4"; }, ms(30000), &seen), qPrintable(seen));
    }

    // Two presses 0.3 s apart or closer are one: a group is chosen, and nothing
    // of it pressed.
    void doublePressCountsOnce_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Space twice") << "Space twice";
        QTest::newRow("double click") << "double click";
    }
    void doublePressCountsOnce()
    {
        QFETCH(QString, how);
        const QString err = start({scanOption()});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QString group;
        QVERIFY2(waitOffered([](const QString& o) { return kGroup.match(o).hasMatch(); }, ms(30000), &group),
                 qPrintable(group));
        QVERIFY(press(how));
        QString seen;
        QVERIFY2(waitOffered([&](const QString& o) { return kNumber.match(o).hasMatch() && holds(group, o.toInt()); },
                             ms(10000), &seen),
                 qPrintable("after '" + group + "' the offer is '" + seen + "'"));
        // A second press taken would have answered the group's first number:
        // riprova's cue, or the second number shown.
        QThread::msleep(ms(1500));
        const DrillState s = drillState(*prog);
        QVERIFY2(s.ok && !s.operatoreShowing && s.right == "0" && s.wrong == "0", qPrintable(s.describe()));
        QCOMPARE(lastCue(*prog), QString());
    }

    // The groups are those of the line shown; a line of 0 to 5 has none.
    void groupsFollowTheHighestNumber_data()
    {
        QTest::addColumn<QString>("highest");
        QTest::addColumn<QStringList>("offers");
        QTest::newRow("20") << "20" << QStringList{"da 0 a 4", "da 5 a 9", "da 10 a 14", "da 15 a 20"};
        QTest::newRow("8") << "8" << QStringList{"da 0 a 4", "da 5 a 8"};
        QTest::newRow("10") << "10" << QStringList{"da 0 a 4", "da 5 a 10"};
        QTest::newRow("5") << "5" << QStringList{"0", "1", "2", "3", "4", "5"};
    }
    void groupsFollowTheHighestNumber()
    {
        QFETCH(QString, highest);
        QFETCH(QStringList, offers);
        const QString err = start({scanOption()});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        if (highest != "20")
            QVERIFY(setHighest(*prog, desk, highest, highest));
        const QSet<QString> want(offers.begin(), offers.end());
        QSet<QString> seen;
        auto look = [&] {
            const QString o = offered();
            if (!o.isEmpty())
                seen.insert(o);
            return seen.contains(want);
        };
        QVERIFY2(waitFor(look, ms(60000)), qPrintable("offered: " + QStringList(seen.begin(), seen.end()).join(", ")));
        // One more round: nothing else comes.
        waitFor(
            [&] {
                look();
                return false;
            },
            ms(1500) * int(offers.size()));
        QCOMPARE(QStringList(seen.begin(), seen.end()).join(", "), QStringList(want.begin(), want.end()).join(", "));
    }

    // The frame: black, yellow, black rings, sharp at twice the size, around the
    // buttons offered; every other pixel of the window as without --scan.
    void frameAndNothingElse_data()
    {
        QTest::addColumn<int>("scale");
        QTest::newRow("1x") << 1;
        QTest::newRow("2x") << 2;
    }
    void frameAndNothingElse()
    {
        QFETCH(int, scale);
        const QStringList env{QStringLiteral("QT_SCALE_FACTOR=%1").arg(scale)};
        const QSize size(740 * scale, 325 * scale);
        // The accessibility bus gives places in the toolkit's own pixels, the
        // screenshot in the screen's: places are taken from the window's corner.
        auto toClient = [&](const QRect& r) {
            const Node t = prog->tree();
            // The application's first child is the window.
            const QPoint corner = t.children.value(0).extents.topLeft();
            return QRect((r.topLeft() - corner) * scale, r.size() * scale);
        };
        // The first number's field, read at any scale; its number is drawn at random.
        auto entrata = [&](QString* text = nullptr) {
            const Node t = prog->tree();
            const Node* n = Program::find(t, [](const Node& n) { return n.role == "text" && n.name == "ENTRATA"; });
            if (text)
                *text = n ? n->text : QString();
            return n ? toClient(n->extents) : QRect();
        };
        auto shown = [&] {
            QString text;
            entrata(&text);
            return !text.isEmpty();
        };

        QString err = start({}, env);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY(prog->move(-100, 400)); // the pointer away from the window
        QVERIFY(waitFor(shown, ms(5000)));
        QThread::msleep(ms(500));
        const QImage plain = prog->shot().copy(QRect(prog->clientOrigin(), size));
        const QRect plainEntrata = entrata();
        QVERIFY(endRun(prog).isEmpty());

        err = start({"--scan=10"}, env);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY(prog->move(-100, 400));
        QString seen;
        QVERIFY2(waitOffered([](const QString& o) { return o == "da 0 a 4"; }, ms(30000), &seen), qPrintable(seen));
        QRect frame;
        offered(&frame);
        frame = toClient(frame);
        const Node t = prog->tree();
        const Node* b0 = Program::find(t, [](const Node& n) { return n.role == "push button" && n.name == "0"; });
        const Node* b4 = Program::find(t, [](const Node& n) { return n.role == "push button" && n.name == "4"; });
        QVERIFY(b0 && b4);
        const int ring = 5 * scale;
        const QRect buttons = toClient(b0->extents.united(b4->extents));
        QCOMPARE(frame, buttons.adjusted(-ring, -ring, ring, ring));
        QImage scan;
        QVERIFY2(prog->waitForShot(
                     [&](const QImage& shot) {
                         scan = shot.copy(QRect(prog->clientOrigin(), size));
                         return QColor(scan.pixel(frame.topLeft())).rgb() == QColor(Black).rgb();
                     },
                     ms(5000)),
                 "no frame on the screen");
        QCOMPARE(offered(), QStringLiteral("da 0 a 4"));
        const QRect scanEntrata = entrata();

        QStringList wrongRing, differs;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QPoint p(x, y);
                const QRgb got = scan.pixel(p) & 0xffffff;
                if (frame.contains(p) && !frame.adjusted(ring, ring, -ring, -ring).contains(p)) {
                    const int depth =
                        std::min({x - frame.left(), frame.right() - x, y - frame.top(), frame.bottom() - y});
                    const QRgb want = depth < 2 * scale ? Black : depth < 4 * scale ? Yellow : Black;
                    if (got != want)
                        wrongRing << QStringLiteral("%1,%2 %3").arg(x).arg(y).arg(QColor(got).name());
                } else if (!plainEntrata.contains(p) && !scanEntrata.contains(p) &&
                           got != (plain.pixel(p) & 0xffffff)) {
                    differs << QStringLiteral("%1,%2 %3 instead of %4")
                                   .arg(x)
                                   .arg(y)
                                   .arg(QColor(got).name(), QColor(plain.pixel(p)).name());
                }
            }
        QVERIFY2(wrongRing.isEmpty(), qPrintable(QStringLiteral("%1 pixels of the frame wrong, e.g. %2")
                                                     .arg(wrongRing.size())
                                                     .arg(wrongRing.mid(0, 5).join("; "))));
        QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("%1 pixels besides the frame differ, e.g. %2")
                                                   .arg(differs.size())
                                                   .arg(differs.mid(0, 5).join("; "))));
    }
};

REAL_TEST_MAIN(RealScan)
#include "tst_real_scan.moc"
