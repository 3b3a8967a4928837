#pragma once
// When a press of a switch counts, as the communication aids that switch users
// know it. Plain C++ over a clock that the caller passes in, like the scanning
// rules.
#include "platform/switchaccess/scanclock.h"

#include <optional>

// When a press of a switch counts: a press that follows the last one (or the end
// of what it did) within the tremor window is a tremor and does nothing; with a
// hold time, a press counts only once held that long, and a shorter one does
// nothing. One press is followed at a time. Switches are numbered by the caller.
class TSwitchPresses {
public:
    static constexpr TScanClock kTremorMs = 300;

    // holdMs 0: a press counts as it goes down.
    explicit TSwitchPresses(TScanClock holdMs) : FHoldMs(holdMs) {}

    // A switch going down; returns it when the press counts at once.
    std::optional<int> Down(int which, TScanClock now);
    // The switch coming up: a press not yet counted is dropped.
    void Up(int which);
    // The press held long enough by now, once; nullopt when none.
    std::optional<int> Due(TScanClock now);
    // When the press being held counts, if it is still held then.
    std::optional<TScanClock> DueAt() const;
    // How far the press being held has come toward its hold time (0 to 1); nullopt
    // while no press is being held toward it.
    std::optional<double> Progress(TScanClock now) const;
    bool Holding() const { return FHeld.has_value(); }
    // What the last press did has just ended: the tremor window starts again.
    void StartTremorWindow(TScanClock now) { FLastCounted = now; }
    // The switches' releases go elsewhere (the window lost the keyboard): whatever
    // is held is let go.
    void Clear() { FHeld.reset(); }

private:
    TScanClock FHoldMs;
    std::optional<TScanClock> FLastCounted;
    struct THeld {
        int Which;
        TScanClock Since;
    };
    std::optional<THeld> FHeld; // the press going toward its hold time
};
