// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <span>

struct CtlOptions;

// memory import: a waveform file fitted into `memory` as --channel, --resample and --scale
// ask; the memory is written only when all of it went well. Returns the exit status.
int ImportWaveMemory(const QString& file, std::span<std::int16_t> memory,
                     const CtlOptions& options);
// memory export: whether `file` names a form it writes (.wav or .npy) and a --rate it takes;
// a usage error's text otherwise. Tried before the instrument is read.
std::optional<QString> CheckWaveExport(const QString& file, const CtlOptions& options);
bool ExportNeedsFrequency(const QString& file, const CtlOptions& options);
// Saves the memory as `file` (safely); `frequency` gives the WAV's rate unless --rate did.
int ExportWaveMemory(const QString& file, std::span<const std::int16_t> memory, double frequency,
                     const CtlOptions& options);
