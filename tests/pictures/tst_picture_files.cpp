// The picture files as stored in the resources: their headers, byte for byte,
// and the icons' AND masks as the loader applies them.

#include <QtTest>

#include "picture_support.h"
#include "platform/toolkit/picture.h"

using namespace pictures_test;

// Checks the stored pictures at two levels: the raw resource bytes against the BMP and ICO
// layouts, then the loader's images against pixels decoded from those bytes by hand. Qt Test runs
// each slot once per row of the slot whose name adds _data, and a failed check ends that row at
// once, so the early checks on size and count guard the reads after them. The mask test takes its
// offsets from the layout that the icon header test pins down: a 40-byte header, 16 palette
// entries, colour rows, then mask rows.
class PictureFiles : public QObject {
    Q_OBJECT

private slots:
    void bitmapHeaders_data();
    void bitmapHeaders();
    void iconHeaders_data();
    void iconHeaders();
    void iconsDrawThroughTheirMasks_data();
    void iconsDrawThroughTheirMasks();
};

void PictureFiles::bitmapHeaders_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("arrowhead") << ":/pictures/arrowhead.bmp" << 38 << 71;
    QTest::newRow("mascot") << ":/pictures/mascot.bmp" << 83 << 119;
    QTest::newRow("marker_red") << ":/pictures/marker_red.bmp" << 25 << 65;
    QTest::newRow("marker_blue") << ":/pictures/marker_blue.bmp" << 25 << 65;
    QTest::newRow("mark_wrong") << ":/pictures/mark_wrong.bmp" << 25 << 25;
    QTest::newRow("glyph_close") << ":/pictures/glyph_close.bmp" << 36 << 18;
    QTest::newRow("glyph_cancel") << ":/pictures/glyph_cancel.bmp" << 36 << 18;
    QTest::newRow("glyph_ok") << ":/pictures/glyph_ok.bmp" << 36 << 18;
}

void PictureFiles::bitmapHeaders()
{
    QFETCH(QString, path);
    QFETCH(int, width);
    QFETCH(int, height);
    const QByteArray bytes = resourceBytes(path);
    // A failure returns from the slot, so the fixed offsets read below, the last of them byte 33,
    // lie inside the array.
    QVERIFY2(bytes.size() >= 54, qPrintable(path + " is missing or shorter than a BMP header"));
    QCOMPARE(bytes.left(2), QByteArray("BM"));
    // The header's own file size must equal the real one, which shows up a truncated or padded
    // resource.
    QCOMPARE(le32(bytes, 2), quint32(bytes.size()));
    QCOMPARE(le32(bytes, 10), 54u); // pixels follow the headers, no palette
    QCOMPARE(le32(bytes, 14), 40u); // BITMAPINFOHEADER
    QCOMPARE(int(le32(bytes, 18)), width);
    QCOMPARE(int(le32(bytes, 22)), height); // positive: bottom-up rows
    QCOMPARE(le16(bytes, 26), 1u);
    QCOMPARE(le16(bytes, 28), 24u);
    QCOMPARE(le32(bytes, 30), 0u); // uncompressed
    // Rows are padded to a multiple of four bytes. A width of 38 needs 114 bytes and takes 116, so
    // arrowhead's 71 rows make 54 + 116 * 71 = 8290 bytes in all.
    const int stride = (width * 3 + 3) / 4 * 4;
    QCOMPARE(bytes.size(), 54 + stride * height);

    // The loader must see the same bottom-up rows: the first stored row is
    // the bottom row of the picture.
    const QImage image = LoadBitmap(path, false);
    QCOMPARE(image.size(), QSize(width, height));
    // Indexes into the pixel data just after the 54 header bytes, so b(0) is the blue byte of the
    // first stored pixel; BMP keeps each pixel as blue, green, red.
    const auto b = [&](int i) { return quint8(bytes.at(54 + i)); };
    // qRgb sets alpha to 255, so the mask drops it and leaves the colour alone to compare.
    QCOMPARE(rgbAt(image, 0, height - 1), qRgb(b(2), b(1), b(0)) & RGB_MASK);
    // The last pixel of the same row, found before any padding: at width 38 it is bytes 111 to
    // 113, with 114 and 115 as filler. A wrong row length or a mirrored row would show here.
    QCOMPARE(rgbAt(image, width - 1, height - 1),
             qRgb(b(3 * width - 1), b(3 * width - 2), b(3 * width - 3)) & RGB_MASK);
}

void PictureFiles::iconHeaders_data()
{
    QTest::addColumn<QString>("path");
    // The sizes stand in the order of the directory entries, not sorted: happy.ico holds its 32
    // pixel image first.
    QTest::addColumn<QList<int>>("sizes");
    QTest::newRow("happy") << ":/pictures/happy.ico" << QList<int>{32, 16};
    QTest::newRow("sad") << ":/pictures/sad.ico" << QList<int>{32};
    QTest::newRow("numberline") << ":/pictures/numberline.ico" << QList<int>{32};
}

