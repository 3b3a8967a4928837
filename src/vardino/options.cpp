// The command line: the options, their ranges, their messages and the help.
#include "vardino/options.h"

#include <cstring>

namespace {

// What follows "--name=" in arg (empty for "--name="), null when arg is "--name"
// alone; sets *matched when arg is either, and only then: "--named" is no "--name".
const char* ValueOf(const char* arg, const char* name, bool* matched)
{
    // The strncmp comes first, so arg[n] is read only when the first n characters matched and n
    // lies within arg or on its terminator.
    const size_t n = std::strlen(name);
    *matched = std::strncmp(arg, name, n) == 0 && (arg[n] == '\0' || arg[n] == '=');
    // "--scan=" yields a pointer to an empty string and "--scan" yields null. Callers rely on the
    // difference: only null means that no value was attempted.
    return *matched && arg[n] == '=' ? arg + n + 1 : nullptr;
}

// A null text comes out as '', so a message can be built even without a value.
std::string Quoted(const char* text) { return std::string("'") + (text ? text : "") + "'"; }

// "from 0.5 to 10"
std::string FromTo(TSecondsRange range)
{
    return "from " + MsToSeconds(range.LowestMs) + " to " + MsToSeconds(range.HighestMs);
}

// Callers pass the bare reason; the program's name and the line end are added here.
// ReadCommandLine recognises a refusal by Action alone, so a default TCommandLine means nothing
// was refused.
TCommandLine Refusal(const std::string& message)
{
    TCommandLine line;
    line.Action = TCommandLine::Refuse;
    line.Text = "vardino: " + message + "\n";
    line.ExitCode = 2;
    return line;
}

TCommandLine Unexpected(const char* arg)
{
    return Refusal("unexpected argument " + Quoted(arg) + " (try 'vardino --help')");
}

std::string HelpText()
{
    // With the present constants this reads "0.5 to 10, default 1.5". Built from the ranges that
    // the parser checks, the help cannot drift from what is accepted.
    const std::string scan = MsToSeconds(kScanOfferRange.LowestMs) + " to " + MsToSeconds(kScanOfferRange.HighestMs) +
                             ", default " + MsToSeconds(kDefaultScanOfferMs);
    const std::string hold = MsToSeconds(kHoldRange.LowestMs) + " to " + MsToSeconds(kHoldRange.HighestMs);
    return "Usage: vardino [--scan[=SECONDS|=steps] [--hold=SECONDS]] [--visual-cues]\n"
           "               [--hops] [--fullscreen] [--kiosk] [LESSON]\n"
           "       vardino --help | --version\n"
           "Practise addition and subtraction within 20 on a number line.\n"
           "With no argument the window opens; it needs a desktop session.\n"
           "\n"
           "  LESSON            a teacher's lesson file (lines 'chiave = valore', see\n"
           "                    man 6 vardino): its operation, highest number and\n"
           "                    number of exercises, locked, then a summary\n"
           "  --kiosk           for a class: full screen, and the window cannot be\n"
           "                    closed; Ctrl+Shift+Q ends the program\n"
           "  --scan[=SECONDS]  for a pupil with one switch: the groups of the line,\n"
           "                    then their numbers, are framed in turn, one every\n"
           "                    SECONDS (" +
           scan +
           "); Space, Enter or a\n"
           "                    mouse button pressed anywhere picks the framed one\n"
           "  --scan=steps      for a pupil with two switches: Space or the left\n"
           "                    mouse button moves the frame on, Enter or the right\n"
           "                    button picks the framed one; nothing moves by itself\n"
           "  --hold=SECONDS    with --scan: a press counts only once the switch has\n"
           "                    been held SECONDS (" +
           hold +
           "); the frame fills meanwhile\n"
           "  --visual-cues     show every sound on the window too: a caption below\n"
           "                    the line, a cross over a number pressed by mistake\n"
           "                    (also on when the desktop asks for visual alerts)\n"
           "  --hops            after a wrong result, show the way on the line: one hop\n"
           "                    after another from the first number to the right\n"
           "                    result, then the sum; pressing the result goes on\n"
           "  --fullscreen      fill the screen, everything enlarged as far as it\n"
           "                    fits, for a class's board; F11 leaves and comes back\n"
           "  --help            show this help and exit\n"
           "  --version         show the name and version and exit\n";
}

// Reads one option of the window into options. Returns whether arg is one; a
// refusal is left in *refusal.
bool ReadWindowOption(const char* arg, TOptions& options, TCommandLine* refusal)
{
    // Shared by the tests below: each ValueOf call overwrites it before it is looked at.
    bool matched = false;
    if (const char* value = ValueOf(arg, "--scan", &matched); matched) {
        // Tested before the value is parsed, so even "--scan=steps --scan=steps" is refused.
        if (options.Scan) {
            *refusal = Refusal("--scan given twice");
            return true;
        }
        options.Scan = true;
        // In this mode OfferMs keeps its 0, since no time applies. "steps" must match exactly;
        // anything else is read as seconds.
        if (value && std::strcmp(value, "steps") == 0) {
            options.Scanning.Mode = TScanMode::Steps;
            return true;
        }
        // "--scan" alone gives 1500 and "--scan=2.5" gives 2500, while "--scan=" is an empty text,
        // not a missing one, and gives -1.
        options.Scanning.OfferMs = ScanOfferMs(value);
        if (options.Scanning.OfferMs < 0)
            *refusal = Refusal("--scan takes the seconds of a step, " + FromTo(kScanOfferRange) +
                               " (for example --scan=" + MsToSeconds(kDefaultScanOfferMs) + "), or 'steps', not " +
                               Quoted(value));
        return true;
    }
    if (const char* value = ValueOf(arg, "--hold", &matched); matched) {
        if (options.Hold) {
            *refusal = Refusal("--hold given twice");
            return true;
        }
        const std::string what =
            "the seconds a press must be held, " + FromTo(kHoldRange) + " (for example --hold=0.5)";
        // HoldMs would return -1 for these too; testing them first gives a message that asks for a
        // value instead of quoting an empty one.
        if (!value || !*value) {
            *refusal = Refusal("--hold needs a value: " + what);
            return true;
        }
        options.Scanning.HoldMs = HoldMs(value);
        if (options.Scanning.HoldMs < 0)
            *refusal = Refusal("--hold takes " + what + ", not " + Quoted(value));
        // Set apart from HoldMs because ReadCommandLine needs to know that the option came at all,
        // to check it against Scan.
        options.Hold = true;
        return true;
    }
    if (const char* value = ValueOf(arg, "--visual-cues", &matched); matched) {
        // A flag refuses even "--visual-cues=", whose value is empty but not null. The value is
        // judged before the repetition, so one message is left at most.
        if (value)
            *refusal = Refusal("--visual-cues takes no value, not " + Quoted(value));
        else if (options.VisualCues)
            *refusal = Refusal("--visual-cues given twice");
        options.VisualCues = true;
        return true;
    }
    if (const char* value = ValueOf(arg, "--hops", &matched); matched) {
        if (value)
            *refusal = Refusal("--hops takes no value, not " + Quoted(value));
        else if (options.Hops)
            *refusal = Refusal("--hops given twice");
        options.Hops = true;
        return true;
    }
    if (const char* value = ValueOf(arg, "--fullscreen", &matched); matched) {
        if (value)
            *refusal = Refusal("--fullscreen takes no value, not " + Quoted(value));
        else if (options.FullScreen)
            *refusal = Refusal("--fullscreen given twice");
        options.FullScreen = true;
        return true;
    }
    if (const char* value = ValueOf(arg, "--kiosk", &matched); matched) {
        if (value)
            *refusal = Refusal("--kiosk takes no value, not " + Quoted(value));
        else if (options.Kiosk)
            *refusal = Refusal("--kiosk given twice");
        options.Kiosk = true;
        return true;
    }
    // The caller turns this into the "unexpected argument" refusal, so a new option needs its own
    // branch above.
    return false;
}

// An argument that is no option: the lesson file, read at once.
void ReadLesson(const char* arg, TOptions& options, TCommandLine* refusal)
{
    // Checked before reading, so a second file is never opened.
    if (options.Lesson) {
        *refusal = Refusal("one lesson file at a time, not a second one " + Quoted(arg));
        return;
    }
    TLessonRead read = ReadLessonFile(arg);
    // The reader's own error text becomes the message, with only the program's name put before it.
    if (!read.Lesson) {
        *refusal = Refusal(read.Error);
        return;
    }
    options.Lesson = std::move(read.Lesson);
}

} // namespace

