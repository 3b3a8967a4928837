// Whether a screen reader runs, as the program tells it: the accessibility bus
// launcher's screen-reader switch followed as it changes, and the moment a
// screen reader that came up listens for the program's notices. A private
// dbus-daemon stands for both the session bus and the accessibility bus; the
// launcher and the registry are played by this test.
#include "platform/desktop/screenreader.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

namespace {
struct Listener {
    QString bus, event;
};
QDBusArgument& operator<<(QDBusArgument& a, const Listener& l)
{
    a.beginStructure();
    a << l.bus << l.event;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, Listener& l)
{
    a.beginStructure();
    a >> l.bus >> l.event;
    a.endStructure();
    return a;
}
} // namespace
Q_DECLARE_METATYPE(Listener)

namespace {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
const QString kNoticeEvent = QStringLiteral("object:announcement");
#else
const QString kNoticeEvent = QStringLiteral("object:state-changed:showing");
#endif

// The accessibility bus launcher (org.a11y.Bus at /org/a11y/bus) and the
// registry, as far as the program asks them; silent, it never answers.
class FakeDesktop : public QDBusVirtualObject {
public:
    explicit FakeDesktop(const QString& address) : FAddress(address) {}
    bool screenReader = false;
    bool silent = false;
    QList<Listener> listeners;
    int askedForListeners = 0;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override
    {
        if (silent)
            return true;
        if (m.member() == QLatin1String("Get") && m.arguments().value(1).toString() == "ScreenReaderEnabled")
            return c.send(m.createReply(QVariant::fromValue(QDBusVariant(screenReader))));
        if (m.member() == QLatin1String("Get") && m.arguments().value(1).toString() == "IsEnabled")
            return c.send(m.createReply(QVariant::fromValue(QDBusVariant(true))));
        if (m.member() == QLatin1String("GetAddress"))
            return c.send(m.createReply(FAddress));
        if (m.member() == QLatin1String("GetRegisteredEvents")) {
            ++askedForListeners;
            return c.send(m.createReply(QVariant::fromValue(listeners)));
        }
        return false;
    }

private:
    QString FAddress;
};
} // namespace

class TestScreenReaderWatch : public QObject {
    Q_OBJECT

    QProcess daemon;
    QString address;
    std::unique_ptr<FakeDesktop> fake;
    int serial = 0;

    QDBusConnection connection(const QString& name) { return QDBusConnection::connectToBus(address, name); }
    QString desktopName; // a connection of its own for each case
    QDBusConnection desktop() { return QDBusConnection(desktopName); }

    // The launcher takes its name, as at-spi-bus-launcher does when it starts.
    void launch()
    {
        QVERIFY(desktop().registerService(QStringLiteral("org.a11y.Bus")));
        QVERIFY(desktop().registerService(QStringLiteral("org.a11y.atspi.Registry")));
    }
    void changeSwitch(const QString& property, bool on)
    {
        if (property == "ScreenReaderEnabled")
            fake->screenReader = on;
        QDBusMessage s = QDBusMessage::createSignal(QStringLiteral("/org/a11y/bus"),
                                                    QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("PropertiesChanged"));
        s << QStringLiteral("org.a11y.Status") << QVariantMap{{property, on}} << QStringList();
        QVERIFY(desktop().send(s));
    }
    void registerListener(const QString& event)
    {
        fake->listeners.append({QStringLiteral(":1.99"), event});
        QDBusMessage s = QDBusMessage::createSignal(QStringLiteral("/org/a11y/atspi/registry"),
                                                    QStringLiteral("org.a11y.atspi.Registry"),
                                                    QStringLiteral("EventListenerRegistered"));
        s << QStringLiteral(":1.99") << event << QStringList();
        QVERIFY(desktop().send(s));
    }
    std::unique_ptr<TScreenReaderWatch> watch()
    {
        return std::make_unique<TScreenReaderWatch>(connection(QStringLiteral("program%1").arg(++serial)));
    }

private slots:
    void initTestCase()
    {
        qDBusRegisterMetaType<Listener>();
        qDBusRegisterMetaType<QList<Listener>>();
        daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (!daemon.waitForStarted(5000))
            QSKIP("dbus-daemon (package dbus) is not installed");
        QVERIFY(daemon.waitForReadyRead(10000));
        address = QString::fromLatin1(daemon.readLine().trimmed());
        QVERIFY(!address.isEmpty());
    }

    void init()
    {
        desktopName = QStringLiteral("desktop%1").arg(++serial);
        QVERIFY(connection(desktopName).isConnected());
        fake = std::make_unique<FakeDesktop>(address);
        QVERIFY(desktop().registerVirtualObject(QStringLiteral("/org/a11y/bus"), fake.get()));
        QVERIFY(desktop().registerVirtualObject(QStringLiteral("/org/a11y/atspi/registry"), fake.get()));
    }

    void cleanup()
    {
        // The names go with the case, whatever still holds its connection.
        desktop().unregisterService(QStringLiteral("org.a11y.Bus"));
        desktop().unregisterService(QStringLiteral("org.a11y.atspi.Registry"));
        desktop().unregisterObject(QStringLiteral("/org/a11y/bus"));
        desktop().unregisterObject(QStringLiteral("/org/a11y/atspi/registry"));
        QDBusConnection::disconnectFromBus(desktopName);
        fake.reset();
    }

    void cleanupTestCase()
    {
        daemon.terminate();
        daemon.waitForFinished(5000);
    }

