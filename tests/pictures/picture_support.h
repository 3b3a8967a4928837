#pragma once

// Shared by the pictures tests: reading the raw bytes of a resource and the
// colours the pictures are drawn in.

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QtGlobal>

namespace pictures_test {

constexpr QRgb kLime = 0x00FF00;
constexpr QRgb kYellow = 0xFFFF00;
constexpr QRgb kRed = 0xFF0000;
constexpr QRgb kBlue = 0x0000FF;
constexpr QRgb kBlack = 0x000000;
constexpr QRgb kGrey = 0x808080;
constexpr QRgb kMagenta = 0xFF00FF;

inline QRgb rgbAt(const QImage& image, int x, int y) { return image.pixel(x, y) & RGB_MASK; }

inline QByteArray resourceBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline quint32 le16(const QByteArray& bytes, qsizetype at)
{
    return quint32(quint8(bytes.at(at))) | quint32(quint8(bytes.at(at + 1))) << 8;
}

inline quint32 le32(const QByteArray& bytes, qsizetype at) { return le16(bytes, at) | le16(bytes, at + 2) << 16; }

// The pixels of one colour, as positions, for comparing shapes.
inline QSet<QPoint> pixelsOf(const QImage& image, QRgb colour)
{
    QSet<QPoint> found;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (rgbAt(image, x, y) == colour)
                found.insert(QPoint(x, y));
    return found;
}

inline QString colourName(QRgb c) { return QStringLiteral("#%1").arg(c & RGB_MASK, 6, 16, QLatin1Char('0')).toUpper(); }

} // namespace pictures_test
