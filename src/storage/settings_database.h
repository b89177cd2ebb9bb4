// SPDX-License-Identifier: MIT
#pragma once

#include "core/app_state.h"
#include "core/memory_layout.h"
#include "storage/database.h"

#include <QStringList>

#include <array>
#include <cstdint>

// Settings files (".set") hold one settings record and both point memories; construction
// files (".con") the sparse points of a signal. Both are replaced atomically: the new
// database is written to a temporary file beside the target and renamed over it, as
// safe_file.h tells (links followed, the mode kept, protected files and devices refused).

inline constexpr int kSettingsVersion = 100;
inline constexpr int kCreateAttempts = 3;

inline const QString kSaveSettingsTitle = QStringLiteral("Save Settings");

TableDef PointTable(const QString& name);
TableDef SettingsTable();

// The point memories as the program holds them (memory_layout.h).
using Arb4Memory = std::array<std::int16_t, kArb4Size>;
using Arb16Memory = std::array<std::int16_t, kArb16Size>;

// CreateSettingsDatabase and WriteSettingsDatabase in one: makes a new settings database
// beside `fileName` holding `settings` and both memories, tables and rows in one connection
// and one transaction, and puts it in place of the file. A failure leaves the old file and
// says so in a "Save Settings" box.
bool WriteSettingsDatabase(const QString& fileName, const InstrumentSettings& settings,
                           const Arb4Memory& arb4, const Arb16Memory& arb16);

// A file's point values are held to kPointMin..kPointMax (memory_layout.h).

enum class ReadOutcome
{
    Complete,
    Partial,    // some values did not fit and were skipped, or took their defaults
    Unreadable, // the engine failed in the middle of the file: nothing was taken
    NotASettingsFile,
    NotOpened // locked by another program, not readable or in need of recovery: see problem
};
// What a read found in the file.
struct SettingsFileContents
{
    bool settings = false; // a settings record of this program's version, taken
    bool arb4 = false;     // the point tables
    bool arb16 = false;
    // Fields of that record that were missing or held no value of their type, in the table's
    // order: they kept the record's values (a code outside its list took its default).
    QStringList unreadFields;
    // A point table with a row whose address or value is no whole number is not taken; this
    // names the first such row ("ARB4 row 3 is not a point (Adr 0.5, Value 7)").
    QString arb4Refusal;
    QString arb16Refusal;
    // The settings as the file holds them, before they were held to the instrument's limits.
    InstrumentSettings stored;
    QString problem; // why the file could not be opened ("locked by another program")
};
// Reads the settings file `fileName` into `settings` and the memories, taking what fits and
// holding it to the instrument's limits, then refreshes the main window (its hints go to the
// hint line). A file that cannot be read to its end leaves all three as they were.
ReadOutcome ReadSettingsDatabase(const QString& fileName, InstrumentSettings& settings,
                                 Arb4Memory& arb4, Arb16Memory& arb16,
                                 SettingsFileContents* found = nullptr);
// Reads only the point tables of `fileName` into the memories, leaving the record alone:
// what the editor changes in the file, without undoing what the main window changed
// meanwhile. False when the file or a table cannot be read; what was read is kept.
bool ReadMemoryTables(const QString& fileName, Arb4Memory& arb4, Arb16Memory& arb16);

// CreateArbDatabase and WriteArbTables in one: a new construction file at `fileName` with
// the two default points in each table, saved as a settings file is.
bool WriteArbTables(const QString& fileName);
