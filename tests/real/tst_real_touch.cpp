// Touch on the board, through Qt's TUIO plugin, in a window at 1 and full screen
// on 1920 x 1080: a tap presses once, a finger slid off its button presses
// nothing, nor does a second finger while one is down; a button shows pressed
// while touched and no hover is left after; the operation box, Azzera, the
// highest-number field and Chiudi work by touch; with --scan=steps a touch
// anywhere is the switch.
#include "realtest.h"
#include "scaled.h"
#include "scanning.h"
#include "tuio.h"

#include <map>

using namespace real;

namespace {
// The drill's fields by their accessible names, and the buttons by their captions.
struct Seen {
    QMap<QString, Node> byName;
    bool ok() const { return byName.contains("ENTRATA") && byName.contains("Risposte giuste"); }
    QString text(const QString& name) const { return byName.value(name).text; }
    bool showing(const QString& name) const { return byName.value(name).showing(); }
};

Seen seen(const Program& prog)
{
    Seen s;
    std::function<void(const Node&)> walk = [&](const Node& n) {
        if (!n.name.isEmpty() && (n.showing() || !s.byName.contains(n.name)))
            s.byName.insert(n.name, n);
        for (const Node& c : n.children)
            walk(c);
    };
    walk(prog.tree());
    return s;
}

// One program on its own desktop, full screen or in a window at 1, with a finger.
struct Board {
    Desktop desk;
    std::unique_ptr<Program> prog;
    std::unique_ptr<TuioSender> finger;
    Fit fit;
    QString start(bool fullScreen, const QStringList& arguments = {})
    {
        QString err = desk.start(1920, 1080);
        if (!err.isEmpty())
            return err;
        const int port = freeUdpPort();
        if (!port)
            return QStringLiteral("no free UDP port");
        finger = std::make_unique<TuioSender>(port);
        prog = std::make_unique<Program>(desk);
        prog->arguments = arguments;
        if (fullScreen)
            prog->arguments << QStringLiteral("--fullscreen");
        err = prog->start(programPath(), Audio::Dummy,
                          {QStringLiteral("QT_QPA_GENERIC_PLUGINS=tuiotouch:udp=%1").arg(port)});
        if (!err.isEmpty())
            return err;
        if (fullScreen && !waitFor([&] { return prog->locate() == QRect(0, 0, 1920, 1080); }, ms(10000)))
            return QStringLiteral("not full screen");
        fit = fullScreen ? Fit(QSize(1920, 1080)) : Fit();
        window = prog->locate();
        // The pointer away from the window: only the finger is on it.
        desk.xdo({"mousemove", "1919", "1079"});
        return prog->activate() ? QString() : QStringLiteral("cannot activate the window");
    }
    QRect window;
    // A designed client point as the finger gives it: a fraction of the window.
    Finger at(QPoint designed, int id = 1) const
    {
        const QPoint p = fit.point(designed);
        return {id, (p.x() + 0.5) / window.width(), (p.y() + 0.5) / window.height()};
    }
    bool tap(QPoint designed) { return finger->frame({at(designed)}) && finger->frame({}); }
    // The colour on the screen at a designed client point.
    QColor colour(const QImage& shot, QPoint designed) const
    {
        return shot.pixelColor(window.topLeft() + fit.point(designed));
    }
    ~Board()
    {
        if (prog)
            endRun(prog);
        desk.stop();
    }
};

QPoint buttonCentre(int n) { return pos::buttonCentre(n); }
const QPoint kGround(100, 150);                  // the window's own ground
const QPoint kAzzera(624 + 8 + 88, 16 + 88 + 4); // on Azzera's face, clear of its glyph and text
const QPoint kAzzeraCentre(624 + 56, 16 + 100);
const QPoint kChiudi(672 + 32, 288 + 16);
const QPoint kAddizione(512 + 16 + 40, 64 + 24 + 8), kSottrazione(512 + 16 + 40, 64 + 48 + 8);
const QPoint kField(512 + 24 + 28, 8 + 16 + 12);

void addBoards()
{
    QTest::addColumn<bool>("fullScreen");
    QTest::newRow("window at 1") << false;
    QTest::newRow("full screen 1920 x 1080") << true;
}
} // namespace

