// SPDX-License-Identifier: MIT
#pragma once

#include <QChar>

#include <optional>

// Which keys a numeric field takes.
enum class KeySet
{
    A, // digits, point, slash, the decimal separator, Backspace, E
    B, // as A, with plus, comma and minus (the offset)
    C, // digits and Backspace only (the AM depth)
};

inline constexpr char16_t kBackspace = 8;
inline constexpr char16_t kEnter = 13;

// The character a typed key becomes in the field, or nothing when it is discarded. Point
// and comma both type the locale's separator; letters are upper-cased first (not in set C).
std::optional<QChar> FilterKey(QChar typed, KeySet set, QChar decimalSeparator);
