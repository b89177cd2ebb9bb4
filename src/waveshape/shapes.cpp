// SPDX-License-Identifier: MIT
#include "waveshape/shapes.h"

#include "core/memory_layout.h"
#include "core/numbers.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace {
// Turns a shape and its parameters into point values. Two static tables describe the parameters
// and the shapes; the word lookups, the text parser and the default settings all read them.
// ShapeCurve computes unrounded doubles, taking most periodic shapes from PeriodicValue and noise
// from NoiseSample, and HoldToPoints rounds and clamps them; GenerateShape chains the two. InfoFor
// indexes the tables by enumerator, so the rows must stand in the order of the enums.
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kFullCircleDegrees = 360.0;
constexpr double kPercent = 100.0;
// Gaussian noise: the amplitude is three standard deviations (99.7 % of the values).
constexpr double kGaussianSpread = 3.0;
// The largest seed: std::mt19937 takes 32 bits.
constexpr double kMaxSeed = 4294967295.0;
constexpr double kMaxCycles = 8192.0; // two addresses to a cycle in the 16K memory

using P = ShapeParam;
// ShapeTable copies this list on its first call, so that call must come after this file's statics
// are initialised.
const std::vector<ShapeParam> kCommon{P::Amplitude, P::Offset, P::Cycles, P::Phase};

// Works on a copy, so kCommon stays as it is and the shape's own parameter comes last.
std::vector<ShapeParam> CommonAnd(ShapeParam own)
{
    std::vector<ShapeParam> params = kCommon;
    params.push_back(own);
    return params;
}

// Bits from the engine to a double in [0, 1): 53 random bits, the same on every platform,
// where the standard distributions may differ from one library to the next.
double UnitInterval(std::mt19937& engine)
{
    constexpr double kTwoTo26 = 67108864.0;
    constexpr double kTwoTo53 = 9007199254740992.0;
    // 27 bits here and 26 below: a * 2^26 + b is at most 2^53 - 1, which a double holds exactly,
    // so the quotient stays below 1. Two statements fix which draw comes first; within one
    // expression the order would be open and the values could differ between compilers.
    const auto a = static_cast<std::uint32_t>(engine()) >> 5U;
    const auto b = static_cast<std::uint32_t>(engine()) >> 6U;
    return (a * kTwoTo26 + b) / kTwoTo53;
}

// One noise value in -1..+1 (uniform) or of standard deviation 1/3 (Gaussian, Box-Muller
// with one of the pair).
double NoiseSample(std::mt19937& engine, NoiseDistribution distribution)
{
    // Maps [0, 1) to [-1, 1): 0 gives -1, 0.5 gives 0, and +1 itself is not reached.
    if (distribution == NoiseDistribution::Uniform) {
        return 2.0 * UnitInterval(engine) - 1.0;
    }
    const double u1 = 1.0 - UnitInterval(engine); // (0, 1]: the logarithm stays finite
    const double u2 = UnitInterval(engine);
    // The division makes three standard deviations equal 1: u1 = exp(-4.5) with u2 = 0 gives
    // sqrt(9) / 3 = 1. Smaller u1 can go beyond 1, so Gaussian noise may exceed the amplitude.
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(kTwoPi * u2) / kGaussianSpread;
}

