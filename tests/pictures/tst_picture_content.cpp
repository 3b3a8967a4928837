// What each picture shows, checked on the very image the program loads.

#include <QtTest>

#include <algorithm>
#include <functional>

#include "picture_support.h"
#include "platform/toolkit/picture.h"

using namespace pictures_test;

namespace {

constexpr QRgb kGreyBlue = 0x527B94;
constexpr QRgb kPaleReds[] = {0xF73333, 0xEE6A6A, 0xFD0D0D};

// 8-connected groups of the pixels for which `member` holds.
QList<QList<QPoint>> components(const QImage& image, const std::function<bool(int, int)>& member)
{
    QList<QList<QPoint>> groups;
    QSet<QPoint> seen;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!member(x, y) || seen.contains(QPoint(x, y)))
                continue;
            QList<QPoint> group, todo{QPoint(x, y)};
            seen.insert(QPoint(x, y));
            while (!todo.isEmpty()) {
                const QPoint p = todo.takeLast();
                group.append(p);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const QPoint q = p + QPoint(dx, dy);
                        if (q.x() < 0 || q.y() < 0 || q.x() >= image.width() || q.y() >= image.height())
                            continue;
                        if (member(q.x(), q.y()) && !seen.contains(q)) {
                            seen.insert(q);
                            todo.append(q);
                        }
                    }
            }
            groups.append(group);
        }
    }
    return groups;
}

QRect bounds(const QList<QPoint>& points)
{
    QRect r;
    for (const QPoint& p : points)
        r |= QRect(p, QSize(1, 1));
    return r;
}

QString at(int x, int y) { return QStringLiteral("at column %1 row %2").arg(x).arg(y); }

} // namespace

class PictureContent : public QObject {
    Q_OBJECT

private slots:
    void markers_data();
    void markers();
    void arrowhead();
    void wrongMark();
    void numberLineIcon();
    void faces_data();
    void faces();
    void happyFaceShadesBesideItsMouth();
    void mascotStandsOnAYellowGround();
    void mascotIsShadedDownHisRightSide_data();
    void mascotIsShadedDownHisRightSide();
    void glyphs_data();
    void glyphs();
};

void PictureContent::markers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QRgb>("fill");
    QTest::newRow("red") << ":/pictures/marker_red.bmp" << kRed;
    QTest::newRow("blue") << ":/pictures/marker_blue.bmp" << kBlue;
}

void PictureContent::markers()
{
    QFETCH(QString, path);
    QFETCH(QRgb, fill);
    const QImage image = LoadBitmap(path, false);
    QCOMPARE(image.size(), QSize(25, 65));
    for (int y = 0; y < 65; ++y) {
        // Head: widens by one pixel a side per row from the tip at column 12
        // to a full-width base on row 12. Shaft: columns 8..16 below it.
        const int left = y <= 12 ? 12 - y : 8, right = y <= 12 ? 12 + y : 16;
        for (int x = 0; x < 25; ++x) {
            const QRgb c = rgbAt(image, x, y);
            QRgb expected = kLime;
            if (x >= left && x <= right) {
                const bool edge = x == left || x == right || y == 64 || (y == 12 && (x <= 8 || x >= 16));
                expected = edge ? kBlack : fill;
            }
            QVERIFY2(
                c == expected,
                qPrintable(
                    QStringLiteral("%1 %2: %3, expected %4").arg(path, at(x, y), colourName(c), colourName(expected))));
        }
    }
}

