// The application's style at the window's scale: the options and fonts handed to
// the style in designed pixels, its drawing made on a picture of the factor's pixel
// ratio, what it measures scaled back.
#include "platform/toolkit/scaledstyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>
#include <cmath>
#include <functional>

// Each overridden style call first checks a shared nesting counter. At zero the call comes from
// outside: its rectangle, font metrics and sizes are divided by the factor, and the base style
// works on that copy. Drawing goes through a picture that is then copied onto the widget's
// painter; measured rectangles are multiplied back. While such a call runs the counter is above
// zero, so the calls the base style makes back into this object pass straight through, already in
// designed pixels. Without that, they would be converted a second time.
class TScaledStyle::TDepth {
public:
    // Counts by reference, so the style's const methods can use it on their mutable counter. The
    // destructor takes the count back on every way out of the block, early returns included.
    explicit TDepth(int& depth) : FDepth(depth) { ++FDepth; }
    ~TDepth() { --FDepth; }
    // A copy would decrement the counter a second time when destroyed.
    TDepth(const TDepth&) = delete;
    TDepth& operator=(const TDepth&) = delete;

private:
    int& FDepth;
};

namespace {
// A font sized in points reports a pixel size of -1, so it is divided in points instead. The lower
// bound of 1 is there because Qt refuses a pixel size of 0. A 17 pixel font at 1.5 becomes 11.
QFont Descaled(const QFont& font, double factor)
{
    QFont designed = font;
    if (font.pixelSize() > 0)
        designed.setPixelSize(std::max(1, int(std::lround(font.pixelSize() / factor))));
    else
        designed.setPointSizeF(font.pointSizeF() / factor);
    return designed;
}

int Down(int value, double factor) { return int(std::lround(value / factor)); }

// Calls use with a copy of option in designed pixels, for the kinds of option the
// window's controls hand the style; any other kind is drawn and measured as it
// comes (a copy of its base would lose what the style reads from it), and use
// is then not called: returns false.
template <class Use>
bool WithDesigned(const QStyleOption* option, const QFont& font, double factor, const QRect& designed, Use&& use)
{
    // Text is measured through the option's metrics, so they must come from the reduced font; the
    // widget's own would give widths in widget pixels against a designed rectangle.
    const auto common = [&](QStyleOption& copy) {
        copy.rect = designed;
        copy.fontMetrics = QFontMetrics(Descaled(font, factor));
    };
    if (!option)
        return false;
    // The type tag decides which full structure is copied. The copy lives only until use returns,
    // so use must not keep the pointer.
    switch (option->type) {
    case QStyleOption::SO_Default: {
        QStyleOption copy(*option);
        common(copy);
        use(&copy);
        return true;
    }
    case QStyleOption::SO_FocusRect: {
        QStyleOptionFocusRect copy(*static_cast<const QStyleOptionFocusRect*>(option));
        common(copy);
        use(&copy);
        return true;
    }
    case QStyleOption::SO_Button: {
        QStyleOptionButton copy(*static_cast<const QStyleOptionButton*>(option));
        common(copy);
        copy.iconSize = QSize(Down(copy.iconSize.width(), factor), Down(copy.iconSize.height(), factor));
        use(&copy);
        return true;
    }
    case QStyleOption::SO_Frame: {
        QStyleOptionFrame copy(*static_cast<const QStyleOptionFrame*>(option));
        common(copy);
        // Line widths arrive in widget pixels: 2 at factor 2 goes back to 1, and the picture's
        // ratio makes it 2 again. Left alone, it would be enlarged twice.
        copy.lineWidth = Down(copy.lineWidth, factor);
        copy.midLineWidth = Down(copy.midLineWidth, factor);
        use(&copy);
        return true;
    }
    case QStyleOption::SO_GroupBox: {
        QStyleOptionGroupBox copy(*static_cast<const QStyleOptionGroupBox*>(option));
        common(copy);
        copy.lineWidth = Down(copy.lineWidth, factor);
        copy.midLineWidth = Down(copy.midLineWidth, factor);
        use(&copy);
        return true;
    }
    default:
        return false;
    }
}

// Measuring calls get no painter to take a font from, so the widget's is used, or the
// application's when there is no widget.
QFont WidgetFont(const QWidget* widget) { return widget ? widget->font() : QApplication::font(); }
} // namespace

