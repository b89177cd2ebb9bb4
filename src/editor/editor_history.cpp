// SPDX-License-Identifier: MIT
// The editor's history: every change of a table recorded as one step, and the "&Edit" menu
// that undoes and redoes the steps of the file and table shown.
#include "editor/editor_window.h"

#include "core/busy.h"
#include "core/dialogs.h"
#include "core/file_name.h"

#include <QAction>
#include <QDir>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace {
const QString kUndoCaption = QStringLiteral("&Undo");
const QString kRedoCaption = QStringLiteral("&Redo");

QString Caption(const QString& verb, const QString& step)
{
    return step.isEmpty() ? verb : verb + u' ' + step;
}
} // namespace

void EditorWindow::buildEditMenu()
{
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("mnuedit"));
    m_mnuundo = edit->addAction(kUndoCaption);
    m_mnuundo->setObjectName(QStringLiteral("mnuundo"));
    m_mnuundo->setShortcuts(QKeySequence::Undo);
    m_mnuredo = edit->addAction(kRedoCaption);
    m_mnuredo->setObjectName(QStringLiteral("mnuredo"));
    // Both usual keys on every platform.
    m_mnuredo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    m_mnuundo->setEnabled(false);
    m_mnuredo->setEnabled(false);
    QUndoGroup& group = m_histories.group();
    connect(&group, &QUndoGroup::canUndoChanged, m_mnuundo, &QAction::setEnabled);
    connect(&group, &QUndoGroup::canRedoChanged, m_mnuredo, &QAction::setEnabled);
    QAction* undo = m_mnuundo;
    QAction* redo = m_mnuredo;
    connect(&group, &QUndoGroup::undoTextChanged, undo,
            [undo](const QString& step) { undo->setText(Caption(kUndoCaption, step)); });
    connect(&group, &QUndoGroup::redoTextChanged, redo,
            [redo](const QString& step) { redo->setText(Caption(kRedoCaption, step)); });
    connect(m_mnuundo, &QAction::triggered, this, &EditorWindow::mnuundo_Click);
    connect(m_mnuredo, &QAction::triggered, this, &EditorWindow::mnuredo_Click);
}

void EditorWindow::activateHistory()
{
    m_histories.activate(m_data1.path(), memory4k());
}

bool EditorWindow::recordEdit(const QString& stepName, const QString& path, bool small,
                              const std::function<bool()>& change)
{
    const QString file = TrimmedFileName(path);
    const std::optional<TableImage> before = m_data1.readImage(file, small);
    if (!change()) {
        return false;
    }
    const std::optional<TableImage> after =
        before ? m_data1.readImage(file, small) : std::optional<TableImage>();
    const std::optional<RowChange> rows =
        before && after ? DiffTableImages(*before, *after) : std::optional<RowChange>();
    if (!rows) {
        // A change the history does not know of: its older steps may no longer fit the file.
        m_histories.end(file, small);
        return true;
    }
    if (!rows->empty()) {
        m_histories.record(stepName, file, small, *rows);
    }
    return true;
}

bool EditorWindow::recordEdit(const QString& stepName, const std::function<bool()>& change)
{
    return recordEdit(stepName, m_data1.path(), memory4k(), change);
}

void EditorWindow::mnuundo_Click()
{
    stepHistory(true);
}

void EditorWindow::mnuredo_Click()
{
    stepHistory(false);
}

void EditorWindow::stepHistory(bool back)
{
    m_unreadableReported.clear();
    activateHistory(); // the file may have been replaced since the last look
    const QUndoStack* stack = m_histories.group().activeStack();
    if (stack == nullptr) {
        return;
    }
    const QString step = back ? stack->undoText() : stack->redoText();
    const QString path = m_histories.activePath();
    EditHistories::Outcome outcome = EditHistories::Outcome::Nothing;
    {
        const BusyPointer busy;
        outcome = back ? m_histories.undo() : m_histories.redo();
        if (outcome == EditHistories::Outcome::Done) {
            refreshData1(); // the rows were written anew
            RedrawEditor();
        }
    }
    switch (outcome) {
    case EditHistories::Outcome::Nothing:
        return;
    case EditHistories::Outcome::Failed:
        reportFileFailure(path);
        return;
    case EditHistories::Outcome::Ended:
        EndBusy();
        Dialogs().message(
            QStringLiteral("The waveform file was changed outside the editor; its earlier "
                           "changes can not be undone:\n") +
                QDir::toNativeSeparators(path),
            kTitle, MessageButtons::Ok);
        refreshData1();
        RedrawEditor();
        return;
    case EditHistories::Outcome::Done:
        break;
    }
    reportEdit((back ? QStringLiteral("Undone: %1") : QStringLiteral("Redone: %1")).arg(step));
}