// The mark over a number pressed by mistake: a thick grey cross, outlined in
// black all round, on lime (transparent), as large as a button and the same seen
// from either side or upside down.
void PictureContent::wrongMark()
{
    const QImage image = LoadBitmap(QStringLiteral(":/pictures/mark_wrong.bmp"), false);
    QCOMPARE(image.size(), QSize(25, 25));
    QCOMPARE(rgbAt(image, 0, 24), kLime); // the transparent colour
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 25; ++x) {
            const QRgb c = rgbAt(image, x, y);
            QVERIFY2(c == kLime || c == kBlack || c == kGrey,
                     qPrintable(QStringLiteral("%1: %2 is not lime, black or grey").arg(at(x, y), colourName(c))));
            QVERIFY2(rgbAt(image, 24 - x, y) == c && rgbAt(image, x, 24 - y) == c,
                     qPrintable("not symmetric " + at(x, y)));
            // Grey never meets lime: the outline is closed.
            if (c == kGrey)
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
                    QVERIFY2(rgbAt(image, x + d.x(), y + d.y()) != kLime, qPrintable("grey beside lime " + at(x, y)));
        }
    // Both diagonals run grey from near one corner to the other, through the centre.
    for (int i = 2; i <= 22; ++i) {
        QVERIFY2(rgbAt(image, i, i) == kGrey, qPrintable("no grey on the falling diagonal " + at(i, i)));
        QVERIFY2(rgbAt(image, 24 - i, i) == kGrey, qPrintable("no grey on the rising diagonal " + at(24 - i, i)));
    }
    // Thick: each arm at least 5 px of grey across a row, away from the centre.
    int across = 0;
    for (int x = 0; x < 12; ++x)
        across += rgbAt(image, x, 6) == kGrey;
    QVERIFY2(across >= 5, qPrintable(QStringLiteral("an arm only %1 px wide").arg(across)));
    const auto grey = components(image, [&](int x, int y) { return rgbAt(image, x, y) == kGrey; });
    QCOMPARE(grey.size(), 1);
    QCOMPARE(bounds(grey.first()), QRect(2, 2, 21, 21));
}

void PictureContent::arrowhead()
{
    const QImage image = LoadBitmap(QStringLiteral(":/pictures/arrowhead.bmp"), false);
    QCOMPARE(image.size(), QSize(38, 71));
    auto figure = [&](int x, int y) { return rgbAt(image, x, y) != kLime; };

    // The colour key: row 70 is all background, so its bottom-left pixel is lime.
    for (int x = 0; x < 38; ++x)
        QVERIFY2(!figure(x, 70), qPrintable(at(x, 70)));

    // Each row of the triangle is one run from the left edge; runs grow to the
    // tip and shrink after it, and only the tip reaches the right edge.
    QList<int> runs;
    for (int y = 0; y < 70; ++y) {
        int run = 0;
        while (run < 38 && figure(run, y))
            ++run;
        for (int x = run; x < 38; ++x)
            QVERIFY2(!figure(x, y), qPrintable("gap in the triangle " + at(x, y)));
        QVERIFY2(run > 0, qPrintable("left side missing " + at(0, y)));
        runs.append(run);
    }
    QCOMPARE(runs.first(), 1);
    QCOMPARE(runs.last(), 1);
    QCOMPARE(runs[35], 38);
    for (int y = 0; y < 70; ++y) {
        if (y < 35)
            QVERIFY2(runs[y] <= runs[y + 1], qPrintable(QString::number(y)));
        if (y > 35)
            QVERIFY2(runs[y] <= runs[y - 1], qPrintable(QString::number(y)));
        if (y != 35)
            QVERIFY2(runs[y] < 38, qPrintable("only the tip touches the right edge, not row " + QString::number(y)));
    }

    // The grey-blue line: the lowest 16 px of the left side and the edge
    // pixels along the lower slant, and nowhere else.
    for (int y = 0; y < 70; ++y) {
        const bool lowSide = y >= 54;
        QVERIFY2((rgbAt(image, 0, y) == kGreyBlue) == lowSide, qPrintable(at(0, y)));
        if (y >= 35) {
            const int lastX = runs[y] - 1;
            QVERIFY2(rgbAt(image, lastX, y) == kGreyBlue, qPrintable("lower slant " + at(lastX, y)));
        }
        for (int x = 0; x < runs[y]; ++x) {
            if (rgbAt(image, x, y) != kGreyBlue)
                continue;
            const bool onLowerSlant = y >= 35 && !figure(x, y + 1);
            QVERIFY2(onLowerSlant || (x == 0 && lowSide), qPrintable("stray grey-blue " + at(x, y)));
        }
    }

    // Pale reds only on the upper part of the left side; all else is red.
    for (const QRgb pale : kPaleReds) {
        const QSet<QPoint> found = pixelsOf(image, pale);
        QVERIFY2(!found.isEmpty(), qPrintable(colourName(pale) + " missing"));
        for (const QPoint& p : found)
            QVERIFY2(p.x() == 0 && p.y() < 35, qPrintable(colourName(pale) + " " + at(p.x(), p.y())));
    }
    for (int y = 0; y < 70; ++y)
        for (int x = 1; x < runs[y]; ++x) {
            const QRgb c = rgbAt(image, x, y);
            QVERIFY2(c == kRed || c == kGreyBlue, qPrintable(colourName(c) + " " + at(x, y)));
        }
}

