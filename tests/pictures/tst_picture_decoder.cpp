// Our BMP and ICO decoders against Qt's readers, which the loader used before
// them and still falls back on: every picture the program has, the other plain
// forms of both files, and damaged files.

#include <QtTest>

#include <QBuffer>
#include <QDirIterator>
#include <QImageReader>
#include <QTemporaryDir>

#include <functional>

#include "image_difference.h"
#include "picture_forms.h"
#include "picture_support.h"
#include "platform/bmpico.h"
#include "platform/picture.h"

using namespace pictures_test;

namespace {

// ---- The loader as it was, every picture read through QImageReader.

QImage ReaderLoadBitmap(const QString& path, bool transparent) {
    // The format is named and detection turned off, so a file that holds something else fails to
    // read instead of loading as what it really is.
    QImageReader reader(path, "bmp");
    reader.setAutoDetectImageFormat(false);
    QImage bitmap = reader.read();
    if (bitmap.isNull()) {
        // CompareBitmapLoads compares this text word for word with the loader's own warning, so
        // changing the message on one side breaks the test. noquote keeps quotation marks off the
        // path.
        qWarning().noquote() << "Cannot load bitmap" << path << "-" << reader.errorString();
        return {};
    }
    return transparent ? ColorKeyed(bitmap) : bitmap;
}

// Images come back in file order, converted to ARGB32. A file that cannot be read gives one
// warning and an empty list. An image that cannot be read gives a warning and is left out while
// the rest go on, and a failed jump ends the list without a warning.
QList<QImage> ReaderIconImages(const QString& path) {
    QList<QImage> images;
    QImageReader reader(path, "ico");
    reader.setAutoDetectImageFormat(false);
    if (!reader.canRead()) {
        qWarning().noquote() << "Cannot load icon" << path << "-" << reader.errorString();
        return images;
    }
    const int count = reader.imageCount();
    for (int i = 0; i < count; ++i) {
        if (!reader.jumpToImage(i)) break;
        QImage image = reader.read();
        if (image.isNull()) {
            qWarning().noquote() << "Cannot read image" << i << "of icon" << path << "-" << reader.errorString();
            continue;
        }
        images.append(image.convertToFormat(QImage::Format_ARGB32));
    }
    return images;
}

// The first image with both sides equal to the size wins. The warning about a missing size is kept
// for files that did give images; one that could not be read has already been warned about in
// ReaderIconImages and gets no second message here.
QImage ReaderLoadIconImage(const QString& path, int size) {
    const QList<QImage> images = ReaderIconImages(path);
    for (const QImage& image : images)
        if (image.width() == size && image.height() == size) return image;
    if (!images.isEmpty())
        qWarning().noquote() << "Icon" << path << "has no" << QStringLiteral("%1x%1").arg(size) << "image";
    return {};
}

QIcon ReaderLoadIcon(const QString& path) {
    QIcon icon;
    for (const QImage& image : ReaderIconImages(path)) icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

// The same reader on bytes in memory, for the forms no resource has.
QImage ReaderBitmapOf(QByteArray bytes) {
    // The buffer works on the by-value parameter, which outlives both the buffer and the reader.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// Unlike ReaderIconImages, this leaves nothing out: an image that fails to read is appended as a
// null one, so the later images keep their positions.
QList<QImage> ReaderIconOf(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    reader.setAutoDetectImageFormat(false);
    QList<QImage> images;
    for (int i = 0; i < reader.imageCount() && reader.jumpToImage(i); ++i)
        images.append(reader.read().convertToFormat(QImage::Format_ARGB32));
    return images;
}

// ---- Comparing.

// The warnings a call gives, kept from the test log.
QStringList WarningsOf(const std::function<void()>& call) {
    // A message handler is a plain function pointer, so the lambda cannot capture the list and
    // reaches it through this static pointer instead. Calls to WarningsOf must therefore not be
    // nested: the inner one would redirect the sink and then leave it null.
    static QStringList* sink = nullptr;
    QStringList warnings;
    sink = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg) sink->append(text);
    });
    call();
    // The old handler goes back before the sink is cleared, so no message can arrive here while
    // the pointer is null.
    qInstallMessageHandler(previous);
    sink = nullptr;
    return warnings;
}

