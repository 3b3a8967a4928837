#pragma once
// A private connection to a D-Bus bus that runs from the event loop: the bus's
// greeting, every call's answer and every signal followed come back there, and a
// bus that accepts and never answers holds nothing up. Qt's own connections wait
// for the greeting on the caller's behalf with no limit of ours; this one is given
// up when the greeting has not come in its time.
#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

struct DBusConnection;
struct DBusMessage;
struct DBusPendingCall;

class TBusConnection : public QObject {
    Q_OBJECT
public:
    // A reply or an error; null when none came in time or the connection closed.
    using ReplyHandler = std::function<void(DBusMessage* reply)>;
    using SignalHandler = std::function<void(DBusMessage* signal)>;

    // Connects to address and greets the bus, which has greetingMs to answer.
    // Open() is false at once when nothing listens there.
    TBusConnection(const QByteArray& address, int greetingMs, QObject* parent = nullptr);
    // Not from inside one of its own handlers: deleteLater() there.
    ~TBusConnection() override;

    bool Open() const { return FConnection != nullptr; }

    // Sends call (which it unreferences); onReply runs once, from the event loop.
    // False when the call could not leave (onReply then never runs).
    bool Call(DBusMessage* call, int timeoutMs, ReplyHandler onReply);
    // Asks the bus for the signals that match rule (a D-Bus match rule) and hands
    // each signal of interface's member to onSignal.
    bool Follow(const QByteArray& rule, const char* interface, const char* member, SignalHandler onSignal);

    // Closes the connection; every call still open gets its null reply.
    void Close();

signals:
    // The bus greeted this connection: whatever is asked now is answered if ever.
    void Greeted();
    // The connection is closed: given up, or the bus went away.
    void Closed();

private:
    struct Pending;
    struct Follower {
        QByteArray Interface, Member;
        SignalHandler Handler;
    };
    friend struct TBusHooks;
    // Runs what has come in; a Close() asked meanwhile follows once it is done.
    void Dispatch();
    // A signal or the connection's own end; true when it was one of ours.
    bool Deliver(DBusMessage* message);
    void Finish(Pending* pending, DBusMessage* reply);

    DBusConnection* FConnection = nullptr;
    std::map<DBusPendingCall*, std::unique_ptr<Pending>> FPending;
    std::vector<Follower> FFollowers;
    int FDispatching = 0;
    bool FCloseAfterDispatch = false;
    bool FDispatchQueued = false;
};
