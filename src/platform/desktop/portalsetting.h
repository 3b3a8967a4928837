#pragma once
// What the desktop publishes through its settings portal
// (org.freedesktop.portal.Settings on the session bus), read two ways: at once,
// waiting, for what must be known before Qt starts; and without waiting, from the
// event loop, for what the window follows while it runs.
#include <QDeadlineTimer>
#include <QObject>
#include <functional>
#include <optional>

class TBusConnection;

// The number nameSpace's key holds, waiting at most timeoutMs in all; nothing
// when there is no bus, no portal, no such key, no number or no answer in time.
// For before Qt starts: it holds the caller until the answer.
std::optional<double> ReadPortalNumber(const char* nameSpace, const char* key, int timeoutMs);

// A true-or-false setting followed without waiting: the question leaves at once
// and the answer comes back through the event loop, so neither the first frame
// nor any handler waits for a portal that is slow to start or missing; then every
// change the portal announces, for as long as the object lives.
class TPortalFlag : public QObject {
    Q_OBJECT
public:
    // Asks for nameSpace's key; onValue runs later, from the event loop, with the
    // value when a boolean came within timeoutMs, and again with each new value the
    // portal announces (on or off) while the object lives. Nothing runs when there
    // is no session bus, no portal, no such key. Deleting the object drops the
    // question and the following.
    TPortalFlag(const char* nameSpace, const char* key, int timeoutMs, std::function<void(bool)> onValue,
                QObject* parent);
    ~TPortalFlag() override;

    // Whether the first question is still open.
    bool Asking() const { return FAsking; }
    // Whether changes are still followed (the bus is there).
    bool Following() const;

private:
    // Sends the question by method; false when it could not leave.
    bool Ask(const char* method, int timeoutMs);
    void Answered(struct DBusMessage* reply);

    TBusConnection* FBus = nullptr;
    const char* FNameSpace;
    const char* FKey;
    std::function<void(bool)> FOnValue;
    bool FAsking = false;
    bool FTriedRead = false;  // Read, after a portal that knows no ReadOne
    QDeadlineTimer FDeadline; // of the first question
};
