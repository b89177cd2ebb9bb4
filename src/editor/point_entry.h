// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>
#include <QValidator>

#include <optional>

class QLineEdit;

// The address and value boxes of the point entry.

// The number a box's text starts with: blanks skipped, a sign, then whole-number digits up to
// the first other character ("1234-" is 1234). A text without digits there has none.
std::optional<int> LeadingWholeNumber(QStringView text);

// What a box keeps of inserted text: the characters its keys may type, digits and minus signs.
// `cursor` is moved with the characters before it.
QString KeepEntryCharacters(const QString& text, int& cursor);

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
