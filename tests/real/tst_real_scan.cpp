// Switch scanning (--scan, --scan=steps, --hold): the drill done with switches,
// timed from what the program offers. What is offered is read from the
// accessibility bus, where the frame carries the words said for it ("da 5 a 9",
// "7") and its place; the frame's pixels are read from the screen.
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
    std::unique_ptr<OfferReader> reader;
    mutable QElapsedTimer lastPress;

    // What the program offers now ("" when nothing), read from the frame alone.
    QString offered() const { return reader->offered(); }

    // The same, from the whole tree, with the frame's place in client pixels.
    QString offeredFrame(QRect* area) const
    {
        const Node t = prog->tree();
        const Node* n = Program::find(t, isOffer);
        *area = n ? QRect(prog->clientPos(*n), n->extents.size()) : QRect();
        return n ? n->name : QString();
    }

    bool waitOffered(const std::function<bool(const QString&)>& want, int timeoutMs, QString* last) const
    {
        return real::waitOffered([this] { return offered(); }, want, timeoutMs, last);
    }
    bool waitNewOffer(const std::function<bool(const QString&)>& want, int timeoutMs, QString* last) const
    {
        return real::waitNewOffer([this] { return offered(); }, want, timeoutMs, last);
    }

    QString start(const QStringList& args, const QStringList& env = {})
    {
        prog = std::make_unique<Program>(desk);
        prog->arguments = args;
        QString err = prog->start(programPath(), Audio::Disk, env);
        if (err.isEmpty() && !prog->activate())
            err = "cannot activate the window";
        reader = std::make_unique<OfferReader>(desk, QStringLiteral(VARDINO_ATSPI_OFFER));
        return err;
    }

    // The switch: a key, or a click on the mascot, far from the line ("mouse" the
    // left button, "mouse 3" the right). A press that follows the last within
    // 0.3 s is a tremor to the program: a pupil's next press comes later, and so
    // does this one.
    bool press(const QString& how) const
    {
        if (lastPress.isValid() && lastPress.elapsed() < 450)
            QThread::msleep(450 - lastPress.elapsed());
        auto pressed = qScopeGuard([this] { lastPress.start(); });
        const QString x = QString::number(prog->clientOrigin().x() + 30);
        const QString y = QString::number(prog->clientOrigin().y() + 30);
        if (how.startsWith("mouse"))
            return desk.xdo({"mousemove", x, y, "click", how == "mouse 3" ? "3" : "1"});
        if (how == "Space twice")
            return desk.xdo({"key", "--delay", "60", "space", "space"});
        if (how == "double click")
            return desk.xdo({"mousemove", x, y, "click", "--repeat", "2", "--delay", "60", "1"});
        return desk.key(how);
    }

    // A switch held down for heldMs, then let go: a key, or "mouse" / "mouse 3".
    // during runs while it is held.
    bool hold(const QString& how, int heldMs, const std::function<void()>& during = {}) const
    {
        if (lastPress.isValid() && lastPress.elapsed() < 450)
            QThread::msleep(450 - lastPress.elapsed());
        auto pressed = qScopeGuard([this] { lastPress.start(); });
        const bool mouse = how.startsWith("mouse");
        const QString button = how == "mouse 3" ? "3" : "1";
        if (mouse && !desk.xdo({"mousemove", QString::number(prog->clientOrigin().x() + 30),
                                QString::number(prog->clientOrigin().y() + 30)}))
            return false;
        if (!desk.xdo(mouse ? QStringList{"mousedown", button} : QStringList{"keydown", how}))
            return false;
        QElapsedTimer held;
        held.start();
        if (during)
            during();
        if (held.elapsed() < heldMs)
            QThread::msleep(heldMs - held.elapsed());
        return desk.xdo(mouse ? QStringList{"mouseup", button} : QStringList{"keyup", how});
    }

    // One switch: waits for the group that holds n (or n itself) to come up,
    // presses, then for n, presses. On a busy machine an offer can be read too
    // late to press on it, or a press can land in the next step; a group missed
    // so is waited for again when the groups come back, with the same press.
    QString pick(int n, const QString& how) const
    {
        QString seen;
        for (int attempt = 1; attempt <= 3; ++attempt) {
            if (!waitNewOffer([&](const QString& o) { return holds(o, n); }, ms(60000), &seen))
                return QStringLiteral("%1 was never offered, nor a group holding it (last offered '%2')")
                    .arg(n)
                    .arg(seen);
            if (seen == QString::number(n))
                return press(how) ? QString() : QStringLiteral("cannot press the switch");
            const QString group = seen;
            if (!press(how))
                return "cannot press the switch";
            if (!waitOffered([&](const QString& o) { return kNumber.match(o).hasMatch(); }, ms(10000), &seen))
                return "after a press on '" + group + "' the offer is '" + seen + "', not a number";
            if (!holds(group, seen.toInt())) {
                qWarning("the press on '%s' chose the group of %s; waiting for the groups again", qPrintable(group),
                         qPrintable(seen));
                continue;
            }
            // n, unless its passes are over first and the groups come again.
            if (waitOffered([&](const QString& o) { return o == QString::number(n) || kGroup.match(o).hasMatch(); },
                            ms(30000), &seen) &&
                seen == QString::number(n))
                return press(how) ? QString() : QStringLiteral("cannot press the switch");
            qWarning("%d was not seen offered in '%s' (then offered '%s'); waiting for the groups again", n,
                     qPrintable(group), qPrintable(seen));
        }
        return QStringLiteral("%1 was missed in three rounds (last offered '%2')").arg(n).arg(seen);
    }

    // Two switches, by real presses (paced past the tremor window by press).
    QString stepTo(int n, const QString& move, const QString& pickWith) const
    {
        return real::stepTo([this] { return offered(); }, [this](const QString& how) { return press(how); }, n, move,
                            pickWith);
    }

    // The first number picked (by pick, or by stepTo with two switches): a press
    // that a busy machine delivered after its step picks another number, which is
    // "riprova" and nothing counted, and the first number is looked for again.
    QString pickFirst(const std::function<QString(int)>& pickNumber, DrillState* s)
    {
        if (!waitState(
                *prog, [](const DrillState& s) { return !s.first.isEmpty(); }, ms(5000), s))
            return "no exercise: " + s->describe();
        for (int attempt = 1; attempt <= 3; ++attempt) {
            if (QString err = pickNumber(s->first.toInt()); !err.isEmpty())
                return err;
            if (waitState(
                    *prog, [](const DrillState& s) { return s.operatoreShowing && s.secondShowing; }, ms(15000), s))
                return {};
            qWarning("the first number did not take; picking it again");
        }
        return "the first number did not take in three picks: " + s->describe();
    }

    // The result of the exercise shown, right or wrong.
    static int answerOf(const DrillState& s, bool right)
    {
        const int result = s.first.toInt() + (s.second == "0" ? 0 : s.second.toInt());
        return right ? result : (result == 20 ? 19 : result + 1);
    }

    // Waits for the result counted; returns what the counters then show.
    QString counted(bool right)
    {
        DrillState s;
        if (!waitState(
                *prog, [](const DrillState& s) { return !s.operatoreShowing && s.right.toInt() + s.wrong.toInt() > 0; },
                ms(15000), &s))
            return "the result did not take: " + s.describe();
        if (s.right != (right ? "1" : "0") || s.wrong != (right ? "0" : "1"))
            return "counted wrongly: " + s.describe();
        return {};
    }

    // The first control of role named name, at its centre in client pixels.
    QPoint centreOf(const QString& role, const QString& name) const
    {
        const Node t = prog->tree();
        const Node* n = Program::find(t, [&](const Node& n) { return n.role == role && n.name == name; });
        return n ? prog->clientPos(*n) + QPoint(n->extents.width() / 2, n->extents.height() / 2) : QPoint(-1, -1);
    }

    bool pressByAccessibility(const QString& name) const
    {
        return !run({"/usr/bin/python3", VARDINO_ATSPI_PRESS, name}, desk.env(), ms(15000)).isNull();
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
        err = pickFirst([&](int n) { return pick(n, how); }, &s);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        err = pick(answerOf(s, right), how);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        err = counted(right);
        QVERIFY2(err.isEmpty(), qPrintable(err));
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
        QVERIFY2(waitNewOffer([](const QString& o) { return kGroup.match(o).hasMatch(); }, ms(30000), &group),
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
        const Node t = prog->tree();
        const Node* shownFrame = Program::find(t, isOffer);
        QVERIFY(shownFrame);
        const QRect frame = toClient(shownFrame->extents);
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

    // The helper types a highest number and the focus stays in the field: the
    // pupil's Space and Enter are still the switch, and type nothing there.
    void helperTypesThenSwitchPicks_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Space") << "space";
        QTest::newRow("Enter") << "Return";
    }
    void helperTypesThenSwitchPicks()
    {
        QFETCH(QString, how);
        QString err = start({scanOption()});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY(setHighest(*prog, desk, "15", "15"));
        const Node field = prog->focused();
        QVERIFY2(field.role == "text" && field.name == "Numero più alto",
                 qPrintable("the focus is on " + field.role + " " + field.name));
        DrillState s;
        err = pickFirst([&](int n) { return pick(n, how); }, &s);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QCOMPARE(s.highest, QStringLiteral("15"));
        QCOMPARE(prog->focused().name, QStringLiteral("Numero più alto"));
        // The helper's keys still reach the field.
        QVERIFY(desk.key("BackSpace"));
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return s.highest == "1"; }, ms(5000), &s),
                 qPrintable(s.describe()));
    }

    // A click on the helper's controls does what it does without --scan.
    void exemptControls_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("Azzera") << "Azzera";
        QTest::newRow("Sottrazione") << "Sottrazione";
    }
    void exemptControls()
    {
        QFETCH(QString, control);
        QString err = start({scanOption()});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        DrillState s;
        QVERIFY2(waitState(
                     *prog, [](const DrillState& s) { return !s.first.isEmpty(); }, ms(5000), &s),
                 qPrintable(s.describe()));
        QString seen;
        QVERIFY2(waitOffered([](const QString& o) { return !o.isEmpty(); }, ms(10000), &seen), "nothing offered");
        if (control == "Azzera") {
            // A wrong result to reset, pressed as an assistive tool would.
            QVERIFY(pressByAccessibility(s.first));
            QVERIFY2(waitState(
                         *prog, [](const DrillState& s) { return s.operatoreShowing; }, ms(10000), &s),
                     qPrintable(s.describe()));
            QVERIFY(pressByAccessibility(QString::number(answerOf(s, false))));
            QVERIFY2(waitState(
                         *prog, [](const DrillState& s) { return s.wrong == "1"; }, ms(15000), &s),
                     qPrintable(s.describe()));
            const QPoint at = centreOf("push button", "Azzera");
            QVERIFY(at.x() >= 0);
            QVERIFY(prog->click(at.x(), at.y()));
            QVERIFY2(waitState(
                         *prog, [](const DrillState& s) { return s.wrong == "0" && s.right == "0"; }, ms(5000), &s),
                     qPrintable("Azzera did not reset the counters: " + s.describe()));
        } else {
            const QPoint at = centreOf("radio button", control);
            QVERIFY(at.x() >= 0);
            QVERIFY(prog->click(at.x(), at.y()));
            auto checked = [&] {
                const Node t = prog->tree();
                const Node* n =
                    Program::find(t, [&](const Node& n) { return n.role == "radio button" && n.name == control; });
                return n && n->has("checked");
            };
            QVERIFY2(waitFor(checked, ms(5000)), "a click on Sottrazione did not choose it");
        }
        // Scanning goes on.
        QVERIFY2(waitNewOffer([](const QString& o) { return !o.isEmpty(); }, ms(10000), &seen), "nothing offered");
    }

    // While a result's cue plays, nothing is framed: the screen shows the result,
    // and a press then would pick nothing.
    void noFrameWhileTheCuePlays()
    {
        QString err = start({scanOption()});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        DrillState s;
        err = pickFirst([&](int n) { return pick(n, "space"); }, &s);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const int n = answerOf(s, true);
        err = pick(n, "space");
        QVERIFY2(err.isEmpty(), qPrintable(err));
        // The yellow ring of a frame around n, halfway down its side (one that no
        // group's frame has in the same place).
        const QPoint ring = n == 0 ? QPoint(pos::button(0) + 24 + 2, 188) : QPoint(pos::button(n) - 3, 188);
        QString during;
        const bool seen = waitFor(
            [&] {
                // A shot taken while the recording grows is one taken during the cue.
                const qint64 before = QFileInfo(prog->audioFile()).size();
                const QImage shot = prog->shot();
                const qint64 after = QFileInfo(prog->audioFile()).size();
                if (after <= before || lastCue(*prog) != "bene")
                    return false;
                during = hex(prog->at(shot, ring.x(), ring.y()));
                return true;
            },
            ms(15000));
        QVERIFY2(seen, "no screenshot during the cue");
        QVERIFY2(during != hex(QColor(Yellow)),
                 qPrintable("the frame around " + QString::number(n) + " is on the screen during the cue"));
        err = counted(true);
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }

    // Two switches: one moves the frame on, the other picks; the frame waits at
    // the first group at start and after the answer.
    void exerciseWithTwoSwitches_data()
    {
        QTest::addColumn<QString>("move");
        QTest::addColumn<QString>("pickWith");
        QTest::addColumn<bool>("right");
        QTest::newRow("keys, right") << "space"
                                     << "Return" << true;
        QTest::newRow("keys, wrong") << "space"
                                     << "Return" << false;
        QTest::newRow("mouse buttons, right") << "mouse"
                                              << "mouse 3" << true;
    }
    void exerciseWithTwoSwitches()
    {
        QFETCH(QString, move);
        QFETCH(QString, pickWith);
        QFETCH(bool, right);
        QString err = start({"--scan=steps"});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QString seen;
        QVERIFY2(waitOffered([](const QString& o) { return !o.isEmpty(); }, ms(10000), &seen), "nothing offered");
        QCOMPARE(seen, QStringLiteral("da 0 a 4"));
        // Longer than one-switch scanning's first offer at its longest step.
        QThread::msleep(3500);
        QCOMPARE(offered(), QStringLiteral("da 0 a 4"));
        DrillState s;
        err = pickFirst([&](int n) { return stepTo(n, move, pickWith); }, &s);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        err = stepTo(answerOf(s, right), move, pickWith);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        err = counted(right);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QCOMPARE(lastCue(*prog), right ? QStringLiteral("bene") : QStringLiteral("male"));
        QVERIFY2(waitOffered([](const QString& o) { return o == "da 0 a 4"; }, ms(30000), &seen), qPrintable(seen));
        QThread::msleep(3500);
        QCOMPARE(offered(), QStringLiteral("da 0 a 4"));
    }

    // Past the last group, the first again; past a group's last number, the groups.
    void twoSwitchesGoRound()
    {
        QString err = start({"--scan=steps"});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QString seen;
        QVERIFY2(waitOffered([](const QString& o) { return o == "da 0 a 4"; }, ms(10000), &seen), qPrintable(seen));
        QStringList offers{seen};
        for (const char* how : {"space", "space", "space", "space", "Return", "space", "space", "space", "space",
                                "space", "space", "space"}) {
            const QString before = offers.back();
            QVERIFY(press(how));
            QVERIFY2(waitOffered([&](const QString& o) { return !o.isEmpty() && o != before; }, ms(10000), &seen),
                     qPrintable(offers.join(", ")));
            offers << seen;
        }
        QCOMPARE(offers, (QStringList{"da 0 a 4", "da 5 a 9", "da 10 a 14", "da 15 a 20", "da 0 a 4", "0", "1", "2",
                                      "3", "4", "da 0 a 4", "da 5 a 9", "da 10 a 14"}));
        const DrillState s = drillState(*prog);
        QVERIFY2(s.ok && !s.operatoreShowing && s.right == "0" && s.wrong == "0", qPrintable(s.describe()));
    }

    // --hold: a press shorter than the hold time does nothing, a longer one
    // counts once, with either mode and either kind of switch.
    void holdTime_data()
    {
        QTest::addColumn<QString>("scan");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<QString>("then"); // what is offered after the press
        QTest::newRow("steps, Space short") << "--scan=steps"
                                            << "space" << 150 << "da 0 a 4";
        QTest::newRow("steps, Space long") << "--scan=steps"
                                           << "space" << 2500 << "da 5 a 9";
        QTest::newRow("steps, left button short") << "--scan=steps"
                                                  << "mouse" << 150 << "da 0 a 4";
        QTest::newRow("steps, left button long") << "--scan=steps"
                                                 << "mouse" << 2500 << "da 5 a 9";
        QTest::newRow("steps, Enter long") << "--scan=steps"
                                           << "Return" << 2500 << "0";
        QTest::newRow("one switch, Enter short") << "--scan=10"
                                                 << "Return" << 150 << "da 0 a 4";
        QTest::newRow("one switch, right button long") << "--scan=10"
                                                       << "mouse 3" << 2500 << "0";
    }
    void holdTime()
    {
        QFETCH(QString, scan);
        QFETCH(QString, how);
        QFETCH(int, heldMs);
        QFETCH(QString, then);
        QString err = start({scan, "--hold=1"});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QString seen;
        QVERIFY2(waitOffered([](const QString& o) { return o == "da 0 a 4"; }, ms(10000), &seen), qPrintable(seen));
        QVERIFY(hold(how, heldMs));
        if (then == "da 0 a 4") {
            QThread::msleep(ms(1500));
            QCOMPARE(offered(), then);
        } else {
            QVERIFY2(waitOffered([&](const QString& o) { return o == then; }, ms(10000), &seen), qPrintable(seen));
            // Once: the press held on counted no more.
            QThread::msleep(ms(1500));
            QCOMPARE(offered(), then);
        }
    }

    // While a press is held toward the hold time, the frame's yellow ring fills
    // round from its top left corner.
    void holdShowsProgress()
    {
        QString err = start({"--scan=steps", "--hold=2"});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QString seen;
        QVERIFY2(waitOffered([](const QString& o) { return o == "da 0 a 4"; }, ms(10000), &seen), qPrintable(seen));
        QRect frame;
        QCOMPARE(offeredFrame(&frame), QStringLiteral("da 0 a 4"));
        // On the top side near the corner, filled at once; on the left side near
        // the corner, filled last.
        const QPoint first = frame.topLeft() + QPoint(10, 2), last = frame.topLeft() + QPoint(2, 10);
        QImage shot;
        QVERIFY(prog->waitForShot(
            [&](const QImage& s) {
                return isColour(prog->at(s, first.x(), first.y()), Yellow) &&
                       isColour(prog->at(s, last.x(), last.y()), Yellow);
            },
            ms(5000), &shot));
        QString partly;
        QVERIFY(hold("space", 300, [&] {
            prog->waitForShot(
                [&](const QImage& s) {
                    partly = hex(prog->at(s, first.x(), first.y())) + " " + hex(prog->at(s, last.x(), last.y()));
                    return partly == hex(QColor(Yellow)) + " " + hex(QColor(Black));
                },
                1700);
        }));
        QCOMPARE(partly, hex(QColor(Yellow)) + " " + hex(QColor(Black)));
        // Let go before its time: nothing moved, and the ring is whole again.
        QThread::msleep(ms(500));
        QCOMPARE(offered(), QStringLiteral("da 0 a 4"));
        QVERIFY(prog->waitForShot([&](const QImage& s) { return isColour(prog->at(s, last.x(), last.y()), Yellow); },
                                  ms(5000)));
    }
};

REAL_TEST_MAIN(RealScan)
#include "tst_real_scan.moc"
