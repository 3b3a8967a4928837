// Following the desktop's screen-reader switch on the session bus, and the
// accessibility registry's listeners on the accessibility bus.
#include "platform/desktop/screenreader.h"

#include "platform/desktop/busconnection.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QStringList>
#include <utility>

#include <dbus/dbus.h>

namespace {
const QString kLauncher = QStringLiteral("org.a11y.Bus");
const QString kLauncherPath = QStringLiteral("/org/a11y/bus");
const QString kStatus = QStringLiteral("org.a11y.Status");
const QString kSwitch = QStringLiteral("ScreenReaderEnabled");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const char* const kRegistry = "org.a11y.atspi.Registry";
const char* const kRegistryPath = "/org/a11y/atspi/registry";
constexpr int kReplyTimeoutMs = TScreenReaderWatch::kReplyTimeoutMs;

// An event's parts, as the registry and the toolkits spell them alike:
// "object:state-changed:showing" and "Object:StateChanged:Showing" are one.
QStringList EventParts(const QString& event)
{
    QStringList parts = event.toLower().remove(QLatin1Char('-')).split(QLatin1Char(':'));
    while (!parts.isEmpty() && parts.constLast().isEmpty())
        parts.removeLast();
    return parts;
}

// One call to the bus launcher or the registry, the first value of its reply
// handed to done in the message loop; an error, or no reply within the limit,
// hands nothing.
template <typename Done> void CallLater(const QDBusConnection& bus, QDBusMessage call, QObject* owner, Done done)
{
    // The launcher is started by the desktop, or by a screen reader that needs
    // it: a program that only asks whether one runs starts nothing.
    call.setAutoStartService(false);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kReplyTimeoutMs), owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner, [done](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = QDBusPendingCall(*w).reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            done(reply.arguments().constFirst());
    });
}

// The string arguments a message begins with, as many as there are.
QStringList Strings(DBusMessage* message)
{
    QStringList strings;
    DBusMessageIter args;
    if (!dbus_message_iter_init(message, &args))
        return strings;
    while (dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_STRING) {
        const char* text = nullptr;
        dbus_message_iter_get_basic(&args, &text);
        strings << QString::fromUtf8(text);
        if (!dbus_message_iter_next(&args))
            break;
    }
    return strings;
}

// The (bus name, event) pairs in the registry's answer to GetRegisteredEvents.
QList<QPair<QString, QString>> RegisteredEvents(DBusMessage* reply)
{
    QList<QPair<QString, QString>> events;
    DBusMessageIter args, list;
    if (!dbus_message_iter_init(reply, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY)
        return events;
    dbus_message_iter_recurse(&args, &list);
    while (dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRUCT) {
        DBusMessageIter pair;
        dbus_message_iter_recurse(&list, &pair);
        const char* parts[2] = {nullptr, nullptr};
        for (const char*& part : parts) {
            if (dbus_message_iter_get_arg_type(&pair) != DBUS_TYPE_STRING)
                break;
            dbus_message_iter_get_basic(&pair, &part);
            dbus_message_iter_next(&pair);
        }
        if (parts[0] && parts[1])
            events.append({QString::fromUtf8(parts[0]), QString::fromUtf8(parts[1])});
        dbus_message_iter_next(&list);
    }
    return events;
}
} // namespace

bool HearsNotices(const QString& event)
{
    // The event that carries a notice: an announcement where Qt has one, a
    // notification that shows where it has not.
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    static const QStringList notice = EventParts(QStringLiteral("object:announcement"));
#else
    static const QStringList notice = EventParts(QStringLiteral("object:state-changed:showing"));
#endif
    const QStringList asked = EventParts(event);
    return asked.size() <= notice.size() && notice.mid(0, asked.size()) == asked;
}

void PrepareScreenReaderAccess()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    // Set only where the user has not said otherwise.
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
#endif
}

TScreenReaderWatch::TScreenReaderWatch(const QDBusConnection& session, QObject* parent)
    : QObject(parent), FSession(session)
{
    FStartUp.setSingleShot(true);
    FStartUp.setInterval(kStartUpMs);
    connect(&FStartUp, &QTimer::timeout, this, [this] { ReaderListens(FNewListenerBus); });

    // A launcher that comes (the desktop's, or one a screen reader started) is
    // asked; one that goes takes the switch and the registry with it.
    auto* launcher = new QDBusServiceWatcher(kLauncher, FSession, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(launcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                if (owner.isEmpty()) {
                    SetRunning(false);
                    LeaveRegistry();
                } else {
                    ReadStatus();
                    FindRegistry();
                }
            });
    // From any sender: naming the launcher would make Qt ask the bus, and wait,
    // for its owner here.
    FSession.connect(QString(), kLauncherPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                     SLOT(StatusChanged(QString, QVariantMap, QStringList)));
    // Asked after subscribing: a change comes after the answer that does not hold it yet.
    ReadStatus();
    FindRegistry();
}

TScreenReaderWatch::~TScreenReaderWatch() { LeaveRegistry(); }

