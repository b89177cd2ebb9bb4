// SPDX-License-Identifier: MIT
#include "editor_model/view_zoom.h"

#include "core/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
// One event never turns more than this many notches; larger deltas are taken as this.
constexpr int kMaxNotchesAtOnce = 10;

int RoundToInt(double v)
{
    return static_cast<int>(RoundHalfEven(v));
}

// A memory with a lastIndex below the usual minimum lowers it, which keeps the lower bound of the
// clamp in ZoomedWindow from passing the upper one.
int MinWidth(int lastIndex)
{
    return std::min(kMinWindowWidth, lastIndex);
}
} // namespace

double AddressOnCanvas(ViewWindow window, double fraction)
{
    const UserScale s =
        CanvasScale(window.start, window.end, ViewMarginFor(window.start, window.end));
    return s.left + fraction * s.width;
}

ViewWindow ZoomedWindow(ViewWindow window, double fraction, double notches, int lastIndex)
{
    // NaN would pass through std::clamp and has no valid conversion to int, so such input only
    // gets the window held inside the memory.
    if (!std::isfinite(fraction) || !std::isfinite(notches)) {
        return WindowInside(window, lastIndex);
    }
    fraction = std::clamp(fraction, 0.0, 1.0);
    const double anchor = AddressOnCanvas(window, fraction);
    // Two notches in turn a width of 1000 into 1000 / 1.25^2 = 640.
    const double wanted = (window.end - window.start) * std::pow(kZoomPerNotch, -notches);
    const int width = RoundToInt(std::clamp(wanted, 1.0 * MinWidth(lastIndex), 1.0 * lastIndex));
    // The start that puts the anchor at the same place on a canvas of the new width, whose
    // margin follows that width.
    const UserScale s = CanvasScale(0, width, ViewMarginFor(0, width));
    // AddressOnCanvas solved for the start: the scale was taken for a window starting at 0, so its
    // left edge is subtracted as well.
    const double start = anchor - fraction * s.width - s.left;
    const int first = RoundToInt(std::clamp(start, -1.0 * lastIndex, 1.0 * lastIndex));
    return WindowInside({first, first + width}, lastIndex);
}

ViewWindow PannedWindow(ViewWindow window, double notches, int lastIndex)
{
    if (!std::isfinite(notches)) {
        return WindowInside(window, lastIndex);
    }
    const double shift = notches * (window.end - window.start) / kPanDivisor;
    // Clamped before rounding so that a huge turn still fits an int.
    const int by = RoundToInt(std::clamp(shift, -1.0 * lastIndex, 1.0 * lastIndex));
    return WindowInside({window.start - by, window.end - by}, lastIndex);
}

ViewWindow WholeRange(int lastIndex)
{
    return {0, lastIndex};
}

double ZoomNotches(ViewWindow from, ViewWindow to)
{
    const int before = from.end - from.start;
    const int after = to.end - to.start;
    if (before <= 0 || after <= 0) {
        return 0.0;
    }
    // The inverse of the power in ZoomedWindow: from 1000 to 640 gives ln(1.5625) / ln(1.25) = 2.
    return std::log(static_cast<double>(before) / after) / std::log(kZoomPerNotch);
}

double PanNotches(ViewWindow from, ViewWindow to)
{
    const int width = from.end - from.start;
    if (width <= 0) {
        return 0.0;
    }
    // Undoes PannedWindow's shift: a start going from 500 to 400 at width 1000 is 100 * 10 / 1000
    // = 1 notch.
    return static_cast<double>(from.start - to.start) * kPanDivisor / width;
}

double WheelTurns::add(int delta)
{
    delta = std::clamp(delta, -kMaxNotchesAtOnce * kWheelNotch, kMaxNotchesAtOnce * kWheelNotch);
    const int direction = delta > 0 ? 1 : (delta < 0 ? -1 : 0);
    // A delta of 0 keeps both the direction and the gathered part.
    if (direction != 0 && direction != m_direction) {
        m_notches = 0.0;
        m_direction = direction;
    }
    // A delta of 30 adds a quarter notch.
    m_notches += static_cast<double>(delta) / kWheelNotch;
    return m_notches;
}

void WheelTurns::use(double notches)
{
    m_notches -= notches;
    // A gathered 0.75 that changed nothing stays for the next delta; a whole notch that changed
    // nothing is dropped.
    if (notches == 0.0 && std::fabs(m_notches) >= 1.0) {
        m_notches = 0.0;
    }
}

void WheelTurns::reset()
{
    m_notches = 0.0;
    m_direction = 0;
}
