// Vardino: addition and subtraction within 20 on a number line.
#include "platform/toolkit/application.h"
#include "platform/toolkit/exceptions.h"
#include "platform/desktop/textscale.h"
#include "vardino/layout_table.h"
#include "vardino/scanner.h"
#include "vardino/unit1.h"
#include "vardino/visualcues.h"

#include <cstdio>
#include <cstring>

namespace {

// Writes the answer to --help or --version; a failed write (a full disk, a
// closed pipe) is reported rather than passed off as success.
int Answer(const char* text)
{
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        std::fputs("vardino: cannot write to standard output\n", stderr);
        return 1;
    }
    return 0;
}

// What the window is started with.
struct TOptions {
    bool Scan = false;
    TScanOptions Scanning;
    bool Hold = false;
    bool VisualCues = false;
};

// What follows "--name=" in arg (empty for "--name="), null when arg is "--name"
// alone; sets *matched when arg is either.
const char* ValueOf(const char* arg, const char* name, bool* matched)
{
    const size_t n = std::strlen(name);
    *matched = std::strncmp(arg, name, n) == 0 && (arg[n] == '\0' || arg[n] == '=');
    return *matched && arg[n] == '=' ? arg + n + 1 : nullptr;
}

// Reads one option of the window into options. Returns 0 when taken, 2 when
// refused (the message written), -1 when arg is no option of the window.
int ReadWindowOption(const char* arg, TOptions& options)
{
    bool matched = false;
    if (const char* value = ValueOf(arg, "--scan", &matched); matched) {
        if (options.Scan) {
            std::fputs("vardino: --scan given twice\n", stderr);
            return 2;
        }
        options.Scan = true;
        if (value && std::strcmp(value, "steps") == 0) {
            options.Scanning.Mode = TScanMode::Steps;
            return 0;
        }
        options.Scanning.StepMs = ScanStepMs(value);
        if (options.Scanning.StepMs > 0)
            return 0;
        std::fprintf(stderr,
                     "vardino: --scan takes the seconds of a step, from 0.5 to 10 (for example --scan=1.5), or "
                     "'steps', not '%s'\n",
                     value);
        return 2;
    }
    if (const char* value = ValueOf(arg, "--hold", &matched); matched) {
        if (options.Hold) {
            std::fputs("vardino: --hold given twice\n", stderr);
            return 2;
        }
        options.Scanning.HoldMs = HoldMs(value);
        if (options.Scanning.HoldMs > 0) {
            options.Hold = true;
            return 0;
        }
        std::fprintf(stderr,
                     "vardino: --hold takes the seconds a press must be held, from 0.1 to 2 (for example "
                     "--hold=0.5), not '%s'\n",
                     value ? value : "");
        return 2;
    }
    if (const char* value = ValueOf(arg, "--visual-cues", &matched); matched) {
        if (value) {
            std::fprintf(stderr, "vardino: --visual-cues takes no value, not '%s'\n", value);
            return 2;
        }
        if (options.VisualCues) {
            std::fputs("vardino: --visual-cues given twice\n", stderr);
            return 2;
        }
        options.VisualCues = true;
        return 0;
    }
    return -1;
}

// --help and --version answer without a display and stand alone; the window takes
// its own options in any order. Returns the exit code when the program is to end
// here, or -1 to start with options.
int HandleArguments(int argc, char** argv, TOptions& options)
{
    if (argc < 2)
        return -1;
    const bool help = std::strcmp(argv[1], "--help") == 0;
    const bool version = std::strcmp(argv[1], "--version") == 0;
    if (argc == 2 && version)
        return Answer("vardino " VARDINO_VERSION "\n");
    if (argc == 2 && help)
        return Answer("Usage: vardino [--scan[=SECONDS|=steps] [--hold=SECONDS]] [--visual-cues]\n"
                      "       vardino --help | --version\n"
                      "Practise addition and subtraction within 20 on a number line.\n"
                      "With no argument the window opens; it needs a desktop session.\n"
                      "\n"
                      "  --scan[=SECONDS]  for a pupil with one switch: the groups of the line,\n"
                      "                    then their numbers, are framed in turn, one every\n"
                      "                    SECONDS (0.5 to 10, default 1.5); Space, Enter or a\n"
                      "                    mouse button pressed anywhere picks the framed one\n"
                      "  --scan=steps      for a pupil with two switches: Space or the left\n"
                      "                    mouse button moves the frame on, Enter or the right\n"
                      "                    button picks the framed one; nothing moves by itself\n"
                      "  --hold=SECONDS    with --scan: a press counts only once the switch has\n"
                      "                    been held SECONDS (0.1 to 2); the frame fills meanwhile\n"
                      "  --visual-cues     show every sound on the window too: a caption below\n"
                      "                    the line, a cross over a number pressed by mistake\n"
                      "                    (also on when the desktop asks for visual alerts)\n"
                      "  --help            show this help and exit\n"
                      "  --version         show the name and version and exit\n");
    if (help || version) {
        std::fprintf(stderr, "vardino: unexpected argument '%s' (try 'vardino --help')\n", argv[2]);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const int code = ReadWindowOption(argv[i], options);
        if (code == 2)
            return 2;
        if (code < 0) {
            std::fprintf(stderr, "vardino: unexpected argument '%s' (try 'vardino --help')\n", argv[i]);
            return 2;
        }
    }
    if (options.Hold && !options.Scan) {
        std::fputs("vardino: --hold is the hold time of a switch: it needs --scan or --scan=steps\n", stderr);
        return 2;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    TOptions options;
    if (const int code = HandleArguments(argc, argv, options); code >= 0)
        return code;
    // The desktop's text size scales the window, as far as the screen has room for it.
    textscale::SetDesignedWindow(QSize(kClientWidth, kClientHeight), QSize(kOuterWidth, kOuterHeight));
    TApplication application; // says so and ends when there is no window system
    Application->Initialize();
    try {
        Application->CreateForm(Form1);
        StartVisualCues(options.VisualCues);
        if (options.Scan)
            StartScanning(options.Scanning);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vardino: %s\n", e.what());
        return 1;
    }
    Application->Run();
    delete Form1;
    Form1 = nullptr;
    return 0;
}
