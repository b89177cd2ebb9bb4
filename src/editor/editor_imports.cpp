// SPDX-License-Identifier: MIT
// The imports: the oscilloscope program's channels (paste, multiple, fit) and CSV files.
#include "editor/editor_window.h"

#include "core/app_state.h"
#include "core/busy.h"
#include "core/dialogs.h"
#include "core/file_name.h"
#include "core/operation.h"
#include "editor/scope_import.h"
#include "editor_model/pen_guidance.h"
#include "storage/settings_database.h"
#include "storage/waveform_csv.h"

#include <QFileInfo>

#include <algorithm>

namespace {
QString ChannelName(bool channelA)
{
    return channelA ? QStringLiteral("A") : QStringLiteral("B");
}
} // namespace

// Fetches one channel into the copy buffer that the Paste pen also uses. It returns nothing:
// ScopeImportFailed is set on every path out, true for each early return and false only at the
// end, and fetchScope reads it right after the call.
void EditorWindow::importScopeChannel(const QString& command)
{
    EditorState& ed = m_ed;
    std::optional<ScopeBuffer> samples;
    bool stopped = false;
    {
        // The window repaints while the other program is awaited; nothing else starts.
        const InstrumentOperation operation;
        // Where the operation cannot start, the import counts as failed without a message box, and
        // the earlier copied piece stays as it was.
        if (!operation.started()) {
            ed.ScopeImportFailed = true;
            return;
        }
        const BusyPointer busy;
        const std::optional<QString> item = FetchScopeItem(command);
        if (item) {
            samples = ReadScopeSamples(*item);
        }
        // Read inside the block and tested before the samples, so a stop during the wait wins even
        // when the samples did arrive.
        stopped = StopRequested();
    }
    if (stopped) {
        // The user is leaving the program: no box over the exit, nothing taken.
        ed.ScopeImportFailed = true;
        return;
    }
    // Empty both when no item came and when the item could not be read as samples. The box opens
    // only after the block above has ended the operation and the busy pointer.
    if (!samples) {
        ed.ScopeImportFailed = true;
        Dialogs().message(QStringLiteral("DDE-Error (Is KD290 running?)"),
                          QStringLiteral("DDE comunication"), MessageButtons::Ok);
        return;
    }
    CopiedPiece& copy = copied();
    // Element 0 of the fetched buffer is not taken: the samples count from 1.
    std::copy(samples->begin() + 1, samples->end(), copy.CopyBuffer.begin() + 1);
    // A paste of the range 0..2048 takes element 0 as well: the first sample, not a value
    // left from an earlier copy.
    copy.CopyBuffer[0] = copy.CopyBuffer[1];
    // Start and end must differ, since updateGuidance takes equal ends to mean that nothing has
    // been copied.
    copy.CopyStart = 0;
    copy.CopyEnd = kScopeSamples;
    ed.ScopeImportFailed = false;
}

void EditorWindow::ImportScopeChannelA()
{
    importScopeChannel(QStringLiteral("getbincha"));
}

void EditorWindow::ImportScopeChannelB()
{
    importScopeChannel(QStringLiteral("getbinchb"));
}

bool EditorWindow::fetchScope(bool channelA)
{
    m_unreadableReported.clear();
    channelA ? ImportScopeChannelA() : ImportScopeChannelB();
    return !m_ed.ScopeImportFailed;
}

// Changes no table and so records no history step; the channel only becomes the copied piece for
// the pen.
void EditorWindow::pasteScope(bool channelA)
{
    if (fetchScope(channelA)) {
        selectPen(Pen::Paste);
        const CopiedPiece& copy = copied();
        // Both ends count as points: the range 0..2048 gives 2049.
        reportEdit(QStringLiteral("Channel %1 read: %2 points to paste")
                       .arg(ChannelName(channelA))
                       .arg(std::abs(copy.CopyEnd - copy.CopyStart) + 1));
    }
}

