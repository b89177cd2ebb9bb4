// SPDX-License-Identifier: MIT
// The pens and the point entry: the mouse on the strip and the canvas, the writes of each
// pen, the address and value boxes, and fitting the copied range to a signal.
#include "editor/editor_window.h"

#include "core/app_state.h"
#include "core/busy.h"
#include "core/file_name.h"
#include "core/numbers.h"
#include "editor/editor_canvas.h"
#include "editor/editor_drawing.h"
#include "editor/point_entry.h"
#include "editor_model/pen_guidance.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

void EditorWindow::Picture1_MouseDown(Qt::MouseButtons button, Qt::KeyboardModifiers, QPointF xy)
{
    if ((button & Qt::LeftButton) == 0) {
        return;
    }
    // The selection starts where the button went down, not at the first move.
    EditorState& ed = App().Editor;
    ed.ZoomDragActive = true;
    ed.ZoomDragStart = StripAddress(xy.x(), ed.LastIndex);
    ed.ZoomDragEnd = -1;
}

void EditorWindow::Picture1_MouseMove(Qt::MouseButtons button, Qt::KeyboardModifiers, QPointF xy)
{
    EditorState& ed = App().Editor;
    const std::int16_t x = StripAddress(xy.x(), ed.LastIndex);
    if ((button & Qt::LeftButton) != 0) {
        if (!ed.ZoomDragActive) {
            return; // the press went elsewhere
        }
        m_picture1->setInverting(true);
        if (ed.ZoomDragEnd != -1) {
            DrawZoomBand(*m_picture1, ed, ed.ZoomDragEnd);
        }
        ed.ZoomDragEnd = x;
        DrawZoomBand(*m_picture1, ed, ed.ZoomDragEnd);
        m_picture1->setInverting(false);
        return;
    }
    if (ed.ZoomDragActive) {
        finishZoomDrag(x); // the release went elsewhere
    }
}

void EditorWindow::Picture1_MouseUp(Qt::MouseButtons button, Qt::KeyboardModifiers, QPointF xy)
{
    const EditorState& ed = App().Editor;
    if ((button & Qt::LeftButton) != 0 && ed.ZoomDragActive) {
        finishZoomDrag(StripAddress(xy.x(), ed.LastIndex));
    }
}

void EditorWindow::finishZoomDrag(int x)
{
    EditorState& ed = App().Editor;
    m_picture1->setInverting(false);
    ed.ZoomDragActive = false;
    ed.ZoomDragEnd = static_cast<std::int16_t>(x);
    const ViewWindow w = WindowFromDrag(ed.ZoomDragStart, ed.ZoomDragEnd, ed.LastIndex);
    ed.ViewStart = static_cast<std::int16_t>(w.start);
    ed.ViewEnd = static_cast<std::int16_t>(w.end);
    ed.RedrawPending = true;
    reportEdit(QStringLiteral("Addresses %1..%2 shown").arg(w.start).arg(w.end));
}

