// Switch scanning as the tests see it: the option they scan with, and the offers
// read from the accessibility bus, where the frame carries the words said for it
// ("da 5 a 9", "7").
#pragma once

#include "harness.h"

#include <QRegularExpression>

namespace real {

// The step the tests scan with: short, yet long enough that a press made on
// seeing an offer lands on it on a busy machine; a second in the release build,
// as many as the sanitizer build is slower there (reading the offer is slower too).
inline QString scanOption() { return QStringLiteral("--scan=%1").arg(slowdown()); }

inline const QRegularExpression kGroup{QStringLiteral("^da (\\d+) a (\\d+)$")};
inline const QRegularExpression kNumber{QStringLiteral("^\\d+$")};

// Whether n is the frame that offers a group or a number.
inline bool isOffer(const Node& n)
{
    return n.showing() && n.role != "push button" && n.role != "text" &&
           (kGroup.match(n.name).hasMatch() || kNumber.match(n.name).hasMatch());
}

// Whether the offer is n itself or a group that holds n.
inline bool holds(const QString& offer, int n)
{
    const QRegularExpressionMatch g = kGroup.match(offer);
    if (g.hasMatch())
        return g.captured(1).toInt() <= n && n <= g.captured(2).toInt();
    return offer == QString::number(n);
}

} // namespace real
