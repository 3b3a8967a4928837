// The desktop's screen reader for the tests: Orca speaking through
// speech-dispatcher and espeak-ng into a sound output that consumes in real time
// without a sound card, and every utterance read back from Orca's debug log.
#pragma once

#include "harness.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTime>

#include <functional>

namespace real {

class ScreenReader {
public:
    ScreenReader() = default;
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // Starts speech-dispatcher and Orca on the desktop, in a HOME of their own with
    // no setting changed, the desktop's screen-reader switch turned on first as a
    // desktop does when it starts its screen reader, and waits until Orca has
    // spoken and listens to the accessibility bus. Orca runs once per user:
    // a lock keeps test runs in turn, and an Orca of this user found running is left
    // alone (the test fails saying so). Empty string on success.
    QString start(const Desktop& desk);
    // A fresh Orca (and speech server) in place of the running one, the turn
    // kept: what an Orca knows of programs ended before is gone. Orca 48 takes
    // a new program's object for a dead one's when it lands where the dead one's
    // lay in Orca's memory, and then says nothing of it for up to a minute.
    QString restart(const Desktop& desk);
    // The same, Orca started by hand (from a terminal, Alt+F2, a desktop without
    // GNOME's switch): the desktop's screen-reader switch is left off.
    QString restartByHand(const Desktop& desk);
    // Ends Orca and its speech server, and turns the desktop's screen-reader
    // switch off, as a teacher's shortcut does; the turn is kept for restart().
    QString switchOff();
    void stop();

    // Every utterance so far, oldest first.
    QStringList spoken() const;
    // When Orca sent utterance index to the speech server (its log's time of day);
    // invalid when the log gave none.
    QTime spokenAt(int index) const;
    // The index of the first utterance at or after from that matches; -1 when
    // none does within timeoutMs.
    int waitSpoken(const std::function<bool(const QString&)>& match, int from, int timeoutMs) const;
    int waitSpoken(const QString& exact, int from, int timeoutMs) const
    {
        return waitSpoken([&](const QString& s) { return s == exact; }, from, timeoutMs);
    }
    // The utterances from index from on, one a line, for a failure's message.
    QString since(int from) const;
    // What Orca's log says of the events it was sent from utterance from on:
    // announcements, and the events it chose not to present (its last 60 such
    // lines), for a failure's message.
    QString eventsSince(int from) const;

private:
    QString launch(const Desktop& desk, bool byHand = false);
    void readLog() const;

    QTemporaryDir m_home;
    const Desktop* m_desk = nullptr; // where Orca runs, once launched
    Child m_speechd, m_orca;
    int m_lock = -1;
    mutable qint64 m_offset = 0;
    mutable QByteArray m_partial;
    mutable QStringList m_spoken;
    mutable QList<QTime> m_times;
    mutable QList<QPair<int, QString>> m_events; // (utterances before it, the log's line)
    mutable bool m_listening = false;            // the log says Orca entered its event loop
};

} // namespace real
