// A private libdbus connection driven by the event loop's socket notifiers, with
// time limits of its own for the greeting and for every call.
#include "platform/desktop/busconnection.h"

#include <QPointer>
#include <QSocketNotifier>

#include <dbus/dbus.h>

// Turns the watches libdbus asks for into socket notifiers and runs libdbus from their signals. A
// ready socket leads to dbus_watch_handle and then Dispatch(), which hands signals through Filter
// to Deliver() and answers through PendingDone to Finish(). A call ends in Finish() whether it was
// answered, ran out of time or was cut off by Close(), and leaving FPending there keeps its
// handler from running twice. FDispatching counts how deep the code is inside libdbus, and Close()
// waits until it is back to 0.
struct TBusConnection::Pending {
    DBusPendingCall* Call = nullptr;
    ReplyHandler Handler;
    QTimer Limit;
};

namespace {
// What libdbus asks to be watched on its socket, as the event loop's notifiers.
struct Watch {
    QSocketNotifier* Read = nullptr;
    QSocketNotifier* Write = nullptr;
};

// libdbus calls this when the data of its watch is replaced or freed, so the notifiers go exactly
// when the watch lets go of them.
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
    if (!w)
        return;
    const bool on = dbus_watch_get_enabled(watch);
    for (QSocketNotifier* n : {w->Read, w->Write})
        if (n)
            n->setEnabled(on);
}

// Setting null data makes libdbus run DropWatch on the old data; a later ToggleWatch then finds
// null and returns.
void RemoveWatch(DBusWatch* watch, void*) { dbus_watch_set_data(watch, nullptr, nullptr); }
} // namespace

struct TBusHooks {
    static dbus_bool_t AddWatch(DBusWatch* watch, void* data)
    {
        auto* self = static_cast<TBusConnection*>(data);
        const int fd = dbus_watch_get_unix_fd(watch);
        const unsigned flags = dbus_watch_get_flags(watch);
        auto* w = new Watch;
        const auto notifier = [&](QSocketNotifier::Type type, unsigned condition) {
            auto* n = new QSocketNotifier(fd, type, self);
            QObject::connect(n, &QSocketNotifier::activated, self, [self, watch, condition] {
                // After Close() the watch belongs to a connection already given up and must not be
                // handled.
                if (!self->FConnection)
                    return;
                ++self->FDispatching;
                dbus_watch_handle(watch, condition);
                --self->FDispatching;
                self->Dispatch();
            });
            return n;
        };
        // A notifier covers one direction, so each flag gets its own; the pointer for a flag that
        // is not set stays null.
        if (flags & DBUS_WATCH_READABLE)
            w->Read = notifier(QSocketNotifier::Read, DBUS_WATCH_READABLE);
        if (flags & DBUS_WATCH_WRITABLE)
            w->Write = notifier(QSocketNotifier::Write, DBUS_WATCH_WRITABLE);
        dbus_watch_set_data(watch, w, DropWatch);
        // A new notifier starts enabled. Without this, a write watch libdbus holds disabled would
        // fire as long as the socket can take data.
        ToggleWatch(watch, data);
        return TRUE;
    }

    // libdbus holds its lock here: the dispatch follows from the event loop.
    static void DispatchStatus(DBusConnection*, DBusDispatchStatus status, void* data)
    {
        auto* self = static_cast<TBusConnection*>(data);
        // One queued dispatch empties the whole queue, so three reports before the event loop runs
        // still queue one.
        if (status != DBUS_DISPATCH_DATA_REMAINS || self->FDispatchQueued)
            return;
        self->FDispatchQueued = true;
        QMetaObject::invokeMethod(
            self,
            [self] {
                // Cleared before dispatching, so that data reported during Dispatch() can queue
                // another round.
                self->FDispatchQueued = false;
                self->Dispatch();
            },
            Qt::QueuedConnection);
    }