// This is a macro because QVERIFY2 returns from the function it stands in, so a failure ends the
// calling test or helper and is reported at that line. The do-while makes it one statement, fit to
// be the whole body of a for loop. An empty difference means that the images agree.
#define COMPARE_IMAGES(actual, expected)                                  \
    do {                                                                  \
        const QString difference = ImageDifference((actual), (expected)); \
        QVERIFY2(difference.isEmpty(), qPrintable(difference));           \
    } while (false)

// What the loader gives for an icon, against what the reader gives: the
// window icon's sizes and images, and the image of each size asked for.
void CompareIconLoads(const QString& path, QList<int> sizes) {
    QIcon icon, expectedIcon;
    const QStringList warnings = WarningsOf([&] { icon = LoadIcon(path); });
    const QStringList expectedWarnings = WarningsOf([&] { expectedIcon = ReaderLoadIcon(path); });
    // Whole lists are compared, so the number and order of the warnings count as well as their
    // text.
    QCOMPARE(warnings, expectedWarnings);
    QCOMPARE(icon.isNull(), expectedIcon.isNull());
    QCOMPARE(icon.availableSizes(), expectedIcon.availableSizes());
    for (const QSize size : expectedIcon.availableSizes()) {
        COMPARE_IMAGES(icon.pixmap(size).toImage(), expectedIcon.pixmap(size).toImage());
        // The file's own sizes join those the caller asked for, which is why the list is taken by
        // value. For an icon with 32 and 16 stored and {16, 32} passed in, both sizes are simply
        // tried twice. A null icon adds nothing, which leaves the caller's sizes.
        sizes.append(size.width());
    }
    for (const int size : sizes) {
        QImage image, expected;
        // A size the icon lacks is a case as well: asked for 16 when there is just a 32x32 image,
        // both sides must agree on the result and on the warning.
        const QStringList sizeWarnings = WarningsOf([&] { image = LoadIconImage(path, size); });
        const QStringList expectedSizeWarnings = WarningsOf([&] { expected = ReaderLoadIconImage(path, size); });
        QCOMPARE(sizeWarnings, expectedSizeWarnings);
        COMPARE_IMAGES(image, expected);
    }
}

// The expected image goes through the same ColorKeyed, so what is compared here is the decoding
// and the warnings. The key rule itself is checked in the loader's tests.
void CompareBitmapLoads(const QString& path) {
    for (const bool transparent : {false, true}) {
        QImage image, expected;
        const QStringList warnings = WarningsOf([&] { image = LoadBitmap(path, transparent); });
        const QStringList expectedWarnings = WarningsOf([&] { expected = ReaderLoadBitmap(path, transparent); });
        QCOMPARE(warnings, expectedWarnings);
        COMPARE_IMAGES(image, expected);
    }
}

