// SPDX-License-Identifier: MIT
#pragma once

#include "wavefile/wave_record.h"

#include <QByteArrayView>

// Oscilloscope CSV exports (a time column and value columns, with the header forms the
// common instruments write), the program's own CSV, and the text .arb form.
bool LooksLikeArbText(QByteArrayView bytes);
void ReadArbText(QByteArrayView bytes, const QString& channel, WaveReadResult& result);
void ReadWaveCsv(QByteArrayView bytes, const QString& channel, WaveReadResult& result);