class RealTouch : public QObject {
    Q_OBJECT
    std::map<bool, std::unique_ptr<Board>> boards;

    Board* board(bool fullScreen)
    {
        std::unique_ptr<Board>& b = boards[fullScreen];
        if (!b) {
            b = std::make_unique<Board>();
            const QString err = b->start(fullScreen);
            if (!err.isEmpty()) {
                qWarning().noquote() << err;
                b.reset();
            }
        }
        return b.get();
    }

    // The drill in phase 1, its first number read; nullopt when it could not be read.
    static std::optional<int> firstNumber(const Program& prog)
    {
        Seen s;
        if (!waitFor(
                [&] {
                    s = seen(prog);
                    return s.ok() && !s.showing("OPERATORE") && !s.text("ENTRATA").isEmpty();
                },
                ms(10000)))
            return std::nullopt;
        return s.text("ENTRATA").toInt();
    }

private slots:
    void cleanupTestCase() { boards.clear(); }

    // A tap on the first number presses it once: the operation comes, and no
    // second press is judged as a result.
    void tapPressesOnce_data() { addBoards(); }
    void tapPressesOnce()
    {
        QFETCH(bool, fullScreen);
        Board* b = board(fullScreen);
        QVERIFY(b);
        const std::optional<int> first = firstNumber(*b->prog);
        QVERIFY(first);
        const Seen before = seen(*b->prog);
        QVERIFY(b->tap(buttonCentre(*first)));
        Seen s;
        QVERIFY2(waitFor(
                     [&] {
                         s = seen(*b->prog);
                         return s.showing("OPERATORE");
                     },
                     ms(5000)),
                 "the tap did not press the first number");
        QThread::msleep(500);
        s = seen(*b->prog);
        QVERIFY(s.showing("OPERATORE"));
        QCOMPARE(s.text("Risposte giuste"), before.text("Risposte giuste"));
        QCOMPARE(s.text("Risposte sbagliate"), before.text("Risposte sbagliate"));
    }

    // In phase 2: a finger put on the right result and slid off it before it
    // lifts presses nothing; nor does a second finger tapping the right result
    // while the first is down on the window's ground.
    void slideOffAndSecondFinger_data() { addBoards(); }
    void slideOffAndSecondFinger()
    {
        QFETCH(bool, fullScreen);
        Board* b = board(fullScreen);
        QVERIFY(b);
        const Seen before = seen(*b->prog);
        QVERIFY(before.showing("OPERATORE"));
        const int result = before.text("ENTRATA").toInt() + before.text("OPERATORE").toInt();
        const QPoint on = buttonCentre(result);
        QVERIFY(b->finger->frame({b->at(on)}));
        for (int dy = 4; dy <= 40; dy += 4) // down the line, past its edge
            QVERIFY(b->finger->frame({b->at(on + QPoint(0, dy))}));
        QVERIFY(b->finger->frame({}));

        QVERIFY(b->finger->frame({b->at(kGround, 1)}));
        QVERIFY(b->finger->frame({b->at(kGround, 1), b->at(on, 2)}));
        QVERIFY(b->finger->frame({b->at(kGround, 1)}));
        QVERIFY(b->finger->frame({}));
        QThread::msleep(1500); // a right result would have been judged by now
        const Seen s = seen(*b->prog);
        QVERIFY(s.showing("OPERATORE"));
        QCOMPARE(s.text("Risposte giuste"), before.text("Risposte giuste"));
        QCOMPARE(s.text("Risposte sbagliate"), before.text("Risposte sbagliate"));
        // The same result tapped is judged: the tests above would have seen it.
        QVERIFY(b->tap(on));
        QVERIFY(waitFor([&] { return seen(*b->prog).text("Risposte giuste") != before.text("Risposte giuste"); },
                        ms(10000)));
    }

