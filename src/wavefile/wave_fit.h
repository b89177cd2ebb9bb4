// SPDX-License-Identifier: MIT
#pragma once

#include "wavefile/wave_record.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Fitting a record into a point memory: the whole record resampled to the memory's size,
// then scaled and held to the point range.

enum class Resampling
{
    Sinc,   // libsamplerate's best sinc converter
    Linear, // libsamplerate's linear one
    None    // every sample as it is: cut at the memory's size or padded with 0
};

enum class Scaling
{
    Peak, // the largest magnitude to kPointMax
    Raw   // as the values are: full scale by kPointMax, volts and numbers by a factor
};

struct FitOptions
{
    Resampling resampling = Resampling::Sinc;
    Scaling scaling = Scaling::Peak;
    // Points per unit of the file's values for Raw; unset: kPointMax for full-scale sound,
    // 1 for everything else.
    std::optional<double> factor;
};

struct FitResult
{
    bool ok = false;
    QString error;
    std::vector<std::int16_t> points;
    int held = 0;   // values beyond the point range held at its ends
    int padded = 0; // addresses Resampling::None filled with 0
};

FitResult FitToMemory(std::span<const double> samples, WaveUnit unit, int size,
                      const FitOptions& options);
// The record resampled to exactly `size` values, taken as one period of a repeating
// waveform so that its ends join as they do in the memory. False with `error`.
bool ResampleRecord(std::span<const double> samples, int size, Resampling resampling,
                    std::vector<double>& out, QString& error);

// Parsing of the choices, as the command line and the dialog name them.
std::optional<Resampling> ParseResampling(const QString& word);
// "peak", "raw" or a factor; false for anything else.
bool ParseScaling(const QString& word, FitOptions& options);
QString ResamplingWord(Resampling resampling);
// "4096 points (resampled by sinc, peak to +-2047); 3 held"
QString FitSummary(const FitResult& fit, const FitOptions& options);
