// SPDX-License-Identifier: MIT
// A formula over the 16K memory, parsed and evaluated in muparser's bulk mode, measured
// against a plain C++ loop computing the same sine into the same values in the same run.
#include "bench_result.h"
#include "bench_timing.h"
#include "core/memory_layout.h"
#include "waveshape/formula.h"
#include "waveshape/shapes.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <vector>

namespace {
constexpr int kRuns = 41;
constexpr AddressRange kWhole16k{0, kArb16StoredPoints};
const QString kFormula = QStringLiteral("2047*sin(2*pi*x)");

// What a person would write instead: the loop, then the same rounding and holding.
WaveValues PlainSine()
{
    std::vector<double> raw(static_cast<std::size_t>(kWhole16k.count));
    for (std::size_t k = 0; k < raw.size(); ++k) {
        const double x = static_cast<double>(k) / kWhole16k.count;
        raw[k] = 2047 * std::sin(2 * std::numbers::pi * x);
    }
    return HoldToPoints(raw);
}
} // namespace

int main()
{
    std::vector<double> formula;
    std::vector<double> plain;
    WaveValues fromFormula;
    WaveValues fromLoop;
    // In turns, so that both see the same state of the machine.
    for (int i = 0; i < kRuns; ++i) {
        formula.push_back(
            Ms([&] { fromFormula = HoldToPoints(EvaluateFormula(kFormula, kWhole16k).values); }));
        plain.push_back(Ms([&] { fromLoop = PlainSine(); }));
    }
    if (fromFormula.values != fromLoop.values) {
        std::fprintf(stderr, "the formula and the loop gave different values\n");
        return 1;
    }
    const double f = Median(formula);
    const double p = Median(plain);
    std::printf("formula over %d addresses: %.3f ms, plain loop %.3f ms, ratio %.2f\n",
                kWhole16k.count, f, p, p > 0 ? f / p : 0.0);
    PrintResult("16K formula (muparser bulk), plain loop", f, p, "ms<=20");
    return 0;
}
