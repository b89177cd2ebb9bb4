// SPDX-License-Identifier: MIT
#include "ui/desktop_opener.h"

#include <QDesktopServices>
#include <QUrl>

// Passes the URL straight to Qt and returns Qt's own result.
bool OpenWithDesktopServices(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}
