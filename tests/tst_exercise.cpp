// The exercise generator and the conversions between fields and numbers.
#include "platform/toolkit/exceptions.h"
#include "fixture.h"

#include <QRandomGenerator>
#include <optional>
#include <set>

namespace {
// An independent reading of the accepted integer texts, to compare against.
std::optional<std::int32_t> Model(const QString& text)
{
    // Spaces may lead, but a tab may not. The digit group takes A to F even without a prefix, so
    // "7a" matches here and is turned away further down. "0x" alone fails: the prefix leaves no
    // digit, and without it the x is no digit.
    static const QRegularExpression form(QStringLiteral("^ *([+-]?)(\\$|[xX]|0[xX])?([0-9A-Fa-f]+)$"));
    const auto match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const bool negative = match.captured(1) == QLatin1String("-");
    const bool hex = !match.captured(2).isEmpty();
    QString digits = match.captured(3);
    // Letters count as digits after $, x or 0x, so a plain decimal text that holds one is refused.
    if (!hex && digits.contains(QRegularExpression(QStringLiteral("[A-Fa-f]"))))
        return std::nullopt;
    // Leading zeros must not count towards the length limit below: "$000000001" becomes "1" and
    // passes. One digit stays, so "000" becomes "0" and not an empty text.
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    // Eight hex digits fill 32 bits exactly, so "$100000000" with nine is too long. Ten decimal
    // digits can still exceed the range, but they fit 64 bits, so the conversion below cannot
    // overflow.
    if (digits.size() > (hex ? 8 : 10))
        return std::nullopt;
    const unsigned long long value = digits.toULongLong(nullptr, hex ? 16 : 10);
    // Hex texts give a bit pattern, not a magnitude: "$FFFFFFFF" is -1. The minus is taken in
    // unsigned arithmetic and cut to 32 bits, so "-$80000000" gives the same pattern back,
    // INT32_MIN.
    if (hex)
        return std::int32_t(std::uint32_t(negative ? 0ull - value : value));
    // The negative side reaches one further than the positive, so the limit depends on the sign:
    // "-2147483648" passes and "2147483648" does not.
    if (value > (negative ? 2147483648ull : 2147483647ull))
        return std::nullopt;
    return std::int32_t(negative ? -static_cast<long long>(value) : static_cast<long long>(value));
}

// Works out by brute force which pairs a draw may give. Both operands stay below m, or at 0 when m
// is 0, so for 20 neither 20 + 0 nor 0 + 20 is in the set. In subtraction q is stored negated, as
// PickOperands hands it over.
std::set<std::pair<int, int>> AllowedPairs(int m, bool addition)
{
    std::set<std::pair<int, int>> pairs;
    for (int p = 0; p < std::max(m, 1); ++p)
        for (int q = 0; q < std::max(m, 1); ++q)
            if (addition ? p + q <= m : p - q >= 0)
                pairs.insert({p, addition ? q : -q});
    return pairs;
}
} // namespace

