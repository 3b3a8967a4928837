// When a press of a switch counts, over a clock passed in.
#include "platform/switchaccess/switchpresses.h"

#include <algorithm>

std::optional<int> TSwitchPresses::Down(int which, TScanClock now)
{
    if (FHeld)
        return std::nullopt; // one press at a time; a second switch meanwhile is a slip
    if (FLastCounted && now - *FLastCounted < kTremorMs)
        return std::nullopt;
    if (FHoldMs <= 0) {
        FLastCounted = now;
        return which;
    }
    FHeld = THeld{which, now};
    return std::nullopt;
}

void TSwitchPresses::Up(int which)
{
    if (FHeld && FHeld->Which == which)
        FHeld.reset();
}

std::optional<int> TSwitchPresses::Due(TScanClock now)
{
    if (!FHeld || now - FHeld->Since < FHoldMs)
        return std::nullopt;
    const int which = FHeld->Which;
    FHeld.reset();
    FLastCounted = now;
    return which;
}

std::optional<TScanClock> TSwitchPresses::DueAt() const
{
    if (!FHeld)
        return std::nullopt;
    return FHeld->Since + FHoldMs;
}

std::optional<double> TSwitchPresses::Progress(TScanClock now) const
{
    if (!FHeld)
        return std::nullopt;
    return std::clamp(double(now - FHeld->Since) / double(FHoldMs), 0.0, 1.0);
}
