// SPDX-License-Identifier: MIT
#include "dialogs.h"

#include "qt_dialogs.h"

#include <QFileInfo>

namespace {
std::unique_ptr<DialogSeam>& Current()
{
    static std::unique_ptr<DialogSeam> seam = std::make_unique<QtDialogs>();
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
