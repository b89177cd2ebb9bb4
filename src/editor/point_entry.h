// SPDX-License-Identifier: MIT
#pragma once

#include "editor_model/entry_text.h"

#include <QString>
#include <QValidator>

class QLineEdit;

// The address and value boxes of the point entry.

// Holds pasted and dropped text to the characters the keys may type. The program's own texts
// (a blank before a number) are set with setProgramText.
class EntryValidator final : public QValidator
{
    Q_OBJECT
public:
    explicit EntryValidator(QObject* parent) : QValidator(parent) {}
    State validate(QString& input, int& pos) const override;
    void setProgramText(QLineEdit* box, const QString& text);

private:
    bool m_programText = false;
};
