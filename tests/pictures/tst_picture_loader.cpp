// The picture loader: the colour-key rule, icons through their masks, and
// what happens when a picture cannot be had.

#include <QPainter>
#include <QtTest>

#include "picture_support.h"
#include "platform/toolkit/picture.h"

using namespace pictures_test;

// Tests what callers of the picture loader rely on, from the colour-key rule on small images built
// in memory to the real resources and the failures. ColorKeyed is checked alone first, then
// LoadBitmap with keying on is held against the same file loaded with it off. LoadIconImage is
// checked by size and corners, and then serves as the reference for the pixmaps that LoadIcon
// offers. The last test expects both a null result and a warning from each of the three loaders.
class PictureLoader : public QObject {
    Q_OBJECT

private slots:
    void colorKeyedRule_data();
    void colorKeyedRule();
    void colorKeyedNullStaysNull();
    void transparentBitmapsLoseExactlyTheirKey_data();
    void transparentBitmapsLoseExactlyTheirKey();
    void opaqueBitmapsStayOpaque();
    void iconImageBySize_data();
    void iconImageBySize();
    void windowIconHasEverySize_data();
    void windowIconHasEverySize();
    void unavailablePicturesWarnAndComeBackNull_data();
    void unavailablePicturesWarnAndComeBackNull();
};

// Small fixtures, each row of pixels written top to bottom; the bottom-left
// pixel names the key.
void PictureLoader::colorKeyedRule_data()
{
    QTest::addColumn<QImage>("bitmap");
    // One flag per pixel, row by row from the top, so pixel (x, y) has index y * width + x.
    QTest::addColumn<QList<bool>>("transparent");

    QImage keyElsewhere(3, 2, QImage::Format_RGB32);
    keyElsewhere.setPixel(0, 0, 0xFF00FF00);
    keyElsewhere.setPixel(1, 0, 0xFFFF0000);
    keyElsewhere.setPixel(2, 0, 0xFF00FF00);
    // This is the key. The same green at (0, 0) and (2, 0) must go too, although neither touches
    // this pixel or the other, so a fill spreading from the corner would fail.
    keyElsewhere.setPixel(0, 1, 0xFF00FF00);
    keyElsewhere.setPixel(1, 1, 0xFF000000);
    keyElsewhere.setPixel(2, 1, 0xFFFFFFFF);
    QTest::newRow("every pixel of the key colour")
        << keyElsewhere << QList<bool>{true, false, true, true, false, false};

    // Near misses stay: the rule is exact, not "close to the key".
    QImage nearMiss(4, 1, QImage::Format_RGB888);
    // With a single row, the first pixel is also the bottom-left one. The other three each differ
    // from it by one step in one channel: red, blue, then green.
    nearMiss.setPixel(0, 0, qRgb(0xFF, 0xFF, 0x00));
    nearMiss.setPixel(1, 0, qRgb(0xFE, 0xFF, 0x00));
    nearMiss.setPixel(2, 0, qRgb(0xFF, 0xFF, 0x01));
    nearMiss.setPixel(3, 0, qRgb(0xFF, 0xFE, 0x00));
    QTest::newRow("near misses") << nearMiss << QList<bool>{true, false, false, false};

    // The key is the bottom-left pixel, not the top-left one.
    QImage bottomLeft(2, 2, QImage::Format_RGB32);
    // The two colours sit on opposite diagonals, so keying on the top-left pixel would turn each
    // of the four flags round.
    bottomLeft.setPixel(0, 0, 0xFF112233);
    bottomLeft.setPixel(1, 0, 0xFF445566);
    bottomLeft.setPixel(0, 1, 0xFF445566);
    bottomLeft.setPixel(1, 1, 0xFF112233);
    QTest::newRow("bottom-left decides") << bottomLeft << QList<bool>{false, true, true, false};

    // A bitmap that arrives with an alpha channel is keyed on colour alone,
    // and what is left is fully opaque.
    QImage withAlpha(3, 1, QImage::Format_ARGB32);
    // The key pixel has alpha 128 and its twin at x = 2 has 255, yet both must be cleared. The
    // pixel between them comes in with alpha 60 and must leave with 255.
    withAlpha.setPixel(0, 0, qRgba(10, 20, 30, 128));
    withAlpha.setPixel(1, 0, qRgba(200, 100, 50, 60));
    withAlpha.setPixel(2, 0, qRgba(10, 20, 30, 255));
    QTest::newRow("alpha ignored") << withAlpha << QList<bool>{true, false, true};

    QImage single(1, 1, QImage::Format_RGB32);
    // The only pixel is its own key, so the result is wholly transparent yet still a 1x1 image,
    // not a null one.
    single.fill(0xFF808080);
    QTest::newRow("one pixel") << single << QList<bool>{true};
}

