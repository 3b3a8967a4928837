#pragma once
// An independent reading of the strict integer form, for checking TextToInteger and
// the fields that go through it. It works on the digit string as a whole (significant
// digits counted and compared) rather than accumulating digit by digit.
#include <cstdint>
#include <optional>
#include <string_view>

namespace model {

inline int DigitValue(char16_t c, bool hex)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (hex && c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (hex && c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The value of text, or nothing when it is not an integer.
inline std::optional<std::int32_t> Integer(std::u16string_view text)
{
    std::size_t at = text.find_first_not_of(u' ');
    if (at == std::u16string_view::npos)
        return std::nullopt; // empty, or blanks alone
    std::u16string_view rest = text.substr(at);
    bool negative = false;
    if (rest.front() == u'-' || rest.front() == u'+') {
        negative = rest.front() == u'-';
        rest.remove_prefix(1);
    }
    bool hex = false;
    if (!rest.empty() && (rest.front() == u'$' || rest.front() == u'x' || rest.front() == u'X')) {
        hex = true;
        rest.remove_prefix(1);
    } else if (rest.size() >= 2 && rest[0] == u'0' && (rest[1] == u'x' || rest[1] == u'X')) {
        hex = true;
        rest.remove_prefix(2);
    }
    if (rest.empty())
        return std::nullopt;
    for (char16_t c : rest)
        if (DigitValue(c, hex) < 0)
            return std::nullopt;
    const std::size_t firstSignificant = rest.find_first_not_of(u'0');
    const std::u16string_view significant =
        firstSignificant == std::u16string_view::npos ? std::u16string_view() : rest.substr(firstSignificant);
    // At most eight hexadecimal or ten decimal significant digits can be in range.
    if (significant.size() > (hex ? 8u : 10u))
        return std::nullopt;
    std::uint64_t magnitude = 0;
    for (char16_t c : significant)
        magnitude = magnitude * (hex ? 16 : 10) + std::uint64_t(DigitValue(c, hex));
    if (hex) {
        // The digits are a 32-bit pattern; a minus takes its two's complement.
        std::uint32_t bits = std::uint32_t(magnitude);
        if (negative)
            bits = ~bits + 1u;
        return std::int32_t(bits);
    }
    if (magnitude > (negative ? 2147483648ull : 2147483647ull))
        return std::nullopt;
    return negative ? std::int32_t(-std::int64_t(magnitude)) : std::int32_t(magnitude);
}

} // namespace model