// The shape at the position u in its cycle (0 <= u < 1), in -1..+1 for most shapes.
double PeriodicValue(const ShapeSettings& s, double u)
{
    switch (s.shape) {
    case Shape::Square:
        // The strict comparison makes both ends of the range work: duty 0 gives -1 throughout,
        // duty 100 gives +1 for every u below 1.
        return u < s.value(P::Duty) / kPercent ? 1.0 : -1.0;
    case Shape::Triangle: {
        const double peak = s.value(P::Symmetry) / kPercent;
        // The branch also keeps the divisions finite: with a peak of 0 only the falling part runs,
        // with a peak of 1 only the rising one. At symmetry 25, u = 0.125 gives -1 + 0.25 / 0.25 =
        // 0 on the way up and u = 0.625 gives 1 - 0.75 / 0.75 = 0 on the way down.
        if (u < peak) {
            return -1.0 + 2.0 * u / peak;
        }
        return 1.0 - 2.0 * (u - peak) / (1.0 - peak);
    }
    case Shape::RampUp:
        // The upper end belongs to the next cycle: four addresses to a cycle give -1, -0.5, 0,
        // 0.5.
        return 2.0 * u - 1.0;
    case Shape::RampDown:
        return 1.0 - 2.0 * u;
    case Shape::Sinc: {
        // The peak in the middle of the cycle, the last zero crossing at its ends.
        const double y = std::numbers::pi * (u - 0.5) * 2.0 * s.value(P::Zeros);
        // The limit at the peak, where the quotient would be 0/0. With 5 zeros, u = 0.6 gives y =
        // pi, the first crossing after the peak.
        return y == 0.0 ? 1.0 : std::sin(y) / y;
    }
    case Shape::Gauss: {
        // Width: full width at half height, in per cent of a cycle.
        const double d = (u - 0.5) / (s.value(P::Width) / kPercent);
        // At d = 0.5 the exponential is exp(-ln 2) = 0.5, half height, which maps to 0; for width
        // 10 that is u = 0.45 and 0.55. The tails only approach -1, and a wide pulse is cut off
        // well above it at the ends of the cycle.
        return 2.0 * std::exp(-4.0 * std::numbers::ln2 * d * d) - 1.0;
    }
    case Shape::ExpRise:
    case Shape::ExpFall: {
        // Scaled so that each cycle runs the whole way from one end to the other.
        const double tau = s.value(P::Tau) / kPercent;
        // What a plain decay still has left at the end of the cycle: about 0.0067 for tau 20 %,
        // but 0.905 for 1000 %. Dividing by 1 - end stretches the part that was run to the full
        // 0..1. Tau must be above 0, which the parameter's minimum ensures for parsed values.
        const double end = std::exp(-1.0 / tau);
        const double g = s.shape == Shape::ExpRise ? (1.0 - std::exp(-u / tau)) / (1.0 - end)
                                                   : (std::exp(-u / tau) - end) / (1.0 - end);
        return 2.0 * g - 1.0;
    }
    default:
        return std::sin(kTwoPi * u);
    }
}

// Twelve significant digits print the largest seed, 4294967295, in full instead of with an
// exponent.
QString NumberText(double v)
{
    return QLocale::c().toString(v, 'g', 12);
}
} // namespace

