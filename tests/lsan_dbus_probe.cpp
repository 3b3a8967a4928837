// A leak in the program's own D-Bus code must fail the sanitizer build. Run with
// the project's leak suppressions, LeakSanitizer must report each probe's leak
// (the tests pass on that report); a suppression that covered every stack
// through libdbus, or through Qt's D-Bus module, would hide it.
//   libdbus:  a method call made as the text-size code makes it, never unreferenced;
//   qt-reply: 4093 bytes lost inside a reply handler of Qt's D-Bus module, as the
//             screen-reader watch has them, on a private bus of its own.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QProcess>
#include <QTimer>

#include <dbus/dbus.h>

#include <cstdio>
#include <cstring>

namespace {
int LeakAMessage()
{
    DBusMessage* message = dbus_message_new_method_call(
        "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "Read");
    if (!message)
        return 2;
    std::printf("made a message and dropped it\n");
    message = nullptr; // forgotten: no dbus_message_unref
    return 0;
}

// Not inlined, so that no copy of the pointer outlives the call in a register.
[[gnu::noinline]] void LoseBytes()
{
    auto* lost = new char[4093];
    std::memset(lost, 1, 4093);
    std::printf("lost %zu bytes in the reply handler\n", sizeof lost[0] * 4093);
    lost = nullptr; // forgotten: no delete[]
}

int LeakInAReplyHandler(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(10000)) {
        std::printf("cannot start dbus-daemon\n");
        return 2;
    }
    const QString address = QString::fromLatin1(daemon.readLine().trimmed());
    int status = 2;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("probe"));
        auto* watcher = new QDBusPendingCallWatcher(
            bus.asyncCall(QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"))),
            &app);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &app, [&](QDBusPendingCallWatcher* w) {
            LoseBytes();
            status = w->isError() ? 2 : 0;
            w->deleteLater();
            app.quit();
        });
        QTimer::singleShot(20000, &app, &QCoreApplication::quit);
        app.exec();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("probe"));
    daemon.terminate();
    daemon.waitForFinished(5000);
    return status;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "qt-reply") == 0)
        return LeakInAReplyHandler(argc, argv);
    return LeakAMessage();
}
