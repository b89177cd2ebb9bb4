// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

// The main window's entry fields and labels keep their designer names (Text1 .. Text12,
// Label1 .. Label22) as objectName; the number in the name is the index into MainWindow's
// m_text and m_label. These name the indices by what the control shows.

// Entry fields (TextN); Text3 is the overview, a control of its own.
inline constexpr int kTextFrequency = 1;
inline constexpr int kTextLevel = 2;
inline constexpr int kTextOffset = 4;
inline constexpr int kTextAmDepth = 5;
inline constexpr int kTextCarrier = 6; // FSK carrier frequency
inline constexpr int kTextHop = 7;     // FSK hop frequency
inline constexpr int kTextPhase0 = 8;  // PSK phases
inline constexpr int kTextPhase1 = 9;
inline constexpr int kTextSweepStart = 10;
inline constexpr int kTextSweepStop = 11;
inline constexpr int kTextSweepTime = 12;
// Enter leaves the focus in the field.
inline constexpr int kNoText = 0;
inline constexpr std::size_t kTextCount = kTextSweepTime + 1;

// Labels (LabelN): a field's caption, the unit shown beside it, the output indicator and
// the hint line.
inline constexpr int kLabelFrequency = 1;
inline constexpr int kLabelLevel = 2;
inline constexpr int kLabelOutput = 3; // the output's on/off indicator
inline constexpr int kLabelFrequencyUnit = 4;
inline constexpr int kLabelLevelUnitCaption = 5; // "Unit:"
inline constexpr int kLabelLevelUnit = 6;        // VPP or RMS
inline constexpr int kLabelOffsetUnitCaption = 7;
inline constexpr int kLabelHint = 8;
inline constexpr int kLabelOffsetUnit = 9;
inline constexpr int kLabelOffset = 10;
inline constexpr int kLabelAmDepth = 11;
inline constexpr int kLabelCarrier = 12;
inline constexpr int kLabelHop = 13;
inline constexpr int kLabelPhase0 = 14;
inline constexpr int kLabelPhase1 = 15;
inline constexpr int kLabelCarrierUnit = 16;
inline constexpr int kLabelHopUnit = 17;
inline constexpr int kLabelSweepStartUnit = 18;
inline constexpr int kLabelSweepStart = 19;
inline constexpr int kLabelSweepStopUnit = 20;
inline constexpr int kLabelSweepStop = 21;
inline constexpr int kLabelSweepTime = 22;
inline constexpr std::size_t kLabelCount = kLabelSweepTime + 1;
