#include "mediaplayer.h"

#include "exceptions.h"
#include "sdl_loader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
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

// The lowest sample rate the player accepts, in samples a second.
constexpr int kLowestRate = 1000;

struct TMediaPlayer::Format {
    SDL_AudioSpec Spec;
    // What the output opened for this sound plays: the sound's own rate, sample
    // format and channels (SDL converts to them), and the output's buffer.
    SDL_AudioSpec Output;
};

namespace {
std::uint32_t g_nextDeviceID = 1;

// Counts the fresh starts of SDL's audio. Each closes every output SDL had open,
// and SDL hands the same device numbers out again: a number from before a fresh
// start names nothing of ours any more, perhaps another player's new output.
std::uint64_t g_audioStart = 0;

// Whether an output opened during the given start of SDL's audio is still open.
bool StillOpen(std::uint64_t start) { return start == g_audioStart; }

using Clock = std::chrono::steady_clock;

// An output is let go once its sound is over and its last buffer has played out,
// from the event loop: neither that last buffer nor the closing, which is the sound
// server's business (tens of milliseconds through PulseAudio), holds the drill. It
// happens on this thread, as every other use of SDL's audio, and every other use
// lets the pending output go first, except the next sound, which plays on through
// the pending output when it has the same format. One output at most is pending.
struct PendingOutput {
    const TSdlAudio* Sdl = nullptr;
    SDL_AudioDeviceID Device = 0;
    SDL_AudioSpec Output{};
    Clock::time_point PlayedOut;
    // Tells this pending output from a later one on the same device number.
    std::uint64_t Serial = 0;
    std::uint64_t AudioStart = 0; // the start of SDL's audio that opened it
};
PendingOutput g_pending;
std::uint64_t g_lastSerial = 0;

// Makes device the pending output, once the one pending before is gone.
void Pend(const TSdlAudio* sdl, SDL_AudioDeviceID device, std::uint64_t audioStart, const SDL_AudioSpec& output,
          Clock::time_point playedOut)
{
    TMediaPlayer::FinishRelease();
    // An output that a fresh start of SDL's audio has closed already is not ours to close.
    if (StillOpen(audioStart))
        g_pending = {sdl, device, output, playedOut, ++g_lastSerial, audioStart};
}

// Lets device go from the event loop once playedOut has come; without an event
// loop, at once. A timer that finds a later output pending, or none because the
// next sound took it over, leaves it alone.
void ReleaseLater(const TSdlAudio* sdl, SDL_AudioDeviceID device, std::uint64_t audioStart, const SDL_AudioSpec& output,
                  Clock::time_point playedOut)
{
    Pend(sdl, device, audioStart, output, playedOut);
    QCoreApplication* loop = QCoreApplication::instance();
    if (!loop || g_pending.Device == 0) {
        TMediaPlayer::FinishRelease();
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(playedOut - Clock::now());
    QTimer::singleShot(std::max(wait, std::chrono::milliseconds(0)), Qt::PreciseTimer, loop,
                       [serial = g_pending.Serial] {
                           if (g_pending.Serial == serial)
                               TMediaPlayer::FinishRelease();
                       });
}

// The pending output, taken over for a sound of the given format: a sound that
// follows another before the event loop has let that one's output go (a press
// judged right after a cue) queues behind the other's last buffer instead of
// waiting for it to play out and for the output to close and open again. Zero
// when there is none, it plays another format, or it is no longer playing (its
// sound server went away); the pending output is then let go.
SDL_AudioDeviceID TakePending(const SDL_AudioSpec& sound, SDL_AudioSpec& output)
{
    const PendingOutput& p = g_pending;
    if (p.Device != 0 && StillOpen(p.AudioStart) && p.Output.freq == sound.freq && p.Output.format == sound.format &&
        p.Output.channels == sound.channels && p.Sdl->GetAudioDeviceStatus(p.Device) == SDL_AUDIO_PLAYING) {
        output = p.Output;
        // A sound closed without waiting stops at once, also on its output.
        p.Sdl->ClearQueuedAudio(p.Device);
        return std::exchange(g_pending, PendingOutput{}).Device;
    }
    TMediaPlayer::FinishRelease();
    return 0;
}

} // namespace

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

// SDL's audio starts with the first sound, not with the program.
bool StartAudio()
{
    const TSdlAudio* sdl = SdlAudio();
    if (!sdl)
        return false;
    if (sdl->WasInit(SDL_INIT_AUDIO))
        return true;
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl->SetMainReady();
    return sdl->InitSubSystem(SDL_INIT_AUDIO) == 0;
}

// Opens an output for the desired format, or returns 0 when there is none.
// When the open fails, SDL's audio is started afresh and the open tried once
// more: a driver may hold one connection to the sound server for its whole life,
// dead once the server has gone, and so never find the server again when it
// returns. With no server at all the fresh start fails at once.
SDL_AudioDeviceID OpenOutput(const TSdlAudio* sdl, const SDL_AudioSpec& desired, SDL_AudioSpec& obtained)
{
    const auto open = [&] {
        return sdl->OpenAudioDevice(nullptr, 0, &desired, &obtained, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    };
    const bool started = sdl->WasInit(SDL_INIT_AUDIO);
    if (!StartAudio())
        return 0;
    if (const SDL_AudioDeviceID device = open(); device != 0 || !started)
        return device;
    TMediaPlayer::FinishRelease();
    sdl->QuitSubSystem(SDL_INIT_AUDIO);
    ++g_audioStart;
    return StartAudio() ? open() : 0;
}

QString Quoted(const QString& name) { return QLatin1Char('\'') + name + QLatin1Char('\''); }
} // namespace

TMediaPlayer::TMediaPlayer(QObject* owner) : QObject(owner) {}

TMediaPlayer::~TMediaPlayer()
{
    Close();
    FinishRelease();
}

void TMediaPlayer::FinishRelease()
{
    if (g_pending.Device == 0)
        return;
    const PendingOutput pending = std::exchange(g_pending, PendingOutput{});
    if (!StillOpen(pending.AudioStart))
        return;
    std::this_thread::sleep_until(pending.PlayedOut);
    pending.Sdl->CloseAudioDevice(pending.Device);
}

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
        FDeviceID = g_nextDeviceID++;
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
    FDeviceID = g_nextDeviceID++;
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
        Pend(SdlAudio(), FAudio, FAudioStart, FFormat->Output, FPlayedOut);
        FAudio = 0;
        FPlayedOut = {};
    }
    const TSdlAudio* sdl = SdlAudio();
    if (!sdl) {
        FError = kNoAudioOutput;
        return;
    }
    SDL_AudioSpec& obtained = FFormat->Output;
    SDL_AudioDeviceID device = TakePending(FFormat->Spec, obtained);
    if (device == 0) {
        // A device buffer of about 10 ms, not the 4096 samples the loader proposes:
        // every buffer is one more wait when the sound starts, when it has to play
        // out, and when the device closes (SDL drains it), which at 22050 Hz came to
        // over half a second a cue. The output may still choose its own buffer size;
        // obtained tells which.
        SDL_AudioSpec desired = FFormat->Spec;
        desired.samples = 64;
        while (desired.samples < 4096 && desired.samples * 100 < desired.freq)
            desired.samples *= 2;
        obtained = {};
        device = OpenOutput(sdl, desired, obtained);
    }
    FAudio = device;
    FAudioStart = g_audioStart;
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
            ReleaseLater(sdl, FAudio, FAudioStart, FFormat->Output, FPlayedOut);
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