void PictureLoader::colorKeyedRule()
{
    QFETCH(QImage, bitmap);
    QFETCH(QList<bool>, transparent);
    const QImage keyed = ColorKeyed(bitmap);
    QCOMPARE(keyed.format(), QImage::Format_ARGB32);
    QCOMPARE(keyed.size(), bitmap.size());
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) {
            const QRgb pixel = keyed.pixel(x, y);
            if (transparent[y * bitmap.width() + x]) {
                // The whole value must be zero, colour as well as alpha: a cleared green pixel is
                // 0x00000000, not 0x0000FF00.
                QCOMPARE(pixel, QRgb(0));
            } else {
                QCOMPARE(qAlpha(pixel), 255);
                QCOMPARE(colourName(pixel), colourName(bitmap.pixel(x, y)));
            }
        }
}

// A null image has no bottom-left pixel to take a key from, so it must come back null.
void PictureLoader::colorKeyedNullStaysNull() { QVERIFY(ColorKeyed(QImage()).isNull()); }

void PictureLoader::transparentBitmapsLoseExactlyTheirKey_data()
{
    QTest::addColumn<QString>("path");
    // The expected key is written out for each file, so a picture saved with another ground colour
    // fails here.
    QTest::addColumn<QRgb>("key");
    QTest::newRow("arrowhead") << ":/pictures/arrowhead.bmp" << kLime;
    QTest::newRow("marker_red") << ":/pictures/marker_red.bmp" << kLime;
    QTest::newRow("marker_blue") << ":/pictures/marker_blue.bmp" << kLime;
    QTest::newRow("mark_wrong") << ":/pictures/mark_wrong.bmp" << kLime;
    QTest::newRow("mascot") << ":/pictures/mascot.bmp" << kYellow;
    QTest::newRow("glyph_close") << ":/pictures/glyph_close.bmp" << kMagenta;
    QTest::newRow("glyph_cancel") << ":/pictures/glyph_cancel.bmp" << kMagenta;
    QTest::newRow("glyph_ok") << ":/pictures/glyph_ok.bmp" << kMagenta;
}

void PictureLoader::transparentBitmapsLoseExactlyTheirKey()
{
    QFETCH(QString, path);
    QFETCH(QRgb, key);
    // The load without keying supplies the reference colours for the keyed one.
    const QImage plain = LoadBitmap(path, false);
    const QImage keyed = LoadBitmap(path, true);
    QVERIFY(!plain.isNull());
    // Equal sizes also keep the coordinates used in the loop valid for both images.
    QCOMPARE(keyed.size(), plain.size());
    // The key comes from the picture's bottom-left pixel, so that pixel must hold the ground
    // colour; a stray figure pixel there would clear the wrong colour.
    QCOMPARE(colourName(rgbAt(plain, 0, plain.height() - 1)), colourName(key));
    int cleared = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            // Worked out from the unkeyed image, so the check runs both ways: key pixels must be
            // cleared and the others must keep full alpha and their colour.
            const bool isKey = rgbAt(plain, x, y) == key;
            cleared += isKey;
            QCOMPARE(qAlpha(keyed.pixel(x, y)), isKey ? 0 : 255);
            if (!isKey)
                QCOMPARE(colourName(keyed.pixel(x, y)), colourName(plain.pixel(x, y)));
        }
    // Rules out an empty success, where either no pixel or the whole picture matched the key.
    QVERIFY2(cleared > 0 && cleared < plain.width() * plain.height(), "both ground and figure");
}

void PictureLoader::opaqueBitmapsStayOpaque()
{
    const QImage plain = LoadBitmap(QStringLiteral(":/pictures/mascot.bmp"), false);
    // Needed before the alpha check, because a null image also reports no alpha channel.
    QVERIFY(!plain.isNull());
    QVERIFY(!plain.hasAlphaChannel());
}

void PictureLoader::iconImageBySize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("size");
    QTest::newRow("happy 32") << ":/pictures/happy.ico" << 32;
    QTest::newRow("happy 16") << ":/pictures/happy.ico" << 16;
    QTest::newRow("sad 32") << ":/pictures/sad.ico" << 32;
    QTest::newRow("numberline 32") << ":/pictures/numberline.ico" << 32;
}

