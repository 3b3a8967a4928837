// The window as it first appears: where it is placed, what it shows, where the
// focus is.
#include "realtest.h"

#include <QDir>
#include <QSet>

using namespace real;

namespace {
// Plain 0xRRGGBB values with a zero alpha byte. QImage::pixel() returns 0xff in that byte for an
// opaque pixel, so a pixel read directly has to be masked with 0xffffff before it is compared with
// one of these.
constexpr QRgb Red = 0xff0000, Lime = 0x00ff00, Yellow = 0xffff00, Aqua = 0x00ffff, White = 0xffffff, Blue = 0x0000ff,
               Maroon = 0x800000;
// In client coordinates, covering x 536 to 592 and y 24 to 47. mascotAndYellow() allows pure
// yellow inside it and nowhere else, so it has to follow the field if the field moves or grows.
const QRect Edit5Rect(536, 24, 57, 24); // GroupBox2 at 512,8; Edit5 at 24,16 inside it
} // namespace

// Checks one untouched run of the program. initTestCase() starts it on a 1024x768 desktop and
// keeps a settled screenshot; the tests then read either that picture or the live accessibility
// tree. The tests share one process and none of them clicks or types in it. A test that did so
// would change the focus, fields and markers that the others expect to find as at start.
class RealWindow : public QObject {
    Q_OBJECT
    Desktop desk;
    // Declared after desk, so it is destroyed before the desktop it runs on.
    std::unique_ptr<Program> prog;
    // Holds the whole screenshot, not just the client area. Filled once in initTestCase() and
    // read-only afterwards, so it does not show later changes of the window; the accessibility
    // checks ask the running program instead.
    QImage start; // screenshot at start, shared by the pixel checks

private slots:
    // Qt Test runs this once before the tests and skips them all if it fails, so they may take
    // prog and start as set.
    void initTestCase()
    {
        const QString err = desk.start(1024, 768);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        prog = std::make_unique<Program>(desk);
        const QString perr = prog->start(programPath());
        QVERIFY2(perr.isEmpty(), qPrintable(perr));
        QVERIFY(prog->move(-100, 400)); // the pointer away from the window (no hover effects)
        // The accessibility bus answers before the window is fully painted: wait for
        // the line and Edit5 on screen, and for two screenshots in a row that agree.
        QImage previous;
        // Accepts a screenshot once it is painted and its client area equals that of the one
        // before. The first shot cannot pass, as previous is still null. With shots A unpainted, B
        // painted and C equal to B, the wait ends at C. Comparing client areas keeps changes
        // elsewhere on the screen from holding it up.
        const bool settled = prog->waitForShot(
            [&](const QImage& shot) {
                // 9,172 is in the first column inside the line's bevel; 581,36 is the point in
                // Edit5 that fieldColours() tests too.
                const bool painted = isColour(prog->at(shot, 9, 172), Red) && isColour(prog->at(shot, 581, 36), Yellow);
                const bool same = painted && !previous.isNull() && prog->client(shot) == prog->client(previous);
                // Stored after the comparison; any earlier, each shot would be compared with
                // itself and the first painted one would pass.
                previous = shot;
                return same;
            },
            ms(10000), &start);
        QVERIFY2(settled, "the window was not painted, or did not come to rest");
        // Kept beside the test for the README's picture.
        prog->client(start).save(QDir::current().filePath("window.png"));
    }

    void cleanupTestCase()
    {
        // The program ends while its desktop still runs. The report is checked last because a
        // failing QVERIFY2 returns at once, which would leave the desktop running.
        const QString report = endRun(prog);
        desk.stop();
        QVERIFY2(report.isEmpty(), qPrintable("sanitizer report from the program:\n" + report));
    }

    void placementAndSize()
    {
        const QRect frame = prog->frame();
        // The frame is 748x352, which is 8 wider and 27 taller than the 740x325 of the accessible
        // window below, and it is the frame that is centred.
        QCOMPARE(frame.topLeft(), QPoint((1024 - 748) / 2, (768 - 352) / 2)); // 138, 208
        const Node t = prog->tree();
        const Node* win = Program::find(t, [](const Node& n) { return n.name == "Vardino"; });
        QVERIFY2(win, "no accessible window named Vardino");
        QCOMPARE(win->extents.size(), QSize(740, 325));
    }