void PictureContent::numberLineIcon()
{
    const QImage icon = LoadIconImage(QStringLiteral(":/pictures/numberline.ico"), 32);
    QCOMPARE(icon.size(), QSize(32, 32));
    QSet<QPoint> expected;
    for (int x = 0; x < 32; ++x)
        expected << QPoint(x, 15) << QPoint(x, 16); // the bar
    for (int x = 2; x <= 26; x += 4)
        for (int y : {13, 14, 17, 18})
            expected << QPoint(x, y); // seven ticks
    QCOMPARE(expected.size(), 92);

    QSet<QPoint> opaque;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb pixel = icon.pixel(x, y);
            if (qAlpha(pixel) == 0)
                continue;
            QVERIFY2(qAlpha(pixel) == 255 && (pixel & RGB_MASK) == kYellow,
                     qPrintable("only opaque yellow is drawn, not " + colourName(pixel) + " " + at(x, y)));
            opaque.insert(QPoint(x, y));
        }
    QCOMPARE(opaque.size(), 100);
    QVERIFY(opaque.contains(expected));

    // The other eight pixels are the arrowhead: a '>' whose two diagonal
    // strokes, mirror images across the bar, meet at the bar's right end.
    const QSet<QPoint> head = opaque - expected;
    QCOMPARE(head.size(), 8);
    for (const QPoint& p : head) {
        QVERIFY2(head.contains(QPoint(p.x(), 31 - p.y())), qPrintable("unmirrored " + at(p.x(), p.y())));
        QVERIFY2(p.x() > 26, qPrintable("arrowhead pixel left of the last tick " + at(p.x(), p.y())));
    }
    for (const int step : {-1, 1}) { // upper stroke, lower stroke
        QPoint p(31, step < 0 ? 15 : 16);
        for (int i = 0; i < 4; ++i) {
            p += QPoint(-1, step);
            QVERIFY2(head.contains(p), qPrintable("arrowhead stroke broken " + at(p.x(), p.y())));
        }
    }
}

void PictureContent::faces_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("happy");
    QTest::newRow("happy 32") << ":/pictures/happy.ico" << 32 << true;
    QTest::newRow("happy 16") << ":/pictures/happy.ico" << 16 << true;
    QTest::newRow("sad 32") << ":/pictures/sad.ico" << 32 << false;
}

