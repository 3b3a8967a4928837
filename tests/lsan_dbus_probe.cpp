// A leak in the program's own D-Bus code must fail the sanitizer build: this makes
// a method call as the text-size code does and forgets to unreference it. Run with
// the project's leak suppressions, LeakSanitizer must report it (the test passes
// on that report); a suppression that covered every stack through libdbus would
// hide it.
#include <dbus/dbus.h>

#include <cstdio>

int main()
{
    DBusMessage* message = dbus_message_new_method_call(
        "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "Read");
    if (!message)
        return 2;
    std::printf("made a message and dropped it\n");
    message = nullptr; // forgotten: no dbus_message_unref
    return 0;
}
