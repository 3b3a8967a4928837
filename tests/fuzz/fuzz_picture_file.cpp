// The BMP and ICO decoders on arbitrary bytes, every input given to both. A
// crash, a read outside the input (AddressSanitizer), undefined behaviour, or a
// picture that Qt's own reader reads differently from the same bytes is a
// finding. A refusal is not: the loader then hands the file to Qt's reader.
#include "image_difference.h"
#include "platform/bmpico.h"

#include <QBuffer>
#include <QImageReader>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

[[noreturn]] void Fail(const char* what, const QString& detail = QString())
{
    std::fprintf(stderr, "picture file: %s %s\n", what, qPrintable(detail));
    std::abort();
}

QImageReader* Reader(QBuffer& buffer, const char* format)
{
    buffer.open(QIODevice::ReadOnly);
    auto* reader = new QImageReader(&buffer, format);
    reader->setAutoDetectImageFormat(false);
    return reader;
}

// The decoders read the fuzzer's own buffer, which ends exactly at the input's
// end, so that a read one byte past it is caught; Qt's reader gets a copy.
void CheckBitmap(QByteArrayView input)
{
    const bmpico::DecodedBitmap decoded = bmpico::DecodeBitmap(input);
    if (decoded.outcome != bmpico::DecodedBitmap::Decoded) {
        if (!decoded.image.isNull())
            Fail("a refused bitmap came with an image");
        if ((decoded.outcome == bmpico::DecodedBitmap::Damaged) == decoded.reason.isEmpty())
            Fail("a reason must come with a damaged bitmap, and only with one");
        return;
    }
    QByteArray bytes = input.toByteArray();
    QBuffer buffer(&bytes);
    const std::unique_ptr<QImageReader> reader(Reader(buffer, "bmp"));
    const QString difference = pictures_test::ImageDifference(decoded.image, reader->read());
    if (!difference.isEmpty())
        Fail("the bitmap differs from Qt's reading:", difference);
}

void CheckIcon(QByteArrayView input)
{
    const std::optional<QList<QImage>> decoded = bmpico::DecodeIcon(input);
    if (!decoded)
        return;
    QByteArray bytes = input.toByteArray();
    QBuffer buffer(&bytes);
    const std::unique_ptr<QImageReader> reader(Reader(buffer, "ico"));
    if (reader->imageCount() != decoded->size())
        Fail("the icon's image count differs from Qt's:", QString::number(decoded->size()));
    for (int i = 0; i < decoded->size(); ++i) {
        if (!reader->jumpToImage(i))
            Fail("Qt's reader cannot reach image", QString::number(i));
        const QImage expected = reader->read().convertToFormat(QImage::Format_ARGB32);
        const QString difference = pictures_test::ImageDifference(decoded->at(i), expected);
        if (!difference.isEmpty())
            Fail("an icon image differs from Qt's reading:", QString::number(i) + QLatin1String(": ") + difference);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView input(data, qsizetype(size));
    CheckBitmap(input);
    CheckIcon(input);
    return 0;
}
