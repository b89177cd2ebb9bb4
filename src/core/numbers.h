// SPDX-License-Identifier: MIT
#pragma once

#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

// Formats with a fixed pattern such as "0.0000", "00000000.0000", "0.00", "000.0" or "0":
// zeros before the point give the least number of integer digits, zeros after it the exact
// number of decimals. Rounds half away from zero on the number's shortest decimal form,
// so 0.205 with "0.00" gives 0.21. No grouping; a leading minus on negative results.
QString FormatNumber(double value, QStringView pattern, QChar separator);
// Same with the locale's separator kept in the state (DecimalChar).
QString FormatNumber(double value, QStringView pattern);

// The shortest text that reads back as the same double, with the given separator.
QString PlainNumberText(double value, QChar separator);
QString PlainNumberText(double value);

// Round to the nearest whole number, ties to the even neighbour (50.5 -> 50).
double RoundHalfEven(double value);

// The instrument's replies: leading blanks and line ends skipped, then sign, digits, a point and an
// exponent; reading stops at the first other character. No leading number reads as 0.
// A number too large for a double gives no value.
std::optional<double> ParseLeadingNumber(QStringView text);
// Whether the text begins with a number in that sense (else it reads as 0).
bool HasLeadingNumber(QStringView text);

// Text typed by the user under the locale's separator. Text that does not convert is 0.
double ParseUserNumber(QStringView text, QChar separator);

// 44 when the locale writes 1 with the pattern "#.0" using a comma, else 46.
std::uint8_t DecimalCharFromLocale(const QLocale& locale);
QChar DecimalSeparator(); // from DecimalChar