int SecondsToMs(const char* text, TSecondsRange range)
{
    if (!text)
        return -1;
    const size_t n = std::strlen(text);
    size_t i = 0;
    long long whole = 0;
    // The bound keeps whole from overflowing on long input. It compares seconds with milliseconds,
    // so it is loose; the range check at the end decides. With a highest of 10000, "12345678"
    // stops at 12345.
    while (i < n && text[i] >= '0' && text[i] <= '9' && whole <= range.HighestMs)
        whole = whole * 10 + (text[i++] - '0');
    // No digit at the start refuses "", ".5" and "-1"; a digit still waiting means the loop
    // stopped at its bound.
    if (i == 0 || (i < n && text[i] >= '0' && text[i] <= '9'))
        return -1;
    long long thousandths = 0;
    if (i < n && (text[i] == '.' || text[i] == ',')) {
        ++i;
        const size_t start = i;
        // The weight of the next decimal: 100, 10, 1, then 0. "1.25" adds 200 and 50, making 1250
        // in the end. Past the third decimal only zeros pass, so "0.5000" is 500 but "0.5001" is
        // refused.
        long long scale = 100;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            if (scale == 0 && text[i] != '0')
                return -1; // finer than a millisecond
            thousandths += (text[i++] - '0') * scale;
            scale /= 10;
        }
        // A separator needs a digit after it: "1." is refused.
        if (i == start)
            return -1;
    }
    // Whatever is left over, as in "1.5s" or "1e3", refuses the whole text.
    if (i != n)
        return -1;
    const long long ms = whole * 1000 + thousandths;
    // Compared as long long and narrowed only once within range. -1 can mean refusal because both
    // ranges start above 0.
    return ms >= range.LowestMs && ms <= range.HighestMs ? int(ms) : -1;
}

