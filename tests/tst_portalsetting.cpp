// A setting read from the settings portal without waiting: on a private bus with
// a stand-in portal, the answers it gives (true, false, through Read alone, none,
// late, too late), its changes followed after, and no portal or no bus at all,
// none of which holds the caller.
#include "platform/desktop/portalsetting.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

// What the stand-in portal does when asked.
enum class Portal { True, False, ReadOnlyTrue, NoSuchKey, Silent, LateTrue };
} // namespace

// The stand-in: answers ReadOne (or only Read, as portals before version 2 of the
// interface) for org.gnome.desktop.wm.preferences visual-bell.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    Portal Mode = Portal::True;
    QList<QDBusMessage> Held; // questions left unanswered

public slots:
    QDBusVariant ReadOne(const QString& nameSpace, const QString& key)
    {
        if (Mode == Portal::ReadOnlyTrue) {
            sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method ReadOne"));
            return {};
        }
        return Answer(nameSpace, key, false);
    }
    QDBusVariant Read(const QString& nameSpace, const QString& key) { return Answer(nameSpace, key, true); }

private:
    QDBusVariant Answer(const QString& nameSpace, const QString& key, bool nested)
    {
        if (Mode == Portal::Silent) {
            setDelayedReply(true);
            Held << message();
            return {};
        }
        if (Mode == Portal::LateTrue) {
            // A portal that the bus had to start first: true, after a second.
            setDelayedReply(true);
            QTimer::singleShot(1000, this,
                               [reply = message().createReply(QVariant::fromValue(QDBusVariant(true))),
                                bus = connection()] { bus.send(reply); });
            return {};
        }
        if (Mode == Portal::NoSuchKey || nameSpace != QLatin1String("org.gnome.desktop.wm.preferences") ||
            key != QLatin1String("visual-bell")) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key"));
            return {};
        }
        const QVariant value = Mode != Portal::False;
        // Read answers a variant holding the variant of the value.
        return nested ? QDBusVariant(QVariant::fromValue(QDBusVariant(value))) : QDBusVariant(value);
    }
};