// Built once, on the first call. The ShapeSettings constructor stores the defaults unchecked, so
// each must lie within its own limits. The help texts repeat limits and defaults by hand: a
// changed number has to be changed there too. The order of the distribution's choice words must
// match NoiseDistribution, because ShapeCurve casts the stored index straight to that enum.
const std::vector<ShapeParamInfo>& ShapeParamTable()
{
    static const std::vector<ShapeParamInfo> table{
        {P::Amplitude,
         QStringLiteral("amplitude"),
         QStringLiteral("Amplitude"),
         QStringLiteral("points"),
         kPointMax,
         0,
         kPointMax,
         0,
         {},
         QStringLiteral("peak value in points, 0..2047 (2047)")},
        {P::Offset,
         QStringLiteral("offset"),
         QStringLiteral("Offset"),
         QStringLiteral("points"),
         0,
         kPointMin,
         kPointMax,
         0,
         {},
         QStringLiteral("added to every value, -2047..2047 (0)")},
        {P::Cycles,
         QStringLiteral("cycles"),
         QStringLiteral("Cycles"),
         QString(),
         1,
         0.001,
         kMaxCycles,
         3,
         {},
         QStringLiteral("repetitions over the range, 0.001..8192 (1)")},
        {P::Phase,
         QStringLiteral("phase"),
         QStringLiteral("Phase"),
         QStringLiteral("\u00b0"),
         0,
         -kFullCircleDegrees,
         kFullCircleDegrees,
         1,
         {},
         QStringLiteral("start in degrees of a cycle, -360..360 (0)")},
        {P::Duty,
         QStringLiteral("duty"),
         QStringLiteral("Duty"),
         QStringLiteral("%"),
         50,
         0,
         kPercent,
         1,
         {},
         QStringLiteral("square: per cent of a cycle at the top, 0..100 (50)")},
        {P::Symmetry,
         QStringLiteral("symmetry"),
         QStringLiteral("Symmetry"),
         QStringLiteral("%"),
         50,
         0,
         kPercent,
         1,
         {},
         QStringLiteral("triangle: per cent of a cycle rising, 0..100 (50)")},
        {P::Zeros,
         QStringLiteral("zeros"),
         QStringLiteral("Zero crossings"),
         QString(),
         5,
         1,
         1000,
         0,
         {},
         QStringLiteral("sinc: zero crossings each side of the peak, 1..1000 (5)")},
        {P::Width,
         QStringLiteral("width"),
         QStringLiteral("Width"),
         QStringLiteral("%"),
         10,
         0.1,
         kPercent,
         1,
         {},
         QStringLiteral("gauss: width at half height, per cent of a cycle, 0.1..100 (10)")},
        {P::Decay,
         QStringLiteral("decay"),
         QStringLiteral("Decay"),
         QString(),
         5,
         0,
         100,
         2,
         {},
         QStringLiteral("dampedsine: time constants over the range, 0..100 (5)")},
        {P::Tau,
         QStringLiteral("tau"),
         QStringLiteral("Time constant"),
         QStringLiteral("%"),
         20,
         0.1,
         1000,
         1,
         {},
         QStringLiteral("exprise, expfall: per cent of a cycle, 0.1..1000 (20)")},
        {P::Seed,
         QStringLiteral("seed"),
         QStringLiteral("Seed"),
         QString(),
         1,
         0,
         kMaxSeed,
         0,
         {},
         QStringLiteral("noise: the same seed gives the same values, 0..4294967295 (1)")},
        {P::Distribution,
         QStringLiteral("distribution"),
         QStringLiteral("Distribution"),
         QString(),
         0,
         0,
         1,
         0,
         {QStringLiteral("uniform"), QStringLiteral("gaussian")},
         QStringLiteral("noise: uniform or gaussian (uniform)")},
    };
    return table;
}

// Each parameter list is what ShapeTakes searches. Dc and Noise spell theirs out because they lack
// some of the common ones: Dc is constant, and Noise always starts its block at the first sample,
// so a phase would do nothing.
const std::vector<ShapeInfo>& ShapeTable()
{
    static const std::vector<ShapeInfo> table{
        {Shape::Sine, QStringLiteral("sine"), QStringLiteral("Sine"), kCommon,
         QStringLiteral("sine, rising from 0")},
        {Shape::Square, QStringLiteral("square"), QStringLiteral("Square"), CommonAnd(P::Duty),
         QStringLiteral("+amplitude for duty, then -amplitude")},
        {Shape::Triangle, QStringLiteral("triangle"), QStringLiteral("Triangle"),
         CommonAnd(P::Symmetry), QStringLiteral("from -amplitude up to +amplitude and back")},
        {Shape::RampUp, QStringLiteral("rampup"), QStringLiteral("Ramp up"), kCommon,
         QStringLiteral("from -amplitude up to +amplitude")},
        {Shape::RampDown, QStringLiteral("rampdown"), QStringLiteral("Ramp down"), kCommon,
         QStringLiteral("from +amplitude down to -amplitude")},
        {Shape::Sinc, QStringLiteral("sinc"), QStringLiteral("Sinc"), CommonAnd(P::Zeros),
         QStringLiteral("sin(x)/x, its peak in the middle of each cycle")},
        {Shape::Gauss, QStringLiteral("gauss"), QStringLiteral("Gaussian pulse"),
         CommonAnd(P::Width), QStringLiteral("a pulse from -amplitude to +amplitude mid-cycle")},
        {Shape::DampedSine, QStringLiteral("dampedsine"), QStringLiteral("Damped sine"),
         CommonAnd(P::Decay), QStringLiteral("a sine dying away over the range")},
        {Shape::ExpRise, QStringLiteral("exprise"), QStringLiteral("Exponential rise"),
         CommonAnd(P::Tau), QStringLiteral("a charging curve each cycle")},
        {Shape::ExpFall, QStringLiteral("expfall"), QStringLiteral("Exponential fall"),
         CommonAnd(P::Tau), QStringLiteral("a discharging curve each cycle")},
        {Shape::Dc,
         QStringLiteral("dc"),
         QStringLiteral("DC"),
         {P::Amplitude, P::Offset},
         QStringLiteral("amplitude + offset at every address")},
        {Shape::Noise,
         QStringLiteral("noise"),
         QStringLiteral("Noise"),
         {P::Amplitude, P::Offset, P::Cycles, P::Seed, P::Distribution},
         QStringLiteral("random values, the block repeated cycles times")},
    };
    return table;
}

