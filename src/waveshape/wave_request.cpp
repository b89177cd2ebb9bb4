// SPDX-License-Identifier: MIT
#include "waveshape/wave_request.h"

// Computes a request's shape or formula for the range; a formula's error is passed on with an
// empty result, and successful values are rounded and held.
WaveOutcome GenerateWave(const WaveRequest& request, AddressRange range)
{
    WaveOutcome out;
    if (!request.useFormula) {
        out.result = GenerateShape(request.shape, range);
        return out;
    }
    FormulaOutcome f = EvaluateFormula(request.formula, range);
    if (f.error) {
        out.error = f.error;
        return out;
    }
    out.result = HoldToPoints(f.values);
    return out;
}
