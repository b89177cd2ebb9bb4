// SPDX-License-Identifier: MIT
#include "wavefile/wave_fit.h"

#include "core/memory_layout.h"
#include "wavefile/wave_decimate.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {
// libsamplerate takes ratios between 1/256 and 256 in one pass; a larger step is two.
constexpr double kMaxRatio = 256;
constexpr double kStageRatio = 128;
// A record of at least twice this many memories is first decimated by a whole factor with
// our own filter, to between this many and 1.5 times as many: the sinc's cost grows with
// the length of its input.
constexpr qint64 kDecimatedStage = 2;
// Outside this the record's scale is not folded into the decimating filter's taps (they
// would leave a double's normal range) but applied to a copy first.
constexpr double kFoldedScale = 1e150;
// Input samples beyond each end that the sinc filter reaches, in output samples; the
// record is extended by its own other end so that the joint is as smooth as in the memory.
constexpr double kFilterReach = 256;

// libsamplerate over `in`, the memory's values taken from output `lead` on.
bool Convert(std::vector<float>& in, double ratio, qint64 lead, int size, int converter,
             std::vector<double>& out, QString& error)
{
    std::vector<float> result(
        static_cast<std::size_t>(std::ceil(static_cast<double>(in.size()) * ratio)) + 16);
    SRC_DATA data{};
    data.data_in = in.data();
    data.input_frames = static_cast<long>(in.size());
    data.data_out = result.data();
    data.output_frames = static_cast<long>(result.size());
    data.src_ratio = ratio;
    if (const int e = src_simple(&data, converter, 1); e != 0) {
        error = QStringLiteral("resampling: %1").arg(QString::fromUtf8(src_strerror(e)));
        return false;
    }
    out.assign(static_cast<std::size_t>(size), 0.0);
    for (int i = 0; i < size; ++i) {
        const qint64 at = lead + i;
        out[static_cast<std::size_t>(i)] =
            at < data.output_frames_gen ? result[static_cast<std::size_t>(at)] : 0.0;
    }
    return true;
}

// One pass from samples.size() to exactly `size` values, the ratio within libsamplerate's.
bool ResampleOnce(std::span<const double> samples, int size, int converter,
                  std::vector<double>& out, QString& error)
{
    const auto count = static_cast<qint64>(samples.size());
    const double ratio = static_cast<double>(size) / static_cast<double>(count);
    // Extension by whole units of count / gcd(count, size) input samples: they are a whole
    // number of output samples, so the memory's first value falls on an output sample.
    const qint64 unit = count / std::gcd<qint64, qint64>(count, size);
    const double reachIn = kFilterReach / std::min(ratio, 1.0) + 1;
    const qint64 pad =
        std::max<qint64>(1, static_cast<qint64>(std::ceil(reachIn / static_cast<double>(unit)))) *
        unit;
    const qint64 padOut = pad * size / count;
    // libsamplerate's linear converter gives each output one input sample late (it starts
    // from the sample before the first); its input starts one sample on to make up for it.
    const qint64 late = converter == SRC_LINEAR ? 1 : 0;
    std::vector<float> in(static_cast<std::size_t>(count + 2 * pad));
    for (qint64 i = 0; i < count + 2 * pad; ++i) {
        const qint64 at = ((i - pad + late) % count + count) % count;
        in[static_cast<std::size_t>(i)] = static_cast<float>(samples[static_cast<std::size_t>(at)]);
    }
    return Convert(in, ratio, padOut, size, converter, out, error);
}

// A long record: our own filter takes every `factor`-th sample of it (times `gain`), and
// the best sinc makes the memory's size from those. The decimated record starts far enough
// before the period for the sinc's reach, at the input position of an output sample, so
// that the memory's first value is an output sample whatever the lengths.
bool ResampleDecimated(std::span<const double> samples, int size, int factor, double gain,
                       std::vector<double>& out, QString& error)
{
    const auto count = static_cast<double>(samples.size());
    const double step = count / size; // input samples per memory value
    const auto lead = static_cast<qint64>(kFilterReach) + 1;
    DecimationPlan plan;
    plan.factor = factor;
    plan.passEdge = 0.5 / step;
    plan.first = -static_cast<double>(lead) * step;
    plan.count =
        static_cast<std::size_t>(std::ceil(static_cast<double>(2 * lead + size) * step / factor)) +
        2;
    plan.gain = gain;
    std::vector<float> between = DecimatePeriodic(samples, plan);
    return Convert(between, factor / step, lead, size, SRC_SINC_BEST_QUALITY, out, error);
}
} // namespace

