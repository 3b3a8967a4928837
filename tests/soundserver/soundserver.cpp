// A private PipeWire server with WirePlumber, pipewire-pulse and a null sink, for
// one test.
#include "soundserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <vector>

namespace soundserver {

using real::ms;
using real::run;
using real::waitFor;

QString driverName(Driver driver) { return driver == Driver::PipeWire ? "pipewire" : "pulseaudio"; }

// ---------------------------------------------------------------- Server

Server::~Server() { stop(); }

QStringList Server::toolEnv() const
{
    // Nothing of the caller's own session (its runtime directory, bus or sound
    // server) leaks in.
    QStringList env;
    for (const char* name : {"PATH", "LANG", "LC_ALL"})
        if (qEnvironmentVariableIsSet(name))
            env << QStringLiteral("%1=%2").arg(QString::fromLatin1(name), qEnvironmentVariable(name));
    const QString home = m_dir.path() + "/home";
    env << "HOME=" + home << "XDG_CONFIG_HOME=" + home + "/.config"
        << "XDG_STATE_HOME=" + home + "/.local/state"
        << "XDG_DATA_HOME=" + home + "/.local/share"
        << "XDG_RUNTIME_DIR=" + runtimeDir() << "DBUS_SESSION_BUS_ADDRESS=" + m_bus
        << "PULSE_SERVER=unix:" + runtimeDir() + "/pulse/native";
    return env;
}

QStringList Server::clientEnv(Driver driver) const
{
    if (driver == Driver::PipeWire)
        return {"SDL_AUDIODRIVER=pipewire", "PIPEWIRE_RUNTIME_DIR=" + runtimeDir()};
    return {"SDL_AUDIODRIVER=pulseaudio", "PULSE_SERVER=unix:" + runtimeDir() + "/pulse/native"};
}

QString Server::start()
{
    if (!m_dir.isValid())
        return "no temporary folder";
    QDir(m_dir.path()).mkpath("home");
    QDir(m_dir.path()).mkpath("run");
    // Clients refuse a runtime directory that others may enter.
    QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QString socket = m_dir.path() + "/bus";
    m_bus = "unix:path=" + socket;
    if (!m_dbus.start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + m_bus}, toolEnv(),
                      m_dir.path(), m_dir.path() + "/dbus.log"))
        return "cannot start dbus-daemon";
    if (!waitFor([&] { return QFileInfo::exists(socket) || !m_dbus.running(); }, ms(10000)) || !m_dbus.running())
        return "the session bus did not come up; log:\n" +
               QString::fromLocal8Bit(real::readFile(m_dir.path() + "/dbus.log"));
    return startServers();
}

QString Server::startServers()
{
    const QStringList env = toolEnv();
    const auto log = [this](const QString& name) { return m_dir.path() + "/" + name + ".log"; };
    const auto logs = [&] {
        QString all;
        for (const char* name : {"pipewire", "wireplumber", "pipewire-pulse"})
            all += QStringLiteral("--- %1:\n%2").arg(name, QString::fromLocal8Bit(real::readFile(log(name))));
        return all;
    };

    if (!m_pipewire.start({"pipewire"}, env, m_dir.path(), log("pipewire")))
        return "cannot start pipewire";
    const bool core = waitFor(
        [&] {
            return !m_pipewire.running() || (QFileInfo::exists(runtimeDir() + "/pipewire-0") &&
                                             !run({"pw-cli", "info", "0"}, env, 3000).isNull());
        },
        ms(10000));
    if (!core || !m_pipewire.running())
        return "pipewire did not come up\n" + logs();

    if (!m_wireplumber.start({"wireplumber"}, env, m_dir.path(), log("wireplumber")))
        return "cannot start wireplumber";
    if (!m_pulse.start({"pipewire-pulse"}, env, m_dir.path(), log("pipewire-pulse")))
        return "cannot start pipewire-pulse";
    if (!waitFor([&] { return !run({"pactl", "info"}, env, 3000).isNull(); }, ms(10000)))
        return "pipewire-pulse did not answer\n" + logs();

    // The null sink stays when pw-cli, which made it, has gone (object.linger).
    QString error;
    if (run({"pw-cli", "create-node", "adapter",
             "{ factory.name=support.null-audio-sink node.name=out node.description=out media.class=Audio/Sink "
             "object.linger=true audio.position=[FL FR] }"},
            env, 5000, &error)
            .isNull())
        return "cannot create the null sink: " + error;
    // WirePlumber makes it the default once it has seen it; only then does a
    // client that asks for no particular device land on it.
    QString sink;
    if (!waitFor(
            [&] {
                sink = QString::fromLocal8Bit(run({"pactl", "get-default-sink"}, env, 3000)).trimmed();
                return sink == "out";
            },
            ms(10000)))
        return QStringLiteral("the null sink did not become the default (default sink \"%1\")\n").arg(sink) + logs();
    return {};
}

