// The hops after a wrong result in the real window, with --hops: one hop above
// each step from the first number to the result and none elsewhere, then the
// blue arrow and the sum; other numbers do nothing meanwhile, the result goes on
// with no cue and no count. At 1x and 2x the hops are sharp: every pixel of their
// bands is their colour or as it was. Without --hops the new exercise comes at once.
#include "realtest.h"
#include "scanning.h"

#include <QElapsedTimer>
#include <QThread>

using namespace real;

namespace {
constexpr QRgb HopColour = 0x4B0082, Blue = 0x0000ff, Red = 0xff0000;
// The band above the line where the hops stand, and the band below it where the
// sum stands (client pixels at 1x).
const QRect HopsBand(8, 138, 681, 30), SumBand(8, 283, 656, 28);
// The middle of the step from n to n + 1 on the line.
int stepMiddle(int n) { return 16 + 32 * n + 12 + 16; }
} // namespace

class RealHops : public QObject {
    Q_OBJECT

    Desktop desk;
    std::unique_ptr<Program> prog;
    int scale = 1;

    QString start(const QStringList& args, int withScale)
    {
        scale = withScale;
        prog = std::make_unique<Program>(desk);
        prog->arguments = args;
        QString err = prog->start(programPath(), Audio::Disk, {QStringLiteral("QT_SCALE_FACTOR=%1").arg(scale)});
        if (err.isEmpty() && !prog->activate())
            err = "cannot activate the window";
        return err;
    }

    // A field's text by its accessible name, whatever the scale.
    QString field(const Node& tree, const QString& name) const
    {
        const Node* n = Program::find(tree, [&](const Node& n) { return n.role == "text" && n.name == name; });
        return n ? n->text : QString();
    }
    bool showing(const Node& tree, const QString& role, const QString& name) const
    {
        return Program::find(tree, [&](const Node& n) { return n.role == role && n.name == name && n.showing(); });
    }

    struct Drill {
        QString first, second, right, wrong;
        bool phase2 = false;
        bool operator==(const Drill&) const = default;
        QString describe() const
        {
            return QStringLiteral("%1 %2 (%3), right %4, wrong %5")
                .arg(first, second, phase2 ? "phase 2" : "phase 1", right, wrong);
        }
    };
    Drill drill() const
    {
        const Node t = prog->tree();
        return {field(t, "ENTRATA"), field(t, "OPERATORE"), field(t, "Risposte giuste"), field(t, "Risposte sbagliate"),
                showing(t, "label", "OPERATORE")};
    }
    bool waitDrill(const std::function<bool(const Drill&)>& cond, Drill* last) const
    {
        return waitFor(
            [&] {
                *last = drill();
                return !last->first.isEmpty() && cond(*last);
            },
            ms(10000));
    }

    bool click(int x, int y) const { return prog->click(x * scale, y * scale); }
    bool clickNumber(int n) const { return click(pos::buttonCentre(n).x(), pos::buttonCentre(n).y()); }
    QColor at(const QImage& shot, int x, int y) const { return prog->at(shot, x * scale, y * scale); }

    // An exercise of 2 to 5 hops, drawn anew with the operation until one comes.
    QString exerciseWithHops(Drill* d)
    {
        for (int i = 0; i < 40; ++i) {
            if (!waitDrill([](const Drill& d) { return !d.phase2 && !d.second.isEmpty(); }, d))
                return "no exercise: " + d->describe();
            const int q = std::abs(d->second.toInt());
            if (q >= 2 && q <= 5)
                return {};
            // Addizione or Sottrazione, whichever is not chosen: a new exercise.
            const QString before = d->first + d->second;
            if (!click(528 + 20, i % 2 ? 64 + 24 + 8 : 64 + 48 + 8))
                return "cannot click the operation";
            waitDrill([&](const Drill& d) { return d.first + d.second != before; }, d);
        }
        return "no exercise of 2 to 5 hops in 40 draws";
    }

