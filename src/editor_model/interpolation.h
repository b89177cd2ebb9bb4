// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// A construction point of a signal, or a point of the memory.
struct WavePoint
{
    int adr = 0;
    int value = 0;
    bool operator==(const WavePoint&) const = default;
};

// Straight lines between neighbouring points (ascending addresses) into out[0..lastIndex],
// continued beyond the first and the last point, rounded halves to even and held to the
// signed 16-bit range. One point fills everything with its value; no point changes nothing
// and gives false. A second point of one address is skipped.
bool InterpolateLinear(const std::vector<WavePoint>& points, int lastIndex,
                       std::span<std::int16_t> out);

// The natural cubic spline through `points` (ascending addresses), evaluated at every
// address from the first point's up to one below the last one's, values held to
// -2047..+2047 and rounded halves to even. The last point's address and those beyond it up
// to `lastIndex` take the last point's value (held to 16 bits), those below the first point
// the first point's: out[0..lastIndex] holds nothing of an earlier computation. A second
// point of one address is skipped.
void InterpolateSpline(const std::vector<WavePoint>& points, int lastIndex,
                       std::span<std::int16_t> out);

// How many different addresses the points (ascending addresses) have: the points an
// interpolation goes through.
int DistinctAddressCount(const std::vector<WavePoint>& points);
