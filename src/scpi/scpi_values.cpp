// SPDX-License-Identifier: MIT
#include "scpi/scpi_values.h"

#include "core/memory_layout.h"

#include <QRegularExpression>

#include <cmath>
#include <map>

namespace {
// A suffix's factor brings the number to the quantity's base unit; levelUnit stays empty unless
// the suffix itself says how a level is measured.
struct Suffix
{
    double factor;
    QString levelUnit;
};

// Keys are upper case because ParseNumber raises the text before it looks a suffix up. The maps
// are static, so the returned reference stays valid.
const std::map<QString, Suffix>& SuffixesOf(Quantity quantity)
{
    // SCPI reads suffixes in any case, so "MHZ" is mega and "MV" milli.
    static const std::map<QString, Suffix> frequency{
        {"HZ", {1.0, {}}}, {"KHZ", {1e3, {}}}, {"MHZ", {1e6, {}}}};
    // "2V" and "2VPP" both give 2.0, but only the second names a unit; "500MVPP" gives 0.5 and
    // "vpp".
    static const std::map<QString, Suffix> level{
        {"V", {1.0, {}}},        {"MV", {1e-3, {}}},      {"VPP", {1.0, "vpp"}},
        {"MVPP", {1e-3, "vpp"}}, {"VRMS", {1.0, "vrms"}}, {"MVRMS", {1e-3, "vrms"}}};
    static const std::map<QString, Suffix> voltage{{"V", {1.0, {}}}, {"MV", {1e-3, {}}}};
    static const std::map<QString, Suffix> percent{{"PCT", {1.0, {}}}, {"%", {1.0, {}}}};
    static const std::map<QString, Suffix> degrees{{"DEG", {1.0, {}}}};
    static const std::map<QString, Suffix> seconds{{"S", {1.0, {}}}, {"MS", {1e-3, {}}}};
    switch (quantity) {
    case Quantity::Frequency:
        return frequency;
    case Quantity::Level:
        return level;
    case Quantity::Voltage:
        return voltage;
    case Quantity::Percent:
        return percent;
    case Quantity::Degrees:
        return degrees;
    case Quantity::Seconds:
        break;
    }
    return seconds;
}

// Takes a long long so that the range is checked before the value is narrowed: 40000 is held to
// the maximum instead of wrapping. The flag is overwritten on each call, not accumulated.
std::int16_t Held(long long v, bool& held)
{
    held = v < kPointMin || v > kPointMax;
    return static_cast<std::int16_t>(std::clamp<long long>(v, kPointMin, kPointMax));
}

// Runs of held addresses as "10..15" (or "7" alone).
void NoteHeld(QStringList& runs, int address, int& runStart, int& runEnd)
{
    // Addresses must come in rising order. For 10, 11, 12, 20 the first three grow one run; 20
    // writes "10..12" and opens the next.
    if (runStart >= 0 && address == runEnd + 1) {
        runEnd = address;
        return;
    }
    if (runStart >= 0) {
        runs << (runStart == runEnd ? QString::number(runStart)
                                    : QStringLiteral("%1..%2").arg(runStart).arg(runEnd));
    }
    runStart = address;
    runEnd = address;
}

// NoteHeld writes a run only when another begins, so the last one is still open after the loop and
// is written here. A start of -1 means that nothing was held.
void EndRuns(QStringList& runs, int runStart, int runEnd)
{
    if (runStart >= 0) {
        runs << (runStart == runEnd ? QString::number(runStart)
                                    : QStringLiteral("%1..%2").arg(runStart).arg(runEnd));
    }
}
} // namespace

// With MIN, MAX or a fault, value stays 0.0, so the flags and the fault must be looked at before
// the value.
ParsedNumber ParseNumber(const QByteArray& text, Quantity quantity)
{
    ParsedNumber n;
    const QString t = QString::fromLatin1(text).trimmed().toUpper();
    if (t == u"MIN" || t == u"MINIMUM") {
        n.minimum = true;
        return n;
    }
    if (t == u"MAX" || t == u"MAXIMUM") {
        n.maximum = true;
        return n;
    }
    // Takes "5", "5.", ".5" and "-2E3", with or without space before the suffix.
    static const QRegularExpression form(
        QStringLiteral("^([-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:E[-+]?\\d+)?)\\s*([A-Z%]*)$"));
    const QRegularExpressionMatch m = form.match(t);
    bool ok = false;
    const double v = m.hasMatch() ? m.captured(1).toDouble(&ok) : 0.0;
    // A number can fit the form and still be too large for a double, as "1E999" is; it is refused
    // here too.
    if (!ok || !std::isfinite(v)) {
        n.fault = ParsedNumber::Fault::NotNumber;
        return n;
    }
    const QString suffix = m.captured(2);
    // A bare number is already in the base unit: "1000" as a frequency is 1000 Hz.
    if (suffix.isEmpty()) {
        n.value = v;
        return n;
    }
    const auto& suffixes = SuffixesOf(quantity);
    const auto found = suffixes.find(suffix);
    if (found == suffixes.end()) {
        n.fault = ParsedNumber::Fault::Suffix;
        return n;
    }
    // "1.5KHZ" becomes 1.5 * 1e3 = 1500.
    n.value = v * found->second.factor;
    n.levelUnit = found->second.levelUnit;
    return n;
}

