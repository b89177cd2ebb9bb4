// SPDX-License-Identifier: MIT
#include "editor/editor_drawing.h"

#include "core/app_state.h"
#include "core/busy.h"
#include "core/operation.h"
#include "editor/editor_window.h"

#include "core/numbers.h"
#include "editor/editor_canvas.h"
#include "editor_model/editor_geometry.h"
#include "editor_model/pen_guidance.h"

#include <QPolygonF>

#include <algorithm>
#include <utility>

namespace {
const QColor kGridColour{192, 192, 192};   // light grey (192, 192, 192): zero lines and grid
const QColor kMarginColour{192, 192, 255}; // light blue (192, 192, 255): the margins
const QColor kDotColour{255, 0, 0};        // red (255, 0, 0): construction points
const QColor kCurveColour{0, 0, 0};
const QColor kCrosshairColour{0, 0, 255}; // blue (0, 0, 255): the crosshair
const QColor kBandColour{192, 192,
                         192};         // light grey (192, 192, 192): the band dragged in the strip
const QColor kFigureColour{0, 128, 0}; // dark green (0, 128, 0): the pending line and the copy band

constexpr int kDotWidth = 7;

// The frame around the shown addresses start..end, over whatever of the curve falls there.
void FillMargins(EditorCanvas& canvas, double start, double end, double margin)
{
    const double top = kCanvasTop;
    canvas.fillBox(QPointF(start - margin, -top), QPointF(start, top), kMarginColour);
    canvas.fillBox(QPointF(end, -top), QPointF(end + margin, top), kMarginColour);
    canvas.fillBox(QPointF(start, kMaxPointValue + 1), QPointF(end, top), kMarginColour);
    canvas.fillBox(QPointF(start, -top), QPointF(end, -kMaxPointValue - 1), kMarginColour);
}
} // namespace

void DrawScalesAndGrid(EditorCanvas& strip, EditorCanvas& canvas, const EditorState& ed)
{
    const int lastIndex = ed.LastIndex;
    strip.fillBox(QPointF(ed.ViewStart, -kMaxPointValue), QPointF(ed.ViewEnd, kMaxPointValue),
                  kCanvasBackground);
    strip.drawLine(QPointF(0, 0), QPointF(lastIndex, 0), kGridColour, 2);
    const int middle = MiddleGridLine(lastIndex);
    for (const int i : GridLines(lastIndex)) {
        const int width = i == middle ? 2 : 1;
        strip.drawLine(QPointF(i, -kMaxPointValue), QPointF(i, kMaxPointValue), kGridColour, width);
        if (ed.ViewStart <= i && i <= ed.ViewEnd) {
            canvas.drawLine(QPointF(i, -kMaxPointValue), QPointF(i, kMaxPointValue), kGridColour,
                            width);
        }
    }
    canvas.drawLine(QPointF(ed.ViewStart, 0), QPointF(ed.ViewEnd, 0), kGridColour, 2);
}

void DrawSpline(EditorCanvas& strip, EditorCanvas& canvas, const EditorState& ed,
                const std::vector<WavePoint>& rows, bool markers)
{
    const int lastIndex = ed.LastIndex;
    // The spline's values are the drawing's own: InterpolateSpline fills all of 0..lastIndex.
    std::vector<std::int16_t> curve(static_cast<std::size_t>(lastIndex) + 1);
    InterpolateSpline(rows, lastIndex, curve);
    QPolygonF whole;
    whole.reserve(lastIndex + 1);
    for (int i = 0; i <= lastIndex; ++i) {
        whole << QPointF(i, curve[static_cast<std::size_t>(i)]);
    }
    strip.drawPolyline(whole, kCurveColour, 1);
    // On the canvas the segments that end inside the window.
    const int from = std::max(ed.ViewStart - 1, 0);
    const int to = std::min<int>(ed.ViewEnd, lastIndex);
    QPolygonF shown;
    for (int i = from; i <= to; ++i) {
        shown << QPointF(i, curve[static_cast<std::size_t>(i)]);
    }
    canvas.drawPolyline(shown, kCurveColour, 3);
    if (markers) {
        for (const WavePoint& r : rows) {
            if (ed.ViewStart <= r.adr && r.adr <= ed.ViewEnd) {
                canvas.drawDot(QPointF(r.adr, r.value), kDotColour, kDotWidth);
            }
        }
    }
}

