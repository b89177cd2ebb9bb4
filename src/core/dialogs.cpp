// SPDX-License-Identifier: MIT
#include "core/dialogs.h"

#include <QFileInfo>

namespace {
// Until a program installs its own seam nobody is there to answer: a message goes to the
// log, a question is answered No and a file dialog is cancelled.
class UnattendedDialogs final : public DialogSeam
{
public:
    MessageAnswer message(const QString& text, const QString& title,
                          MessageButtons buttons) override
    {
        qWarning("%s: %s", qPrintable(title), qPrintable(text));
        return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::No;
    }
    std::optional<QString> openFile(FileDialogState&) override { return std::nullopt; }
    std::optional<QString> saveFile(FileDialogState&) override { return std::nullopt; }
};

std::unique_ptr<DialogSeam>& Current()
{
    static std::unique_ptr<DialogSeam> seam = std::make_unique<UnattendedDialogs>();
    return seam;
}
} // namespace

DialogSeam& Dialogs()
{
    return *Current();
}

std::unique_ptr<DialogSeam> InstallDialogs(std::unique_ptr<DialogSeam> seam)
{
    auto previous = std::move(Current());
    Current() = std::move(seam);
    return previous;
}

QString WithDefaultExtension(const QString& path, const QString& defaultExt)
{
    if (path.isEmpty() || defaultExt.isEmpty()) {
        return path;
    }
    if (!QFileInfo(path).suffix().isEmpty()) {
        return path;
    }
    QString result = path;
    if (!result.endsWith(u'.')) {
        result += u'.';
    }
    return result + defaultExt;
}
