// SPDX-License-Identifier: MIT
#include "editor_model/interpolation.h"

#include "core/memory_layout.h"
#include "core/numbers.h"

#include <algorithm>
#include <limits>

namespace {
constexpr double kValueLimit = kPointMax;

// What a 16-bit memory cell can hold; a file written by another program may hold more.
std::int16_t HeldTo16Bits(double v)
{
    return static_cast<std::int16_t>(
        std::clamp(v, static_cast<double>(std::numeric_limits<std::int16_t>::min()),
                   static_cast<double>(std::numeric_limits<std::int16_t>::max())));
}

// Points in address order without repeated addresses, so that no interval has width 0.
std::vector<WavePoint> DistinctAddresses(const std::vector<WavePoint>& points)
{
    std::vector<WavePoint> distinct;
    distinct.reserve(points.size());
    for (const WavePoint& p : points) {
        if (distinct.empty() || p.adr > distinct.back().adr) {
            distinct.push_back(p);
        }
    }
    return distinct;
}
} // namespace

int DistinctAddressCount(const std::vector<WavePoint>& points)
{
    return static_cast<int>(DistinctAddresses(points).size());
}

bool InterpolateLinear(const std::vector<WavePoint>& input, int lastIndex,
                       std::span<std::int16_t> out)
{
    const std::vector<WavePoint> points = DistinctAddresses(input);
    if (points.empty()) {
        return false;
    }
    const int last = std::min(lastIndex, static_cast<int>(out.size()) - 1);
    const auto store = [&out](int i, double v) {
        out[static_cast<std::size_t>(i)] = HeldTo16Bits(RoundHalfEven(v));
    };
    if (points.size() == 1) {
        for (int i = 0; i <= last; ++i) {
            store(i, points.front().value);
        }
        return true;
    }
    std::size_t next = 1;
    double x0 = points[0].adr;
    double y0 = points[0].value;
    double x1 = points[1].adr;
    double y1 = points[1].value;
    store(0, y0);
    for (int i = 0; i <= last; ++i) {
        double v = 0.0;
        if (i == static_cast<int>(x1)) {
            v = y1;
            if (next + 1 < points.size()) {
                ++next;
                x0 = x1;
                y0 = y1;
                x1 = points[next].adr;
                y1 = points[next].value;
            }
        } else if (y1 == y0) {
            v = y1;
        } else {
            v = ((y1 - y0) / (x1 - x0)) * (i - x0) + y0;
        }
        store(i, v);
    }
    return true;
}

void InterpolateSpline(const std::vector<WavePoint>& input, int lastIndex,
                       std::span<std::int16_t> out)
{
    const std::vector<WavePoint> points = DistinctAddresses(input);
    const std::size_t n = points.size();
    if (n == 0) {
        return;
    }
    // 1-based as the textbook system: X(1)..X(n); entry 0 unused.
    std::vector<double> X(n + 1), Y(n + 1), h(n + 1), d(n + 1), u(n + 1), l(n + 1), r(n + 1),
        M(n + 1);
    for (std::size_t k = 1; k <= n; ++k) {
        X[k] = points[k - 1].adr;
        Y[k] = points[k - 1].value;
    }
    for (std::size_t k = 1; k + 1 <= n; ++k) {
        h[k] = X[k + 1] - X[k];
    }
    if (n >= 3) {
        const std::size_t inner = n - 2;
        for (std::size_t k = 1; k <= inner; ++k) {
            d[k] = 2.0 * (h[k] + h[k + 1]);
            u[k] = h[k + 1];
            l[k] = h[k];
            r[k] = 6.0 * ((Y[k + 2] - Y[k + 1]) / h[k + 1] - (Y[k + 1] - Y[k]) / h[k]);
        }
        for (std::size_t k = 2; k <= inner; ++k) {
            const double m = l[k] / d[k - 1];
            d[k] = d[k] - m * u[k - 1];
            r[k] = r[k] - m * r[k - 1];
        }
        std::vector<double> z(n + 1);
        z[inner] = r[inner] / d[inner];
        for (std::size_t k = inner - 1; k >= 1; --k) {
            z[k] = (r[k] - u[k] * z[k + 1]) / d[k];
        }
        for (std::size_t k = 1; k <= inner; ++k) {
            M[k + 1] = z[k];
        }
    }
    M[1] = 0.0;
    M[n] = 0.0;
    const auto size = static_cast<int>(out.size());
    for (std::size_t k = 1; k + 1 <= n; ++k) {
        const double a = (M[k + 1] - M[k]) / (6.0 * h[k]);
        const double b = M[k] / 2.0;
        const double c = (Y[k + 1] - Y[k]) / h[k] - (2.0 * h[k] * M[k] + h[k] * M[k + 1]) / 6.0;
        const double e = Y[k];
        // Only the addresses of `out` are evaluated: the work is bounded by the memory's
        // size, however far apart two points lie.
        const long long from = points[k - 1].adr;
        const long long lo = std::max<long long>(from, 0);
        const long long hi =
            std::min<long long>(static_cast<long long>(points[k].adr) - 1, size - 1);
        for (long long x = lo; x <= hi; ++x) {
            const auto t = static_cast<double>(x - from);
            double y = a * t * t * t + b * t * t + c * t + e;
            y = std::clamp(y, -kValueLimit, kValueLimit);
            out[static_cast<std::size_t>(x)] = static_cast<std::int16_t>(RoundHalfEven(y));
        }
    }
    // Every address of the memory gets a value of this computation, none is left from an
    // earlier one: the last point's own address and everything beyond it up to lastIndex
    // take the last point's value, everything below the first point the first point's.
    const int last = std::min(lastIndex, size - 1);
    const std::int16_t lastValue = HeldTo16Bits(points.back().value);
    for (int x = std::max(points.back().adr, 0); x <= last; ++x) {
        out[static_cast<std::size_t>(x)] = lastValue;
    }
    const int first = std::min(points.front().adr, last + 1);
    if (first > 0) {
        const std::int16_t firstValue = first <= last ? out[static_cast<std::size_t>(first)]
                                                      : HeldTo16Bits(points.front().value);
        std::fill(out.begin(), out.begin() + first, firstValue);
    }
}