void Server::kill()
{
    for (real::Child* c : {&m_pulse, &m_wireplumber, &m_pipewire}) {
        if (c->running())
            ::kill(-c->pid(), SIGKILL);
    }
    for (real::Child* c : {&m_pulse, &m_wireplumber, &m_pipewire})
        c->stop(); // reaps
}

bool Server::running() { return m_pipewire.running() && m_wireplumber.running() && m_pulse.running(); }

QString Server::restart()
{
    kill();
    return startServers();
}

void Server::stop()
{
    for (real::Child* c : {&m_pulse, &m_wireplumber, &m_pipewire, &m_dbus})
        c->stop();
}

QStringList Server::outputStreams(QString* error) const
{
    const QByteArray dump = run({"pw-dump"}, toolEnv(), 5000, error);
    if (dump.isNull())
        return {};
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(dump, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isArray()) {
        if (error)
            *error = "pw-dump gave no JSON array: " + pe.errorString();
        return {};
    }
    QStringList streams;
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject props = v.toObject().value("info").toObject().value("props").toObject();
        if (props.value("media.class").toString() == "Stream/Output/Audio")
            streams << QStringLiteral("%1: %2 (%3)")
                           .arg(v.toObject().value("id").toInt())
                           .arg(props.value("node.name").toString(), props.value("application.name").toString());
    }
    return streams;
}

// ---------------------------------------------------------------- Recorder

Recorder::~Recorder() { m_parec.stop(); }

QString Recorder::start()
{
    if (!m_dir.isValid())
        return "no temporary folder";
    const QString file = this->file();
    QFile::remove(file);
    if (!m_parec.start({"parec", "--device=out.monitor", "--raw", "--format=s16le",
                        QStringLiteral("--rate=%1").arg(Rate), "--channels=1", "--latency-msec=50", file},
                       m_server.toolEnv(), m_dir.path(), m_dir.path() + "/parec.log"))
        return "cannot start parec";
    // The monitor runs whether or not anything plays, so samples arriving in the
    // file show that the recording is under way.
    if (!waitFor([&] { return QFileInfo(file).size() > 0 || !m_parec.running(); }, ms(10000)) || !m_parec.running())
        return "parec recorded nothing; log:\n" + QString::fromLocal8Bit(real::readFile(m_dir.path() + "/parec.log"));
    return {};
}

QByteArray Recorder::stop()
{
    // What the sink played just before this call is still on its way to the file
    // (the server's cycle, parec's own buffer of 50 ms): a further 200 ms of the
    // monitor is let arrive first, so that a cue's end is never cut off here.
    const QString file = this->file();
    const qint64 tail = QFileInfo(file).size() + Rate * 2 / 5;
    waitFor([&] { return QFileInfo(file).size() >= tail || !m_parec.running(); }, ms(5000));
    // SIGINT makes parec write out what it holds; SIGTERM or SIGKILL would lose it.
    if (m_parec.running()) {
        ::kill(m_parec.pid(), SIGINT);
        m_parec.waitExit(ms(5000));
    }
    m_parec.stop();
    return real::readFile(file);
}

// ---------------------------------------------------------------- comparison

namespace {
std::vector<double> samples(const QByteArray& pcm)
{
    std::vector<double> out(size_t(pcm.size() / 2));
    const auto* p = reinterpret_cast<const unsigned char*>(pcm.constData());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = double(qint16(quint16(p[2 * i] | (p[2 * i + 1] << 8)))) / 32768.0;
    return out;
}

double peak(const std::vector<double>& s)
{
    double p = 0;
    for (double v : s)
        p = std::max(p, std::abs(v));
    return p;
}
} // namespace

bool holdsSound(const QByteArray& recording, const QByteArray& cue)
{
    const double cuePeak = peak(samples(cue));
    return cuePeak > 0 && peak(samples(recording)) >= cuePeak * 0.02;
}

