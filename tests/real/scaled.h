// The window at a scale as the tests expect it: the factor a full-screen window
// takes, and where the designed layout lands on the screen at it.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <algorithm>
#include <cmath>

namespace real {

// The factor and the scaled client's place in a window: in full screen the
// largest factor at which 740 x 325 fits, centred as Qt centres a rectangle in
// another (each half rounded down); a window at 1 is its own client.
struct Fit {
    double factor = 1.0;
    QPoint offset;
    Fit() = default;
    explicit Fit(QSize screen)
        : factor(std::min(screen.width() / 740.0, screen.height() / 325.0)),
          offset(screen.width() / 2 - at(740) / 2, screen.height() / 2 - at(325) / 2)
    {
    }
    int at(int designed) const { return int(std::lround(designed * factor)); }
    // A control's rectangle in the window from its designed bounds and those of
    // its parent (the client area when none), each edge scaled and rounded.
    QRect rect(const QRect& bounds, QPoint parent = {}) const
    {
        const QPoint origin = offset + QPoint(at(parent.x()), at(parent.y()));
        return QRect(origin + QPoint(at(bounds.x()), at(bounds.y())),
                     QSize(at(bounds.right() + 1) - at(bounds.x()), at(bounds.bottom() + 1) - at(bounds.y())));
    }
    // Where a point of the designed client area lands.
    QPoint point(QPoint designed) const { return offset + QPoint(at(designed.x()), at(designed.y())); }
};

} // namespace real