    static void PendingDone(DBusPendingCall* call, void* data)
    {
        auto* self = static_cast<TBusConnection*>(data);
        const auto found = self->FPending.find(call);
        if (found == self->FPending.end())
            return;
        // The stolen reply is owned here, and Finish() unreferences it.
        self->Finish(found->second.get(), dbus_pending_call_steal_reply(call));
    }

    static DBusHandlerResult Filter(DBusConnection*, DBusMessage* message, void* data)
    {
        return static_cast<TBusConnection*>(data)->Deliver(message) ? DBUS_HANDLER_RESULT_HANDLED
                                                                    : DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
};

TBusConnection::TBusConnection(const QByteArray& address, int greetingMs, QObject* parent) : QObject(parent)
{
    // Without an address the object stays closed: Open() is false and Closed is not emitted.
    if (address.isEmpty())
        return;
    DBusError error;
    dbus_error_init(&error);
    // A local socket: the connection is made at once or refused at once; the
    // handshake that follows runs from the event loop.
    FConnection = dbus_connection_open_private(address.constData(), &error);
    dbus_error_free(&error);
    if (!FConnection)
        return;
    // The loss of the bus has to arrive in Deliver() as a signal, not end the process.
    dbus_connection_set_exit_on_disconnect(FConnection, FALSE);
    if (!dbus_connection_set_watch_functions(FConnection, TBusHooks::AddWatch, RemoveWatch, ToggleWatch, this,
                                             nullptr) ||
        !dbus_connection_add_filter(FConnection, TBusHooks::Filter, this, nullptr)) {
        Close();
        return;
    }
    dbus_connection_set_dispatch_status_function(FConnection, TBusHooks::DispatchStatus, this, nullptr);
    // The bus takes messages only after Hello; what is asked may follow it at once.
    const bool sent =
        Call(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"), greetingMs,
             [this](DBusMessage* reply) {
                 if (reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN)
                     emit Greeted();
                 else
                     Close();
             });
    if (!sent)
        Close();
}

TBusConnection::~TBusConnection()
{
    // Whoever owns this is going too: nothing of theirs runs any more.
    for (auto& entry : FPending)
        entry.second->Handler = nullptr;
    FFollowers.clear();
    // With the count at 0, Close() does its work now instead of leaving it to a dispatch that will
    // not come.
    FDispatching = 0;
    const QSignalBlocker quiet(this);
    Close();
}

// Takes over the caller's reference to call on every path, failures included. A null call is
// refused, so a failed message constructor can be passed straight in.
bool TBusConnection::Call(DBusMessage* call, int timeoutMs, ReplyHandler onReply)
{
    if (!call)
        return false;
    DBusPendingCall* pending = nullptr;
    // libdbus gets no limit because the timer below keeps it. On a disconnected connection the
    // send can succeed and still leave pending null, which counts as not sent.
    const bool sent =
        FConnection && dbus_connection_send_with_reply(FConnection, call, &pending, DBUS_TIMEOUT_INFINITE) && pending;
    dbus_message_unref(call);
    if (!sent) {
        if (pending)
            dbus_pending_call_unref(pending);
        return false;
    }
    auto entry = std::make_unique<Pending>();
    Pending* p = entry.get();
    p->Call = pending;
    p->Handler = std::move(onReply);
    p->Limit.setSingleShot(true);
    p->Limit.setTimerType(Qt::PreciseTimer); // a coarse one may end the call up to 5 % early
    // Capturing p is sound because the entry stays at its heap address when its pointer moves into
    // the map. Cancelling first keeps a late answer from reaching PendingDone.
    connect(&p->Limit, &QTimer::timeout, this, [this, p] {
        dbus_pending_call_cancel(p->Call);
        Finish(p, nullptr);
    });
    FPending.emplace(pending, std::move(entry));
    if (!dbus_pending_call_set_notify(pending, TBusHooks::PendingDone, this, nullptr)) {
        dbus_pending_call_cancel(pending);
        dbus_pending_call_unref(pending);
        FPending.erase(pending);
        return false;
    }
    p->Limit.start(timeoutMs);
    return true;
}

// The rule decides what the bus sends; interface and member alone decide which handler gets it.
// Two followers of one member with different paths in their rules both see both signals, so a
// handler must check the rest itself. True means the request was queued, not that the bus accepted
// the rule.
bool TBusConnection::Follow(const QByteArray& rule, const char* interface, const char* member, SignalHandler onSignal)
{
    if (!FConnection)
        return false;
    DBusMessage* add = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "AddMatch");
    const char* text = rule.constData();
    if (!add || !dbus_message_append_args(add, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID)) {
        if (add)
            dbus_message_unref(add);
        return false;
    }
    const bool sent = dbus_connection_send(FConnection, add, nullptr);
    dbus_message_unref(add);
    if (sent)
        FFollowers.push_back({interface, member, std::move(onSignal)});
    return sent;
}

