// SPDX-License-Identifier: MIT
#pragma once

#include "wavefile/wave_fit.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>

class ConsoleView;
struct CtlOptions;

// memory import and memory export: waveform files in and out of a point memory. Each
// function prints what went wrong; the caller turns it into the exit status.

// --resample and --scale as given into `fit`; a usage error's text for a word they do not take.
std::optional<QString> ParseImportChoices(const std::optional<QString>& resample,
                                          const std::optional<QString>& scale, FitOptions& fit);
// A waveform file fitted into `memory`; the memory is written only when all of it went
// well. False after the error was printed. Unless `quiet`, what was found and done goes to
// stderr.
bool ImportWaveMemory(const QString& file, const QString& channel, const FitOptions& fit,
                      std::span<std::int16_t> memory, bool quiet);
// Whether `file` names a form export writes (.wav or .npy) and `rate` is one it takes; a
// usage error's text otherwise. Tried before the instrument is read.
std::optional<QString> CheckWaveExport(const QString& file, const std::optional<QString>& rate);
// A WAV without --rate takes its rate from the instrument's frequency.
bool ExportNeedsFrequency(const QString& file, const std::optional<QString>& rate);
// Saves the memory as `file`, safely. False after the error was printed.
bool ExportWaveMemory(const QString& file, std::span<const std::int16_t> memory, double frequency,
                      const std::optional<QString>& rate);

// The subcommands, `args` from "memory" on; the exit status.
int RunMemoryImport(const QStringList& args, const CtlOptions& options, ConsoleView& view);
int RunMemoryExport(const QStringList& args, const CtlOptions& options, ConsoleView& view);
