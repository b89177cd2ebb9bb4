// SPDX-License-Identifier: MIT
#include "rules/level_range.h"

namespace {
// Sorts a level into one of three ranges by two inclusive bands per unit, and gives each range a
// preset level that sorts back into it.
struct Bounds
{
    double low1, high1, low2, high2;
};
constexpr Bounds kVpp{0.02, 0.2, 0.21, 2.0};
constexpr Bounds kVrms{0.0071, 0.07, 0.071, 0.7};
constexpr double kVppPresets[] = {0.02, 0.21, 2.01};
constexpr double kVrmsPresets[] = {0.0071, 0.071, 0.71};
} // namespace

std::uint8_t LevelRange(double level, bool vpp)
{
    const Bounds& b = vpp ? kVpp : kVrms;
    if (level >= b.low1 && level <= b.high1) {
        return 1;
    }
    if (level >= b.low2 && level <= b.high2) {
        return 2;
    }
    return 3;
}

double RangePresetLevel(std::uint8_t range, bool vpp)
{
    // Any other range counts as 3, so 0 and 7 both read the last preset.
    const int index = range >= 1 && range <= 3 ? range - 1 : 2;
    return vpp ? kVppPresets[index] : kVrmsPresets[index];
}
