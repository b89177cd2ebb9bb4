// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>

#include <QString>

// The harmonics of a point memory, the memory taken as one period of the output.
//
// Amplitudes are peak values in point units: a sine of amplitude 2047 that fills the memory
// once has the fundamental 2047. Levels are in dB against the strongest harmonic of all
// (1..N/2); a harmonic without any amplitude has no level ("none"), never minus infinity.
// The distortion is sqrt(A2^2 + ... + A(N/2)^2) / A1: every harmonic the memory can hold,
// not only those shown as bars.

inline constexpr int kShownHarmonics = 64;
// Amplitudes below this many point units are rounding noise of the transform: for whole
// points up to 2047 in 16384 addresses that noise stays orders of magnitude below it, and
// the smallest true harmonic of such points lies far above it.
inline constexpr double kNoAmplitude = 1e-9;

struct HarmonicsFigures
{
    int points = 0;    // N, the addresses of one period
    double dc = 0.0;   // the mean value
    int strongest = 0; // the harmonic at 0 dB; 0 where there is no harmonic at all
    double fundamental = 0.0;
    std::optional<double> fundamentalLevel;
    std::optional<double> dcLevel;
    // Harmonics 1..64 at index 0..63.
    std::array<double, kShownHarmonics> amplitude{};
    std::array<std::optional<double>, kShownHarmonics> level{};
    // sqrt(sum of A2..A(N/2) squared) / A1; none where there is no fundamental.
    std::optional<double> distortion;
    // The strongest of harmonics 2..N/2; 0 where they are all without amplitude.
    int strongestOther = 0;
    std::optional<double> strongestOtherLevel;
};

// The level of an amplitude in dB against a reference; none for an amplitude that is not
// there (or a reference that is not).
std::optional<double> LevelDb(double amplitude, double reference);

// The figures as the harmonics window shows them.
QString LevelText(const std::optional<double>& level);      // "-12.3 dB" or "none"
QString DistortionText(const std::optional<double>& ratio); // "0.0123 % (-78.2 dB)" or "none"

// Turns memories into their figures. Keeps one FFTW plan and its buffers per memory size,
// made the first time a size comes: plan creation is not thread-safe, so one analyser is
// used by one thread (the window thread) only.
class HarmonicsAnalyser
{
public:
    HarmonicsAnalyser();
    ~HarmonicsAnalyser();
    HarmonicsAnalyser(const HarmonicsAnalyser&) = delete;
    HarmonicsAnalyser& operator=(const HarmonicsAnalyser&) = delete;

    // The figures of `period`; at least two points, else all figures stay empty.
    HarmonicsFigures analyse(std::span<const std::int16_t> period);

private:
    struct Plan;
    Plan& planFor(int points);
    std::map<int, std::unique_ptr<Plan>> m_plans;
};
