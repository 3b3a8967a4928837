// The window at a scale as the tests expect it: the factor a full-screen window
// takes, and where the designed layout lands on the screen at it.
#pragma once

#include "harness.h"

#include <QMap>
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

// What differs between the number buttons' and Chiudi's rectangles on the
// accessibility bus (a tree read from it) and where the factor puts them, with
// client the window's place on the screen; empty when none. A screen magnifier
// or a flat review follows these rectangles.
inline QString buttonsAmiss(const Node& tree, const Fit& fit, QPoint client)
{
    QMap<QString, QRect> seen;
    std::function<void(const Node&)> walk = [&](const Node& n) {
        if (n.role == "push button" && n.showing())
            seen.insert(n.name, n.extents);
        for (const Node& c : n.children)
            walk(c);
    };
    walk(tree);
    QStringList amiss;
    const QPoint line(8, 168);
    for (int n = 0; n <= 20; ++n) {
        const QRect want = fit.rect(QRect(8 + 32 * n, 8, 25, 25), line).translated(client);
        const QRect got = seen.value(QString::number(n));
        if (got != want)
            amiss << QStringLiteral("%1 at %2,%3 %4x%5, not %6,%7 %8x%9")
                         .arg(n)
                         .arg(got.x())
                         .arg(got.y())
                         .arg(got.width())
                         .arg(got.height())
                         .arg(want.x())
                         .arg(want.y())
                         .arg(want.width())
                         .arg(want.height());
    }
    const QRect close = fit.rect(QRect(672, 288, 65, 33)).translated(client);
    if (seen.value(QStringLiteral("Chiudi")) != close)
        amiss << QStringLiteral("Chiudi elsewhere");
    return amiss.join("; ");
}

} // namespace real
