// SPDX-License-Identifier: MIT
// A point memory that is the program's but not yet the settings file's: read from the
// instrument or imported while the file could not take it. The editor shows it, says so, and
// writes it when the file takes it again, when the settings are saved, or when it closes.
#include "editor/editor_window.h"

#include "core/app_state.h"
#include "core/busy.h"
#include "core/dialogs.h"
#include "core/file_name.h"
#include "core/hint_line.h"
#include "core/operation.h"
#include "editor_model/pen_guidance.h"
#include "storage/settings_database.h"

#include <QDir>
#include <QStatusBar>

#include <memory>

namespace {
const QString kMemoryUpdateStep = QStringLiteral("Memory Update");
const QString kSaveStep = QStringLiteral("Save");

std::span<const std::int16_t> StoredPoints(bool small)
{
    const AppState& app = App();
    return small ? std::span<const std::int16_t>(app.Arb4Points).first(kArb4StoredPoints)
                 : std::span<const std::int16_t>(app.Arb16Points).first(kArb16StoredPoints);
}
} // namespace

bool EditorWindow::memoryOnlyInProgram(bool small) const
{
    return m_onlyInProgram[small ? 1 : 0];
}

void EditorWindow::memoryChangedInProgram(bool small)
{
    // What the status line said of the last edit is no longer what the editor shows.
    statusBar()->clearMessage();
    onlyInProgram(small) = true; // nothing of it is in the file yet
    bool stored = false;
    {
        const BusyPointer busy;
        stored = storeProgramMemory(small);
        refreshData1();
        RedrawEditor();
    }
    updateGuidance();
    if (!stored) {
        Dialogs().message(
            QStringLiteral("The %1 memory is in the program but not in the waveform file, which "
                           "can not be written now:\n%2\nThe editor shows the program's memory "
                           "and writes it into the file when the file can take it again, or "
                           "when the settings are saved.")
                .arg(SizeName(small),
                     QDir::toNativeSeparators(TrimmedFileName(App().SettingsFileName))),
            kTitle, MessageButtons::Ok);
    }
}

bool EditorWindow::storeMemoryTable(bool small)
{
    const std::span<const std::int16_t> points = StoredPoints(small);
    std::vector<WaveformRow> rows;
    rows.reserve(points.size());
    for (std::size_t a = 0; a < points.size(); ++a) {
        rows.push_back({static_cast<int>(a), points[a]});
    }
    return WaveformTable::rewrite(TrimmedFileName(App().SettingsFileName), small, rows);
}

bool EditorWindow::storeProgramMemory(bool small)
{
    bool& pending = onlyInProgram(small);
    if (!pending) {
        return true;
    }
    if (OperationRunning()) {
        return false; // the arrays are the transfer's until it ends
    }
    const QString path = TrimmedFileName(App().SettingsFileName);
    // An edit found its row before it writes: after the rewrite it is the same address.
    const Recordset* rs = m_data1.recordset();
    const int current =
        rs != nullptr && rs->isOpen() && !rs->eof() ? rs->value(QStringLiteral("Adr")).toInt() : -1;
    pending = false; // the step below writes it
    const bool ok = recordEdit(kMemoryUpdateStep, path, small,
                               [this, small] { return storeMemoryTable(small); });
    pending = !ok;
    if (!ok) {
        m_storeTried = true;
        return false;
    }
    if (m_data1.path() == path && memory4k() == small) {
        refreshData1();
        if (current >= 0) {
            m_data1.find(current);
        }
    }
    updateGuidance();
    return true;
}

bool EditorWindow::storeOnLook()
{
    if (m_storeTried || OperationRunning()) {
        return false;
    }
    bool stored = false;
    for (const bool small : {true, false}) {
        if (onlyInProgram(small)) {
            stored = storeProgramMemory(small) || stored;
        }
    }
    return stored;
}

void EditorWindow::programMemoryRows(std::vector<WavePoint>& rows) const
{
    const std::span<const std::int16_t> points = StoredPoints(memory4k());
    rows.clear();
    rows.reserve(points.size());
    for (std::size_t a = 0; a < points.size(); ++a) {
        rows.push_back({static_cast<int>(a), points[a]});
    }
}

bool EditorWindow::writeMemoryStep(const QString& stepName, bool small)
{
    // The rewrite takes the program's memory along, whatever of it the file did not hold.
    const bool kept = std::exchange(onlyInProgram(small), false);
    const bool ok = recordEdit(stepName, App().SettingsFileName, small,
                               [this, small] { return writeMemoryTable(small); });
    onlyInProgram(small) = kept && !ok;
    return ok;
}

void EditorWindow::keepHistoriesOverSave(const QString& path, const std::array<bool, 2>& only)
{
    for (const bool small : {true, false}) {
        // What the save changed beyond the history's last step (a read the file had not
        // taken) becomes one more step.
        m_histories.rewritten(path, small, m_data1.readImage(path, small),
                              only[small ? 1 : 0] ? kMemoryUpdateStep : kSaveStep);
    }
}

void EditorWindow::keepProgramMemoryAtClose()
{
    for (const bool small : {true, false}) {
        storeProgramMemory(small);
    }
}

void EditorWindow::readMemoryBack()
{
    AppState& app = App();
    const auto arb4 = std::make_unique<std::array<std::int16_t, kArb4Size>>(app.Arb4Points);
    const auto arb16 = std::make_unique<std::array<std::int16_t, kArb16Size>>(app.Arb16Points);
    // Only the memory: parameters changed in the main window meanwhile stay as they are.
    ReadMemoryTables(app.SettingsFileName, app.Arb4Points, app.Arb16Points);
    for (const bool small : {true, false}) {
        if (!memoryOnlyInProgram(small)) {
            continue;
        }
        if (small) {
            app.Arb4Points = *arb4;
        } else {
            app.Arb16Points = *arb16;
        }
        ShowHint(QStringLiteral("The %1 memory is in the program only: the settings file "
                                "could not take it")
                     .arg(SizeName(small)));
    }
}

QString EditorWindow::programMemoryNote() const
{
    if (editingSignal() || !memoryOnlyInProgram(memory4k())) {
        return {};
    }
    return QStringLiteral("The file does not hold this %1 memory yet (the program's). ")
        .arg(SizeName(memory4k()));
}
