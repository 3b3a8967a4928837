// Loading the built-in bitmaps and icons with Qt's BMP and ICO readers, with the
// bitmaps' colour key turned into transparency.
#include "platform/toolkit/picture.h"

#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QtDebug>

#include <cmath>

QImage ColorKeyed(const QImage& bitmap)
{
    if (bitmap.isNull())
        return {};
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

// The format is known: guessing it from the content would ask every image plugin
// Qt has (JPEG, GIF...) to look at the file first.
QImage ReadBitmap(const QString& resourcePath)
{
    QImageReader reader(resourcePath, "bmp");
    reader.setAutoDetectImageFormat(false);
    QImage bitmap = reader.read();
    if (bitmap.isNull())
        qWarning().noquote() << "Cannot load bitmap" << resourcePath << "-" << reader.errorString();
    return bitmap;
}

// Every image of an icon file, as Qt's ICO reader gives them (the AND mask as alpha).
QList<QImage> IconImages(const QString& resourcePath)
{
    QList<QImage> images;
    QImageReader reader(resourcePath, "ico");
    reader.setAutoDetectImageFormat(false);
    if (!reader.canRead()) {
        qWarning().noquote() << "Cannot load icon" << resourcePath << "-" << reader.errorString();
        return images;
    }
    const int count = reader.imageCount();
    for (int i = 0; i < count; ++i) {
        if (!reader.jumpToImage(i))
            break;
        QImage image = reader.read();
        if (image.isNull()) {
            qWarning().noquote() << "Cannot read image" << i << "of icon" << resourcePath << "-"
                                 << reader.errorString();
            continue;
        }
        images.append(image.convertToFormat(QImage::Format_ARGB32));
    }
    return images;
}

} // namespace

QImage LoadBitmap(const QString& resourcePath, bool transparent)
{
    const QImage bitmap = ReadBitmap(resourcePath);
    if (bitmap.isNull())
        return {};
    return transparent ? ColorKeyed(bitmap) : bitmap;
}

QImage LoadIconImage(const QString& resourcePath, int size)
{
    const QList<QImage> images = IconImages(resourcePath);
    for (const QImage& image : images)
        if (image.width() == size && image.height() == size)
            return image;
    if (!images.isEmpty())
        qWarning().noquote() << "Icon" << resourcePath << "has no" << QStringLiteral("%1x%1").arg(size) << "image";
    return {};
}

QIcon LoadIcon(const QString& resourcePath)
{
    QIcon icon;
    for (const QImage& image : IconImages(resourcePath))
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

QImage EnlargedPicture(const QImage& picture, double factor)
{
    if (factor == 1.0 || picture.isNull())
        return picture;
    // Every pixel takes the picture's pixel under its centre. Written out rather
    // than left to a scaler, whose choice at a fraction is its own.
    const QImage source = picture.depth() == 32 ? picture : picture.convertToFormat(QImage::Format_ARGB32);
    const int width = std::max(1, int(std::lround(source.width() * factor)));
    const int height = std::max(1, int(std::lround(source.height() * factor)));
    QImage enlarged(width, height, source.format());
    QList<int> columns(width);
    for (int x = 0; x < width; ++x)
        columns[x] = std::min(source.width() - 1, int((x + 0.5) * source.width() / width));
    for (int y = 0; y < height; ++y) {
        const int sy = std::min(source.height() - 1, int((y + 0.5) * source.height() / height));
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(sy));
        auto* to = reinterpret_cast<QRgb*>(enlarged.scanLine(y));
        for (int x = 0; x < width; ++x)
            to[x] = from[columns[x]];
    }
    return enlarged;
}