// The tests share Form1 and the global RandSeed. The fields that init sets start afresh, but
// RandSeed carries over from one test to the next, so a test that depends on its value must set it
// itself.
class TestExercise : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and each data row, so a highest number or
    // operation left by an earlier row cannot leak into the next.
    void init()
    {
        Form1->Edit5->SetText(QStringLiteral("20"));
        Form1->RadioButton1->SetChecked(true);
    }

    void textToInteger_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        // Where valid is false the value is a filler: the test then expects an exception and
        // compares its message instead.
        const struct {
            const char* text;
            bool valid;
            int value;
        } cases[] = {
            {"7", true, 7},
            {"+7", true, 7},
            {"007", true, 7},
            {"  7", true, 7},
            {"-7", true, -7},
            {"$1F", true, 31},
            {"x1F", true, 31},
            {"X1F", true, 31},
            {"0x1F", true, 31},
            {"0X1F", true, 31},
            {"$1f", true, 31},
            {"-$1F", true, -31},
            {"$FFFFFFFF", true, -1},
            {"$80000000", true, INT32_MIN},
            {"-$80000000", true, INT32_MIN},
            {"$000000001", true, 1},
            {"2147483647", true, INT32_MAX},
            {"-2147483648", true, INT32_MIN},
            {"0", true, 0},
            {"-0", true, 0},
            {"00000000002147483647", true, INT32_MAX},
            {"2147483648", false, 0},
            {"7 ", false, 0},
            {"- 7", false, 0},
            {"1.5", false, 0},
            {"\t7", false, 0},
            {"$", false, 0},
            {"0x", false, 0},
            {"", false, 0},
            {"   ", false, 0},
            {"-", false, 0},
            {"+", false, 0},
            {"$100000000", false, 0},
            {"-2147483649", false, 0},
            {"99999999999", false, 0},
            {"+-7", false, 0},
            {"7a", false, 0},
            {"0x-1", false, 0},
            {"1e3", false, 0},
            {"x", false, 0},
        };
        // The text itself names the row; the empty text gets a name of its own so that a failure
        // can be told from the output.
        for (const auto& c : cases)
            QTest::newRow(c.text[0] ? c.text : "(empty)") << QString::fromLatin1(c.text) << c.valid << c.value;
    }

    // Exactly the accepted forms convert; everything else fails with the text quoted as given.
    void textToInteger()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        try {
            // A return and a throw are both checked against valid, so a refused text that converts
            // fails just as a good text that throws.
            const std::int32_t result = TextToInteger(text);
            QVERIFY2(valid, qPrintable(QStringLiteral("accepted '%1'").arg(text)));
            QCOMPARE(result, value);
        } catch (const EConvertError& e) {
            QVERIFY2(!valid, qPrintable(e.Message()));
            QCOMPARE(e.Message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
        }
    }

    // Random texts of the characters that matter agree with the independent reading.
    void textToIntegerAgreesWithModel()
    {
        // Spaces and zeros stand twice, which makes them twice as likely. The tab, the point, g
        // and z belong to no accepted form and probe the refusals.
        const QString alphabet = QStringLiteral("  +-$xX0019FfaAgz.\t");
        // The fixed seed gives the same texts on each run, so a failure can be repeated.
        QRandomGenerator random(20261215);
        for (int round = 0; round < 200000; ++round) {
            QString text;
            // The upper bound is exclusive: lengths run from 0 to 12, the empty text included.
            const int length = random.bounded(0, 13);
            for (int i = 0; i < length; ++i)
                text += alphabet[random.bounded(int(alphabet.size()))];
            // The run adds up to eleven digits, for example 214748364 and 7 to give 2147483647, on
            // either side of the ten-digit limit.
            if (random.bounded(4) == 0) // long digit runs probe the overflow limits
                text += QString::number(random.bounded(1000000000)) + QString::number(random.bounded(100));
            const auto expected = Model(text);
            // Stays empty when the conversion throws. The comparison then holds if both readings
            // refuse the text, or if both accept it with the same value.
            std::optional<std::int32_t> actual;
            try {
                actual = TextToInteger(text);
            } catch (const EConvertError&) {
            }
            QVERIFY2(actual == expected, qPrintable(QStringLiteral("text '%1'").arg(text)));
        }
    }

    void integerToText()
    {
        QCOMPARE(IntegerToText(0), QStringLiteral("0"));
        QCOMPARE(IntegerToText(12), QStringLiteral("12"));
        QCOMPARE(IntegerToText(-7), QStringLiteral("-7"));
        QCOMPARE(IntegerToText(INT32_MAX), QStringLiteral("2147483647"));
        // The magnitude of INT32_MIN does not fit a 32-bit integer, so a conversion that negates
        // first would break here.
        QCOMPARE(IntegerToText(INT32_MIN), QStringLiteral("-2147483648"));
    }

    // The generator's step against values worked out by hand:
    // state := state * 134775813 + 1 (mod 2^32), result := high word of state * n.
    void randomBelow()
    {
        // From 42 the step gives 42 * 134775813 + 1 = 5660584147, less 2^32 = 1365616851. Times 20
        // that is 27312337020, whose high word is 6: the first row.
        RandSeed = 42;
        const struct {
            int result;
            std::uint32_t state;
        } expected[] = {{6, 1365616851u}, {17, 3768653856u}, {4, 882243745u},   {3, 673767206u},
                        {0, 84669375u},   {16, 3638705852u}, {14, 3131320749u}, {0, 1705058u}};
        // RandSeed is set once, before the loop, so the rows form a chain and their order matters.
        for (const auto& step : expected) {
            QCOMPARE(RandomBelow(20), step.result);
            QCOMPARE(RandSeed, step.state);
        }
        RandSeed = 0xFFFFFFFFu; // wraps to 0xF7F77BFC
        QCOMPARE(RandomBelow(100), 96);
        QCOMPARE(RandSeed, 0xF7F77BFCu);
        // With n of 0 or 1 the product stays below 2^32, so its high word is 0 whatever the state.
        for (std::int32_t n : {0, 1}) {
            for (int i = 0; i < 1000; ++i)
                QCOMPARE(RandomBelow(n), 0);
        }
    }

    void showExercise_data()
    {
        QTest::addColumn<int>("p");
        QTest::addColumn<int>("q");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("plus") << 12 << 7 << "12"
                              << "+7";
        QTest::newRow("minus") << 6 << -6 << "6"
                               << "-6";
        QTest::newRow("zero has no sign") << 0 << 0 << "0"
                                          << "0";
    }

    // Operands are written as the pupil reads them, whether the second is shown or not.
    void showExercise()
    {
        QFETCH(int, p);
        QFETCH(int, q);
        QFETCH(QString, first);
        QFETCH(QString, second);
        ShowExercise(p, q);
        QCOMPARE(Form1->Edit1->Text(), first);
        QCOMPARE(Form1->Edit4->Text(), second);
        QVERIFY(!Phase2());
    }

    void drawsEveryAllowedPairAndNoOther_data()
    {
        // The counts are worked out apart from AllowedPairs and check it too. For addition up to
        // 20 there are 231 pairs with a sum of at most 20, less 20 + 0 and 0 + 20, which leaves
        // 229.
        QTest::addColumn<QString>("highest");
        QTest::addColumn<bool>("addition");
        QTest::addColumn<int>("count");
        QTest::newRow("addition 20") << "20" << true << 229;
        QTest::newRow("subtraction 20") << "20" << false << 210;
        QTest::newRow("addition 2") << "2" << true << 4;
        QTest::newRow("subtraction 2") << "2" << false << 3;
        QTest::newRow("addition 1") << "1" << true << 1;
        QTest::newRow("subtraction 0") << "0" << false << 1;
        QTest::newRow("negative draws as 0") << "-3" << true << 1;
        // Operands run from 0 to 6: p = 0 allows 7 values of q, and p = 1 to 6 allow 7, 6, 5, 4, 3
        // and 2, together 27. That makes 34.
        QTest::newRow("hex 7") << "$7" << true << 7 + 28 - 1;
    }

    // Many draws give every allowed pair, and only those.
    void drawsEveryAllowedPairAndNoOther()
    {
        QFETCH(QString, highest);
        QFETCH(bool, addition);
        QFETCH(int, count);
        Form1->Edit5->setText(highest); // the field's own handler draws as well; harmless here
        (addition ? Form1->RadioButton1 : Form1->RadioButton2)->SetChecked(true);
        const int m = std::max(0, TextToInteger(highest));
        const auto allowed = AllowedPairs(m, addition);
        QCOMPARE(int(allowed.size()), count);
        std::set<std::pair<int, int>> seen;
        // Stops as soon as the set is full; the bound ends the loop when a pair never comes, and
        // the size comparison below then fails.
        for (int draw = 0; draw < 300000 && seen.size() < allowed.size(); ++draw) {
            // No allowed pair has p = -1, so a draw that leaves the operands unwritten is caught.
            std::int32_t p = -1, q = -1;
            PickOperands(p, q);
            QVERIFY2(allowed.count({p, q}), qPrintable(QStringLiteral("drew %1, %2").arg(p).arg(q)));
            seen.insert({p, q});
        }
        QCOMPARE(seen.size(), allowed.size());
        QCOMPARE(Form1->Edit5->Text(), highest); // the field keeps its text as typed
    }

    // A value above 20 that reaches a draw is clamped and written back, running the
    // field's handler once, nested; the draw goes on within 20.
    void clampsAbove20()
    {
        // With signals blocked the field's handler does not run on the 25, so the value is still
        // there for PickOperands to clamp. They must be on again before the draw, or the
        // write-back would not reach the handler.
        Form1->Edit5->blockSignals(true);
        Form1->Edit5->setText(QStringLiteral("25"));
        Form1->Edit5->blockSignals(false);
        std::int32_t p = -1, q = -1;
        PickOperands(p, q);
        QCOMPARE(Form1->Edit5->Text(), QStringLiteral("20"));
        QCOMPARE(Form1->Panel1->Width(), 682); // the nested handler resized the line for 20
        QVERIFY(p >= 0 && p < 20 && q >= 0 && p + q <= 20);
    }

    // No integer in the field: the draw fails before it writes or draws anything.
    void failsOnNoInteger()
    {
        // Known operands go into the window first, so the checks below can tell that the failed
        // draw left them alone.
        ShowExercise(3, 4);
        Form1->Edit5->setText(QStringLiteral("abc"));
        // Read after the field is set, so that only a draw by PickOperands itself could make the
        // comparison fail.
        const std::uint32_t seed = RandSeed;
        std::int32_t p = -1, q = -1;
        QVERIFY_THROWS_EXCEPTION(EConvertError, PickOperands(p, q));
        QCOMPARE(RandSeed, seed);
        QCOMPARE(Form1->Edit5->Text(), QStringLiteral("abc"));
        QCOMPARE(Form1->Edit1->Text(), QStringLiteral("3"));
        QCOMPARE(Form1->Edit4->Text(), QStringLiteral("+4"));
        try {
            Form1->Edit5->setText(QString());
            PickOperands(p, q);
        } catch (const EConvertError& e) {
            QCOMPARE(e.Message(), QStringLiteral("'' is not a valid integer value"));
        }
    }
};

VARDINO_TEST_MAIN(TestExercise)
#include "tst_exercise.moc"
