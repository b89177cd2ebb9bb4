// SPDX-License-Identifier: MIT
#include "mainwindow/operation_input_filter.h"

#include "core/operation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {
bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Drop:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

bool IsInside(const QObject* object, const QWidget* container)
{
    for (; object != nullptr; object = object->parent()) {
        if (object == container) {
            return true;
        }
    }
    return false;
}

// The window system hands input to a top-level window first; a widget's window passes it on
// to the widget under the pointer or with the focus, where this filter sees it again.
bool IsWidgetWindow(const QObject* object)
{
    if (!object->isWindowType()) {
        return false;
    }
    const QWidgetList tops = QApplication::topLevelWidgets();
    return std::any_of(tops.cbegin(), tops.cend(),
                       [object](const QWidget* w) { return w->windowHandle() == object; });
}

// Esc that has a menu, a popup or a dialog to close: it closes that and nothing else.
bool EscapeClosesSomething(const QObject* watched)
{
    if (QApplication::activePopupWidget() != nullptr) {
        return true; // the window system hands every key to the open popup
    }
    const auto* widget = qobject_cast<const QWidget*>(watched);
    return widget != nullptr && qobject_cast<const QDialog*>(widget->window()) != nullptr;
}
} // namespace

OperationInputFilter::OperationInputFilter(QAbstractButton* cancel, QObject* parent)
    : QObject(parent), m_cancel(cancel)
{
}

bool OperationInputFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (!OperationRunning() || !IsUserInput(event->type())) {
        return false;
    }
    // Judged at the widget the window passes it to, not here.
    if (IsWidgetWindow(watched)) {
        return false;
    }
    // A box the operation shows must be answerable.
    if (const QWidget* modal = QApplication::activeModalWidget();
        modal != nullptr && IsInside(watched, modal)) {
        return false;
    }
    if (TransferRunning()) {
        if (m_cancel != nullptr && watched == m_cancel.data()) {
            return false;
        }
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            if (EscapeClosesSomething(watched)) {
                return false;
            }
            if (event->type() == QEvent::KeyPress) {
                RequestStop();
            }
            return true;
        }
    }
    return true;
}
