// SPDX-License-Identifier: MIT
#pragma once

#include "editor_model/interpolation.h"

#include <cstdint>
#include <optional>
#include <span>

// What became of the rows read from a point table.
struct PointReading
{
    int heldValues = 0; // values beyond -2047..+2047, held there
    int leftOut = 0;    // addresses outside 0..lastIndex (or not a number), not taken
};

// A row of a point table as the editor takes it: an address outside 0..lastIndex leaves
// the row out, a value beyond the instrument's -2047..+2047 is held there. Files written by
// other programs may hold anything SQLite stores.
std::optional<WavePoint> PointFromRow(double adr, double value, int lastIndex,
                                      PointReading& reading);

// Holds every value to -2047..+2047 and tells how many were beyond it.
int HoldToPointRange(std::span<std::int16_t> values);
