// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The texts of the point entry's address and value boxes.

// The number a box's text starts with: blanks skipped, a sign, then whole-number digits up to
// the first other character ("1234-" is 1234). A text without digits there has none.
std::optional<int> LeadingWholeNumber(QStringView text);

// What a box keeps of inserted text: the characters its keys may type, digits and minus signs.
// `cursor` is moved with the characters before it.
QString KeepEntryCharacters(const QString& text, int& cursor);
