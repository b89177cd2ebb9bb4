// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>

class QAbstractButton;

// While an instrument operation runs, the user's input to the program's windows is dropped
// (not queued), so nothing can start or change the record in the middle of it. Message
// boxes still take input, and during a memory transfer the Cancel button and Esc stop it;
// Esc with a menu or a dialog open only closes that.
class OperationInputFilter final : public QObject
{
    Q_OBJECT
public:
    explicit OperationInputFilter(QAbstractButton* cancel, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QAbstractButton> m_cancel;
};