// Writes to the memory table of the settings file even when a signal is being edited, and leaves
// the editor in memory mode.
void EditorWindow::multiplyScope(bool channelA)
{
    if (!fetchScope(channelA)) {
        return;
    }
    AppState& app = App();
    const BusyPointer busy;
    const QString path = TrimmedFileName(app.SettingsFileName);
    const CopiedPiece& copy = copied();
    const auto sample = [&copy](int k) { return copy.CopyBuffer[ScopeSampleForRow(k)]; };
    // recordEdit does not report a change that returns false, so the lambda reports the failure
    // itself. The lambda may also never run: a program memory that cannot be stored first ends
    // recordEdit early, with its own report.
    const bool written = recordEdit(QStringLiteral("Import Multiple"), path, memory4k(), [&] {
        if (!WaveformTable::rewriteValues(path, memory4k(), sample)) {
            reportFileFailure(path);
            return false;
        }
        return true;
    });
    // From here on the view is rebuilt whether or not the write succeeded; only the status text
    // depends on it.
    m_editMode = EditMode::Memory;
    bindData1(app.SettingsFileName);
    SetMemoryEditMode();
    refreshData1();
    mirrorData1();
    requestRedraw();
    if (written) {
        reportEdit(QStringLiteral("Channel %1 repeated over the %2 memory")
                       .arg(ChannelName(channelA))
                       .arg(SizeName(memory4k())));
    }
}

void EditorWindow::fitScope(bool channelA)
{
    if (!fetchScope(channelA)) {
        return;
    }
    AppState& app = App();
    if (!chooseConstructionFile()) {
        return; // cancelled: fetched, but nothing written
    }
    const BusyPointer busy;
    // Read only after the file choice has been accepted, so that the step is recorded for the file
    // just chosen.
    const QString path = TrimmedFileName(app.ConstructionFileName);
    // Taken once, so that the fitted points, the rewritten table and the message agree on the
    // size.
    const bool small = memory4k();
    std::vector<WaveformRow> rows;
    rows.reserve(kScopeSamples + 1);
    for (const WavePoint& p :
         ScopeFitPoints(std::span(copied().CopyBuffer).first<kScopeSamples + 1>(), small)) {
        rows.push_back({p.adr, p.value});
    }
    const bool written = recordEdit(QStringLiteral("Import Fit"), path, small, [&] {
        if (!WaveformTable::rewrite(path, small, rows)) {
            reportFileFailure(path);
            return false;
        }
        return true;
    });
    // The points went to the construction file, so the editor is bound to that path and shows the
    // signal, where multiplyScope shows the memory.
    m_editMode = EditMode::Signal;
    bindData1(path);
    SetSignalEditMode();
    refreshData1();
    requestRedraw();
    if (written) {
        reportEdit(QStringLiteral("Channel %1 fitted to the %2 signal: %3 points")
                       .arg(ChannelName(channelA))
                       .arg(SizeName(small))
                       .arg(rows.size()));
    }
}

// The six menu handlers differ only in the method they call and the channel: true is channel A,
// false channel B.
void EditorWindow::mnurdbincha_Click()
{
    pasteScope(true);
}

void EditorWindow::mnuchamulti_Click()
{
    multiplyScope(true);
}

void EditorWindow::mnuchafit_Click()
{
    fitScope(true);
}

void EditorWindow::mnurdbinchb_Click()
{
    pasteScope(false);
}

void EditorWindow::mnuchbmulti_Click()
{
    multiplyScope(false);
}

void EditorWindow::mnuchbfit_Click()
{
    fitScope(false);
}

