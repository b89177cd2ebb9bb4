// SPDX-License-Identifier: MIT
// The harmonics of the 16K memory: the transform with all the figures, and the window's
// update (figures, texts and a full repaint), against a bare fftw_execute of the same points
// with a plan made the same way.
#include "bench_result.h"
#include "bench_timing.h"
#include "editor/harmonics_window.h"
#include "harmonics/harmonics.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <vector>

namespace {
constexpr int kPoints = 16384;
constexpr int kRuns = 201;
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // A sine with a third harmonic and a ramp: figures that are neither all zero nor trivial.
    std::vector<std::int16_t> points(kPoints);
    for (int n = 0; n < kPoints; ++n) {
        const double x = 2.0 * std::numbers::pi * n / kPoints;
        points[static_cast<std::size_t>(n)] = static_cast<std::int16_t>(
            std::lround(1500.0 * std::sin(x) + 300.0 * std::sin(3 * x) + (n % 1024) / 8.0));
    }

    double* in = fftw_alloc_real(kPoints);
    fftw_complex* out = fftw_alloc_complex(kPoints / 2 + 1);
    fftw_plan bare = fftw_plan_dft_r2c_1d(kPoints, in, out, FFTW_ESTIMATE);
    std::copy(points.begin(), points.end(), in);

    HarmonicsAnalyser analyser;
    double sink = 0.0;
    analyser.analyse(points); // the plan is made once, at the first opening
    const auto [figures, execute] = MedianMsInTurns(
        kRuns, [&] { sink += analyser.analyse(points).fundamental; },
        [&] {
            fftw_execute(bare);
            sink += out[1][0];
        });
    std::printf("16K transform and figures %.3f ms   bare fftw_execute %.3f ms   ratio %.2f\n",
                figures, execute, figures / execute);
    PrintResult("16K harmonics: transform and figures, bare fftw_execute", figures, execute,
                "ms<=2");

    HarmonicsWindow window;
    window.resize(600, 480);
    window.show();
    QCoreApplication::processEvents();
    const auto [update, execute2] = MedianMsInTurns(
        kRuns,
        [&] {
            window.showMemory(points, QStringLiteral("16K memory"));
            window.repaint(); // the bars and the texts drawn now, not at the next event
        },
        [&] {
            fftw_execute(bare);
            sink += out[1][0];
        });
    std::printf("16K window update with repaint %.3f ms   bare fftw_execute %.3f ms   ratio %.2f\n",
                update, execute2, update / execute2);
    PrintResult("16K harmonics: window update and repaint, bare fftw_execute", update, execute2,
                "ms<=2");

    fftw_destroy_plan(bare);
    fftw_free(out);
    fftw_free(in);
    return sink == 12345.678 ? 1 : 0; // keeps the work from being left out
}