    // Azzera looks pressed while the finger is on it, and as before once it
    // lifts (no hover left behind); the press resets the counters.
    void pressedLookAndNoHover_data() { addBoards(); }
    void pressedLookAndNoHover()
    {
        QFETCH(bool, fullScreen);
        Board* b = board(fullScreen);
        QVERIFY(b);
        const QColor up = b->colour(b->desk.shot(), kAzzera);
        QVERIFY(b->finger->frame({b->at(kAzzeraCentre)}));
        QImage shot;
        QVERIFY2(b->desk.waitForShot([&](const QImage& s) { return b->colour(s, kAzzera) != up; }, ms(5000), &shot),
                 qPrintable("Azzera does not look pressed: " + hex(b->colour(shot, kAzzera))));
        QVERIFY(b->finger->frame({}));
        QVERIFY2(b->desk.waitForShot([&](const QImage& s) { return b->colour(s, kAzzera) == up; }, ms(5000), &shot),
                 qPrintable(QStringLiteral("Azzera is %1 after the finger lifted, not %2 as before")
                                .arg(hex(b->colour(shot, kAzzera)), hex(up))));
        QVERIFY(waitFor(
            [&] {
                const Seen s = seen(*b->prog);
                return s.text("Risposte giuste") == "0" && s.text("Risposte sbagliate") == "0";
            },
            ms(5000)));
    }

    // The operation box and the highest-number field take a finger as a click.
    void boxAndFieldByTouch_data() { addBoards(); }
    void boxAndFieldByTouch()
    {
        QFETCH(bool, fullScreen);
        Board* b = board(fullScreen);
        QVERIFY(b);
        QVERIFY(b->tap(kSottrazione));
        QVERIFY(waitFor([&] { return seen(*b->prog).byName.value("Sottrazione").has("checked"); }, ms(5000)));
        QVERIFY(b->tap(kAddizione));
        QVERIFY(waitFor([&] { return seen(*b->prog).byName.value("Addizione").has("checked"); }, ms(5000)));
        QVERIFY(b->tap(kField));
        QVERIFY(waitFor([&] { return b->prog->focused().role == "text"; }, ms(5000)));
        QVERIFY(b->desk.key("ctrl+a"));
        QVERIFY(b->desk.type("12"));
        QVERIFY(waitFor([&] { return b->prog->focused().text == "12"; }, ms(5000)));
        QVERIFY(b->desk.key("ctrl+a"));
        QVERIFY(b->desk.type("20"));
        QVERIFY(waitFor([&] { return b->prog->focused().text == "20"; }, ms(5000)));
    }

    // Chiudi, touched, ends the program.
    void chiudiByTouch_data() { addBoards(); }
    void chiudiByTouch()
    {
        QFETCH(bool, fullScreen);
        Board* b = board(fullScreen);
        QVERIFY(b);
        QVERIFY(b->tap(kChiudi));
        const int code = b->prog->waitExit(ms(10000));
        QVERIFY2(code == 0, qPrintable(QStringLiteral("exit code %1; log:\n%2").arg(code).arg(b->prog->log())));
        boards.erase(fullScreen);
    }

    // With two switches, a touch anywhere in the window is the first switch (as
    // the left button is): the frame moves on to the next group.
    void touchIsTheSwitch_data() { addBoards(); }
    void touchIsTheSwitch()
    {
        QFETCH(bool, fullScreen);
        Board b;
        const QString err = b.start(fullScreen, {QStringLiteral("--scan=steps")});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const auto offered = [&] {
            const Node t = b.prog->tree();
            const Node* n = Program::find(t, isOffer);
            return n ? n->name : QString();
        };
        QString last;
        QVERIFY2(waitOffered(
                     offered, [](const QString& o) { return o == "da 0 a 4"; }, ms(10000), &last),
                 qPrintable(last));
        QThread::msleep(500); // past the tremor window
        QVERIFY(b.tap(kGround));
        QVERIFY2(waitOffered(
                     offered, [](const QString& o) { return o == "da 5 a 9"; }, ms(5000), &last),
                 qPrintable(last));
        // Chiudi is the helper's, not the switch: touched, it ends the program,
        // which ends well with its scanner.
        QVERIFY(b.tap(kChiudi));
        const int code = b.prog->waitExit(ms(10000));
        QVERIFY2(code == 0, qPrintable(QStringLiteral("exit code %1; log:\n%2").arg(code).arg(b.prog->log())));
    }
};

REAL_TEST_MAIN(RealTouch)
#include "tst_real_touch.moc"
