// SPDX-License-Identifier: MIT
// The shown window under the wheel and the Home key: zoom about the pointer, move sideways,
// and the whole memory.
#include "editor/editor_window.h"

#include "core/app_state.h"
#include "editor/editor_canvas.h"

#include <QKeyEvent>

#include <cstdlib>

void EditorWindow::connectViewControls()
{
    connect(m_picture2, &EditorCanvas::wheelTurned, this, &EditorWindow::Picture2_MouseWheel);
}

void EditorWindow::keyPressEvent(QKeyEvent* event)
{
    // The key comes here only when the control with the focus left it, so a point entry box
    // keeps Home for its cursor. "Show whole memory" takes Home as its shortcut in the
    // active window; this serves a window the system gives the key to while Qt does not
    // count it active.
    if (event->key() == Qt::Key_Home && event->modifiers() == Qt::NoModifier) {
        ShowWholeMemory();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void EditorWindow::Picture2_MouseWheel(QPoint delta, Qt::KeyboardModifiers shift, QPointF xy)
{
    const EditorState& ed = m_ed;
    const int lastIndex = LastIndexFor(memory4k());
    const ViewWindow shown{ed.ViewStart, ed.ViewEnd};
    // Shift turns the wheel into a sideways move; a wheel tilted sideways is one anyway.
    const bool shifted = (shift & Qt::ShiftModifier) != 0;
    const bool sideways = shifted || std::abs(delta.x()) > std::abs(delta.y());
    int turn = delta.y();
    if (sideways && (!shifted || turn == 0)) {
        turn = delta.x();
    }
    if (turn == 0) {
        return;
    }
    // The keyboard follows the view: Home after a zoom shows the whole memory.
    m_picture2->setFocus(Qt::MouseFocusReason);
    ViewWindow next;
    if (sideways) {
        m_zoomTurns.reset();
        next = PannedWindow(shown, m_panTurns.add(turn), lastIndex);
        m_panTurns.use(PanNotches(shown, next));
    } else {
        m_panTurns.reset();
        // The place across the canvas as it is drawn, so that the address there stays there.
        const UserScale& scale = m_picture2->scale();
        const double fraction = (xy.x() - scale.left) / scale.width;
        next = ZoomedWindow(shown, fraction, m_zoomTurns.add(turn), lastIndex);
        m_zoomTurns.use(ZoomNotches(shown, next));
    }
    if (next != shown) {
        showViewWindow(next);
    }
}

void EditorWindow::ShowWholeMemory()
{
    m_zoomTurns.reset();
    m_panTurns.reset();
    showViewWindow(WholeRange(LastIndexFor(memory4k())));
}

void EditorWindow::showViewWindow(const ViewWindow& window)
{
    EditorState& ed = m_ed;
    ed.ViewStart = static_cast<std::int16_t>(window.start);
    ed.ViewEnd = static_cast<std::int16_t>(window.end);
    // At once, as a window moved with the right button: the wheel turns in small steps.
    RedrawEditor();
    reportEdit(QStringLiteral("Addresses %1..%2 shown").arg(ed.ViewStart).arg(ed.ViewEnd));
}