void EditorWindow::Picture2_MouseMove(Qt::MouseButtons button, Qt::KeyboardModifiers, QPointF xy)
{
    EditorState& ed = App().Editor;
    if (m_lineDrag.armed && !m_lineDrag.moved && (button & Qt::LeftButton) != 0) {
        const QSizeF size(m_picture2->size());
        const QLineF drag(m_picture2->scale().toPixels(m_lineDrag.from, size),
                          m_picture2->scale().toPixels(xy, size));
        m_lineDrag.moved = drag.length() > kLineDragPixels;
    }
    m_readoutPixel = m_picture2->scale().toPixels(xy, QSizeF(m_picture2->size()));
    xy = ClampToCanvas(xy, ed.ViewStart, ed.ViewEnd);
    showReadouts();

    m_picture2->setInverting(true);
    if (!ed.CrosshairCleared) {
        // Erased at exactly the position it was drawn at: a mouse position lies on a pixel's
        // edge, where a position kept in single precision may round to the next pixel.
        DrawCrosshair(*m_picture2, ed, m_crosshairAt);
    }
    m_crosshairAt = xy;
    DrawCrosshair(*m_picture2, ed, m_crosshairAt);
    ed.CrosshairX = static_cast<float>(xy.x());
    ed.CrosshairY = static_cast<float>(xy.y());
    ed.CrosshairCleared = false;
    m_picture2->setInverting(false);

    const Pen pen = this->pen();
    const bool left = (button & Qt::LeftButton) != 0;
    const int x = static_cast<int>(RoundHalfEven(xy.x()));
    if (ed.LinePending) {
        if (ed.PendingLine.X2 >= 0.0F) {
            drawPendingFigure(); // erases the one at the old end
        }
        ed.PendingLine.X2 = static_cast<float>(xy.x());
        ed.PendingLine.Y2 = static_cast<float>(xy.y());
        drawPendingFigure();
    }
    const auto band = [this](double from, double to) {
        DrawPenBand(*m_picture1, *m_picture2, from, to);
    };
    if (!editingSignal() && pen == Pen::Copy && left) {
        // The press started the drag; a drag has its own range, so one too short to copy
        // leaves the last completed copy as it was.
        if (!ed.CopySelecting) {
            return;
        }
        if (ed.CopyDragEnd != -1) {
            band(ed.CopyDragStart, ed.CopyDragEnd);
        }
        ed.CopyDragEnd = static_cast<std::int16_t>(x);
        band(ed.CopyDragStart, ed.CopyDragEnd);
        return;
    }
    if (pen == Pen::Paste && left) {
        if (ed.PasteMoving) {
            movePasteBox(x);
        }
        return;
    }
    // The release went elsewhere: the first move without the button ends the drag.
    if (ed.PasteMoving) {
        completePaste();
    } else if (ed.CopySelecting) {
        completeCopy(xy.x());
    }
}

void EditorWindow::showReadouts()
{
    if (!m_readoutPixel) {
        return; // the pointer has not been over the canvas yet
    }
    const EditorState& ed = App().Editor;
    const QPointF at = ClampToCanvas(m_picture2->userAt(*m_readoutPixel), ed.ViewStart, ed.ViewEnd);
    const Readouts r = ReadoutsFor(at, ed.LastIndex, DecimalSeparator());
    m_corint[0]->setText(r.address);
    m_corint[1]->setText(r.value);
    m_corper[0]->setText(r.addressPercent);
    m_corper[1]->setText(r.valuePercent);
}

void EditorWindow::Picture2_MouseDown(Qt::MouseButtons button, Qt::KeyboardModifiers, QPointF xy)
{
    EditorState& ed = App().Editor;
    m_unreadableReported.clear();
    if ((button & Qt::RightButton) != 0) {
        moveWindow(xy.x());
        return;
    }
    if ((button & Qt::LeftButton) == 0) {
        return;
    }
    // The mouse writes what the typed entry may: -2047..+2047.
    const double y = std::clamp(xy.y(), -1.0 * kMaxPointValue, 1.0 * kMaxPointValue);
    const int x = static_cast<int>(RoundHalfEven(xy.x()));
    const Pen pen = this->pen();
    const bool inRange = xy.x() >= 0.0 && xy.x() <= ed.LastIndex;
    if (pen == Pen::SetPointLine && inRange && !editingSignal()) {
        if (!ed.LinePending) {
            ed.LinePending = true;
            ed.PendingLine = {static_cast<float>(xy.x()), static_cast<float>(y), -1.0F, 0.0F};
            // Released after a drag, the line ends where the button comes up.
            m_lineDrag = {true, xy, false};
            updateGuidance();
            return;
        }
        finishLine(QPointF(xy.x(), y));
        return;
    }
    if (pen == Pen::SetPointLine && inRange && editingSignal()) {
        setSignalPoint(x, static_cast<int>(RoundHalfEven(y)));
        return;
    }
    if (pen == Pen::Delete && x >= 1 && x < ed.LastIndex) {
        if (editingSignal()) {
            deleteNearestPoint(x);
        } else {
            setMemoryValue(x, 0, kDeletePointStep);
        }
    }
    // Copy and paste drags run from the press to the release, whatever is redrawn between.
    const int at = static_cast<int>(RoundHalfEven(ClampToCanvas(xy, ed.ViewStart, ed.ViewEnd).x()));
    if (pen == Pen::Copy && !editingSignal()) {
        ed.CopySelecting = true;
        ed.CopyDragStart = static_cast<std::int16_t>(at);
        ed.CopyDragEnd = -1;
    } else if (pen == Pen::Paste && ed.CopyEnd != ed.CopyStart) {
        ed.PasteMoving = false;
        movePasteBox(at);
    }
}

