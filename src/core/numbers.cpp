// SPDX-License-Identifier: MIT
#include "core/numbers.h"

#include "core/app_state.h"

#include <QRegularExpression>

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace {
// Turns doubles into text and text into doubles, for fixed display patterns, instrument replies
// and typed input. Pattern formatting rounds on decimal digits: the pattern is counted into a
// Pattern, ShortestDecimal splits the value into digits and exponent, and FormatNumber cuts,
// rounds and pads that digit string. Reading goes through ParseLeadingNumber, which takes what it
// can from the front of a text; ParseUserNumber puts a check of the whole text before it. The
// overloads without a separator take it from DecimalChar in the application state, so their output
// follows that shared value.
struct Pattern
{
    int integerDigits = 1;
    int decimals = 0;
};

// Counts just the zeros on each side of the first point and ignores other characters. "#.0"
// therefore asks for no integer digit and one decimal, and 0.5 comes out as ".5".
Pattern ParsePattern(QStringView pattern)
{
    Pattern result{0, 0};
    const qsizetype point = pattern.indexOf(u'.');
    const QStringView before = point < 0 ? pattern : pattern.left(point);
    result.integerDigits = static_cast<int>(before.count(u'0'));
    if (point >= 0) {
        result.decimals = static_cast<int>(pattern.mid(point + 1).count(u'0'));
    }
    return result;
}

// Decimal digits and exponent of the shortest round-trip form: value = d.ddd x 10^exponent.
struct Decimal
{
    // The digits without their point: 0.205 is held as "205" with exponent -1.
    std::string digits;
    int exponent = 0;
};

// to_chars without a precision writes the shortest form that reads back as the same double, such
// as "2.05e-01"; the text before the 'e' gives the digits and the rest the exponent. The magnitude
// must not be negative, since a sign would end up among the digits.
Decimal ShortestDecimal(double magnitude)
{
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                         std::chars_format::scientific);
    Decimal result;
    if (ec != std::errc{}) {
        result.digits = "0";
        return result;
    }
    const std::string text(buffer.data(), end);
    const std::size_t e = text.find('e');
    for (std::size_t i = 0; i < e; ++i) {
        if (text[i] != '.') {
            result.digits += text[i];
        }
    }
    result.exponent = std::stoi(text.substr(e + 1));
    return result;
}
} // namespace

// Works on value * 10^decimals as a digit string. 12.345 with "0.00" has the digits 12345 and
// exponent 1, so four digits are kept; the next one is 5, 1234 becomes 1235, and the result is
// "12.35".
QString FormatNumber(double value, QStringView pattern, QChar separator)
{
    const Pattern p = ParsePattern(pattern);
    // Infinities and NaN have no digits to split, so they are shown as zero.
    if (!std::isfinite(value)) {
        value = 0.0;
    }
    const bool negative = value < 0.0;
    const Decimal d = ShortestDecimal(std::fabs(value));

    // Keep the digits down to 10^-decimals and round on the next one.
    const int keep = d.exponent + 1 + p.decimals;
    std::string kept;
    // With keep at 0 the first digit lies just below the last decimal and can still round up:
    // 0.005 with "0.00" keeps nothing, sees the 5 and becomes 0.01. Below 0 the value is under a
    // tenth of the last place and stays zero.
    if (value != 0.0 && keep >= 0) {
        for (int i = 0; i < keep; ++i) {
            // The shortest form may end before the last decimal asked for; the missing digits are
            // zeros.
            kept +=
                i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(i)] : '0';
        }
        const char next = keep < static_cast<int>(d.digits.size())
                              ? d.digits[static_cast<std::size_t>(keep)]
                              : '0';
        if (next >= '5') {
            int i = static_cast<int>(kept.size()) - 1;
            // Carries leftwards through nines. If no digit takes the carry, i ends at -1 and a new
            // leading 1 is needed: 9.996 with "0.00" goes from 999 to 000 to 1000, which is 10.00.
            for (; i >= 0; --i) {
                char& c = kept[static_cast<std::size_t>(i)];
                if (c == '9') {
                    c = '0';
                } else {
                    ++c;
                    break;
                }
            }
            if (i < 0) {
                kept.insert(kept.begin(), '1');
            }
        }
    }
    // kept now holds the scaled integer value * 10^decimals.
    if (static_cast<int>(kept.size()) < p.decimals + 1) {
        // Leaves at least one digit before the decimals, so the split below cannot start before
        // the string: "5" with two decimals becomes "005".
        kept.insert(0, static_cast<std::size_t>(p.decimals + 1) - kept.size(), '0');
    }
    std::string integer = kept.substr(0, kept.size() - static_cast<std::size_t>(p.decimals));
    const std::string fraction = kept.substr(kept.size() - static_cast<std::size_t>(p.decimals));
    // Strip leading zeros, then pad to the pattern's integer digits.
    const std::size_t first = integer.find_first_not_of('0');
    integer = first == std::string::npos ? std::string() : integer.substr(first);
    if (static_cast<int>(integer.size()) < p.integerDigits) {
        integer.insert(0, static_cast<std::size_t>(p.integerDigits) - integer.size(), '0');
    }
    // The sign is decided after rounding, so that -0.001 with "0.00" gives "0.00" and not "-0.00".
    const bool isZero = integer.find_first_not_of('0') == std::string::npos &&
                        fraction.find_first_not_of('0') == std::string::npos;

    QString result;
    if (negative && !isZero) {
        result += u'-';
    }
    result += QString::fromLatin1(integer.data(), static_cast<qsizetype>(integer.size()));
    if (p.decimals > 0) {
        result += separator;
        result += QString::fromLatin1(fraction.data(), static_cast<qsizetype>(fraction.size()));
    }
    return result;
}