void DrawPolyline(EditorCanvas& strip, EditorCanvas& canvas, const EditorState& ed,
                  const std::vector<WavePoint>& rows, bool markers)
{
    QPolygonF whole;
    whole.reserve(static_cast<qsizetype>(rows.size()));
    for (const WavePoint& r : rows) {
        whole << QPointF(r.adr, r.value);
    }
    strip.drawPolyline(whole, kCurveColour, 2);

    // On the canvas: the rows inside the window joined, with the segment that enters it from
    // the left and the one that leaves it to the right. A line that crosses the whole window
    // between two rows outside it is drawn as well.
    const CanvasRows shown = CanvasRowsFor(rows, ed.ViewStart, ed.ViewEnd);
    QPolygonF joined;
    for (std::size_t i = shown.joined.first; i < shown.joined.last; ++i) {
        joined << QPointF(rows[i].adr, rows[i].value);
    }
    canvas.drawPolyline(joined, kCurveColour, 3);
    if (markers) {
        for (std::size_t i = shown.inside.first; i < shown.inside.last; ++i) {
            canvas.drawDot(QPointF(rows[i].adr, rows[i].value), kDotColour, kDotWidth);
        }
    }
}

void DrawMarginFrame(EditorCanvas& canvas, const EditorState& ed)
{
    FillMargins(canvas, ed.ViewStart, ed.ViewEnd, ed.ViewMargin);
}

void DrawCrosshair(EditorCanvas& canvas, const EditorState& ed, QPointF at)
{
    canvas.drawLine(QPointF(at.x(), kMaxPointValue), QPointF(at.x(), -kMaxPointValue),
                    kCrosshairColour, 1);
    canvas.drawLine(QPointF(ed.ViewStart, at.y()), QPointF(ed.ViewEnd, at.y()), kCrosshairColour,
                    1);
}

void DrawZoomBand(EditorCanvas& strip, const EditorState& ed, double to)
{
    strip.fillBox(QPointF(ed.ZoomDragStart, -kMaxPointValue), QPointF(to, kMaxPointValue),
                  kBandColour);
}

void DrawPenBand(EditorCanvas& strip, EditorCanvas& canvas, double from, double to)
{
    for (EditorCanvas* c : {&strip, &canvas}) {
        c->setInverting(true);
        c->fillBox(QPointF(from, -kMaxPointValue), QPointF(to, kMaxPointValue), kFigureColour);
        c->setInverting(false);
    }
}

void DrawLineFigure(EditorCanvas& strip, EditorCanvas& canvas, const EditorState& ed,
                    std::span<const std::int16_t> memory, const PendingLineCoords& line)
{
    const auto memoryAt = [&](float x) {
        const auto a =
            static_cast<std::size_t>(std::clamp<double>(RoundHalfEven(x), 0.0, ed.LastIndex));
        return memory[a];
    };
    for (const auto& [c, width] : {std::pair{&canvas, 3}, std::pair{&strip, 1}}) {
        c->setInverting(true);
        c->drawLine(QPointF(line.X1, line.Y1), QPointF(line.X2, line.Y2), kFigureColour, width);
        if (line.X1 > 0.0F) {
            c->drawLine(QPointF(line.X1, memoryAt(line.X1)), QPointF(line.X1, line.Y1),
                        kFigureColour, width);
        }
        if (line.X2 < static_cast<float>(ed.LastIndex)) {
            c->drawLine(QPointF(line.X2, line.Y2), QPointF(line.X2, memoryAt(line.X2)),
                        kFigureColour, width);
        }
        c->setInverting(false);
    }
}