void EditorWindow::movePasteBox(int x)
{
    EditorState& ed = App().Editor;
    const auto box = [this, &ed] {
        const int width = std::abs(ed.CopyEnd - ed.CopyStart);
        DrawPenBand(*m_picture1, *m_picture2, ed.PastePosition, ed.PastePosition + width);
    };
    if (ed.PasteMoving) {
        box(); // erases it at its old place
    }
    ed.PastePosition = static_cast<std::int16_t>(x);
    ed.PasteMoving = true;
    box();
}

void EditorWindow::drawDragFigures()
{
    const EditorState& ed = App().Editor;
    if (ed.PasteMoving) {
        const int width = std::abs(ed.CopyEnd - ed.CopyStart);
        DrawPenBand(*m_picture1, *m_picture2, ed.PastePosition, ed.PastePosition + width);
    }
    if (ed.CopySelecting && ed.CopyDragEnd != -1) {
        DrawPenBand(*m_picture1, *m_picture2, ed.CopyDragStart, ed.CopyDragEnd);
    }
    if (ed.ZoomDragActive && ed.ZoomDragEnd != -1) {
        m_picture1->setInverting(true);
        DrawZoomBand(*m_picture1, ed, ed.ZoomDragEnd);
        m_picture1->setInverting(false);
    }
}

void EditorWindow::Picture2_MouseUp(Qt::MouseButtons button, Qt::KeyboardModifiers, QPointF xy)
{
    if ((button & Qt::LeftButton) == 0) {
        return;
    }
    const bool dragged = m_lineDrag.armed && m_lineDrag.moved;
    m_lineDrag = {};
    const EditorState& ed = App().Editor;
    if (ed.PasteMoving) {
        completePaste();
        return;
    }
    if (ed.CopySelecting) {
        completeCopy(ClampToCanvas(xy, ed.ViewStart, ed.ViewEnd).x());
        return;
    }
    if (!dragged || !ed.LinePending || editingSignal() || pen() != Pen::SetPointLine) {
        return; // a click: the line waits for its second click
    }
    // Where the figure's end was drawn last: the position held to the window and the range.
    finishLine(ClampToCanvas(xy, ed.ViewStart, ed.ViewEnd));
}

void EditorWindow::finishLine(QPointF end)
{
    EditorState& ed = App().Editor;
    ed.LinePending = false;
    m_lineDrag = {};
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
    updateGuidance();
    writeLine(line);
}

void EditorWindow::writeLine(const PenLine& line)
{
    const int from = line.from;
    const int to = std::min(line.to, lastWritableAddress());
    if (!m_data1.find(from)) {
        return; // the figure stays until the next redraw
    }
    const BusyPointer busy;
    const bool written = recordEdit(QStringLiteral("Line"), [&] {
        if (!beginWrite()) {
            return false;
        }
        const bool ok =
            line.to == line.from
                ? m_data1.writeValue(line.valueAt(from))
                : m_data1.writeValues(from, to, [&line](int a) { return line.valueAt(a); });
        return endWrite(ok);
    });
    if (!written) {
        // The canvas shows the file, not the line's figure; the failure has been told.
        m_unreadableReported = currentDatabase();
        RedrawEditor();
        return;
    }
    RedrawEditor(); // Data1 holds what it wrote: no need to read it again
    reportEdit(line.to == line.from ? PointSetText(from, line.valueAt(from))
                                    : LineWrittenText(from, to));
}

void EditorWindow::setMemoryValue(int adr, int value, const QString& step)
{
    if (!m_data1.find(adr)) {
        return; // no record there: nothing changes
    }
    if (recordEdit(step, [&] { return beginWrite() && endWrite(m_data1.writeValue(value)); })) {
        RedrawEditor();
        reportEdit(PointSetText(adr, value));
    }
}

void EditorWindow::setSignalPoint(int adr, int value)
{
    if (m_data1.recordset() == nullptr) {
        return;
    }
    if (recordEdit(kSetPointStep,
                   [&] { return beginWrite() && endWrite(m_data1.setPoint(adr, value)); })) {
        RedrawEditor();
        reportEdit(PointSetText(adr, value));
    }
}

bool EditorWindow::findNearestPoint(int adr)
{
    return m_data1.findNearest(adr);
}

