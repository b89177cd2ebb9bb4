// SPDX-License-Identifier: MIT
#include "rules/numeric_entry.h"

// Normalises a typed character, then tests its code against the chosen key set and returns either
// the character or nothing.
std::optional<QChar> FilterKey(QChar typed, KeySet set, QChar decimal)
{
    QChar c = typed;
    if (set != KeySet::C) {
        c = c.toUpper();
        if (c == u'.' || c == u',') {
            c = decimal;
        }
    }
    const char16_t code = c.unicode();
    if (code == kBackspace) {
        return c;
    }
    const bool digit = code >= u'0' && code <= u'9';
    switch (set) {
    case KeySet::A:
        if ((code >= 46 && code <= 57) || c == decimal || code == u'E') {
            return c;
        }
        break;
    case KeySet::B:
        // Codes 43 to 57 run from plus to 9 and so take in comma, minus, point and slash.
        if ((code >= 43 && code <= 57) || c == decimal || code == u'E') {
            return c;
        }
        break;
    case KeySet::C:
        if (digit) {
            return c;
        }
        break;
    }
    return std::nullopt;
}
