#pragma once
// A true-or-false setting the desktop publishes through the settings portal
// (org.freedesktop.portal.Settings on the session bus), read without waiting: the
// question leaves at once and the answer comes back through the event loop, so
// neither the first frame nor any handler waits for a portal that is slow to start
// or missing.
#include <QObject>
#include <functional>
#include <memory>

class TPortalFlag : public QObject {
    Q_OBJECT
public:
    // Asks for nameSpace's key; onAnswer runs later, from the event loop, with the
    // value, and only when a boolean came within timeoutMs. Nothing runs when there
    // is no session bus, no portal, no such key or no answer in time. Deleting the
    // object drops the question.
    TPortalFlag(const char* nameSpace, const char* key, int timeoutMs, std::function<void(bool)> onAnswer,
                QObject* parent);
    ~TPortalFlag() override;

    // Whether the question is still open.
    bool Asking() const { return FBus != nullptr; }

private:
    struct Bus;
    // Sends the question by method; false when it could not leave.
    bool Ask(const char* method, int timeoutMs);
    static void Reply(struct DBusPendingCall* pending, void* data);
    void Answered(struct DBusMessage* reply);
    void Close();

    std::unique_ptr<Bus> FBus;
    const char* FNameSpace;
    const char* FKey;
    std::function<void(bool)> FOnAnswer;
    bool FTriedRead = false; // Read, after a portal that knows no ReadOne
};