void PictureFiles::iconHeaders()
{
    QFETCH(QString, path);
    QFETCH(QList<int>, sizes);
    const QByteArray bytes = resourceBytes(path);
    QVERIFY2(bytes.size() >= 6, qPrintable(path + " is missing or shorter than an icon header"));
    QCOMPARE(le16(bytes, 0), 0u);
    QCOMPARE(le16(bytes, 2), 1u); // icon, not cursor
    QCOMPARE(int(le16(bytes, 4)), sizes.size());
    // The offset at which the next image must start. It begins just past the 6-byte header and the
    // 16-byte entries, at 38 for the two images of happy.ico.
    qsizetype end = 6 + 16 * sizes.size();
    for (int i = 0; i < sizes.size(); ++i) {
        const int entry = 6 + 16 * i, size = sizes[i];
        QCOMPARE(int(quint8(bytes.at(entry))), size);
        QCOMPARE(int(quint8(bytes.at(entry + 1))), size);
        QCOMPARE(int(quint8(bytes.at(entry + 2))), 16); // colours
        QCOMPARE(le16(bytes, entry + 4), 1u);           // planes
        QCOMPARE(le16(bytes, entry + 6), 4u);           // bits per pixel
        const quint32 length = le32(bytes, entry + 8), offset = le32(bytes, entry + 12);
        QCOMPARE(qsizetype(offset), end); // images packed in entry order
        // Four bits per pixel, with rows padded to 32 bits: size 32 gives 16 bytes a row and 512
        // in all, size 16 gives 8 and 128.
        const quint32 xorBytes = quint32((size * 4 + 31) / 32 * 4 * size);
        // One bit per pixel with the same padding, so a 16 pixel row fills two bytes but takes
        // four: 64 bytes for size 16, 128 for size 32.
        const quint32 andBytes = quint32((size + 31) / 32 * 4 * size);
        QCOMPARE(length, 40 + 16 * 4 + xorBytes + andBytes); // header, palette, colours, then the AND mask
        // Must come before the reads at offset, which go into the image's own header.
        QVERIFY(offset + length <= quint32(bytes.size()));
        QCOMPARE(le32(bytes, offset), 40u);
        QCOMPARE(int(le32(bytes, offset + 4)), size);
        QCOMPARE(int(le32(bytes, offset + 8)), 2 * size); // colour rows and mask rows together
        QCOMPARE(le16(bytes, offset + 12), 1u);
        QCOMPARE(le16(bytes, offset + 14), 4u);
        QCOMPARE(le32(bytes, offset + 16), 0u);
        end = offset + length;
    }
    // Nothing may follow the last image. For happy.ico the sum is 38 + 744 + 296 = 1078 bytes.
    QCOMPARE(end, bytes.size());
}

void PictureFiles::iconsDrawThroughTheirMasks_data()
{
    QTest::addColumn<QString>("path");
    // The index of the directory entry, not a pixel size; the test reads the size from that entry.
    QTest::addColumn<int>("image");
    QTest::newRow("happy 32") << ":/pictures/happy.ico" << 0;
    QTest::newRow("happy 16") << ":/pictures/happy.ico" << 1;
    QTest::newRow("sad") << ":/pictures/sad.ico" << 0;
    QTest::newRow("numberline") << ":/pictures/numberline.ico" << 0;
}

// Decodes the stored colours and mask by hand and checks the loaded image
// agrees pixel for pixel: transparent exactly where the AND bit is set,
// otherwise the palette colour the pixel names.
void PictureFiles::iconsDrawThroughTheirMasks()
{
    QFETCH(QString, path);
    QFETCH(int, image);
    const QByteArray bytes = resourceBytes(path);
    QVERIFY(bytes.size() > 6 + 16 * (image + 1));
    const int size = quint8(bytes.at(6 + 16 * image));
    const qsizetype offset = le32(bytes, 6 + 16 * image + 12);
    // The palette is 16 entries of 4 bytes, hence 64. The second image of happy.ico starts at 782,
    // its palette at 822 and its colours at 886.
    const qsizetype palette = offset + 40, colours = palette + 64;
    const int xorStride = (size * 4 + 31) / 32 * 4, andStride = (size + 31) / 32 * 4;
    const qsizetype mask = colours + qsizetype(xorStride) * size;

    const QImage loaded = LoadIconImage(path, size);
    QCOMPARE(loaded.size(), QSize(size, size));
    int transparent = 0;
    for (int y = 0; y < size; ++y) {
        // Both the colour rows and the mask rows are stored bottom-up, so in a 32 pixel icon the
        // top row, y = 0, is stored row 31.
        const int stored = size - 1 - y;
        for (int x = 0; x < size; ++x) {
            // The leftmost pixel is the highest bit of its byte: x = 10 is byte 1, bit 0x20.
            const bool masked = quint8(bytes.at(mask + stored * andStride + x / 8)) & (0x80 >> (x % 8));
            const quint8 pair = quint8(bytes.at(colours + stored * xorStride + x / 2));
            // Two pixels share a byte, with the left one in the high half: x = 4 and x = 5 both
            // read byte 2, the first its upper four bits, the second its lower four.
            const int index = x % 2 ? pair & 0x0F : pair >> 4;
            const qsizetype entry = palette + 4 * index;
            // Palette entries are stored blue, green, red and a reserved byte, so red is at entry
            // + 2.
            const QRgb colour = qRgb(quint8(bytes.at(entry + 2)), quint8(bytes.at(entry + 1)), quint8(bytes.at(entry)));
            const QRgb pixel = loaded.pixel(x, y);
            const QString where = QStringLiteral("%1 at %2,%3").arg(path).arg(x).arg(y);
            if (masked) {
                ++transparent;
                QVERIFY2(qAlpha(pixel) == 0, qPrintable(where + " should be transparent"));
            } else {
                QVERIFY2(qAlpha(pixel) == 255, qPrintable(where + " should be opaque"));
                QCOMPARE(colourName(pixel), colourName(colour));
            }
        }
    }
    // Without this count, an icon whose mask had no bit set would pass the loop with its
    // transparent branch untested.
    QVERIFY2(transparent > 0, "every icon has a transparent ground");
}

QTEST_MAIN(PictureFiles)
#include "tst_picture_files.moc"
