// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>

// One figure for the table ./bench.sh prints at the end: the program's time, the anchor's
// time measured in the same run (0 when the figure has none), and the goal, either a ratio
// to the anchor ("ratio<=1.30"), a time in milliseconds ("ms<=100") or none ("-").
inline void PrintResult(const char* name, double programMs, double anchorMs, const char* goal)
{
    std::printf("@result\t%s\t%.3f\t%.3f\t%s\n", name, programMs, anchorMs, goal);
    std::fflush(stdout);
}
