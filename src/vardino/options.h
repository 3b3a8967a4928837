#pragma once
// The command line, read in one place: every option the program takes, the ranges
// of their values, the messages that refuse a wrong one and the help that lists
// them, all from the same constants.
#include "vardino/lesson.h"
#include "vardino/scanner.h"

#include <optional>
#include <string>

// The seconds an option takes, in milliseconds.
struct TSecondsRange {
    int LowestMs;
    int HighestMs;
};
inline constexpr TSecondsRange kScanOfferRange{500, 10000};
inline constexpr int kDefaultScanOfferMs = 1500;
inline constexpr TSecondsRange kHoldRange{100, 2000};

// What the window is started with.
struct TOptions {
    bool Scan = false;
    TScanOptions Scanning;
    bool Hold = false;
    bool VisualCues = false;
    bool Hops = false;             // after a wrong result, the hops to the right one
    bool Kiosk = false;            // --kiosk, or the lesson's chiosco
    std::optional<TLesson> Lesson; // the lesson file's, read whole
    bool FullScreen = false;
};

// What the command line asks for: the window with its options, or an answer
// (--help, --version) or a refusal that ends the program before any window opens.
struct TCommandLine {
    enum TAction { Start, Answer, Refuse } Action = Start;
    TOptions Options; // for Start
    std::string Text; // for Answer: to standard output; for Refuse: one line for standard error
    int ExitCode = 0; // for Answer and Refuse
};

// version: what --version names. Each option is matched whole ("--scan2" is no
// --scan) and may come once, in any order. Any one argument that is no option is
// a lesson file, read here: a lesson that cannot be read, or is wrong in any line,
// is refused with its file and line before any window opens.
TCommandLine ReadCommandLine(int argc, const char* const* argv, const char* version);

// Seconds as a person types them (digits, then maybe '.' or ',' and more digits;
// no sign, no exponent, nothing finer than a millisecond) in milliseconds; -1 for
// anything else, a null text or anything outside range.
int SecondsToMs(const char* text, TSecondsRange range);
// Milliseconds as the seconds a person reads ("0.5", "10", "1.5").
std::string MsToSeconds(int ms);

// The time of one offer of --scan: value is what follows "--scan=", null for the
// option alone (the default); -1 when refused.
int ScanOfferMs(const char* value);
// The hold time of --hold; -1 when refused or given no value.
int HoldMs(const char* value);
