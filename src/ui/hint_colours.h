// SPDX-License-Identifier: MIT
#pragma once

#include "core/hint_line.h"

#include <QColor>

// The hint line's background as the main window paints it.
inline const QColor kHintYellow{255, 255, 0};
inline const QColor kHintGreen{0, 255, 0};

inline QColor HintColour(HintLine::Shade shade)
{
    return shade == HintLine::Shade::Green ? kHintGreen : kHintYellow;
}
