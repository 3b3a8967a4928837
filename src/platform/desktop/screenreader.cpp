// Following the desktop's screen-reader switch on the session bus, and the
// accessibility registry's listeners once it is on.
#include "platform/desktop/screenreader.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <utility>

namespace {
const QString kLauncher = QStringLiteral("org.a11y.Bus");
const QString kLauncherPath = QStringLiteral("/org/a11y/bus");
const QString kStatus = QStringLiteral("org.a11y.Status");
const QString kSwitch = QStringLiteral("ScreenReaderEnabled");
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
const QString kRegistryPath = QStringLiteral("/org/a11y/atspi/registry");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// A reply that has not come by then will not come.
constexpr int kReplyTimeoutMs = 10000;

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

// The events in the registry's answer to GetRegisteredEvents: an array of
// (bus name, event) structures.
QStringList RegisteredEvents(const QDBusArgument& list)
{
    QStringList events;
    if (list.currentType() != QDBusArgument::ArrayType)
        return events;
    list.beginArray();
    while (!list.atEnd()) {
        if (list.currentType() != QDBusArgument::StructureType)
            break;
        list.beginStructure();
        QString bus, event;
        list >> bus >> event;
        list.endStructure();
        events << event;
    }
    list.endArray();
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
    FSettle.setSingleShot(true);
    FSettle.setInterval(kSettleMs);
    connect(&FSettle, &QTimer::timeout, this, [this] { Heard(); });

    // A launcher that comes (the desktop's, or one a screen reader started) is
    // asked; one that goes takes the switch with it.
    auto* launcher = new QDBusServiceWatcher(kLauncher, FSession, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(launcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                if (owner.isEmpty())
                    SetRunning(false);
                else
                    ReadStatus();
            });
    // From any sender: naming the launcher would make Qt ask the bus, and wait,
    // for its owner here.
    FSession.connect(QString(), kLauncherPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                     SLOT(StatusChanged(QString, QVariantMap, QStringList)));
    // Asked after subscribing: a change comes after the answer that does not hold it yet.
    ReadStatus();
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
    FListening = false;
    FSettle.stop();
    LeaveRegistry();
    emit RunningChanged(running);
    if (!running)
        return;
    // The screen reader is starting, or has started: it hears the program once it
    // has asked the registry, on the accessibility bus, for the notices' event.
    CallLater(FSession,
              QDBusMessage::createMethodCall(kLauncher, kLauncherPath, kLauncher, QStringLiteral("GetAddress")), this,
              [this](const QVariant& address) {
                  if (FRunning && !FListening)
                      WatchRegistry(address.toString());
              });
}

void TScreenReaderWatch::WatchRegistry(const QString& address)
{
    LeaveRegistry();
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("vardino-registry-%1").arg(++serial);
    QDBusConnection bus = QDBusConnection::connectToBus(address, name);
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        return;
    }
    FRegistryName = name;
    bus.connect(QString(), kRegistryPath, kRegistry, QStringLiteral("EventListenerRegistered"), this,
                SLOT(ListenerRegistered(QString, QString)));
    // A screen reader that listened before the switch went on is heard at once.
    CallLater(
        bus, QDBusMessage::createMethodCall(kRegistry, kRegistryPath, kRegistry, QStringLiteral("GetRegisteredEvents")),
        this, [this, name](const QVariant& list) {
            if (name != FRegistryName || FListening || FSettle.isActive())
                return;
            const QStringList events = RegisteredEvents(list.value<QDBusArgument>());
            if (std::any_of(events.cbegin(), events.cend(), HearsNotices))
                Heard();
        });
}

void TScreenReaderWatch::ListenerRegistered(const QString&, const QString& event)
{
    if (FRunning && !FListening && !FSettle.isActive() && HearsNotices(event))
        FSettle.start();
}

void TScreenReaderWatch::Heard()
{
    if (!FRunning || FListening)
        return;
    FListening = true;
    FSettle.stop();
    LeaveRegistry();
    emit Listening();
}

void TScreenReaderWatch::LeaveRegistry()
{
    if (FRegistryName.isEmpty())
        return;
    QDBusConnection::disconnectFromBus(std::exchange(FRegistryName, QString()));
}
