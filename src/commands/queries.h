// SPDX-License-Identifier: MIT
#pragma once

#include "core/app_state.h"

#include <QString>

#include <optional>

// Sets the modes and switches from a "sta?" reply (any letter case).
void ApplyStatusReply(const QString& reply, InstrumentSettings& s);
// Whether a "sta?" reply holds any of the tokens it is read by.
bool HasStatusToken(const QString& reply);

// A reply the record took without it meaning anything: a number query answered without a
// number, or a status reply without a single status token.
struct UnreadableReply
{
    QString query;
    QString reply;
    bool beyondLimits = false; // a number, but one the instrument cannot hold
};

void ReadSweep();
void ReadModulation();
void ReadStatus();
void ReadLevelAndOffset();
void ReadFrequency();
// The record takes every reply as it reads (no number reads as 0), then holds what was read
// to the instrument's limits as a settings file's values are, with the same hints; the first
// reply that meant nothing or was held is given back, for callers that must not go on with
// a made-up state.
std::optional<UnreadableReply> ReadAllFromInstrument();
