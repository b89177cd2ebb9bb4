// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Waveforms computed for a range of point-memory addresses: the shapes with their
// parameters, the values rounded and held to the instrument's point range.

enum class Shape
{
    Sine,
    Square,
    Triangle,
    RampUp,
    RampDown,
    Sinc,
    Gauss,
    DampedSine,
    ExpRise,
    ExpFall,
    Dc,
    Noise
};
inline constexpr int kShapeCount = 12;

enum class ShapeParam
{
    Amplitude,
    Offset,
    Cycles,
    Phase,
    Duty,
    Symmetry,
    Zeros,
    Width,
    Decay,
    Tau,
    Seed,
    Distribution
};
inline constexpr int kShapeParamCount = 12;

enum class NoiseDistribution
{
    Uniform = 0,
    Gaussian = 1
};

// One parameter: its word on the command line, its caption in the dialog, its unit, its
// default and its range. A parameter with choices takes the index of a choice word.
struct ShapeParamInfo
{
    ShapeParam param;
    QString word;
    QString caption;
    QString unit;
    double defaultValue;
    double minimum;
    double maximum;
    int decimals; // 0: whole numbers only
    QStringList choices;
    QString help; // what it does, for --help
};

// One shape: its word, its caption and the parameters it takes, the common ones first.
struct ShapeInfo
{
    Shape shape;
    QString word;
    QString caption;
    std::vector<ShapeParam> params;
    QString help;
};

const std::vector<ShapeInfo>& ShapeTable();
const std::vector<ShapeParamInfo>& ShapeParamTable();
const ShapeInfo& InfoFor(Shape shape);
const ShapeParamInfo& InfoFor(ShapeParam param);
std::optional<Shape> ShapeFromWord(QStringView word);
std::optional<ShapeParam> ShapeParamFromWord(QStringView word);
bool ShapeTakes(Shape shape, ShapeParam param);

// A shape and the values of all parameters (those it does not take are ignored).
struct ShapeSettings
{
    ShapeSettings();
    explicit ShapeSettings(Shape s);

    double value(ShapeParam p) const { return values[static_cast<std::size_t>(p)]; }
    void set(ShapeParam p, double v) { values[static_cast<std::size_t>(p)] = v; }

    Shape shape = Shape::Sine;
    std::array<double, kShapeParamCount> values{};
};

// A parameter's value from its text ("2047", "12.5", "gaussian"): within the parameter's
// range, whole where it must be; nothing, with `error` set, otherwise.
std::optional<double> ParseShapeParamValue(ShapeParam param, QStringView text, QString& error);

// The addresses a waveform is computed for: the first one and how many.
struct AddressRange
{
    int first = 0;
    int count = 0;
    int last() const { return first + count - 1; }
    bool operator==(const AddressRange&) const = default;
};

// Point values ready for a memory: whole numbers within -2047..+2047, and how many of
// them had to be held there.
struct WaveValues
{
    std::vector<std::int16_t> values;
    int held = 0;
};

// Each value rounded to the nearest whole number (ties to even) and held to the point
// range; infinities are held as well. The values must not be NaN.
WaveValues HoldToPoints(std::span<const double> raw);

// The shape over the range, before rounding: k = 0..count-1 is address first + k, at the
// position k / count across the range.
std::vector<double> ShapeCurve(const ShapeSettings& settings, int count);
WaveValues GenerateShape(const ShapeSettings& settings, AddressRange range);