    // What the hops' bands show amiss: hops over exactly the steps from low to
    // high, each at least 3 px thick at the step's middle, the blue arrow under the
    // result; every pixel of both bands the hop colour or as before.
    QString hopsAmiss(const QImage& shot, const QImage& before, int low, int high, int result) const
    {
        for (int n = 0; n < 20; ++n) {
            int run = 0, longest = 0;
            for (int y = HopsBand.top() * scale; y < (HopsBand.bottom() + 1) * scale; ++y) {
                run = isColour(prog->at(shot, stepMiddle(n) * scale, y), HopColour) ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            const bool wanted = n >= low && n < high;
            if (wanted && longest < 3 * scale)
                return QStringLiteral("no hop over the step from %1 (%2 px)").arg(n).arg(longest);
            if (!wanted && longest > 0)
                return QStringLiteral("a hop over the step from %1").arg(n);
        }
        if (const QString m = markersAmiss(*prog, shot, Blue, {result}); !m.isEmpty() && scale == 1)
            return m;
        if (scale > 1 && !isColour(at(shot, 28 + 32 * result, 246), Blue))
            return "no blue arrow under the result";
        int sum = 0;
        for (const QRect& band : {HopsBand, SumBand})
            for (int y = band.top() * scale; y < (band.bottom() + 1) * scale; ++y)
                for (int x = band.left() * scale; x < (band.right() + 1) * scale; ++x) {
                    const QColor seen = prog->at(shot, x, y);
                    if (isColour(seen, HopColour)) {
                        sum += band == SumBand;
                        continue;
                    }
                    if (!isColour(seen, prog->at(before, x, y).rgb()))
                        return QStringLiteral("at %1,%2: %3, neither the hops' colour nor %4")
                            .arg(x)
                            .arg(y)
                            .arg(hex(seen), hex(prog->at(before, x, y)));
                }
        return sum > 0 ? QString() : QStringLiteral("no sum below the line");
    }

    bool noHops(const QImage& shot) const
    {
        for (int n = 0; n < 20; ++n)
            for (int y = HopsBand.top() * scale; y < (HopsBand.bottom() + 1) * scale; ++y)
                if (isColour(prog->at(shot, stepMiddle(n) * scale, y), HopColour))
                    return false;
        return true;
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

    void wrongResultShowsTheWay_data()
    {
        QTest::addColumn<int>("withScale");
        QTest::newRow("1x") << 1;
        QTest::newRow("2x") << 2;
    }

    // The whole way: the hops after a wrong result, a press on another number,
    // then the result.
    void wrongResultShowsTheWay()
    {
        QFETCH(int, withScale);
        QString err = start({"--hops"}, withScale);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        Drill d;
        err = exerciseWithHops(&d);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const int first = d.first.toInt(), second = d.second.toInt(), result = first + second;
        QVERIFY(clickNumber(first));
        QVERIFY2(waitDrill([](const Drill& d) { return d.phase2; }, &d), qPrintable(d.describe()));
        QThread::msleep(300);
        const QImage before = prog->shot();
        const int wrong = result == 20 ? 19 : result + 1;
        QVERIFY(clickNumber(wrong));
        QVERIFY2(waitDrill([](const Drill& d) { return d.wrong == "1"; }, &d), qPrintable(d.describe()));
        const int low = std::min(first, result), high = std::max(first, result);
        QString amiss = untilScreen(
            *prog, [&](const QImage& shot) { return hopsAmiss(shot, before, low, high, result); }, ms(15000));
        QVERIFY2(amiss.isEmpty(), qPrintable(amiss));
        const QString sum =
            QStringLiteral("%1 %2 %3 = %4").arg(first).arg(second < 0 ? "-" : "+").arg(std::abs(second)).arg(result);
        QVERIFY2(showing(prog->tree(), "label", sum), qPrintable("no label " + sum));
        QVERIFY2(isColour(at(prog->shot(), 28 + 32 * first, 246), Red), "the red arrow left the first number");
        const Drill waiting = drill();
        QVERIFY(waiting.phase2 && waiting.first == QString::number(first));

        // Another number, and the wrong one again: nothing changes.
        QVERIFY(QFile::remove(prog->audioFile()));
        QVERIFY(clickNumber(wrong));
        QVERIFY(clickNumber(first));
        QThread::msleep(ms(1000));
        QCOMPARE(drill(), waiting);
        amiss = hopsAmiss(prog->shot(), before, low, high, result);
        QVERIFY2(amiss.isEmpty(), qPrintable(amiss));
        QVERIFY2(!QFileInfo::exists(prog->audioFile()), "a sound for a press that does nothing");

        // The result: the next exercise, no cue, the counters as they were.
        QVERIFY(clickNumber(result));
        QVERIFY2(waitDrill([](const Drill& d) { return !d.phase2; }, &d), qPrintable(d.describe()));
        QCOMPARE(d.right, waiting.right);
        QCOMPARE(d.wrong, waiting.wrong);
        QImage shot;
        QVERIFY2(prog->waitForShot([&](const QImage& s) { return noHops(s); }, ms(5000), &shot), "the hops stay");
        QVERIFY(!showing(prog->tree(), "label", sum));
        QThread::msleep(500);
        QVERIFY2(!QFileInfo::exists(prog->audioFile()), "a sound for going on");
    }

    // By two switches (Space moves on, Enter picks): after the wrong result the
    // frame is back at the first group; another number picked does nothing, the
    // result goes on, and the frame is at the groups again.
    void bySwitches()
    {
        QString err = start({"--hops", "--scan=steps"}, 1);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        OfferReader reader(desk, QStringLiteral(VARDINO_ATSPI_OFFER));
        QElapsedTimer lastPress;
        const auto press = [&](const QString& key) {
            if (lastPress.isValid() && lastPress.elapsed() < 450)
                QThread::msleep(450 - lastPress.elapsed());
            const bool pressed = desk.key(key);
            lastPress.start();
            return pressed;
        };
        const auto stepToNumber = [&](int n) {
            return stepTo([&] { return reader.offered(); }, press, n, "space", "Return");
        };
        Drill d;
        QVERIFY2(waitDrill([](const Drill& d) { return !d.phase2; }, &d), qPrintable(d.describe()));
        const int first = d.first.toInt();
        err = stepToNumber(first);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY2(waitDrill([](const Drill& d) { return d.phase2 && !d.second.isEmpty(); }, &d),
                 qPrintable(d.describe()));
        const int result = first + d.second.toInt();
        const int wrong = result == 20 ? 19 : result + 1;
        err = stepToNumber(wrong);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY2(waitDrill([](const Drill& d) { return d.wrong == "1"; }, &d), qPrintable(d.describe()));
        const Drill waiting = d;
        // A press within 0.3 s of the answer's end is a tremor to the program; the
        // count is read only after that end, so this is past it.
        QThread::msleep(450);
        err = stepToNumber(wrong); // from the first group again
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QThread::msleep(ms(1000));
        QCOMPARE(drill(), waiting);
        err = stepToNumber(result);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY2(waitDrill([](const Drill& d) { return !d.phase2; }, &d), qPrintable(d.describe()));
        QCOMPARE(d.wrong, QStringLiteral("1"));
        QCOMPARE(d.right, QStringLiteral("0"));
        QString seen;
        QVERIFY2(waitOffered([&] { return reader.offered(); }, [](const QString& o) { return o == "da 0 a 4"; },
                             ms(30000), &seen),
                 qPrintable(seen));
    }

    // Without --hops a wrong result is followed by a new exercise at once.
    void withoutHopsNewExerciseAtOnce()
    {
        QString err = start({}, 1);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        Drill d;
        err = exerciseWithHops(&d);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const int result = d.first.toInt() + d.second.toInt();
        QVERIFY(clickNumber(d.first.toInt()));
        QVERIFY2(waitDrill([](const Drill& d) { return d.phase2; }, &d), qPrintable(d.describe()));
        QVERIFY(clickNumber(result == 20 ? 19 : result + 1));
        QVERIFY2(waitDrill([](const Drill& d) { return d.wrong == "1" && !d.phase2; }, &d), qPrintable(d.describe()));
        QThread::msleep(ms(1500));
        QVERIFY(noHops(prog->shot()));
        QCOMPARE(markersOf(*prog, prog->shot(), Blue), QList<int>());
    }
};

REAL_TEST_MAIN(RealHops)
#include "tst_real_hops.moc"
