// Switch access on a form: the frame.
#include "platform/switchaccess/scanframe.h"

#include <QPainter>

#include <algorithm>

namespace {
// The frame's rings, outside in: black, yellow, black. Whatever lies beneath (the
// red line, the grey face, a white field), one of the two colours stands out.
constexpr int kOuterRing = 2, kMiddleRing = 2, kInnerRing = 1;
constexpr int kFrameWidth = kOuterRing + kMiddleRing + kInnerRing;
const QColor kRingYellow(0xff, 0xff, 0x00);

// Fills the ring of the given width just inside r, black, with yellow along it
// clockwise from the top left corner for the share done (0 to 1): the ring
// fills as a press is held.
void PaintFilling(QPainter& painter, const QRect& r, int width, double done)
{
    const QRect top(r.left(), r.top(), r.width(), width), bottom(r.left(), r.bottom() - width + 1, r.width(), width);
    const QRect left(r.left(), r.top(), width, r.height()), right(r.right() - width + 1, r.top(), width, r.height());
    for (const QRect& side : {top, right, bottom, left})
        painter.fillRect(side, Qt::black);
    double length = done * 2.0 * (r.width() + r.height());
    auto take = [&](int side) {
        const int got = int(std::min<double>(length, side));
        length -= got;
        return got;
    };
    int n = take(r.width());
    painter.fillRect(QRect(r.left(), r.top(), n, width), kRingYellow);
    n = take(r.height());
    painter.fillRect(QRect(r.right() - width + 1, r.top(), width, n), kRingYellow);
    n = take(r.width());
    painter.fillRect(QRect(r.right() - n + 1, r.bottom() - width + 1, n, width), kRingYellow);
    n = take(r.height());
    painter.fillRect(QRect(r.left(), r.bottom() - n + 1, width, n), kRingYellow);
}
} // namespace

TScanFrame::TScanFrame(TForm* form) : QWidget(form->Client()), FForm(form)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(form, &TForm::ScaleChanged, this, [this] { Place(); });
}

void TScanFrame::Place() { setGeometry(FForm->ToScaled(FArea)); }

void TScanFrame::Frame(const QRect& area, const QString& name)
{
    FArea = area.adjusted(-kFrameWidth, -kFrameWidth, kFrameWidth, kFrameWidth);
    Place();
    setAccessibleName(name);
    raise();
    show();
}

void TScanFrame::SetProgress(std::optional<double> progress)
{
    if (progress == FProgress)
        return;
    FProgress = progress;
    update();
}

void TScanFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The rings in designed pixels, each as wide as the window's scale makes one.
    const double factor = FForm->Scale();
    if (factor != 1.0)
        painter.scale(factor, factor);
    QRect r(QPoint(0, 0), FArea.size());
    auto ring = [&](int width, QColor colour) {
        painter.fillRect(QRect(r.left(), r.top(), r.width(), width), colour);
        painter.fillRect(QRect(r.left(), r.bottom() - width + 1, r.width(), width), colour);
        painter.fillRect(QRect(r.left(), r.top(), width, r.height()), colour);
        painter.fillRect(QRect(r.right() - width + 1, r.top(), width, r.height()), colour);
        r.adjust(width, width, -width, -width);
    };
    ring(kOuterRing, Qt::black);
    if (FProgress) {
        PaintFilling(painter, r, kMiddleRing, *FProgress);
        r.adjust(kMiddleRing, kMiddleRing, -kMiddleRing, -kMiddleRing);
    } else {
        ring(kMiddleRing, kRingYellow);
    }
    ring(kInnerRing, Qt::black);
}
