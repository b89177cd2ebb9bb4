// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>

// A memory as a file: a mono 16-bit WAV whose full scale is kPointMax, or a 1-D .npy array
// of little-endian 16-bit integers holding the point values as they are. The caller saves
// the bytes (safely).

// False with `error` for a rate libsndfile does not take.
bool WriteMemoryWav(std::span<const std::int16_t> points, int rate, QByteArray& bytes,
                    QString& error);
QByteArray WriteMemoryNpy(std::span<const std::int16_t> points);
// The default rate of an exported WAV: the memory's size times the instrument's frequency
// where that is a rate a WAV holds, else 48000.
int DefaultWavRate(int points, double frequency);
inline constexpr int kFallbackWavRate = 48000;
