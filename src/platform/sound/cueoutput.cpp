// The shared cue output: SDL's audio started when first needed and afresh when an
// output will not open, the pending output and its release from the event loop.
#include "platform/sound/cueoutput.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <thread>
#include <utility>

TCueOutput& CueOutput()
{
    static TCueOutput output;
    return output;
}

// SDL's audio starts with the first sound, not with the program.
bool TCueOutput::StartAudio()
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

TCueOutput::Output TCueOutput::Acquire(const SDL_AudioSpec& sound, SDL_AudioSpec& played)
{
    const Pending& p = FPending;
    if (p.Held.Device != 0 && StillOpen(p.Held.Start) && p.Played.freq == sound.freq &&
        p.Played.format == sound.format && p.Played.channels == sound.channels &&
        SdlAudio()->GetAudioDeviceStatus(p.Held.Device) == SDL_AUDIO_PLAYING) {
        played = p.Played;
        SdlAudio()->ClearQueuedAudio(p.Held.Device);
        return std::exchange(FPending, Pending{}).Held;
    }
    // Another format, or an output no longer playing (its sound server went away).
    FinishRelease();
    return Open(sound, played);
}

// When the open fails, SDL's audio is started afresh and the open tried once more:
// a driver may hold one connection to the sound server for its whole life, dead
// once the server has gone, and so never find the server again when it returns.
// With no server at all the fresh start fails at once.
TCueOutput::Output TCueOutput::Open(const SDL_AudioSpec& sound, SDL_AudioSpec& played)
{
    // A device buffer of about 10 ms, not the 4096 samples the loader proposes:
    // every buffer is one more wait when the sound starts, when it has to play out,
    // and when the device closes (SDL drains it), which at 22050 Hz came to over
    // half a second a cue. The output may still choose its own buffer size; played
    // tells which.
    SDL_AudioSpec desired = sound;
    desired.samples = 64;
    while (desired.samples < 4096 && desired.samples * 100 < desired.freq)
        desired.samples *= 2;
    played = {};
    const TSdlAudio* sdl = SdlAudio();
    const auto open = [&] {
        return sdl->OpenAudioDevice(nullptr, 0, &desired, &played, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    };
    const bool started = sdl && sdl->WasInit(SDL_INIT_AUDIO);
    if (!StartAudio())
        return {0, FAudioStart};
    if (const SDL_AudioDeviceID device = open(); device != 0 || !started)
        return {device, FAudioStart};
    FinishRelease();
    sdl->QuitSubSystem(SDL_INIT_AUDIO);
    ++FAudioStart;
    return {StartAudio() ? open() : 0, FAudioStart};
}

void TCueOutput::GiveBack(Output output, const SDL_AudioSpec& played, Clock::time_point playedOut)
{
    FinishRelease();
    if (output.Device != 0 && StillOpen(output.Start))
        FPending = {output, played, playedOut, ++FLastSerial};
}

// Neither the last buffer nor the closing, which is the sound server's business
// (tens of milliseconds through PulseAudio), holds the drill. A timer that finds a
// later output pending, or none because the next sound took it over, leaves it alone.
void TCueOutput::ReleaseLater(Output output, const SDL_AudioSpec& played, Clock::time_point playedOut)
{
    GiveBack(output, played, playedOut);
    QCoreApplication* loop = QCoreApplication::instance();
    if (!loop || FPending.Held.Device == 0) {
        FinishRelease();
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(playedOut - Clock::now());
    QTimer::singleShot(std::max(wait, std::chrono::milliseconds(0)), Qt::PreciseTimer, loop,
                       [this, serial = FPending.Serial] {
                           if (FPending.Serial == serial)
                               FinishRelease();
                       });
}

void TCueOutput::FinishRelease()
{
    if (FPending.Held.Device == 0)
        return;
    const Pending pending = std::exchange(FPending, Pending{});
    if (!StillOpen(pending.Held.Start))
        return;
    std::this_thread::sleep_until(pending.PlayedOut);
    SdlAudio()->CloseAudioDevice(pending.Held.Device);
}
