// SPDX-License-Identifier: MIT
#pragma once

#include "core/app_state.h"

#include <QChar>
#include <QString>
#include <QStringList>

// A frequency in the largest unit that keeps at least one integer digit.
struct FrequencyDisplay
{
    QString number;
    QString unit;  // "Hz", "kHz", "MHz"
    int unitIndex; // 0, 1, 2: the unit option to select
};
FrequencyDisplay ShowInUnit(double hz, QChar separator);
// Number and unit without a blank, as the overview writes it.
QString FrequencyText(double hz, QChar separator);

// Multiplier of the unit option index typed into a frequency field.
double UnitFactor(int unitIndex);

// The overview's lines, in order; empty strings separate the groups.
QStringList OverviewLines(const InstrumentSettings& s, QChar separator);
// Joined with CR LF, as the overview field shows it.
QString OverviewText(const InstrumentSettings& s, QChar separator);

// The AM depth as the field shows it: a blank in the place of a sign, then the digits.
QString AmDepthText(std::uint8_t depth);
