// SPDX-License-Identifier: MIT
#include "ui/busy_pointer.h"

#include "core/busy.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

#include <memory>

namespace {
// Without a window system (a plain QCoreApplication) there is no pointer to show.
bool HasPointer()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

class OverrideCursorPointer final : public BusyPointerSeam
{
public:
    void begin() override
    {
        if (!HasPointer()) {
            return;
        }
        // Qt keeps override cursors on a stack. An existing top entry is changed in place, so
        // repeated calls add no depth: two begins from an empty stack leave one entry.
        if (QGuiApplication::overrideCursor() != nullptr) {
            QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
        } else {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        }
    }

    void end() override
    {
        if (!HasPointer()) {
            return;
        }
        // Pops until the stack is empty, so one end undoes however many begins came before, and
        // also drops override cursors set elsewhere in the application.
        while (QGuiApplication::overrideCursor() != nullptr) {
            QGuiApplication::restoreOverrideCursor();
        }
    }

    bool busy() const override
    {
        if (!HasPointer()) {
            return false;
        }
        // The shape is compared too, because an override cursor of another kind does not count as
        // busy.
        const QCursor* cursor = QGuiApplication::overrideCursor();
        return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
    }
};
} // namespace

void InstallBusyPointer()
{
    InstallBusyPointerSeam(std::make_unique<OverrideCursorPointer>());
}
