// The caption widget: its words painted dark on light inside a dark frame, sized to them.
#include "platform/toolkit/caption.h"

#include "platform/toolkit/layout.h"

#include <QPainter>
#include <cmath>

namespace {
constexpr int kFrame = 2;   // the dark frame's width
constexpr int kPadding = 8; // between the frame and the text, left and right
} // namespace

TCaption::TCaption(QWidget* parent, int pixelSize, int height) : TControlOf(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    SetDesignedFont(MakeFont(TFont{pixelSize, true, clBlack}));
    SetBounds(QRect(0, 0, 0, height));
    hide();
}

void TCaption::SetText(const QString& text)
{
    FText = text;
    const int advance = QFontMetrics(*DesignedFont()).horizontalAdvance(text);
    SetBounds(QRect(Bounds().topLeft(), QSize(advance + 2 * (kFrame + kPadding), Height())));
    update();
}

void TCaption::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = rect();
    // The frame as wide as the scale makes its designed pixels; the text in the
    // scaled font, centred.
    const int frame = int(std::lround(kFrame * Scale()));
    painter.fillRect(r, Qt::black);
    painter.fillRect(r.adjusted(frame, frame, -frame, -frame), Qt::white);
    painter.setPen(Qt::black);
    painter.drawText(r, Qt::AlignCenter, FText);
}
