// TextToInteger against the independent model, over arbitrary UTF-16 text (the input
// read as little-endian code units, lone surrogates and NULs included). Any
// disagreement about acceptance, value or failure message aborts.
#include "platform/toolkit/exceptions.h"
#include "integer_model.h"
#include "vardino/unit1.h"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    // The units as they are: QString::fromUtf16 would read a leading U+FEFF or U+FFFE as a
    // byte-order mark, drop it and even swap the bytes of the rest.
    const QString text(reinterpret_cast<const QChar*>(units.data()), qsizetype(units.size()));
    const std::optional<std::int32_t> expected = model::Integer(units);

    std::optional<std::int32_t> got;
    QString message;
    try {
        got = TextToInteger(text);
    } catch (const EConvertError& e) {
        message = e.Message();
    }
    const QString expectedMessage = QStringLiteral("'") + text + QStringLiteral("' is not a valid integer value");
    if (got != expected || (!got && message != expectedMessage)) {
        std::fprintf(stderr, "TextToInteger(\"%s\"): %s, the model: %s\n", qPrintable(text),
                     got ? qPrintable(QString::number(*got)) : qPrintable(message),
                     expected ? qPrintable(QString::number(*expected)) : "not an integer");
        std::abort();
    }
    return 0;
}
