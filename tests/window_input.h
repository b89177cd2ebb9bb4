// SPDX-License-Identifier: MIT
#pragma once
// Where the tests' input goes: to the top-level window, at positions mapped from the widget,
// as the window system delivers a real click.

#include "editor/editor_canvas.h"

#include <QPoint>
#include <QPointF>
#include <QWidget>
#include <QWindow>

inline QWindow* WindowOf(const QWidget* w)
{
    return w->window()->windowHandle();
}

// A widget position in the coordinates of its top-level window.
inline QPoint InWindow(const QWidget* w, QPoint pos)
{
    return w->mapTo(w->window(), pos);
}

// The whole canvas pixel nearest to a point in the canvas's user units.
inline QPoint CanvasPixel(const EditorCanvas* canvas, QPointF user)
{
    return canvas->scale().toPixels(user, QSizeF(canvas->size())).toPoint();
}
