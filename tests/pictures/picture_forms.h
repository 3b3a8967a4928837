#pragma once

// Writing BMP and ICO files for the decoder tests: the plain forms in every
// depth, with patterned pixels, non-zero row padding and random masks, so that
// a decoder that reads a padding byte, a wrong nibble or a flipped row shows.

#include <QByteArray>
#include <QList>
#include <QRgb>
#include <QtGlobal>

#include <cstdlib>

namespace pictures_test {

class LittleEndian {
public:
    void u8(quint32 v) { bytes.append(char(v & 0xFF)); }
    void u16(quint32 v)
    {
        u8(v);
        u8(v >> 8);
    }
    void u32(quint32 v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    QByteArray bytes;
};

// The same sequence every run, so that a failure can be seen again.
inline quint32 NextRandom(quint32& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

inline QList<QRgb> RandomPalette(int count, quint32 seed)
{
    QList<QRgb> colours;
    for (int i = 0; i < count; ++i)
        colours.append(qRgb(NextRandom(seed) & 0xFF, NextRandom(seed) & 0xFF, NextRandom(seed) & 0xFF));
    return colours;
}

inline int RowBytes(int width, int bits) { return (width * bits + 31) / 32 * 4; }

// `rows` stored rows of `width` pixels. At 8 bits or fewer each pixel is an
// index below `indices`; above, every byte is random (alpha too, at 32).
// Padding bytes and the unused bits of a row's last pixel byte are set, since
// a reader must not take them for pixels.
inline QByteArray PixelRows(int width, int rows, int bits, int indices, quint32 seed)
{
    const int stride = RowBytes(width, bits);
    const int used = (width * bits + 7) / 8;
    QByteArray out;
    for (int r = 0; r < rows; ++r) {
        QByteArray row(used, 0);
        row += QByteArray(stride - used, char(0xA5));
        if (bits <= 8) {
            for (int x = 0; x < width; ++x) {
                const quint32 index = NextRandom(seed) % quint32(indices);
                const int bit = x * bits;
                const int shift = 8 - bits - bit % 8;
                row[bit / 8] = char(quint8(row[bit / 8]) | (index << shift));
            }
            const int spare = used * 8 - width * bits;
            if (spare > 0)
                row[used - 1] = char(quint8(row[used - 1]) | ((1u << spare) - 1));
        } else {
            for (int i = 0; i < used; ++i)
                row[i] = char(NextRandom(seed) & 0xFF);
        }
        out += row;
    }
    return out;
}

inline void PutInfoHeader(LittleEndian& out, qint32 width, qint32 height, int bits, quint32 compression,
                          quint32 imageBytes, quint32 coloursUsed, qint32 dotsPerMeter)
{
    out.u32(40);
    out.u32(quint32(width));
    out.u32(quint32(height));
    out.u16(1);
    out.u16(quint32(bits));
    out.u32(compression);
    out.u32(imageBytes);
    out.u32(quint32(dotsPerMeter));
    out.u32(quint32(dotsPerMeter));
    out.u32(coloursUsed);
    out.u32(0);
}

// The fourth byte of each colour is set: readers must ignore it.
inline void PutPalette(LittleEndian& out, const QList<QRgb>& palette)
{
    for (const QRgb colour : palette) {
        out.u8(qBlue(colour));
        out.u8(qGreen(colour));
        out.u8(qRed(colour));
        out.u8(0x7F);
    }
}

struct BitmapForm {
    int width = 1;
    int height = 1; // negative: rows stored top-down
    int bits = 24;
    QList<QRgb> palette;      // at 8 bits or fewer
    bool countColours = true; // false: the header says 0, meaning a full palette
    quint32 seed = 1;
};

inline QByteArray MakeBitmap(const BitmapForm& form)
{
    const QByteArray pixels =
        PixelRows(form.width, std::abs(form.height), form.bits, int(form.palette.size()), form.seed);
    const quint32 pixelsAt = quint32(14 + 40 + 4 * form.palette.size());
    LittleEndian out;
    out.u8('B');
    out.u8('M');
    out.u32(pixelsAt + quint32(pixels.size()));
    out.u32(0);
    out.u32(pixelsAt);
    PutInfoHeader(out, form.width, form.height, form.bits, 0, quint32(pixels.size()),
                  form.countColours ? quint32(form.palette.size()) : 0, 3780 + form.width);
    PutPalette(out, form.palette);
    out.bytes += pixels;
    return out.bytes;
}

struct IconForm {
    int size = 32;
    int bits = 4;
    QList<QRgb> palette; // at 8 bits or fewer
    int indices = 0;     // pixel indices drawn below this; 0: the palette's size
    bool countColours = true;
    quint32 seed = 1;
};

inline QByteArray IconBody(const IconForm& form)
{
    const QByteArray colours =
        PixelRows(form.size, form.size, form.bits, form.indices ? form.indices : int(form.palette.size()), form.seed);
    const QByteArray mask = PixelRows(form.size, form.size, 1, 2, form.seed ^ 0x5A5A5A5Au);
    LittleEndian out;
    PutInfoHeader(out, form.size, form.size * 2, form.bits, 0, quint32(colours.size() + mask.size()),
                  form.countColours ? quint32(form.palette.size()) : 0, 0);
    PutPalette(out, form.palette);
    out.bytes += colours + mask;
    return out.bytes;
}

// Every entry stored after the directory, in order. `bodies` may replace an
// entry's body (a PNG, say); empty ones are made from the form.
inline QByteArray MakeIcon(const QList<IconForm>& forms, QList<QByteArray> bodies = {})
{
    bodies.resize(forms.size());
    for (qsizetype i = 0; i < forms.size(); ++i)
        if (bodies[i].isEmpty())
            bodies[i] = IconBody(forms[i]);
    LittleEndian out;
    out.u16(0);
    out.u16(1);
    out.u16(quint32(forms.size()));
    quint32 offset = quint32(6 + 16 * forms.size());
    for (qsizetype i = 0; i < forms.size(); ++i) {
        out.u8(forms[i].size == 256 ? 0 : quint32(forms[i].size));
        out.u8(forms[i].size == 256 ? 0 : quint32(forms[i].size));
        out.u8(forms[i].palette.size() < 256 ? quint32(forms[i].palette.size()) : 0);
        out.u8(0);
        out.u16(1);
        out.u16(quint32(forms[i].bits));
        out.u32(quint32(bodies[i].size()));
        out.u32(offset);
        offset += quint32(bodies[i].size());
    }
    for (const QByteArray& body : bodies)
        out.bytes += body;
    return out.bytes;
}

// The bytes with a little-endian field replaced.
inline QByteArray Patched(QByteArray bytes, qsizetype at, quint32 value, int width = 4)
{
    for (int i = 0; i < width; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

} // namespace pictures_test