    // On a screen narrower than the window the frame's left is clamped to 0.
    void placementClampedOnSmallScreen()
    {
        // A desktop and a program of its own, so the shared ones stay untouched. Centring would
        // give (640 - 748) / 2 = -54 across, hence the expected 0; down the screen there is room,
        // and (480 - 352) / 2 = 64 stays centred.
        Desktop small;
        const QString err = small.start(640, 480);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        Program p(small);
        const QString perr = p.start(programPath());
        QVERIFY2(perr.isEmpty(), qPrintable(perr));
        QCOMPARE(p.frame().topLeft(), QPoint(0, (480 - 352) / 2));
    }

    // The red number line: a 1-px bevel round a pure red interior, buttons 0..20.
    void numberLine()
    {
        // The line covers x 8 to 688 and y 168 to 208, bevel included. These points lie on its
        // outermost pixels: two corners and the left, right and bottom edges.
        for (const QPoint pt : {QPoint(8, 168), QPoint(8, 188), QPoint(688, 188), QPoint(688, 208), QPoint(300, 208)})
            QVERIFY2(!isColour(prog->at(start, pt.x(), pt.y()), Red),
                     qPrintable(QStringLiteral("bevel at %1,%2 is pure red").arg(pt.x()).arg(pt.y())));
        QVERIFY2(!isColour(prog->at(start, 7, 188), Red), "red left of the line");
        // Interior rows above and below the buttons, and the gaps between buttons.
        for (int x = 9; x <= 687; ++x)
            for (int y : {169, 172, 204, 207}) {
                // The buttons take up y 176 to 200, so these four rows miss them and must be red
                // over the full interior width.
                const QColor c = prog->at(start, x, y);
                QVERIFY2(isColour(c, Red), qPrintable(QStringLiteral("line at %1,%2 is %3").arg(x).arg(y).arg(hex(c))));
            }
        const Node t = prog->tree();
        for (int n = 0; n <= 20; ++n) {
            // Buttons are 25 wide at a pitch of 32, which leaves gaps of 7. Button 1 starts at 48
            // and button 0 ends at 40, so left - 2 = 46 falls in the gap. For button 0 it is 14,
            // between the bevel and the button.
            const int left = 16 + 32 * n;
            const QColor gap = prog->at(start, left - 2, 188);
            QVERIFY2(isColour(gap, Red),
                     qPrintable(QStringLiteral("gap left of button %1 is %2").arg(n).arg(hex(gap))));
            // The centre and two points towards opposite corners. Validity is asked as well,
            // because a colour that could not be read would also count as not red.
            for (const QPoint pt : {QPoint(left + 12, 188), QPoint(left + 4, 196), QPoint(left + 20, 180)}) {
                const QColor c = prog->at(start, pt.x(), pt.y());
                QVERIFY2(
                    !isColour(c, Red) && c.isValid(),
                    qPrintable(QStringLiteral("button %1 at %2,%3 is %4").arg(n).arg(pt.x()).arg(pt.y()).arg(hex(c))));
            }
            // The pixels above show that something covers the line; the tree shows that it is the
            // button with this number, at its exact place.
            const Node* b = Program::find(
                t, [&](const Node& x) { return x.role == "push button" && x.name == QString::number(n); });
            QVERIFY2(b, qPrintable(QStringLiteral("no button %1").arg(n)));
            QCOMPARE(prog->clientPos(*b), QPoint(left, 176));
            QCOMPARE(b->extents.size(), QSize(25, 25));
            QVERIFY(b->showing());
        }
    }

