// The desktop's settings portal: its bus, its questions and the values in its
// answers, read waiting before Qt starts and followed from the event loop after.
#include "platform/desktop/portalsetting.h"

#include "platform/desktop/busconnection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <dbus/dbus.h>

namespace {
const char* const kPortal = "org.freedesktop.portal.Desktop";
const char* const kPortalPath = "/org/freedesktop/portal/desktop";
const char* const kSettings = "org.freedesktop.portal.Settings";

// The session bus's address, without starting a bus of its own ("autolaunch:"):
// DBUS_SESSION_BUS_ADDRESS, or the bus under XDG_RUNTIME_DIR; empty for none.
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

// A call of the settings portal's method (ReadOne or Read) for nameSpace's key;
// null when it cannot be made.
DBusMessage* SettingsCall(const char* method, const char* nameSpace, const char* key)
{
    DBusMessage* message = dbus_message_new_method_call(kPortal, kPortalPath, kSettings, method);
    if (message &&
        !dbus_message_append_args(message, DBUS_TYPE_STRING, &nameSpace, DBUS_TYPE_STRING, &key, DBUS_TYPE_INVALID)) {
        dbus_message_unref(message);
        return nullptr;
    }
    return message;
}

// The value of basic type at level, inside as many as three variants (ReadOne
// answers one, Read a variant in a variant); false when it holds none.
bool ValueAt(DBusMessageIter level, int type, void* value)
{
    for (int depth = 0; depth < 3 && dbus_message_iter_get_arg_type(&level) == DBUS_TYPE_VARIANT; ++depth) {
        DBusMessageIter inner;
        dbus_message_iter_recurse(&level, &inner);
        level = inner;
    }
    if (dbus_message_iter_get_arg_type(&level) != type)
        return false;
    dbus_message_iter_get_basic(&level, value);
    return true;
}

// The value of basic type in a reply's first argument.
bool ValueInReply(DBusMessage* reply, int type, void* value)
{
    DBusMessageIter level;
    return dbus_message_iter_init(reply, &level) && ValueAt(level, type, value);
}

// One method call with the time left; the reply, or null (its error in *error).
DBusMessage* CallWaiting(DBusConnection* connection, DBusMessage* message, const QElapsedTimer& clock, int timeoutMs,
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
} // namespace

std::optional<double> ReadPortalNumber(const char* nameSpace, const char* key, int timeoutMs)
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

    std::optional<double> number;
    // The bus takes messages only after Hello; sent here rather than through
    // dbus_bus_register, whose wait has no time-out of ours.
    DBusMessage* hello = CallWaiting(
        connection, dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"),
        clock, timeoutMs, &error);
    if (hello) {
        dbus_message_unref(hello);
        DBusMessage* reply = CallWaiting(connection, SettingsCall("ReadOne", nameSpace, key), clock, timeoutMs, &error);
        // Portals before version 2 of the interface know Read alone.
        if (!reply && dbus_error_has_name(&error, DBUS_ERROR_UNKNOWN_METHOD)) {
            dbus_error_free(&error);
            reply = CallWaiting(connection, SettingsCall("Read", nameSpace, key), clock, timeoutMs, &error);
        }
        if (reply) {
            double value = 0;
            if (ValueInReply(reply, DBUS_TYPE_DOUBLE, &value))
                number = value;
            dbus_message_unref(reply);
        }
    }
    dbus_error_free(&error);
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return number;
}

TPortalFlag::TPortalFlag(const char* nameSpace, const char* key, int timeoutMs, std::function<void(bool)> onValue,
                         QObject* parent)
    : QObject(parent), FNameSpace(nameSpace), FKey(key), FOnValue(std::move(onValue)), FDeadline(timeoutMs)
{
    FBus = new TBusConnection(SessionBusAddress(), timeoutMs, this);
    if (!FBus->Open())
        return;
    connect(FBus, &TBusConnection::Closed, this, [this] { FAsking = false; });
    // Followed before the question leaves: a change that comes after the answer
    // is not missed, and one that comes before it is in the answer already.
    const QByteArray rule = QByteArrayLiteral("type='signal',sender='") + kPortal + "',path='" + kPortalPath +
                            "',interface='" + kSettings + "',member='SettingChanged',arg0='" + nameSpace + "',arg1='" +
                            key + "'";
    FBus->Follow(rule, kSettings, "SettingChanged", [this](DBusMessage* signal) {
        DBusMessageIter args;
        const char* changedSpace = nullptr;
        const char* changedKey = nullptr;
        dbus_bool_t on = FALSE;
        if (!dbus_message_iter_init(signal, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_STRING)
            return;
        dbus_message_iter_get_basic(&args, &changedSpace);
        if (!dbus_message_iter_next(&args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_STRING)
            return;
        dbus_message_iter_get_basic(&args, &changedKey);
        if (qstrcmp(changedSpace, FNameSpace) != 0 || qstrcmp(changedKey, FKey) != 0 || !dbus_message_iter_next(&args))
            return;
        if (ValueAt(args, DBUS_TYPE_BOOLEAN, &on) && FOnValue)
            FOnValue(on);
    });
    FAsking = Ask("ReadOne", timeoutMs);
}

TPortalFlag::~TPortalFlag() = default;

bool TPortalFlag::Following() const { return FBus && FBus->Open(); }

bool TPortalFlag::Ask(const char* method, int timeoutMs)
{
    return FBus->Call(SettingsCall(method, FNameSpace, FKey), timeoutMs,
                      [this](DBusMessage* reply) { Answered(reply); });
}

void TPortalFlag::Answered(DBusMessage* reply)
{
    FAsking = false;
    if (!reply)
        return;
    if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR) {
        // Portals before version 2 of the interface know Read alone.
        if (!FTriedRead && dbus_message_is_error(reply, DBUS_ERROR_UNKNOWN_METHOD)) {
            FTriedRead = true;
            const qint64 left = FDeadline.remainingTime();
            if (left > 0)
                FAsking = Ask("Read", int(left));
        }
        return;
    }
    dbus_bool_t on = FALSE;
    if (ValueInReply(reply, DBUS_TYPE_BOOLEAN, &on) && FOnValue)
        FOnValue(on);
}