// The list is sorted because a directory iterator promises no order. next() both steps on and
// returns the path, so the loop needs no third part.
QStringList PictureResources() {
    QStringList paths;
    for (QDirIterator it(QStringLiteral(":/pictures"), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        paths.append(it.next());
    paths.sort();
    return paths;
}

}  // namespace

// Where a slot has a partner ending in _data, Qt Test runs it once for each row the partner adds.
// The names and types in QFETCH must match the addColumn calls there.
class PictureDecoder : public QObject {
    Q_OBJECT

private slots:
    void resourcesAreBitmapsAndIcons();
    void everyPictureLoadsAsTheReaderReadsIt_data();
    void everyPictureLoadsAsTheReaderReadsIt();
    void plainFormsDecodeAsTheReaderReadsThem_data();
    void plainFormsDecodeAsTheReaderReadsThem();
    void damagedFilesAreLeftToTheReader_data();
    void damagedFilesAreLeftToTheReader();
    void shortBitmapsAreRefused_data();
    void shortBitmapsAreRefused();
};

// The comparison below covers each resource by its kind: a picture of a
// third kind would need a decoder and a test of its own.
void PictureDecoder::resourcesAreBitmapsAndIcons() {
    const QStringList paths = PictureResources();
    // Naming one file of each kind proves that the listing found something: on an empty list the
    // loop below would pass without checking anything.
    QVERIFY(paths.contains(QStringLiteral(":/pictures/mascot.bmp")));
    QVERIFY(paths.contains(QStringLiteral(":/pictures/happy.ico")));
    for (const QString& path : paths)
        QVERIFY2(path.endsWith(QLatin1String(".bmp")) || path.endsWith(QLatin1String(".ico")), qPrintable(path));
}

void PictureDecoder::everyPictureLoadsAsTheReaderReadsIt_data() {
    QTest::addColumn<QString>("path");
    // Rows come from the listing, so a picture added under :/pictures is tested without a change
    // here.
    for (const QString& path : PictureResources()) QTest::newRow(qPrintable(path)) << path;
}

void PictureDecoder::everyPictureLoadsAsTheReaderReadsIt() {
    QFETCH(QString, path);
    const QByteArray bytes = resourceBytes(path);
    QVERIFY(!bytes.isEmpty());
    if (path.endsWith(QLatin1String(".bmp"))) {
        // Our own files must not need the fallback.
        const bmpico::DecodedBitmap decoded = bmpico::DecodeBitmap(bytes);
        // The outcome is checked by itself because the loads compared below could agree even if
        // the reader had done the work.
        QCOMPARE(decoded.outcome, bmpico::DecodedBitmap::Decoded);
        COMPARE_IMAGES(decoded.image, ReaderBitmapOf(bytes));
        CompareBitmapLoads(path);
    } else {
        const std::optional<QList<QImage>> decoded = bmpico::DecodeIcon(bytes);
        QVERIFY(decoded.has_value());
        const QList<QImage> expected = ReaderIconOf(bytes);
        // The counts are compared first, so that at(i) stays inside the decoder's list.
        QCOMPARE(decoded->size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) COMPARE_IMAGES(decoded->at(i), expected[i]);
        CompareIconLoads(path, {16, 32});
    }
}

void PictureDecoder::plainFormsDecodeAsTheReaderReadsThem_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("icon");

    // Widths that leave each amount of row padding at each depth.
    quint32 seed = 7;
    // Rows are filled up to a multiple of four bytes. At 24 bits, widths 1, 2, 3 and 8 take 3, 6,
    // 9 and 24 bytes, which leaves 1, 2, 3 and 0 to fill; at 1 bit, width 33 needs 5 bytes and
    // leaves 3.
    for (const int bits : {1, 4, 8, 24, 32})
        for (const int width : {1, 2, 3, 5, 8, 13, 33})
            for (const int height : {3, -3}) {
                // The seed goes up before the palette is made, so a form and its palette share one
                // seed and the next form gets another. A height of -3 stores the same number of
                // rows from the top down.
                BitmapForm form{width, height, bits, {}, true, ++seed};
                if (bits <= 8) form.palette = RandomPalette(1 << bits, seed);
                QTest::addRow("bitmap %d bits, %d wide, %s", bits, width, height > 0 ? "bottom-up" : "top-down")
                    << MakeBitmap(form) << false;
            }
    // Qt keeps the lighter of two colours at index 0; both orders must agree.
    QTest::newRow("bitmap 1 bit, dark colour first")
        << MakeBitmap({9, 4, 1, {qRgb(0, 0, 0), qRgb(255, 255, 255)}, true, 3}) << false;
    // Neither colour is black or white, so a decoder that takes those two for granted fails here.
    QTest::newRow("bitmap 1 bit, light colour first")
        << MakeBitmap({9, 4, 1, {qRgb(250, 250, 200), qRgb(10, 40, 0)}, true, 4}) << false;
    // Five colours where 4 bits could name sixteen: the length of the palette cannot be taken from
    // the depth alone.
    QTest::newRow("bitmap 4 bits, five colours") << MakeBitmap({7, 5, 4, RandomPalette(5, 5), true, 5}) << false;
    QTest::newRow("bitmap 8 bits, seventeen colours") << MakeBitmap({6, 5, 8, RandomPalette(17, 6), true, 6}) << false;
    // A colour count of zero in the header stands for the full palette, here 256 entries.
    QTest::newRow("bitmap 8 bits, full palette not counted") << MakeBitmap({6, 5, 8, RandomPalette(256, 8), false, 8}) << false;

    // As picgen writes them, and every other depth; 32 bits with random alpha.
    for (const int bits : {1, 4, 8, 24, 32})
        for (const int size : {1, 5, 16, 32}) {
            IconForm form{size, bits, {}, 0, true, ++seed};
            if (bits <= 8) form.palette = RandomPalette(1 << bits, seed);
            QTest::addRow("icon %d bits, %dx%d", bits, size, size) << MakeIcon({form}) << true;
        }
    // A side of 256 does not fit the directory's single byte, where the format writes it as 0, so
    // the real size has to come from the image's own header.
    QTest::newRow("icon 256x256, 32 bits") << MakeIcon({{256, 32, {}, 0, true, 11}}) << true;
    QTest::newRow("icon 256x256, 4 bits") << MakeIcon({{256, 4, RandomPalette(16, 12), 0, true, 12}}) << true;
    QTest::newRow("icon 4 bits, palette not counted") << MakeIcon({{16, 4, RandomPalette(16, 13), 0, false, 13}}) << true;
    QTest::newRow("icon 8 bits, nine colours") << MakeIcon({{16, 8, RandomPalette(9, 14), 0, true, 14}}) << true;
    // The sizes 32, 24, 16, 48 and 20 are in no sorted order, and the results are compared by
    // position, so the decoder has to keep the order of the file.
    QTest::newRow("icon of every depth")
        << MakeIcon({{32, 32, {}, 0, true, 15},
                     {24, 24, {}, 0, true, 16},
                     {16, 8, RandomPalette(256, 17), 0, true, 17},
                     {48, 4, RandomPalette(16, 18), 0, true, 18},
                     {20, 1, RandomPalette(2, 19), 0, true, 19}})
        << true;
}

