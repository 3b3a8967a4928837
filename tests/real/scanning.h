// Switch scanning as the tests see it: the option they scan with, and the offers
// read from the accessibility bus, where the frame carries the words said for it
// ("da 5 a 9", "7").
#pragma once

#include "harness.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <functional>
#include <memory>

namespace real {

// The step the tests scan with: short, yet long enough that a press made on
// seeing an offer lands on it on a busy machine; a second in the release build,
// as many as the sanitizer build is slower there (reading the offer is slower too).
inline QString scanOption() { return QStringLiteral("--scan=%1").arg(slowdown()); }

inline const QRegularExpression kGroup{QStringLiteral("^da (\\d+) a (\\d+)$")};
inline const QRegularExpression kNumber{QStringLiteral("^\\d+$")};

// Whether n is the frame that offers a group or a number.
inline bool isOffer(const Node& n)
{
    return n.showing() && n.role != "push button" && n.role != "text" &&
           (kGroup.match(n.name).hasMatch() || kNumber.match(n.name).hasMatch());
}

// Whether the offer is n itself or a group that holds n.
inline bool holds(const QString& offer, int n)
{
    const QRegularExpressionMatch g = kGroup.match(offer);
    if (g.hasMatch())
        return g.captured(1).toInt() <= n && n <= g.captured(2).toInt();
    return offer == QString::number(n);
}

// What the program offers now, read by a test ("" when nothing).
using ReadOffer = std::function<QString()>;

// Waits until what is offered satisfies want; the last reading to *last.
inline bool waitOffered(const ReadOffer& offered, const std::function<bool(const QString&)>& want, int timeoutMs,
                        QString* last)
{
    return waitFor([&] { return want(*last = offered()); }, timeoutMs);
}

// The same for an offer that the reading before did not show: it has just
// come, so a press made now lands early in its step, not at its end.
inline bool waitNewOffer(const ReadOffer& offered, const std::function<bool(const QString&)>& want, int timeoutMs,
                         QString* last)
{
    QString before = offered();
    return waitFor(
        [&] {
            *last = offered();
            const bool fresh = want(*last) && *last != before;
            before = *last;
            return fresh;
        },
        timeoutMs);
}

// Two switches: moves the frame on to the group that holds n, picks it, moves
// on to n and picks it. Nothing moves by itself, so each press waits for the
// last one's offer, and for pauseMs before it (past the tremor window where the
// press itself is not paced). Empty on success, otherwise what went wrong.
inline QString stepTo(const ReadOffer& offered, const std::function<bool(const QString&)>& press, int n,
                      const QString& move, const QString& pickWith, int pauseMs = 0)
{
    // From the first group, where the frame stands at start and after each
    // number picked: an offer read before the last pick had been answered (the
    // number picked, still on the accessibility bus) is never pressed on.
    QString seen;
    if (!waitOffered(
            offered, [](const QString& o) { return o == "da 0 a 4"; }, ms(30000), &seen))
        return "the frame is not at the first group (offered '" + seen + "')";
    for (int presses = 0; presses < 40; ++presses) {
        const bool atN = seen == QString::number(n);
        const bool pickIt = atN || (kGroup.match(seen).hasMatch() && holds(seen, n));
        if (pauseMs > 0)
            QThread::msleep(pauseMs);
        if (!press(pickIt ? pickWith : move))
            return "cannot press the switch";
        if (atN)
            return {};
        const QString before = seen;
        if (!waitOffered(
                offered, [&](const QString& o) { return !o.isEmpty() && o != before; }, ms(10000), &seen))
            return "after '" + before + "' the offer stayed '" + seen + "'";
    }
    return QStringLiteral("%1 not reached in 40 presses (last offered '%2')").arg(n).arg(seen);
}

// A Python reader of the accessibility bus kept running: one line of JSON back
// for each line sent (starting Python for every look would take longer than a
// scanning step).
class Reader {
public:
    Reader(const Desktop& desk, const QStringList& script) : m_desk(desk), m_script(script) {}
    ~Reader()
    {
        if (!m_process)
            return;
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(2000))
            m_process->kill();
        m_process->waitForFinished(2000);
    }

    // The answer; empty on failure, the reason to *error.
    QByteArray ask(QString* error = nullptr) const
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!m_process || m_process->state() != QProcess::Running) {
                m_process = std::make_unique<QProcess>();
                QProcessEnvironment pe;
                for (const QString& kv : m_desk.env())
                    pe.insert(kv.section('=', 0, 0), kv.section('=', 1));
                m_process->setProcessEnvironment(pe);
                m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
                m_process->start("/usr/bin/python3", m_script);
                if (!m_process->waitForStarted(5000)) {
                    m_process.reset();
                    continue;
                }
            }
            m_process->write("\n");
            QElapsedTimer t;
            t.start();
            while (!m_process->canReadLine() && t.elapsed() < ms(15000) && m_process->state() == QProcess::Running)
                m_process->waitForReadyRead(100);
            if (m_process->canReadLine()) {
                const QByteArray line = m_process->readLine();
                if (line.startsWith("{\"error\"")) {
                    if (error)
                        *error = QString::fromUtf8(line);
                    return {};
                }
                return line;
            }
            m_process->kill();
            m_process->waitForFinished(2000);
            m_process.reset();
        }
        if (error)
            *error = m_script.first() + " did not answer";
        return {};
    }

private:
    const Desktop& m_desk;
    const QStringList m_script;
    mutable std::unique_ptr<QProcess> m_process;
};

// What switch scanning offers now ("" when nothing), by atspi_offer.py.
class OfferReader {
public:
    OfferReader(const Desktop& desk, const QString& script) : m_reader(desk, {script}) {}
    QString offered(QString* error = nullptr) const
    {
        return QJsonDocument::fromJson(m_reader.ask(error)).object().value("offer").toString();
    }

private:
    Reader m_reader;
};

} // namespace real
