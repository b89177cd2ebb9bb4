// SPDX-License-Identifier: MIT
#pragma once

#include "database.h"

// Settings files (".set") hold one settings record and both point memories; construction
// files (".con") the sparse points of a signal. Both are replaced atomically: the new
// database is written to a temporary file beside the target and renamed over it, as
// safe_file.h tells (links followed, the mode kept, protected files and devices refused).

inline constexpr int kSettingsVersion = 100;
inline constexpr int kArb4StoredPoints = 4096;
inline constexpr int kArb16StoredPoints = 16384;
inline constexpr int kArb4LastConstruction = 4095;
inline constexpr int kArb16LastConstruction = 16384;
inline constexpr int kCreateAttempts = 3;

inline const QString kSaveSettingsTitle = QStringLiteral("Save Settings");

TableDef PointTable(const QString& name);
TableDef SettingsTable();

// Prepares a new, empty settings database for SettingsFileName (the file there stays
// until the write is complete).
bool CreateSettingsDatabase();
// Writes the point memories and the record in one transaction and puts the new file in
// place. A failure leaves the old file and says so in a "Save Settings" box.
bool WriteSettingsDatabase();

enum class ReadOutcome
{
    Complete,
    Partial,
    NotASettingsFile
};
// Reads SettingsFileName into the record and the point memories, taking what fits and
// skipping the rest, then refreshes the main window.
ReadOutcome ReadSettingsDatabase();

bool CreateArbDatabase();
bool WriteArbTables();