void TBusConnection::Dispatch()
{
    const QPointer<TBusConnection> alive(this);
    ++FDispatching;
    // Each call dispatches at most one message, so the loop goes on until none remain or libdbus
    // lacks memory.
    while (FConnection && dbus_connection_dispatch(FConnection) == DBUS_DISPATCH_DATA_REMAINS) {
    }
    if (!alive)
        return;
    --FDispatching;
    // Only the outermost level closes. A handler calling Close() at depth 1 sets the flag; the
    // queue is emptied, the count falls to 0 and the close happens here.
    if (FDispatching == 0 && std::exchange(FCloseAfterDispatch, false))
        Close();
}

bool TBusConnection::Deliver(DBusMessage* message)
{
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_SIGNAL)
        return false;
    // libdbus makes this signal itself when the socket is lost. It arrives during a dispatch, so
    // Close() only marks the connection here.
    if (dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
        Close();
        return true;
    }
    bool ours = false;
    for (const Follower& f : FFollowers)
        if (dbus_message_is_signal(message, f.Interface.constData(), f.Member.constData())) {
            f.Handler(message);
            ours = true;
        }
    return ours;
}

void TBusConnection::Finish(Pending* pending, DBusMessage* reply)
{
    const auto found = FPending.find(pending->Call);
    if (found == FPending.end()) {
        if (reply)
            dbus_message_unref(reply);
        return;
    }
    // Taken out of the map before the handler runs, so the handler may make new calls or close the
    // connection without meeting this entry again.
    const std::unique_ptr<Pending> done = std::move(found->second);
    FPending.erase(found);
    done->Limit.stop();
    dbus_pending_call_unref(done->Call);
    if (done->Handler)
        done->Handler(reply);
    if (reply)
        dbus_message_unref(reply);
}

void TBusConnection::Close()
{
    if (!FConnection)
        return;
    // Not from inside libdbus's own dispatch: the connection closes once it is done.
    if (FDispatching > 0) {
        FCloseAfterDispatch = true;
        return;
    }
    // Cleared first: a handler run below that calls Call() gets false, so the loop ends, and one
    // that calls Close() returns at once.
    DBusConnection* connection = std::exchange(FConnection, nullptr);
    FFollowers.clear();
    // Starts from begin() each round, as Finish() erases the entry and runs a handler.
    while (!FPending.empty()) {
        Pending* p = FPending.begin()->second.get();
        dbus_pending_call_cancel(p->Call);
        Finish(p, nullptr);
    }
    // A private connection must be closed before its last reference goes. The callbacks are
    // removed after that, so that none can reach this object later.
    dbus_connection_close(connection);
    dbus_connection_set_dispatch_status_function(connection, nullptr, nullptr, nullptr);
    dbus_connection_remove_filter(connection, TBusHooks::Filter, this);
    dbus_connection_set_watch_functions(connection, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_unref(connection);
    emit Closed();
}
