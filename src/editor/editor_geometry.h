// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <cstdint>

// The arithmetic of the editor's two canvases, apart from any widget.

inline constexpr int kMaxPointValue = 2047;
inline constexpr int kMinWindowWidth = 40; // addresses a window selection spans at least
inline constexpr int kMarginDivisor = 50;  // ViewMargin is a fiftieth of the window
inline constexpr double kStripTop = 2047.0;
inline constexpr double kStripHeight = -4094.0;
inline constexpr double kCanvasTop = 2060.0;
inline constexpr double kCanvasHeight = -4120.0;
inline constexpr double kValueSpan = 4094.0; // -2047..+2047, the 100 % of the readout

// A user coordinate system: left and top edge, width and height (negative height: y up).
struct UserScale
{
    double left = 0.0;
    double top = 0.0;
    double width = 1.0;
    double height = 1.0;

    QPointF toPixels(QPointF user, QSizeF pixels) const;
    QPointF toUser(QPointF pixel, QSizeF pixels) const;
    bool operator==(const UserScale&) const = default;
};

// 4095 with the 4K memory, 16384 with the 16K one.
int LastIndexFor(bool memory4k);
UserScale StripScale(int lastIndex);
std::int16_t ViewMarginFor(int viewStart, int viewEnd);
UserScale CanvasScale(int viewStart, int viewEnd, int viewMargin);

// The vertical grid: every 512th (4K) or 1024th (16K) address less one.
QList<int> GridLines(int lastIndex);
int MiddleGridLine(int lastIndex); // drawn twice as wide

struct ViewWindow
{
    int start = 0;
    int end = 0;
    bool operator==(const ViewWindow&) const = default;
};
// The window a drag on the strip selects: the dragged range, or 40 addresses from its left
// end when it spans 40 or fewer; always inside 0..lastIndex.
ViewWindow WindowFromDrag(int dragStart, int dragEnd, int lastIndex);

// The mouse on the canvas, held to the shown window and to -2047..+2047.
QPointF ClampToCanvas(QPointF user, int viewStart, int viewEnd);

struct Readouts
{
    QString address;        // corint(0)
    QString value;          // corint(1)
    QString addressPercent; // corper(0)
    QString valuePercent;   // corper(1)
};
Readouts ReadoutsFor(QPointF clamped, int lastIndex, QChar decimalSeparator);
