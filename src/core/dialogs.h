// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <memory>
#include <optional>

// Everything that would block on a person goes through this seam: the window program installs
// the Qt implementation (ui/), the command-line tool its console one, tests ScriptedDialogs.

enum class MessageButtons
{
    Ok,
    YesNo
};
enum class MessageAnswer
{
    Ok,
    Yes,
    No
};

// Flag bits of the common file dialog, as the settings commands combine them.
namespace FileDialogFlags {
inline constexpr int OverwritePrompt = 2;
inline constexpr int HideReadOnly = 4;
inline constexpr int PathMustExist = 2048;
inline constexpr int FileMustExist = 4096;
inline constexpr int CreatePrompt = 8192;
} // namespace FileDialogFlags

// One persistent file dialog: a property a command does not set keeps its last value.
struct FileDialogState
{
    QString title;
    QString filter;   // "Description |pattern" pairs separated by '|'
    QString fileName; // preset name; after a successful dialog the chosen path
    QString defaultExt;
    int filterIndex = 0;
    int flags = 0;
};

class DialogSeam
{
public:
    virtual ~DialogSeam() = default;
    virtual MessageAnswer message(const QString& text, const QString& title,
                                  MessageButtons buttons) = 0;
    // Empty optional on Cancel. On success the state's fileName holds the chosen path.
    virtual std::optional<QString> openFile(FileDialogState& state) = 0;
    virtual std::optional<QString> saveFile(FileDialogState& state) = 0;
};

DialogSeam& Dialogs();
// Takes ownership; returns the previous one.
std::unique_ptr<DialogSeam> InstallDialogs(std::unique_ptr<DialogSeam> seam);

// Appends the default extension to a name without one (the dialog's own rule).
QString WithDefaultExtension(const QString& path, const QString& defaultExt);
