// SPDX-License-Identifier: MIT
#include "editor_model/scope_reply.h"

#include "core/numbers.h"

#include <algorithm>
#include <limits>

namespace {
constexpr std::int16_t kStartMinimum = 255;
constexpr std::int16_t kStartMaximum = 0;

// The number at the start of an item's text. Blanks, tabs and line feeds are skipped
// wherever they stand, so "1 2," reads as 12; the number ends at the first character that
// cannot belong to it (the comma); a text without a number reads as 0. Nothing when the
// number is too large for a double.
std::optional<double> LeadingScopeNumber(QStringView s)
{
    QString number;
    for (const QChar c : s) {
        if (c == u' ' || c == u'\t' || c == u'\n') {
            continue;
        }
        const bool part = (c >= u'0' && c <= u'9') || c == u'.' || c == u'+' || c == u'-' ||
                          c == u'e' || c == u'E';
        if (!part) {
            break;
        }
        number += c;
    }
    return ParseLeadingNumber(number);
}

// A sample as the 16-bit element holds it; nothing for a number it cannot hold (such as
// the digits of a whole list run together), which fails the import.
std::optional<std::int16_t> ScopeSample(std::optional<double> v)
{
    if (!v) {
        return std::nullopt;
    }
    const double r = RoundHalfEven(*v);
    if (r < std::numeric_limits<std::int16_t>::min() ||
        r > std::numeric_limits<std::int16_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(r);
}
} // namespace

std::optional<ScopeBuffer> ReadScopeSamples(const QString& text)
{
    ScopeBuffer b{};
    int m = kStartMinimum;
    int M = kStartMaximum;
    QStringView s(text);
    // Without a comma the rest stays the same and its number repeats: read it once.
    QStringView readFrom;
    std::optional<double> value = 0.0;
    const auto leading = [&] {
        if (readFrom.data() != s.data() || readFrom.size() != s.size()) {
            readFrom = s;
            value = LeadingScopeNumber(s);
        }
        return value;
    };
    for (int i = 1; i <= kScopeSamples - 1; ++i) {
        const std::optional<std::int16_t> sample = ScopeSample(leading());
        if (!sample) {
            return std::nullopt;
        }
        b[static_cast<std::size_t>(i)] = *sample;
        m = std::min<int>(m, b[static_cast<std::size_t>(i)]);
        M = std::max<int>(M, b[static_cast<std::size_t>(i)]);
        const qsizetype comma = s.indexOf(u',');
        if (comma >= 0) {
            s = s.mid(comma + 1); // without a comma the last number repeats
        }
    }
    // Whether the last number is 0 is judged before rounding: 0.3 is a sample.
    const std::optional<double> lastRead = leading();
    if (lastRead == 0.0) {
        b[kScopeSamples] = b[kScopeSamples - 1];
    } else {
        const std::optional<std::int16_t> last = ScopeSample(lastRead);
        if (!last) {
            return std::nullopt;
        }
        b[kScopeSamples] = *last;
        m = std::min<int>(m, *last);
        M = std::max<int>(M, *last);
    }
    if (M != 0) {
        if (M == m) {
            return std::nullopt; // all alike: nothing to scale them by
        }
        for (int i = 1; i <= kScopeSamples; ++i) {
            const double v =
                (static_cast<double>(kScopeSpan) / (M - m)) * (b[static_cast<std::size_t>(i)] - m) -
                kScopeSpan / 2.0;
            b[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(RoundHalfEven(v));
        }
    }
    return b;
}
