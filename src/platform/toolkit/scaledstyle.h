#pragma once
// The desktop's style for a scaled window: Qt's style draws frames, bevels,
// indicators and texts in the widget's own pixels, so a control twice as large
// would get frames as thin as at 1 and an indicator as small. Drawn through this
// style, each control is drawn as the style draws it at its designed size on a
// screen of the factor's pixel ratio, as Qt itself draws on a screen that it
// scales (QT_SCALE_FACTOR); and what the style measures for the widget (its
// parts, its metrics) comes back at the factor.
#include <QProxyStyle>
#include <functional>

class TScaledStyle : public QProxyStyle {
public:
    // The application's style at factor.
    explicit TScaledStyle(double factor);

    double Factor() const { return FFactor; }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                      const QString& text, QPalette::ColorRole textRole) const override;

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option, const QPoint& pos,
                                     const QWidget* widget) const override;

private:
    // The style calls itself back while it draws or measures: only the outermost
    // call, the widget's own, is in the widget's pixels.
    class TDepth;
    QRect Designed(const QRect& r) const;
    QRect Scaled(const QRect& r) const;
    // A part measured in designed pixels back in the widget's: an edge the part
    // shares with the designed rectangle is the widget's own edge, so that the
    // rounding of the two ways never makes a frame where the style has none.
    QRect ScaledPart(const QRect& part, const QRect& designed, const QRect& widget) const;
    // Draws at the factor as the style draws on a screen of that pixel ratio:
    // draw paints designed pixels into a picture of that ratio, which goes onto
    // the painter pixel for pixel. On a painter merely scaled, the style would
    // enlarge the bevels it keeps as pictures, blurred. sharp: pictures the style
    // draws are enlarged pixel for pixel, never smoothed.
    void AtRatio(QPainter* painter, const QRect& designed, const std::function<void(QPainter*)>& draw,
                 bool sharp = false) const;

    double FFactor;
    mutable int FDepth = 0;
};
