// SPDX-License-Identifier: MIT
#include "ui/qt_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {
// Shows modal message boxes and file dialogs, the latter driven by a FileDialogState that also
// takes the user's choice back. Opening and saving share Run, which sets up filters, preset name
// and flags, then loops until a name is accepted or the dialog is cancelled. The state is written
// only on acceptance, so cancelling leaves it as it was.
QWidget* DialogParent()
{
    return QApplication::activeWindow();
}

// "Settings (*.set) |*.set" pairs become Qt name filters.
QStringList NameFilters(const QString& filter)
{
    QStringList result;
    const QStringList parts = filter.split(u'|');
    // Steps by whole pairs, so a last description without a pattern is dropped. "Text|*.txt;*.csv"
    // gives "Text (*.txt *.csv)", as Qt separates patterns by spaces.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        const QString pattern = parts[i + 1].trimmed().replace(u';', u' ');
        // A description that already has a bracket is used whole as the Qt filter; its pattern
        // part is then ignored.
        result << (description.contains(u'(')
                       ? description
                       : description + QStringLiteral(" (") + pattern + u')');
    }
    return result;
}

std::optional<QString> Run(FileDialogState& state, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(DialogParent(), state.title);
    dialog.setAcceptMode(mode);
    const QStringList filters = NameFilters(state.filter);
    dialog.setNameFilters(filters);
    // filterIndex counts from 1; a value outside the list leaves the dialog's own selection.
    if (state.filterIndex >= 1 && state.filterIndex <= filters.size()) {
        dialog.selectNameFilter(filters[state.filterIndex - 1]);
    }
    dialog.setDefaultSuffix(state.defaultExt);
    const QFileInfo preset(state.fileName);
    if (!state.fileName.isEmpty() && !state.fileName.contains(u'*')) {
        dialog.selectFile(state.fileName);
    } else if (preset.dir().exists() && preset.path() != u".") {
        dialog.setDirectory(preset.path());
    }
    if (mode == QFileDialog::AcceptOpen) {
        dialog.setFileMode((state.flags & FileDialogFlags::FileMustExist) != 0
                               ? QFileDialog::ExistingFile
                               : QFileDialog::AnyFile);
    } else {
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt asks before overwriting by default, so a missing flag has to switch that off.
        if ((state.flags & FileDialogFlags::OverwritePrompt) == 0) {
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        }
    }
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        const QString chosen = dialog.selectedFiles().constFirst();
        if (mode == QFileDialog::AcceptSave && (state.flags & FileDialogFlags::CreatePrompt) != 0 &&
            !QFileInfo::exists(chosen)) {
            const auto answer = QMessageBox::question(
                &dialog, state.title,
                QStringLiteral("%1 does not exist.\nDo you want to create it?")
                    .arg(QFileInfo(chosen).fileName()));
            if (answer != QMessageBox::Yes) {
                // Declining shows the same dialog again, with the state still untouched.
                continue;
            }
        }
        state.fileName = chosen;
        if (const qsizetype index = filters.indexOf(dialog.selectedNameFilter()); index >= 0) {
            state.filterIndex = static_cast<int>(index) + 1;
        }
        return chosen;
    }
}
} // namespace

MessageAnswer QtDialogs::message(const QString& text, const QString& title, MessageButtons buttons)
{
    QMessageBox box(QMessageBox::NoIcon, title, text,
                    buttons == MessageButtons::YesNo ? QMessageBox::Yes | QMessageBox::No
                                                     : QMessageBox::Ok,
                    DialogParent());
    const int result = box.exec();
    if (buttons == MessageButtons::Ok) {
        return MessageAnswer::Ok;
    }
    // Any result other than Yes counts as No, including dismissing the box.
    return result == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

std::optional<QString> QtDialogs::openFile(FileDialogState& state)
{
    return Run(state, QFileDialog::AcceptOpen);
}

std::optional<QString> QtDialogs::saveFile(FileDialogState& state)
{
    return Run(state, QFileDialog::AcceptSave);
}