void EditorWindow::deleteNearestPoint(int adr)
{
    if (!findNearestPoint(adr)) {
        return;
    }
    const int found = m_data1.recordset()->value(QStringLiteral("Adr")).toInt();
    if (recordEdit(kDeletePointStep,
                   [this] { return beginWrite() && endWrite(m_data1.deleteCurrent()); })) {
        RedrawEditor();
        reportEdit(PointDeletedText(found));
    }
}

void EditorWindow::moveWindow(double x)
{
    EditorState& ed = App().Editor;
    const RightClickResult r =
        WindowAfterRightClick({ed.ViewStart, ed.ViewEnd}, ed.ViewMargin, x, ed.LastIndex);
    if (!r.moved) {
        abandonPendingLine(false); // the redraw below takes its figure away
        if (editingSignal()) {
            findNearestPoint(static_cast<int>(RoundHalfEven(x)));
        }
    }
    ed.ViewStart = static_cast<std::int16_t>(r.window.start);
    ed.ViewEnd = static_cast<std::int16_t>(r.window.end);
    RedrawEditor();
    if (r.moved) {
        reportEdit(QStringLiteral("Addresses %1..%2 shown").arg(ed.ViewStart).arg(ed.ViewEnd));
    }
}

void EditorWindow::completeCopy(double x)
{
    EditorState& ed = App().Editor;
    ed.CopySelecting = false;
    ed.CopyDragEnd = static_cast<std::int16_t>(RoundHalfEven(x));
    const std::span<std::int16_t> memory = memoryPoints();
    const std::vector<int> taken =
        CopyAddresses(ed.CopyDragStart, ed.CopyDragEnd, static_cast<int>(memory.size()));
    if (taken.empty()) {
        // Too short: nothing copied, the band stays until the next redraw, and the last
        // completed copy stays the one to paste.
        return;
    }
    const BusyPointer busy;
    ed.CopyStart = ed.CopyDragStart;
    ed.CopyEnd = ed.CopyDragEnd;
    for (std::size_t k = 0; k < taken.size(); ++k) {
        ed.CopyBuffer[k] = memory[static_cast<std::size_t>(taken[k])];
    }
    ed.RedrawPending = true;
    updateGuidance();
    reportEdit(CopiedText(ed.CopyStart, ed.CopyEnd));
}

void EditorWindow::completePaste()
{
    EditorState& ed = App().Editor;
    ed.PasteMoving = false;
    if (m_data1.recordset() == nullptr) {
        return;
    }
    const BusyPointer busy;
    int pasted = 0;
    const bool written = recordEdit(QStringLiteral("Paste"), [&] {
        if (!beginWrite()) {
            return false;
        }
        bool ok = true;
        for (const auto& [k, a] :
             PasteTargets(ed.PastePosition, ed.CopyStart, ed.CopyEnd, lastWritableAddress())) {
            if (!ok) {
                break;
            }
            ok = m_data1.placePoint(a, ed.CopyBuffer[static_cast<std::size_t>(k)]);
            ++pasted;
        }
        return endWrite(ok);
    });
    if (written) {
        reportEdit(PastedText(pasted, ed.PastePosition));
    }
    if (!editingSignal()) {
        mirrorData1(); // the redraw comes later; what reads the arrays meanwhile sees the paste
    }
    ed.RedrawPending = true;
}

