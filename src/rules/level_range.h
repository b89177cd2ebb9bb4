// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// Level range 1, 2 or 3 of a level in Vpp or Vrms. Levels between two ranges and below the
// lowest one fall into range 3.
std::uint8_t LevelRange(double level, bool vpp);

// The level the instrument is set to first to select a range.
double RangePresetLevel(std::uint8_t range, bool vpp);