// Unchecked index: Sinc is 5 and must be the sixth row. A shape added to the enum needs its row at
// the same place.
const ShapeInfo& InfoFor(Shape shape)
{
    return ShapeTable()[static_cast<std::size_t>(shape)];
}

// The same rule for parameters: Duty is 4, the fifth row.
const ShapeParamInfo& InfoFor(ShapeParam param)
{
    return ShapeParamTable()[static_cast<std::size_t>(param)];
}

// Compares with the command word, not the caption: "RampUp" is found, "Ramp up" is not. An unknown
// or empty word gives nothing.
std::optional<Shape> ShapeFromWord(QStringView word)
{
    for (const ShapeInfo& info : ShapeTable()) {
        if (word.compare(info.word, Qt::CaseInsensitive) == 0) {
            return info.shape;
        }
    }
    return std::nullopt;
}

std::optional<ShapeParam> ShapeParamFromWord(QStringView word)
{
    for (const ShapeParamInfo& info : ShapeParamTable()) {
        if (word.compare(info.word, Qt::CaseInsensitive) == 0) {
            return info.param;
        }
    }
    return std::nullopt;
}

// Tells only what applies to the shape; settings hold a value for the other parameters as well.
bool ShapeTakes(Shape shape, ShapeParam param)
{
    const std::vector<ShapeParam>& params = InfoFor(shape).params;
    return std::find(params.begin(), params.end(), param) != params.end();
}

ShapeSettings::ShapeSettings() : ShapeSettings(Shape::Sine)
{
}

ShapeSettings::ShapeSettings(Shape s) : shape(s)
{
    // Fills every parameter, also those the shape does not take, so that a later change of shape
    // finds usable values. Left at the array's zeros, cycles or tau would become a zero divisor.
    for (const ShapeParamInfo& info : ShapeParamTable()) {
        set(info.param, info.defaultValue);
    }
}

// Checks in order: choice word, finite number, limits, whole number. The first failure writes
// `error`; on success `error` is left untouched.
std::optional<double> ParseShapeParamValue(ShapeParam param, QStringView text, QString& error)
{
    const ShapeParamInfo& info = InfoFor(param);
    if (!info.choices.isEmpty()) {
        for (qsizetype i = 0; i < info.choices.size(); ++i) {
            if (text.compare(info.choices[i], Qt::CaseInsensitive) == 0) {
                // The index is the value: "gaussian" gives 1.
                return static_cast<double>(i);
            }
        }
        error = QStringLiteral("%1 takes %2, not \"%3\"")
                    .arg(info.word, info.choices.join(QStringLiteral(" or ")), text);
        return std::nullopt;
    }
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    // NaN has to be stopped here, since both comparisons with the limits are false for it.
    if (!ok || !std::isfinite(v)) {
        error = QStringLiteral("%1 takes a number, not \"%2\"").arg(info.word, text);
        return std::nullopt;
    }
    if (v < info.minimum || v > info.maximum) {
        error =
            QStringLiteral("%1 takes %2..%3, not %4")
                .arg(info.word, NumberText(info.minimum), NumberText(info.maximum), NumberText(v));
        return std::nullopt;
    }
    // Only 0 decimals is enforced; a phase of 12.345 passes although its row says 1.
    if (info.decimals == 0 && v != std::floor(v)) {
        error = QStringLiteral("%1 takes a whole number, not %2").arg(info.word, NumberText(v));
        return std::nullopt;
    }
    return v;
}

