// A desktop's sound server, private to one test: PipeWire with WirePlumber and its
// PulseAudio service on a runtime directory and session bus of their own, playing
// into a null sink named "out", which consumes its samples in real time like a card.
//
// The sink is PipeWire's own null sink. PulseAudio's module-null-sink would do too,
// but it has a fixed latency of about two seconds: a cue played into it is held that
// much longer, which is the null sink's doing and not what a pupil's card does.
//
// Every process runs in its own process group through real::Child and is killed
// when the test ends or dies; every wait is bounded.
#pragma once

#include "harness.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace soundserver {

// The two ways SDL reaches the server.
enum class Driver { PipeWire, PulseAudio };
QString driverName(Driver driver); // SDL_AUDIODRIVER's value

class Server {
public:
    Server() = default;
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Bus, pipewire, wireplumber, pipewire-pulse and the null sink, ready to play:
    // "out" is the default sink on both protocols. Empty string on success.
    QString start();
    // Ends pipewire, wireplumber and pipewire-pulse at once with SIGKILL, as a
    // crash would; the runtime directory and the bus stay.
    void kill();
    // After kill(): the three servers and the null sink again, on the same
    // runtime directory, so clients find them where they were.
    QString restart();
    void stop();
    bool running(); // all three servers

    QString runtimeDir() const { return m_dir.path() + "/run"; }
    // For pactl, pw-cli, pw-dump and parec.
    QStringList toolEnv() const;
    // What a client needs to reach the server through the given driver.
    QStringList clientEnv(Driver driver) const;

    // Output streams the server holds now, as "id: name" (one line each);
    // error set and an empty list when the server could not be asked.
    QStringList outputStreams(QString* error = nullptr) const;

private:
    QString startServers();

    QTemporaryDir m_dir;
    QString m_bus;
    real::Child m_dbus, m_pipewire, m_wireplumber, m_pulse;
};

// A recording of the null sink's monitor, in the cues' format: signed 16-bit
// little-endian mono at 22050 Hz.
class Recorder {
public:
    static constexpr int Rate = 22050; // samples a second, two bytes each

    explicit Recorder(const Server& server) : m_server(server) {}
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Returns once the recording stream runs on the server. Empty string on success.
    QString start();
    // Ends the recording cleanly (parec writes out what it holds) and returns it.
    QByteArray stop();

private:
    QString file() const { return m_dir.path() + "/monitor.raw"; }

    const Server& m_server;
    QTemporaryDir m_dir;
    real::Child m_parec;
};

// Whether a recording holds any sound at the cue's level or near it: the cue
// reached the sink, whole or not.
bool holdsSound(const QByteArray& recording, const QByteArray& cue);

// Empty when pcm (a recording, 16-bit mono at the cue's rate) holds the cue's
// samples whole: found by cross-correlation, alike in shape, and with the sound's
// energy in every stretch of the cue from its first to its last 10 ms.
// Otherwise what is wrong.
QString checkHoldsCue(const QByteArray& recording, const QByteArray& cue, int rate);

} // namespace soundserver
