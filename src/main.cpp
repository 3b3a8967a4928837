// Vardino: addition and subtraction within 20 on a number line.
#include "platform/application.h"
#include "platform/exceptions.h"
#include "platform/textscale.h"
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

// --help and --version answer without a display; the window takes --scan alone.
// Returns the exit code when the program is to end here, or -1 to start (with
// scanStepMs set for --scan).
int HandleArguments(int argc, char** argv, int& scanStepMs)
{
    if (argc < 2)
        return -1;
    if (argc == 2 && (std::strcmp(argv[1], "--scan") == 0 || std::strncmp(argv[1], "--scan=", 7) == 0)) {
        const char* value = argv[1][6] == '=' ? argv[1] + 7 : nullptr;
        scanStepMs = ScanStepMs(value);
        if (scanStepMs > 0)
            return -1;
        std::fprintf(stderr,
                     "vardino: --scan takes the seconds of a step, from 0.5 to 10 (for example --scan=1.5), not '%s'\n",
                     value);
        return 2;
    }
    const bool help = std::strcmp(argv[1], "--help") == 0;
    const bool version = std::strcmp(argv[1], "--version") == 0;
    if (argc == 2 && version)
        return Answer("vardino " VARDINO_VERSION "\n");
    if (argc == 2 && help)
        return Answer("Usage: vardino [--visual-cues] [--scan[=SECONDS]] | --help | --version\n"
                      "Practise addition and subtraction within 20 on a number line.\n"
                      "With no argument the window opens; it needs a desktop session.\n"
                      "\n"
                      "  --scan[=SECONDS]  for a pupil with one switch: the groups of the line,\n"
                      "                    then their numbers, are framed in turn, one every\n"
                      "                    SECONDS (0.5 to 10, default 1.5); Space, Enter or a\n"
                      "                    mouse button pressed anywhere picks the framed one\n"
                      "  --visual-cues     show every sound on the window too: a caption below\n"
                      "                    the line, a cross over a number pressed by mistake\n"
                      "                    (also on when the desktop asks for visual alerts)\n"
                      "  --help            show this help and exit\n"
                      "  --version         show the name and version and exit\n");
    // Name the first argument out of place: after a known option, the one that follows it.
    const bool scan = std::strncmp(argv[1], "--scan", 6) == 0 && (argv[1][6] == '\0' || argv[1][6] == '=');
    std::fprintf(stderr, "vardino: unexpected argument '%s' (try 'vardino --help')\n",
                 help || version || scan ? argv[2] : argv[1]);
    return 2;
}

// --visual-cues stands beside any other option, before or after it: taken out
// of the arguments first, and the rest read as without it.
bool TakeVisualCues(int& argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--visual-cues") == 0) {
            for (int k = i; k < argc; ++k)
                argv[k] = argv[k + 1];
            --argc;
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    int scanStepMs = 0;
    const bool visualCues = TakeVisualCues(argc, argv);
    if (const int code = HandleArguments(argc, argv, scanStepMs); code >= 0)
        return code;
    // The desktop's text size scales the window, as far as the screen has room for it.
    textscale::SetDesignedWindow(QSize(kClientWidth, kClientHeight), QSize(kOuterWidth, kOuterHeight));
    TApplication application; // says so and ends when there is no window system
    Application->Initialize();
    try {
        Application->CreateForm(Form1);
        StartVisualCues(visualCues);
        if (scanStepMs > 0)
            StartScanning(scanStepMs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vardino: %s\n", e.what());
        return 1;
    }
    Application->Run();
    delete Form1;
    Form1 = nullptr;
    return 0;
}
