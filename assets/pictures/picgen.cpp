// picgen: turns the XPM sources in this folder into the BMP and ICO files the
// program loads. Plain C++ so it runs at build time without a display.
//
//   picgen bmp   SOURCE.xpm OUT.bmp            24-bit BMP, pixel for pixel
//   picgen glyph SOURCE.xpm OUT.bmp            18x18 button glyph -> 36x18 strip,
//                                              the glyph then its greyed twin
//   picgen ico   OUT.ico SOURCE.xpm [...]      16-colour icon, one image per source
//
// A source that is malformed, or that uses a colour the target format cannot
// hold, stops the tool with "file:line: message" and leaves any existing
// output untouched: the file is written beside it and renamed into place only
// when complete.

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Reads XPM text into a grid of optional colours and writes that grid back out as the bytes of a
// BMP or an icon. Each run goes one way: readXpm checks the source and builds a Pixmap, an encoder
// turns it into a byte string, and writeAtomically puts that string on disk. For a glyph,
// withGreyedTwin widens the Pixmap between reading and encoding. Problems found on the way are
// thrown as Failure by fail and caught in main, so the helpers return only good results. Encoding
// is finished in memory before the output path is touched.
struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A pixel without a colour is "None" in XPM: transparent, only icons allow it.
using Pixel = std::optional<Rgb>;

// Pixels lie row by row with the top row first, so in a 36-wide image at(3, 2) is element 2 * 36 +
// 3 = 75. at does no range check; callers keep x and y inside width and height, and pixels must
// hold width * height entries.
struct Pixmap {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;
    std::string origin; // the file it came from, for messages

    const Pixel& at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    Pixel& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& where, int line, const std::string& what)
{
    std::ostringstream message;
    message << where;
    if (line > 0)
        message << ':' << line;
    message << ": " << what;
    throw Failure(message.str());
}

struct QuotedString {
    std::string text;
    int line = 0;
};

// XPM is C source; only its string literals carry data. Comments may hold
// quotes, so they are skipped rather than scanned.
std::vector<QuotedString> quotedStrings(const std::string& source, const std::string& origin)
{
    std::vector<QuotedString> strings;
    int line = 1;
    // Each branch leaves i on the last character it consumed, and the loop's own increment then
    // steps past it.
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '\n') {
            ++line;
        } else if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
            const std::size_t end = source.find("*/", i + 2);
            if (end == std::string::npos)
                fail(origin, line, "comment is never closed");
            // The jump below skips the newline branch, so newlines inside the comment are counted
            // here; otherwise later messages would name too small a line.
            for (std::size_t k = i; k < end; ++k)
                if (source[k] == '\n')
                    ++line;
            i = end + 1;
        } else if (c == '"') {
            // Keeps the line of the opening quote, which readXpm uses when it reports a bad colour
            // or row.
            QuotedString s{{}, line};
            std::size_t k = i + 1;
            while (k < source.size() && source[k] != '"' && source[k] != '\n') {
                // One source character must stand for one pixel. An escape would take two
                // characters for one and upset the row length check in readXpm.
                if (source[k] == '\\')
                    fail(origin, line, "escape sequences are not supported in pixel rows");
                s.text += source[k++];
            }
            if (k >= source.size() || source[k] != '"')
                fail(origin, line, "string is not closed on its line");
            strings.push_back(std::move(s));
            // Stops on the closing quote, so that it is not taken for the start of another string.
            i = k;
        }
    }
    return strings;
}

