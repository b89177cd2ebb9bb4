// SPDX-License-Identifier: MIT
#include "rules/sketch.h"

#include "core/numbers.h"

#include <cmath>

namespace {
// Turns a waveform code into line segments or a caption, placed in the sketch's coordinates. The
// periodic shapes come from fixed formulas, the two arbitrary ones join up the stored points
// passed in, and the noise codes yield only text. An unlisted code gives an empty sketch.
constexpr double kPeak = 1800.0;

bool OddMultipleOf8(int x)
{
    return x % 16 == 8;
}
} // namespace

SignalSketch SketchFor(std::uint8_t bmSignal, const std::array<std::int16_t, kArb4Size>& arb4,
                       const std::array<std::int16_t, kArb16Size>& arb16)
{
    SignalSketch sk;
    auto line = [&sk](double x1, double y1, double x2, double y2) {
        sk.lines.append(QLineF(x1, y1, x2, y2));
    };
    switch (bmSignal) {
    case 0: {
        auto y = [](int x) { return RoundHalfEven(kPeak * std::sin(x / 2.0)); };
        for (int i = 0; i <= 62; ++i) {
            line(i, y(i), i + 1, y(i + 1));
        }
        break;
    }
    case 1: {
        // Starting at 4 puts the first edge at i = 3, where the counter reaches 8; the next follow
        // every 8 steps, at 11, 19 and so on.
        int counter = 4;
        double level = -kPeak;
        for (int i = 0; i <= 62; ++i) {
            ++counter;
            if (counter == 16) {
                counter = 0;
                level = -kPeak;
                line(i, kPeak, i, -kPeak);
            } else if (counter == 8) {
                level = kPeak;
                line(i, kPeak, i, -kPeak);
            }
            line(i, level, i + 1, level);
        }
        break;
    }
    case 2:
        for (int x = 0; x <= 64; x += 8) {
            if (OddMultipleOf8(x)) {
                line(x - 4, -kPeak, x + 4, kPeak);
            } else {
                line(x - 4, kPeak, x + 4, -kPeak);
            }
        }
        break;
    case 3:
    case 4: {
        const double start = bmSignal == 3 ? -kPeak : kPeak;
        for (int x = 8; x <= 72; x += 8) {
            // At x = 8 the slope runs from -4 to 12; x = 16 then draws the vertical edge at 12,
            // where the slope of x = 24 starts.
            if (OddMultipleOf8(x)) {
                line(x - 12, start, x + 4, -start);
            } else {
                line(x - 4, kPeak, x - 4, -kPeak);
            }
        }
        break;
    }
    case 5:
        for (int i = 1; i < kArb4StoredPoints; ++i) {
            line((i - 1) / 64.0, arb4[i - 1], i / 64.0, arb4[i]);
        }
        break;
    case 6:
        for (int i = 1; i < kArb16StoredPoints; ++i) {
            line((i - 1) / 256.0, arb16[i - 1], i / 256.0, arb16[i]);
        }
        break;
    case 7:
        sk.text = QStringLiteral("White noise");
        sk.textOrigin = {10.0, kPeak};
        break;
    case 8:
        sk.text = QStringLiteral("Pink noise");
        sk.textOrigin = {13.0, kPeak};
        break;
    default:
        break;
    }
    return sk;
}
