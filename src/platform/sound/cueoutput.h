#pragma once
// What the media players of the process share of SDL's audio: its start with the
// first sound, the outputs it opens for them, and the output a closed player leaves
// to play out, which the next sound of its format plays on through.
#include "platform/sound/sdl_loader.h"

#include <chrono>
#include <cstdint>

// The rules every holder of an output keeps:
//
// Who owns an open output. Each output SDL opened for us has one owner at a time:
// the player it was acquired for, until that player gives it back (on its next
// play or at its close), then this object, as its pending output, until it closes
// it or hands it to the next sound. One output at most is pending. This object
// closes it once its last buffer has played out: from the event loop, or sooner
// when anything else is to be done with SDL's audio, which always lets the pending
// output go first.
//
// When an output is reused. Only the pending output, and only by a sound of its
// rate, sample format and channels while it still plays: what it still has queued
// is dropped, since a sound closed without waiting stops at once. A sound that
// follows another before the event loop has run (a press judged right after a cue)
// thus queues behind the other's last buffer instead of waiting for it to play out
// and for the output to close and open again.
//
// What a fresh start of SDL's audio does. Quitting SDL's audio closes every output
// opened before, and the next start hands the same device numbers out again. An
// output is therefore known by its number and the start it was opened in: one from
// an earlier start is closed already, and is neither closed nor reused, since its
// number may name another owner's output by now. This object starts SDL's audio
// afresh only when an output will not open, and with nothing pending; any other
// code that quits SDL's audio lets the pending output go first
// (TMediaPlayer::FinishRelease).
//
// All of it runs on the thread of the event loop; SDL's own audio thread never
// comes here.
class TCueOutput {
public:
    using Clock = std::chrono::steady_clock;

    // An output as its owner knows it; Device is 0 for none.
    struct Output {
        SDL_AudioDeviceID Device = 0;
        std::uint64_t Start = 0; // the start of SDL's audio that opened it
    };

    TCueOutput() = default;
    TCueOutput(const TCueOutput&) = delete;
    TCueOutput& operator=(const TCueOutput&) = delete;

    // The number of a player that opens: never 0 (the number of a closed player),
    // and different from every number handed out before.
    std::uint32_t NewDeviceID() { return FNextDeviceID++; }

    // An output for a sound of the given format, owned by the caller from now on:
    // the pending output when it can play the sound, a new one otherwise. played
    // tells what the output plays; Device is 0 when there is no output to be had.
    Output Acquire(const SDL_AudioSpec& sound, SDL_AudioSpec& played);
    // Takes back an output whose owner plays again; the next sound may play on
    // through it. played is what it plays, playedOut when its last buffer is over.
    void GiveBack(Output output, const SDL_AudioSpec& played, Clock::time_point playedOut);
    // Takes back an output whose owner closed, to be let go from the event loop once
    // playedOut has come, or at once without an event loop.
    void ReleaseLater(Output output, const SDL_AudioSpec& played, Clock::time_point playedOut);
    // Lets the pending output go now, once its last buffer has played out.
    void FinishRelease();

private:
    // An output opened during the given start of SDL's audio is still open.
    bool StillOpen(std::uint64_t start) const { return start == FAudioStart; }
    bool StartAudio();
    Output Open(const SDL_AudioSpec& sound, SDL_AudioSpec& played);

    struct Pending {
        Output Held;
        SDL_AudioSpec Played{};
        Clock::time_point PlayedOut;
        // Tells this pending output from a later one on the same device number, for
        // the release timer started for it.
        std::uint64_t Serial = 0;
    };
    Pending FPending;
    std::uint64_t FLastSerial = 0;
    // Counts the fresh starts of SDL's audio.
    std::uint64_t FAudioStart = 0;
    std::uint32_t FNextDeviceID = 1;
};

// The process's one cue output.
TCueOutput& CueOutput();
