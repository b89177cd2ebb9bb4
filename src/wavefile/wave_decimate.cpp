// SPDX-License-Identifier: MIT
#include "wavefile/wave_decimate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace {
// Stopband and ripple of the Kaiser-windowed sinc: 1e-6 each, below what the floats after it
// and the memory's 12 bits resolve.
constexpr double kStopbandDb = 120;
// Taps are padded to whole blocks of this many so that the dot product is vectorised.
constexpr std::size_t kLanes = 8;

struct Taps
{
    std::vector<double> weights;
    std::ptrdiff_t lead = 0; // tap 0 weighs the input sample this many before the position
};

// A windowed sinc with its cutoff at the new Nyquist, centred `fraction` past a whole
// sample; its transition band spans from the passband's edge to where a frequency would
// fold back onto that edge. The window's length follows from the width (Kaiser's estimate).
Taps MakeTaps(int factor, double passEdge, double fraction, double gain)
{
    const double cutoff = 0.5 / factor;
    const double width = 1.0 / factor - 2 * passEdge;
    const auto half = static_cast<int>(std::ceil(((kStopbandDb - 7.95) / (14.36 * width) + 1) / 2));
    const double beta = 0.1102 * (kStopbandDb - 8.7);
    const auto length = static_cast<std::size_t>(2 * half);
    Taps taps;
    taps.lead = half - 1;
    taps.weights.assign((length + kLanes - 1) / kLanes * kLanes, 0.0);
    double sum = 0;
    for (std::size_t k = 0; k < length; ++k) {
        const double t = fraction - static_cast<double>(static_cast<std::ptrdiff_t>(k) - taps.lead);
        const double u = t / half;
        const double window = std::cyl_bessel_i(0.0, beta * std::sqrt(std::max(0.0, 1 - u * u)));
        const double x = std::numbers::pi * 2 * cutoff * t;
        taps.weights[k] = (x == 0 ? 1.0 : std::sin(x) / x) * window;
        sum += taps.weights[k];
    }
    // Their sum is the gain exactly, so that a constant stays what it was.
    for (double& w : taps.weights) {
        w *= gain / sum;
    }
    return taps;
}

// Pairs of doubles (GCC's and clang's vector extension): whatever the optimisation level,
// the dot product runs on whole vector registers, four independent sums of two lanes each.
typedef double Pair __attribute__((vector_size(16)));
constexpr std::size_t kPairLanes = sizeof(Pair) / sizeof(double);
static_assert(kLanes == 4 * kPairLanes);

Pair LoadPair(const double* p)
{
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

double Dot(const double* x, const double* w, std::size_t n)
{
    Pair a{};
    Pair b{};
    Pair c{};
    Pair d{};
    for (std::size_t k = 0; k < n; k += kLanes) {
        a += LoadPair(x + k) * LoadPair(w + k);
        b += LoadPair(x + k + kPairLanes) * LoadPair(w + k + kPairLanes);
        c += LoadPair(x + k + 2 * kPairLanes) * LoadPair(w + k + 2 * kPairLanes);
        d += LoadPair(x + k + 3 * kPairLanes) * LoadPair(w + k + 3 * kPairLanes);
    }
    const Pair sum = (a + b) + (c + d);
    return sum[0] + sum[1];
}
} // namespace

std::vector<float> DecimatePeriodic(std::span<const double> record, const DecimationPlan& plan)
{
    const auto n = static_cast<std::ptrdiff_t>(record.size());
    std::vector<float> out(plan.count);
    if (n == 0) {
        return out;
    }
    // Every output sits at the same fraction past a whole sample: one set of taps for all.
    const double whole = std::floor(plan.first);
    const Taps taps = MakeTaps(plan.factor, plan.passEdge, plan.first - whole, plan.gain);
    const auto width = static_cast<std::ptrdiff_t>(taps.weights.size());
    std::vector<double> around(taps.weights.size());
    const auto first = static_cast<std::ptrdiff_t>(whole) - taps.lead;
    for (std::size_t i = 0; i < plan.count; ++i) {
        const std::ptrdiff_t start = first + static_cast<std::ptrdiff_t>(i) * plan.factor;
        const double* x = around.data();
        if (start >= 0 && start + width <= n) {
            x = record.data() + start;
        } else {
            // Near the ends the filter reaches round the period: its input gathered in pieces.
            std::ptrdiff_t at = (start % n + n) % n;
            for (std::ptrdiff_t k = 0; k < width; at = 0) {
                const std::ptrdiff_t piece = std::min(width - k, n - at);
                std::copy_n(record.begin() + at, piece, around.begin() + k);
                k += piece;
            }
        }
        out[i] = static_cast<float>(Dot(x, taps.weights.data(), taps.weights.size()));
    }
    return out;
}