// Accepts either letter case and returns -1 for anything else, which the caller must test before
// using the value.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Takes the strings strictly by position: the values string, then colourCount colour lines, then
// height pixel rows. Every count is checked before it is used as an index, and the first problem
// ends the read through fail, so a returned Pixmap is completely filled.
Pixmap readXpm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail(path, 0, "cannot open for reading");
    const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (source.find("XPM") == std::string::npos)
        fail(path, 1, "not an XPM file (no /* XPM */ header)");

    const std::vector<QuotedString> strings = quotedStrings(source, path);
    if (strings.empty())
        fail(path, 0, "no XPM values string");

    Pixmap image;
    image.origin = path;
    int colourCount = 0, charsPerPixel = 0;
    {
        std::istringstream values(strings[0].text);
        if (!(values >> image.width >> image.height >> colourCount >> charsPerPixel))
            fail(path, strings[0].line, "values string must be \"width height colours chars-per-pixel\"");
        // The upper limit also keeps later int arithmetic in range: 1024 * 1024 is 1048576 pixels.
        if (image.width <= 0 || image.height <= 0 || image.width > 1024 || image.height > 1024)
            fail(path, strings[0].line, "width and height must be between 1 and 1024");
        if (charsPerPixel != 1)
            fail(path, strings[0].line, "only one character per pixel is supported");
        if (colourCount <= 0 || colourCount > 94)
            fail(path, strings[0].line, "colour count must be between 1 and 94");
    }
    // For the values "83 119 15 1" this is 1 + 15 + 119 = 135 strings. The exact match is what
    // makes the indexing in both loops below valid.
    const std::size_t expected = 1 + static_cast<std::size_t>(colourCount) + static_cast<std::size_t>(image.height);
    if (strings.size() != expected) {
        std::ostringstream what;
        what << "expected " << colourCount << " colour lines and " << image.height
             << " pixel rows after the values string, found " << strings.size() - 1 << " strings";
        fail(path, strings.back().line, what.str());
    }

    std::map<char, Pixel> palette;
    for (int i = 0; i < colourCount; ++i) {
        const QuotedString& entry = strings[static_cast<std::size_t>(1 + i)];
        if (entry.text.empty())
            fail(path, entry.line, "empty colour line");
        // The key is cut off before the rest is split on white space, so a space can be a key too.
        const char key = entry.text[0];
        std::istringstream rest(entry.text.substr(1));
        std::string kind, value;
        if (!(rest >> kind >> value) || kind != "c")
            fail(path, entry.line, "colour line must read \"<char> c #RRGGBB\" or \"<char> c None\"");
        // Without this test a second definition would silently replace the first and recolour the
        // pixels that use it.
        if (palette.count(key))
            fail(path, entry.line, std::string("colour character '") + key + "' is defined twice");
        if (value == "None") {
            palette[key] = std::nullopt;
        } else {
            if (value.size() != 7 || value[0] != '#')
                fail(path, entry.line, "colour \"" + value + "\" is not #RRGGBB or None");
            int v[6];
            for (int d = 0; d < 6; ++d) {
                v[d] = hexDigit(value[static_cast<std::size_t>(d + 1)]);
                if (v[d] < 0)
                    fail(path, entry.line, "colour \"" + value + "\" is not #RRGGBB or None");
            }
            // Two hex digits make one channel: in #FF9900 the middle pair gives 9 * 16 + 9 = 153,
            // so the result is 255, 153, 0.
            palette[key] = Rgb{static_cast<std::uint8_t>(v[0] * 16 + v[1]), static_cast<std::uint8_t>(v[2] * 16 + v[3]),
                               static_cast<std::uint8_t>(v[4] * 16 + v[5])};
        }
    }

    image.pixels.reserve(static_cast<std::size_t>(image.width * image.height));
    for (int y = 0; y < image.height; ++y) {
        const QuotedString& row = strings[static_cast<std::size_t>(1 + colourCount + y)];
        if (static_cast<int>(row.text.size()) != image.width) {
            std::ostringstream what;
            what << "pixel row " << y << " has " << row.text.size() << " pixels, expected " << image.width;
            fail(path, row.line, what.str());
        }
        for (int x = 0; x < image.width; ++x) {
            const auto found = palette.find(row.text[static_cast<std::size_t>(x)]);
            if (found == palette.end()) {
                std::ostringstream what;
                what << "pixel row " << y << " column " << x << ": character '" << row.text[static_cast<std::size_t>(x)]
                     << "' is not in the colour table";
                fail(path, row.line, what.str());
            }
            // Appending in reading order gives the top-down layout that Pixmap::at expects. A None
            // entry is copied as an empty Pixel.
            image.pixels.push_back(found->second);
        }
    }
    return image;
}

