#pragma once
// The hops after a wrong result: the way from the first number to the right
// result, shown on the line one step at a time, so that a pupil who got it wrong
// sees how to count on (or back) and then presses the right result to go on.
// Without the setting a wrong result is followed by a new exercise at once.
#include <QList>
#include <QString>
#include <cstdint>

// Whether a wrong result shows the hops (--hops, or a lesson that asks for them).
// Read at every wrong result; nothing else depends on it.
extern bool HopsOn;

// The hops from first to first + second.
struct THopPlan {
    std::int32_t First = 0;
    std::int32_t Result = 0;
    int Direction = 0;            // +1 rightward (adding), -1 leftward (taking away), 0 no hop
    QList<std::int32_t> Landings; // where each hop lands, in order: as many as the second number
    QString Equation;             // "6 + 3 = 9", "9 - 4 = 5", "6 + 0 = 6"
};

// second carries its sign; a second of 0 takes the sign of the operation chosen.
// Empty (no landings, no equation) when the result lies off the line (0 to 20).
THopPlan PlanHops(std::int32_t first, std::int32_t second, bool addition);

// After a wrong result, with the exercise still in the window (phase 2): shows
// its hops one after another, then the blue arrow under the result and the
// equation below the line. sinceCueMs: how long ago the wrong result's cue
// began, so that its sign has had its time before the equation takes the band.
// Returns false, showing nothing, when the exercise has no hops to show.
bool StartHops(int sinceCueMs);

// Whether hops stand in the window, waiting for their result to be pressed.
bool HopsShowing();
// The result the standing hops wait for.
std::int32_t HopsResult();
// How many hops are drawn so far, and whether the last has landed.
int HopsDrawn();
bool HopsLanded();
// Takes the hops, the equation and the caption away; the exercise's controls stay.
void EndHops();
