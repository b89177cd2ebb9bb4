// SPDX-License-Identifier: MIT
// The editor's status line: what the current pen and the next click do, and what an edit
// did; and giving up a line that is still waiting for its end.
#include "editor/editor_window.h"

#include "core/app_state.h"
#include "editor/editor_canvas.h"
#include "editor_model/pen_guidance.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStatusBar>
#include <QWindow>

void EditorWindow::buildStatusLine()
{
    m_guidance = new QLabel(statusBar());
    m_guidance->setObjectName(QStringLiteral("guidance"));
    // A normal item: an edit's message takes its place until the user's next step.
    statusBar()->addWidget(m_guidance, 1);
    m_picture1->installEventFilter(this);
}

void EditorWindow::watchWindowInput()
{
    // Every press of a button or a key goes through the top-level window first.
    QWindow* window = windowHandle();
    if (window != nullptr && window != m_watchedWindow) {
        window->installEventFilter(this);
        m_watchedWindow = window;
    }
}

void EditorWindow::guidanceEvent(QObject* watched, const QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == m_watchedWindow) {
        if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress) {
            newUserStep();
        } else if (type == QEvent::MouseMove) {
            pointerMovedInWindow(*static_cast<const QMouseEvent*>(event));
        }
        return;
    }
    if (type != QEvent::Enter && type != QEvent::Leave) {
        return;
    }
    PointerArea area = PointerArea::Elsewhere;
    if (watched == m_picture1) {
        area = type == QEvent::Enter ? PointerArea::Strip : PointerArea::Elsewhere;
    } else if (watched == m_text1[0] || watched == m_text1[1]) {
        area = type == QEvent::Enter ? PointerArea::Entry : PointerArea::Elsewhere;
    } else {
        return;
    }
    setPointerArea(area);
}

void EditorWindow::pointerMovedInWindow(const QMouseEvent& event)
{
    // A menu item that opens a dialog and was chosen over the strip leaves the strip's Enter
    // without its Leave: the widget under a free pointer says where it is. With a button held
    // the pressed widget keeps the pointer, as with Enter and Leave.
    if (event.buttons() != Qt::NoButton) {
        return;
    }
    const QWidget* under = childAt(event.position().toPoint());
    PointerArea area = PointerArea::Elsewhere;
    if (under == m_picture1) {
        area = PointerArea::Strip;
    } else if (under == m_text1[0] || under == m_text1[1]) {
        area = PointerArea::Entry;
    }
    setPointerArea(area);
}

void EditorWindow::setPointerArea(PointerArea area)
{
    if (area != m_pointerArea) {
        m_pointerArea = area;
        updateGuidance();
    }
}

void EditorWindow::newUserStep()
{
    statusBar()->clearMessage();
    m_historyNote.clear();
    m_storeTried = false; // a memory the file did not take is tried again at the next look
    if (!m_guidanceNote.isEmpty()) {
        m_guidanceNote.clear();
        updateGuidance();
    }
}

void EditorWindow::updateGuidance()
{
    if (m_guidance == nullptr || m_opPenmode->checkedId() < 0) {
        return; // still being built
    }
    if (!m_transferText.isEmpty()) {
        m_guidance->setText(m_transferText);
        return;
    }
    const CopiedPiece& copy = m_session->Copy;
    const PenSituation s{m_editMode,
                         pen(),
                         m_ed.LinePending,
                         copy.CopyEnd != copy.CopyStart,
                         m_pointerArea == PointerArea::Strip,
                         m_pointerArea == PointerArea::Entry};
    m_guidance->setText(programMemoryNote() + m_guidanceNote + PenGuidance(s));
}

void EditorWindow::transferProgress(const QString& what, int done, int total)
{
    m_transferText = TransferProgressText(what, done, total);
    statusBar()->clearMessage();
    updateGuidance();
    m_guidance->repaint(); // the transfer lets few events through
}

void EditorWindow::transferEnded()
{
    if (m_transferText.isEmpty()) {
        return;
    }
    m_transferText.clear();
    updateGuidance();
}

void EditorWindow::reportEdit(const QString& text)
{
    // A history that ended in the same step is said first.
    statusBar()->showMessage(m_historyNote.isEmpty() ? text
                                                     : m_historyNote + QStringLiteral(". ") + text);
}

void EditorWindow::abandonPendingLine(bool eraseNow)
{
    bool gaveUp = false;
    for (const std::unique_ptr<PenUnit>& unit : m_pens) {
        gaveUp = unit->giveUp(eraseNow) || gaveUp;
    }
    if (gaveUp) {
        m_guidanceNote = kLineGivenUpNote;
        updateGuidance();
    }
}
