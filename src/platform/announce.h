#pragma once
// Spoken notices for a pupil who uses a screen reader: the message goes out on the
// accessibility bus and the desktop's screen reader says it in the pupil's own
// voice and speed. The program synthesises no speech itself.
#include <QString>

#include <chrono>

// Hands message to the screen reader once control is back in the message loop and
// the window is active, so that it follows what the screen reader says about the
// window and the focus, and never holds the caller. Of several messages handed in
// before then, only the last is sent. While Qt's accessibility is off (no screen
// reader) the message is only kept, as the one to send should a screen reader
// turn it on before the window is next activated; nothing is sent.
void Announce(const QString& message);

// About how long a screen reader takes to say message at a common speaking rate
// (espeak-ng's default, as Orca uses it), rounded up.
int SpeakingTimeMs(const QString& message);
// When the screen reader should be done saying the last message handed in; the
// past while accessibility is off. What speaks up by itself (switch scanning)
// waits for it, so that it never cuts the drill's words off.
std::chrono::steady_clock::time_point AnnouncementSaidBy();