// A fresh style of the same name is created because QProxyStyle takes ownership of its base; the
// application's own style object must not be handed over. An application object has to exist by
// then.
TScaledStyle::TScaledStyle(double factor)
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name())), FFactor(factor)
{
}

QRect TScaledStyle::Designed(const QRect& r) const
{
    // The two edges are rounded, not the width, so neighbours keep touching. At 1.5, the spans 0
    // to 2 and 2 to 4 become 0 to 1 and 1 to 3; rounding each width alone would give 1 and 1.
    const int left = Down(r.x(), FFactor), top = Down(r.y(), FFactor);
    return QRect(left, top, Down(r.x() + r.width(), FFactor) - left, Down(r.y() + r.height(), FFactor) - top);
}

QRect TScaledStyle::Scaled(const QRect& r) const
{
    const auto up = [this](int x) { return int(std::lround(x * FFactor)); };
    const int left = up(r.x()), top = up(r.y());
    return QRect(left, top, up(r.x() + r.width()) - left, up(r.y() + r.height()) - top);
}

QRect TScaledStyle::ScaledPart(const QRect& part, const QRect& designed, const QRect& widget) const
{
    // At 1.5 a widget 25 wide is designed as 17, and a part filling it scales back to 26. Its
    // right edge coincides with the designed one, so it is set to the widget's and the part is 25
    // again.
    QRect scaled = Scaled(part);
    if (part.left() == designed.left())
        scaled.setLeft(widget.left());
    if (part.top() == designed.top())
        scaled.setTop(widget.top());
    if (part.right() == designed.right())
        scaled.setRight(widget.right());
    if (part.bottom() == designed.bottom())
        scaled.setBottom(widget.bottom());
    return scaled;
}

