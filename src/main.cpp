// Vardino: addition and subtraction within 20 on a number line.
#include "platform/toolkit/application.h"
#include "platform/toolkit/exceptions.h"
#include "platform/desktop/textscale.h"
#include "vardino/hops.h"
#include "vardino/kiosk.h"
#include "vardino/layout_table.h"
#include "vardino/lessonwindow.h"
#include "vardino/options.h"
#include "vardino/scanner.h"
#include "vardino/unit1.h"
#include "vardino/visualcues.h"

#include <cstdio>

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

} // namespace

int main(int argc, char** argv)
{
    const TCommandLine line = ReadCommandLine(argc, argv, VARDINO_VERSION);
    if (line.Action == TCommandLine::Answer)
        return Answer(line.Text.c_str());
    if (line.Action == TCommandLine::Refuse) {
        std::fputs(line.Text.c_str(), stderr);
        return line.ExitCode;
    }
    const TOptions& options = line.Options;
    HopsOn = options.Hops;
    // The desktop's text size scales the window, as far as the screen has room for it.
    textscale::SetDesignedWindow(QSize(kClientWidth, kClientHeight), QSize(kOuterWidth, kOuterHeight));
    TApplication application; // says so and ends when there is no window system
    Application->Initialize();
    // A kiosk opens in the same full screen, scaled to fit.
    Application->FullScreen = options.FullScreen || options.Kiosk;
    GiveLesson(options.Lesson);
    try {
        Application->CreateForm(Form1);
        if (options.Kiosk)
            StartKiosk();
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