bool ResampleRecord(std::span<const double> samples, int size, Resampling resampling,
                    std::vector<double>& out, QString& error)
{
    if (samples.empty() || size <= 0) {
        error = QStringLiteral("nothing to resample");
        return false;
    }
    if (resampling == Resampling::None) {
        out.assign(static_cast<std::size_t>(size), 0.0);
        std::copy_n(samples.begin(), std::min<std::size_t>(samples.size(), out.size()),
                    out.begin());
        return true;
    }
    if (static_cast<qint64>(samples.size()) == size) {
        out.assign(samples.begin(), samples.end());
        return true;
    }
    // libsamplerate works on floats: the record goes in scaled to a peak of 1, so that a
    // magnitude beyond a float's range (a .npy of 1e300) comes out as it went in.
    double peak = 0;
    for (const double v : samples) {
        peak = std::max(peak, std::fabs(v));
    }
    if (peak == 0) {
        // Silence stays silence, at no cost whatever the record's length.
        out.assign(static_cast<std::size_t>(size), 0.0);
        return true;
    }
    const auto count = static_cast<double>(samples.size());
    const double ratio = size / count;
    const qint64 factor = static_cast<qint64>(samples.size()) / (kDecimatedStage * size);
    if (resampling == Resampling::Sinc && factor >= 2 && peak <= kFoldedScale &&
        peak >= 1 / kFoldedScale) {
        // A long record: decimated first, the scale in the filter's taps, no copy of it.
        // The best sinc after it alone shapes the memory's band, as in one pass of it over
        // the whole record, at a fraction of that pass's work.
        if (!ResampleDecimated(samples, size, static_cast<int>(factor), 1 / peak, out, error)) {
            return false;
        }
        for (double& v : out) {
            v *= peak;
        }
        return true;
    }
    if (peak != 1) {
        std::vector<double> scaled(samples.begin(), samples.end());
        for (double& v : scaled) {
            v /= peak;
        }
        if (!ResampleRecord(scaled, size, resampling, out, error)) {
            return false;
        }
        for (double& v : out) {
            v *= peak;
        }
        return true;
    }
    const int converter = resampling == Resampling::Sinc ? SRC_SINC_BEST_QUALITY : SRC_LINEAR;
    if (ratio < 1 / kMaxRatio || ratio > kMaxRatio) {
        // Two steps: to an intermediate size within one pass of either end.
        const int middle = ratio < 1 ? size * static_cast<int>(kStageRatio)
                                     : static_cast<int>(count * kStageRatio);
        std::vector<double> between;
        return ResampleRecord(samples, middle, resampling, between, error) &&
               ResampleRecord(between, size, resampling, out, error);
    }
    return ResampleOnce(samples, size, converter, out, error);
}

FitResult FitToMemory(std::span<const double> samples, WaveUnit unit, int size,
                      const FitOptions& options)
{
    FitResult fit;
    std::vector<double> values;
    if (!ResampleRecord(samples, size, options.resampling, values, fit.error)) {
        return fit;
    }
    if (options.resampling == Resampling::None && static_cast<int>(samples.size()) < size) {
        fit.padded = size - static_cast<int>(samples.size());
    }
    double factor = 1;
    if (options.scaling == Scaling::Peak) {
        double peak = 0;
        for (const double v : values) {
            peak = std::max(peak, std::fabs(v));
        }
        factor = peak > 0 ? kPointMax / peak : 0;
    } else {
        factor = options.factor.value_or(unit == WaveUnit::FullScale ? kPointMax : 1.0);
    }
    fit.points.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // A factor times a value beyond a double's range is infinite, held like any other.
        const double v = std::round(values[i] * factor);
        if (v > kPointMax || v < kPointMin) {
            ++fit.held;
        }
        fit.points[i] = static_cast<std::int16_t>(std::clamp<double>(v, kPointMin, kPointMax));
    }
    fit.ok = true;
    return fit;
}

std::optional<Resampling> ParseResampling(const QString& word)
{
    const QString w = word.trimmed().toLower();
    if (w == u"sinc") {
        return Resampling::Sinc;
    }
    if (w == u"linear") {
        return Resampling::Linear;
    }
    if (w == u"none") {
        return Resampling::None;
    }
    return std::nullopt;
}

bool ParseScaling(const QString& word, FitOptions& options)
{
    const QString w = word.trimmed().toLower();
    if (w == u"peak") {
        options.scaling = Scaling::Peak;
        options.factor.reset();
        return true;
    }
    if (w == u"raw") {
        options.scaling = Scaling::Raw;
        options.factor.reset();
        return true;
    }
    bool ok = false;
    const double factor = w.toDouble(&ok);
    if (!ok || !std::isfinite(factor) || factor == 0) {
        return false;
    }
    options.scaling = Scaling::Raw;
    options.factor = factor;
    return true;
}

QString ResamplingWord(Resampling resampling)
{
    switch (resampling) {
    case Resampling::Sinc:
        return QStringLiteral("sinc");
    case Resampling::Linear:
        return QStringLiteral("linear");
    case Resampling::None:
        break;
    }
    return QStringLiteral("none");
}

QString FitSummary(const FitResult& fit, const FitOptions& options)
{
    const QString how =
        options.resampling == Resampling::None
            ? QStringLiteral("taken as they are")
            : QStringLiteral("resampled by %1").arg(ResamplingWord(options.resampling));
    QString scale;
    if (options.scaling == Scaling::Peak) {
        scale = QStringLiteral("peak to +-%1").arg(kPointMax);
    } else if (options.factor) {
        scale = QStringLiteral("times %1").arg(*options.factor, 0, 'g', 9);
    } else {
        scale = QStringLiteral("as the values are");
    }
    QString text = QStringLiteral("%1 points (%2, %3)").arg(fit.points.size()).arg(how, scale);
    if (fit.padded > 0) {
        text += QStringLiteral("; %1 padded with 0").arg(fit.padded);
    }
    if (fit.held > 0) {
        text += QStringLiteral("; %1 held to %2").arg(fit.held).arg(kPointRangeText);
    }
    return text;
}
