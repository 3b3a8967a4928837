// What a sound cue costs beyond its own length: opening the sound, draining the
// output, closing. Plays a cue repeatedly through each of SDL's outputs a desktop
// uses and prints, for each, the median overhead of cues played back to back, with
// no event loop between them (a press judged right after a cue), of cues whose
// previous output the event loop has already let go (a pupil who thinks between
// presses), and of the first cue, which also starts SDL's audio with that output.
//
// The outputs: SDL's disk output, which takes the samples in real time with no
// server between (the reference), then SDL's pipewire and pulseaudio drivers on a
// private PipeWire server with WirePlumber and pipewire-pulse, playing into a null
// sink, as on Debian's desktops. An output that cannot be had here is named and
// left out.
//
//   bench_cue [cue [rounds]]     cue: a WAV beside the program (riprova.wav),
//                                rounds: at least 20 (25)
#include "platform/toolkit/exceptions.h"
#include "platform/toolkit/application.h"
#include "soundserver.h"
#include "platform/toolkit/system.h"
#include "vardino/unit1.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr double kBudgetMs = 30.0;
constexpr int kMinRounds = 20;

// The sound's playing time from its header: data bytes over bytes per second.
// Negative when the file is no WAV this bench understands; why goes to problem.
double CueLengthMs(const QString& path, QString& problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return -1;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        problem = QStringLiteral("%1 is no RIFF WAV file").arg(path);
        return -1;
    }
    quint32 byteRate = 0;
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        if (id == "fmt " && size >= 16 && at + 20 <= bytes.size())
            byteRate = qFromLittleEndian<quint32>(bytes.constData() + at + 16);
        if (id == "data") {
            if (byteRate == 0)
                break;
            return size * 1000.0 / byteRate;
        }
        at += 8 + qsizetype(size) + (size & 1);
    }
    problem = QStringLiteral("%1 has no format and data chunks in that order").arg(path);
    return -1;
}

bool ParseRounds(const char* text, int& rounds)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < kMinRounds || value > 10000)
        return false;
    rounds = int(value);
    return true;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One output's figures, in milliseconds beyond the sound's length.
struct Figures {
    std::vector<double> backToBack, apart;
    double first = 0;
};

// Plays the cue through the output SDL's audio finds in this environment, started
// afresh; false (with the reason printed) when a cue failed.
bool Measure(const QString& cue, double lengthMs, int rounds, Figures& figures)
{
    TMediaPlayer::FinishRelease();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    const auto timeCue = [&](std::vector<double>& overheads) {
        const auto start = std::chrono::steady_clock::now();
        try {
            PlayCue(cue);
        } catch (const Exception& e) {
            std::fprintf(stderr, "cue %s failed: %s\n", qPrintable(cue), qPrintable(e.Message()));
            return false;
        }
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        overheads.push_back(elapsed.count() - lengthMs);
        return true;
    };
    for (int round = 0; round < rounds; ++round)
        if (!timeCue(figures.backToBack))
            return false;
    for (int round = 0; round < rounds; ++round) {
        // What the event loop does while the pupil thinks, untimed.
        TMediaPlayer::FinishRelease();
        if (!timeCue(figures.apart))
            return false;
    }
    TMediaPlayer::FinishRelease();
    figures.first = figures.backToBack.front();
    return true;
}

void Print(const char* output, const Figures& f)
{
    const auto [low, high] = std::minmax_element(f.backToBack.begin(), f.backToBack.end());
    std::printf("%-10s  back to back %6.1f ms   output let go %6.1f ms   first cue %6.1f ms   (back to back min %.1f, "
                "max %.1f)\n",
                output, Median(f.backToBack), Median(f.apart), f.first, *low, *high);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc > 3) {
        std::fprintf(stderr, "usage: %s [cue [rounds]]\n", argv[0]);
        return 2;
    }
    const QString cue = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("riprova.wav");
    int rounds = 25;
    if (argc > 2 && !ParseRounds(argv[2], rounds)) {
        std::fprintf(stderr, "rounds must be a whole number from %d to 10000, not '%s'\n", kMinRounds, argv[2]);
        return 2;
    }

    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "no scratch directory for the recording: %s\n", qPrintable(scratch.errorString()));
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(scratch.filePath(QStringLiteral("recording.raw"))));

    TApplication application;
    Application->Initialize();
    Application->CreateForm(Form1);

    QString problem;
    const double lengthMs = CueLengthMs(QFile::decodeName(ExtractFilePath(ProgramFileName())) + cue, problem);
    if (lengthMs < 0) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        delete Form1;
        return 1;
    }

    std::printf("cue %s: %.1f ms long, %d rounds of each kind; median overhead beyond its length (budget %.0f ms):\n",
                qPrintable(cue), lengthMs, rounds, kBudgetMs);
    std::fflush(stdout);
    int status = 0;
    Figures disk;
    if (!Measure(cue, lengthMs, rounds, disk)) {
        status = 1;
    } else if (!QFile::exists(scratch.filePath(QStringLiteral("recording.raw")))) {
        // A recording that never appeared means the cues were not heard at all.
        std::fprintf(stderr, "the disk output recorded nothing: its figures would mean nothing\n");
        status = 1;
    } else {
        Print("disk", disk);
    }
    std::fflush(stdout);

    soundserver::Server server;
    const QString error = server.start();
    if (!error.isEmpty()) {
        std::printf("pipewire, pulseaudio: not measured, no PipeWire server could be started here: %s\n",
                    qPrintable(error.section(QLatin1Char('\n'), 0, 0)));
    } else {
        for (const auto driver : {soundserver::Driver::PipeWire, soundserver::Driver::PulseAudio}) {
            for (const QString& kv : server.clientEnv(driver))
                qputenv(kv.section('=', 0, 0).toLatin1(), kv.section('=', 1).toLocal8Bit());
            Figures figures;
            if (!Measure(cue, lengthMs, rounds, figures)) {
                status = 1;
                continue;
            }
            Print(qPrintable(soundserver::driverName(driver)), figures);
            std::fflush(stdout);
        }
        TMediaPlayer::FinishRelease();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        server.stop();
    }
    delete Form1;
    return status;
}
