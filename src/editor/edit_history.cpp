// SPDX-License-Identifier: MIT
#include "editor/edit_history.h"

#include "storage/waveform_table.h"

#include <algorithm>
#include <vector>

namespace {
// Every row the same, to its rowid and bytes.
bool SameTable(const TableImage& a, const TableImage& b)
{
    // The equal sizes checked here keep the loop's index valid in both tables.
    if (a.columns != b.columns || a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a.rowid(i) != b.rowid(i) || a.row(i) != b.row(i)) {
            return false;
        }
    }
    return true;
}
} // namespace

EditStep::EditStep(const QString& name, std::shared_ptr<const EditStepData> data)
    : m_data(std::move(data))
{
    setText(name);
}

void EditStep::undo()
{
    // Reading the flag also clears it. After writeBefore() has put the rows in the file, the
    // stack's own call arrives here and writes nothing.
    if (!std::exchange(m_written, false)) {
        write(true, nullptr);
    }
}

void EditStep::redo()
{
    // A new step starts with the flag set, so the redo() that QUndoStack::push() makes passes
    // without a write.
    if (!std::exchange(m_written, false)) {
        write(false, nullptr);
    }
}

RestoreOutcome EditStep::writeBefore(WaveformTable* table) const
{
    return write(true, table);
}

RestoreOutcome EditStep::writeAfter(WaveformTable* table) const
{
    return write(false, table);
}

RestoreOutcome EditStep::write(bool before, WaveformTable* table) const
{
    const RowChange& c = m_data->change;
    // An undo expects the rows as the step left them and puts back the earlier ones; a redo does
    // the reverse. Passing the expected rows lets the outcome be Changed when the file holds
    // something else.
    const TableImage& expected = before ? c.after : c.before;
    const TableImage& target = before ? c.before : c.after;
    const RestoreOutcome outcome =
        table != nullptr
            ? table->restoreRows(m_data->path, m_data->memory4k, expected, target)
            : RestoreTableRows(m_data->path, WaveformTableName(m_data->memory4k), expected, target);
    // Just a completed write lets the stack's following undo() or redo() skip its own.
    m_written = outcome == RestoreOutcome::Written;
    return outcome;
}

EditHistories::EditHistories(QObject* parent) : QObject(parent)
{
}

EditHistories::~EditHistories()
{
    // The stacks leave the group before it goes.
    m_group.setActiveStack(nullptr);
    m_histories.clear();
}

// A missing entry is made by the map's operator[], and its null stack marks it as new. References
// to map entries stay valid when others are added.
EditHistories::History& EditHistories::historyFor(const QString& path, bool memory4k)
{
    History& h = m_histories[Key(path, memory4k)];
    if (!h.stack) {
        h.stack = std::make_unique<QUndoStack>();
        // QUndoStack accepts a limit only while it is empty, so it is set before the first push.
        h.stack->setUndoLimit(kStepLimit);
        h.identity = FileIdentity(path);
        m_group.addStack(h.stack.get());
    }
    return h;
}

EditHistories::History* EditHistories::find(const QString& path, bool memory4k)
{
    const auto found = m_histories.find(Key(path, memory4k));
    return found == m_histories.end() ? nullptr : &found->second;
}

const EditHistories::History* EditHistories::find(const QString& path, bool memory4k) const
{
    const auto found = m_histories.find(Key(path, memory4k));
    return found == m_histories.end() ? nullptr : &found->second;
}

// Empties the history but keeps its entry and stack, so the group and the pointers handed out by
// history() stay valid.
void EditHistories::clear(History& history)
{
    history.stack->clear();
    history.table.reset();
    history.mark.reset();
}

// Reports a replaced file once: it empties the history and takes over the new identity, so the
// next call returns true. A caller must act on the first false.
bool EditHistories::stillTheFile(const QString& path, History& history)
{
    const QString identity = FileIdentity(path);
    // A file that is gone is not another file: a write then fails and says so.
    if (identity.isEmpty() || identity == history.identity) {
        return true;
    }
    clear(history);
    history.identity = identity;
    return false;
}

bool EditHistories::activate(const QString& path, bool memory4k)
{
    if (path.isEmpty()) {
        m_group.setActiveStack(nullptr);
        return false;
    }
    History& h = historyFor(path, memory4k);
    // Read before stillTheFile(), which may empty the stack.
    const bool hadSteps = h.stack->count() > 0;
    const bool same = stillTheFile(path, h);
    m_group.setActiveStack(h.stack.get());
    return !same && hadSteps;
}

