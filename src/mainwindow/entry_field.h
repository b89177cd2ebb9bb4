// SPDX-License-Identifier: MIT
#pragma once

#include "rules/numeric_entry.h"

#include <QLineEdit>

// A numeric text field: keys are filtered as they are typed; Enter and leaving the field
// commit the value.
class EntryField final : public QLineEdit
{
    Q_OBJECT
public:
    explicit EntryField(KeySet keys, QWidget* parent = nullptr);

signals:
    void enterPressed(); // the commit after Enter; the key itself is not passed on
    void focusLost();    // the commit when the field is left

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    KeySet m_keys;
};
