// SPDX-License-Identifier: MIT
#pragma once

#include "wavefile/wave_record.h"

#include <QByteArray>
#include <QString>

// Waveform files as users have them: sound files (through libsndfile), oscilloscope CSV
// exports, the program's own CSV, NumPy .npy arrays and the text .arb form. A file is read
// whole but never beyond kMaxWaveFileBytes, and gives the samples of one channel (or value
// column) with what was found in it.

// `channel` is empty for the first channel, a number counted from 1, or a channel's or
// column's name (any case).
WaveReadResult ReadWaveFile(const QString& path, const QString& channel = {});
WaveReadResult ReadWaveBytes(const QByteArray& bytes, const QString& channel = {});
