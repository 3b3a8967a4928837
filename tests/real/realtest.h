// Shared bits of the real-window tests: the program's path from the command
// line, and checks that report what was seen.
#pragma once

#include "harness.h"

#include <QCoreApplication>
#include <QTest>

namespace real {

// Set by REAL_TEST_MAIN from the first command-line argument.
inline QString &programPath()
{
    static QString path;
    return path;
}

inline bool isColour(const QColor &c, QRgb rgb) { return c.isValid() && (c.rgb() & 0xffffff) == (rgb & 0xffffff); }
inline QString hex(const QColor &c) { return c.isValid() ? c.name() : QStringLiteral("(off screen)"); }

// Pixels of colour rgb inside a client rectangle of a shot.
inline QList<QPoint> pixelsOf(const Program &p, const QImage &shot, const QRect &r, QRgb rgb)
{
    QList<QPoint> found;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (isColour(p.at(shot, x, y), rgb))
                found << QPoint(x, y);
    return found;
}

inline QString describe(const QList<QPoint> &pts)
{
    QStringList s;
    for (int i = 0; i < pts.size() && i < 5; ++i)
        s << QStringLiteral("(%1,%2)").arg(pts[i].x()).arg(pts[i].y());
    return QStringLiteral("%1 pixels, e.g. %2").arg(pts.size()).arg(s.join(' '));
}

} // namespace real

// The first argument is the program under test; the rest go to Qt Test.
#define REAL_TEST_MAIN(TestClass)                                                         \
    int main(int argc, char **argv)                                                       \
    {                                                                                     \
        if (argc < 2 || argv[1][0] == '-') {                                              \
            fprintf(stderr, "usage: %s /path/to/vardino [Qt Test options]\n", argv[0]);  \
            return 2;                                                                     \
        }                                                                                 \
        real::programPath() = QString::fromLocal8Bit(argv[1]);                            \
        argv[1] = argv[0];                                                                \
        int qtArgc = argc - 1;                                                            \
        QCoreApplication app(qtArgc, argv + 1);                                           \
        TestClass tc;                                                                     \
        return QTest::qExec(&tc, qtArgc, argv + 1);                                       \
    }
