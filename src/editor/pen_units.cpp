// SPDX-License-Identifier: MIT
// The pens on the canvas, one unit each: what a press starts, what a move with the button
// held carries on, and what the release ends. The writes are the host's.
#include "editor/pen_units.h"

#include "core/busy.h"
#include "core/numbers.h"
#include "editor/editor_canvas.h"
#include "editor/editor_drawing.h"
#include "editor_model/pen_guidance.h"
#include "editor_model/point_limits.h"

#include <QLineF>
#include <QSizeF>

#include <algorithm>

void PenUnit::follow(QPointF, bool)
{
}

bool PenUnit::dragTo(QPointF)
{
    return false;
}

bool PenUnit::release(QPointF)
{
    return false;
}

bool PenUnit::releaseMissed(QPointF)
{
    return false;
}

void PenUnit::drawFigure()
{
}

bool PenUnit::giveUp(bool)
{
    return false;
}

namespace {
int Rounded(double v)
{
    return static_cast<int>(RoundHalfEven(v));
}

// "Set Point/Line": on the memory a line from one click to the next, or dragged from the
// press to the release; on the signal a construction point at the click.
class LinePen final : public PenUnit
{
public:
    using PenUnit::PenUnit;

    void press(QPointF at) override
    {
        EditorState& ed = state();
        if (at.x() < 0.0 || at.x() > ed.LastIndex) {
            return;
        }
        // The mouse writes what the typed entry may: -2047..+2047.
        const double y = std::clamp(at.y(), -1.0 * kMaxPointValue, 1.0 * kMaxPointValue);
        if (host().penOnSignal()) {
            host().setSignalPoint(Rounded(at.x()), Rounded(y));
            return;
        }
        if (!ed.LinePending) {
            ed.LinePending = true;
            ed.PendingLine = {static_cast<float>(at.x()), static_cast<float>(y), -1.0F, 0.0F};
            // Released after a drag, the line ends where the button comes up.
            m_drag = {true, at, false};
            host().penGuidanceChanged();
            return;
        }
        finish(QPointF(at.x(), y));
    }

    void follow(QPointF at, bool leftHeld) override
    {
        if (m_drag.armed && !m_drag.moved && leftHeld) {
            const EditorCanvas& canvas = host().penCanvas();
            const QSizeF size(canvas.size());
            const QLineF drag(canvas.scale().toPixels(m_drag.from, size),
                              canvas.scale().toPixels(at, size));
            m_drag.moved = drag.length() > kLineDragPixels;
        }
        EditorState& ed = state();
        if (!ed.LinePending) {
            return;
        }
        const QPointF held = ClampToCanvas(at, ed.ViewStart, ed.ViewEnd);
        if (ed.PendingLine.X2 >= 0.0F) {
            drawLine(); // erases the one at the old end
        }
        ed.PendingLine.X2 = static_cast<float>(held.x());
        ed.PendingLine.Y2 = static_cast<float>(held.y());
        drawLine();
    }

    bool release(QPointF at) override
    {
        const bool dragged = m_drag.armed && m_drag.moved;
        m_drag = {};
        EditorState& ed = state();
        if (!dragged || !ed.LinePending || host().penOnSignal() ||
            host().chosenPen() != Pen::SetPointLine) {
            return false; // a click: the line waits for its second click
        }
        // Where the figure's end was drawn last: the position held to the window and range.
        finish(ClampToCanvas(at, ed.ViewStart, ed.ViewEnd));
        return true;
    }

    void drawFigure() override
    {
        // Drawn once more, so that the next mouse move erases it.
        const EditorState& ed = state();
        if (ed.LinePending && ed.PendingLine.X2 >= 0.0F) {
            drawLine();
        }
    }

    bool giveUp(bool eraseNow) override
    {
        m_drag = {};
        EditorState& ed = state();
        if (!ed.LinePending) {
            return false;
        }
        if (eraseNow && ed.PendingLine.X2 >= 0.0F) {
            drawLine(); // drawn inverting: a second drawing takes it away
        } else {
            host().penRedraw();
        }
        ed.LinePending = false;
        return true;
    }

private:
    void drawLine()
    {
        const EditorState& ed = state();
        DrawLineFigure(host().stripCanvas(), host().penCanvas(), ed, host().shownMemory(),
                       ed.PendingLine);
    }

    void finish(QPointF end)
    {
        EditorState& ed = state();
        ed.LinePending = false;
        m_drag = {};
        PendingLineCoords& l = ed.PendingLine;
        const PenLine line = LineBetweenClicks(QPointF(l.X1, l.Y1), end);
        if (l.X1 > end.x()) {
            l.X2 = l.X1;
            l.Y2 = l.Y1;
            l.X1 = static_cast<float>(end.x());
            l.Y1 = static_cast<float>(end.y());
        } else {
            l.X2 = static_cast<float>(end.x());
            l.Y2 = static_cast<float>(end.y());
        }
        host().penGuidanceChanged();
        host().writeLine(line);
    }

    // The press that started a line, while its button is held.
    struct Drag
    {
        bool armed = false;
        QPointF from;       // canvas units
        bool moved = false; // further than kLineDragPixels from the press
    };
    Drag m_drag;
};

// "Delete": a memory value set to 0, or the signal's point nearest to the click removed;
// the two ends stay.
class DeletePen final : public PenUnit
{
public:
    using PenUnit::PenUnit;

