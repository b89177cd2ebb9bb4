// SPDX-License-Identifier: MIT
#include "editor_model/point_limits.h"

#include "core/numbers.h"
#include "editor_model/editor_geometry.h"

#include <algorithm>
#include <cmath>

// Holds points to the editor's limits and counts what had to change. PointFromRow drops a row for
// its address but never for its value, adding to the caller's counters; HoldToPointRange changes
// samples in place.
std::optional<WavePoint> PointFromRow(double adr, double value, int lastIndex,
                                      PointReading& reading)
{
    if (!std::isfinite(adr)) {
        ++reading.leftOut;
        return std::nullopt;
    }
    // Rounded before the range test: -0.4 still becomes address 0.
    const double a = RoundHalfEven(adr);
    if (a < 0.0 || a > lastIndex) {
        ++reading.leftOut;
        return std::nullopt;
    }
    // A value that is not finite becomes 0 and is not counted as held.
    const double v = std::isfinite(value) ? RoundHalfEven(value) : 0.0;
    const double held = std::clamp(v, -1.0 * kMaxPointValue, 1.0 * kMaxPointValue);
    if (held != v) {
        ++reading.heldValues;
    }
    return WavePoint{static_cast<int>(a), static_cast<int>(held)};
}

int HoldToPointRange(std::span<std::int16_t> values)
{
    int held = 0;
    for (std::int16_t& v : values) {
        const auto limited =
            static_cast<std::int16_t>(std::clamp<int>(v, -kMaxPointValue, kMaxPointValue));
        held += limited != v ? 1 : 0;
        v = limited;
    }
    return held;
}