void PictureLoader::iconImageBySize()
{
    QFETCH(QString, path);
    QFETCH(int, size);
    const QImage image = LoadIconImage(path, size);
    // The size is settled first, so the corner coordinates below lie inside the image.
    QCOMPARE(image.size(), QSize(size, size));
    QCOMPARE(image.format(), QImage::Format_ARGB32);
    // The corners are outside every picture here: the mask must clear them.
    for (const QPoint corner : {QPoint(0, 0), QPoint(size - 1, 0), QPoint(0, size - 1), QPoint(size - 1, size - 1)})
        QCOMPARE(qAlpha(image.pixel(corner)), 0);
}

void PictureLoader::windowIconHasEverySize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QList<QSize>>("sizes");
    QTest::newRow("numberline") << ":/pictures/numberline.ico" << QList<QSize>{QSize(32, 32)};
    // Listed by rising width to match the sorted result below, although the file stores the 32
    // pixel image first.
    QTest::newRow("happy") << ":/pictures/happy.ico" << QList<QSize>{QSize(16, 16), QSize(32, 32)};
}

void PictureLoader::windowIconHasEverySize()
{
    QFETCH(QString, path);
    QFETCH(QList<QSize>, sizes);
    const QIcon icon = LoadIcon(path);
    QVERIFY(!icon.isNull());
    QList<QSize> available = icon.availableSizes();
    // QSize has no less-than operator, so the widths are compared; sorting frees the test from the
    // order in which the icon reports its sizes.
    std::sort(available.begin(), available.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    QCOMPARE(available, sizes);
    // The small image is the hand-drawn one, not the large one scaled down.
    for (const QSize size : sizes) {
        // QImage equality also compares formats, so the pixmap's image is brought to the ARGB32
        // that LoadIconImage returns.
        const QImage drawn = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(drawn, LoadIconImage(path, size.width()));
    }
}

void PictureLoader::unavailablePicturesWarnAndComeBackNull_data()
{
    // Selects the loader to call; the size column matters only to the icon image rows and is 0 in
    // the others.
    QTest::addColumn<QString>("what"); // bitmap, icon image or icon
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("warning");
    QTest::newRow("missing bitmap") << "bitmap"
                                    << ":/pictures/absent.bmp" << 0 << "Cannot load bitmap :/pictures/absent.bmp";
    // The resource exists but is of the wrong kind: an icon file starts with two zero bytes where
    // a bitmap has BM.
    QTest::newRow("icon read as bitmap") << "bitmap"
                                         << ":/pictures/sad.ico" << 0 << "Cannot load bitmap :/pictures/sad.ico";
    QTest::newRow("missing icon") << "icon image"
                                  << ":/pictures/absent.ico" << 32 << "Cannot load icon :/pictures/absent.ico";
    QTest::newRow("bitmap read as icon") << "icon image"
                                         << ":/pictures/mascot.bmp" << 32 << "Cannot load icon :/pictures/mascot.bmp";
    // The file loads but holds only a 32 pixel image. The loader must report the missing size, not
    // scale the large image down.
    QTest::newRow("size not in icon") << "icon image"
                                      << ":/pictures/sad.ico" << 16 << "Icon :/pictures/sad.ico has no 16x16 image";
    QTest::newRow("missing window icon") << "icon"
                                         << ":/pictures/absent.ico" << 0 << "Cannot load icon :/pictures/absent.ico";
}

void PictureLoader::unavailablePicturesWarnAndComeBackNull()
{
    QFETCH(QString, what);
    QFETCH(QString, path);
    QFETCH(int, size);
    QFETCH(QString, warning);
    // Has to come before the load, since it announces a message still to come; Qt Test fails the
    // row if the warning never appears. The text is escaped so that its dots match literally, and
    // with no end anchor more detail may follow it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^" + QRegularExpression::escape(warning)));
    if (what == QLatin1String("bitmap")) {
        QVERIFY(LoadBitmap(path, true).isNull());
    } else if (what == QLatin1String("icon image")) {
        QVERIFY(LoadIconImage(path, size).isNull());
    } else {
        QVERIFY(LoadIcon(path).isNull());
    }
}

QTEST_MAIN(PictureLoader)
#include "tst_picture_loader.moc"
