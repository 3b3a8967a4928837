// The window's scale before Qt starts: the desktop's text size from the settings
// portal (Wayland), and the largest scale that fits the screen.
#include "platform/desktop/textscale.h"

#include "platform/desktop/portalsetting.h"

#include <QApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace textscale {

namespace {
QSize g_client;
QSize g_frame;

// The longest the first frame waits for the portal. A running portal answers in a
// few milliseconds; one that the bus has to start first takes some hundred here.
constexpr int kPortalTimeoutMs = 500;

// QT_SCALE_FACTOR as Qt reads it: 1 when unset or no positive number.
double UserScaleFactor()
{
    bool ok = false;
    const double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok && factor > 0 && std::isfinite(factor) ? factor : 1.0;
}

void SetQtScaleFactor(double factor) { qputenv("QT_SCALE_FACTOR", QByteArray::number(factor, 'g', 17)); }
} // namespace

void SetDesignedWindow(QSize client, QSize outer)
{
    g_client = client;
    g_frame = (outer - client).expandedTo(QSize(0, 0));
}

bool WaylandFirst(const QByteArray& qpaPlatform, bool waylandDisplaySet, const QByteArray& sessionType)
{
    if (!qpaPlatform.isEmpty())
        return qpaPlatform.split(';').constFirst().trimmed().startsWith("wayland");
    return waylandDisplaySet || sessionType == "wayland";
}

std::optional<double> Enlargement(double factor)
{
    if (!std::isfinite(factor) || factor <= 1.0 || factor > 3.0)
        return std::nullopt;
    return factor;
}

double FittingScale(double wanted, QSize client, QSize frame, QSize available)
{
    if (!(wanted > 1.0) || client.isEmpty())
        return wanted;
    // Qt may round the scaled size either way, by a pixel at most.
    const auto fits = [&](double scale) {
        return std::ceil(client.width() * scale) + 1 + frame.width() <= available.width() &&
               std::ceil(client.height() * scale) + 1 + frame.height() <= available.height();
    };
    if (fits(wanted))
        return wanted;
    double scale = std::min(double(available.width() - frame.width()) / client.width(),
                            double(available.height() - frame.height()) / client.height());
    // Step down until the rounded size fits too.
    for (int step = 0; step < 100 && scale > 1.0 && !fits(scale); ++step)
        scale -= 1.0 / 4096;
    return std::clamp(scale, 1.0, wanted);
}

double FullScreenScale(QSize client, QSize screen)
{
    if (client.isEmpty() || screen.isEmpty())
        return 1.0;
    return std::min(double(screen.width()) / client.width(), double(screen.height()) / client.height());
}

std::unique_ptr<QApplication> CreateApplication(int& argc, char** argv, bool onWayland)
{
    // Qt reads its scale factor when the application is made, and only then. On
    // X11 (also where no compositor answered and Qt goes on to X11), Xft.dpi
    // already carries the text size.
    double extra = 1.0;
    if (onWayland) {
        if (const std::optional<double> read =
                ReadPortalNumber("org.gnome.desktop.interface", "text-scaling-factor", kPortalTimeoutMs))
            extra = Enlargement(*read).value_or(1.0);
    }
    const double user = UserScaleFactor();
    if (extra != 1.0)
        SetQtScaleFactor(user * extra);
    auto app = std::make_unique<QApplication>(argc, argv);

    // Too large for the screen: made again at the largest scale that fits.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return app;
    const double total = screen->devicePixelRatio();
    const QSize available = (QSizeF(screen->availableGeometry().size()) * total).toSize();
    const double fit = FittingScale(total, g_client, g_frame, available);
    if (fit >= total)
        return app;
    app.reset();
    SetQtScaleFactor(user * extra * fit / total);
    return std::make_unique<QApplication>(argc, argv);
}

} // namespace textscale
