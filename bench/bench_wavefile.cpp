// SPDX-License-Identifier: MIT
// A 1e6-sample WAV into the 16K memory (read, resampled by the best sinc, scaled), against
// libsndfile reading the same file alone plus libsamplerate resampling it alone.
#include "bench_result.h"
#include "bench_timing.h"
#include "core/memory_layout.h"
#include "wavefile/wave_file.h"
#include "wavefile/wave_fit.h"

#include <QTemporaryDir>

#include <samplerate.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {
constexpr int kSamples = 1'000'000;
constexpr int kCycles = 10;
constexpr int kRate = 1'000'000;
constexpr int kRuns = 7;
} // namespace

int main()
{
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("capture.wav")).toLocal8Bit();
    {
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(path.constData(), SFM_WRITE, &info);
        std::vector<double> wave(kSamples);
        for (int i = 0; i < kSamples; ++i) {
            wave[static_cast<std::size_t>(i)] =
                0.9 * std::sin(2 * std::numbers::pi * kCycles * i / kSamples);
        }
        sf_writef_double(f, wave.data(), kSamples);
        sf_close(f);
    }
    double sink = 0;
    const auto [program, anchor] = MedianMsInTurns(
        kRuns,
        [&] {
            const WaveReadResult read = ReadWaveFile(QString::fromLocal8Bit(path));
            const FitResult fit = FitToMemory(read.samples, read.info.unit, kArb16StoredPoints, {});
            sink += fit.points.empty() ? 0 : fit.points[1];
        },
        [&] {
            SF_INFO info{};
            SNDFILE* f = sf_open(path.constData(), SFM_READ, &info);
            std::vector<float> in(static_cast<std::size_t>(info.frames));
            sf_readf_float(f, in.data(), info.frames);
            sf_close(f);
            std::vector<float> out(kArb16StoredPoints + 16);
            SRC_DATA data{};
            data.data_in = in.data();
            data.input_frames = static_cast<long>(in.size());
            data.data_out = out.data();
            data.output_frames = static_cast<long>(out.size());
            data.src_ratio = static_cast<double>(kArb16StoredPoints) / kSamples;
            src_simple(&data, SRC_SINC_BEST_QUALITY, 1);
            sink += out[1];
        });
    std::printf("1e6-sample WAV into 16K %.1f ms   libsndfile read + libsamplerate alone %.1f ms   "
                "ratio %.2f\n",
                program, anchor, program / anchor);
    PrintResult("1e6-sample WAV into 16K: read, sinc, scale; libsndfile + libsamplerate alone",
                program, anchor, "ms<=200");
    return sink == 12345.678 ? 1 : 0;
}
