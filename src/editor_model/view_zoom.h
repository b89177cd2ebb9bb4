// SPDX-License-Identifier: MIT
#pragma once

#include "editor_model/editor_geometry.h"

// Zooming and moving the canvas's window with the wheel, apart from any widget.

inline constexpr int kWheelNotch = 120;       // the angle delta of one notch of a mouse wheel
inline constexpr double kZoomPerNotch = 1.25; // a notch narrows or widens the window this much
inline constexpr int kPanDivisor = 10;        // a notch moves the window a tenth of its width

// The address at a place across the canvas (0 its left edge, 1 its right edge) while it shows
// the window: the canvas spans the window and its margin on either side.
double AddressOnCanvas(ViewWindow window, double fraction);

// The window after a zoom of `notches` (positive: in, narrower) about the address at
// `fraction` across the canvas, which stays at that place unless the window would leave
// 0..lastIndex. The window spans 40 addresses at least and lastIndex at most.
ViewWindow ZoomedWindow(ViewWindow window, double fraction, double notches, int lastIndex);

// The window moved a tenth of its width a notch, positive notches toward address 0, its
// width kept and held inside 0..lastIndex.
ViewWindow PannedWindow(ViewWindow window, double notches, int lastIndex);

// The window over the whole memory.
ViewWindow WholeRange(int lastIndex);

// How many notches of zoom (positive: in) or of moving (positive: toward 0) turn one window
// into the other.
double ZoomNotches(ViewWindow from, ViewWindow to);
double PanNotches(ViewWindow from, ViewWindow to);

// The wheel's turn gathered until it changes the window: a touchpad sends fractions of a
// notch, each of which may be too small to change an address on its own. What a change did
// not use is kept, so that a slow turn ends where a quick one of the same angle does.
class WheelTurns
{
public:
    // Adds a delta and gives the notches gathered; a turn the other way starts afresh.
    double add(int delta);
    // The notches the window's change took. Nothing taken from a whole notch means the window
    // is at a limit: the turn is dropped rather than piled up.
    void use(double notches);
    void reset();

private:
    double m_notches = 0.0;
    int m_direction = 0; // of the last delta: +1, -1, or 0 before the first
};
