// The media player on arbitrary bytes written as a cue file, heard through SDL's disk
// output. Each input either opens and plays, or raises EMCIDeviceError with its
// readable sentence and leaves the player closed; a crash, a hang (libFuzzer's
// -timeout) or a read outside a buffer (AddressSanitizer, which also checks the
// copy of the decoded samples into the output queue) is a finding.
//
// Plays are not waited for: the disk output keeps real time and a fuzzed header may
// promise hours of sound at a rate of a few samples a second. Each accepted sound is
// still queued whole, the output is started on it, and the device is closed again.
#include "platform/toolkit/exceptions.h"
#include "platform/sound/mediaplayer.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {
QTemporaryDir* g_dir = nullptr;

[[noreturn]] void Fail(const char* what, const QString& detail = QString())
{
    std::fprintf(stderr, "sound file: %s %s\n", what, qPrintable(detail));
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The working directory stays where libFuzzer was started: corpus paths and
    // the inputs it saves are relative to it.
    g_dir = new QTemporaryDir;
    if (!g_dir->isValid())
        Fail("no scratch directory");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", QFile::encodeName(g_dir->filePath(QStringLiteral("output.raw"))).constData(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    // The disk output announces itself at every open; one line per input drowns the
    // fuzzer's own report.
    SDL_LogSetOutputFunction([](void*, int, SDL_LogPriority, const char*) {}, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        QFile cue(g_dir->filePath(QStringLiteral("cue.wav")));
        if (!cue.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            cue.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            Fail("cannot write the cue file");
    }
    static const QRegularExpression sentence(
        QStringLiteral("^The sound file '%1' holds no playable WAV audio \\(.+\\)\\.$")
            .arg(QRegularExpression::escape(g_dir->filePath(QStringLiteral("cue.wav")))));
    TMediaPlayer player(nullptr);
    player.FileName = g_dir->filePath(QStringLiteral("cue.wav"));
    try {
        player.Open();
    } catch (const EMCIDeviceError& e) {
        if (!sentence.match(e.Message()).hasMatch())
            Fail("unexpected message:", e.Message());
        if (player.DeviceID() != 0 || player.LengthInBytes() != 0)
            Fail("a refused sound left the player open");
        return 0;
    }
    if (player.DeviceID() == 0)
        Fail("an opened sound has no device");
    player.Play();
    player.Close();
    if (player.DeviceID() != 0 || player.LengthInBytes() != 0)
        Fail("the player is still open after its close");
    return 0;
}
