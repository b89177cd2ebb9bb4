// SPDX-License-Identifier: MIT
#pragma once

#include "waveshape/formula.h"
#include "waveshape/shapes.h"

#include <QString>

#include <optional>

// What to compute for a range of addresses: a shape with its parameters, or a formula.
struct WaveRequest
{
    bool useFormula = false;
    ShapeSettings shape;
    QString formula;
};

struct WaveOutcome
{
    WaveValues result; // empty on an error
    std::optional<FormulaError> error;
};

// The values the editor's dialog and tg5740ctl both write: rounded, held to -2047..+2047.
WaveOutcome GenerateWave(const WaveRequest& request, AddressRange range);