    void arrowheadAndNoLime()
    {
        // Inside the triangle (picture 38x71 at 689,151, pointing right).
        for (const QPoint pt : {QPoint(695, 186), QPoint(710, 186), QPoint(720, 186)}) {
            // y 186 is the middle row of the picture (151 + 71 / 2), so the three points follow
            // the triangle's axis towards its tip.
            const QColor c = prog->at(start, pt.x(), pt.y());
            QVERIFY2(isColour(c, Red),
                     qPrintable(QStringLiteral("arrowhead at %1,%2 is %3").arg(pt.x()).arg(pt.y()).arg(hex(c))));
        }
        // Above and below the triangle, inside the picture: the background shows.
        for (const QPoint pt : {QPoint(720, 153), QPoint(720, 219)}) {
            // The picture spans y 151 to 221, so both points are 2 pixels inside its edge, where a
            // picture drawn without transparency would cover the background.
            const QColor c = prog->at(start, pt.x(), pt.y());
            QVERIFY2(!isColour(c, Red),
                     qPrintable(QStringLiteral("arrowhead corner at %1,%2 is %3").arg(pt.x()).arg(pt.y()).arg(hex(c))));
        }
        // Scans the whole screenshot, frame and surroundings included. Positions are turned into
        // client coordinates by subtracting the client origin, so that a failure can be compared
        // with the other numbers here.
        QList<QPoint> lime;
        for (int y = 0; y < start.height(); ++y)
            for (int x = 0; x < start.width(); ++x)
                if ((start.pixel(x, y) & 0xffffff) == Lime)
                    lime << QPoint(x, y) - prog->clientOrigin();
        QVERIFY2(lime.isEmpty(), qPrintable("lime on screen (client coordinates): " + describe(lime)));
    }

    void mascotAndYellow()
    {
        // Covers x 8 to 90 and y 8 to 126; right() and bottom() are the last pixels inside, hence
        // the <= in the loops.
        const QRect mascot(8, 8, 83, 119);
        int drawn = 0;
        // The window's background colour, not the boy's face: 100,150 lies below and right of the
        // mascot and above the number line.
        const QColor face = prog->at(start, 100, 150);
        for (int y = mascot.top(); y <= mascot.bottom(); ++y)
            for (int x = mascot.left(); x <= mascot.right(); ++x)
                drawn += prog->at(start, x, y) != face;
        // At least a fifth of the picture must differ from the background: 83 * 119 / 5 = 1975, so
        // 1976 pixels pass. This tells a drawn picture from a blank one without fixing its
        // content.
        QVERIFY2(drawn > mascot.width() * mascot.height() / 5,
                 qPrintable(QStringLiteral("mascot: only %1 drawn pixels").arg(drawn)));
        // The window background shows round the boy: the picture's corners.
        QCOMPARE(prog->at(start, 9, 124), face);
        // No pure yellow anywhere in the window but Edit5's field.
        QList<QPoint> yellow = pixelsOf(*prog, start, QRect(0, 0, 740, 325), Yellow);
        // A face showing too early would end up here as well, since the faces are drawn with
        // yellow.
        QList<QPoint> stray;
        for (const QPoint& p : yellow)
            if (!Edit5Rect.contains(p))
                stray << p;
        QVERIFY2(stray.isEmpty(), qPrintable("yellow outside Edit5: " + describe(stray)));
    }

    void fieldColours_data()
    {
        // Each point lies 30 to 70 pixels right of its field's left edge and 12 or 16 down, where
        // the fill shows and not a digit.
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<uint>("rgb");
        QTest::newRow("Edit5 yellow") << QPoint(536 + 45, 24 + 12) << uint(Yellow);
        QTest::newRow("Edit2 aqua") << QPoint(624 + 8 + 30, 16 + 56 + 12) << uint(Aqua);
        QTest::newRow("Edit3 red") << QPoint(624 + 64 + 30, 16 + 56 + 12) << uint(Red);
        QTest::newRow("Edit1 white") << QPoint(272 + 70, 56 + 16) << uint(White);
    }
    void fieldColours()
    {
        QFETCH(QPoint, point);
        QFETCH(uint, rgb);
        const QColor c = prog->at(start, point.x(), point.y());
        QVERIFY2(isColour(c, rgb), qPrintable(QStringLiteral("%1 at %2,%3").arg(hex(c)).arg(point.x()).arg(point.y())));
    }