WaveValues HoldToPoints(std::span<const double> raw)
{
    WaveValues out;
    out.values.reserve(raw.size());
    for (const double v : raw) {
        // Held before the conversion, so that no value overflows the integer.
        const double r = RoundHalfEven(std::clamp(v, -1.0e9, 1.0e9));
        // Judged after rounding: 2047.4 becomes 2047 and is not counted, 2047.5 goes to the even
        // 2048, is counted and stored as 2047.
        if (r > kPointMax || r < kPointMin) {
            ++out.held;
        }
        out.values.push_back(
            static_cast<std::int16_t>(std::clamp<double>(r, kPointMin, kPointMax)));
    }
    return out;
}

// Reads the parameters without checking them, so cycles must be above 0 for noise. A count of 0 or
// less gives an empty curve.
std::vector<double> ShapeCurve(const ShapeSettings& s, int count)
{
    // A negative count converted to size_t would ask for a huge vector.
    std::vector<double> curve(static_cast<std::size_t>(std::max(count, 0)));
    if (count <= 0) {
        return curve;
    }
    const double amplitude = s.value(P::Amplitude);
    const double offset = s.value(P::Offset);
    const double cycles = s.value(P::Cycles);
    // In cycles from here on: 90 degrees become 0.25.
    const double phase = s.value(P::Phase) / kFullCircleDegrees;
    const double n = count;
    if (s.shape == Shape::Dc) {
        std::fill(curve.begin(), curve.end(), offset + amplitude);
        return curve;
    }
    // The engine is seeded afresh on each call, so equal settings and an equal count give equal
    // noise.
    if (s.shape == Shape::Noise) {
        // One block of random values, repeated `cycles` times over the range.
        std::mt19937 engine(static_cast<std::uint32_t>(s.value(P::Seed)));
        const auto distribution = static_cast<NoiseDistribution>(s.value(P::Distribution));
        // 4096 addresses and 3 cycles give ceil(1365.33) = 1366 samples, the last repeat ending
        // two short. Below 1 cycle the block is held to the range and nothing repeats; with as
        // many cycles as addresses or more it is a single value.
        const auto block = static_cast<std::size_t>(
            std::clamp(std::ceil(n / cycles), 1.0, n)); // at most the range
        std::vector<double> samples(block);
        for (double& v : samples) {
            v = NoiseSample(engine, distribution);
        }
        for (std::size_t k = 0; k < curve.size(); ++k) {
            curve[k] = offset + amplitude * samples[k % block];
        }
        return curve;
    }
    for (int k = 0; k < count; ++k) {
        const double t = k / n; // 0 <= t < 1 across the range
        const double position = cycles * t + phase;
        double f = 0.0;
        if (s.shape == Shape::Sine) {
            f = std::sin(kTwoPi * position);
        } else if (s.shape == Shape::DampedSine) {
            // The decay follows t, the place in the whole range, not the cycle: decay 5 leaves
            // exp(-2.5), about 0.08, halfway through, whatever the cycles.
            f = std::exp(-s.value(P::Decay) * t) * std::sin(kTwoPi * position);
        } else {
            // Subtracting the floor brings negative positions into the cycle too: -0.25 becomes
            // 0.75.
            f = PeriodicValue(s, position - std::floor(position));
        }
        curve[static_cast<std::size_t>(k)] = offset + amplitude * f;
    }
    return curve;
}

// Only the count matters: the same settings give the same values wherever the range starts.
WaveValues GenerateShape(const ShapeSettings& settings, AddressRange range)
{
    return HoldToPoints(ShapeCurve(settings, range.count));
}
