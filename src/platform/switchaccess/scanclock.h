#pragma once
// The clock that switch scanning's rules and presses are given.
#include <chrono>
#include <cstdint>

// Milliseconds on the caller's steady clock.
using TScanClock = std::int64_t;

// Now on the clock that the scanning rules and the presses are given.
inline TScanClock ScanNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
