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
#include "editor/pen_units.h"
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
    EditorState& ed = m_ed;
    ed.ZoomDragActive = true;
    ed.ZoomDragStart = StripAddress(xy.x(), ed.LastIndex);
    ed.ZoomDragEnd = -1;
}

void EditorWindow::Picture1_MouseMove(Qt::MouseButtons button, Qt::KeyboardModifiers, QPointF xy)
{
    EditorState& ed = m_ed;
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
    const EditorState& ed = m_ed;
    if ((button & Qt::LeftButton) != 0 && ed.ZoomDragActive) {
        finishZoomDrag(StripAddress(xy.x(), ed.LastIndex));
    }
}

void EditorWindow::finishZoomDrag(int x)
{
    EditorState& ed = m_ed;
    m_picture1->setInverting(false);
    ed.ZoomDragActive = false;
    ed.ZoomDragEnd = static_cast<std::int16_t>(x);
    const ViewWindow w = WindowFromDrag(ed.ZoomDragStart, ed.ZoomDragEnd, ed.LastIndex);
    ed.ViewStart = static_cast<std::int16_t>(w.start);
    ed.ViewEnd = static_cast<std::int16_t>(w.end);
    requestRedraw();
    reportEdit(QStringLiteral("Addresses %1..%2 shown").arg(w.start).arg(w.end));
}

void EditorWindow::Picture2_MouseMove(Qt::MouseButtons button, Qt::KeyboardModifiers, QPointF xy)
{
    EditorState& ed = m_ed;
    const bool left = (button & Qt::LeftButton) != 0;
    m_readoutPixel = m_picture2->scale().toPixels(xy, QSizeF(m_picture2->size()));
    const QPointF held = ClampToCanvas(xy, ed.ViewStart, ed.ViewEnd);
    showReadouts();

    m_picture2->setInverting(true);
    if (!ed.CrosshairCleared) {
        // Erased at exactly the position it was drawn at: a mouse position lies on a pixel's
        // edge, where a position kept in single precision may round to the next pixel.
        DrawCrosshair(*m_picture2, ed, m_crosshairAt);
    }
    m_crosshairAt = held;
    DrawCrosshair(*m_picture2, ed, m_crosshairAt);
    ed.CrosshairX = static_cast<float>(held.x());
    ed.CrosshairY = static_cast<float>(held.y());
    ed.CrosshairCleared = false;
    m_picture2->setInverting(false);

    for (const std::unique_ptr<PenUnit>& unit : m_pens) {
        unit->follow(xy, left);
    }
    if (left && penUnit(pen()).dragTo(xy)) {
        return;
    }
    // The release went elsewhere: the first move without the button ends the drag.
    endDrag(xy, false);
}

void EditorWindow::endDrag(QPointF xy, bool released)
{
    // One drag runs at a time; the later pen's is ended first, as a paste box before a copy
    // band.
    for (auto unit = m_pens.rbegin(); unit != m_pens.rend(); ++unit) {
        if (released ? (*unit)->release(xy) : (*unit)->releaseMissed(xy)) {
            return;
        }
    }
}

void EditorWindow::showReadouts()
{
    if (!m_readoutPixel) {
        return; // the pointer has not been over the canvas yet
    }
    const EditorState& ed = m_ed;
    const QPointF at = ClampToCanvas(m_picture2->userAt(*m_readoutPixel), ed.ViewStart, ed.ViewEnd);
    const Readouts r = ReadoutsFor(at, ed.LastIndex, DecimalSeparator());
    m_corint[0]->setText(r.address);
    m_corint[1]->setText(r.value);
    m_corper[0]->setText(r.addressPercent);
    m_corper[1]->setText(r.valuePercent);
}

void EditorWindow::Picture2_MouseDown(Qt::MouseButtons button, Qt::KeyboardModifiers, QPointF xy)
{
    m_unreadableReported.clear();
    if ((button & Qt::RightButton) != 0) {
        moveWindow(xy.x());
        return;
    }
    if ((button & Qt::LeftButton) != 0) {
        penUnit(pen()).press(xy);
    }
}

void EditorWindow::Picture2_MouseUp(Qt::MouseButtons button, Qt::KeyboardModifiers, QPointF xy)
{
    if ((button & Qt::LeftButton) != 0) {
        endDrag(xy, true);
    }
}

void EditorWindow::drawDragFigures()
{
    for (const std::unique_ptr<PenUnit>& unit : m_pens) {
        unit->drawFigure();
    }
    const EditorState& ed = m_ed;
    if (ed.ZoomDragActive && ed.ZoomDragEnd != -1) {
        m_picture1->setInverting(true);
        DrawZoomBand(*m_picture1, ed, ed.ZoomDragEnd);
        m_picture1->setInverting(false);
    }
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
    EditorState& ed = m_ed;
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

void EditorWindow::writePaste()
{
    const EditorState& ed = m_ed;
    const CopiedPiece& copy = copied();
    if (m_data1.recordset() == nullptr) {
        return;
    }
    const BusyPointer busy;
    int pasted = 0;
    const std::vector<PasteTarget> targets =
        PasteTargets(ed.PastePosition, copy.CopyStart, copy.CopyEnd, lastWritableAddress());
    const bool written = recordEdit(QStringLiteral("Paste"), [&] {
        if (!beginWrite()) {
            return false;
        }
        bool ok = true;
        for (const auto& [k, a] : targets) {
            if (!ok) {
                break;
            }
            ok = m_data1.placePoint(a, copy.CopyBuffer[static_cast<std::size_t>(k)]);
            ++pasted;
        }
        return endWrite(ok);
    });
    if (written) {
        reportEdit(PastedText(pasted, ed.PastePosition));
    }
    // The redraw comes later; what reads the arrays meanwhile sees the paste.
    if (!editingSignal() && written && !memoryOnlyInProgram(memory4k())) {
        mirrorPaste(targets); // the other rows are as the arrays hold them
    } else if (!editingSignal()) {
        mirrorData1();
    }
    requestRedraw();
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
        EditorState& ed = m_ed;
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
    const CopiedPiece& copy = copied();
    const int d = copy.CopyEnd - copy.CopyStart;
    if (d == 0 || !chooseConstructionFile()) {
        selectPen(Pen::Copy);
        return;
    }
    const BusyPointer busy;
    const int n = std::abs(d);
    const int last = m_ed.LastIndex;
    const QString path = TrimmedFileName(app.ConstructionFileName);
    const auto values =
        std::span<const std::int16_t>(copy.CopyBuffer).first(static_cast<std::size_t>(n) + 1);
    std::vector<WaveformRow> rows;
    rows.reserve(static_cast<std::size_t>(std::min(n, last)) + 1);
    for (const WavePoint& p : FitPoints(values, last)) {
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
    requestRedraw();
    selectPen(Pen::Copy);
    reportEdit(QStringLiteral("%1 points fitted to the %2 signal")
                   .arg(rows.size())
                   .arg(SizeName(memory4k())));
}
