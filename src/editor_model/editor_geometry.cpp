// SPDX-License-Identifier: MIT
#include "editor_model/editor_geometry.h"

#include "core/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
// Does the arithmetic between mouse positions, memory addresses and pixels, and lists the
// addresses that a copy, paste, pen line or fit touches. The functions keep no state: window,
// margin and last index come in as arguments. A ViewWindow from a drag or right click gives a
// margin through ViewMarginFor(), and both give the UserScale that converts to pixels and back.
// Where the grid and the readouts need the memory type, they compare the last index with kLast4k
// and take any other value as 16K.
constexpr int kLast4k = kArb4LastAddress;
constexpr int kLast16k = kArb16LastAddress;
constexpr int kGridStep4k = 512;
constexpr int kGridStep16k = 1024;
constexpr int kScopeFitStep4k = 2;
constexpr int kScopeFitStep16k = 8;
constexpr int kLastStored4k = kArb4StoredPoints - 1;
constexpr int kLastStored16k = kArb16StoredPoints - 1;

// Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4. The cast needs a value within int
// range, so callers bound mouse positions and point values where they must.
int RoundToInt(double v)
{
    return static_cast<int>(RoundHalfEven(v));
}
} // namespace

QPointF UserScale::toPixels(QPointF user, QSizeF pixels) const
{
    // A negative height turns y upside down: with the canvas scale 2060 maps to pixel 0 and -2060
    // to the bottom edge.
    return {(user.x() - left) / width * pixels.width(),
            (user.y() - top) / height * pixels.height()};
}

// The inverse of toPixels(). A pixel size of 0 gives an infinite or NaN coordinate, which
// StripAddress() copes with for x.
QPointF UserScale::toUser(QPointF pixel, QSizeF pixels) const
{
    return {left + pixel.x() / pixels.width() * width, top + pixel.y() / pixels.height() * height};
}

int LastIndexFor(bool memory4k)
{
    return memory4k ? kLast4k : kLast16k;
}

UserScale StripScale(int lastIndex)
{
    return {0.0, kStripTop, static_cast<double>(lastIndex), kStripHeight};
}

std::int16_t ViewMarginFor(int viewStart, int viewEnd)
{
    // 4095 addresses give 81.9, so 82; the narrowest drag window of 40 gives 0.8, so 1 and not 0.
    return static_cast<std::int16_t>(
        RoundToInt(static_cast<double>(viewEnd - viewStart) / kMarginDivisor));
}

UserScale CanvasScale(int viewStart, int viewEnd, int viewMargin)
{
    const int width = (viewEnd - viewStart) + 2 * viewMargin;
    // Window 100..140 with margin 1 starts at 99 and is 42 wide. The minimum of 1 keeps toPixels()
    // from dividing by 0 for an empty window.
    return {static_cast<double>(viewStart - viewMargin), kCanvasTop,
            static_cast<double>(std::max(width, 1)), kCanvasHeight};
}

QList<int> GridLines(int lastIndex)
{
    const int step = lastIndex == kLast4k ? kGridStep4k : kGridStep16k;
    QList<int> lines;
    // For 4K this gives 511, 1023 and so on to 3583; the bound leaves out 4095, the right edge.
    for (int i = step - 1; i < lastIndex - step + 1; i += step) {
        lines << i;
    }
    return lines;
}

int MiddleGridLine(int lastIndex)
{
    // 2047 or 8191, both of which GridLines() also returns.
    return lastIndex == kLast4k ? kArb4StoredPoints / 2 - 1 : kArb16StoredPoints / 2 - 1;
}

ViewWindow WindowFromDrag(int dragStart, int dragEnd, int lastIndex)
{
    ViewWindow w{std::min(dragStart, dragEnd), std::max(dragStart, dragEnd)};
    if (w.end - w.start <= kMinWindowWidth) {
        w.end = w.start + kMinWindowWidth;
    }
    // A drag that left the strip still selects a window on it, keeping its width.
    const int width = std::min(w.end - w.start, lastIndex);
    // A short drag near the right end: 4090..4095 was widened to 4090..4130 and becomes
    // 4055..4095.
    if (w.end > lastIndex) {
        w.end = lastIndex;
        w.start = w.end - width;
    }
    // A drag from 100 to -20 becomes 0..120.
    if (w.start < 0) {
        w.start = 0;
        w.end = std::min(width, lastIndex);
    }
    return w;
}

