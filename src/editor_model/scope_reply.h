// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// The item text the oscilloscope program answers with: a list of numbers, read and scaled.

inline constexpr int kScopeSamples = 2048;
inline constexpr int kScopeSpan = 3000; // the samples are scaled to -1500..+1500

using ScopeBuffer = std::array<std::int16_t, kScopeSamples + 1>; // elements 1..2048 used

// The 2048 samples read from the item's text and scaled to -1500..+1500 (nothing scaled
// when the largest is 0). Nothing when all samples are equal and not 0, or when a number
// does not fit a signed 16-bit sample.
std::optional<ScopeBuffer> ReadScopeSamples(const QString& text);