void PictureDecoder::plainFormsDecodeAsTheReaderReadsThem() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, icon);
    if (!icon) {
        const bmpico::DecodedBitmap decoded = bmpico::DecodeBitmap(bytes);
        // A form handed on to the fallback fails here, even though the reader could read it.
        QCOMPARE(decoded.outcome, bmpico::DecodedBitmap::Decoded);
        COMPARE_IMAGES(decoded.image, ReaderBitmapOf(bytes));
        return;
    }
    const std::optional<QList<QImage>> decoded = bmpico::DecodeIcon(bytes);
    QVERIFY(decoded.has_value());
    const QList<QImage> expected = ReaderIconOf(bytes);
    QCOMPARE(decoded->size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) COMPARE_IMAGES(decoded->at(i), expected[i]);
}

namespace {

// Field offsets in the files made above.
constexpr qsizetype kPixelsAt = 10, kWidth = 18, kHeight = 22, kPlanes = 26, kCompression = 30, kColoursUsed = 46;
// The directory opens with 6 bytes and the first entry follows, so its size field stands at byte
// 14 and its offset field at byte 18.
constexpr qsizetype kEntryBytes = 6 + 8, kEntryOffset = 6 + 12;  // of the first icon entry
// These count from the start of the image's own header, not of the file: the width is at 4 here
// but at 18 above, where 14 bytes of file header come first.
constexpr qsizetype kIconWidthAt = 4, kIconHeightAt = 8, kIconPlanesAt = 12, kIconCompressionAt = 16,
                    kIconColoursUsedAt = 32;  // in the first entry's bitmap header

// The header is found through the offset stored in the first entry, so just the first image
// changes. With a stored offset of 22, the planes field is patched at byte 34. The entry's offset
// must still be intact when this is called.
QByteArray WithIconHeaderField(const QByteArray& icon, qsizetype field, quint32 value, int width = 4) {
    const qsizetype body = qsizetype(le32(icon, kEntryOffset));
    return Patched(icon, body + field, value, width);
}

// The colour is half transparent, so a reader that lost the alpha channel would show up in the
// comparison.
QByteArray PngEntry() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(qRgba(200, 20, 40, 128));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return png;
}