ViewWindow WindowInside(ViewWindow window, int lastIndex)
{
    // An empty or reversed window becomes one address wide. lastIndex must be at least 1, or the
    // clamp has crossed limits.
    const int width = std::clamp(window.end - window.start, 1, lastIndex);
    const int start = std::clamp(window.start, 0, lastIndex - width);
    return {start, start + width};
}

std::int16_t StripAddress(double x, int lastIndex)
{
    // The clamp would let NaN through, and converting it to an integer is undefined.
    if (std::isnan(x)) {
        return 0;
    }
    return static_cast<std::int16_t>(
        RoundToInt(std::clamp(x, 0.0, static_cast<double>(lastIndex))));
}

RightClickResult WindowAfterRightClick(ViewWindow window, int viewMargin, double x, int lastIndex)
{
    const int w = window.end - window.start;
    const int half = RoundToInt(w / 2.0);
    RightClickResult r{window, false};
    // Window 1000..2000 with margin 20 moves to 500..1500 for x below 995. A window already at
    // address 0 has nowhere to go and counts as not moved.
    if (x < window.start - viewMargin / 4.0 && window.start >= 1) {
        r.window = {window.start - half, window.start - half + w};
        r.moved = true;
    } else if (x > window.end + viewMargin / 4.0 && window.end < lastIndex) {
        r.window = {window.start + half, window.start + half + w};
        r.moved = true;
    }
    // A move past an end is pulled back at full width: 100..1100 goes to -400..600 and ends as
    // 0..1000, still reported as moved.
    r.window = WindowInside(r.window, lastIndex);
    return r;
}

PenLine LineBetweenClicks(QPointF first, QPointF second)
{
    const int a1 = RoundToInt(first.x());
    const int a2 = RoundToInt(second.x());
    if (a2 < a1) {
        // Drawn right to left: the ends swap together with their values, so each value stays at
        // its own click.
        return {a2, a1, second.y(), first.y()};
    }
    // On one address the first click's value: it is the "from" end.
    return {a1, a2, first.y(), second.y()};
}

int PenLine::valueAt(int adr) const
{
    double v = fromValue;
    if (to > from && adr >= to) {
        v = toValue;
    } else if (to > from && adr > from) {
        // Between the rounded addresses, so that two clicks less than an address apart make
        // a line of one step, not a division by a rounded zero.
        v = fromValue + (toValue - fromValue) * (adr - from) / (to - from);
        // Floating-point rounding could carry the result slightly past an end value.
        v = std::clamp(v, std::min(fromValue, toValue), std::max(fromValue, toValue));
    }
    return RoundToInt(std::clamp(v, -1.0 * kMaxPointValue, 1.0 * kMaxPointValue));
}

std::vector<WavePoint> FitPoints(std::span<const std::int16_t> values, int lastIndex)
{
    std::vector<WavePoint> points;
    // With a single value n would be 0 and the address below a division by zero.
    if (values.size() < 2) {
        return points;
    }
    const auto n = static_cast<double>(values.size() - 1);
    points.reserve(std::min(values.size(), static_cast<std::size_t>(lastIndex) + 1));
    for (std::size_t k = 0; k < values.size(); ++k) {
        // Three values over 0..4095 land at 0, 2048 (2047.5 rounded to even) and 4095.
        const int adr = RoundToInt(static_cast<double>(k) * lastIndex / n);
        if (!points.empty() && points.back().adr == adr) {
            continue; // the addresses rise with k: a repeat is the one before
        }
        points.push_back({adr, values[k]});
    }
    return points;
}

std::vector<int> CopyAddresses(int dragStart, int dragEnd, int memorySize)
{
    std::vector<int> addresses;
    // A distance, so n + 1 addresses result: a drag from 13 to 10 gives 13, 12, 11, 10.
    const int n = std::abs(dragEnd - dragStart);
    if (n < kMinCopySpan || memorySize < 1) {
        return addresses;
    }
    const int step = dragStart < dragEnd ? 1 : -1;
    addresses.reserve(static_cast<std::size_t>(n) + 1);
    for (int k = 0; k <= n; ++k) {
        // Addresses outside the memory repeat its edge cell instead of dropping out, so that value
        // k still belongs to step k of the drag.
        addresses.push_back(std::clamp(dragStart + step * k, 0, memorySize - 1));
    }
    return addresses;
}

