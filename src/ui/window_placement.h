// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>

#include <cstdint>

class QWidget;

// A stored window position and state applied to a window. A position from another screen
// layout must not put the window out of reach: it is taken only where it lies on a screen.
void ApplyStoredPlacement(QWidget& window, QPoint topLeft, std::int16_t state);
