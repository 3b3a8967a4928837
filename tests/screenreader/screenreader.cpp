// Orca for the tests: its private home and speech settings, its start, and the
// phrases read back from its debug log.
#include "screenreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#ifndef VARDINO_ORCA_LOGGED
#error "VARDINO_ORCA_LOGGED must name orca_logged.py"
#endif

namespace real {

namespace {
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// speech-dispatcher's own configuration with its sound going to ALSA, where the
// private HOME's default device is a null sink: it consumes in real time and
// never blocks, with or without a sound card.
QByteArray speechdConfig()
{
    QByteArray conf = readFile(QStringLiteral("/etc/speech-dispatcher/speechd.conf"));
    static const QRegularExpression method(QStringLiteral("^#?\\s*AudioOutputMethod\\b.*$"),
                                           QRegularExpression::MultilineOption);
    QString text = QString::fromUtf8(conf);
    text.remove(method);
    return text.toUtf8() + "\nAudioOutputMethod \"alsa\"\n";
}
} // namespace

ScreenReader::~ScreenReader() { stop(); }

QString ScreenReader::start(const Desktop& desk)
{
    if (!m_home.isValid())
        return "no temporary folder";

    // Orca runs once per user and ends every other Orca of the user when told to
    // replace it: test runs take turns, and someone's own screen reader is never
    // touched.
    const QString lockPath = QDir::temp().filePath(QStringLiteral("vardino-screenreader-%1.lock").arg(getuid()));
    m_lock = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lock < 0)
        return "cannot open " + lockPath;
    if (!waitFor([this] { return flock(m_lock, LOCK_EX | LOCK_NB) == 0; }, 600000)) {
        ::close(m_lock);
        m_lock = -1;
        return "another screen-reader test held " + lockPath + " for 10 minutes";
    }
    return launch(desk);
}

QString ScreenReader::restart(const Desktop& desk)
{
    if (m_lock < 0)
        return start(desk);
    const QString off = switchOff();
    return off.isEmpty() ? launch(desk) : off;
}

QString ScreenReader::restartByHand(const Desktop& desk)
{
    if (m_lock < 0) {
        // Takes the turn as start() does, then ends that Orca again.
        if (const QString started = start(desk); !started.isEmpty())
            return started;
    }
    const QString off = switchOff();
    return off.isEmpty() ? launch(desk, true) : off;
}

QString ScreenReader::switchOff()
{
    m_orca.stop(ms(3000));
    m_speechd.stop(ms(3000));
    return m_desk ? m_desk->setAccessibilityStatus(QStringLiteral("ScreenReaderEnabled"), false) : QString();
}

QString ScreenReader::launch(const Desktop& desk, bool byHand)
{
    const QByteArray others = run({"pgrep", "-u", QString::number(getuid()), "-x", "orca"}, desk.env(), 5000);
    if (!others.trimmed().isEmpty())
        return "an Orca of this user is running already (process " + QString::fromLatin1(others.simplified()) +
               "); this test needs one of its own and leaves that one alone";

    // The desktop's screen-reader switch: programs tell by it that a screen reader
    // runs (GNOME's setting and shortcut turn it on and start Orca).
    m_desk = &desk;
    if (!byHand) {
        if (const QString on = desk.setAccessibilityStatus(QStringLiteral("ScreenReaderEnabled"), true); !on.isEmpty())
            return on;
    }

    const QString home = m_home.path();
    if (!writeFile(home + "/.asoundrc", "pcm.!default { type null }\n") ||
        !QDir(home).mkpath(".config/speech-dispatcher") ||
        !writeFile(home + "/.config/speech-dispatcher/speechd.conf", speechdConfig()))
        return "cannot write the screen reader's configuration in " + home;

    // The words Orca adds (roles, keys) in one language whatever the host's.
    QStringList env;
    for (const QString& kv : desk.env())
        if (!kv.startsWith("HOME=") && !kv.startsWith("LANG=") && !kv.startsWith("LC_ALL="))
            env << kv;
    env << "HOME=" + home << "LANG=C.UTF-8"
        << "LC_ALL=C.UTF-8";
    const QString runtime = env.filter(QRegularExpression("^XDG_RUNTIME_DIR=")).value(0).mid(16);
    const QString socket = runtime + "/speech-dispatcher/speechd.sock";

    // speech-dispatcher in the foreground, where Orca's client would look for it.
    if (!m_speechd.start({"speech-dispatcher", "-s", "-t", "0", "-c", "unix_socket", "-S", socket}, env, home,
                         home + "/speechd.out"))
        return "cannot start speech-dispatcher";
    if (!waitFor([&] { return QFileInfo::exists(socket) || !m_speechd.running(); }, ms(20000)) || !m_speechd.running())
        return "speech-dispatcher did not open " + socket + ":\n" +
               QString::fromLocal8Bit(readFile(home + "/speechd.out"));

    m_offset = 0;
    m_partial.clear();
    m_spoken.clear();
    m_times.clear();
    m_events.clear();
    m_listening = false;
    // A new log, read from its start: the last Orca's lines are not this one's.
    const QString logFile = home + "/orca-debug.log";
    if (QFile::exists(logFile) && !QFile::remove(logFile))
        return "cannot remove the last Orca's log " + logFile;
    const QStringList orca{"/usr/bin/python3", VARDINO_ORCA_LOGGED, "-d",           "braille", "-d",
                           "main-window",      "--debug",           "--debug-file", logFile};
    if (!m_orca.start(orca, env, home, home + "/orca.out"))
        return "cannot start Orca";
    // It greets the user as it starts; Orca 48 does so before it has asked the
    // accessibility bus for any event, and a program that came up in between
    // would have its first events (its window, the focus) go unheard. It
    // listens once its log says it is entering its event loop, which it does
    // last in its start (Orca 43: "Starting ATSPI registry", 48: "Starting
    // Atspi main event loop").
    if (waitSpoken([](const QString&) { return true; }, 0, ms(60000)) < 0)
        return "Orca said nothing within a minute of its start:\n" +
               QString::fromLocal8Bit(readFile(home + "/orca.out"));
    if (!waitFor(
            [this] {
                readLog();
                return m_listening;
            },
            ms(60000)))
        return "Orca did not reach its event loop within a minute of its greeting:\n" +
               QString::fromLocal8Bit(readFile(home + "/orca.out"));
    return {};
}

