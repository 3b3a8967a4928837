#pragma once

// Whether two images are the same picture, down to what a reader could get
// wrong; shared by the pictures tests and the picture fuzz target.

#include <QImage>
#include <QString>

namespace pictures_test {

// Empty when the two are the same picture: format, size, resolution, colour
// table, and every pixel (its index where there is a table, so that an index
// past the table compares too; the whole word where there are 32 bits).
inline QString ImageDifference(const QImage& actual, const QImage& expected)
{
    if (actual.isNull() != expected.isNull())
        return QStringLiteral("null %1, expected null %2").arg(actual.isNull()).arg(expected.isNull());
    if (actual.format() != expected.format())
        return QStringLiteral("format %1, expected %2").arg(actual.format()).arg(expected.format());
    if (actual.size() != expected.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    if (actual.dotsPerMeterX() != expected.dotsPerMeterX() || actual.dotsPerMeterY() != expected.dotsPerMeterY())
        return QStringLiteral("resolution differs");
    if (actual.colorTable() != expected.colorTable())
        return QStringLiteral("colour table differs");
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            const bool indexed = actual.depth() <= 8;
            const quint32 a =
                indexed ? quint32(actual.pixelIndex(x, y)) : reinterpret_cast<const QRgb*>(actual.constScanLine(y))[x];
            const quint32 e = indexed ? quint32(expected.pixelIndex(x, y))
                                      : reinterpret_cast<const QRgb*>(expected.constScanLine(y))[x];
            if (a != e)
                return QStringLiteral("pixel (%1, %2) is %3, expected %4").arg(x).arg(y).arg(a, 8, 16).arg(e, 8, 16);
        }
    return {};
}

} // namespace pictures_test
