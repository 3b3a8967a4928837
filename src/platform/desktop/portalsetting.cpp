// One true-or-false setting read from the desktop's settings portal, in the
// message loop and within a time limit.
#include "platform/desktop/portalsetting.h"

#include "platform/desktop/textscale.h"

#include <QSocketNotifier>
#include <QTimer>

#include <dbus/dbus.h>

struct TPortalFlag::Bus {
    DBusConnection* Connection = nullptr;
    DBusPendingCall* Pending = nullptr;
    QTimer Limit;
};

namespace {
// What libdbus asks to be watched on its socket, as the event loop's notifiers.
struct Watch {
    QSocketNotifier* Read = nullptr;
    QSocketNotifier* Write = nullptr;
};

void DropWatch(void* data)
{
    auto* watch = static_cast<Watch*>(data);
    // Possibly from inside one of their own signals: let the event loop delete them.
    for (QSocketNotifier* n : {watch->Read, watch->Write})
        if (n) {
            n->setEnabled(false);
            n->deleteLater();
        }
    delete watch;
}

void ToggleWatch(DBusWatch* watch, void*)
{
    auto* w = static_cast<Watch*>(dbus_watch_get_data(watch));
    const bool on = dbus_watch_get_enabled(watch);
    for (QSocketNotifier* n : {w->Read, w->Write})
        if (n)
            n->setEnabled(on);
}

void RemoveWatch(DBusWatch* watch, void*) { dbus_watch_set_data(watch, nullptr, nullptr); }

// The boolean in a reply, inside one variant (ReadOne) or a variant in a variant (Read).
int BooleanInReply(DBusMessage* reply)
{
    DBusMessageIter level;
    if (!dbus_message_iter_init(reply, &level))
        return -1;
    for (int depth = 0; depth < 3 && dbus_message_iter_get_arg_type(&level) == DBUS_TYPE_VARIANT; ++depth) {
        DBusMessageIter inner;
        dbus_message_iter_recurse(&level, &inner);
        level = inner;
    }
    if (dbus_message_iter_get_arg_type(&level) != DBUS_TYPE_BOOLEAN)
        return -1;
    dbus_bool_t value = FALSE;
    dbus_message_iter_get_basic(&level, &value);
    return value ? 1 : 0;
}
} // namespace

TPortalFlag::TPortalFlag(const char* nameSpace, const char* key, int timeoutMs, std::function<void(bool)> onAnswer,
                         QObject* parent)
    : QObject(parent), FNameSpace(nameSpace), FKey(key), FOnAnswer(std::move(onAnswer))
{
    const QByteArray address = textscale::SessionBusAddress();
    if (address.isEmpty())
        return;
    DBusError error;
    dbus_error_init(&error);
    // A local socket: the connection is made at once or refused at once; the
    // handshake that follows runs from the event loop.
    DBusConnection* connection = dbus_connection_open_private(address.constData(), &error);
    dbus_error_free(&error);
    if (!connection)
        return;
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    FBus = std::make_unique<Bus>();
    FBus->Connection = connection;

    const auto add = [](DBusWatch* watch, void* data) -> dbus_bool_t {
        auto* self = static_cast<TPortalFlag*>(data);
        const int fd = dbus_watch_get_unix_fd(watch);
        const unsigned flags = dbus_watch_get_flags(watch);
        auto* w = new Watch;
        const auto notifier = [&](QSocketNotifier::Type type, unsigned condition) {
            auto* n = new QSocketNotifier(fd, type, self);
            QObject::connect(n, &QSocketNotifier::activated, self, [self, watch, condition] {
                if (!self->FBus)
                    return;
                dbus_watch_handle(watch, condition);
                while (self->FBus && dbus_connection_dispatch(self->FBus->Connection) == DBUS_DISPATCH_DATA_REMAINS) {
                }
            });
            return n;
        };
        if (flags & DBUS_WATCH_READABLE)
            w->Read = notifier(QSocketNotifier::Read, DBUS_WATCH_READABLE);
        if (flags & DBUS_WATCH_WRITABLE)
            w->Write = notifier(QSocketNotifier::Write, DBUS_WATCH_WRITABLE);
        dbus_watch_set_data(watch, w, DropWatch);
        ToggleWatch(watch, data);
        return TRUE;
    };
    if (!dbus_connection_set_watch_functions(connection, add, RemoveWatch, ToggleWatch, this, nullptr)) {
        Close();
        return;
    }
    // The bus takes messages only after Hello; the question may follow it at once.
    DBusMessage* hello = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
    const bool sent = hello && dbus_connection_send(connection, hello, nullptr);
    if (hello)
        dbus_message_unref(hello);
    if (!sent || !Ask("ReadOne", timeoutMs)) {
        Close();
        return;
    }
    FBus->Limit.setSingleShot(true);
    FBus->Limit.setTimerType(Qt::PreciseTimer); // a coarse one may end the question up to 5 % early
    connect(&FBus->Limit, &QTimer::timeout, this, [this] { Close(); });
    FBus->Limit.start(timeoutMs);
}

bool TPortalFlag::Ask(const char* method, int timeoutMs)
{
    DBusMessage* question = textscale::SettingsCall(method, FNameSpace, FKey);
    if (!question)
        return false;
    const bool sent = dbus_connection_send_with_reply(FBus->Connection, question, &FBus->Pending, timeoutMs);
    dbus_message_unref(question);
    if (!sent || !FBus->Pending)
        return false;
    dbus_pending_call_set_notify(FBus->Pending, Reply, this, nullptr);
    return true;
}

void TPortalFlag::Reply(DBusPendingCall* pending, void* data)
{
    auto* self = static_cast<TPortalFlag*>(data);
    DBusMessage* reply = dbus_pending_call_steal_reply(pending);
    if (self->FBus && self->FBus->Pending == pending) {
        dbus_pending_call_unref(pending);
        self->FBus->Pending = nullptr;
    }
    self->Answered(reply);
    if (reply)
        dbus_message_unref(reply);
}

TPortalFlag::~TPortalFlag() { Close(); }

void TPortalFlag::Answered(DBusMessage* reply)
{
    if (!reply || !FBus)
        return;
    if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR) {
        // Portals before version 2 of the interface know Read alone.
        if (!FTriedRead && dbus_message_is_error(reply, DBUS_ERROR_UNKNOWN_METHOD)) {
            FTriedRead = true;
            const int left = FBus->Limit.remainingTime();
            if (left > 0 && Ask("Read", left))
                return;
        }
    } else if (const int value = BooleanInReply(reply); value >= 0 && FOnAnswer) {
        FOnAnswer(value == 1);
    }
    // Not from inside libdbus's own dispatch: the connection is closed from the event loop.
    FBus->Limit.stop();
    QMetaObject::invokeMethod(
        this, [this] { Close(); }, Qt::QueuedConnection);
}

void TPortalFlag::Close()
{
    if (!FBus)
        return;
    const std::unique_ptr<Bus> bus = std::move(FBus);
    if (bus->Pending) {
        dbus_pending_call_cancel(bus->Pending);
        dbus_pending_call_unref(bus->Pending);
    }
    dbus_connection_close(bus->Connection);
    dbus_connection_set_watch_functions(bus->Connection, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_unref(bus->Connection);
}