    // Which registered events carry the notices the program sends: the
    // notices' own event, any event that holds it, in either spelling.
    void hearsNotices_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("hears");
        QTest::newRow("all events") << "" << true;
        QTest::newRow("object") << "object" << true;
        QTest::newRow("object:") << "object:" << true;
        QTest::newRow("the notices' event") << kNoticeEvent << true;
        QTest::newRow("focus") << "object:state-changed:focused" << false;
        QTest::newRow("window activation") << "window:activate" << false;
        QTest::newRow("a name's change") << "object:property-change:accessible-name" << false;
        QTest::newRow("part of a word") << "obj" << false;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        QTest::newRow("showing, where announcements exist") << "object:state-changed:showing" << false;
#else
        QTest::newRow("state changes") << "object:state-changed" << true;
        QTest::newRow("toolkit's spelling") << "Object:StateChanged:Showing" << true;
        QTest::newRow("announcement, where Qt sends none") << "object:announcement" << false;
#endif
    }
    void hearsNotices()
    {
        QFETCH(QString, event);
        QFETCH(bool, hears);
        QCOMPARE(HearsNotices(event), hears);
    }

    // The switch read at start and followed both ways; IsEnabled, which stays on
    // once any assistive tool ran, changes nothing.
    void followsTheSwitch()
    {
        launch();
        fake->screenReader = true;
        const auto w = watch();
        QSignalSpy changed(w.get(), &TScreenReaderWatch::RunningChanged);
        QTRY_VERIFY(w->Running());
        changeSwitch("ScreenReaderEnabled", false);
        QTRY_VERIFY(!w->Running());
        // Sent in order and taken in order: the last one tells when all are in.
        changeSwitch("IsEnabled", true);
        changeSwitch("ScreenReaderEnabled", false);
        changeSwitch("ScreenReaderEnabled", true);
        QTRY_VERIFY(w->Running());
        QTest::qWait(300);
        QCOMPARE(changed.size(), 3);
        changeSwitch("IsEnabled", true);
        changeSwitch("ScreenReaderEnabled", false);
        QTRY_VERIFY(!w->Running());
        QTest::qWait(300);
        QCOMPARE(changed.size(), 4);
    }

    // No launcher when the program starts: off; a launcher that comes later is
    // asked; one that goes takes the switch with it.
    void launcherComesAndGoes()
    {
        fake->screenReader = true;
        const auto w = watch();
        QVERIFY(!w->Running());
        launch();
        QTRY_VERIFY(w->Running());
        QVERIFY(desktop().unregisterService(QStringLiteral("org.a11y.Bus")));
        QTRY_VERIFY(!w->Running());
    }

    // A screen reader that comes up is heard once it asked for the notices'
    // event, and given a moment to finish its start; other listeners do not count.
    void listensOnceTheNoticesAreAskedFor()
    {
        launch();
        const auto w = watch();
        QSignalSpy listening(w.get(), &TScreenReaderWatch::Listening);
        changeSwitch("ScreenReaderEnabled", true);
        QTRY_VERIFY(w->Running());
        // It follows the registry once it has asked for its listeners.
        QTRY_COMPARE(fake->askedForListeners, 1);
        registerListener(QStringLiteral("object:state-changed:focused"));
        QTest::qWait(TScreenReaderWatch::kStartUpMs + 500);
        QCOMPARE(listening.size(), 0);
        QElapsedTimer asked;
        asked.start();
        registerListener(kNoticeEvent);
        QTRY_COMPARE_WITH_TIMEOUT(listening.size(), 1, 10000);
        QVERIFY2(asked.elapsed() >= TScreenReaderWatch::kStartUpMs * 8 / 10,
                 qPrintable(QStringLiteral("heard after %1 ms").arg(asked.elapsed())));
        registerListener(QStringLiteral("object:"));
        QTest::qWait(TScreenReaderWatch::kStartUpMs + 500);
        QCOMPARE(listening.size(), 1);
        // Off and on again: a new screen reader, heard anew (it listens already).
        changeSwitch("ScreenReaderEnabled", false);
        QTRY_VERIFY(!w->Running());
        changeSwitch("ScreenReaderEnabled", true);
        QTRY_COMPARE_WITH_TIMEOUT(listening.size(), 2, 10000);
    }

    // A screen reader already listening when the switch is found on (the program
    // started beside it) is heard at once.
    void alreadyListeningIsHeardAtOnce()
    {
        launch();
        fake->listeners.append({QStringLiteral(":1.98"), kNoticeEvent});
        fake->screenReader = true;
        const auto w = watch();
        QSignalSpy listening(w.get(), &TScreenReaderWatch::Listening);
        QTRY_COMPARE_WITH_TIMEOUT(listening.size(), 1, 10000);
        QVERIFY(w->Running());
    }

    // A launcher that never answers holds nothing up: the watch is made at once,
    // the message loop runs, and the switch counts as off.
    void unansweringLauncherHoldsNothingUp()
    {
        launch();
        fake->silent = true;
        QElapsedTimer made;
        made.start();
        const auto w = watch();
        QVERIFY2(made.elapsed() < 2000, qPrintable(QStringLiteral("made in %1 ms").arg(made.elapsed())));
        bool ran = false;
        QTimer::singleShot(0, this, [&] { ran = true; });
        QTRY_VERIFY(ran);
        QVERIFY(!w->Running());
    }
};

QTEST_MAIN(TestScreenReaderWatch)
#include "tst_screenreader_watch.moc"
