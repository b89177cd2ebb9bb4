// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// Bare programs on the sqlite3 C API that do what a settings save and load do, as the
// anchors the benchmarks measure the program against. No Qt in here.

struct AnchorSettings
{
    double doubles[10]; // mAmp, mFreq, mOffset, mcFreq, mhFreq, mPhasea, mPhaseb, ms/me/mtWobbel
    int bytes[8];    // bmBereich, bmWobbel, bmSignal, bmAmpMod, bmFMod, bmMode, bmAmDepth, Version
    int booleans[3]; // tmOffset, tmOut, tmVPP as -1/0
};

// Creates the settings schema in a new temporary file beside `target` (journal off, one
// transaction), writes the rows and the settings record, and renames the file over target.
bool AnchorSave(const char* target, const std::int16_t* arb4, int count4, const std::int16_t* arb16,
                int count16, const AnchorSettings& settings);

// Reads the settings record and both point tables with prepared statements and a step loop
// into arrays of size4 and size16 elements; addresses outside them are skipped.
bool AnchorLoad(const char* path, std::int16_t* arb4, int size4, std::int16_t* arb16, int size16,
                AnchorSettings& settings);

// Sets Value of the rows from..from+count-1 (rowid a + 1 holds address a) to a % 1000 in
// one transaction, one prepared UPDATE stepped for each row.
bool AnchorUpdateValues(const char* path, const char* table, int from, int count);

// Replaces the rows of a point table by (a, points[a]) in one transaction: DELETE, then
// one prepared INSERT stepped for each row.
bool AnchorRewrite(const char* path, const char* table, const std::int16_t* points, int count);
