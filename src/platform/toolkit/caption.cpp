// The caption widget: its words painted dark on light inside a dark frame, sized to them.
#include "platform/toolkit/caption.h"

#include "platform/toolkit/layout.h"

#include <QPainter>

namespace {
constexpr int kFrame = 2;   // the dark frame's width
constexpr int kPadding = 8; // between the frame and the text, left and right
} // namespace

TCaption::TCaption(QWidget* parent, int pixelSize, int height) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFont(MakeFont(TFont{pixelSize, true, clBlack}));
    resize(0, height);
    hide();
}

void TCaption::SetText(const QString& text)
{
    FText = text;
    resize(fontMetrics().horizontalAdvance(text) + 2 * (kFrame + kPadding), height());
    update();
}

void TCaption::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = rect();
    painter.fillRect(r, Qt::black);
    painter.fillRect(r.adjusted(kFrame, kFrame, -kFrame, -kFrame), Qt::white);
    painter.setPen(Qt::black);
    painter.drawText(r, Qt::AlignCenter, FText);
}
