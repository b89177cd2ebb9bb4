// SPDX-License-Identifier: MIT
#pragma once

#include "wavefile/wave_record.h"

#include <QByteArray>

// Sound files through libsndfile, read from the bytes in memory.
bool LooksLikeSound(QByteArrayView bytes);
void ReadSound(const QByteArray& bytes, const QString& channel, WaveReadResult& result);