QUndoStack* EditHistories::history(const QString& path, bool memory4k) const
{
    const History* h = find(path, memory4k);
    return h == nullptr ? nullptr : h->stack.get();
}

bool EditHistories::endIfChanged(const QString& path, bool memory4k,
                                 const std::optional<TableImage>& now)
{
    History* h = find(path, memory4k);
    if (h == nullptr) {
        return false;
    }
    const bool hadSteps = h->stack->count() > 0;
    if (!stillTheFile(path, *h)) {
        return hadSteps;
    }
    // Compares only where both tables are known; otherwise the steps stay.
    if (hadSteps && now && h->table && !SameTable(*h->table, *now)) {
        clear(*h);
        return true;
    }
    return false;
}

void EditHistories::leave(const QString& path, bool memory4k, std::optional<TableImage> table,
                          std::optional<FileMark> mark)
{
    if (History* h = find(path, memory4k)) {
        h->table = std::move(table);
        // Tests the stored table because the parameter has been moved from. A mark without its
        // table says nothing, so it is dropped.
        h->mark = h->table ? mark : std::nullopt;
    }
}

bool EditHistories::rewritten(const QString& path, bool memory4k,
                              const std::optional<TableImage>& now, const QString& stepName)
{
    History* h = find(path, memory4k);
    if (h == nullptr) {
        return true;
    }
    // Taken over before record() runs: its stillTheFile() would otherwise see the newly saved file
    // as a foreign one and clear the steps this function is meant to keep.
    h->identity = FileIdentity(path);
    h->mark.reset();
    // With no steps there is nothing to lose, so the new table is simply adopted, known or not.
    if (h->stack->count() == 0) {
        h->table = now;
        return true;
    }
    const std::optional<RowChange> change =
        h->table && now ? DiffTableImages(*h->table, *now) : std::nullopt;
    // Without both tables, or without a usable difference between them, the save cannot be
    // expressed as a step, and the older steps cannot be relied on to fit.
    if (!change) {
        clear(*h);
        return false;
    }
    if (!change->empty()) {
        // No mark is passed, so tableAt() returns null until leave() supplies the table with one.
        record(stepName, path, memory4k, *change, now);
    } else {
        h->table = now;
    }
    return true;
}

// The pointer leads into the history and holds only until its table is next replaced or cleared.
const TableImage* EditHistories::tableAt(const QString& path, bool memory4k, const FileMark& mark)
{
    History* h = find(path, memory4k);
    // A missing mark compares unequal to any mark. stillTheFile() comes last because it may clear
    // the table.
    if (h == nullptr || !h->table || h->mark != mark || !stillTheFile(path, *h)) {
        return nullptr;
    }
    return &*h->table;
}

// Each entry has a stack, so when none is active the null pointer matches no entry.
QString EditHistories::activePath() const
{
    for (const auto& [key, h] : m_histories) {
        if (h.stack.get() == m_group.activeStack()) {
            return key.first;
        }
    }
    return {};
}

void EditHistories::record(const QString& stepName, const QString& path, bool memory4k,
                           RowChange change, std::optional<TableImage> table,
                           std::optional<FileMark> mark)
{
    History& h = historyFor(path, memory4k);
    // The result is not needed: if the file was replaced, the old steps are gone and this one
    // starts the history afresh. It must run before the table is stored, since clearing would drop
    // it.
    stillTheFile(path, h);
    h.table = std::move(table);
    h.mark = h.table ? mark : std::nullopt;
    auto data = std::make_shared<EditStepData>();
    data->path = path;
    data->memory4k = memory4k;
    data->change = std::move(change);
    // The stack owns the step from here on; pushing also deletes any steps that were undone.
    h.stack->push(new EditStep(stepName, std::move(data)));
    keepWithinBytes(*h.stack);
}

// Drops steps from the oldest on until the rest fits. With steps of 30, 30 and 10 MiB the total is
// 70, over the limit of 64; dropping the first leaves 40, and the other two stay.
void EditHistories::keepWithinBytes(QUndoStack& stack)
{
    std::int64_t total = 0;
    for (int i = 0; i < stack.count(); ++i) {
        total += static_cast<const EditStep*>(stack.command(i))->data()->change.byteSize();
    }
    if (total <= kByteLimit || stack.count() < 2) {
        return;
    }
    // A push leaves no step to redo: every step is done, the newest last.
    std::vector<std::pair<QString, std::shared_ptr<const EditStepData>>> kept;
    for (int i = 0; i < stack.count(); ++i) {
        const auto* s = static_cast<const EditStep*>(stack.command(i));
        // The newest step is kept even if it exceeds the limit by itself.
        if (total > kByteLimit && i + 1 < stack.count()) {
            total -= s->data()->change.byteSize();
            continue; // the oldest go first
        }
        kept.emplace_back(s->text(), s->data());
    }
    // Deletes the step objects; their names and shared rows live on in `kept`.
    stack.clear();
    for (auto& [name, data] : kept) {
        stack.push(new EditStep(name, std::move(data))); // the file holds them all already
    }
}