class TestPortalSetting : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir;
    QProcess bus;
    QString address;
    FakePortal portal;

    // Asks as the program does: the answer, if any, how long the caller was held
    // and when the question had closed.
    struct Asked {
        std::optional<bool> Answer;
        qint64 HeldMs = 0, ClosedMs = 0;
    };
    void Ask(int timeoutMs, Asked& asked)
    {
        QElapsedTimer clock;
        clock.start();
        TPortalFlag flag(
            "org.gnome.desktop.wm.preferences", "visual-bell", timeoutMs, [&asked](bool on) { asked.Answer = on; },
            nullptr);
        asked.HeldMs = clock.elapsed();
        QTRY_VERIFY_WITH_TIMEOUT(!flag.Asking(), timeoutMs + 5000);
        asked.ClosedMs = clock.elapsed();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // A bus that starts no service of its own: no real portal comes up.
        const QString config = dir.filePath("bus.conf");
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                   "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:path=" +
                   QFile::encodeName(dir.filePath("bus")) +
                   "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                   "<allow own=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n");
        file.close();
        bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), QStringLiteral("--config-file=") + config,
                                                  QStringLiteral("--print-address")});
        QVERIFY2(bus.waitForStarted(10000), "cannot start dbus-daemon");
        QTRY_VERIFY_WITH_TIMEOUT(bus.canReadLine(), 10000);
        address = QString::fromLatin1(bus.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toLatin1());
    }

    void cleanupTestCase()
    {
        bus.terminate();
        bus.waitForFinished(5000);
    }

    void answer_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("value");
        QTest::newRow("true") << int(Portal::True) << true << true;
        QTest::newRow("false") << int(Portal::False) << true << false;
        QTest::newRow("a portal that knows Read alone") << int(Portal::ReadOnlyTrue) << true << true;
        QTest::newRow("no such key") << int(Portal::NoSuchKey) << false << false;
        QTest::newRow("an answer after a second") << int(Portal::LateTrue) << true << true;
    }

    // What the portal says comes through the event loop; the caller never waits.
    void answer()
    {
        QFETCH(int, mode);
        QFETCH(bool, answered);
        QFETCH(bool, value);
        QDBusConnection connection = QDBusConnection::connectToBus(address, QStringLiteral("portal"));
        QVERIFY(connection.isConnected());
        portal.Mode = Portal(mode);
        QVERIFY(connection.registerObject(kPath, kInterface, &portal, QDBusConnection::ExportAllSlots));
        QVERIFY(connection.registerService(kService));
        Asked asked;
        Ask(5000, asked);
        connection.unregisterService(kService);
        connection.unregisterObject(kPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(asked.Answer.has_value(), answered);
        if (answered)
            QCOMPARE(*asked.Answer, value);
        QVERIFY2(asked.HeldMs < 1000,
                 qPrintable(QStringLiteral("the question held its caller %1 ms").arg(asked.HeldMs)));
    }

    // A portal that never answers: the question ends at its time limit, with
    // nothing, and never held its caller (a question that waited would hold it
    // the whole limit).
    void portalTooSlow()
    {
        QDBusConnection connection = QDBusConnection::connectToBus(address, QStringLiteral("portal"));
        portal.Mode = Portal::Silent;
        QVERIFY(connection.registerObject(kPath, kInterface, &portal, QDBusConnection::ExportAllSlots));
        QVERIFY(connection.registerService(kService));
        Asked asked;
        Ask(2000, asked);
        const qsizetype held = portal.Held.size();
        for (const QDBusMessage& question : std::as_const(portal.Held))
            connection.send(question.createReply(QVariant::fromValue(QDBusVariant(true))));
        portal.Held.clear();
        QTest::qWait(100); // an answer after the limit changes nothing
        connection.unregisterService(kService);
        connection.unregisterObject(kPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(held, 1);
        QVERIFY(!asked.Answer.has_value());
        QVERIFY2(asked.HeldMs < 1000,
                 qPrintable(QStringLiteral("the question held its caller %1 ms").arg(asked.HeldMs)));
        QVERIFY2(asked.ClosedMs >= 2000,
                 qPrintable(QStringLiteral("given up after %1 ms, before its limit").arg(asked.ClosedMs)));
    }

    void followsChanges_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("changes"); // "namespace key value", sent in turn
        QTest::addColumn<QList<bool>>("values");  // what the reader hands on, in turn
        const QString own = QStringLiteral("org.gnome.desktop.wm.preferences visual-bell ");
        QTest::newRow("off, then on again")
            << int(Portal::True) << QStringList{own + "false", own + "true"} << QList<bool>{true, false, true};
        QTest::newRow("on during the run")
            << int(Portal::False) << QStringList{own + "true"} << QList<bool>{false, true};
        QTest::newRow("other keys and namespaces are not followed")
            << int(Portal::False)
            << QStringList{QStringLiteral("org.gnome.desktop.wm.preferences audible-bell true"),
                           QStringLiteral("org.gnome.desktop.interface visual-bell true"), own + "true"}
            << QList<bool>{false, true};
        QTest::newRow("a portal that did not answer in time")
            << int(Portal::Silent) << QStringList{own + "true", own + "false"} << QList<bool>{true, false};
    }

    // The portal's SettingChanged for the key is followed while the reader lives,
    // on and off, whatever came of the first question.
    void followsChanges()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, changes);
        QFETCH(QList<bool>, values);
        QDBusConnection connection = QDBusConnection::connectToBus(address, QStringLiteral("portal"));
        portal.Mode = Portal(mode);
        QVERIFY(connection.registerObject(kPath, kInterface, &portal, QDBusConnection::ExportAllSlots));
        QVERIFY(connection.registerService(kService));
        const auto done = qScopeGuard([&] {
            portal.Held.clear();
            connection.unregisterService(kService);
            connection.unregisterObject(kPath);
            QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        });
        QList<bool> seen;
        TPortalFlag flag(
            "org.gnome.desktop.wm.preferences", "visual-bell", 300, [&seen](bool on) { seen << on; }, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!flag.Asking(), 5000);
        QVERIFY(flag.Following());
        QList<bool> expected = values;
        if (Portal(mode) != Portal::Silent)
            QTRY_COMPARE(seen, expected.mid(0, 1));
        for (const QString& change : std::as_const(changes)) {
            const QStringList parts = change.split(QLatin1Char(' '));
            QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
            signal << parts[0] << parts[1] << QVariant::fromValue(QDBusVariant(parts[2] == QLatin1String("true")));
            QVERIFY(connection.send(signal));
        }
        // Sent in order and taken in order: the last one tells when all are in.
        QTRY_COMPARE(seen, expected);
        QTest::qWait(200);
        QCOMPARE(seen, expected);
    }

    void noPortal_data()
    {
        QTest::addColumn<QString>("busAddress");
        QTest::newRow("a bus without a portal") << QString();
        QTest::newRow("no bus at that address") << QStringLiteral("unix:path=/nonexistent/vardino-bus");
        QTest::newRow("autolaunch only") << QStringLiteral("autolaunch:");
    }

    // Without a portal (or a bus) the question ends at once, well before its limit.
    void noPortal()
    {
        QFETCH(QString, busAddress);
        if (!busAddress.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress.toLatin1());
        Asked asked;
        Ask(5000, asked);
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toLatin1());
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!asked.Answer.has_value());
        QVERIFY2(asked.ClosedMs < 2500, qPrintable(QStringLiteral("waited %1 ms for no portal").arg(asked.ClosedMs)));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TestPortalSetting test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_portalsetting.moc"
