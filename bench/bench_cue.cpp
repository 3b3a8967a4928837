// What a sound cue costs beyond its own length: opening the sound, draining the
// output, closing. Plays a cue repeatedly through SDL's disk output and prints the
// median overhead of cues played back to back, with no event loop between them (a
// press judged right after a cue), of cues whose previous output the event loop
// has already let go (a pupil who thinks between presses), and of the first cue.
//
//   bench_cue [cue [rounds]]     cue: a WAV beside the program (riprova.wav),
//                                rounds: at least 20 (25)
#include "exceptions.h"
#include "platform/application.h"
#include "system.h"
#include "unit1.h"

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
    const double lengthMs = CueLengthMs(ExtractFilePath(ProgramFileName()) + cue, problem);
    if (lengthMs < 0) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        delete Form1;
        return 1;
    }

    // Times one cue; false when it failed.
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
    std::vector<double> overheads;
    for (int round = 0; round < rounds; ++round) {
        if (!timeCue(overheads)) {
            delete Form1;
            return 1;
        }
    }
    std::vector<double> apart;
    for (int round = 0; round < rounds; ++round) {
        // What the event loop does while the pupil thinks, untimed.
        TMediaPlayer::FinishRelease();
        if (!timeCue(apart)) {
            delete Form1;
            return 1;
        }
    }
    // A recording that never appeared means the cues were not heard at all.
    if (!QFile::exists(scratch.filePath(QStringLiteral("recording.raw")))) {
        std::fprintf(stderr, "the disk output recorded nothing: the figures would mean nothing\n");
        delete Form1;
        return 1;
    }

    // The first cue also loads SDL and starts its audio; it must still be heard at once.
    const double first = overheads.front();
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    const auto [low, high] = std::minmax_element(overheads.begin(), overheads.end());
    std::printf("cue %s: %.1f ms long, %d rounds, overhead min %.1f ms, max %.1f ms\n", qPrintable(cue), lengthMs,
                rounds, *low, *high);
    std::printf("cue overhead median, back to back: %.1f ms (budget %.0f ms)\n", median(overheads), kBudgetMs);
    std::printf("cue overhead median, previous output let go: %.1f ms (budget %.0f ms)\n", median(apart), kBudgetMs);
    std::printf("first cue overhead (loads and starts SDL's audio): %.1f ms (budget %.0f ms)\n", first, kBudgetMs);
    delete Form1;
    return 0;
}