std::vector<PasteTarget> PasteTargets(int position, int copyStart, int copyEnd, int lastWritable)
{
    std::vector<PasteTarget> targets;
    const int n = std::abs(copyEnd - copyStart);
    // Only the addresses 0..lastWritable are written; the copy's first values may lie before 0.
    const int firstK = std::max(0, -position);
    // With position 4093 and lastWritable 4095 the last k is 2. Where lastK falls below firstK the
    // loop writes nothing.
    const int lastK = std::min(n, lastWritable - position);
    for (int k = firstK; k <= lastK; ++k) {
        targets.push_back({k, position + k});
    }
    return targets;
}

int LastWritableAddress(int lastIndex, bool editingSignal)
{
    // In 4K both modes give 4095, which is below the 16K limit.
    return editingSignal ? lastIndex : std::min(lastIndex, kLastStored16k);
}

std::size_t ScopeSampleForRow(int row)
{
    // Row 0 takes sample 1, row 2047 sample 2048, and row 2048 sample 1 again. The row must not be
    // negative.
    return static_cast<std::size_t>(row % kScopeSamples + 1);
}

std::vector<WavePoint> ScopeFitPoints(std::span<const std::int16_t, kScopeSamples + 1> samples,
                                      bool memory4k)
{
    const int step = memory4k ? kScopeFitStep4k : kScopeFitStep16k;
    std::vector<WavePoint> points;
    points.reserve(kScopeSamples + 1);
    for (int i = 1; i <= kScopeSamples; ++i) {
        points.push_back({(i - 1) * step, samples[static_cast<std::size_t>(i)]});
    }
    // The loop ends at 4094 or 16376, so this point carries the last sample on to the table's end.
    points.push_back({memory4k ? kLastStored4k : kLastStored16k, samples[kScopeSamples]});
    return points;
}

CanvasRows CanvasRowsFor(std::span<const WavePoint> rows, int viewStart, int viewEnd)
{
    const auto first = std::lower_bound(rows.begin(), rows.end(), viewStart,
                                        [](const WavePoint& r, int adr) { return r.adr < adr; });
    const auto beyond = std::upper_bound(rows.begin(), rows.end(), viewEnd,
                                         [](int adr, const WavePoint& r) { return adr < r.adr; });
    const auto from = static_cast<std::size_t>(first - rows.begin());
    const auto to = static_cast<std::size_t>(beyond - rows.begin());
    // Rows at 0, 10, 20, 30 and window 12..18: inside is the empty range [2, 2), joined is [1, 3),
    // the rows at 10 and 20 whose segment crosses the window.
    return {{from, to}, {from > 0 ? from - 1 : 0, to < rows.size() ? to + 1 : to}};
}

QPointF ClampToCanvas(QPointF user, int viewStart, int viewEnd)
{
    double x = user.x();
    double y = user.y();
    if (x <= viewStart) {
        x = viewStart;
    } else if (x >= viewEnd) {
        x = viewEnd;
    }
    if (y < -kMaxPointValue) {
        y = -kMaxPointValue;
    } else if (y > kMaxPointValue) {
        y = kMaxPointValue;
    }
    return {x, y};
}

Readouts ReadoutsFor(QPointF clamped, int lastIndex, QChar decimalSeparator)
{
    Readouts r;
    r.address = QStringLiteral("X= ") + QString::number(RoundToInt(clamped.x()));
    r.value = QStringLiteral("Y= ") + QString::number(RoundToInt(clamped.y()));
    const double span = lastIndex == kLast4k ? kLast4k : kLast16k;
    r.addressPercent = QStringLiteral("X= ") +
                       FormatNumber(clamped.x() / span * 100.0, u"0.0", decimalSeparator) + u'%';
    // The span covers both signs, so the value 2047 reads 50 % and -2047 reads -50 %.
    r.valuePercent = QStringLiteral("Y= ") +
                     FormatNumber(clamped.y() / kValueSpan * 100.0, u"0.0", decimalSeparator) +
                     u'%';
    return r;
}