void EditorWindow::RedrawEditor()
{
    fitViewToMemory();
    PointReading reading;
    // A memory the file did not take goes in when the file can take it again.
    storeOnLook();
    // Else the program's memory is shown: it is the newer one.
    const bool programs = !editingSignal() && memoryOnlyInProgram(memory4k());
    {
        const BusyPointer busy;
        m_ed.CrosshairCleared = true;
        m_picture1->setScale(StripScale(m_ed.LastIndex));
        m_picture2->setScale(CanvasScale(m_ed.ViewStart, m_ed.ViewEnd, m_ed.ViewMargin));
        m_picture1->clear();
        m_picture2->clear();

        const QString path = currentDatabase();
        std::vector<WavePoint> rows;
        if (programs) {
            programMemoryRows(rows);
        } else if (!readRows(path, rows, &reading)) {
            // The canvases stay cleared; the editor goes on working.
            reportUnreadable(path);
            return;
        } else {
            takeMemoryRows(rows);
        }
        drawRows(rows);
        // The readout says what lies under the pointer now: the size or the window changed.
        showReadouts();
    }
    // Rows the drawing left out are told once, not at every redraw of the same file.
    if (reading.leftOut != m_leftOutHinted) {
        m_leftOutHinted = reading.leftOut;
        showReadingHint({0, reading.leftOut}, 0);
    }
    updateHarmonics();
    emit redrawn();
}

void EditorWindow::fitViewToMemory()
{
    EditorState& ed = m_ed;
    ed.LastIndex = LastIndexFor(memory4k());
    if (memory4k() && ed.ViewStart >= kArb4LastAddress) {
        ed.ViewStart = 1000;
        ed.ViewEnd = 2000;
    }
    // A window chosen in the 16K range may be wider than the 4K one, or lie beyond it.
    const ViewWindow inside = WindowInside({ed.ViewStart, ed.ViewEnd}, ed.LastIndex);
    ed.ViewStart = static_cast<std::int16_t>(inside.start);
    ed.ViewEnd = static_cast<std::int16_t>(inside.end);
    ed.ViewMargin = ViewMarginFor(ed.ViewStart, ed.ViewEnd);
}

void EditorWindow::takeMemoryRows(const std::vector<WavePoint>& rows)
{
    if (editingSignal() || OperationRunning()) {
        return;
    }
    AppState& app = App();
    const std::span<std::int16_t> points = memory4k() ? std::span<std::int16_t>(app.Arb4Points)
                                                      : std::span<std::int16_t>(app.Arb16Points);
    for (const WavePoint& r : rows) {
        if (r.adr >= 0 && r.adr < static_cast<int>(points.size())) {
            points[static_cast<std::size_t>(r.adr)] = static_cast<std::int16_t>(r.value);
        }
    }
}

void EditorWindow::drawRows(const std::vector<WavePoint>& rows)
{
    const EditorState& ed = m_ed;
    DrawScalesAndGrid(*m_picture1, *m_picture2, ed);
    if (editingSignal() && splineSelected() && DistinctAddressCount(rows) >= kSplinePoints) {
        DrawSpline(*m_picture1, *m_picture2, ed, rows, markerChecked());
    } else {
        DrawPolyline(*m_picture1, *m_picture2, ed, rows, markerChecked());
    }
    DrawMarginFrame(*m_picture2, ed);
    // The figures of the gestures in progress are drawn once more: they run on to the
    // release, and the next mouse move erases the line's.
    drawDragFigures();
}

void DrawPreview(EditorCanvas& canvas, int lastIndex, int first,
                 std::span<const std::int16_t> values)
{
    const int last = first + std::max<int>(static_cast<int>(values.size()) - 1, 1);
    const std::int16_t margin = ViewMarginFor(first, last);
    canvas.setScale(CanvasScale(first, last, margin));
    canvas.clear();
    const int middle = MiddleGridLine(lastIndex);
    for (const int i : GridLines(lastIndex)) {
        if (first <= i && i <= last) {
            canvas.drawLine(QPointF(i, -kMaxPointValue), QPointF(i, kMaxPointValue), kGridColour,
                            i == middle ? 2 : 1);
        }
    }
    canvas.drawLine(QPointF(first, 0), QPointF(last, 0), kGridColour, 2);
    QPolygonF curve;
    curve.reserve(static_cast<qsizetype>(values.size()));
    for (std::size_t k = 0; k < values.size(); ++k) {
        curve << QPointF(first + static_cast<int>(k), values[k]);
    }
    canvas.drawPolyline(curve, kCurveColour, 3);
    FillMargins(canvas, first, last, margin);
}
