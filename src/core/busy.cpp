// SPDX-License-Identifier: MIT
#include "core/busy.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

namespace {
// Without a window system (the command-line tool) there is no pointer to show.
bool HasPointer()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}
} // namespace

void BeginBusy()
{
    if (!HasPointer()) {
        return;
    }
    if (QGuiApplication::overrideCursor() != nullptr) {
        QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
    } else {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
}

void EndBusy()
{
    if (!HasPointer()) {
        return;
    }
    while (QGuiApplication::overrideCursor() != nullptr) {
        QGuiApplication::restoreOverrideCursor();
    }
}

bool IsBusy()
{
    if (!HasPointer()) {
        return false;
    }
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}