bool EditorWindow::eventFilter(QObject* watched, QEvent* event)
{
    guidanceEvent(watched, event);
    if (event->type() == QEvent::ShortcutOverride &&
        (watched == m_text1[kAddressBox] || watched == m_text1[kValueBox])) {
        // Undo and redo keys undo the editor's steps, not the typing in a box: the box
        // does not take them, and the "&Edit" menu's shortcuts run.
        const QKeyCombination key = static_cast<QKeyEvent*>(event)->keyCombination();
        const QList<QKeySequence> history = m_mnuundo->shortcuts() + m_mnuredo->shortcuts();
        if (std::any_of(history.begin(), history.end(),
                        [key](const QKeySequence& s) { return s.count() == 1 && s[0] == key; })) {
            return true;
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (watched != m_text1[static_cast<std::size_t>(i)] || event->type() != QEvent::KeyPress) {
            continue;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            return !Text1_KeyPress(i, QChar(13));
        }
        const QString text = key->text();
        // Typed characters are filtered; shortcuts and moving keys pass.
        if (text.isEmpty() || (key->modifiers() & Qt::ControlModifier) != 0 ||
            text.at(0).unicode() < 32) {
            return false;
        }
        return !Text1_KeyPress(i, text.at(0));
    }
    return QMainWindow::eventFilter(watched, event);
}

bool EditorWindow::Text1_KeyPress(int index, QChar key)
{
    if (key == QChar(13)) {
        EditorState& ed = App().Editor;
        QLineEdit* address = m_text1[kAddressBox];
        QLineEdit* value = m_text1[kValueBox];
        // A box without a number to read goes back to its text before the edit.
        const auto number = [this](int box) {
            const auto i = static_cast<std::size_t>(box);
            const std::optional<int> n = LeadingWholeNumber(m_text1[i]->text());
            if (n) {
                m_entryConfirmed[i] = m_text1[i]->text();
            } else {
                m_entryFilter[i]->setProgramText(m_text1[i], m_entryConfirmed[i]);
            }
            return n;
        };
        const auto show = [this, address](QLineEdit* box, int n) {
            const auto i = static_cast<std::size_t>(box == address ? kAddressBox : kValueBox);
            m_entryConfirmed[i] = n >= 0 ? u' ' + QString::number(n) : QString::number(n);
            m_entryFilter[i]->setProgramText(box, m_entryConfirmed[i]);
        };
        if (index == kAddressBox) {
            const int a = number(kAddressBox).value_or(0);
            if (a < 0) {
                show(address, 0);
            } else if (a > ed.LastIndex) {
                show(address, ed.LastIndex);
            }
            value->setFocus(Qt::OtherFocusReason);
        } else {
            const std::optional<int> typed = number(kValueBox);
            const std::optional<int> typedAddress = number(kAddressBox);
            if (!typed || !typedAddress) {
                address->setFocus(Qt::OtherFocusReason);
                return false; // nothing to write
            }
            int v = *typed;
            if (v < -kMaxPointValue) {
                v = -kMaxPointValue;
                show(value, v);
            } else if (v > kMaxPointValue) {
                v = kMaxPointValue;
                show(value, v);
            }
            int a = *typedAddress;
            if (m_data1.find(a)) {
                if (!editingSignal()) {
                    setMemoryValue(a, v);
                } else if (recordEdit(kDeletePointStep, [this] {
                               return beginWrite() && endWrite(m_data1.deleteCurrent());
                           })) {
                    RedrawEditor();
                    reportEdit(PointDeletedText(a));
                }
            } else if (m_data1.recordset() != nullptr) {
                // No record there: the memory takes the value at the nearest of its own
                // addresses; the signal gets a point there.
                a = std::clamp(a, 0, lastWritableAddress());
                show(address, a);
                if (editingSignal()) {
                    setSignalPoint(a, v);
                } else {
                    setMemoryValue(a, v);
                }
            }
            address->setFocus(Qt::OtherFocusReason);
        }
        return false;
    }
    return key.isDigit() || key == u'-' || key == QChar(8);
}

void EditorWindow::opFit_Click()
{
    AppState& app = App();
    EditorState& ed = app.Editor;
    const int d = ed.CopyEnd - ed.CopyStart;
    if (d == 0 || !chooseConstructionFile()) {
        selectPen(Pen::Copy);
        return;
    }
    const BusyPointer busy;
    const int n = std::abs(d);
    const int last = ed.LastIndex;
    const QString path = TrimmedFileName(app.ConstructionFileName);
    const auto copied =
        std::span<const std::int16_t>(ed.CopyBuffer).first(static_cast<std::size_t>(n) + 1);
    std::vector<WaveformRow> rows;
    rows.reserve(static_cast<std::size_t>(std::min(n, last)) + 1);
    for (const WavePoint& p : FitPoints(copied, last)) {
        rows.push_back({p.adr, p.value});
    }
    const bool ok = recordEdit(QStringLiteral("Fit"), path, memory4k(),
                               [&] { return WaveformTable::rewrite(path, memory4k(), rows); });
    if (!ok) {
        // Data1 stays on the file of the mode the editor is in.
        reportFileFailure(path);
        selectPen(Pen::Copy);
        return;
    }
    m_editMode = EditMode::Signal;
    bindData1(path);
    SetSignalEditMode();
    refreshData1();
    ed.RedrawPending = true;
    selectPen(Pen::Copy);
    reportEdit(QStringLiteral("%1 points fitted to the %2 signal")
                   .arg(rows.size())
                   .arg(SizeName(memory4k())));
}
