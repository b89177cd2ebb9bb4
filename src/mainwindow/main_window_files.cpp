// SPDX-License-Identifier: MIT
// The settings files, the manuals and the about box.
#include "core/app_state.h"
#include "core/busy.h"
#include "core/dialogs.h"
#include "core/hint_line.h"
#include "core/operation.h"
#include "core/transfer_display.h"
#include "editor/editor_window.h"
#include "mainwindow/about_dialog.h"
#include "mainwindow/main_window.h"
#include "storage/settings_database.h"
#include "storage/waveform_csv.h"
#include "transfer/arb_transfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QUrl>

#include <algorithm>

namespace {
const QString kSettingsFilter = QStringLiteral("Settings (*.set) |*.set");
constexpr int kLoadFlags = FileDialogFlags::FileMustExist | FileDialogFlags::PathMustExist |
                           FileDialogFlags::HideReadOnly; // 6148
constexpr int kSaveFlags = FileDialogFlags::CreatePrompt | FileDialogFlags::HideReadOnly |
                           FileDialogFlags::OverwritePrompt; // 8198

// The program's record and memories into its settings file.
bool SaveProgramSettings()
{
    const AppState& app = App();
    return WriteSettingsDatabase(app.SettingsFileName, app.Settings, app.Arb4Points,
                                 app.Arb16Points);
}

QString ProgramFolder()
{
    const QString folder = App().ProgramFolder;
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}
} // namespace

void MainWindow::mnulset_Click()
{
    FileDialogState& box = App().boxfile;
    box.title = QStringLiteral("Select Settings");
    box.filter = kSettingsFilter;
    box.fileName = QStringLiteral("*.set");
    box.defaultExt = QStringLiteral("SET");
    box.flags = kLoadFlags;
    const std::optional<QString> chosen = Dialogs().openFile(box);
    if (!chosen) {
        return; // Cancel ends the command silently
    }
    const BusyPointer busy;
    if (!chosen->isEmpty()) {
        const QString previous = App().SettingsFileName;
        App().SettingsFileName = *chosen;
        SettingsFileContents found;
        AppState& app = App();
        const ReadOutcome outcome = ReadSettingsDatabase(app.SettingsFileName, app.Settings,
                                                         app.Arb4Points, app.Arb16Points, &found);
        if (outcome == ReadOutcome::Unreadable || outcome == ReadOutcome::NotASettingsFile ||
            outcome == ReadOutcome::NotOpened) {
            // Nothing of the file was taken: the window and the editor stay on the file
            // they had.
            App().SettingsFileName = previous;
        } else if (m_editor) {
            m_editor->settingsFileLoaded(!found.arb4Refusal.isEmpty(),
                                         !found.arb16Refusal.isEmpty());
        }
    }
}

void MainWindow::mnusset_Click()
{
    FileDialogState& box = App().boxfile;
    box.title = QStringLiteral("Select Settings");
    box.filter = kSettingsFilter;
    box.defaultExt = QStringLiteral("SET");
    box.filterIndex = 1;
    box.flags = kSaveFlags;
    const std::optional<QString> chosen = Dialogs().saveFile(box);
    if (!chosen) {
        return;
    }
    const BusyPointer busy;
    if (!chosen->isEmpty()) {
        // A typed name without an extension gets "SET", whatever the dialog did.
        box.fileName = WithDefaultExtension(*chosen, box.defaultExt);
        const QString previous = App().SettingsFileName;
        App().SettingsFileName = box.fileName;
        if (!SaveProgramSettings()) {
            // Nothing was stored under that name: the program, and the editor, keep their file.
            App().SettingsFileName = previous;
        } else if (m_editor) {
            // A new file, perhaps under another name: the editor goes on in it.
            m_editor->settingsFileSaved();
        }
    }
}

void MainWindow::mnueditor_Click()
{
    if (m_editor) {
        m_editor->raise();
        m_editor->activateWindow();
        return;
    }
    FileDialogState& box = App().boxfile;
    box.title = QStringLiteral("Store Settings");
    box.filter = kSettingsFilter;
    box.fileName = QStringLiteral("*.set");
    box.defaultExt = QStringLiteral("SET");
    box.filterIndex = 1;
    box.flags = kSaveFlags;
    const std::optional<QString> chosen = Dialogs().saveFile(box);
    if (!chosen) {
        return; // Cancel writes nothing and opens nothing
    }
    const BusyPointer busy;
    if (!chosen->isEmpty()) {
        box.fileName = WithDefaultExtension(*chosen, box.defaultExt);
        const QString previous = App().SettingsFileName;
        App().SettingsFileName = box.fileName;
        // One connection and one transaction; the editor then reads the file once.
        if (SaveProgramSettings()) {
            // A window of its own beside the main window, not modal.
            m_editor = new EditorWindow(m_editorSession);
            m_editor->show();
        } else {
            // The box has said so. An editor on an older file of that name would put that
            // file's memory into the program when it closes.
            App().SettingsFileName = previous;
        }
    }
}

void MainWindow::openManual(const QString& fileName)
{
    const BusyPointer busy;
    QString path = QDir(ProgramFolder()).filePath(fileName);
    // An installed program keeps its manuals with its other documents.
    const QString installed = QDir(QStringLiteral(TG5740_DOC_DIR)).filePath(fileName);
    if (!QFileInfo::exists(path) && App().ProgramFolder.isEmpty() && QFileInfo::exists(installed)) {
        path = installed;
    }
    if (!QFileInfo::exists(path)) {
        ShowHint(QStringLiteral("Manual not found: ") + QDir::toNativeSeparators(path));
    } else if (!App().OpenUrl(QUrl::fromLocalFile(path))) {
        ShowHint(QStringLiteral("No viewer for ") + QDir::toNativeSeparators(path));
    }
}

