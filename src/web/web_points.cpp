// SPDX-License-Identifier: MIT
#include "web/web_points.h"

#include "core/memory_layout.h"
#include "storage/waveform_csv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {
// Makes a memory's points out of a request body, by way of a JSON or a CSV reader that share one
// result type and one message for a wrong count. Both give either exactly the wanted number of
// points or an error with no points, so a caller needs to look only at `ok`.
QString CountError(int given, int size)
{
    return QStringLiteral("%1 points given; the memory takes %2").arg(given).arg(size);
}

WebPoints FromJson(const QByteArray& body, int size)
{
    WebPoints result;
    QJsonParseError parsed{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parsed);
    if (parsed.error != QJsonParseError::NoError) {
        result.error =
            QStringLiteral("not JSON (%1 at byte %2)").arg(parsed.errorString()).arg(parsed.offset);
        return result;
    }
    const QJsonArray array =
        document.isArray() ? document.array() : document.object().value(u"points").toArray();
    // A missing or wrong "points" became an empty array above; testing here gives this reason
    // instead of "0 points given".
    if (!document.isArray() && !document.object().value(u"points").isArray()) {
        result.error = QStringLiteral("not a list of points nor an object with \"points\"");
        return result;
    }
    if (array.size() != size) {
        result.error = CountError(static_cast<int>(array.size()), size);
        return result;
    }
    result.points.reserve(static_cast<std::size_t>(size));
    for (qsizetype i = 0; i < array.size(); ++i) {
        // Text, null or a list turns into NaN and is refused; 3.0 passes as whole, 1.5 does not.
        const double v = array[i].toDouble(std::nan(""));
        if (!array[i].isDouble() || !std::isfinite(v) || v != std::floor(v)) {
            result.error = QStringLiteral("point %1 is not a whole number").arg(i);
            result.points.clear();
            return result;
        }
        // Held before it is narrowed, since a number such as 40000 does not fit 16 bits.
        const double held = std::clamp(v, double(kPointMin), double(kPointMax));
        result.held += held != v ? 1 : 0;
        result.points.push_back(static_cast<std::int16_t>(held));
    }
    result.ok = true;
    return result;
}

WebPoints FromCsv(const QByteArray& body, int size)
{
    WebPoints result;
    const CsvReadResult read = ReadWaveformCsv(body, size);
    if (!read.ok) {
        result.error = read.error;
        return result;
    }
    // Every address once: a file that leaves some out is not the memory.
    std::vector<bool> seen(static_cast<std::size_t>(size), false);
    result.points.assign(static_cast<std::size_t>(size), 0);
    int given = 0;
    for (const auto& [address, value] : read.points) {
        // Used as an index without a test: the reader must return addresses within 0..size-1.
        const auto at = static_cast<std::size_t>(address);
        // An address given twice counts once and its last value stays. With size 4, addresses 0,
        // 1, 1, 3 make 3 given, and the file is refused.
        given += seen[at] ? 0 : 1;
        seen[at] = true;
        result.points[at] = static_cast<std::int16_t>(value);
    }
    if (given != size) {
        result.points.clear();
        result.error = CountError(given, size);
        return result;
    }
    result.held = read.held;
    result.ok = true;
    return result;
}
} // namespace

WebPoints PointsFromBody(const QByteArray& body, bool csv, int size)
{
    return csv ? FromCsv(body, size) : FromJson(body, size);
}
