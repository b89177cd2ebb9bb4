// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <span>
#include <vector>

// The first step of fitting a long record: a low-pass filter of our own and every
// `factor`-th sample, the record taken as one period, so that the sinc converter that makes
// the memory's size afterwards has a record a few times the memory long instead of the whole.
//
// The filter passes 0..`passEdge` (cycles per input sample) flat within about 1e-6 and
// holds everything that would fold back into that band 120 dB down; what folds between the
// band and the new Nyquist is for the converter after it to remove. Requires
// 0 < passEdge < 0.5 / factor.
struct DecimationPlan
{
    int factor = 1;
    double passEdge = 0;
    // The input position, in samples and possibly fractional or negative, of the first
    // output sample; the record repeats on both sides.
    double first = 0;
    std::size_t count = 0; // output samples
    double gain = 1;       // applied to every output (the record's scale)
};

// `plan.count` samples at input positions first, first + factor, ...
std::vector<float> DecimatePeriodic(std::span<const double> record, const DecimationPlan& plan);
