#include "picture.h"

#include "bmpico.h"

#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QPixmap>
#include <QtDebug>

QImage ColorKeyed(const QImage& bitmap) {
    if (bitmap.isNull()) return {};
    QImage image = bitmap.convertToFormat(QImage::Format_ARGB32);
    // Compare colours only: a bitmap that arrives with an alpha channel keys
    // on its colour just as a 24-bit one does.
    const QRgb key = image.pixel(0, image.height() - 1) & RGB_MASK;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = (line[x] & RGB_MASK) == key ? 0u : (line[x] | 0xFF000000u);
    }
    return image;
}

namespace {

// A picture file's bytes, held while they are decoded. Resources are stored
// uncompressed, so theirs are read where they lie in the program, not copied.
class PictureBytes {
public:
    explicit PictureBytes(const QString& path) : file_(path) {
        // Our pictures are at most tens of KiB; anything far larger is left to
        // Qt's reader, which reads as it goes rather than all at once.
        constexpr qint64 kMostRead = 8 << 20;
        if (!file_.open(QIODevice::ReadOnly) || file_.size() > kMostRead) return;
        // A mapped file on disk could shrink under the decoder; a resource cannot.
        if (path.startsWith(QLatin1Char(':'))) {
            if (const uchar* mapped = file_.map(0, file_.size()))
                bytes_ = QByteArrayView(mapped, file_.size());
        }
        if (bytes_.isNull()) {
            copy_ = file_.readAll();
            bytes_ = copy_;
        }
    }
    // Null when the file could not be read: Qt's reader then says why.
    QByteArrayView bytes() const { return bytes_; }

private:
    QFile file_;
    QByteArray copy_;
    QByteArrayView bytes_;
};

QImage ReadBitmapThroughQt(const QString& resourcePath) {
    QImageReader reader(resourcePath, "bmp");
    // The format is known: guessing it from the content would load every image
    // plugin Qt has (JPEG, GIF...) just to ask each.
    reader.setAutoDetectImageFormat(false);
    QImage bitmap = reader.read();
    if (bitmap.isNull())
        qWarning().noquote() << "Cannot load bitmap" << resourcePath << "-" << reader.errorString();
    return bitmap;
}

}  // namespace

QImage LoadBitmap(const QString& resourcePath, bool transparent) {
    QImage bitmap;
    {
        const PictureBytes file(resourcePath);
        if (!file.bytes().isNull()) {
            bmpico::DecodedBitmap decoded = bmpico::DecodeBitmap(file.bytes());
            if (decoded.outcome == bmpico::DecodedBitmap::Damaged) {
                qWarning().noquote() << "Cannot load bitmap" << resourcePath << "-" << decoded.reason;
                return {};
            }
            bitmap = std::move(decoded.image);
        }
    }
    if (bitmap.isNull()) bitmap = ReadBitmapThroughQt(resourcePath);
    if (bitmap.isNull()) return {};
    return transparent ? ColorKeyed(bitmap) : bitmap;
}

namespace {

// Every image of an icon file, as Qt's ICO reader gives them (up to 8 bits a
// pixel, the AND mask as alpha). Our own decoder takes our files; the reader,
// in its plugin, everything else.
QList<QImage> IconImages(const QString& resourcePath) {
    {
        const PictureBytes file(resourcePath);
        if (!file.bytes().isNull())
            if (std::optional<QList<QImage>> images = bmpico::DecodeIcon(file.bytes())) return *std::move(images);
    }
    QList<QImage> images;
    QImageReader reader(resourcePath, "ico");
    reader.setAutoDetectImageFormat(false);
    if (!reader.canRead()) {
        qWarning().noquote() << "Cannot load icon" << resourcePath << "-" << reader.errorString();
        return images;
    }
    const int count = reader.imageCount();
    for (int i = 0; i < count; ++i) {
        if (!reader.jumpToImage(i)) break;
        QImage image = reader.read();
        if (image.isNull()) {
            qWarning().noquote() << "Cannot read image" << i << "of icon" << resourcePath << "-" << reader.errorString();
            continue;
        }
        images.append(image.convertToFormat(QImage::Format_ARGB32));
    }
    return images;
}

}  // namespace

QImage LoadIconImage(const QString& resourcePath, int size) {
    const QList<QImage> images = IconImages(resourcePath);
    for (const QImage& image : images)
        if (image.width() == size && image.height() == size) return image;
    if (!images.isEmpty())
        qWarning().noquote() << "Icon" << resourcePath << "has no" << QStringLiteral("%1x%1").arg(size) << "image";
    return {};
}

QIcon LoadIcon(const QString& resourcePath) {
    QIcon icon;
    for (const QImage& image : IconImages(resourcePath)) icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

QImage Paletted(const QImage& picture) {
    if (picture.isNull() || picture.format() == QImage::Format_Indexed8) return picture;
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    QList<QRgb> table;
    QHash<QRgb, uchar> index;
    QImage paletted(argb.size(), QImage::Format_Indexed8);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uchar* out = paletted.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            auto found = index.constFind(in[x]);
            if (found == index.constEnd()) {
                if (table.size() == 256) return picture;
                found = index.insert(in[x], uchar(table.size()));
                table.append(in[x]);
            }
            out[x] = *found;
        }
    }
    paletted.setColorTable(table);
    paletted.setDotsPerMeterX(picture.dotsPerMeterX());
    paletted.setDotsPerMeterY(picture.dotsPerMeterY());
    return paletted;
}
