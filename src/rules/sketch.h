// SPDX-License-Identifier: MIT
#pragma once

#include "core/app_state.h"

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QString>

// The waveform sketch in its own coordinates: x from 0 (left) to 63 (right), y from kPointMax
// (top) to kPointMin (bottom).
struct SignalSketch
{
    static constexpr double kLeft = 0.0;
    static constexpr double kWidth = 63.0;
    static constexpr double kTop = kPointMax;
    static constexpr double kHeight = 2.0 * kPointMin;
    static constexpr int kLineWidth = 2;
    static constexpr int kTextPointSize = 36;

    QList<QLineF> lines;
    QString text;       // the noise captions
    QPointF textOrigin; // top left of the text
};

SignalSketch SketchFor(std::uint8_t bmSignal, const std::array<std::int16_t, kArb4Size>& arb4,
                       const std::array<std::int16_t, kArb16Size>& arb16);
