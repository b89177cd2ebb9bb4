// SPDX-License-Identifier: MIT
// The editor's history: every change of a table recorded as one step, and the "&Edit" menu
// that undoes and redoes the steps of the file and table shown.
#include "editor/editor_window.h"

#include "core/busy.h"
#include "core/file_name.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

namespace {
const QString kUndoCaption = QStringLiteral("&Undo");
const QString kRedoCaption = QStringLiteral("&Redo");
const QString kHistoryEndedText =
    QStringLiteral("The waveform file was changed outside the editor; its undo history ended");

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
    if (m_histories.activate(m_data1.path(), memory4k())) {
        historyEndedOutside(); // the file was replaced since the last look
    }
}

void EditorWindow::historyEndedOutside()
{
    m_historyNote = kHistoryEndedText;
    statusBar()->showMessage(m_historyNote);
}

bool EditorWindow::recordEdit(const QString& stepName, const QString& path, bool small,
                              const std::function<bool()>& change)
{
    const QString file = TrimmedFileName(path);
    // A memory the file did not take goes in first, as a step of its own: the edit is made
    // on what the editor shows.
    if (file == TrimmedFileName(App().SettingsFileName) && !storeProgramMemory(small)) {
        reportFileFailure(file);
        return false;
    }
    // Where nobody wrote the file since the history's last step, the table it left is the
    // table now; else the file is read, and a change by another program ends the history.
    const std::optional<FileMark> mark = m_data1.mark(file, small);
    const TableImage* seen = mark ? m_histories.tableAt(file, small, *mark) : nullptr;
    std::optional<TableImage> before;
    if (seen == nullptr) {
        before = m_data1.readImage(file, small);
        if (m_histories.endIfChanged(file, small, before)) {
            historyEndedOutside(); // its steps no longer fit the file
        }
    }
    // Where the table before is known, the engine tells only which rows changed and what
    // they became; what they were is taken from it.
    m_data1.recordChanges(seen == nullptr && !before);
    if (!change()) {
        m_data1.takeChange();
        return false;
    }
    // The rows the writes changed, as the engine told them; the table before and after
    // compared where it could not (another connection wrote, or another program meanwhile).
    // The history's table is looked up again: the change may have ended the history.
    seen = seen != nullptr ? m_histories.tableAt(file, small, *mark) : nullptr;
    const TableImage* known = seen != nullptr ? seen : before ? &*before : nullptr;
    std::optional<RowChange> rows = m_data1.takeChange(known);
    const std::optional<FileMark> markAfter = m_data1.mark(file, small);
    std::optional<TableImage> after;
    if (rows && mark && markAfter == mark && known != nullptr) {
        after = ApplyRowChange(*known, *rows);
    } else {
        if (seen != nullptr) {
            before = *seen;
        }
        after = before ? m_data1.readImage(file, small) : std::optional<TableImage>();
        rows = before && after ? DiffTableImages(*before, *after) : std::optional<RowChange>();
    }
    if (!rows) {
        // A change the history does not know of: its older steps may no longer fit the file.
        m_histories.end(file, small);
        return true;
    }
    if (!rows->empty()) {
        m_histories.record(stepName, file, small, *rows, std::move(after), markAfter);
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
    const QString path = m_data1.path();
    const bool small = memory4k();
    // A read the file did not take is the newest change: it goes in first, so that this
    // step undoes it.
    if (!editingSignal() && !storeProgramMemory(small)) {
        reportFileFailure(TrimmedFileName(App().SettingsFileName));
        return;
    }
    // Replaced, or any row changed by another program since the last step. Where nobody
    // wrote the file since, the history's table is the file's and the file is not read.
    const std::optional<FileMark> mark = m_data1.mark(path, small);
    bool ended = false;
    if (!mark || m_histories.tableAt(path, small, *mark) == nullptr) {
        std::optional<TableImage> now = m_data1.readImage(path, small);
        ended = m_histories.endIfChanged(path, small, now);
        if (!ended) {
            m_histories.leave(path, small, std::move(now), mark);
        }
    }
    m_histories.activate(path, small);
    const QUndoStack* stack = m_histories.group().activeStack();
    if (ended || stack == nullptr) {
        if (ended) {
            historyEndedOutside();
            refreshData1();
            RedrawEditor();
        }
        return;
    }
    const QString step = back ? stack->undoText() : stack->redoText();
    EditHistories::Outcome outcome = EditHistories::Outcome::Nothing;
    {
        const BusyPointer busy;
        outcome = back ? m_histories.undo(m_data1) : m_histories.redo(m_data1);
        if (outcome == EditHistories::Outcome::Done) {
            refreshData1(); // the bound rows followed the write, or are read again
            const std::optional<FileMark> after = m_data1.mark(path, small);
            if (!after || m_histories.tableAt(path, small, *after) == nullptr) {
                m_histories.leave(path, small, m_data1.readImage(path, small), after);
            }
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
        historyEndedOutside();
        refreshData1();
        RedrawEditor();
        return;
    case EditHistories::Outcome::Done:
        break;
    }
    reportEdit((back ? QStringLiteral("Undone: %1") : QStringLiteral("Redone: %1")).arg(step));
}