// An 8-bit picture compressed run by run: a row of four 7s, then 1 1 3 3.
QByteArray RunLengthBitmap() {
    const QByteArray runs = QByteArray::fromHex("0407" "0000" "02010203" "0001");
    LittleEndian out;
    // File header, info header and 256 palette entries of four bytes put the pixels at byte 1078.
    // The runs add 10 bytes, for a file of 1088.
    const quint32 pixelsAt = 14 + 40 + 4 * 256;
    out.u8('B');
    out.u8('M');
    out.u32(pixelsAt + quint32(runs.size()));
    out.u32(0);
    out.u32(pixelsAt);
    PutInfoHeader(out, 4, 2, 8, 1, quint32(runs.size()), 0, 2835);
    PutPalette(out, RandomPalette(256, 21));
    out.bytes += runs;
    return out.bytes;
}

// Red, green and blue given by masks in 16 bits a pixel.
QByteArray BitFieldsBitmap() {
    LittleEndian out;
    // The 12 bytes are the three masks, which stand between the info header and the pixels and
    // move these to byte 66.
    const quint32 pixelsAt = 14 + 40 + 12;
    const QByteArray pixels = PixelRows(3, 2, 16, 0, 22);
    out.u8('B');
    out.u8('M');
    out.u32(pixelsAt + quint32(pixels.size()));
    out.u32(0);
    out.u32(pixelsAt);
    PutInfoHeader(out, 3, 2, 16, 3, quint32(pixels.size()), 0, 2835);
    // The masks must follow the info header directly, in the order red, green, blue. They take 5,
    // 6 and 5 bits, which share out the 16 without overlap.
    out.u32(0xF800);
    out.u32(0x07E0);
    out.u32(0x001F);
    out.bytes += pixels;
    return out.bytes;
}

}  // namespace

