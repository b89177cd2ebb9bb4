// SPDX-License-Identifier: MIT
#include "ui/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void ApplyStoredPlacement(QWidget& window, QPoint topLeft, std::int16_t state)
{
    // The position is where the window returns to from a maximised or minimised state, so
    // it goes in first.
    const QRect wanted(topLeft, window.size());
    for (const QScreen* s : QGuiApplication::screens()) {
        if (s->availableGeometry().intersects(wanted)) {
            window.move(topLeft);
            break;
        }
    }
    switch (state) {
    case 1:
        window.setWindowState(Qt::WindowMinimized);
        break;
    case 2:
        window.setWindowState(Qt::WindowMaximized);
        break;
    default:
        window.setWindowState(Qt::WindowNoState);
        break;
    }
}
