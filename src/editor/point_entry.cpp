// SPDX-License-Identifier: MIT
#include "editor/point_entry.h"

#include <QLineEdit>

QValidator::State EntryValidator::validate(QString& input, int& pos) const
{
    // validate also runs within setText, so while setProgramText holds this flag the program's
    // leading blank is left in place.
    if (!m_programText) {
        input = KeepEntryCharacters(input, pos);
    }
    return Acceptable;
}

void EntryValidator::setProgramText(QLineEdit* box, const QString& text)
{
    m_programText = true;
    box->setText(text);
    m_programText = false;
}
