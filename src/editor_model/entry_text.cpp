// SPDX-License-Identifier: MIT
#include "editor_model/entry_text.h"

#include <algorithm>
#include <limits>

namespace {
// Far beyond any address or value, so that a long row of digits cannot overflow.
constexpr long long kNumberLimit = std::numeric_limits<int>::max();

bool IsEntryCharacter(QChar c)
{
    // Plain 0 to 9 only; QChar::isDigit() would also accept digits of other scripts.
    return (c >= u'0' && c <= u'9') || c == u'-';
}
} // namespace

std::optional<int> LeadingWholeNumber(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long n = 0;
    bool digits = false;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // Held at the limit after each digit, so the next step cannot overflow and the negated
        // result still fits an int.
        n = std::min(n * 10 + (text[i].unicode() - u'0'), kNumberLimit);
        digits = true;
    }
    // A lone sign or blanks count as no number, not as 0.
    if (!digits) {
        return std::nullopt;
    }
    return static_cast<int>(negative ? -n : n);
}

QString KeepEntryCharacters(const QString& text, int& cursor)
{
    QString kept;
    kept.reserve(text.size());
    int newCursor = cursor;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (IsEntryCharacter(text[i])) {
            kept += text[i];
        } else if (i < cursor) {
            // Only characters dropped before the cursor pull it back: "1a2b" with the cursor at 3
            // becomes "12" with the cursor at 2.
            --newCursor;
        }
    }
    cursor = newCursor;
    return kept;
}
