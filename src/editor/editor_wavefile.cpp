// SPDX-License-Identifier: MIT
// Waveform files in and out of the memory: sound files, oscilloscope captures, NumPy arrays.
#include "editor/editor_window.h"

#include "core/app_state.h"
#include "core/dialogs.h"
#include "core/file_name.h"
#include "editor/wave_import_dialog.h"
#include "editor_model/editor_geometry.h"
#include "storage/safe_file.h"
#include "wavefile/wave_file.h"
#include "wavefile/wave_write.h"

#include <QFileInfo>
#include <QInputDialog>
#include <QStatusBar>

namespace {
const QString kExportTitle = QStringLiteral("Export waveform file");
// Upper end, in Hz, of what the rate box accepts; the lower end is 1.
constexpr int kMaxWavRate = 768000;

// The ending of the final path decides the format, not the filter picked: a name typed as "a.NPY"
// under the WAV filter is still written as an array.
bool IsNpy(const QString& path)
{
    return path.endsWith(QStringLiteral(".npy"), Qt::CaseInsensitive);
}

// Saves safely; a message names what failed.
bool SaveExport(const QString& path, const QByteArray& bytes)
{
    QString error;
    if (!WriteFileSafely(path, bytes, error)) {
        Dialogs().message(error, kExportTitle, MessageButtons::Ok);
        return false;
    }
    return true;
}

// The status line's word that the file is there.
QString ExportWritten(const QString& path, std::size_t points)
{
    return QStringLiteral("%1 written: %2 points").arg(QFileInfo(path).fileName()).arg(points);
}
} // namespace

// The file is read before the fit dialog opens, so an unreadable one ends here with a message. The
// memory is written only when that dialog is accepted.
void EditorWindow::importWaveFile()
{
    m_unreadableReported.clear();
    FileDialogState& box = App().boxfile;
    box.title = WaveImportDialog::kTitle;
    box.filter = QStringLiteral(
        "Waveform files |*.wav;*.flac;*.aif;*.aiff;*.ogg;*.au;*.csv;*.txt;*.npy;*.arb|"
        "All files |*");
    // The box state is shared with the other file dialogs, and the one for construction data
    // leaves "*.con" in it, so name and extension are cleared.
    box.fileName = QString();
    box.defaultExt = QString();
    box.filterIndex = 1;
    box.flags = kOpenConstructionFlags;
    const std::optional<QString> chosen = Dialogs().openFile(box);
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    WaveReadResult first = ReadWaveFile(*chosen);
    if (!first.ok) {
        Dialogs().message(first.error, WaveImportDialog::kTitle, MessageButtons::Ok);
        return;
    }
    RedrawEditor(); // the arrays mirror the file
    const bool small = memory4k();
    // The dialog takes a count of points here and a highest address from LastIndexFor; the two are
    // not interchangeable.
    const int size = small ? kArb4StoredPoints : kArb16StoredPoints;
    auto* dialog = new WaveImportDialog(*chosen, std::move(first), size, LastIndexFor(small), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Runs after importWaveFile has returned, so small is captured by value: it is the size the
    // fit was made for.
    connect(dialog, &QDialog::accepted, this, [this, dialog, small] {
        if (small != memory4k() || !dialog->fit().ok) {
            return; // the size was switched meanwhile: the fit is for the other memory
        }
        // The summary appears only if the memory was written.
        if (writeImportedMemory(QStringLiteral("Import waveform"), dialog->fit().points)) {
            reportEdit(dialog->summary());
        }
    });
    dialog->open();
}

// A .npy file is written at once, as it needs no sample rate; a WAV waits for the rate box, and
// cancelling that writes nothing.
void EditorWindow::exportWaveFile()
{
    FileDialogState& box = App().boxfile;
    box.title = kExportTitle;
    box.filter = QStringLiteral("WAV, 16-bit (*.wav) |*.wav|NumPy array (*.npy) |*.npy");
    box.defaultExt = QStringLiteral("wav");
    box.filterIndex = 1;
    box.flags = kNewConstructionFlags;
    const std::optional<QString> chosen = Dialogs().saveFile(box);
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    // Filter indexes count from 1, so 2 is the NumPy entry; any other choice falls back to wav.
    const QString path = WithDefaultExtension(*chosen, box.filterIndex == 2 ? QStringLiteral("npy")
                                                                            : box.defaultExt);
    // Must come before memoryForExport is read, so that the copy below holds the settings file's
    // memory even while a signal is being edited.
    gatherMemoryForExport();
    // A copy, because the WAV is written only after the rate box closes, and the memory may be
    // edited before then.
    const std::vector<std::int16_t> points(memoryForExport().begin(), memoryForExport().end());
    if (IsNpy(path)) {
        if (SaveExport(path, WriteMemoryNpy(points))) {
            statusBar()->showMessage(ExportWritten(path, points.size()));
        }
        return;
    }
    // The rate, asked in a box of its own: by default one period of the memory lasts as
    // long as one of the instrument's output.
    auto* rate = new QInputDialog(this);
    rate->setAttribute(Qt::WA_DeleteOnClose);
    rate->setObjectName(QStringLiteral("wavRate"));
    rate->setWindowTitle(kExportTitle);
    rate->setInputMode(QInputDialog::IntInput);
    rate->setLabelText(QStringLiteral("Sample rate of %1 (Hz):").arg(QFileInfo(path).fileName()));
    rate->setIntRange(1, kMaxWavRate);
    // Set after the range, so the box holds the default within it: 1000000 would become 768000.
    rate->setIntValue(DefaultWavRate(static_cast<int>(points.size()), Record().mFreq));
    // Path and points are captured by value, since this runs after exportWaveFile has returned.
    connect(rate, &QInputDialog::intValueSelected, this, [this, path, points](int hz) {
        QByteArray bytes;
        QString error;
        // The whole WAV is built in memory first, so a failure here leaves a file already at that
        // path untouched.
        if (!WriteMemoryWav(points, hz, bytes, error)) {
            Dialogs().message(error, kExportTitle, MessageButtons::Ok);
            return;
        }
        if (SaveExport(path, bytes)) {
            statusBar()->showMessage(ExportWritten(path, points.size()) +
                                     QStringLiteral(" at %1 Hz").arg(hz));
        }
    });
    rate->open();
}
