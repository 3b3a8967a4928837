#pragma once
// The main window's layout table: one row per control, as the window is built.
#include "platform/toolkit/layout.h"

#include <QRect>
#include <span>
#include <vector>

// The main window's controls, in creation order, with every property they start with.
std::span<const TControlRow> MainWindowLayout();

// The controls a lesson adds, loaded after the main window's, only when a lesson
// runs: its title and progress beside the exercise, and the summary at its end,
// hidden until then. title is the lesson's, which the labels are fitted to.
std::vector<TControlRow> LessonLayout(const QString& title);

// The window's own properties.
constexpr int kOuterWidth = 748, kOuterHeight = 352;
constexpr int kClientWidth = 740, kClientHeight = 325;
// What the visible controls cover; a smaller client area scrolls.
constexpr int kExtentWidth = 737, kExtentHeight = 325;
constexpr TFont kWindowFont{11, false, clWindowText};

// The free band below the line where a caption stands: under the arrows, above the
// credit line, left of "Chiudi", with a small gap to each. Worked out from those
// rows, so that it moves with them.
QRect CaptionBand();

// The free band above the line where the hops after a wrong result stand: as wide
// as the line, from below the lowest control above it down to the line's top edge.
QRect HopsBand();