QString checkHoldsCue(const QByteArray& recording, const QByteArray& cue, int rate)
{
    const std::vector<double> r = samples(recording), w = samples(cue);
    const double cuePeak = peak(w), recPeak = peak(r);
    if (w.empty() || cuePeak == 0)
        return "the cue holds no sound";
    const double seconds = double(r.size()) / rate;
    if (recPeak < cuePeak * 0.02)
        return QStringLiteral("the recording (%1 s) holds only silence (peak %2)").arg(seconds, 0, 'f', 2).arg(recPeak);
    if (r.size() < w.size())
        return QStringLiteral("the recording (%1 s) is shorter than the cue").arg(seconds, 0, 'f', 2);

    // The server resamples twice on the way (to the sink's rate and back), and may
    // adjust the rate a little to keep its clocks in step, so the samples come back
    // close but not equal, and drift in phase over a whole cue. What must survive is
    // the sound itself: its loudness over time (RMS of 10 ms, every 1 ms) and its
    // pitch (zero crossings).
    const size_t frame = size_t(rate / 100), hop = size_t(rate / 1000);
    const auto envelope = [&](const std::vector<double>& s) {
        std::vector<double> e;
        for (size_t from = 0; from + frame <= s.size(); from += hop) {
            double sum = 0;
            for (size_t i = from; i < from + frame; ++i)
                sum += s[i] * s[i];
            e.push_back(std::sqrt(sum / double(frame)));
        }
        return e;
    };
    const std::vector<double> er = envelope(r), ew = envelope(w);
    double ewEnergy = 0;
    for (double v : ew)
        ewEnergy += v * v;
    size_t best = 0;
    double bestCorr = -1, bestDot = 0;
    for (size_t lag = 0; lag + ew.size() <= er.size(); ++lag) {
        double dot = 0, energy = 0;
        for (size_t i = 0; i < ew.size(); ++i) {
            dot += er[lag + i] * ew[i];
            energy += er[lag + i] * er[lag + i];
        }
        const double corr = energy > 0 ? dot / std::sqrt(energy * ewEnergy) : 0;
        if (corr > bestCorr) {
            bestCorr = corr;
            best = lag;
            bestDot = dot;
        }
    }
    const double at = double(best * hop) * 1000.0 / rate;
    if (bestCorr < 0.95)
        return QStringLiteral("the recording (%1 s) does not hold the cue's sound: its loudness over time matches at "
                              "best by %2, at %3 ms")
            .arg(seconds, 0, 'f', 2)
            .arg(bestCorr, 0, 'f', 3)
            .arg(at, 0, 'f', 0);
    // The level is the server's business (stream and sink volumes, the up- and
    // down-mix between one and two channels); only a cue all but lost is wrong.
    const double gain = bestDot / ewEnergy;
    if (gain < 0.25 || gain > 4)
        return QStringLiteral("the cue came back at %1 times its level").arg(gain, 0, 'f', 2);

    // Whole: every 10 ms of the cue that carries sound is there at its level, from
    // the first to the last; a cue cut short, or with a gap, fails here even when
    // the rest matches. The first 10 ms need only a quarter of their level: a
    // stream may start running a moment before the session manager has linked it
    // to the sink, and on a loaded machine its first two milliseconds or so go
    // nowhere.
    const double loudest = *std::max_element(ew.begin(), ew.end());
    long crossingsW = 0, crossingsR = 0;
    const size_t offset = best * hop;
    for (size_t k = 0; k < ew.size(); k += frame / hop) {
        if (ew[k] < loudest * 0.1)
            continue; // too quiet to judge after two resamplings
        const double ratio = er[best + k] / (gain * ew[k]);
        if (ratio < (k == 0 ? 0.25 : 0.6) || ratio > 1.6)
            return QStringLiteral("the recording holds the cue only in part: at %1 ms of the cue's %2 ms it has %3 % "
                                  "of the cue's level (the cue found at %4 ms of the recording)")
                .arg(double(k * hop) * 1000.0 / rate, 0, 'f', 0)
                .arg(double(w.size()) * 1000.0 / rate, 0, 'f', 0)
                .arg(ratio * 100, 0, 'f', 0)
                .arg(at, 0, 'f', 0);
        for (size_t i = k * hop + 1; i < k * hop + frame; ++i) {
            crossingsW += (w[i - 1] < 0) != (w[i] < 0);
            crossingsR += (r[offset + i - 1] < 0) != (r[offset + i] < 0);
        }
    }
    if (crossingsW > 0 && std::abs(double(crossingsR) / double(crossingsW) - 1) > 0.1)
        return QStringLiteral("the cue came back at another pitch: %1 zero crossings where it has %2")
            .arg(crossingsR)
            .arg(crossingsW);
    return {};
}

} // namespace soundserver
