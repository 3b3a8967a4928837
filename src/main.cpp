// Vardino: addition and subtraction within 20 on a number line.
#include "platform/application.h"
#include "platform/exceptions.h"
#include "vardino/unit1.h"

#include <cstdio>

int main()
{
    if (!TApplication::DisplayUsable()) {
        std::fputs("vardino: cannot open the window: DISPLAY is not set or names no running X server "
                   "(a desktop session sets it; otherwise set it, for example DISPLAY=:0).\n",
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