// 44 is the character code of the comma; any other stored value gives a point.
QChar DecimalSeparator()
{
    return QChar(App().DecimalChar == 44 ? u',' : u'.');
}

QString FormatNumber(double value, QStringView pattern)
{
    return FormatNumber(value, pattern, DecimalSeparator());
}

// Very large or small values come out with an exponent, such as 1e+20. Unlike FormatNumber, this
// does not turn an infinity into zero.
QString PlainNumberText(double value, QChar separator)
{
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                         std::chars_format::general);
    QString text = ec == std::errc{} ? QString::fromLatin1(buffer.data(), end - buffer.data())
                                     : QStringLiteral("0");
    return text.replace(u'.', separator);
}

QString PlainNumberText(double value)
{
    return PlainNumberText(value, DecimalSeparator());
}

// nearbyint follows the current floating-point rounding mode; ties go to even in the default mode.
double RoundHalfEven(double value)
{
    return std::nearbyint(value);
}

// Collects the accepted characters as ASCII and lets from_chars convert them, which does not
// depend on the C locale. "12.5V" gives 12.5.
std::optional<double> ParseLeadingNumber(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' || text[i] == u'\n')) {
        ++i;
    }
    std::string number;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        number += static_cast<char>(text[i].unicode());
        ++i;
    }
    int mantissaDigits = 0;
    // isDigit also accepts digits of other scripts; the limit of 128 keeps those out of the cast
    // to char.
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
        number += static_cast<char>(text[i].unicode());
        ++i;
        ++mantissaDigits;
    }
    if (i < n && text[i] == u'.') {
        number += '.';
        ++i;
        while (i < n && text[i].unicode() >= '0' && text[i].unicode() <= '9') {
            number += static_cast<char>(text[i].unicode());
            ++i;
            ++mantissaDigits;
        }
    }
    // Covers an empty text, a lone sign and a lone point, which from_chars would reject and so
    // turn into no value instead of 0.
    if (mantissaDigits == 0) {
        return 0.0;
    }
    bool negativeExponent = false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        std::string exponent = "e";
        if (j < n && (text[j] == u'+' || text[j] == u'-')) {
            negativeExponent = text[j] == u'-';
            exponent += static_cast<char>(text[j].unicode());
            ++j;
        }
        const qsizetype digitsStart = j;
        while (j < n && text[j].unicode() >= '0' && text[j].unicode() <= '9') {
            exponent += static_cast<char>(text[j].unicode());
            ++j;
        }
        // An 'e' without digits after it is not part of the number: "2e+" reads as 2.
        if (j > digitsStart) {
            number += exponent;
        }
    }
    const char* begin = number.data();
    if (*begin == '+') {
        ++begin; // from_chars takes no plus sign
    }
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(begin, number.data() + number.size(), value);
    (void)ptr;
    // from_chars reports the same error for too large and too small, so the exponent's sign tells
    // them apart: "1e-400" gives 0 and "1e400" gives no value.
    if (ec == std::errc::result_out_of_range) {
        if (negativeExponent) {
            return 0.0; // underflow
        }
        return std::nullopt;
    }
    if (ec != std::errc{} || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Has to accept the same beginnings as ParseLeadingNumber, so that a caller can tell a real 0 from
// a text without a number. "-.5" passes; "-." does not.
bool HasLeadingNumber(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' || text[i] == u'\n')) {
        ++i;
    }
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        ++i;
    }
    const auto digit = [&](qsizetype k) {
        return k < n && text[k].unicode() >= '0' && text[k].unicode() <= '9';
    };
    return digit(i) || (i < n && text[i] == u'.' && digit(i + 1));
}

double ParseUserNumber(QStringView text, QChar separator)
{
    QString s = text.trimmed().toString();
    const QChar other = separator == u',' ? QChar(u'.') : QChar(u',');
    // The other separator is refused rather than taken for grouping: with a comma as separator,
    // "1.234" gives 0.
    if (s.contains(other)) {
        return 0.0;
    }
    s.replace(separator, u'.');
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    // The whole text must be a number here; ParseLeadingNumber alone would read "12abc" as 12. Two
    // separators, as in "1,2,3", fail here as well.
    if (!number.match(s).hasMatch()) {
        return 0.0;
    }
    const std::optional<double> value = ParseLeadingNumber(s);
    return value.value_or(0.0);
}

// Formats 1.0 with one decimal and looks for the comma in the result. A locale that uses neither
// comma nor point also gets 46.
std::uint8_t DecimalCharFromLocale(const QLocale& locale)
{
    const QString one = locale.toString(1.0, 'f', 1);
    return one.contains(u',') ? 44 : 46;
}