void MainWindow::mnuhelp_Click()
{
    openManual(QStringLiteral("tg5740_e.pdf"));
}

void MainWindow::mnuhilfe_Click()
{
    openManual(QStringLiteral("tg5740_d.pdf"));
}

void MainWindow::mnuabout_Click()
{
    if (m_about) {
        m_about->raise();
        m_about->activateWindow();
        return;
    }
    m_about = new AboutDialog(this);
    m_about->show();
}

void MainWindow::giveEditorMemory(bool memory4k)
{
    // Else closing the editor, or its next redraw, would bring the file's old points back.
    if (m_editor) {
        m_editor->memoryChangedInProgram(memory4k);
    }
}

namespace {
// The transfers show their bar, hint and pointer here, around the transfer, and the hint on
// how they ended after it. Nothing shows while another operation runs: the transfer would
// not start.
void ReadIntoProgram(ArbMemory memory)
{
    if (OperationRunning()) {
        return;
    }
    const ArbMemoryLayout& layout = LayoutOf(memory);
    ArbReadReport report;
    {
        const TransferDisplay display(layout.progressMaximum, layout.readText);
        report =
            ReadArbMemory(memory, ProgramPoints(memory), BadPointAction::Count, ShowProgressOnView);
    }
    // What was read becomes the program's memory.
    std::ranges::copy(report.points, ProgramPoints(memory).begin());
    ShowTransferHint(report.hint);
}

void SendFromProgram(ArbMemory memory)
{
    if (OperationRunning()) {
        return;
    }
    const ArbMemoryLayout& layout = LayoutOf(memory);
    ArbSendReport report;
    {
        const TransferDisplay display(layout.progressMaximum, layout.sendText);
        report = SendArbMemory(memory, ProgramPoints(memory), ShowProgressOnView);
    }
    ShowTransferHint(report.hint);
}
} // namespace

void MainWindow::mnuRdArb4_Click()
{
    if (requireConnection()) {
        ReadIntoProgram(ArbMemory::Arb4k);
        giveEditorMemory(true);
    }
}

void MainWindow::mnuStArb4_Click()
{
    if (requireConnection()) {
        SendFromProgram(ArbMemory::Arb4k);
    }
}

void MainWindow::mnuRdArb16_Click()
{
    if (requireConnection()) {
        ReadIntoProgram(ArbMemory::Arb16k);
        giveEditorMemory(false);
    }
}

void MainWindow::mnuStArb16_Click()
{
    if (requireConnection()) {
        SendFromProgram(ArbMemory::Arb16k);
    }
}

void MainWindow::showProgress(int maximum)
{
    m_status->setRange(0, maximum);
    m_status->setValue(0);
    m_progressRow->setVisible(true);
    m_status->repaint();
}

void MainWindow::setProgress(int value)
{
    m_status->setValue(value);
    m_status->repaint();
    m_label[kLabelHint]->repaint();
    if (m_editor) {
        m_editor->transferProgress(Hint().text(), value + 1, m_status->maximum() + 1);
    }
}

void MainWindow::hideProgress()
{
    m_progressRow->setVisible(false);
    if (m_editor) {
        m_editor->transferEnded();
    }
}

namespace {
const QString kCsvFilter = QStringLiteral("Waveform (*.csv) |*.csv");

std::span<std::int16_t> CsvMemory(bool memory4k)
{
    AppState& app = App();
    // The addresses a settings file stores.
    return memory4k ? std::span<std::int16_t>(app.Arb4Points).first(kArb4StoredPoints)
                    : std::span<std::int16_t>(app.Arb16Points).first(kArb16StoredPoints);
}
} // namespace

void MainWindow::importCsv(bool memory4k)
{
    FileDialogState& box = App().boxfile;
    box.title = QStringLiteral("Import CSV");
    box.filter = kCsvFilter;
    box.fileName = QStringLiteral("*.csv");
    box.defaultExt = QStringLiteral("csv");
    box.flags = kLoadFlags;
    const std::optional<QString> chosen = Dialogs().openFile(box);
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    QString error;
    int held = 0;
    int read = 0;
    const std::span<std::int16_t> memory = CsvMemory(memory4k);
    if (!ImportWaveformCsv(*chosen, memory, error, held, &read)) {
        Dialogs().message(error, QStringLiteral("Import CSV"), MessageButtons::Ok);
        return;
    }
    giveEditorMemory(memory4k);
    // One hint, so that what was read and what was held both stay on the line.
    QString hint =
        CsvImportSummary(read, static_cast<int>(memory.size()), QFileInfo(*chosen).fileName());
    if (held > 0) {
        hint += QStringLiteral("; %1 value(s) held to %2").arg(held).arg(kPointRangeText);
    }
    ShowHint(hint);
    DrawSignalPreview();
}

void MainWindow::exportCsv(bool memory4k)
{
    FileDialogState& box = App().boxfile;
    box.title = QStringLiteral("Export CSV");
    box.filter = kCsvFilter;
    box.defaultExt = QStringLiteral("csv");
    box.filterIndex = 1;
    box.flags = kSaveFlags;
    const std::optional<QString> chosen = Dialogs().saveFile(box);
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    QString error;
    if (!ExportWaveformCsv(WithDefaultExtension(*chosen, box.defaultExt), CsvMemory(memory4k),
                           error)) {
        Dialogs().message(error, QStringLiteral("Export CSV"), MessageButtons::Ok);
    }
}
