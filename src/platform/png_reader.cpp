/*
 * Decodes a PNG held in memory into a QImage, giving a null image for whatever it does not handle.
 * One pass over the chunks checks each length and CRC, takes the sizes from IHDR and gathers the
 * IDAT bodies. Only after IEND is the gathered data inflated, unfiltered in place and copied out
 * as pixels. The filters work on bytes, not pixels, so they must be undone over the whole buffer
 * before any colour is read.
 */
#include "png_reader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace {
constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Larger pictures than this are not the kind this reader is for.
constexpr std::uint32_t kLargestSide = 4096;

std::uint32_t BigEndian32(const unsigned char* p)
{
    // Each byte is widened before its shift: 0x89 << 24 does not fit a signed int.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

int Paeth(int a, int b, int c)
{
    // The neighbour nearest to a + b - c wins, ties going to a, then b. For a = 10, b = 20, c = 12
    // the estimate is 18, the distances are 8, 2 and 6, and b is returned.
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Undoes each row's filter in place; false for an unknown filter type.
bool Unfilter(std::vector<unsigned char>& data, std::size_t rowBytes, std::size_t rows, std::size_t pixelBytes)
{
    // Each row is stored behind one byte that names its filter, hence the extra byte here and
    // row[-1] below.
    const std::size_t stride = rowBytes + 1;
    for (std::size_t y = 0; y < rows; ++y) {
        unsigned char* row = data.data() + y * stride + 1;
        const unsigned char* above = y > 0 ? data.data() + (y - 1) * stride + 1 : nullptr;
        const unsigned char filter = row[-1];
        for (std::size_t x = 0; x < rowBytes; ++x) {
            // Rows run top down and bytes left to right, so these neighbours already hold their
            // final values. Those outside the picture count as 0.
            const int left = x >= pixelBytes ? row[x - pixelBytes] : 0;
            const int up = above ? above[x] : 0;
            const int upLeft = above && x >= pixelBytes ? above[x - pixelBytes] : 0;
            switch (filter) {
            case 0: break;
            case 1: row[x] = static_cast<unsigned char>(row[x] + left); break;
            case 2: row[x] = static_cast<unsigned char>(row[x] + up); break;
            // The sum is an int and keeps its carry: 200 and 100 average to 150.
            case 3: row[x] = static_cast<unsigned char>(row[x] + (left + up) / 2); break;
            case 4: row[x] = static_cast<unsigned char>(row[x] + Paeth(left, up, upLeft)); break;
            default: return false;
            }
        }
    }
    return true;
}
} // namespace

QImage ReadPlainPng(const QByteArray& file)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.constData());
    const std::size_t size = std::size_t(file.size());
    if (size < 8 || std::memcmp(bytes, kSignature, 8) != 0)
        return {};
    std::uint32_t width = 0, height = 0;
    int channels = 0;
    bool header = false, ended = false;
    std::vector<unsigned char> compressed;
    for (std::size_t at = 8; !ended;) {
        // Length, type and CRC take 12 bytes. The checks keep at from passing size, so the
        // subtraction cannot wrap.
        if (size - at < 12)
            return {};
        const std::uint32_t length = BigEndian32(bytes + at);
        if (length > size - at - 12)
            return {};
        const unsigned char* type = bytes + at + 4;
        const unsigned char* body = bytes + at + 8;
        // The CRC covers the type and the body but not the length field.
        if (crc32(crc32(0L, Z_NULL, 0), type, uInt(length + 4)) != BigEndian32(body + length))
            return {};
        const QByteArray name(reinterpret_cast<const char*>(type), 4);
        if (name == "IHDR") {
            if (header || length != 13)
                return {};
            width = BigEndian32(body);
            height = BigEndian32(body + 4);
            const int depth = body[8], colourType = body[9];
            const int compression = body[10], filterMethod = body[11], interlace = body[12];
            if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide || depth != 8 ||
                (colourType != 2 && colourType != 6) || compression != 0 || filterMethod != 0 || interlace != 0)
                return {};
            channels = colourType == 6 ? 4 : 3;
            header = true;
        } else if (!header) {
            return {}; // IHDR comes first
        } else if (name == "IDAT") {
            compressed.insert(compressed.end(), body, body + length);
        } else if (name == "IEND") {
            ended = true;
        } else if (name == "PLTE" || name == "tRNS") {
            // A palette is only advice for truecolour, but a transparent colour
            // changes the pixels: left to Qt's reader.
            if (name == "tRNS")
                return {};
        } else if (!(type[0] & 0x20)) {
            // Bit 0x20 makes the first letter lower case: gAMA is skipped, an unknown ABCD is
            // refused.
            return {}; // an unknown chunk that a reader must understand
        }
        at += std::size_t(length) + 12;
    }
    if (!header || compressed.empty())
        return {};
    const std::size_t rowBytes = std::size_t(width) * channels;
    std::vector<unsigned char> raw((rowBytes + 1) * height);
    // Goes in as the room available and comes back as the bytes written; a stream that is too
    // short or too long is refused.
    uLongf produced = raw.size();
    if (uncompress(raw.data(), &produced, compressed.data(), compressed.size()) != Z_OK || produced != raw.size())
        return {};
    if (!Unfilter(raw, rowBytes, height, std::size_t(channels)))
        return {};
    QImage image(int(width), int(height), channels == 4 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return {};
    for (std::uint32_t y = 0; y < height; ++y) {
        const unsigned char* in = raw.data() + y * (rowBytes + 1) + 1;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (std::uint32_t x = 0; x < width; ++x, in += channels)
            out[x] = channels == 4 ? qRgba(in[0], in[1], in[2], in[3]) : qRgb(in[0], in[1], in[2]);
    }
    return image;
}
