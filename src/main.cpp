// Vardino: addition and subtraction within 20 on a number line.
#include "platform/application.h"
#include "platform/exceptions.h"
#include "vardino/unit1.h"

#include <cstdio>

int main()
{
    if (!TApplication::DisplayUsable()) {
        std::fputs("vardino: cannot open the window: neither DISPLAY names a running X server nor "
                   "WAYLAND_DISPLAY a running Wayland compositor (a desktop session sets them; otherwise "
                   "set one, for example DISPLAY=:0 or WAYLAND_DISPLAY=wayland-0).\n",
                   stderr);
        return 1;
    }
    TApplication application;
    Application->Initialize();
    try {
        Application->CreateForm(Form1);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vardino: %s\n", e.what());
        return 1;
    }
    Application->Run();
    delete Form1;
    Form1 = nullptr;
    return 0;
}