// Expects ms of 0 or more.
std::string MsToSeconds(int ms)
{
    std::string text = std::to_string(ms / 1000);
    if (const int part = ms % 1000; part != 0) {
        // Adding 1000 keeps the leading zeros: for 2050, part is 50, "1050" loses its first digit,
        // "050" loses its last zero, and the result is "2.05".
        std::string decimals = std::to_string(1000 + part).substr(1);
        decimals.erase(decimals.find_last_not_of('0') + 1);
        text += "." + decimals;
    }
    return text;
}

int ScanOfferMs(const char* value) { return value ? SecondsToMs(value, kScanOfferRange) : kDefaultScanOfferMs; }

int HoldMs(const char* value) { return SecondsToMs(value, kHoldRange); }

TCommandLine ReadCommandLine(int argc, const char* const* argv, const char* version)
{
    TCommandLine line;
    if (argc < 2)
        return line;
    const bool help = std::strcmp(argv[1], "--help") == 0;
    const bool versionAsked = std::strcmp(argv[1], "--version") == 0;
    // These two count only as the sole argument; after another option they fall through to the
    // loop and are refused as unexpected.
    if (argc == 2 && (help || versionAsked)) {
        line.Action = TCommandLine::Answer;
        line.Text = help ? HelpText() : std::string("vardino ") + version + "\n";
        return line;
    }
    // Here argc is at least 3, so argv[2] exists and is the one named.
    if (help || versionAsked)
        return Unexpected(argv[2]);
    for (int i = 1; i < argc; ++i) {
        // Fresh for each argument, so the first refusal ends the reading and the options gathered
        // so far are dropped.
        TCommandLine refusal;
        if (argv[i][0] != '-')
            ReadLesson(argv[i], line.Options, &refusal);
        else if (!ReadWindowOption(argv[i], line.Options, &refusal))
            return Unexpected(argv[i]);
        if (refusal.Action == TCommandLine::Refuse)
            return refusal;
    }
    // The lesson's chiosco and salti are the flags that --kiosk and --hops set.
    if (line.Options.Lesson && line.Options.Lesson->Kiosk)
        line.Options.Kiosk = true;
    // Merged after the loop, so a lesson that sets the flag does not make the option count as
    // given twice. A lesson can switch it on but not off.
    if (line.Options.Lesson && line.Options.Lesson->Hops)
        line.Options.Hops = true;
    // Checked last because order is free: "--hold=0.5 --scan" is valid.
    if (line.Options.Hold && !line.Options.Scan)
        return Refusal("--hold is the hold time of a switch: it needs --scan or --scan=steps");
    return line;
}
