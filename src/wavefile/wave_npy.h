// SPDX-License-Identifier: MIT
#pragma once

#include "wavefile/wave_record.h"

#include <QByteArrayView>

// NumPy .npy arrays, format versions 1 to 3: one dimension, or two taken by column; whole
// numbers and floats of 1 to 8 bytes in either byte order.
bool LooksLikeNpy(QByteArrayView bytes);
void ReadNpy(QByteArrayView bytes, const QString& channel, WaveReadResult& result);
