// SPDX-License-Identifier: MIT
#include "harmonics/harmonics.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Three significant digits round up to 1000 from here on.
constexpr double kWholePercentFrom = 999.5;

// Figures are shown to a tenth of a dB.
QString DbText(double level)
{
    double tenth = std::round(level * 10.0) / 10.0;
    if (tenth == 0.0) {
        tenth = 0.0; // no "-0.0"
    }
    return QString::number(tenth, 'f', 1) + QStringLiteral(" dB");
}
} // namespace

std::optional<double> LevelDb(double amplitude, double reference)
{
    if (!(amplitude >= kNoAmplitude) || !(reference >= kNoAmplitude)) {
        return std::nullopt;
    }
    return 20.0 * std::log10(amplitude / reference);
}

QString LevelText(const std::optional<double>& level)
{
    return level ? DbText(*level) : QStringLiteral("none");
}

QString DistortionText(const std::optional<double>& ratio)
{
    if (!ratio) {
        return QStringLiteral("none");
    }
    // Three significant digits, and whole percent from 1000 % on, where 'g' would switch to
    // an exponent ("1.01e+03 %"); a memory far from any sine gets there.
    const double p = *ratio * 100.0;
    const QString percent =
        (p >= kWholePercentFrom ? QString::number(p, 'f', 0) : QString::number(p, 'g', 3)) +
        QStringLiteral(" %");
    const std::optional<double> level = LevelDb(*ratio, 1.0);
    return level ? percent + QStringLiteral(" (") + DbText(*level) + u')' : percent;
}

// One size's transform: real points in, harmonics 0..N/2 out, planned once.
struct HarmonicsAnalyser::Plan
{
    explicit Plan(int points)
        : n(points), in(fftw_alloc_real(static_cast<std::size_t>(points))),
          out(fftw_alloc_complex(static_cast<std::size_t>(points / 2 + 1))),
          // FFTW_ESTIMATE: no trial runs, so that the first opening does not wait; for the
          // powers of two of the memories the estimated plan is as fast.
          plan(fftw_plan_dft_r2c_1d(points, in, out, FFTW_ESTIMATE)),
          amplitude(static_cast<std::size_t>(points / 2 + 1))
    {
    }
    ~Plan()
    {
        fftw_destroy_plan(plan);
        fftw_free(out);
        fftw_free(in);
    }
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;

    int n;
    double* in;
    fftw_complex* out;
    fftw_plan plan;
    std::vector<double> amplitude; // harmonics 0..N/2, peak values
};

HarmonicsAnalyser::HarmonicsAnalyser() = default;
HarmonicsAnalyser::~HarmonicsAnalyser() = default;

HarmonicsAnalyser::Plan& HarmonicsAnalyser::planFor(int points)
{
    std::unique_ptr<Plan>& plan = m_plans[points];
    if (!plan) {
        plan = std::make_unique<Plan>(points);
    }
    return *plan;
}

HarmonicsFigures HarmonicsAnalyser::analyse(std::span<const std::int16_t> period)
{
    HarmonicsFigures f;
    const int n = static_cast<int>(period.size());
    if (n < 2) {
        return f;
    }
    f.points = n;
    Plan& p = planFor(n);
    std::copy(period.begin(), period.end(), p.in);
    fftw_execute(p.plan);

    // A real period of N points holds the harmonics 1..N/2. Each one below N/2 is the sum of
    // two mirrored terms of the transform; the one at N/2 (N even) has no mirror.
    const int last = n / 2;
    const double scale = 2.0 / n;
    for (int k = 1; k <= last; ++k) {
        const double re = p.out[k][0];
        const double im = p.out[k][1];
        const double a = std::sqrt(re * re + im * im) * scale;
        p.amplitude[static_cast<std::size_t>(k)] = (2 * k == n) ? a / 2.0 : a;
    }
    f.dc = p.out[0][0] / n;

    const auto amp = [&](int k) { return p.amplitude[static_cast<std::size_t>(k)]; };
    double strongest = 0.0;
    double other = 0.0;
    double otherSquares = 0.0;
    for (int k = 1; k <= last; ++k) {
        const double a = amp(k);
        if (a > strongest) {
            strongest = a;
            f.strongest = k;
        }
        if (k >= 2) {
            otherSquares += a * a;
            if (a > other) {
                other = a;
                f.strongestOther = k;
            }
        }
    }
    if (strongest < kNoAmplitude) {
        f.strongest = 0;
    }
    if (other < kNoAmplitude) {
        f.strongestOther = 0;
    }

    f.fundamental = amp(1);
    f.fundamentalLevel = LevelDb(f.fundamental, strongest);
    f.dcLevel = LevelDb(std::fabs(f.dc), strongest);
    for (int k = 1; k <= kShownHarmonics; ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        f.amplitude[i] = k <= last ? amp(k) : 0.0;
        f.level[i] = LevelDb(f.amplitude[i], strongest);
    }
    if (f.fundamental >= kNoAmplitude) {
        f.distortion = std::sqrt(otherSquares) / f.fundamental;
    }
    if (f.strongestOther != 0) {
        f.strongestOtherLevel = LevelDb(other, strongest);
    }
    return f;
}
