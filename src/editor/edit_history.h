// SPDX-License-Identifier: MIT
#pragma once

#include "storage/table_image.h"
#include "storage/waveform_table.h"

#include <QObject>
#include <QString>
#include <QUndoCommand>
#include <QUndoGroup>
#include <QUndoStack>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>

// What one change did to one table of one file: the rows it changed, as they were and as
// they became.
struct EditStepData
{
    QString path;
    bool memory4k = true;
    RowChange change;
};

// One change of the editor's, already in the file when it is pushed: the push's redo()
// writes nothing. Undo and redo write the rows back in one transaction. The editor writes
// ahead of QUndoStack::undo() and redo(), so that a failed write leaves the stack as it was;
// the stack's own call then only moves its index.
class EditStep final : public QUndoCommand
{
public:
    EditStep(const QString& name, std::shared_ptr<const EditStepData> data);

    void undo() override;
    void redo() override;

    // The rows as they were before the step (undo) or after it (redo), written now: through
    // `table` where it is the step's file and table open, else through a connection of its own.
    RestoreOutcome writeBefore(WaveformTable* table = nullptr) const;
    RestoreOutcome writeAfter(WaveformTable* table = nullptr) const;
    const std::shared_ptr<const EditStepData>& data() const { return m_data; }

private:
    RestoreOutcome write(bool before, WaveformTable* table) const;

    std::shared_ptr<const EditStepData> m_data;
    // The file already holds what the next undo() or redo() would write.
    mutable bool m_written = true;
};

// One history for each file and table the editor changes; the active one follows the file
// and table the editor shows. Each keeps at most kStepLimit steps and about kByteLimit bytes
// of rows; the oldest go first. QUndoStack drops steps beyond its undo limit itself; for the
// bytes, the stack is built anew from the steps it keeps (a step's rows are shared, so that
// costs no copies).
class EditHistories final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kStepLimit = 200;
    static constexpr std::int64_t kByteLimit = std::int64_t{64} * 1024 * 1024;

    explicit EditHistories(QObject* parent = nullptr);
    ~EditHistories() override;

    QUndoGroup& group() { return m_group; }
    // The history of that file and table becomes the active one, made where there is none;
    // an empty path leaves none active. A history whose file was replaced by another file
    // of the same name ends: true where that took steps away.
    bool activate(const QString& path, bool memory4k);
    // The history of that file and table; null where there is none.
    QUndoStack* history(const QString& path, bool memory4k) const;
    // The file the active history belongs to; empty where none is active.
    QString activePath() const;

    // A change of that table, already in the file, as the newest step of its history;
    // `table` is the whole table after it, where known, and `mark` the file as it was seen
    // with that table.
    void record(const QString& stepName, const QString& path, bool memory4k, RowChange change,
                std::optional<TableImage> table = std::nullopt,
                std::optional<FileMark> mark = std::nullopt);
    // The whole table as the history's last step left it, where the file is still the one
    // seen then (`mark`): nobody wrote it since, so it need not be read to be compared.
    const TableImage* tableAt(const QString& path, bool memory4k, const FileMark& mark);
    // Ends the history where its file is another one now or, given the table `now`, where
    // any row of it changed since the history's last step: its steps no longer fit. True
    // where that ended steps.
    bool endIfChanged(const QString& path, bool memory4k, const std::optional<TableImage>& now);
    // The whole table as the file holds it now, seen with `mark`.
    void leave(const QString& path, bool memory4k, std::optional<TableImage> table,
               std::optional<FileMark> mark = std::nullopt);
    // The program wrote the file anew under its name (a saved settings file): its history
    // goes on where the new file holds the table as the history left it, with what the
    // save changed as one more step, `stepName`; else it ends. False where it ended steps.
    bool rewritten(const QString& path, bool memory4k, const std::optional<TableImage>& now,
                   const QString& stepName);

    enum class Outcome
    {
        Done,
        Nothing, // no step to undo or redo
        Failed,  // the file could not be written: file and history as they were
        Ended,   // the file was changed outside the editor: its history ended
    };
    // The active history's newest step undone, or its next one redone, written through
    // `table` (the editor's open table) where it is the history's file and table. Where the
    // history knew the whole table with the file's mark, it knows it after the step as well.
    Outcome undo(WaveformTable& table);
    Outcome redo(WaveformTable& table);
    // The same through a connection of their own (the history then reads the table anew).
    Outcome undo();
    Outcome redo();

    void end(const QString& path, bool memory4k);
    void endFile(const QString& path); // both tables
    void endAllBut(const QString& path);
    void endAll();

    // The bytes of rows the history keeps.
    std::int64_t byteSize(const QString& path, bool memory4k) const;

private:
    struct History
    {
        std::unique_ptr<QUndoStack> stack;
        QString identity; // the file the steps were made on
        // The whole table as the steps left it; nothing where not known.
        std::optional<TableImage> table;
        std::optional<FileMark> mark; // the file as it was seen with `table`
    };
    using Key = std::pair<QString, bool>;

    History& historyFor(const QString& path, bool memory4k);
    History* find(const QString& path, bool memory4k);
    const History* find(const QString& path, bool memory4k) const;
    static void clear(History& history);
    // Ends the history when its file is another one now; false then.
    static bool stillTheFile(const QString& path, History& history);
    static void keepWithinBytes(QUndoStack& stack);
    Outcome step(bool back, WaveformTable* table);

    QUndoGroup m_group;
    std::map<Key, History> m_histories;
};
