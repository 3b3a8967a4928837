// Whether a screen reader runs, as the program tells it: the accessibility bus
// launcher's screen-reader switch followed as it changes, and the moment a
// screen reader that came up listens for the program's notices. A private
// dbus-daemon stands for both the session bus and the accessibility bus; the
// launcher and the registry are played by this test, and a socket that takes a
// connection and never answers for an accessibility bus gone mute.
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
#include <QTemporaryDir>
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
    void setAddress(const QString& address) { FAddress = address; }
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
    void registerListener(const QString& event, const QString& bus = QStringLiteral(":1.99"))
    {
        fake->listeners.append({bus, event});
        QDBusMessage s = QDBusMessage::createSignal(QStringLiteral("/org/a11y/atspi/registry"),
                                                    QStringLiteral("org.a11y.atspi.Registry"),
                                                    QStringLiteral("EventListenerRegistered"));
        s << bus << event << QStringList();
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

    // A screen reader started by hand, the desktop's switch left off: its asking
    // for the notices' event is the sign that it came up, once; when it ends, the
    // next one to come up counts again. The switch stays off all along.
    void readerStartedByHandIsHeardOnce()
    {
        launch();
        const auto w = watch();
        QSignalSpy listening(w.get(), &TScreenReaderWatch::Listening);
        QSignalSpy changed(w.get(), &TScreenReaderWatch::RunningChanged);
        // The registry is followed once the launcher is there, the switch off.
        const QString readerName = QStringLiteral("reader%1").arg(++serial);
        const QString reader = connection(readerName).baseService();
        QVERIFY(!reader.isEmpty());
        QTest::qWait(500);
        QElapsedTimer asked;
        asked.start();
        registerListener(QStringLiteral("object:state-changed:focused"), reader);
        registerListener(kNoticeEvent, reader);
        QTRY_COMPARE_WITH_TIMEOUT(listening.size(), 1, 10000);
        QVERIFY2(asked.elapsed() >= TScreenReaderWatch::kStartUpMs * 8 / 10,
                 qPrintable(QStringLiteral("heard after %1 ms").arg(asked.elapsed())));
        // The same screen reader asking again is no new one.
        registerListener(QStringLiteral("object:"), reader);
        QTest::qWait(TScreenReaderWatch::kStartUpMs + 500);
        QCOMPARE(listening.size(), 1);
        // It ends; another comes up by hand.
        QDBusConnection::disconnectFromBus(readerName);
        QTest::qWait(300);
        registerListener(kNoticeEvent, QStringLiteral(":1.97"));
        QTRY_COMPARE_WITH_TIMEOUT(listening.size(), 2, 10000);
        QVERIFY(!w->Running());
        QCOMPARE(changed.size(), 0);
    }

    // The launcher answers, but the accessibility bus it names takes the
    // connection and never says a word (nor lets it go for seconds): the window's
    // event loop runs on all the while, and the switch is still followed.
    void mutedAccessibilityBusHoldsNothingUp()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString socket = dir.filePath(QStringLiteral("mute"));
        // Holds each connection 4 s without a word, then ends: a program that
        // waited for it stays stopped that long.
        QProcess mute;
        mute.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                               QStringLiteral("import socket, sys, time\n"
                                                              "s = socket.socket(socket.AF_UNIX)\n"
                                                              "s.bind(sys.argv[1])\n"
                                                              "s.listen(8)\n"
                                                              "print('ready', flush=True)\n"
                                                              "c, _ = s.accept()\n"
                                                              "print('accepted', flush=True)\n"
                                                              "time.sleep(4)\n"),
                                               socket});
        QVERIFY(mute.waitForStarted(5000));
        QVERIFY(mute.waitForReadyRead(10000));
        fake->setAddress(QStringLiteral("unix:path=") + socket);
        launch();
        fake->screenReader = true;

        // The longest the event loop stood still, from a timer that asks every 10 ms.
        QElapsedTimer clock;
        qint64 last = 0, longest = 0;
        QTimer tick;
        tick.setInterval(10);
        connect(&tick, &QTimer::timeout, this, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        tick.start();
        const auto w = watch();
        last = clock.elapsed();
        QByteArray said = mute.readAll();
        QTRY_VERIFY2_WITH_TIMEOUT((said += mute.readAll()).contains("accepted"),
                                  qPrintable("the muted bus was never reached: " + said + mute.readAllStandardError()),
                                  10000);
        QTest::qWait(2500);
        QVERIFY(w->Running());
        changeSwitch("ScreenReaderEnabled", false);
        QTRY_VERIFY(!w->Running());
        tick.stop();
        mute.kill();
        mute.waitForFinished(5000);
        // A wait for the bus's greeting stands still the full 4 s; a busy machine may
        // hold a tick back a little, never a second.
        QVERIFY2(longest < 1000, qPrintable(QStringLiteral("the event loop stood still %1 ms").arg(longest)));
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
