// TMediaPlayer: a short WAV sound opened by name, checked and decoded, played to its
// end through the shared cue output, closed again.
#include "platform/sound/mediaplayer.h"

#include "platform/sound/cueoutput.h"
#include "platform/toolkit/exceptions.h"

#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <unistd.h>

// Result codes the player keeps; only zero means success.
enum : int {
    kNoError = 0,
    kNoAudioOutput = 1,
    kNotOpen = 2,
    kQueueFailed = 3,
};

using Clock = TCueOutput::Clock;

// The lowest sample rate the player accepts, in samples a second.
constexpr int kLowestRate = 1000;

struct TMediaPlayer::Format {
    SDL_AudioSpec Spec;
    // What the output opened for this sound plays: the sound's own rate, sample
    // format and channels (SDL converts to them), and the output's buffer.
    SDL_AudioSpec Output;
};

void TMediaPlayer::PrepareEnvironment()
{
    // SDL asks PipeWire to run its streams even while nothing links them to a sink
    // (node.always-process). PipeWire 1.4 then runs a new stream at once, before
    // the session manager has linked it, and the first 10 to 20 ms of every cue go
    // nowhere. A stream that runs only once linked plays its cue whole. PipeWire
    // reads PIPEWIRE_PROPS for every stream it makes; one set by the user is kept.
    ::setenv("PIPEWIRE_PROPS", "{ node.always-process = false }", 0);
}

namespace {
QString Quoted(const QString& name) { return QLatin1Char('\'') + name + QLatin1Char('\''); }
} // namespace

TMediaPlayer::TMediaPlayer(QObject* owner) : QObject(owner) {}

TMediaPlayer::~TMediaPlayer()
{
    Close();
    FinishRelease();
}

void TMediaPlayer::FinishRelease() { CueOutput().FinishRelease(); }