void TScreenReaderWatch::ReadStatus()
{
    QDBusMessage get = QDBusMessage::createMethodCall(kLauncher, kLauncherPath, kProperties, QStringLiteral("Get"));
    get << kStatus << kSwitch;
    CallLater(FSession, get, this,
              [this](const QVariant& value) { SetRunning(value.value<QDBusVariant>().variant().toBool()); });
}

void TScreenReaderWatch::StatusChanged(const QString& interface, const QVariantMap& changed,
                                       const QStringList& invalidated)
{
    if (interface != kStatus)
        return;
    if (changed.contains(kSwitch))
        SetRunning(changed.value(kSwitch).toBool());
    else if (invalidated.contains(kSwitch))
        ReadStatus();
}

void TScreenReaderWatch::SetRunning(bool running)
{
    if (running == FRunning)
        return;
    FRunning = running;
    // The switch going off ends the screen reader: whoever listens after counts anew.
    if (!running) {
        FListening = false;
        FListenerBus.clear();
        FStartUp.stop();
    }
    emit RunningChanged(running);
    // A screen reader that the switch started may have asked for the notices'
    // event before the switch was seen on: then it counts at once.
    if (running && !FListening)
        AskListeners();
}

void TScreenReaderWatch::FindRegistry()
{
    if (FRegistry)
        return;
    CallLater(FSession,
              QDBusMessage::createMethodCall(kLauncher, kLauncherPath, kLauncher, QStringLiteral("GetAddress")), this,
              [this](const QVariant& address) {
                  if (!FRegistry)
                      WatchRegistry(address.toString());
              });
}

void TScreenReaderWatch::WatchRegistry(const QString& address)
{
    LeaveRegistry();
    // Not Qt's connectToBus, which waits for the bus's greeting on the window's
    // thread with no limit of ours: a bus that accepts and never answers would
    // stop the window.
    auto* bus = new TBusConnection(address.toUtf8(), kReplyTimeoutMs, this);
    if (!bus->Open()) {
        bus->deleteLater();
        return;
    }
    FRegistry = bus;
    FRegistryGreeted = false;
    connect(bus, &TBusConnection::Closed, this, [this, bus] {
        if (FRegistry == bus)
            FRegistry = nullptr;
        bus->deleteLater();
    });
    connect(bus, &TBusConnection::Greeted, this, [this, bus] {
        if (FRegistry != bus)
            return;
        FRegistryGreeted = true;
        if (FRunning)
            AskListeners();
    });
    bus->Follow(QByteArray("type='signal',interface='") + kRegistry + "',path='" + kRegistryPath +
                    "',member='EventListenerRegistered'",
                kRegistry, "EventListenerRegistered", [this](DBusMessage* signal) {
                    const QStringList args = Strings(signal);
                    if (args.size() >= 2)
                        ListenerRegistered(args.at(0), args.at(1));
                });
    // The end of the screen reader that listens: the next one to come up counts anew.
    bus->Follow(QByteArray("type='signal',sender='") + DBUS_SERVICE_DBUS + "',interface='" + DBUS_INTERFACE_DBUS +
                    "',member='NameOwnerChanged'",
                DBUS_INTERFACE_DBUS, "NameOwnerChanged", [this](DBusMessage* signal) {
                    const QStringList args = Strings(signal);
                    if (args.size() < 3 || !args.at(2).isEmpty())
                        return;
                    if (FListening && args.at(0) == FListenerBus) {
                        FListening = false;
                        FListenerBus.clear();
                    }
                    if (FStartUp.isActive() && args.at(0) == FNewListenerBus)
                        FStartUp.stop();
                });
}

void TScreenReaderWatch::AskListeners()
{
    if (!FRegistry || !FRegistryGreeted)
        return;
    const QPointer<TBusConnection> bus = FRegistry;
    DBusMessage* call = dbus_message_new_method_call(kRegistry, kRegistryPath, kRegistry, "GetRegisteredEvents");
    if (call)
        dbus_message_set_auto_start(call, FALSE);
    FRegistry->Call(call, kReplyTimeoutMs, [this, bus](DBusMessage* reply) {
        // Only while the switch is on: a screen reader started by
        // hand that listened before the program came hears it
        // through the window's activation.
        if (!reply || bus != FRegistry || !FRunning || FListening || FStartUp.isActive())
            return;
        for (const auto& [listener, event] : RegisteredEvents(reply))
            if (HearsNotices(event)) {
                ReaderListens(listener);
                return;
            }
    });
}

void TScreenReaderWatch::ListenerRegistered(const QString& bus, const QString& event)
{
    if (!FListening && !FStartUp.isActive() && HearsNotices(event)) {
        FNewListenerBus = bus;
        FStartUp.start();
    }
}

void TScreenReaderWatch::ReaderListens(const QString& bus)
{
    if (FListening)
        return;
    FListening = true;
    FListenerBus = bus;
    FStartUp.stop();
    emit Listening();
}

void TScreenReaderWatch::LeaveRegistry()
{
    FRegistryGreeted = false;
    FStartUp.stop();
    if (TBusConnection* bus = FRegistry) {
        FRegistry = nullptr;
        bus->disconnect(this);
        bus->Close();
        bus->deleteLater();
    }
}