    void press(QPointF at) override
    {
        const int x = Rounded(at.x());
        if (x < 1 || x >= state().LastIndex) {
            return;
        }
        if (host().penOnSignal()) {
            host().deleteNearestPoint(x);
        } else {
            host().setMemoryValue(x, 0, kDeletePointStep);
        }
    }
};

// "Copy": the addresses dragged over go into CopyBuffer at the release, in the order they
// were dragged. The memory only.
class CopyPen final : public PenUnit
{
public:
    using PenUnit::PenUnit;

    void press(QPointF at) override
    {
        if (host().penOnSignal()) {
            return;
        }
        // The drag runs from the press to the release, whatever is redrawn between.
        EditorState& ed = state();
        ed.CopySelecting = true;
        ed.CopyDragStart = static_cast<std::int16_t>(heldAddress(at));
        ed.CopyDragEnd = -1;
    }

    bool dragTo(QPointF at) override
    {
        if (host().penOnSignal()) {
            return false;
        }
        // A drag has its own range, so one too short to copy leaves the last completed copy
        // as it was.
        EditorState& ed = state();
        if (!ed.CopySelecting) {
            return true;
        }
        if (ed.CopyDragEnd != -1) {
            drawFigure(); // erases the band at its old end
        }
        ed.CopyDragEnd = static_cast<std::int16_t>(heldAddress(at));
        drawFigure();
        return true;
    }

    bool release(QPointF at) override
    {
        EditorState& ed = state();
        if (!ed.CopySelecting) {
            return false;
        }
        ed.CopySelecting = false;
        ed.CopyDragEnd = static_cast<std::int16_t>(heldAddress(at));
        const std::span<const std::int16_t> memory = host().shownMemory();
        const std::vector<int> taken =
            CopyAddresses(ed.CopyDragStart, ed.CopyDragEnd, static_cast<int>(memory.size()));
        if (taken.empty()) {
            // Too short: nothing copied, the band stays until the next redraw, and the last
            // completed copy stays the one to paste.
            return true;
        }
        const BusyPointer busy;
        CopiedPiece& copy = host().penCopy();
        copy.CopyStart = ed.CopyDragStart;
        copy.CopyEnd = ed.CopyDragEnd;
        for (std::size_t k = 0; k < taken.size(); ++k) {
            copy.CopyBuffer[k] = memory[static_cast<std::size_t>(taken[k])];
        }
        host().penRedraw();
        host().penGuidanceChanged();
        host().penReport(CopiedText(copy.CopyStart, copy.CopyEnd));
        return true;
    }

    bool releaseMissed(QPointF at) override { return release(at); }

    void drawFigure() override
    {
        const EditorState& ed = state();
        if (ed.CopySelecting && ed.CopyDragEnd != -1) {
            DrawPenBand(host().stripCanvas(), host().penCanvas(), ed.CopyDragStart, ed.CopyDragEnd);
        }
    }

private:
    int heldAddress(QPointF at)
    {
        const EditorState& ed = state();
        return Rounded(ClampToCanvas(at, ed.ViewStart, ed.ViewEnd).x());
    }
};

// "Paste": a box as wide as the copied range follows the drag; at the release CopyBuffer is
// written there.
class PastePen final : public PenUnit
{
public:
    using PenUnit::PenUnit;

    void press(QPointF at) override
    {
        const CopiedPiece& copy = host().penCopy();
        if (copy.CopyEnd == copy.CopyStart) {
            return; // nothing copied
        }
        state().PasteMoving = false;
        moveBox(at);
    }

    bool dragTo(QPointF at) override
    {
        if (state().PasteMoving) {
            moveBox(at);
        }
        return true;
    }

    bool release(QPointF) override
    {
        EditorState& ed = state();
        if (!ed.PasteMoving) {
            return false;
        }
        ed.PasteMoving = false;
        host().writePaste();
        return true;
    }

    bool releaseMissed(QPointF at) override { return release(at); }

    void drawFigure() override
    {
        const EditorState& ed = state();
        if (ed.PasteMoving) {
            const CopiedPiece& copy = host().penCopy();
            const int width = std::abs(copy.CopyEnd - copy.CopyStart);
            DrawPenBand(host().stripCanvas(), host().penCanvas(), ed.PastePosition,
                        ed.PastePosition + width);
        }
    }

private:
    void moveBox(QPointF at)
    {
        EditorState& ed = state();
        drawFigure(); // erases it at its old place
        const QPointF held = ClampToCanvas(at, ed.ViewStart, ed.ViewEnd);
        ed.PastePosition = static_cast<std::int16_t>(Rounded(held.x()));
        ed.PasteMoving = true;
        drawFigure();
    }
};
} // namespace

PenUnits MakePenUnits(PenHost& host)
{
    PenUnits units;
    units[OptionIndex(Pen::SetPointLine)] = std::make_unique<LinePen>(host);
    units[OptionIndex(Pen::Delete)] = std::make_unique<DeletePen>(host);
    units[OptionIndex(Pen::Copy)] = std::make_unique<CopyPen>(host);
    units[OptionIndex(Pen::Paste)] = std::make_unique<PastePen>(host);
    return units;
}
