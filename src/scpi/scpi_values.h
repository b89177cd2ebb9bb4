// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// Parameter values as SCPI writes them: numbers with suffixes and multipliers, MIN and MAX,
// character words in short or long form, booleans, point lists and blocks.

enum class Quantity
{
    Frequency, // HZ, KHZ, MHZ
    Level,     // V, MV, with PP or RMS: VPP, MVPP, VRMS, MVRMS
    Voltage,   // V, MV
    Percent,   // PCT, %
    Degrees,   // DEG
    Seconds    // S, MS
};

struct ParsedNumber
{
    enum class Fault
    {
        None,
        NotNumber, // no number at all: -104
        Suffix     // a number with a suffix it cannot take: -131
    };
    double value = 0.0; // in Hz, V, %, degrees, s
    QString levelUnit;  // "vpp" or "vrms" when a level named one
    bool minimum = false;
    bool maximum = false;
    Fault fault = Fault::None;
};
ParsedNumber ParseNumber(const QByteArray& text, Quantity quantity);

// A boolean: ON, OFF, 1, 0; nothing for anything else.
std::optional<bool> ParseBoolean(const QByteArray& text);

// A number as a reply gives it: up to 12 significant digits.
QString NumberReply(double value);

// A comma list or a block of 16-bit integers as points, each held to -2047..+2047; `held`
// gets the runs that were held ("10..15"), `error` what made it no list.
struct PointList
{
    std::vector<std::int16_t> points;
    QStringList heldRuns;
};
std::optional<PointList> PointsFromList(const QList<QByteArray>& texts, QString& error);
PointList PointsFromBlock(const QByteArray& bytes, bool swapped);
// The reply forms of a memory.
QByteArray PointsAsList(const std::vector<std::int16_t>& points);
QByteArray PointsAsBlock(const std::vector<std::int16_t>& points, bool swapped);
