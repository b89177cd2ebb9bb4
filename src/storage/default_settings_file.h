// SPDX-License-Identifier: MIT
#pragma once

#include "core/app_state.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// "5740.def": port, baud rate and window placements, 31 bytes little-endian.
inline constexpr char kDefaultsFileName[] = "5740.def";
inline constexpr char kDefaultsMarker[] = "5740def02";
inline constexpr int kDefaultsMarkerSize = 9;
inline constexpr int kDefaultsFileSize = 31;

inline const QString kDefaultsLoadText = QStringLiteral("Generate new default settings");
inline const QString kDefaultsLoadTitle = QStringLiteral("Load default settings");
inline const QString kDefaultsSaveErrorText = QStringLiteral("Data Error: Save settings");
inline const QString kDefaultsSaveTitle = QStringLiteral("Save Settings");

struct StoredDefaults
{
    MainWindowPlacement main;
    std::int16_t port = 0;
    std::int32_t baud = 0;
    EditorWindowPlacement editor;
};

QByteArray EncodeDefaults(const StoredDefaults& values);

struct DecodedDefaults
{
    bool markerOk = false;
    bool complete = false; // all ten fields were present
};
// Reads the fields present after a good marker into values; the others keep their values,
// and so do the port and the rate when they are not ones the setup dialog offers.
DecodedDefaults DecodeDefaults(const QByteArray& bytes, StoredDefaults& values);

// Beside the executable, or in the per-user configuration folder where that is not writable.
QString DefaultSettingsPath();

// The first 31 bytes of the file at `path` (fewer where it is shorter), `create` making a
// missing one empty. Only a regular file is read: empty, with `reason`, for a FIFO, a device
// or a file that could not be opened.
QByteArray ReadDefaultsBytes(const QString& path, bool create, QString& reason);

// Reads the file into the state; shows the message box when it gives no valid data.
// Returns true when the marker was good, so the window placement is to be applied.
bool ReadDefaultSettingsFile();
// Saves the state into the file as WriteFileSafely does, keeping the bytes of a longer
// file after the first 31.
void WriteDefaultSettingsFile();
