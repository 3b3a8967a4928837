#pragma once
// How the number line is scanned: the groups it is offered in, and how often a
// chosen group's numbers come round before the groups come again.
#include "platform/switchaccess/scanrules.h"

#include <vector>

// The groups of a line of count buttons (0 to count - 1): fives from 0, a last
// button left alone joining the group before it (0-4, 5-9, 10-14, 15-20). A line
// of five buttons or fewer is one group, scanned number by number.
std::vector<TScanRange> ScanGroups(int count);

// Passes through a group's numbers before the groups come again: a pupil who
// missed a number gets a second chance, and one who chose the wrong group gets out.
constexpr int kPassesPerGroup = 2;
