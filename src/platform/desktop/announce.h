#pragma once
// Spoken notices for a pupil who uses a screen reader: the message goes out on the
// accessibility bus and the desktop's screen reader says it in the pupil's own
// voice and speed. The program synthesises no speech itself.
#include <QString>

#include <chrono>
#include <functional>

class QWidget;

// Hands message to the screen reader once control is back in the message loop and
// the window is active, so that it follows what the screen reader says about the
// window and the focus, and never holds the caller. Of several messages handed in
// before then, only the last is sent. While no screen reader may listen (the
// desktop's screen-reader switch is off, see screenreader.h, and Qt's
// accessibility is off) nothing is sent and nothing is kept: what happened then
// is past by the time a screen reader comes up, and it hears the standing phrase
// instead. Only while the switch is on does AnnouncementSaidBy move on.
void Announce(const QString& message);

// Like Announce, for a field the pupil types into: the phrase is made and sent once
// the typing has paused for half a second, or at once when the focus leaves field,
// so that a number typed in several keystrokes is said once, as it then stands. A
// message handed to Announce meanwhile takes its place.
void AnnounceWhenSettled(QWidget* field, std::function<QString()> phrase);

// What holds now, said in place of anything older when a screen reader comes up:
// once it listens, whatever the window does, and when a window of the program
// next becomes active.
void SetStandingPhrase(std::function<QString()> phrase);

// Stands in for a screen reader (for the window-level tests, where no
// accessibility bus runs): while set, a screen reader counts as listening and every
// message goes to hear, when and as it would go to the bus. Null: the bus again.
void SetScreenReaderStandIn(std::function<void(const QString&)> hear);

// About how long a screen reader takes to say message at a common speaking rate
// (espeak-ng's default, as Orca uses it), rounded up.
int SpeakingTimeMs(const QString& message);
// When the screen reader should be done saying the last message sent to it; the
// past while none listens. What speaks up by itself (switch scanning)
// waits for it, so that it never cuts the drill's words off.
std::chrono::steady_clock::time_point AnnouncementSaidBy();