void TScaledStyle::AtRatio(QPainter* painter, const QRect& designed, const std::function<void(QPainter*)>& draw,
                           bool sharp) const
{
    // From designed pixels to the widget's, and the picture's own transform that
    // makes the same mapping at its pixel ratio.
    const QTransform toWidget = QTransform::fromScale(FFactor, FFactor) * painter->worldTransform();
    // The target is in the painter's untransformed coordinates, widened to whole pixels. Its size
    // limits the picture, so anything drawn beyond the designed rectangle is cut off.
    const QRect target = toWidget.mapRect(QRectF(designed)).toAlignedRect();
    if (target.isEmpty())
        return;
    QImage picture(target.size(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(FFactor);
    // A new QImage holds undefined pixels; cleared, it lets the widget's background show wherever
    // the style paints nothing.
    picture.fill(Qt::transparent);
    {
        QPainter inner(&picture);
        inner.setRenderHints(painter->renderHints());
        // A painter on a picture lays out in no direction of its own; the style
        // aligns a button's text by comparing the painter's direction to the
        // button's, so it takes the widget painter's.
        inner.setLayoutDirection(painter->layoutDirection());
        // Must follow the copying of the hints above, which could switch smoothing back on.
        if (sharp)
            inner.setRenderHint(QPainter::SmoothPixmapTransform, false);
        inner.setFont(Descaled(painter->font(), FFactor));
        inner.setPen(painter->pen());
        inner.setBrush(painter->brush());
        // The picture's ratio multiplies by the factor once more, hence the final division. At
        // factor 2 with a target starting at 8, designed 10 maps to 20, then 12, then 6, and lands
        // on picture pixel 12.
        inner.setWorldTransform(toWidget * QTransform::fromTranslate(-target.x(), -target.y()) *
                                QTransform::fromScale(1 / FFactor, 1 / FFactor));
        draw(&inner);
    }
    // The inner painter has ended here. With a ratio of 1 each picture pixel covers one unit; the
    // transform is reset because the target has already been mapped through it.
    picture.setDevicePixelRatio(1);
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->drawImage(target.topLeft(), picture);
    painter->restore();
}

void TScaledStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    // The option's rectangle is read below, so a null option goes directly to the base style.
    if (FDepth == 0 && option) {
        TDepth depth(FDepth);
        const auto draw = [&](const QStyleOption* designed) {
            AtRatio(painter, designed->rect,
                    [&](QPainter* inner) { QProxyStyle::drawPrimitive(element, designed, inner, widget); });
        };
        if (WithDesigned(option, painter->font(), FFactor, Designed(option->rect), draw))
            return;
    }
    // For an option kind that was not copied, the counter is already back at zero here. The base
    // style's own calls back into this object are therefore converted one by one.
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void TScaledStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    if (FDepth == 0 && option) {
        TDepth depth(FDepth);
        const auto draw = [&](const QStyleOption* designed) {
            // A push button's bevel comes as a picture at the application's pixel
            // ratio: enlarged pixel for pixel, it stays sharp.
            AtRatio(
                painter, designed->rect,
                [&](QPainter* inner) { QProxyStyle::drawControl(element, designed, inner, widget); },
                element == CE_PushButton);
        };
        if (WithDesigned(option, painter->font(), FFactor, Designed(option->rect), draw))
            return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void TScaledStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                      const QWidget* widget) const
{
    if (FDepth == 0 && option) {
        TDepth depth(FDepth);
        const auto draw = [&](const QStyleOption* designed) {
            AtRatio(painter, designed->rect, [&](QPainter* inner) {
                // The cast back holds because the group box, the one complex kind WithDesigned
                // copies, is copied as its full type.
                QProxyStyle::drawComplexControl(control, static_cast<const QStyleOptionComplex*>(designed), inner,
                                                widget);
            });
        };
        if (WithDesigned(option, painter->font(), FFactor, Designed(option->rect), draw))
            return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void TScaledStyle::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                                const QString& text, QPalette::ColorRole textRole) const
{
    // There is no option to copy, so every outermost call is converted; the reduced font comes
    // from the painter AtRatio sets up.
    if (FDepth == 0) {
        TDepth depth(FDepth);
        const QRect designed = Designed(rect);
        AtRatio(painter, designed, [&](QPainter* inner) {
            QProxyStyle::drawItemText(inner, designed, flags, palette, enabled, text, textRole);
        });
        return;
    }
    QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
}

int TScaledStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    const int value = QProxyStyle::pixelMetric(metric, option, widget);
    // A metric of 13 at 1.5 is 20 for a caller outside, but stays 13 for the style asking during
    // its own drawing or measuring, where lengths are designed pixels.
    return FDepth == 0 ? int(std::lround(value * FFactor)) : value;
}

QRect TScaledStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    if (FDepth == 0 && option) {
        TDepth depth(FDepth);
        QRect result;
        const auto measure = [&](const QStyleOption* designed) {
            result = QProxyStyle::subElementRect(element, designed, widget);
        };
        const QRect designed = Designed(option->rect);
        // The designed rectangle is passed along with the result so that ScaledPart can tell which
        // edges the two share.
        if (WithDesigned(option, WidgetFont(widget), FFactor, designed, measure))
            return ScaledPart(result, designed, option->rect);
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

QRect TScaledStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                   const QWidget* widget) const
{
    if (FDepth == 0 && option) {
        TDepth depth(FDepth);
        QRect result;
        const auto measure = [&](const QStyleOption* designed) {
            result =
                QProxyStyle::subControlRect(control, static_cast<const QStyleOptionComplex*>(designed), sub, widget);
        };
        const QRect designed = Designed(option->rect);
        if (WithDesigned(option, WidgetFont(widget), FFactor, designed, measure))
            return ScaledPart(result, designed, option->rect);
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}

QStyle::SubControl TScaledStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                       const QPoint& pos, const QWidget* widget) const
{
    if (FDepth == 0 && option) {
        TDepth depth(FDepth);
        SubControl result = SC_None;
        // The point is reduced like the rectangle, so both are compared in designed pixels. The
        // answer names a part and needs no scaling back.
        const QPoint designedPos(Down(pos.x(), FFactor), Down(pos.y(), FFactor));
        const auto test = [&](const QStyleOption* designed) {
            result = QProxyStyle::hitTestComplexControl(control, static_cast<const QStyleOptionComplex*>(designed),
                                                        designedPos, widget);
        };
        if (WithDesigned(option, WidgetFont(widget), FFactor, Designed(option->rect), test))
            return result;
    }
    return QProxyStyle::hitTestComplexControl(control, option, pos, widget);
}
