// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include "core/memory_layout.h"
#include "editor_model/interpolation.h"
#include "editor_model/scope_reply.h"

#include <cstdint>
#include <span>
#include <vector>

// The arithmetic of the editor's two canvases, apart from any widget.

inline constexpr int kMaxPointValue = kPointMax;
inline constexpr int kMinWindowWidth = 40; // addresses a window selection spans at least
inline constexpr int kMarginDivisor = 50;  // ViewMargin is a fiftieth of the window
inline constexpr double kStripTop = kPointMax;
inline constexpr double kStripHeight = 2.0 * kPointMin;
inline constexpr double kCanvasTop = 2060.0;
inline constexpr double kCanvasHeight = -4120.0;
inline constexpr double kValueSpan = 2.0 * kPointMax; // -2047..+2047, the 100 % of the readout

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

// The shown window held inside 0..lastIndex and to at most lastIndex addresses: moved back
// with its width where that fits, else the whole range.
ViewWindow WindowInside(ViewWindow window, int lastIndex);

// The address under a mouse position on the strip. A drag goes on beyond the strip's ends,
// so the position is held to 0..lastIndex before it becomes a 16-bit address.
std::int16_t StripAddress(double x, int lastIndex);

// A right click on the canvas at x: in the outer three quarters of a margin the window moves
// half its width that way; elsewhere it stays (`moved` false). Either way it ends inside.
struct RightClickResult
{
    ViewWindow window;
    bool moved = false;
};
RightClickResult WindowAfterRightClick(ViewWindow window, int viewMargin, double x, int lastIndex);

// The line the line pen writes between two clicks, given in the order they were made: from the
// lower of the two rounded addresses to the higher, each end with its own click's value.
struct PenLine
{
    int from = 0;
    int to = 0;
    double fromValue = 0.0;
    double toValue = 0.0;
    // The value for an address of from..to: on the line, never beyond its two end values nor
    // -2047..+2047, rounded halves to even. Two clicks on one address give the first one's.
    int valueAt(int adr) const;
};
PenLine LineBetweenClicks(QPointF first, QPointF second);

// "Fit copied to signal": values[k] at the address round(k x lastIndex / n), n the last k, so
// the first value lands at 0 and the last at lastIndex. More values than addresses would meet
// on one address; there the first one stays and the later ones are left out.
std::vector<WavePoint> FitPoints(std::span<const std::int16_t> values, int lastIndex);

// A copy takes the memory from the drag's first address to its last, in that order (right to
// left when dragged that way): copied value k comes from the k-th address returned, held to
// 0..memorySize-1. A drag over fewer than three addresses copies nothing.
inline constexpr int kMinCopySpan = 3;
std::vector<int> CopyAddresses(int dragStart, int dragEnd, int memorySize);

// Where a paste puts each value of the copy dragStart..dragEnd (either order): value k at
// position + k. Addresses below 0 are left out; the paste stops after lastWritable.
struct PasteTarget
{
    int k = 0;   // index into the copied values
    int adr = 0; // address it is written to
    bool operator==(const PasteTarget&) const = default;
};
std::vector<PasteTarget> PasteTargets(int position, int copyStart, int copyEnd, int lastWritable);

// The last address a pen or paste may write: the 16K signal ends at 16384, the 16K memory
// table at 16383.
int LastWritableAddress(int lastIndex, bool editingSignal);

// "Multiple" of an oscilloscope channel: memory row k takes sample k mod 2048, the samples
// numbered 1..2048 as in a ScopeBuffer, so the 2048 samples repeat over the whole memory.
std::size_t ScopeSampleForRow(int row);

// "Fit" of an oscilloscope channel: sample i (1..2048) at address (i - 1) x 2 (4K) or x 8
// (16K), and the last sample once more at the memory table's last address (4095 or 16383).
std::vector<WavePoint> ScopeFitPoints(std::span<const std::int16_t, kScopeSamples + 1> samples,
                                      bool memory4k);

// Which of a signal's rows (ascending addresses) the canvas draws, as index ranges [first, last):
// `inside` those in the shown window, whose dots are drawn; `joined` those and the row before
// and the one after, so that the segments entering and leaving the window are drawn, and a
// line crossing the whole window between two rows outside it.
struct RowRange
{
    std::size_t first = 0;
    std::size_t last = 0;
    bool operator==(const RowRange&) const = default;
};
struct CanvasRows
{
    RowRange inside;
    RowRange joined;
};
CanvasRows CanvasRowsFor(std::span<const WavePoint> rows, int viewStart, int viewEnd);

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