void PictureContent::faces()
{
    QFETCH(QString, path);
    QFETCH(int, size);
    QFETCH(bool, happy);
    const QImage face = LoadIconImage(path, size);
    QCOMPARE(face.size(), QSize(size, size));
    auto opaque = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < size && y < size && qAlpha(face.pixel(x, y)) == 255;
    };
    const double centre = (size - 1) / 2.0, radius = size / 2.0;

    // A disc filling the square: opaque inside, transparent outside, and
    // touching all four edges.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x - centre, y - centre);
            QVERIFY2(qAlpha(face.pixel(x, y)) == 0 || qAlpha(face.pixel(x, y)) == 255, qPrintable(at(x, y)));
            if (d > radius + 0.5)
                QVERIFY2(!opaque(x, y), qPrintable("outside the disc " + at(x, y)));
            if (d < radius - 1.0)
                QVERIFY2(opaque(x, y), qPrintable("inside the disc " + at(x, y)));
            QCOMPARE(opaque(x, y), opaque(size - 1 - x, y));
            QCOMPARE(opaque(x, y), opaque(x, size - 1 - y));
        }
    QVERIFY(opaque(size / 2, 0) && opaque(0, size / 2) && opaque(size - 1, size / 2) && opaque(size / 2, size - 1));

    // A black outline all round, yellow the face's own colour.
    auto ring = [&](int x, int y) {
        return opaque(x, y) && (!opaque(x - 1, y) || !opaque(x + 1, y) || !opaque(x, y - 1) || !opaque(x, y + 1));
    };
    QMap<QRgb, int> counts;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            if (!opaque(x, y))
                continue;
            const QRgb c = rgbAt(face, x, y);
            if (ring(x, y))
                QVERIFY2(c == kBlack, qPrintable("outline " + at(x, y)));
            QVERIFY2(c == kBlack || c == kYellow || c == kRed || c == kGrey,
                     qPrintable(colourName(c) + " " + at(x, y)));
            ++counts[c];
        }
    for (const QRgb c : counts.keys())
        if (c != kYellow)
            QVERIFY2(counts[kYellow] > counts[c], qPrintable("more " + colourName(c) + " than yellow"));

    // Features: black shapes apart from the outline.
    const auto features =
        components(face, [&](int x, int y) { return opaque(x, y) && !ring(x, y) && rgbAt(face, x, y) == kBlack; });
    QList<QList<QPoint>> eyes, mouth;
    for (const auto& group : features)
        (bounds(group).bottom() < size / 2 ? eyes : mouth).append(group);

    QCOMPARE(eyes.size(), 2);
    const QRect left = bounds(eyes[0]).left() < bounds(eyes[1]).left() ? bounds(eyes[0]) : bounds(eyes[1]);
    const QRect right = bounds(eyes[0]).left() < bounds(eyes[1]).left() ? bounds(eyes[1]) : bounds(eyes[0]);
    QVERIFY2(left.height() > left.width(), "eyes are upright ovals");
    QCOMPARE(left.top(), right.top());
    QCOMPARE(left.size(), right.size());
    QCOMPARE(left.left(), size - 1 - right.right());

    QVERIFY2(!mouth.isEmpty(), "a mouth below the eyes");
    const QList<QPoint>& lips =
        *std::max_element(mouth.begin(), mouth.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    const QRect m = bounds(lips);
    QVERIFY2(m.width() >= size / 2, "the mouth is wide");
    QVERIFY2(m.top() > centre - 1, "the mouth is in the lower half");
    // A smile dips in the middle below its corners; a frown rises above them.
    auto extreme = [&](int x, bool lowest) {
        int found = lowest ? -1 : size;
        for (const QPoint& p : lips)
            if (p.x() == x)
                found = lowest ? std::max(found, p.y()) : std::min(found, p.y());
        return found;
    };
    if (happy) {
        QVERIFY2(extreme(size / 2, true) > extreme(m.left(), true) + 2, "the smile curves up at its corners");
        QVERIFY2(extreme(size / 2, true) > extreme(m.right(), true) + 2, "the smile curves up at its corners");
    } else {
        QVERIFY2(extreme(size / 2, false) < extreme(m.left(), false) - 2, "the frown curves down at its corners");
        QVERIFY2(extreme(size / 2, false) < extreme(m.right(), false) - 2, "the frown curves down at its corners");
    }

    // Only the happy face shows a tongue, and only inside its open mouth.
    const QSet<QPoint> red = pixelsOf(face, kRed);
    if (!happy) {
        QVERIFY2(red.isEmpty(), "no red in the sad face");
        return;
    }
    QVERIFY2(!red.isEmpty(), "a red tongue");
    for (const QPoint& p : red) {
        QVERIFY2(p.y() > centre && p.y() <= m.bottom(), qPrintable("tongue outside the mouth " + at(p.x(), p.y())));
        bool blackLeft = false, blackRight = false;
        for (const QPoint& q : lips)
            if (q.y() == p.y())
                (q.x() < p.x() ? blackLeft : blackRight) = true;
        QVERIFY2(blackLeft && blackRight, qPrintable("tongue not framed by the mouth " + at(p.x(), p.y())));
    }
}

