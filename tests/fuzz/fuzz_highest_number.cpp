// The highest-number field fed arbitrary text through the window (offscreen): either
// typed key by key into the focused field or written whole, as a paste does. After
// every change the window must be where the rules put it, read back from the window:
//   - text that is no integer (by the independent model) changes nothing else: the
//     line, the arrowhead and the exercise stay;
//   - an integer m leaves m in the field, or "20" when m is above 20; the line is
//     32*m + 42 wide (none below zero) with the arrowhead at 32*m + 50, and a new
//     exercise within max(m, 0) for the chosen operation is shown in its text form;
//   - no error box is shown: the field's handler reports nothing.
// The first input byte chooses the operation and the way of feeding; the rest is
// UTF-16 text (little-endian code units).
#include "integer_model.h"
#include "platform/toolkit/application.h"
#include "vardino/unit1.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
struct Window {
    QString highest, first, second;
    int lineWidth, arrowheadLeft;
    bool operator==(const Window&) const = default;
};

Window Read()
{
    return {Form1->Edit5->Text(), Form1->Edit1->Text(), Form1->Edit4->Text(), Form1->Panel1->Width(),
            Form1->Image3->Left()};
}

[[noreturn]] void Fail(const QString& input, const Window& before, const Window& after, const char* rule)
{
    auto show = [](const Window& w) {
        return QStringLiteral("field '%1', exercise %2 %3, line %4, arrowhead %5")
            .arg(w.highest, w.first, w.second)
            .arg(w.lineWidth)
            .arg(w.arrowheadLeft);
    };
    std::fprintf(stderr, "highest number '%s': %s\n  before: %s\n  after:  %s\n", qPrintable(input), rule,
                 qPrintable(show(before)), qPrintable(show(after)));
    std::abort();
}

int Clamped(std::int64_t v) { return int(std::clamp<std::int64_t>(v, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)); }

std::optional<std::int32_t> Value(const QString& text) { return model::Integer(text.toStdU16String()); }

// Checks the window after one change by the pupil. typed is the text the change
// left before the field's handler ran (the last one the field reported, since a
// nested rewrite to 20 reports first); none when the field did not change at all.
void Check(const std::optional<QString>& typed, const QString& input, const Window& before, bool addition)
{
    const Window after = Read();
    if (QApplication::activeModalWidget())
        Fail(input, before, after, "a message box is showing");
    if (!typed) { // no change: no handler ran
        if (after != before)
            Fail(input, before, after, "an unchanged field changed the window");
        return;
    }
    const std::optional<std::int32_t> m = Value(*typed);
    if (!m) {
        Window expected = before;
        expected.highest = *typed;
        if (after != expected)
            Fail(input, before, after, "text that is no integer changed more than the field");
        return;
    }
    const std::int32_t highest = std::min(*m, 20);
    if (after.highest != (*m > 20 ? QStringLiteral("20") : *typed))
        Fail(input, before, after, "the field does not hold what was typed, or 20");
    if (after.lineWidth != Clamped(std::max<std::int64_t>(32 * std::int64_t(highest) + 42, 0)) ||
        after.arrowheadLeft != Clamped(32 * std::int64_t(highest) + 50))
        Fail(input, before, after, "the line or the arrowhead is not where the highest number puts it");
    const std::optional<std::int32_t> p = Value(after.first), q = Value(after.second);
    if (!p || !q)
        Fail(input, before, after, "the exercise is not two integers");
    const std::int32_t limit = std::max(highest, 0);
    const bool inRange = addition ? *p >= 0 && *q >= 0 && *p + *q <= limit && (limit == 0 || (*p < limit && *q < limit))
                                  : *p >= 0 && *q <= 0 && *p + *q >= 0 && (limit == 0 || *p < limit);
    if (!inRange)
        Fail(input, before, after, "the exercise lies outside the highest number's range");
    const QString sign = *q > 0 ? QStringLiteral("+") : *q < 0 ? QStringLiteral("-") : QString();
    if (after.first != QString::number(*p) || after.second != sign + QString::number(std::abs(std::int64_t(*q))))
        Fail(input, before, after, "the exercise is not in its text form");
}

// The texts the field reports while it is being changed.
struct Changes : QObject {
    QStringList Seen;
    Changes()
    {
        connect(Form1->Edit5, &QLineEdit::textChanged, this, [this](const QString& t) { Seen << t; });
    }
    std::optional<QString> Typed() const { return Seen.isEmpty() ? std::nullopt : std::optional(Seen.back()); }
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Kept to the end: libFuzzer leaves through exit(), after Qt's own globals are gone.
    new TApplication;
    Application->Initialize();
    Application->CreateForm(Form1);
    Form1->show();
    (void)argc;
    (void)argv;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool addition = (data[0] & 1) == 0;
    const bool typed = (data[0] & 2) == 0;
    std::u16string units((size - 1) / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = char16_t(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
    // The units as they are: QString::fromUtf16 would read a leading U+FEFF or U+FFFE as a
    // byte-order mark, drop it and even swap the bytes of the rest.
    const QString text(reinterpret_cast<const QChar*>(units.data()), qsizetype(units.size()));

    // Every input starts from the window as the program starts it, with the operation chosen.
    Form1->Edit5->SetText(QStringLiteral("20"));
    Form1->RadioButton1->SetChecked(addition);
    Form1->RadioButton2->SetChecked(!addition);
    if (QApplication::activeModalWidget())
        Fail(text, Read(), Read(), "a message box is showing before the input");

    if (!typed) {
        const Window before = Read();
        Changes changes;
        Form1->Edit5->SetText(text);
        Check(changes.Typed(), text, before, addition);
        return 0;
    }
    // Typed over the whole field, selected as Tab leaves it; a key that edits
    // nothing leaves the text as it was.
    Form1->Edit5->setFocus(Qt::TabFocusReason);
    Form1->Edit5->selectAll();
    for (QChar c : text) {
        const Window before = Read();
        Changes changes;
        QTest::sendKeyEvent(QTest::KeyAction::Click, Form1->Edit5, Qt::Key_unknown, QString(c), Qt::NoModifier);
        Check(changes.Typed(), text, before, addition);
    }
    return 0;
}