// Writes the rows to the file first and moves the stack only when that succeeded. A failed write
// therefore leaves the step available for another try, while rows that differ from the expected
// ones end the whole history.
EditHistories::Outcome EditHistories::step(bool back, WaveformTable* table)
{
    QUndoStack* stack = m_group.activeStack();
    if (stack == nullptr || !(back ? stack->canUndo() : stack->canRedo())) {
        return Outcome::Nothing;
    }
    const auto found = std::find_if(m_histories.begin(), m_histories.end(), [stack](const auto& e) {
        return e.second.stack.get() == stack;
    });
    if (found == m_histories.end()) {
        return Outcome::Nothing;
    }
    if (!stillTheFile(found->first.first, found->second)) {
        return Outcome::Ended;
    }
    // The stack's index is the number of steps done: the command before it is the next to undo,
    // the one at it the next to redo.
    const auto* s =
        static_cast<const EditStep*>(stack->command(back ? stack->index() - 1 : stack->index()));
    const QString& path = found->first.first;
    const bool memory4k = found->first.second;
    History& h = found->second;
    // Whether the history's table is the file's before the write: nobody wrote it since.
    const std::optional<FileMark> before =
        table != nullptr ? table->mark(path, memory4k) : std::nullopt;
    // Both marks must exist and agree; two missing marks do not count as a match.
    const bool known = before && h.table && h.mark && before == h.mark;
    switch (back ? s->writeBefore(table) : s->writeAfter(table)) {
    case RestoreOutcome::Written: {
        // The file holds it now: the stack only moves its index.
        back ? stack->undo() : stack->redo();
        const std::optional<FileMark> after =
            table != nullptr ? table->mark(path, memory4k) : std::nullopt;
        // The stored table is carried forward only if it matched the file before the write and the
        // mark is the same after it.
        if (known && after == before) {
            // The table as the step left it, without reading the file.
            const RowChange& c = s->data()->change;
            // An undo is the same change with its two sides swapped.
            h.table = back ? ApplyRowChange(*h.table, RowChange{c.after, c.before})
                           : ApplyRowChange(*h.table, c);
        } else {
            h.table.reset(); // the caller reads it (leave)
            h.mark.reset();
        }
        return Outcome::Done;
    }
    case RestoreOutcome::Failed:
        return Outcome::Failed;
    case RestoreOutcome::Changed:
        break;
    }
    // The rows are not those the history left: what it holds no longer fits the file.
    clear(found->second);
    return Outcome::Ended;
}

EditHistories::Outcome EditHistories::undo(WaveformTable& table)
{
    return step(true, &table);
}

EditHistories::Outcome EditHistories::redo(WaveformTable& table)
{
    return step(false, &table);
}

// Without an open table there are no marks to compare, so a completed step drops the stored table.
EditHistories::Outcome EditHistories::undo()
{
    return step(true, nullptr);
}

EditHistories::Outcome EditHistories::redo()
{
    return step(false, nullptr);
}

void EditHistories::end(const QString& path, bool memory4k)
{
    if (History* h = find(path, memory4k)) {
        clear(*h);
    }
}

void EditHistories::endFile(const QString& path)
{
    end(path, true);
    end(path, false);
}

// Only the path is compared, so both tables of the file that stays keep their steps.
void EditHistories::endAllBut(const QString& path)
{
    for (auto& [key, h] : m_histories) {
        if (key.first != path) {
            clear(h);
        }
    }
}

void EditHistories::endAll()
{
    for (auto& [key, h] : m_histories) {
        clear(h);
    }
}

// Counts undone steps too, as they still hold their rows; 0 where there is no history.
std::int64_t EditHistories::byteSize(const QString& path, bool memory4k) const
{
    const QUndoStack* stack = history(path, memory4k);
    std::int64_t total = 0;
    for (int i = 0; stack != nullptr && i < stack->count(); ++i) {
        total += static_cast<const EditStep*>(stack->command(i))->data()->change.byteSize();
    }
    return total;
}