// Files our decoders do not take: each must come back as Qt's reader makes
// it, warnings and all (a null image, or the picture Qt finds in it).
void PictureDecoder::damagedFilesAreLeftToTheReader_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("icon");

    // At 24 bits, five pixels take 15 bytes and a row 16, so this file has 54 bytes of headers and
    // 48 of pixels.
    const QByteArray bitmap = MakeBitmap({5, 3, 24, {}, true, 31});
    const QByteArray indexed = MakeBitmap({5, 3, 8, RandomPalette(256, 32), true, 32});
    QTest::newRow("bitmap, empty file") << QByteArray() << false;
    // Ten bytes end just before the pixel offset field; the 30 of the next row end just before the
    // compression field.
    QTest::newRow("bitmap, file header cut short") << bitmap.left(10) << false;
    QTest::newRow("bitmap, info header cut short") << bitmap.left(30) << false;
    QTest::newRow("bitmap, not BM") << Patched(bitmap, 0, 'X', 1) << false;
    QTest::newRow("bitmap, zero planes") << Patched(bitmap, kPlanes, 0, 2) << false;
    // This height has no positive counterpart in 32 bits, so turning it round to get a row count
    // would overflow.
    QTest::newRow("bitmap, height -2^31") << Patched(bitmap, kHeight, 0x80000000u) << false;
    QTest::newRow("bitmap, negative width") << Patched(bitmap, kWidth, quint32(-5)) << false;
    // The pixels were made for 256 colours; cutting the count to 4 afterwards leaves them naming
    // entries the header no longer grants.
    QTest::newRow("bitmap, palette index past the palette") << Patched(indexed, kColoursUsed, 4) << false;
    QTest::newRow("bitmap, one-bit palette of one colour")
        << Patched(MakeBitmap({9, 2, 1, RandomPalette(2, 33), true, 33}), kColoursUsed, 1) << false;
    // The palette starts at byte 54, so an offset of 60 falls inside its second entry.
    QTest::newRow("bitmap, pixels inside the palette") << Patched(indexed, kPixelsAt, 60) << false;
    QTest::newRow("bitmap, 8-bit run-length compression") << RunLengthBitmap() << false;
    QTest::newRow("bitmap, 16-bit bit fields") << BitFieldsBitmap() << false;
    QTest::newRow("bitmap, unknown compression") << Patched(bitmap, kCompression, 9) << false;

    const QByteArray icon = MakeIcon({{32, 4, RandomPalette(16, 41), 0, true, 41}, {16, 4, RandomPalette(16, 42), 0, true, 42}});
    QTest::newRow("icon, empty file") << QByteArray() << true;
    QTest::newRow("icon, directory cut short") << icon.left(4) << true;
    // This leaves one whole entry of 16 bytes and 4 bytes of the second, while the count still
    // says two.
    QTest::newRow("icon, entries cut short") << icon.left(6 + 20) << true;
    QTest::newRow("icon, no images") << Patched(icon, 4, 0, 2) << true;
    QTest::newRow("icon, a cursor") << Patched(icon, 2, 2, 2) << true;
    QTest::newRow("icon, entry offset past the end") << Patched(icon, kEntryOffset, quint32(icon.size() + 100)) << true;
    // Added to the entry's offset, this size goes past the largest signed 32-bit number, so a
    // careless sum would turn negative and seem to fit.
    QTest::newRow("icon, entry size past the end") << Patched(icon, kEntryBytes, 0x7FFFFFF0u) << true;
    // Header, palette and colours make 616 bytes. The mask needs 32 rows of 4 bytes more, or 744
    // in all; the bytes are still in the file, but the entry does not claim them.
    QTest::newRow("icon, entry size short of its mask") << Patched(icon, kEntryBytes, 40 + 64 + 16 * 32) << true;
    // The first image is whole, yet the decoder must give up the file altogether and not return a
    // list of one.
    QTest::newRow("icon, second mask cut short") << icon.chopped(10) << true;
    // The directory's width byte is set to 0 first. Otherwise a plain disagreement with the
    // header, which has its own row below, would be reason enough to refuse the file.
    QTest::newRow("icon, width 2^30")
        << WithIconHeaderField(Patched(icon, 6, 0, 1), kIconWidthAt, 1u << 30) << true;
    QTest::newRow("icon, height 2^30")
        << WithIconHeaderField(Patched(icon, 7, 0, 1), kIconHeightAt, 1u << 30) << true;
    QTest::newRow("icon, header and directory disagree") << Patched(icon, 6, 31, 1) << true;
    QTest::newRow("icon, palette index past the palette")
        << MakeIcon({{16, 4, RandomPalette(3, 43), 16, true, 43}}) << true;
    QTest::newRow("icon, zero planes") << WithIconHeaderField(icon, kIconPlanesAt, 0, 2) << true;
    QTest::newRow("icon, run-length compression") << WithIconHeaderField(icon, kIconCompressionAt, 2) << true;
    QTest::newRow("icon, 24 bits with a palette counted")
        << WithIconHeaderField(MakeIcon({{16, 24, {}, 0, true, 44}}), kIconColoursUsedAt, 4) << true;
    QTest::newRow("icon, header of another size") << WithIconHeaderField(icon, 0, 108) << true;
    QTest::newRow("icon, PNG entry") << MakeIcon({{16, 32, {}, 0, true, 45}}, {PngEntry()}) << true;
    // One PNG entry is enough to hand over the whole file, although the other image is a plain
    // one.
    QTest::newRow("icon, PNG beside a bitmap entry")
        << MakeIcon({{32, 4, RandomPalette(16, 46), 0, true, 46}, {16, 32, {}, 0, true, 47}}, {{}, PngEntry()}) << true;
}