// Collects output bytes in little-endian order, as BMP and ICO files need, whatever the byte order
// of the machine running the tool. u32(0x12345678) appends 78 56 34 12. u8 keeps the low eight
// bits only, so the wider writers can pass shifted values without masking them.
class ByteWriter {
public:
    void u8(unsigned v) { bytes.push_back(static_cast<char>(v & 0xFF)); }
    void u16(unsigned v)
    {
        u8(v);
        u8(v >> 8);
    }
    void u32(std::uint32_t v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    // Fills with zeros up to a multiple of four counted from rowStart, not from the start of the
    // file: the 54 header bytes of a BMP are not a multiple of four themselves.
    void pad4(std::size_t rowStart)
    {
        while ((bytes.size() - rowStart) % 4)
            u8(0);
    }
    std::size_t size() const { return bytes.size(); }
    std::string bytes;
};

// Rounds a row up to whole 32-bit units, as pad4 does when the row is written; the two must agree
// or the sizes in the headers would be wrong. For 83 pixels at 24 bits, 1992 bits become 63 units,
// or 252 bytes: 249 of colour and 3 of padding.
std::uint32_t rowBytes(int width, int bitsPerPixel)
{
    return static_cast<std::uint32_t>(((width * bitsPerPixel + 31) / 32) * 4);
}

// Writes the 40-byte header shared by bitmaps and icon images; the fields must stay in this order
// and at these widths. The caller passes the height to be stored, which for an icon is not the
// picture's height, and a colour count of 0 when no palette follows.
void writeInfoHeader(ByteWriter& out, int width, int height, int bitsPerPixel, std::uint32_t imageBytes,
                     unsigned colours)
{
    out.u32(40);
    out.u32(static_cast<std::uint32_t>(width));
    out.u32(static_cast<std::uint32_t>(height)); // positive: rows stored bottom-up
    out.u16(1);
    out.u16(static_cast<unsigned>(bitsPerPixel));
    out.u32(0); // no compression
    out.u32(imageBytes);
    out.u32(2835); // 72 dpi, in pixels per metre
    out.u32(2835);
    out.u32(colours);
    out.u32(0);
}

std::string encodeBmp(const Pixmap& image)
{
    const std::uint32_t stride = rowBytes(image.width, 24);
    const std::uint32_t imageBytes = stride * static_cast<std::uint32_t>(image.height);
    ByteWriter out;
    out.u8('B');
    out.u8('M');
    // Total file size: a 14-byte file header, the 40-byte info header, then the pixels. A 36 x 18
    // strip has 108 bytes per row, which gives 54 + 1944 = 1998.
    out.u32(14 + 40 + imageBytes);
    out.u32(0);
    // Offset of the first pixel byte, directly after the two headers because a 24-bit image has no
    // palette.
    out.u32(14 + 40);
    writeInfoHeader(out, image.width, image.height, 24, imageBytes, 0);
    // Runs from the last row up because the positive height in the header promises bottom-up rows.
    for (int y = image.height - 1; y >= 0; --y) {
        const std::size_t rowStart = out.size();
        for (int x = 0; x < image.width; ++x) {
            const Pixel& p = image.at(x, y);
            if (!p) {
                std::ostringstream what;
                what << "pixel at column " << x << " row " << y
                     << " is None, but a bitmap has no transparency; give it the background colour";
                fail(image.origin, 0, what.str());
            }
            // BMP stores blue first, then green, then red.
            out.u8(p->b);
            out.u8(p->g);
            out.u8(p->r);
        }
        out.pad4(rowStart);
    }
    return out.bytes;
}

// The sixteen colours every 4-bit display shows alike; icons use only these.
constexpr std::array<Rgb, 16> kIconPalette{{
    {0x00, 0x00, 0x00},
    {0x80, 0x00, 0x00},
    {0x00, 0x80, 0x00},
    {0x80, 0x80, 0x00},
    {0x00, 0x00, 0x80},
    {0x80, 0x00, 0x80},
    {0x00, 0x80, 0x80},
    {0xC0, 0xC0, 0xC0},
    {0x80, 0x80, 0x80},
    {0xFF, 0x00, 0x00},
    {0x00, 0xFF, 0x00},
    {0xFF, 0xFF, 0x00},
    {0x00, 0x00, 0xFF},
    {0xFF, 0x00, 0xFF},
    {0x00, 0xFF, 0xFF},
    {0xFF, 0xFF, 0xFF},
}};

// Looks for an exact match and never picks a nearest colour. The index is a position in
// kIconPalette, which encodeIconImage writes out in the same order, so reordering that table
// changes both together.
unsigned paletteIndex(const Pixmap& image, int x, int y)
{
    const Pixel& p = image.at(x, y);
    if (!p)
        return 0; // masked out: black under a set AND bit leaves the screen as is
    for (unsigned i = 0; i < kIconPalette.size(); ++i)
        if (kIconPalette[i] == *p)
            return i;
    // Room for the hash sign, six digits and the terminating null.
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%02X%02X%02X", p->r, p->g, p->b);
    std::ostringstream what;
    what << "colour " << colour << " at column " << x << " row " << y << " is not one of the 16 icon colours";
    fail(image.origin, 0, what.str());
}

// Lays out one icon image as header, palette, colour rows and mask rows, with both sets of rows
// bottom-up. A 32 x 32 image has 16 colour bytes and 4 mask bytes per row, so it takes 40 + 64 +
// 20 * 32 = 744 bytes.
std::string encodeIconImage(const Pixmap& image)
{
    const std::uint32_t xorStride = rowBytes(image.width, 4);
    const std::uint32_t andStride = rowBytes(image.width, 1);
    const std::uint32_t h = static_cast<std::uint32_t>(image.height);
    ByteWriter out;
    // An icon's bitmap header counts the colour rows and the mask rows together.
    writeInfoHeader(out, image.width, image.height * 2, 4, (xorStride + andStride) * h, 16);
    for (const Rgb& c : kIconPalette) {
        out.u8(c.b);
        out.u8(c.g);
        out.u8(c.r);
        // Palette entries are four bytes long; the last one is reserved and stays zero.
        out.u8(0);
    }
    for (int y = image.height - 1; y >= 0; --y) {
        const std::size_t rowStart = out.size();
        for (int x = 0; x < image.width; x += 2) {
            const unsigned hi = paletteIndex(image, x, y);
            // Two pixels share a byte with the left one in the high half. An odd width leaves the
            // last low half without a pixel, so it is filled with 0.
            const unsigned lo = x + 1 < image.width ? paletteIndex(image, x + 1, y) : 0;
            out.u8((hi << 4) | lo);
        }
        out.pad4(rowStart);
    }
    for (int y = image.height - 1; y >= 0; --y) {
        const std::size_t rowStart = out.size();
        for (int x = 0; x < image.width; x += 8) {
            unsigned bits = 0;
            for (int b = 0; b < 8; ++b)
                if (x + b < image.width && !image.at(x + b, y))
                    bits |= 0x80u >> b;
            out.u8(bits);
        }
        out.pad4(rowStart);
    }
    return out.bytes;
}

// Encodes all images first, because the directory at the front of the file must give the size and
// offset of each one. Bodies, directory entries and sources share the same order.
std::string encodeIco(const std::vector<Pixmap>& images)
{
    std::vector<std::string> bodies;
    for (const Pixmap& image : images) {
        // A directory entry has one byte for each side, so 255 is the largest size it can state
        // directly.
        if (image.width != image.height || image.width > 255)
            fail(image.origin, 0, "icon images must be square and at most 255 pixels wide");
        bodies.push_back(encodeIconImage(image));
    }
    ByteWriter out;
    out.u16(0);
    out.u16(1); // icon, not cursor
    out.u16(static_cast<unsigned>(images.size()));
    // The first body follows the 6-byte file header and one 16-byte entry per image. With a 32 and
    // a 16 pixel image it starts at 6 + 32 = 38, and the second at 38 + 744 = 782.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        out.u8(static_cast<unsigned>(images[i].width));
        // The true height goes here, unlike the doubled one in the image's own header.
        out.u8(static_cast<unsigned>(images[i].height));
        out.u8(16);
        out.u8(0);
        out.u16(1);
        out.u16(4);
        out.u32(static_cast<std::uint32_t>(bodies[i].size()));
        out.u32(offset);
        offset += static_cast<std::uint32_t>(bodies[i].size());
    }
    for (const std::string& body : bodies)
        out.bytes += body;
    return out.bytes;
}

