// SPDX-License-Identifier: MIT
#pragma once

#include "app_state.h"

#include <QString>

// Sets the modes and switches from a "sta?" reply (any letter case).
void ApplyStatusReply(const QString& reply, InstrumentSettings& s);

void ReadSweep();
void ReadModulation();
void ReadStatus();
void ReadLevelAndOffset();
void ReadFrequency();
void ReadAllFromInstrument();
