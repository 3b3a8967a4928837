// Drawing exercises, writing them into the window, and the number conversions
// every handler uses between the fields and the logic.
#include "platform/toolkit/exceptions.h"
#include "platform/toolkit/system.h"
#include "vardino/unit1.h"

// Draws the two operands of an exercise, writes them into Edit1 and Edit4 as text, and turns such
// text back into numbers. PickOperands comes first and ShowExercise shows its pair; the second
// operand carries the sign of the operation, so adding the two fields gives the result of a
// subtraction too. RandSeed is the generator's whole state: Reseed sets it for each new pair and
// RandomBelow steps it on.
std::uint32_t RandSeed = 0;

namespace {
int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

[[noreturn]] void NotAnInteger(const QString& text)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}
} // namespace

// Leading spaces, one sign and one hexadecimal mark ($, x or 0x) may stand before the digits: "+3"
// gives 3 and "-$10" gives -16. Other text, an empty one or a trailing space included, throws
// EConvertError.
std::int32_t TextToInteger(const QString& text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');

    bool hex = false;
    if (i < n && (text[i] == QLatin1Char('$') || text[i] == QLatin1Char('x') || text[i] == QLatin1Char('X'))) {
        hex = true;
        i += 1;
    } else if (i + 1 < n && text[i] == QLatin1Char('0') &&
               (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    if (i >= n)
        NotAnInteger(text);

    std::uint32_t value = 0;
    for (; i < n; ++i) {
        const int digit =
            hex ? HexDigit(text[i])
                : (text[i].unicode() >= u'0' && text[i].unicode() <= u'9' ? text[i].unicode() - u'0' : -1);
        // Tested before the multiplication, so that value cannot wrap: 214748364 * 10 + 9 still
        // fits 32 unsigned bits, and the exact limit follows after the loop.
        if (digit < 0 || value > (hex ? 0x0FFFFFFFu : 214748364u))
            NotAnInteger(text);
        value = value * (hex ? 16u : 10u) + std::uint32_t(digit);
    }
    if (!hex && value > (negative ? 2147483648u : 2147483647u))
        NotAnInteger(text);
    // Hexadecimal digits give the 32-bit pattern; a minus negates it in two's complement.
    return std::int32_t(negative ? 0u - value : value);
}

QString IntegerToText(std::int32_t value) { return QString::number(value); }

void Reseed()
{
    std::int64_t counter = 0;
    RandSeed = QueryPerformanceCounter(counter) ? std::uint32_t(counter) : GetTickCount();
}

std::int32_t RandomBelow(std::int32_t n)
{
    RandSeed = RandSeed * 134775813u + 1u;
    // The high half of the product scales the seed to 0 to n - 1: 0x80000000 with n = 20 gives 10.
    // An n of 0 gives 0.
    return std::int32_t((std::uint64_t(RandSeed) * std::uint32_t(n)) >> 32);
}

void PickOperands(std::int32_t& p, std::int32_t& q)
{
    std::int32_t m = TextToInteger(Form1->Edit5->Text());
    if (m > 20) {
        m = 20;
        Form1->Edit5->SetText(QStringLiteral("20"));
    }
    // No exercise of a negative highest number fits on the line: draw as for 0.
    if (m < 0)
        m = 0;
    const bool addition = Form1->RadioButton1->Checked();
    Reseed();
    std::int32_t a = 0, b = 0;
    // With m = 20, 15 + 9 is drawn again for an addition and 4 - 7 for a subtraction. With m = 0
    // both draws are 0 and pass at once.
    for (;;) {
        a = RandomBelow(m);
        b = RandomBelow(m);
        if (addition ? a + b <= m : std::int32_t(std::uint32_t(a) - std::uint32_t(b)) >= 0)
            break;
    }
    p = a;
    q = addition ? b : -b;
}

void ShowExercise(std::int32_t p, std::int32_t q)
{
    Form1->Edit1->SetText(IntegerToText(p));
    QString sign = q < 0 ? QStringLiteral("-") : QStringLiteral("+");
    if (q == 0)
        sign.clear();
    // The magnitude as unsigned, so that the lowest 32-bit value has one too.
    const std::uint32_t magnitude = q < 0 ? 0u - std::uint32_t(q) : std::uint32_t(q);
    Form1->Edit4->SetText(sign + QString::number(magnitude));
}
