// SPDX-License-Identifier: MIT
#include "mainwindow/entry_field.h"

#include "core/numbers.h"

#include <QFocusEvent>
#include <QKeyEvent>

EntryField::EntryField(KeySet keys, QWidget* parent) : QLineEdit(parent), m_keys(keys)
{
}

void EntryField::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        emit enterPressed();
        event->accept();
        return;
    }
    const QString text = event->text();
    // Moving and editing keys and shortcuts (copy, paste, select all) are not typed
    // characters: the field handles them itself, as it does Backspace.
    const bool shortcut = (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
    const bool navigation = key == Qt::Key_Delete || key == Qt::Key_Tab || key == Qt::Key_Backtab ||
                            key == Qt::Key_Escape;
    if (shortcut || navigation || text.isEmpty() || text[0].unicode() == kBackspace) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (const std::optional<QChar> accepted = FilterKey(text[0], m_keys, DecimalSeparator())) {
        insert(QString(*accepted));
    }
    event->accept();
}

void EntryField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Switching to another window or opening a menu is not leaving the field.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        emit focusLost();
    }
}