void PictureDecoder::damagedFilesAreLeftToTheReader() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, icon);
    // A bitmap must be called Unsupported here, not Damaged: the loader turns a Damaged one away
    // itself, as the short bitmaps below show, without asking the reader.
    if (icon)
        QVERIFY(!bmpico::DecodeIcon(bytes).has_value());
    else
        QCOMPARE(bmpico::DecodeBitmap(bytes).outcome, bmpico::DecodedBitmap::Unsupported);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(icon ? QStringLiteral("picture.ico") : QStringLiteral("picture.bmp"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    // Writes are buffered, so the file is closed before the loaders open it by path.
    file.close();
    if (icon)
        CompareIconLoads(path, {16, 32});
    else
        CompareBitmapLoads(path);
}

// Headers that read well over pixels that are not all there. Qt's reader
// would fill the missing rows from uninitialised memory and call it a
// success; the loader refuses them with a warning. Nothing the size of the
// claimed picture may be allocated (the sanitizer build would report it).
void PictureDecoder::shortBitmapsAreRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray bitmap = MakeBitmap({5, 3, 24, {}, true, 51});
    // The last row ends in one byte of filling, so cutting 3 also takes two bytes of its last
    // pixel.
    QTest::newRow("last row cut short") << bitmap.chopped(3);
    QTest::newRow("no pixels at all") << bitmap.left(54);
    QTest::newRow("pixel offset past the end") << Patched(bitmap, kPixelsAt, quint32(bitmap.size() + 1));
    QTest::newRow("width 2^30") << Patched(bitmap, kWidth, 1u << 30);
    // 16 bytes a row times 2^30 rows is 2^34, which comes to 0 in 32 bits, so the size has to be
    // worked out in a wider type.
    QTest::newRow("height 2^30") << Patched(bitmap, kHeight, 1u << 30);
    QTest::newRow("height -2^30, top-down") << Patched(bitmap, kHeight, quint32(-(1 << 30)));
    QTest::newRow("width and height 2^30, one bit")
        << Patched(Patched(MakeBitmap({8, 8, 1, RandomPalette(2, 52), true, 52}), kWidth, 1u << 30), kHeight, 1u << 30);
    // Five pixels sit in a row of 8 bytes, so the byte cut off is mere filling, and the file still
    // counts as short.
    QTest::newRow("palette of 256, pixels cut short") << MakeBitmap({5, 3, 8, RandomPalette(256, 53), true, 53}).chopped(1);
}

void PictureDecoder::shortBitmapsAreRefused() {
    QFETCH(QByteArray, bytes);
    const bmpico::DecodedBitmap decoded = bmpico::DecodeBitmap(bytes);
    // Unsupported would be wrong here, as it leaves the file to the reader.
    QCOMPARE(decoded.outcome, bmpico::DecodedBitmap::Damaged);
    QVERIFY(decoded.image.isNull());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("short.bmp"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    for (const bool transparent : {false, true}) {
        QImage image;
        const QStringList warnings = WarningsOf([&] { image = LoadBitmap(path, transparent); });
        QVERIFY(image.isNull());
        // The list must hold exactly this one message, so a further warning from a second attempt
        // at reading would fail the test.
        QCOMPARE(warnings, QStringList{QStringLiteral("Cannot load bitmap %1 - the file ends before its last row of pixels").arg(path)});
    }
}

// QTEST_MAIN sets up the application object that QPixmap and QIcon need. The moc include below is
// required because the class with Q_OBJECT is defined in a source file.
QTEST_MAIN(PictureDecoder)
#include "tst_picture_decoder.moc"