void EditorWindow::importCsv()
{
    m_unreadableReported.clear();
    // A reference into App(): what is set here stays for the next dialog that uses the box, which
    // must set whatever it needs different.
    FileDialogState& box = App().boxfile;
    box.title = QStringLiteral("Import CSV");
    box.filter = QStringLiteral("Waveform (*.csv) |*.csv");
    box.fileName = QStringLiteral("*.csv");
    box.defaultExt = QStringLiteral("csv");
    box.flags = kOpenConstructionFlags;
    const std::optional<QString> chosen = Dialogs().openFile(box);
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    // Into the memory of the checked size of the settings file being edited.
    RedrawEditor(); // the arrays mirror the file
    const int size = memory4k() ? kArb4StoredPoints : kArb16StoredPoints;
    // The import works on a copy of the 4096 or 16384 stored points. When reading fails, the
    // method returns with the editor's arrays unchanged.
    std::vector<std::int16_t> memory(memoryPoints().begin(), memoryPoints().begin() + size);
    QString error;
    int held = 0;
    int read = 0;
    if (!ImportWaveformCsv(*chosen, memory, error, held, &read)) {
        Dialogs().message(error, QStringLiteral("Import CSV"), MessageButtons::Ok);
        return;
    }
    if (writeImportedMemory(QStringLiteral("Import CSV"), memory)) {
        reportEdit(CsvImportSummary(read, size, QFileInfo(*chosen).fileName()));
    }
    if (held > 0) {
        Dialogs().message(
            QStringLiteral("%1 value(s) were held to %2.").arg(held).arg(kPointRangeText),
            QStringLiteral("Import CSV"), MessageButtons::Ok);
    }
}

bool EditorWindow::writeImportedMemory(const QString& stepName,
                                       std::span<const std::int16_t> memory)
{
    // Must come before writeMemoryStep, which is given only the step name and the size, not the
    // values. The span must not be longer than the arrays.
    std::copy(memory.begin(), memory.end(), memoryPoints().begin());
    const BusyPointer busy;
    const bool written = writeMemoryStep(stepName, memory4k());
    m_editMode = EditMode::Memory;
    bindData1(App().SettingsFileName);
    SetMemoryEditMode();
    refreshData1();
    RedrawEditor();
    return written;
}

void EditorWindow::exportCsv()
{
    FileDialogState& box = App().boxfile;
    box.title = QStringLiteral("Export CSV");
    box.filter = QStringLiteral("Waveform (*.csv) |*.csv");
    box.defaultExt = QStringLiteral("csv");
    box.filterIndex = 1;
    box.flags = kNewConstructionFlags;
    const std::optional<QString> chosen = Dialogs().saveFile(box);
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    // Has to precede memoryForExport, which only points at the arrays and does not bring them up
    // to date.
    gatherMemoryForExport();
    QString error;
    if (!ExportWaveformCsv(WithDefaultExtension(*chosen, box.defaultExt), memoryForExport(),
                           error)) {
        Dialogs().message(error, QStringLiteral("Export CSV"), MessageButtons::Ok);
    }
}

// In memory mode a redraw fills the arrays. In signal mode the memory table is read directly,
// unless the memory exists only in the program: then the arrays already hold it and reading the
// table would overwrite it.
void EditorWindow::gatherMemoryForExport()
{
    const bool wasSignal = editingSignal();
    if (wasSignal && !memoryOnlyInProgram(memory4k())) {
        // The memory of the settings file, whatever the editor shows.
        std::vector<WavePoint> rows;
        const EditMode saved = m_editMode;
        // The mode is switched only for the read and put back at once; a return added in between
        // would leave the editor in the wrong mode.
        m_editMode = EditMode::Memory;
        readRows(currentDatabase(), rows);
        m_editMode = saved;
        for (const WavePoint& r : rows) {
            // A row at address -1 or at the array's size is skipped. An address without a row
            // keeps the value the array had.
            if (r.adr >= 0 && r.adr < static_cast<int>(memoryPoints().size())) {
                memoryPoints()[static_cast<std::size_t>(r.adr)] =
                    static_cast<std::int16_t>(r.value);
            }
        }
    } else if (!wasSignal) {
        RedrawEditor();
    }
}

// A view, not a copy: later changes to the arrays show through it. It ends at the stored points,
// 0..4095 or 0..16383, even where the array is longer.
std::span<const std::int16_t> EditorWindow::memoryForExport()
{
    const int size = memory4k() ? kArb4StoredPoints : kArb16StoredPoints;
    return memoryPoints().first(static_cast<std::size_t>(size));
}