void ScreenReader::stop()
{
    switchOff();
    m_desk = nullptr;
    if (m_lock >= 0) {
        ::close(m_lock); // lets the lock go
        m_lock = -1;
    }
}

void ScreenReader::readLog() const
{
    QFile f(m_home.path() + "/orca-debug.log");
    if (!f.open(QIODevice::ReadOnly) || !f.seek(m_offset))
        return;
    const QByteArray chunk = f.readAll();
    m_offset += chunk.size();
    m_partial += chunk;
    const qsizetype end = m_partial.lastIndexOf('\n');
    if (end < 0)
        return;
    // A line: "<time> - SPEECH OUTPUT: '<text>'" then, maybe, the voice used.
    static const QRegularExpression line(QStringLiteral("SPEECH OUTPUT: '(.*)'(?: voice=\\S+)?\\s*(?:\\{.*\\})?\\s*$"));
    static const QRegularExpression time(QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d\\.\\d{3})\\d* - "));
    for (const QByteArray& l : m_partial.left(end).split('\n')) {
        if (l.toLower().contains("orca: starting atspi"))
            m_listening = true;
        // What Orca did with each event that moves the focus or speaks: taken
        // from the queue, set aside, or dropped (and why).
        if (l.contains("object:announcement") || l.contains("Not processing") || l.contains("Ignoring") ||
            l.contains("obsoleted by") || l.contains("Change active script: True") || l.contains("deactivated") ||
            l.contains("Dequeued window:") || l.contains("Dequeued object:state-changed:focused") ||
            l.contains("lacks focused state") || l.contains("lacks active state") ||
            l.contains("lacks showing state") || l.contains("Changing locus of focus") ||
            l.contains("existing locus of focus") || l.contains("Event is for active window") ||
            l.contains(") is dead") || l.contains(") is invalid")) {
            m_events.append({int(m_spoken.size()), QString::fromUtf8(l.trimmed().left(300))});
            continue;
        }
        if (!l.contains("SPEECH OUTPUT: '"))
            continue;
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(l));
        if (m.hasMatch()) {
            m_spoken << m.captured(1);
            m_times << QTime::fromString(time.match(QString::fromUtf8(l)).captured(1), QStringLiteral("HH:mm:ss.zzz"));
        }
    }
    m_partial.remove(0, end + 1);
}

QStringList ScreenReader::spoken() const
{
    readLog();
    return m_spoken;
}

int ScreenReader::waitSpoken(const std::function<bool(const QString&)>& match, int from, int timeoutMs) const
{
    int found = -1;
    waitFor(
        [&] {
            const QStringList all = spoken();
            for (int i = std::max(from, 0); i < all.size(); ++i)
                if (match(all[i])) {
                    found = i;
                    return true;
                }
            return false;
        },
        timeoutMs);
    return found;
}

QTime ScreenReader::spokenAt(int index) const
{
    readLog();
    return m_times.value(index);
}

QString ScreenReader::since(int from) const
{
    const QStringList all = spoken();
    QStringList lines;
    for (int i = std::max(from, 0); i < all.size(); ++i)
        lines << QStringLiteral("  %1: '%2'").arg(i).arg(all[i]);
    return lines.isEmpty() ? QStringLiteral("  (nothing)") : lines.join('\n');
}

QString ScreenReader::eventsSince(int from) const
{
    readLog();
    QStringList lines;
    for (const auto& [before, line] : std::as_const(m_events))
        if (before >= from)
            lines << "  " + line;
    if (lines.size() > 60)
        lines = lines.mid(lines.size() - 60);
    return lines.isEmpty() ? QStringLiteral("  (nothing)") : lines.join('\n');
}

} // namespace real
