#pragma once
// Whether a screen reader runs on the desktop, and when it has started to listen.
//
// Qt's accessibility being on is not a screen reader running: Qt's bridge is on
// whenever the desktop's toolkit-accessibility is set (an on-screen keyboard, a
// switch tool or a screen reader once used sets it, and nothing clears it) or
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON is. A screen reader runs while the
// accessibility bus launcher's org.a11y.Status ScreenReaderEnabled holds: the
// desktop's screen-reader switch, which starts the screen reader and ends it
// (GNOME's setting and shortcut, the autostart condition of MATE and the
// others). Orca itself sets only IsEnabled as it starts, and nothing as it ends.
#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>

class TBusConnection;

// Whether a client that asked the accessibility registry for event (as the
// registry lists it: "object:state-changed:showing", "object:", "" for all)
// hears the notices this program sends for a screen reader to say.
bool HearsNotices(const QString& event);

// What it takes for a screen reader that comes up after the program has started
// to hear it. Qt 6.4's bridge looks at the bus launcher's status once, as the
// application is made, and never joins the accessibility bus later: it is
// kept on from the start there. While nobody listens it sends nothing (only
// what a client asked the registry for); what joining the bus costs the start is
// printed by bench_startup --accessibility-bus. Called before the application
// is made.
void PrepareScreenReaderAccess();

// Follows the screen-reader switch on a session bus, and, while the bus launcher
// is there, the accessibility registry's listeners: a new listener for what
// carries the program's notices is a screen reader that came up, whether the
// desktop's switch started it or it was started by hand with the switch left off.
// Nothing here waits for an answer: every call, and the greeting of the
// accessibility bus, is answered in the message loop, or not at all.
class TScreenReaderWatch : public QObject {
    Q_OBJECT
public:
    explicit TScreenReaderWatch(const QDBusConnection& session, QObject* parent = nullptr);
    ~TScreenReaderWatch() override;

    // The desktop's screen-reader switch is on: the drill's words are said.
    bool Running() const { return FRunning; }

    // How long a screen reader is given, from asking for the notices' event, to
    // finish its start; the toolkit's bridge also learns of the listener then,
    // on a connection of its own.
    static constexpr int kStartUpMs = 1000;
    // How long the accessibility bus has to greet the program, and the launcher
    // and the registry to answer a call.
    static constexpr int kReplyTimeoutMs = 10000;

signals:
    void RunningChanged(bool running);
    // A screen reader that came up listens: a notice sent from now on is heard.
    // Once for each time the switch goes on with one listening, and once for each
    // screen reader that starts listening (until it ends).
    void Listening();

private slots:
    void StatusChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void ReadStatus();
    void SetRunning(bool running);
    void FindRegistry();
    void WatchRegistry(const QString& address);
    void AskListeners();
    void ListenerRegistered(const QString& bus, const QString& event);
    void LeaveRegistry();
    void ReaderListens(const QString& bus);

    QDBusConnection FSession;
    // The connection to the accessibility bus, while one is open or opening.
    QPointer<TBusConnection> FRegistry;
    bool FRegistryGreeted = false;
    bool FRunning = false;
    // The screen reader that came up listens and was told so (Listening);
    // FListenerBus is its connection.
    bool FListening = false;
    QString FListenerBus;
    // Runs from a new listener for the notices' event until it counts as listening.
    QTimer FStartUp;
    QString FNewListenerBus;
};
