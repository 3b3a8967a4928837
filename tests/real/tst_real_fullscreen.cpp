// Full screen on X11: the window manager's full-screen state, every control at
// the factor and centred as the accessibility bus and the screen show it, F11 out
// to the window as it was and in again; and on a screen whose factor is exactly 2,
// the same pixels as the window at QT_SCALE_FACTOR=2.
#include "realtest.h"
#include "scaled.h"

#include <QDir>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <QVersionNumber>
#include <cmath>

using namespace real;

namespace {
constexpr QRgb Yellow = 0xffff00; // the mascot's background, drawn transparent
constexpr QRgb Red = 0xff0000;

bool fullScreenState(const Desktop& desk, const Program& prog)
{
    const QByteArray state = run({"xprop", "-id", QString::number(prog.window()), "_NET_WM_STATE"}, desk.env(), 5000);
    return state.contains("_NET_WM_STATE_FULLSCREEN");
}

QImage mascotPicture() { return QImage(VARDINO_MASCOT_XPM).convertToFormat(QImage::Format_RGB32); }

// What differs on the screen from the mascot enlarged at the factor (each pixel the
// picture's under its centre, its yellow the window's ground), from the red of the
// line between two buttons, and from the window's colour around the client.
QString screenAmiss(const QImage& shot, const Fit& fit, QPoint client, QSize window)
{
    const QImage mascot = mascotPicture();
    const QColor ground = shot.pixelColor(client + fit.offset + QPoint(fit.at(100), fit.at(150)));
    const QRect drawn = fit.rect(QRect(8, 8, 83, 119)).translated(client);
    int unlike = 0;
    QString first;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const int sx = std::min(82, int((x + 0.5) * 83 / drawn.width()));
            const int sy = std::min(118, int((y + 0.5) * 119 / drawn.height()));
            const QRgb source = mascot.pixel(sx, sy) & 0xffffff;
            const QColor c = shot.pixelColor(drawn.topLeft() + QPoint(x, y));
            if (source == Yellow ? c != ground : (c.rgb() & 0xffffff) != source) {
                if (!unlike++)
                    first = QStringLiteral("%1,%2 %3").arg(x).arg(y).arg(hex(c));
            }
        }
    if (unlike)
        return QStringLiteral("%1 pixels of the mascot unlike the picture, first %2").arg(unlike).arg(first);
    // Between buttons 3 and 4 of the line: the panel's red.
    const QRect gap = fit.rect(QRect(8 + 32 * 3 + 26, 10, 5, 20), QPoint(8, 168)).translated(client);
    if (!isColour(shot.pixelColor(gap.center()), Red))
        return QStringLiteral("no red between 3 and 4 at %1,%2").arg(gap.center().x()).arg(gap.center().y());
    // Around the scaled client, the window's own colour.
    const QPoint corners[] = {client + QPoint(2, 2), client + QPoint(window.width() - 3, window.height() - 3)};
    for (const QPoint& p : corners)
        if (shot.pixelColor(p) != ground)
            return QStringLiteral("%1 at %2,%3 beside the client, not the window's %4")
                .arg(hex(shot.pixelColor(p)))
                .arg(p.x())
                .arg(p.y())
                .arg(hex(ground));
    return {};
}
} // namespace

class RealFullScreen : public QObject {
    Q_OBJECT
    Desktop desk;
    std::unique_ptr<Program> prog;

private slots:
    void initTestCase()
    {
        QVERIFY(!mascotPicture().isNull());
        const QString err = desk.start(1920, 1080);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        prog = std::make_unique<Program>(desk);
        prog->arguments = QStringList{QStringLiteral("--fullscreen")};
        const QString perr = prog->start(programPath());
        QVERIFY2(perr.isEmpty(), qPrintable(perr));
    }

    void cleanupTestCase()
    {
        const QString report = endRun(prog);
        desk.stop();
        QVERIFY2(report.isEmpty(), qPrintable("sanitizer report from the program:\n" + report));
    }

    // The window manager has the window full screen, and it covers the screen.
    void fullScreen()
    {
        QVERIFY(waitFor([&] { return fullScreenState(desk, *prog); }, ms(10000)));
        QVERIFY(waitFor([&] { return prog->locate() == QRect(0, 0, 1920, 1080); }, ms(10000)));
    }

    // The accessibility bus reports every button where the factor puts it, in the
    // client centred on the screen: what a magnifier or a flat review follows.
    void accessibleAtFactor()
    {
        const Fit fit(QSize(1920, 1080));
        QCOMPARE(fit.offset, QPoint(0, 119));
        QString amiss;
        QVERIFY2(waitFor([&] { return (amiss = buttonsAmiss(prog->tree(), fit, QPoint(0, 0))).isEmpty(); }, ms(10000)),
                 qPrintable(amiss));
    }