// A disabled button shows its glyph as a grey shape lifted by a white edge,
// so the twin keeps the outline a pupil recognises but reads as "not now".
Pixmap withGreyedTwin(const Pixmap& glyph)
{
    if (glyph.width != 18 || glyph.height != 18)
        fail(glyph.origin, 0, "a button glyph must be 18 x 18 pixels");
    // Everything below reads glyph pixels without testing for a colour, so this check has to come
    // first.
    for (const Pixel& p : glyph.pixels)
        if (!p)
            fail(glyph.origin, 0, "a button glyph cannot hold None; the bottom-left colour is its transparent key");
    const Rgb key = *glyph.at(0, glyph.height - 1);
    const Rgb shadow{0x60, 0x60, 0x60}, lightShape{0xA0, 0xA0, 0xA0}, highlight{0xFF, 0xFF, 0xFF};
    // Such a key would make that part of the twin look like background and vanish when the key
    // colour is made transparent.
    for (const Rgb& grey : {shadow, lightShape, highlight})
        if (key == grey)
            fail(glyph.origin, 0, "the background colour must not be a grey the greyed twin uses");

    Pixmap strip;
    strip.origin = glyph.origin;
    strip.width = glyph.width * 2;
    strip.height = glyph.height;
    // Starts as all key colour, so twin pixels that get neither grey nor white below are already
    // background, and every pixel holds a colour to refer to.
    strip.pixels.assign(static_cast<std::size_t>(strip.width * strip.height), key);
    auto isShape = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < glyph.width && y < glyph.height && *glyph.at(x, y) != key;
    };
    for (int y = 0; y < glyph.height; ++y) {
        for (int x = 0; x < glyph.width; ++x) {
            strip.at(x, y) = glyph.at(x, y);
            Rgb& twin = *strip.at(glyph.width + x, y);
            if (isShape(x, y)) {
                const Rgb c = *glyph.at(x, y);
                // Weighted brightness from 0 to 255, with weights that add up to 1000. Pure red
                // gives 76 and becomes the dark grey; pure yellow gives 225 and becomes the light
                // one.
                const int luma = (c.r * 299 + c.g * 587 + c.b * 114) / 1000;
                twin = luma < 160 ? shadow : lightShape;
            } else if (isShape(x - 1, y - 1)) {
                twin = highlight;
            }
        }
    }
    return strip;
}

