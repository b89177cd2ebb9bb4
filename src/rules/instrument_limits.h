// SPDX-License-Identifier: MIT
#pragma once

#include "core/app_state.h"

#include <QString>
#include <QStringList>

#include <optional>

// The instrument's limits. Bounds are inclusive.
inline constexpr double kMinFrequencyHz = 0.0001;
inline constexpr double kMaxFrequencyHz = 15'000'000.0;
inline constexpr double kMinSweepTimeS = 0.01;
inline constexpr double kMaxSweepTimeS = 40.0;
inline constexpr double kMinPhaseDeg = 0.0;
inline constexpr double kMaxPhaseDeg = 359.9;
inline constexpr double kMinAmDepth = 0.0;
inline constexpr double kMaxAmDepth = 100.0;
inline constexpr double kMinLevelVpp = 0.02;
inline constexpr double kMaxLevelVpp = 20.0;
inline constexpr double kMinLevelVrms = 0.0071;
inline constexpr double kMaxLevelVrms = 7.07;
// The last code of each coded field; codes run from 0.
inline constexpr std::uint8_t kLastWaveformCode = 8; // pink noise
inline constexpr std::uint8_t kLastSweepCode = 2;    // logarithmic
inline constexpr std::uint8_t kLastAmCode = 2;       // internal 1 kHz
inline constexpr std::uint8_t kLastKeyingCode = 2;   // FSK
inline constexpr std::uint8_t kLastModeCode = 4;     // triggered on the falling slope

inline const QString kAmOffsetHint =
    QStringLiteral("An offset voltage cannot be superimposed to an AM signal");

// Hints are appended in the order they are to be shown; the last one stays on the line.
QString FrequencyHint();
double ClampFrequency(double hz, QStringList& hints);
double ClampSweepTime(double seconds, QStringList& hints);
double ClampPhase(double degrees, QStringList& hints);
// Whole percent 0..100, halves to even, no hint.
std::uint8_t AmDepthFromEntry(double percent);

double MinLevel(bool vpp);
double MaxLevel(bool vpp, bool amOn); // halved while AM is on
// Raises below the minimum, then lowers above the maximum, with their hints.
double ClampLevel(double level, bool vpp, bool amOn, QStringList& hints);

// A record that came from outside (a settings file) held to the limits a user's entries are
// held to, with their hints: frequencies, sweep time, phases, AM depth and the level. A code
// outside its list takes the field's default; false when one did. The level range and the
// offset are left to the level rules, which run when the record is shown or sent.
bool HoldToInstrumentLimits(InstrumentSettings& s, QStringList& hints);

// Limits that follow from the level range.
double OffsetLimit(std::uint8_t range); // 0.05, 0.5, 5.0 V; any other range as 3
double LevelPlusOffsetLimit(std::uint8_t range, bool vpp);
QString OffsetLimitHint(std::uint8_t range);
QString LevelPlusOffsetHint(std::uint8_t range, bool vpp);
// True when the level and offset together exceed the range's maximum.
bool ExceedsRange(double level, double offset, std::uint8_t range, bool vpp);

// Tooltips.
QString FrequencyToolTip(std::uint8_t bmSignal);
QString LevelToolTip(bool vpp);
QString OffsetToolTip(std::uint8_t range, bool vpp);

// What the level rules did besides changing the record.
struct LevelRulesResult
{
    QStringList hints;
    QString unitLabel; // "VPP" or "RMS"
    QString levelToolTip;
    QString offsetToolTip;
};
// After mAmp or tmVPP changed: classifies the range, holds the offset to the range and
// lowers the level to fit the offset. The offset rules are run separately after it.
LevelRulesResult LevelRules(InstrumentSettings& s);

struct OffsetRulesResult
{
    QStringList hints;
    bool offsetChecked = false; // how the offset box is to show tmOffset afterwards
};
// After mOffset or tmOffset changed: holds the offset to the range and to the level, rounds
// it, and switches it off while AM is on.
OffsetRulesResult OffsetRules(InstrumentSettings& s);