void PictureContent::happyFaceShadesBesideItsMouth()
{
    const QImage face = LoadIconImage(QStringLiteral(":/pictures/happy.ico"), 16);
    QCOMPARE(face.size(), QSize(16, 16));
    const QSet<QPoint> grey = pixelsOf(face, kGrey);
    QVERIFY2(!grey.isEmpty(), "grey shading in the small face");
    for (const QPoint& p : grey) {
        QVERIFY2(qAlpha(face.pixel(p)) == 255 && p.y() > 8, qPrintable(at(p.x(), p.y())));
        bool besideBlack = false;
        for (int dx : {-1, 1})
            besideBlack |= rgbAt(face, p.x() + dx, p.y()) == kBlack;
        QVERIFY2(besideBlack, qPrintable("shading not beside the mouth " + at(p.x(), p.y())));
    }
    QCOMPARE(pixelsOf(LoadIconImage(QStringLiteral(":/pictures/happy.ico"), 32), kGrey).size(), 0);
}

void PictureContent::mascotStandsOnAYellowGround()
{
    const QImage mascot = LoadBitmap(QStringLiteral(":/pictures/mascot.bmp"), false);
    QCOMPARE(mascot.size(), QSize(83, 119));
    QCOMPARE(colourName(rgbAt(mascot, 0, 118)), colourName(kYellow));

    // Flood the yellow ground in from the border; any yellow left is inside
    // the figure and would vanish under the colour key.
    QSet<QPoint> ground;
    QList<QPoint> todo;
    for (int x = 0; x < 83; ++x)
        todo << QPoint(x, 0) << QPoint(x, 118);
    for (int y = 0; y < 119; ++y)
        todo << QPoint(0, y) << QPoint(82, y);
    while (!todo.isEmpty()) {
        const QPoint p = todo.takeLast();
        if (p.x() < 0 || p.y() < 0 || p.x() >= 83 || p.y() >= 119 || ground.contains(p) ||
            rgbAt(mascot, p.x(), p.y()) != kYellow)
            continue;
        ground.insert(p);
        todo << p + QPoint(1, 0) << p + QPoint(-1, 0) << p + QPoint(0, 1) << p + QPoint(0, -1);
    }
    for (const QPoint& p : pixelsOf(mascot, kYellow) - ground)
        QFAIL(qPrintable("background yellow inside the figure " + at(p.x(), p.y())));

    // One figure, no stray pixels, and a black outline wherever it meets the ground.
    const auto figure = components(mascot, [&](int x, int y) { return !ground.contains(QPoint(x, y)); });
    QCOMPARE(figure.size(), 1);
    QVERIFY2(figure.first().size() > 83 * 119 / 3, "the boy fills a good part of the picture");
    for (const QPoint& p : figure.first()) {
        bool touchesGround = false;
        for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
            touchesGround |= ground.contains(p + d);
        if (touchesGround)
            QVERIFY2(rgbAt(mascot, p.x(), p.y()) == kBlack, qPrintable("outline not black " + at(p.x(), p.y())));
    }

    // Drawn in the named colours, all of them.
    const QList<QRgb> palette{kYellow,  kBlack,   0xFFCCCC, 0xFF9999, 0xFF9900, 0xFFFFCC, 0xCC0000, 0xFF6699,
                              0x99CCFF, 0x0099CC, 0x666699, 0x333366, 0x990000, 0x999999, 0x888888};
    QSet<QRgb> used;
    for (int y = 0; y < 119; ++y)
        for (int x = 0; x < 83; ++x)
            used.insert(rgbAt(mascot, x, y));
    for (const QRgb c : palette)
        QVERIFY2(used.contains(c), qPrintable(colourName(c) + " is missing"));
    for (const QRgb c : used)
        QVERIFY2(palette.contains(c), qPrintable(colourName(c) + " is not one of the mascot's colours"));
}

