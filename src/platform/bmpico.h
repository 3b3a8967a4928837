#pragma once

// Reading our own BMP and ICO files straight from their bytes. Any use of
// QImageReader makes Qt scan its image plugin folder, and ICO lives in a
// plugin, so reading the pictures through it costs start-up time and memory
// for files that are all made at build time by picgen. These decoders take
// the plain forms picgen writes (and the other plain forms beside them) and
// give exactly the image Qt's readers give; anything else is left to Qt.

#include <QByteArrayView>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

namespace bmpico {

struct DecodedBitmap {
    enum Outcome {
        Decoded,      // `image` holds the picture
        Unsupported,  // not a form read here: Qt's reader decides
        Damaged,      // the headers are read but the pixels are not all there: `reason` says what
    };
    Outcome outcome = Unsupported;
    QImage image;
    QString reason;
};

// A whole BMP file: BITMAPFILEHEADER and a 40-byte BITMAPINFOHEADER,
// uncompressed, 1, 4, 8, 24 or 32 bits a pixel, rows bottom-up or top-down.
// The image has the format Qt's BMP reader gives (Mono, Indexed8 or RGB32).
DecodedBitmap DecodeBitmap(QByteArrayView file);

// Every image of an ICO file whose entries are all uncompressed DIBs
// (1, 4, 8, 24 or 32 bits, the AND mask after the colours), each
// Format_ARGB32 as Qt's ICO reader gives it: up to 8 bits the mask makes
// alpha 0 or 255; above, Qt leaves the mask aside, so 24 bits are opaque and
// 32 bits keep their own alpha.
// Nothing for a file with any other entry (PNG, say) or any size that does
// not add up: Qt's reader then decides, and warns as it always has.
std::optional<QList<QImage>> DecodeIcon(QByteArrayView file);

}  // namespace bmpico