    // The screen shows the mascot enlarged pixel for pixel, the line's red at
    // the factor's place, and the window's colour around.
    void pixelsAtFactor()
    {
        QVERIFY(prog->move(1900, 20)); // the pointer off every control
        const Fit fit(QSize(1920, 1080));
        QString amiss = QStringLiteral("no screenshot");
        desk.waitForShot(
            [&](const QImage& shot) {
                return (amiss = screenAmiss(shot, fit, QPoint(0, 0), QSize(1920, 1080))).isEmpty();
            },
            ms(10000));
        QVERIFY2(amiss.isEmpty(), qPrintable(amiss));
    }

    // F11 gives back the window at 1, at the centred place it was given; moved,
    // and F11 in and out again, it comes back there.
    void f11OutAndIn()
    {
        QVERIFY(prog->activate());
        QVERIFY(desk.key(QStringLiteral("F11")));
        QVERIFY(waitFor([&] { return !fullScreenState(desk, *prog); }, ms(10000)));
        QRect client;
        QVERIFY(waitFor([&] { return (client = prog->locate()).size() == QSize(740, 325); }, ms(10000)));
        const Fit one(QSize(740, 325));
        QString amiss;
        QVERIFY2(
            waitFor([&] { return (amiss = buttonsAmiss(prog->tree(), one, client.topLeft())).isEmpty(); }, ms(10000)),
            qPrintable(amiss));
        // Centred as at start (the frame's own width aside).
        QVERIFY2(std::abs(client.center().x() - 960) <= 8 && std::abs(client.center().y() - 540) <= 16,
                 qPrintable(QStringLiteral("client at %1,%2").arg(client.x()).arg(client.y())));

        QVERIFY(desk.xdo({"windowmove", "--sync", QString::number(prog->window()), "100", "80"}));
        QRect moved;
        QVERIFY(waitFor([&] { return (moved = prog->locate()).topLeft() != client.topLeft(); }, ms(5000)));
        const QRect frame = prog->frame();
        QVERIFY(desk.key(QStringLiteral("F11")));
        QVERIFY(waitFor([&] { return fullScreenState(desk, *prog); }, ms(10000)));
        QVERIFY(waitFor([&] { return prog->locate() == QRect(0, 0, 1920, 1080); }, ms(10000)));
        QVERIFY2(waitFor([&] { return (amiss = buttonsAmiss(prog->tree(), Fit(QSize(1920, 1080)), {})).isEmpty(); },
                         ms(10000)),
                 qPrintable(amiss));
        QVERIFY(desk.key(QStringLiteral("F11")));
        QVERIFY(waitFor([&] { return !fullScreenState(desk, *prog); }, ms(10000)));
        QVERIFY2(waitFor([&] { return prog->locate() == moved && prog->frame() == frame; }, ms(10000)),
                 qPrintable(QStringLiteral("back at %1,%2 %3x%4, not %5,%6")
                                .arg(prog->locate().x())
                                .arg(prog->locate().y())
                                .arg(prog->locate().width())
                                .arg(prog->locate().height())
                                .arg(moved.x())
                                .arg(moved.y())));
    }

    // With the desktop's text size (Xft.dpi 144, Qt's ratio 1.5) the window's
    // factor is what fits the screen at that ratio, the two together 1920 / 740:
    // the window covers the screen, and the mascot has only its own colours.
    void withTheDesktopTextSize()
    {
        Desktop d;
        QString err = d.start(1920, 1080);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY2(!run({"xrdb", "-nocpp", "-merge"}, d.env(), 5000, &err, "Xft.dpi: 144\n").isNull(), qPrintable(err));
        auto p = std::make_unique<Program>(d);
        p->arguments = QStringList{QStringLiteral("--fullscreen")};
        err = p->start(programPath());
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY(waitFor([&] { return p->locate() == QRect(0, 0, 1920, 1080); }, ms(10000)));
        QVERIFY(p->move(1900, 20));
        // Placed in the window's pixels, then by Qt at 1.5: within a pixel of
        // where 1920 / 740 alone puts them. Every pixel of the mascot's place is
        // one of its colours or the window's ground: nothing blended.
        const Fit fit(QSize(1920, 1080));
        const QImage mascot = mascotPicture();
        QSet<QRgb> palette;
        for (int y = 0; y < mascot.height(); ++y)
            for (int x = 0; x < mascot.width(); ++x)
                palette.insert(mascot.pixel(x, y) & 0xffffff);
        QStringList stray;
        int drawn = 0;
        d.waitForShot(
            [&](const QImage& shot) {
                const QColor ground = shot.pixelColor(fit.point(QPoint(100, 150)));
                const QRect place = fit.rect(QRect(8, 8, 83, 119)).adjusted(-1, -1, 1, 1);
                stray.clear();
                drawn = 0;
                for (int y = place.top(); y <= place.bottom(); ++y)
                    for (int x = place.left(); x <= place.right(); ++x) {
                        const QColor c = shot.pixelColor(x, y);
                        if (c != ground && !palette.contains(c.rgb() & 0xffffff))
                            stray << QStringLiteral("%1,%2 %3").arg(x).arg(y).arg(hex(c));
                        drawn += c != ground;
                    }
                return stray.isEmpty() && drawn > place.width() * place.height() / 5;
            },
            ms(10000));
        const QString report = endRun(p);
        QVERIFY2(stray.isEmpty(), qPrintable(QStringLiteral("%1 blended pixels in the mascot, e.g. %2")
                                                 .arg(stray.size())
                                                 .arg(stray.mid(0, 5).join("; "))));
        QVERIFY2(drawn > 0, "no mascot drawn");
        QVERIFY2(report.isEmpty(), qPrintable("sanitizer report from the program:\n" + report));
    }

