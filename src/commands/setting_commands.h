// SPDX-License-Identifier: MIT
#pragma once

#include "core/app_state.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>

// Command texts for the record, numbers written with the given decimal separator (the
// sending procedure turns the first comma into a point).
QString WaveformCommand(std::uint8_t bmSignal);
QString OperationModeCommand(std::uint8_t bmMode);
QStringList SweepOnCommands(const InstrumentSettings& s, QChar separator);
QString ReferenceCommand(bool internal);
QStringList ModulationCommands(const InstrumentSettings& s, QChar separator);
QString FrequencyCommand(double hz, QChar separator);
QString OffsetCommand(const InstrumentSettings& s, QChar separator);
// Range preset, offset, unit and level; stores the range in s.bmBereich.
QStringList LevelCommands(InstrumentSettings& s, QChar separator);
QString OutputCommand(bool on);
QStringList TimeAndDateCommands(const std::function<QDateTime()>& clock);

inline constexpr double kTriangleMaxHz = 1'000'000.0;
inline constexpr std::uint8_t kFirstNoiseSignal = 7;
inline constexpr std::uint8_t kTriangleSignal = 2;

void SendWaveform();
void SendOperationMode();
void SendSweep();
void SendReference();
void SendModulation();
void SendFrequency();
void SendLevel();
void SendOffset();
void SendOutputState();
void SendTimeAndDate();
void SendAllToInstrument();
