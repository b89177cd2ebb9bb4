// SPDX-License-Identifier: MIT
#pragma once

#include "editor/editor_state.h"
#include "editor_model/interpolation.h"

#include <QColor>
#include <QPointF>

#include <cstdint>
#include <span>
#include <vector>

class EditorCanvas;

// The backgrounds of the overview strip (Picture1) and the canvas (Picture2).
inline const QColor kStripBackground{255, 192, 128};  // light orange (255, 192, 128): the strip
inline const QColor kCanvasBackground{255, 255, 128}; // light yellow (255, 255, 128): the canvas

// The steps of RedrawEditor, in this order on cleared canvases. Each draws over the strip
// and the canvas from the editor's state and the rows (address order); none writes state.
void DrawScalesAndGrid(EditorCanvas& strip, EditorCanvas& canvas, const EditorState& ed);
// The spline through the rows.
void DrawSpline(EditorCanvas& strip, EditorCanvas& canvas, const EditorState& ed,
                const std::vector<WavePoint>& rows, bool markers);
void DrawPolyline(EditorCanvas& strip, EditorCanvas& canvas, const EditorState& ed,
                  const std::vector<WavePoint>& rows, bool markers);
void DrawMarginFrame(EditorCanvas& canvas, const EditorState& ed);

// The inverting figures: drawn a second time at the same place, each one vanishes.
void DrawCrosshair(EditorCanvas& canvas, const EditorState& ed, QPointF at);
// The strip's band of the addresses the canvas is to show, from where the drag began.
void DrawZoomBand(EditorCanvas& strip, const EditorState& ed, double to);
// The band of a copy or a paste, on both canvases.
void DrawPenBand(EditorCanvas& strip, EditorCanvas& canvas, double from, double to);
// A line of the Set Point/Line pen with its drop lines to the memory's values at its ends.
void DrawLineFigure(EditorCanvas& strip, EditorCanvas& canvas, const EditorState& ed,
                    std::span<const std::int16_t> memory, const PendingLineCoords& line);

// A waveform that is not yet in the table, drawn as the canvas draws the shown window: the
// grid lines of the memory that fall inside, the zero line, the curve, the margin frame.
// `values` belong to the addresses first, first + 1, ...
void DrawPreview(EditorCanvas& canvas, int lastIndex, int first,
                 std::span<const std::int16_t> values);
