// SPDX-License-Identifier: MIT
// The waveform-file reader on any bytes: a read that succeeds gives finite samples of a
// channel it names, and a fit of them lies in the value range; one that fails says why.
#include "core/memory_layout.h"
#include "wavefile/wave_file.h"
#include "wavefile/wave_fit.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
// Fits of long records take time: the fuzzer's inputs are short, the fit shorter still.
constexpr std::size_t kMaxFitted = 4096;
constexpr int kShortMemory = 16;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const WaveReadResult r = ReadWaveBytes(bytes);
    if (!r.ok) {
        if (r.error.isEmpty() || !r.samples.empty()) {
            std::abort();
        }
        return 0;
    }
    if (r.samples.empty() || r.channel < 0 || r.channel >= r.info.channels.size()) {
        std::abort();
    }
    for (const double v : r.samples) {
        if (!std::isfinite(v)) {
            std::abort();
        }
    }
    if (r.samples.size() <= kMaxFitted) {
        FitOptions options;
        options.resampling = Resampling::Linear;
        const FitResult fit = FitToMemory(r.samples, r.info.unit, kArb4StoredPoints, options);
        for (const std::int16_t p : fit.points) {
            if (p < kPointMin || p > kPointMax) {
                std::abort();
            }
        }
        // A memory far shorter than the record takes the sinc's decimating first stage.
        options.resampling = Resampling::Sinc;
        const FitResult shortFit = FitToMemory(r.samples, r.info.unit, kShortMemory, options);
        if (!shortFit.ok || shortFit.points.size() != std::size_t{kShortMemory}) {
            std::abort();
        }
        for (const std::int16_t p : shortFit.points) {
            if (p < kPointMin || p > kPointMax) {
                std::abort();
            }
        }
    }
    return 0;
}