void PictureContent::mascotIsShadedDownHisRightSide_data()
{
    QTest::addColumn<QRgb>("light");
    QTest::addColumn<QRgb>("shade");
    QTest::newRow("skin") << QRgb(0xFFCCCC) << QRgb(0xFF9999);
    QTest::newRow("T-shirt") << QRgb(0x99CCFF) << QRgb(0x0099CC);
    QTest::newRow("trousers") << QRgb(0x666699) << QRgb(0x333366);
}

// Light comes from the left of the picture: each shade sits mostly in the
// right half, well right of the colour it darkens.
void PictureContent::mascotIsShadedDownHisRightSide()
{
    QFETCH(QRgb, light);
    QFETCH(QRgb, shade);
    const QImage mascot = LoadBitmap(QStringLiteral(":/pictures/mascot.bmp"), false);
    auto meanX = [](const QSet<QPoint>& points) {
        double sum = 0;
        for (const QPoint& p : points)
            sum += p.x();
        return points.isEmpty() ? 0.0 : sum / points.size();
    };
    const QSet<QPoint> lit = pixelsOf(mascot, light), shaded = pixelsOf(mascot, shade);
    QVERIFY(!lit.isEmpty() && !shaded.isEmpty());
    QVERIFY2(meanX(shaded) > 41 && meanX(shaded) > meanX(lit) + 5,
             qPrintable(QStringLiteral("shade centred at column %1, light at %2").arg(meanX(shaded)).arg(meanX(lit))));
}

void PictureContent::glyphs_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QRgb>("signature"); // the colour that says what the button does
    QTest::newRow("close") << ":/pictures/glyph_close.bmp" << QRgb(0x00C000);
    QTest::newRow("cancel") << ":/pictures/glyph_cancel.bmp" << kRed;
    QTest::newRow("ok") << ":/pictures/glyph_ok.bmp" << QRgb(0x00C000);
}

void PictureContent::glyphs()
{
    QFETCH(QString, path);
    QFETCH(QRgb, signature);
    const QImage strip = LoadBitmap(path, false);
    QCOMPARE(strip.size(), QSize(36, 18));
    const QRgb key = rgbAt(strip, 0, 17);
    const QImage glyph = strip.copy(0, 0, 18, 18), greyed = strip.copy(18, 0, 18, 18);
    QCOMPARE(colourName(rgbAt(greyed, 0, 17)), colourName(key));

    QVERIFY2(!pixelsOf(glyph, signature).isEmpty(), qPrintable(colourName(signature) + " missing"));
    QVERIFY2(18 * 18 - pixelsOf(glyph, key).size() > 30, "a glyph, not a dot");

    // The greyed twin keeps the glyph's shape in greys, lifted by a white
    // edge just below and right of it.
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x) {
            const QRgb c = rgbAt(greyed, x, y);
            const bool shape = rgbAt(glyph, x, y) != key;
            const QString where = path + " greyed " + at(x, y) + " " + colourName(c);
            if (shape) {
                QVERIFY2(c != key && c != 0xFFFFFF && qRed(c) == qGreen(c) && qGreen(c) == qBlue(c), qPrintable(where));
            } else if (c != key) {
                QVERIFY2(c == 0xFFFFFF && x > 0 && y > 0 && rgbAt(glyph, x - 1, y - 1) != key, qPrintable(where));
            }
        }
    if (path.endsWith(QLatin1String("close.bmp"))) {
        // The exit lamp hangs above the doorway.
        const QRect lamp = bounds(pixelsOf(glyph, signature).values());
        const QSet<QPoint> black = pixelsOf(glyph, kBlack);
        QVERIFY(lamp.bottom() < 6);
        QVERIFY(std::any_of(black.begin(), black.end(), [&](const QPoint& p) { return p.y() > lamp.bottom() + 10; }));
    }
}

QTEST_MAIN(PictureContent)
#include "tst_picture_content.moc"
