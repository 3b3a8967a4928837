#pragma once
// Every cue seen as well as heard. Each sound has a sign on the window: a caption
// in words below the line and, for a wrong first number, a mark over its button.
// A sign appears as its sound starts and stands at least 1.5 s, outlasting its
// handler if need be, until its time is up or a number is pressed. Signs show for
// every cue when the desktop asks for visual alerts or the program was started
// with --visual-cues, and for any cue that could not be played; otherwise nothing
// of them exists.
#include <QString>
#include <cstdint>

// Once the window is shown: every cue shows its sign from now on (always), or the
// desktop is asked, without waiting, whether it wants visual alerts.
void StartVisualCues(bool always);

// Whether every cue shows its sign.
bool VisualCuesOn();

// A press on a number takes away the signs still standing.
void TakeSignsAway();

// Shows the sign of cue ("riprova.wav", "bene.wav" or "male.wav") for the number
// pressed (0 to 20), and has it on the screen before returning.
void ShowCueSign(const QString& cue, std::int32_t pressed);