std::optional<bool> ParseBoolean(const QByteArray& text)
{
    const QByteArray t = text.trimmed().toUpper();
    if (t == "ON" || t == "1") {
        return true;
    }
    if (t == "OFF" || t == "0") {
        return false;
    }
    return std::nullopt;
}

QString NumberReply(double value)
{
    return QString::number(value, 'g', 12);
}

// All or nothing: one bad item discards the points before it. An empty list gives an empty
// PointList, not a failure, and error is written only on failure.
std::optional<PointList> PointsFromList(const QList<QByteArray>& texts, QString& error)
{
    PointList list;
    list.points.reserve(static_cast<std::size_t>(texts.size()));
    int runStart = -1;
    int runEnd = -1;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        bool ok = false;
        const double v = texts[i].trimmed().toDouble(&ok);
        // The bound keeps llround within its range; numbers up to it that exceed a point's limits
        // are held, not refused.
        if (!ok || !std::isfinite(v) || std::fabs(v) > 1e9) {
            error = QStringLiteral("point %1 is not a number: \"%2\"")
                        .arg(i)
                        .arg(QString::fromLatin1(texts[i].left(20)));
            return std::nullopt;
        }
        bool held = false;
        // Rounding comes before the limit check, halves going away from zero: 2.5 becomes 3.
        list.points.push_back(Held(std::llround(v), held));
        if (held) {
            NoteHeld(list.heldRuns, static_cast<int>(i), runStart, runEnd);
        }
    }
    EndRuns(list.heldRuns, runStart, runEnd);
    return list;
}

// An odd last byte is ignored: five bytes give two points.
PointList PointsFromBlock(const QByteArray& bytes, bool swapped)
{
    PointList list;
    const qsizetype count = bytes.size() / 2;
    list.points.reserve(static_cast<std::size_t>(count));
    int runStart = -1;
    int runEnd = -1;
    for (qsizetype i = 0; i < count; ++i) {
        // Each byte goes through an unsigned type, as a negative char would spread its sign over
        // the other byte in the OR. F8 01 unswapped, or 01 F8 swapped, gives 0xF801, which is
        // -2047.
        const auto hi = static_cast<std::uint8_t>(bytes[2 * i + (swapped ? 1 : 0)]);
        const auto lo = static_cast<std::uint8_t>(bytes[2 * i + (swapped ? 0 : 1)]);
        const auto raw = static_cast<std::int16_t>(static_cast<std::uint16_t>((hi << 8) | lo));
        bool held = false;
        list.points.push_back(Held(raw, held));
        if (held) {
            NoteHeld(list.heldRuns, static_cast<int>(i), runStart, runEnd);
        }
    }
    EndRuns(list.heldRuns, runStart, runEnd);
    return list;
}

QByteArray PointsAsList(const std::vector<std::int16_t>& points)
{
    QByteArray out;
    // Six bytes cover a sign, four digits and the comma, as in "-2047,".
    out.reserve(static_cast<qsizetype>(points.size()) * 6);
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += QByteArray::number(points[i]);
    }
    return out;
}

QByteArray PointsAsBlock(const std::vector<std::int16_t>& points, bool swapped)
{
    QByteArray data;
    data.reserve(static_cast<qsizetype>(points.size()) * 2);
    for (const std::int16_t p : points) {
        const auto u = static_cast<std::uint16_t>(p);
        const char hi = static_cast<char>(u >> 8);
        const char lo = static_cast<char>(u & 0xff);
        data += swapped ? lo : hi;
        data += swapped ? hi : lo;
    }
    // The header is "#", the number of digits in the length, then the length in bytes: three
    // points are 6 bytes and start with "#16", 8192 points with "#516384", and no points give
    // "#10".
    const QByteArray length = QByteArray::number(data.size());
    return '#' + QByteArray::number(length.size()) + length + data;
}
