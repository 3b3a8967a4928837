#include "bmpico.h"

#include <cstring>
#include <limits>

namespace bmpico {

namespace {

constexpr qsizetype kFileHeaderBytes = 14;
constexpr qsizetype kInfoHeaderBytes = 40;
constexpr qsizetype kIconDirBytes = 6;
constexpr qsizetype kIconEntryBytes = 16;

// Little-endian fields; every caller has checked that they lie inside the data.
quint32 U16(QByteArrayView data, qsizetype at) {
    return quint32(quint8(data[at])) | quint32(quint8(data[at + 1])) << 8;
}
quint32 U32(QByteArrayView data, qsizetype at) { return U16(data, at) | U16(data, at + 2) << 16; }
qint32 S32(QByteArrayView data, qsizetype at) { return qint32(U32(data, at)); }

// Bytes in one stored row, padded to a multiple of four.
qint64 RowBytes(qint64 width, quint32 bits) { return (width * bits + 31) / 32 * 4; }

struct InfoHeader {
    qint32 width = 0;
    qint32 height = 0;
    quint32 planes = 0;
    quint32 bits = 0;
    quint32 compression = 0;
    quint32 coloursUsed = 0;
    qint32 dotsPerMeterX = 0;
    qint32 dotsPerMeterY = 0;
};

// `at` points at a 40-byte BITMAPINFOHEADER inside the data.
InfoHeader ReadInfoHeader(QByteArrayView data, qsizetype at) {
    InfoHeader header;
    header.width = S32(data, at + 4);
    header.height = S32(data, at + 8);
    header.planes = U16(data, at + 12);
    header.bits = U16(data, at + 14);
    header.compression = U32(data, at + 16);
    header.coloursUsed = U32(data, at + 32);
    header.dotsPerMeterX = S32(data, at + 24);
    header.dotsPerMeterY = S32(data, at + 28);
    return header;
}

bool IsPlain(const InfoHeader& header) {
    constexpr quint32 kUncompressed = 0;
    const quint32 bits = header.bits;
    return header.planes == 1 && header.compression == kUncompressed &&
           (bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32);
}

// Entries in the colour table: none above 8 bits; -1 for a table that the
// pixels could index past or, at one bit, that is not a pair, since Qt reads
// those in ways of its own.
int PaletteSize(const InfoHeader& header) {
    if (header.bits > 8) return 0;
    const quint32 full = 1u << header.bits;
    const quint32 used = header.coloursUsed ? header.coloursUsed : full;
    if (used > full || (header.bits == 1 && used != 2)) return -1;
    return int(used);
}

QList<QRgb> ReadPalette(QByteArrayView data, qsizetype at, int count) {
    QList<QRgb> colours(count);
    for (int i = 0; i < count; ++i, at += 4)
        colours[i] = qRgb(quint8(data[at + 2]), quint8(data[at + 1]), quint8(data[at]));
    return colours;
}

// Colour of pixel `x` in a stored row; false when it indexes past the palette.
bool PixelColour(const uchar* row, int x, quint32 bits, const QList<QRgb>& palette, QRgb* colour) {
    quint32 index = 0;
    switch (bits) {
    case 1: index = (row[x >> 3] >> (7 - (x & 7))) & 1u; break;
    case 4: index = (x & 1) ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4; break;
    case 8: index = row[x]; break;
    case 24: *colour = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]); return true;
    default: *colour = qRgba(row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]); return true;
    }
    if (index >= quint32(palette.size())) return false;
    *colour = palette[index];
    return true;
}

}  // namespace

DecodedBitmap DecodeBitmap(QByteArrayView data) {
    DecodedBitmap result;  // Unsupported until every check has passed
    constexpr qsizetype kHeaders = kFileHeaderBytes + kInfoHeaderBytes;
    if (data.size() < kHeaders || data[0] != 'B' || data[1] != 'M') return result;
    if (U32(data, kFileHeaderBytes) != kInfoHeaderBytes) return result;
    const InfoHeader header = ReadInfoHeader(data, kFileHeaderBytes);
    if (!IsPlain(header)) return result;
    if (header.width <= 0 || header.height == 0 || header.height == std::numeric_limits<qint32>::min()) return result;
    const int paletteSize = PaletteSize(header);
    if (paletteSize < 0) return result;
    const qint64 paletteEnd = kHeaders + 4 * qint64(paletteSize);
    if (paletteEnd > data.size()) return result;
    // Pixels that start inside the headers or the palette are read by Qt
    // from just after the palette; that is not a file we make.
    const qint64 pixelsAt = U32(data, 10);
    if (pixelsAt < paletteEnd) return result;

    // Qt's reader fills rows it cannot read with whatever memory held, and
    // calls that a success: a short file is refused here instead. The sizes
    // are checked before anything is allocated, so a header claiming a huge
    // picture costs nothing.
    const qint64 rows = header.height < 0 ? -qint64(header.height) : qint64(header.height);
    const qint64 stride = RowBytes(header.width, header.bits);
    if (pixelsAt > data.size() || rows > (data.size() - pixelsAt) / stride) {
        result.outcome = DecodedBitmap::Damaged;
        result.reason = QStringLiteral("the file ends before its last row of pixels");
        return result;
    }

    const QImage::Format format = header.bits == 1   ? QImage::Format_Mono
                                  : header.bits <= 8 ? QImage::Format_Indexed8
                                                     : QImage::Format_RGB32;
    QImage image(header.width, int(rows), format);
    if (image.isNull()) return result;
    const QList<QRgb> palette = ReadPalette(data, kHeaders, paletteSize);
    if (paletteSize > 0) image.setColorTable(palette);
    image.setDotsPerMeterX(header.dotsPerMeterX);
    image.setDotsPerMeterY(header.dotsPerMeterY);

    const auto* pixels = reinterpret_cast<const uchar*>(data.data()) + pixelsAt;
    for (qint64 i = 0; i < rows; ++i) {
        const uchar* source = pixels + i * stride;
        uchar* line = image.scanLine(int(header.height > 0 ? rows - 1 - i : i));
        switch (header.bits) {
        case 1:
            std::memcpy(line, source, size_t(qMin<qint64>(stride, image.bytesPerLine())));
            break;
        case 4:
        case 8:
            for (int x = 0; x < header.width; ++x) {
                const quint32 index = header.bits == 8 ? source[x] : (x & 1) ? source[x >> 1] & 0x0Fu : source[x >> 1] >> 4;
                if (index >= quint32(paletteSize)) return result;
                line[x] = uchar(index);
            }
            break;
        default: {
            auto* out = reinterpret_cast<QRgb*>(line);
            const qint64 step = header.bits / 8;
            for (int x = 0; x < header.width; ++x) {
                const uchar* p = source + x * step;
                out[x] = qRgb(p[2], p[1], p[0]);  // a plain 32-bit bitmap's fourth byte is not alpha
            }
        }
        }
    }
    // Qt keeps a one-bit picture's lighter colour at index 0; the indices
    // follow their colours, so only the table's order differs otherwise.
    if (header.bits == 1 && qGray(palette[0]) < qGray(palette[1])) {
        image.invertPixels();
        image.setColorTable({palette[1], palette[0]});
    }
    result.outcome = DecodedBitmap::Decoded;
    result.image = image;
    return result;
}