// The temporary file sits in the same folder as the target, so the rename does not have to cross
// file systems. If writing or renaming fails, the temporary file is removed before the failure is
// reported.
void writeAtomically(const std::string& path, const std::string& bytes)
{
    const std::string temporary = path + ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            fail(path, 0, "cannot open for writing");
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes what is still buffered, so the test below also catches errors that
        // appear only then, such as a full disk. The file must also be closed before it is
        // renamed.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            fail(path, 0, "could not write all bytes");
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        // The error_code form keeps a failed removal from throwing, so the message below is still
        // the one reported.
        std::filesystem::remove(temporary, error);
        fail(path, 0, "cannot replace the file");
    }
}

int usage()
{
    std::fputs("usage: picgen bmp SOURCE.xpm OUT.bmp\n"
               "       picgen glyph SOURCE.xpm OUT.bmp\n"
               "       picgen ico OUT.ico SOURCE.xpm [SOURCE.xpm ...]\n",
               stderr);
    return 2;
}

} // namespace

// Returns 0 on success, 1 when a source or the output fails, and 2 for a wrong command line. The
// ico mode names its output first because the number of sources varies.
int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return usage();
    try {
        const std::string& mode = args[0];
        if ((mode == "bmp" || mode == "glyph") && args.size() == 3) {
            const Pixmap source = readXpm(args[1]);
            // Reading and encoding are complete before writeAtomically starts, so a bad source
            // does not even create the temporary file.
            writeAtomically(args[2], encodeBmp(mode == "glyph" ? withGreyedTwin(source) : source));
        } else if (mode == "ico" && args.size() >= 3) {
            std::vector<Pixmap> images;
            for (std::size_t i = 2; i < args.size(); ++i)
                images.push_back(readXpm(args[i]));
            writeAtomically(args[1], encodeIco(images));
        } else {
            return usage();
        }
    } catch (const Failure& failure) {
        std::fprintf(stderr, "picgen: %s\n", failure.what());
        return 1;
    }
    return 0;
}