    // Field texts and positions, read through the accessibility bus.
    void fieldsAtStart_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<QString>("text");
        QTest::newRow("Edit2 right answers") << QPoint(632, 72) << "0";
        QTest::newRow("Edit3 wrong answers") << QPoint(688, 72) << "0";
        QTest::newRow("Edit5 highest number") << QPoint(536, 24) << "20";
    }
    void fieldsAtStart()
    {
        QFETCH(QPoint, pos);
        QFETCH(QString, text);
        // A node with an empty role means that nothing was found. Checking it first tells a
        // missing field from one with the wrong text.
        const Node n = prog->at(pos.x(), pos.y(), "text");
        QVERIFY2(!n.role.isEmpty(), "no text field there");
        QCOMPARE(n.text, text);
    }

    void firstOperand()
    {
        const Node e1 = prog->at(272, 56, "text");
        QVERIFY2(!e1.role.isEmpty(), "Edit1 not found at 272,56");
        QCOMPARE(e1.extents.size(), QSize(81, 32));
        bool ok = false;
        const int v = e1.text.toInt(&ok);
        // toInt() returns 0 for text that is no number, and 0 is a valid operand, so ok has to be
        // checked along with the range.
        QVERIFY2(ok && v >= 0 && v <= 19, qPrintable("Edit1 reads " + e1.text));
    }

    void labelsAndControls_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("pos");
        QTest::newRow("Label1") << "label"
                                << "ENTRATA" << QPoint(152, 64);
        QTest::newRow("Azzera") << "push button"
                                << "Azzera" << QPoint(632, 104);
        QTest::newRow("Chiudi") << "push button"
                                << "Chiudi" << QPoint(672, 288);
        QTest::newRow("Addizione") << "radio button"
                                   << "Addizione" << QPoint(528, 88);
        QTest::newRow("Sottrazione") << "radio button"
                                     << "Sottrazione" << QPoint(528, 112);
    }
    void labelsAndControls()
    {
        QFETCH(QString, role);
        QFETCH(QString, name);
        QFETCH(QPoint, pos);
        const Node t = prog->tree();
        // Role and name are both needed: "ENTRATA" is the name of the label and also of the text
        // field Edit1.
        const Node* n = Program::find(t, [&](const Node& x) { return x.role == role && x.name == name; });
        QVERIFY2(n, "not found");
        QVERIFY(n->showing());
        QCOMPARE(prog->clientPos(*n), pos);
        if (name == "Addizione")
            QVERIFY2(n->has("checked"), "Addizione is not checked");
        if (name == "Sottrazione")
            QVERIFY2(!n->has("checked"), "Sottrazione is checked");
    }

    void label1Maroon()
    {
        // One maroon pixel is enough, so the test does not depend on the font's exact shapes.
        QVERIFY2(!pixelsOf(*prog, start, QRect(152, 64, 100, 20), Maroon).isEmpty(), "no maroon text in ENTRATA");
    }

    // Second operand, OPERATORE, the markers and the faces wait for the drill.
    void hiddenAtStart()
    {
        const Node t = prog->tree();
        // Hidden objects stay in the tree, so the label must be found first and then be not
        // showing. The role keeps Edit4, which has the same name, from matching.
        const Node* op = Program::find(t, [](const Node& n) { return n.role == "label" && n.name == "OPERATORE"; });
        QVERIFY2(op, "OPERATORE label not in the tree");
        QVERIFY2(!op->showing(), "OPERATORE is showing");
        // Here showing() is part of the search, so a null result is the pass: no visible text
        // field stands at 272,96.
        const Node* edit4 = Program::find(
            t, [&](const Node& n) { return n.role == "text" && prog->clientPos(n) == QPoint(272, 96) && n.showing(); });
        QVERIFY2(!edit4, "Edit4 is showing");
        // Pixels: no field, no blue text, no markers, no faces.
        QVERIFY2(pixelsOf(*prog, start, QRect(272, 96, 81, 32), White).isEmpty(), "a white field at Edit4's place");
        QVERIFY2(pixelsOf(*prog, start, QRect(152, 100, 110, 24), Blue).isEmpty(), "blue text at OPERATORE's place");
        // The sample comes from inside the strip checked below, so the loop demands one single
        // colour over x 8 to 688 and y 216 to 280. Any marker pixel of another colour fails it.
        const QColor face = prog->at(start, 400, 250);
        for (int y = 216; y < 216 + 65; ++y)
            for (int x = 8; x <= 688; ++x)
                QVERIFY2(
                    prog->at(start, x, y) == face,
                    qPrintable(
                        QStringLiteral("marker area at %1,%2 is %3").arg(x).arg(y).arg(hex(prog->at(start, x, y)))));
        QVERIFY2(pixelsOf(*prog, start, QRect(624 + 40, 16 + 8, 32, 32), Yellow).isEmpty(), "a face is shown");
    }

    void focusOnButton0()
    {
        // Holds at start only; a click or key press in an earlier test would move the focus.
        const Node f = prog->focused();
        QVERIFY2(f.role == "push button" && f.name == "0",
                 qPrintable(QStringLiteral("focus at start is on %1 \"%2\" at client %3,%4")
                                .arg(f.role, f.name)
                                .arg(prog->clientPos(f).x())
                                .arg(prog->clientPos(f).y())));
    }

    // What a screen reader says for each field and picture: a name that matches
    // what a sighted pupil sees, pictures as images. Hidden ones are in the tree too.
    void accessibleNames_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("pos"); // client position while showing; (-1,-1) hidden at start
        // accessibleNames() takes a negative x as hidden, expects the object not to be showing and
        // skips the position check.
        const QPoint hidden(-1, -1);
        QTest::newRow("Edit1") << "text"
                               << "ENTRATA" << QPoint(272, 56);
        QTest::newRow("Edit4") << "text"
                               << "OPERATORE" << hidden;
        QTest::newRow("Edit2") << "text"
                               << "Risposte giuste" << QPoint(632, 72);
        QTest::newRow("Edit3") << "text"
                               << "Risposte sbagliate" << QPoint(688, 72);
        QTest::newRow("Edit5") << "text"
                               << "Numero più alto" << QPoint(536, 24);
        QTest::newRow("Image4 mascot") << "image"
                                       << "Mascotte" << QPoint(8, 8);
        QTest::newRow("Image3 arrowhead") << "image"
                                          << "punta della linea dei numeri" << QPoint(689, 151);
        QTest::newRow("Image1 happy face") << "image"
                                           << "faccina felice" << hidden;
        QTest::newRow("Image2 sad face") << "image"
                                         << "faccina triste" << hidden;
        QTest::newRow("Image5 red marker") << "image"
                                           << "freccia rossa sotto il primo numero" << hidden;
        QTest::newRow("Image6 blue marker") << "image"
                                            << "freccia blu sotto il risultato" << hidden;
    }
    void accessibleNames()
    {
        QFETCH(QString, role);
        QFETCH(QString, name);
        QFETCH(QPoint, pos);
        const Node t = prog->tree();
        // Points into t, which therefore has to outlive the list.
        QList<const Node*> named;
        // A std::function rather than auto, because the lambda calls itself by name.
        std::function<void(const Node&)> walk = [&](const Node& n) {
            if (n.role == role && n.name == name)
                named << &n;
            for (const Node& c : n.children)
                walk(c);
        };
        walk(t);
        // Exactly one match: none means a lost name, two mean that a screen reader could not tell
        // the objects apart.
        QVERIFY2(named.size() == 1,
                 qPrintable(QStringLiteral("%1 objects of role %2 named \"%3\"").arg(named.size()).arg(role, name)));
        QCOMPARE(named[0]->showing(), pos.x() >= 0);
        if (pos.x() >= 0)
            QCOMPARE(prog->clientPos(*named[0]), pos);
    }

    // No field or picture is left for a screen reader to call "text" or "filler",
    // and no two share a name.
    void fieldAndPictureNamesDistinct()
    {
        const Node t = prog->tree();
        QStringList nameless, names;
        int images = 0;
        std::function<void(const Node&)> walk = [&](const Node& n) {
            // Counts hidden pictures too, as the walk does not ask for showing().
            images += n.role == "image";
            if (n.role == "text" || n.role == "image")
                names << n.name;
            if ((n.role == "text" || n.role == "image") && n.name.isEmpty())
                nameless << QStringLiteral("%1 at %2,%3")
                                .arg(n.role)
                                .arg(prog->clientPos(n).x())
                                .arg(prog->clientPos(n).y());
            for (const Node& c : n.children)
                walk(c);
        };
        walk(t);
        QVERIFY2(nameless.isEmpty(), qPrintable("nameless: " + nameless.join(", ")));
        // Six pictures and five text fields make the 11 names. Adding or removing either kind
        // means changing these counts.
        QCOMPARE(images, 6);
        QCOMPARE(names.size(), 11);
        // A set drops duplicates: if two of the 11 shared a name, it would hold 10 and the
        // comparison would fail.
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
    }
};

// The class is defined in a .cpp file, so the moc output for its Q_OBJECT is included below it,
// once the class is complete.
REAL_TEST_MAIN(RealWindow)
#include "tst_real_window.moc"