void TMediaPlayer::Open()
{
    if (FDeviceID != 0)
        Close();
    FError = kNoError;
    const QString name = FileName;
    if (QFileInfo(name).suffix().compare(QLatin1String("wav"), Qt::CaseInsensitive) != 0)
        throw EMCIDeviceError(QStringLiteral("No device can play files of the type of %1.").arg(Quoted(name)));
    const QByteArray path = name.toLocal8Bit();
    // Only a regular file is a sound. The file is opened without waiting, so that a
    // named pipe with no writer or a device cannot hold the program, checked through
    // its open descriptor, and decoded from that same descriptor: what was checked is
    // what is read.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int cause = errno;
        struct stat info {};
        // Tell "missing" and "unreadable" apart; a socket refuses to open at all.
        if (cause == ENOENT)
            throw EMCIDeviceError(QStringLiteral("The sound file %1 cannot be found.").arg(Quoted(name)));
        if (::stat(path.constData(), &info) == 0 && !S_ISREG(info.st_mode))
            throw EMCIDeviceError(QStringLiteral("The sound file %1 is not a regular file.").arg(Quoted(name)));
        throw EMCIDeviceError(QStringLiteral("The sound file %1 cannot be read: %2.")
                                  .arg(Quoted(name), QString::fromLocal8Bit(std::strerror(cause))));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw EMCIDeviceError(QStringLiteral("The sound file %1 is not a regular file.").arg(Quoted(name)));
    }
    const TSdlAudio* sdl = SdlAudio();
    if (!sdl) {
        // Without SDL nothing can be played, as on a machine without an audio output:
        // the device opens empty and its play fails silently.
        ::close(fd);
        FDeviceID = CueOutput().NewDeviceID();
        FError = kNoAudioOutput;
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = ::fdopen(fd, "rb");
    SDL_RWops* source = file ? sdl->RWFromFP(file, SDL_TRUE) : nullptr;
    if (!source) {
        const QString cause = file ? QString::fromUtf8(sdl->GetError()) : QString::fromLocal8Bit(std::strerror(errno));
        if (file)
            std::fclose(file);
        else
            ::close(fd);
        throw EMCIDeviceError(QStringLiteral("The sound file %1 cannot be read: %2.").arg(Quoted(name), cause));
    }
    // A file cut short is no playable sound, whatever its header promises.
    sdl->SetHint(SDL_HINT_WAVE_TRUNCATION, "verystrict");
    auto* format = new Format{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    // The loader closes the source (and with it the file) whatever the outcome.
    if (!sdl->LoadWAV_RW(source, 1, &format->Spec, &buffer, &length)) {
        delete format;
        throw EMCIDeviceError(QStringLiteral("The sound file %1 holds no playable WAV audio (%2).")
                                  .arg(Quoted(name), QString::fromUtf8(sdl->GetError())));
    }
    // No output plays a rate of a few samples a second, and SDL waits two of its
    // buffers' lengths when the output closes: at 4 Hz half a minute of silence.
    if (format->Spec.freq < kLowestRate) {
        const int rate = format->Spec.freq;
        sdl->FreeWAV(buffer);
        delete format;
        throw EMCIDeviceError(QStringLiteral("The sound file %1 holds no playable WAV audio (a sample rate of %2 Hz).")
                                  .arg(Quoted(name), QString::number(rate)));
    }
    FFormat = format;
    FBuffer = buffer;
    FLength = length;
    FPosition = 0;
    FDeviceID = CueOutput().NewDeviceID();
}

void TMediaPlayer::Play()
{
    const bool wait = Wait;
    Wait = false; // a play spends the wait setting
    if (FDeviceID == 0) {
        FError = kNotOpen;
        return;
    }
    if (!FFormat) {
        FError = kNoAudioOutput;
        return;
    }
    if (AutoRewind && FPosition >= FLength)
        FPosition = 0;
    if (FPosition >= FLength) {
        FError = kNoError;
        return;
    }
    // A sound played before on this player ends first; its output may play this one.
    if (FAudio != 0) {
        CueOutput().GiveBack({FAudio, FAudioStart}, FFormat->Output, FPlayedOut);
        FAudio = 0;
        FPlayedOut = {};
    }
    const TSdlAudio* sdl = SdlAudio();
    if (!sdl) {
        FError = kNoAudioOutput;
        return;
    }
    SDL_AudioSpec& obtained = FFormat->Output;
    const TCueOutput::Output output = CueOutput().Acquire(FFormat->Spec, obtained);
    FAudio = output.Device;
    FAudioStart = output.Start;
    const SDL_AudioDeviceID device = FAudio;
    if (device == 0) {
        FError = kNoAudioOutput;
        return;
    }
    if (sdl->QueueAudio(device, FBuffer + FPosition, FLength - FPosition) != 0) {
        FError = kQueueFailed;
        return;
    }
    // In 64 bits: a header may promise a rate of billions of samples a second.
    const std::int64_t bytesPerSecond = std::int64_t(FFormat->Spec.freq) * FFormat->Spec.channels *
                                        std::int64_t(SDL_AUDIO_BITSIZE(FFormat->Spec.format) / 8);
    const auto length =
        std::chrono::milliseconds(std::int64_t(FLength - FPosition) * 1000 / std::max<std::int64_t>(1, bytesPerSecond));
    FPosition = FLength;
    const auto started = Clock::now();
    sdl->PauseAudioDevice(device, 0);
    if (wait) {
        // The sound is over once the device has taken all of it and its length has
        // passed: an output may take the samples ahead of time (a deep buffer of its
        // own, or a clock that runs fast), but no sound ends before its length. A
        // stalled device never holds the program for long.
        const auto deadline = started + length + std::chrono::seconds(2);
        while (sdl->GetQueuedAudioSize(device) > 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_until(started + length);
        // What the device took last is still in its own buffer; the output is not
        // closed (which would cut it off) before that has played out too.
        const auto buffered =
            std::chrono::milliseconds(std::int64_t(obtained.samples) * 1000 / std::max(1, obtained.freq));
        FPlayedOut = Clock::now() + buffered + std::chrono::milliseconds(5);
    }
    FError = kNoError;
}

void TMediaPlayer::Close()
{
    if (FDeviceID == 0)
        return;
    // Only a device that SDL loaded a sound for holds anything of SDL's.
    // A sound that was not waited for stops at once.
    if (const TSdlAudio* sdl = FFormat ? SdlAudio() : nullptr) {
        if (FAudio != 0)
            CueOutput().ReleaseLater({FAudio, FAudioStart}, FFormat->Output, FPlayedOut);
        sdl->FreeWAV(FBuffer);
    }
    FAudio = 0;
    FPlayedOut = {};
    FBuffer = nullptr;
    delete FFormat;
    FFormat = nullptr;
    FLength = 0;
    FPosition = 0;
    FDeviceID = 0;
    FError = kNoError;
}
