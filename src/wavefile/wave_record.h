// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// What a waveform file gives: the samples of one channel and what was found in the file.

// The same cap as a CSV import's: a file (or a device without an end) stops there.
inline constexpr qint64 kMaxWaveFileBytes = 16 * 1024 * 1024;

// What the values of a file mean, which decides how "as the values are" scales them.
enum class WaveUnit
{
    FullScale, // sound samples, -1.0..+1.0
    Volts,     // an oscilloscope's capture
    Points,    // whole numbers meant as the memory's values
    Unknown    // numbers without a unit (a float .npy array)
};

struct WaveFileInfo
{
    QString format;       // "WAV, 16-bit PCM", "oscilloscope CSV", "NumPy .npy <f8", ...
    QStringList channels; // one name per channel or value column, counted from 1
    double rate = 0;      // samples per second; 0 when the file does not tell
    qint64 samples = 0;   // per channel
    WaveUnit unit = WaveUnit::Unknown;
};

struct WaveReadResult
{
    bool ok = false;
    QString error; // the form, the line or byte, and what was expected
    WaveFileInfo info;
    int channel = 0; // the index (from 0) of the channel read
    std::vector<double> samples;
};

// The index (from 0) of `choice` among `names`, or -1 with `error` set.
int ChooseChannel(const QStringList& names, const QString& choice, QString& error);
QString WaveUnitText(WaveUnit unit);
// "WAV, 16-bit PCM: 2 channels, 48000 samples at 48000 Hz"
QString WaveInfoSummary(const WaveFileInfo& info);