std::optional<QList<QImage>> DecodeIcon(QByteArrayView data) {
    constexpr quint32 kIcon = 1;
    if (data.size() < kIconDirBytes || U16(data, 0) != 0 || U16(data, 2) != kIcon) return std::nullopt;
    const int count = int(U16(data, 4));
    if (count == 0 || kIconDirBytes + qint64(count) * kIconEntryBytes > data.size()) return std::nullopt;

    QList<QImage> images;
    images.reserve(count);
    for (int i = 0; i < count; ++i) {
        const qsizetype entry = kIconDirBytes + qsizetype(i) * kIconEntryBytes;
        const int width = quint8(data[entry]) ? quint8(data[entry]) : 256;
        const int height = quint8(data[entry + 1]) ? quint8(data[entry + 1]) : 256;
        const quint32 entryPlanes = U16(data, entry + 4);
        const quint32 entryBits = U16(data, entry + 6);
        const qint64 bytes = U32(data, entry + 8);
        const qint64 offset = U32(data, entry + 12);
        if (data[entry + 3] != 0 || entryPlanes > 1 || entryBits > 32) return std::nullopt;
        if (bytes < kInfoHeaderBytes || offset > data.size() || bytes > data.size() - offset) return std::nullopt;
        const QByteArrayView body = data.sliced(offset, bytes);

        // A PNG entry starts with its own signature, never with a header size of 40.
        if (U32(body, 0) != kInfoHeaderBytes) return std::nullopt;
        const InfoHeader header = ReadInfoHeader(body, 0);
        if (!IsPlain(header) || header.width != width || qint64(header.height) != 2 * qint64(height)) return std::nullopt;
        // Above 8 bits Qt reads the pixels right after the header even when
        // the header counts colours; Windows skips them. Neither is ours.
        if (header.bits > 8 && header.coloursUsed != 0) return std::nullopt;
        const int paletteSize = PaletteSize(header);
        if (paletteSize < 0) return std::nullopt;

        const qint64 colourStride = RowBytes(width, header.bits);
        const qint64 maskStride = RowBytes(width, 1);
        const qint64 colourAt = kInfoHeaderBytes + 4 * qint64(paletteSize);
        const qint64 maskAt = colourAt + colourStride * height;
        if (maskAt + maskStride * height > bytes) return std::nullopt;

        const QList<QRgb> palette = ReadPalette(body, kInfoHeaderBytes, paletteSize);
        QImage image(width, height, QImage::Format_ARGB32);
        if (image.isNull()) return std::nullopt;
        const auto* base = reinterpret_cast<const uchar*>(body.data());
        for (int row = 0; row < height; ++row) {  // stored bottom-up, the mask too
            const uchar* colours = base + colourAt + row * colourStride;
            const uchar* mask = base + maskAt + row * maskStride;
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(height - 1 - row));
            for (int x = 0; x < width; ++x) {
                QRgb colour = 0;
                if (!PixelColour(colours, x, header.bits, palette, &colour)) return std::nullopt;
                if (header.bits == 32)
                    out[x] = colour;
                else if (header.bits == 24)
                    out[x] = colour | 0xFF000000u;
                else
                    out[x] = (mask[x >> 3] >> (7 - (x & 7))) & 1u ? 0u : colour | 0xFF000000u;
            }
        }
        // Above 8 bits Qt's reader leaves the mask unread (32 bits carry
        // their own alpha) and hands the image over premultiplied: partly
        // transparent colours go through the same rounding here, so that they
        // come out the same.
        if (header.bits == 32) {
            image.convertTo(QImage::Format_ARGB32_Premultiplied);
            image = image.convertToFormat(QImage::Format_ARGB32);
        }
        images.append(image);
    }
    return images;
}

}  // namespace bmpico
