// The window's scale before Qt starts: the desktop's text size from the settings
// portal (Wayland), and the largest scale that fits the screen.
#include "platform/desktop/textscale.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <dbus/dbus.h>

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

// One method call with the time left; the reply, or null (its error in *error).
DBusMessage* Call(DBusConnection* connection, DBusMessage* message, const QElapsedTimer& clock, int timeoutMs,
                  DBusError* error)
{
    if (!message)
        return nullptr;
    const qint64 left = timeoutMs - clock.elapsed();
    DBusMessage* reply = nullptr;
    if (left > 0)
        reply = dbus_connection_send_with_reply_and_block(connection, message, int(left), error);
    dbus_message_unref(message);
    return reply;
}

// The double in a reply, inside one variant (ReadOne) or a variant in a variant (Read).
std::optional<double> DoubleInReply(DBusMessage* reply)
{
    DBusMessageIter level;
    if (!dbus_message_iter_init(reply, &level))
        return std::nullopt;
    for (int depth = 0; depth < 3 && dbus_message_iter_get_arg_type(&level) == DBUS_TYPE_VARIANT; ++depth) {
        DBusMessageIter inner;
        dbus_message_iter_recurse(&level, &inner);
        level = inner;
    }
    if (dbus_message_iter_get_arg_type(&level) != DBUS_TYPE_DOUBLE)
        return std::nullopt;
    double value = 0;
    dbus_message_iter_get_basic(&level, &value);
    return value;
}
} // namespace

QByteArray SessionBusAddress()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address.startsWith("autolaunch:") ? QByteArray() : address;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return {};
    char* escaped = dbus_address_escape_value(QFile::encodeName(runtime + QStringLiteral("/bus")).constData());
    if (!escaped)
        return {};
    const QByteArray result = "unix:path=" + QByteArray(escaped);
    dbus_free(escaped);
    return result;
}

DBusMessage* SettingsCall(const char* method, const char* nameSpace, const char* key)
{
    DBusMessage* message = dbus_message_new_method_call(
        "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", method);
    if (message &&
        !dbus_message_append_args(message, DBUS_TYPE_STRING, &nameSpace, DBUS_TYPE_STRING, &key, DBUS_TYPE_INVALID)) {
        dbus_message_unref(message);
        return nullptr;
    }
    return message;
}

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

std::optional<double> PortalTextScalingFactor(int timeoutMs)
{
    const QByteArray address = SessionBusAddress();
    if (address.isEmpty())
        return std::nullopt;
    QElapsedTimer clock;
    clock.start();
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.constData(), &error);
    if (!connection) {
        dbus_error_free(&error);
        return std::nullopt;
    }
    dbus_connection_set_exit_on_disconnect(connection, FALSE);

    std::optional<double> factor;
    // The bus takes messages only after Hello; sent here rather than through
    // dbus_bus_register, whose wait has no time-out of ours.
    DBusMessage* hello =
        Call(connection, dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"),
             clock, timeoutMs, &error);
    if (hello) {
        dbus_message_unref(hello);
        const char* nameSpace = "org.gnome.desktop.interface";
        const char* key = "text-scaling-factor";
        DBusMessage* reply = Call(connection, SettingsCall("ReadOne", nameSpace, key), clock, timeoutMs, &error);
        // Portals before version 2 of the interface know Read alone.
        if (!reply && dbus_error_has_name(&error, DBUS_ERROR_UNKNOWN_METHOD)) {
            dbus_error_free(&error);
            reply = Call(connection, SettingsCall("Read", nameSpace, key), clock, timeoutMs, &error);
        }
        if (reply) {
            factor = DoubleInReply(reply);
            dbus_message_unref(reply);
        }
    }
    dbus_error_free(&error);
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return factor;
}

std::unique_ptr<QApplication> CreateApplication(int& argc, char** argv, bool onWayland)
{
    // Qt reads its scale factor when the application is made, and only then. On
    // X11 (also where no compositor answered and Qt goes on to X11), Xft.dpi
    // already carries the text size.
    double extra = 1.0;
    if (onWayland) {
        if (const std::optional<double> read = PortalTextScalingFactor(kPortalTimeoutMs))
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
