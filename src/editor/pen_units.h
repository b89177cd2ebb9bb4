// SPDX-License-Identifier: MIT
#pragma once

#include "editor/editor_state.h"
#include "editor_model/editor_geometry.h"
#include "editor_model/editor_modes.h"

#include <QPointF>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <span>

class EditorCanvas;

// What a pen reaches of the editor: its state and canvases, and the writes into the table
// it works on (each one step of the undo history, followed by its redraw).
class PenHost
{
public:
    virtual ~PenHost() = default;

    virtual EditorState& penState() = 0;
    virtual CopiedPiece& penCopy() = 0;
    virtual bool penOnSignal() const = 0;
    virtual Pen chosenPen() const = 0;
    virtual EditorCanvas& stripCanvas() = 0;
    virtual EditorCanvas& penCanvas() = 0;
    // The program's point array of the checked size.
    virtual std::span<const std::int16_t> shownMemory() const = 0;

    // The writes: each into Data1's table.
    virtual void writeLine(const PenLine& line) = 0;
    virtual void setMemoryValue(int adr, int value, const QString& step) = 0;
    virtual void setSignalPoint(int adr, int value) = 0;
    virtual void deleteNearestPoint(int adr) = 0;
    // CopyBuffer written at PastePosition.
    virtual void writePaste() = 0;

    virtual void penGuidanceChanged() = 0;
    virtual void penReport(const QString& text) = 0;
    virtual void penRedraw() = 0;
};

// One pen on the canvas (Picture2), as a drag item: the press of the left button, the moves
// while it is held, and its release. Picture2_MouseDown, _MouseMove and _MouseUp only hand
// the mouse to the units; a new pen is one more unit in MakePenUnits. Places are in user
// units as the canvas maps the pointer, not yet held to the shown window.
class PenUnit
{
public:
    explicit PenUnit(PenHost& host) : m_host(host) {}
    virtual ~PenUnit() = default;
    PenUnit(const PenUnit&) = delete;
    PenUnit& operator=(const PenUnit&) = delete;

    // The left button went down with this pen chosen.
    virtual void press(QPointF at) = 0;
    // The pointer moved over the canvas, whichever pen is chosen: a figure that follows the
    // pointer follows it.
    virtual void follow(QPointF at, bool leftHeld);
    // A move with the left button held while this pen is chosen: false where the pen takes
    // no drag, so that the move counts as one without the button.
    virtual bool dragTo(QPointF at);
    // The left button came up: ends this pen's drag; false where none ran (a release without
    // a press does nothing).
    virtual bool release(QPointF at);
    // The release came outside the canvas, and this is the first move over it without the
    // button: a drag that ends at its release ends here.
    virtual bool releaseMissed(QPointF at);
    // The redraw cleared the canvases: the figure of a gesture in progress once more.
    virtual void drawFigure();
    // A gesture still waiting for its end is given up (the mode, the file, the size or the
    // pen changed); with `eraseNow` its figure is taken off the canvases at once, else by the
    // redraw it asks for. False where none waited.
    virtual bool giveUp(bool eraseNow);

protected:
    PenHost& host() { return m_host; }
    EditorState& state() { return m_host.penState(); }

private:
    PenHost& m_host;
};

// The units in the order of the pen options (Pen's values).
using PenUnits = std::array<std::unique_ptr<PenUnit>, 4>;
PenUnits MakePenUnits(PenHost& host);

// The names of the steps the pens' writes make in the undo history.
inline const QString kSetPointStep = QStringLiteral("Set Point");
inline const QString kDeletePointStep = QStringLiteral("Delete Point");

// The line pen's press that started a line, while its button is held: a move beyond this
// many pixels and the release draw the line in one go.
inline constexpr double kLineDragPixels = 4.0;