    // On a screen whose factor is exactly 2, the full-screen client shows what
    // the window shows at QT_SCALE_FACTOR=2, pixel for pixel.
    void sameAsTwiceScaled()
    {
        auto shoot = [](QSize screen, const QStringList& args, const QStringList& env, QImage* client) {
            Desktop d;
            QString err = d.start(screen.width(), screen.height());
            if (!err.isEmpty())
                return err;
            auto p = std::make_unique<Program>(d);
            p->arguments = args;
            err = p->start(programPath(), Audio::Dummy, env);
            if (!err.isEmpty())
                return err;
            const QRect where = p->locate();
            const QPoint origin = where.topLeft() + (args.isEmpty() ? QPoint() : Fit(where.size()).offset);
            // The highest number 0 draws 0 + 0, the same exercise in both; the
            // focus goes back to the line, the pointer onto the window's ground.
            const QPoint field = origin + QPoint(2 * (512 + 24 + 20), 2 * (8 + 16 + 12));
            d.xdo({"mousemove", QString::number(field.x()), QString::number(field.y()), "click", "1"});
            d.key(QStringLiteral("ctrl+a"));
            d.type(QStringLiteral("0"));
            d.key(QStringLiteral("Tab"));
            d.xdo({"mousemove", QString::number(origin.x() + 200), QString::number(origin.y() + 300)});
            QThread::msleep(1500);
            *client = d.shot().copy(QRect(origin, QSize(1480, 650)));
            endRun(p);
            return QString();
        };
        QImage full, twice;
        QString err = shoot(QSize(1480, 650), {QStringLiteral("--fullscreen")}, {}, &full);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        err = shoot(QSize(1920, 1080), {}, {QStringLiteral("QT_SCALE_FACTOR=2")}, &twice);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        // A field draws its text itself, in the scaled font rather than the
        // designed one on a screen of ratio 2: the glyphs differ by a few pixels
        // at their edges. Qt 6.4's style keeps a push button's bevel as a picture
        // made at the application's own pixel ratio, 1 here, which the scaled
        // window enlarges pixel for pixel; Qt 6.8's makes it at the ratio of the
        // picture it is drawn on, and there the buttons are the same too.
        QList<QPair<QString, QRect>> styled = {{QStringLiteral("ENTRATA's field"), QRect(272, 56, 81, 32)},
                                               {QStringLiteral("right answers"), QRect(632, 72, 41, 24)},
                                               {QStringLiteral("wrong answers"), QRect(688, 72, 41, 24)},
                                               {QStringLiteral("highest number"), QRect(536, 24, 57, 24)}};
        if (QLibraryInfo::version() < QVersionNumber(6, 8))
            styled += {{QStringLiteral("button 0"), QRect(16, 176, 25, 25)},
                       {QStringLiteral("button 1 as far as the line shows it"), QRect(48, 176, 2, 25)},
                       {QStringLiteral("Azzera"), QRect(632, 104, 97, 25)},
                       {QStringLiteral("Chiudi"), QRect(672, 288, 65, 33)}};
        QStringList within;
        QList<QPoint> elsewhere;
        for (int y = 0; y < 650; ++y)
            for (int x = 0; x < 1480; ++x)
                if (full.pixel(x, y) != twice.pixel(x, y)) {
                    const auto in = std::find_if(styled.begin(), styled.end(), [&](const auto& named) {
                        return QRect(named.second.topLeft() * 2, named.second.size() * 2).contains(x, y);
                    });
                    if (in == styled.end())
                        elsewhere << QPoint(x, y);
                }
        for (const auto& [name, r] : styled) {
            int differ = 0;
            const QRect at2(r.topLeft() * 2, r.size() * 2);
            for (int y = at2.top(); y <= at2.bottom(); ++y)
                for (int x = at2.left(); x <= at2.right(); ++x)
                    differ += full.pixel(x, y) != twice.pixel(x, y);
            within << QStringLiteral("%1 %2 of %3").arg(name).arg(differ).arg(at2.width() * at2.height());
        }
        qInfo().noquote() << "pixels unlike the window at 2x:" << within.join(", ");
        if (!elsewhere.isEmpty()) {
            full.save(QDir::temp().filePath("fullscreen-at-2.png"));
            twice.save(QDir::temp().filePath("window-at-2.png"));
        }
        QVERIFY2(elsewhere.isEmpty(), qPrintable("elsewhere: " + describe(elsewhere)));
    }
};

REAL_TEST_MAIN(RealFullScreen)
#include "tst_real_fullscreen.moc"
