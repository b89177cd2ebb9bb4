// SPDX-License-Identifier: MIT
// A 1e6-sample WAV into the 16K memory (read, resampled by the best sinc, scaled), against
// libsndfile reading the same file alone plus libsamplerate resampling it alone in one pass
// of its best sinc; the read alone beside them, and how far the points are from the anchor's.
#include "bench_result.h"
#include "bench_timing.h"
#include "core/memory_layout.h"
#include "wavefile/wave_file.h"
#include "wavefile/wave_fit.h"

#include <QTemporaryDir>

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {
constexpr int kSamples = 1'000'000;
constexpr int kCycles = 10;
constexpr int kRate = 1'000'000;
constexpr int kRuns = 7;
constexpr double kGoalMs = 200;
// Addresses at either end left out of the comparison with the anchor.
constexpr int kEdge = 512;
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
    std::vector<std::int16_t> programPoints;
    std::vector<float> anchorOut(kArb16StoredPoints + 16);
    bool anchorOk = true;
    const auto readAlone = [&](std::vector<float>& in) {
        SF_INFO info{};
        SNDFILE* f = sf_open(path.constData(), SFM_READ, &info);
        in.resize(static_cast<std::size_t>(info.frames));
        anchorOk = anchorOk && f && sf_readf_float(f, in.data(), info.frames) == info.frames;
        sf_close(f);
    };
    std::vector<double> programMs;
    std::vector<double> anchorMs;
    std::vector<double> readMs;
    for (int run = 0; run < kRuns; ++run) {
        // In turns, so that a change of the machine's load falls on all three alike.
        programMs.push_back(Ms([&] {
            const WaveReadResult read = ReadWaveFile(QString::fromLocal8Bit(path));
            FitResult fit = FitToMemory(read.samples, read.info.unit, kArb16StoredPoints, {});
            sink += fit.points.empty() ? 0 : fit.points[1];
            programPoints = std::move(fit.points);
        }));
        anchorMs.push_back(Ms([&] {
            // The same work in one pass of libsamplerate's best sinc over the whole record.
            std::vector<float> in;
            readAlone(in);
            SRC_DATA data{};
            data.data_in = in.data();
            data.input_frames = static_cast<long>(in.size());
            data.data_out = anchorOut.data();
            data.output_frames = static_cast<long>(anchorOut.size());
            data.src_ratio = static_cast<double>(kArb16StoredPoints) / kSamples;
            anchorOk = anchorOk && src_simple(&data, SRC_SINC_BEST_QUALITY, 1) == 0 &&
                       data.output_frames_gen >= kArb16StoredPoints;
            sink += anchorOut[1];
        }));
        readMs.push_back(Ms([&] {
            std::vector<float> in;
            readAlone(in);
            sink += in[1];
        }));
    }
    if (!anchorOk || programPoints.size() != std::size_t{kArb16StoredPoints}) {
        std::printf("the import or its anchor failed\n");
        return 1;
    }
    // The points against the anchor's, scaled alike; away from the ends, which the anchor
    // does not join as one period.
    float anchorPeak = 0;
    for (int i = 0; i < kArb16StoredPoints; ++i) {
        anchorPeak = std::max(anchorPeak, std::fabs(anchorOut[static_cast<std::size_t>(i)]));
    }
    long worst = 0;
    for (int i = kEdge; i < kArb16StoredPoints - kEdge; ++i) {
        const long want =
            std::lround(kPointMax * anchorOut[static_cast<std::size_t>(i)] / anchorPeak);
        worst = std::max(worst, std::labs(programPoints[static_cast<std::size_t>(i)] - want));
    }
    const double program = Median(programMs);
    const double anchor = Median(anchorMs);
    const double readOnly = Median(readMs);
    std::printf("1e6-sample WAV into 16K: %.1f ms (goal 200 ms: %s)   libsndfile read + "
                "libsamplerate best sinc alone %.1f ms   ratio %.2f   (libsndfile read alone "
                "%.1f ms; points off the anchor's by at most %ld)\n",
                program, program < kGoalMs ? "met" : "NOT met", anchor, program / anchor, readOnly,
                worst);
    PrintResult("1e6-sample WAV into 16K: read, sinc, scale; libsndfile + libsamplerate alone",
                program, anchor, "ms<=200");
    return sink == 12345.678 ? 1 : 0;
}
