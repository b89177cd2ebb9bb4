// SPDX-License-Identifier: MIT
#include "waveform_csv.h"

#include "safe_file.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace {
constexpr qint64 kMaxCsvBytes = 16 * 1024 * 1024;

bool ParseWhole(QByteArrayView field, long long& out)
{
    const QByteArray f = field.trimmed().toByteArray();
    if (f.isEmpty()) {
        return false;
    }
    bool ok = false;
    out = f.toLongLong(&ok, 10);
    return ok;
}

QString LineError(int line, const QString& what)
{
    return QStringLiteral("line %1: %2").arg(line).arg(what);
}
} // namespace

CsvReadResult ReadWaveformCsv(const QByteArray& bytes, int size)
{
    CsvReadResult r;
    const QList<QByteArray> lines = bytes.split('\n');
    char delimiter = 0;
    int columns = 0;
    bool headerSeen = false;
    int nextAddress = 0;
    std::vector<bool> seen(static_cast<std::size_t>(std::max(size, 0)), false);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const int lineNo = static_cast<int>(n) + 1;
        QByteArray line = lines[n];
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#')) {
            continue;
        }
        if (delimiter == 0) {
            delimiter = trimmed.contains('\t') ? '\t' : (trimmed.contains(';') ? ';' : ',');
        }
        const QList<QByteArray> fields = trimmed.split(delimiter);
        std::vector<long long> numbers;
        bool allNumbers = true;
        for (const QByteArray& f : fields) {
            long long v = 0;
            if (!ParseWhole(f, v)) {
                allNumbers = false;
                break;
            }
            numbers.push_back(v);
        }
        if (!allNumbers) {
            // One header line before the data is recognised by its words.
            static const QRegularExpression word(QStringLiteral("^\\s*[A-Za-z_][A-Za-z_ ]*\\s*$"));
            const bool header = !headerSeen && columns == 0 && fields.size() <= 2 &&
                                std::all_of(fields.begin(), fields.end(), [](const QByteArray& f) {
                                    return word.match(QString::fromLatin1(f)).hasMatch();
                                });
            if (header) {
                headerSeen = true;
                columns = static_cast<int>(fields.size());
                continue;
            }
            const bool decimal = std::any_of(fields.begin(), fields.end(), [](const QByteArray& f) {
                bool ok = false;
                f.trimmed().toDouble(&ok);
                return ok;
            });
            r.error = LineError(lineNo, decimal ? QStringLiteral("values must be whole numbers")
                                                : QStringLiteral("not a number"));
            return r;
        }
        if (columns == 0) {
            columns = static_cast<int>(numbers.size());
        }
        if (numbers.size() != static_cast<std::size_t>(columns) || columns > 2) {
            r.error =
                LineError(lineNo, QStringLiteral("expected %1 field(s)").arg(std::min(columns, 2)));
            return r;
        }
        long long address = nextAddress;
        long long value = numbers.back();
        if (columns == 2) {
            address = numbers.front();
        }
        if (address < 0 || address >= size) {
            r.error = LineError(
                lineNo,
                columns == 2
                    ? QStringLiteral("address %1 is outside 0..%2").arg(address).arg(size - 1)
                    : QStringLiteral("more values than the memory holds (%1)").arg(size));
            return r;
        }
        if (seen[static_cast<std::size_t>(address)]) {
            r.error = LineError(lineNo, QStringLiteral("address %1 appears twice").arg(address));
            return r;
        }
        seen[static_cast<std::size_t>(address)] = true;
        if (value < -kCsvMaxValue || value > kCsvMaxValue) {
            value = std::clamp<long long>(value, -kCsvMaxValue, kCsvMaxValue);
            ++r.held;
        }
        r.points.emplace_back(static_cast<int>(address), static_cast<int>(value));
        nextAddress = static_cast<int>(address) + 1;
    }
    if (r.points.empty()) {
        r.error = QStringLiteral("no values in the file");
        return r;
    }
    r.ok = true;
    return r;
}

QByteArray WriteWaveformCsv(std::span<const std::int16_t> values)
{
    QByteArray out = "address,value\n";
    out.reserve(static_cast<qsizetype>(values.size()) * 12 + 16);
    for (std::size_t a = 0; a < values.size(); ++a) {
        out += QByteArray::number(static_cast<qulonglong>(a)) + ',' +
               QByteArray::number(values[a]) + '\n';
    }
    return out;
}

bool ImportWaveformCsv(const QString& path, std::span<std::int16_t> memory, QString& error,
                       int& held)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    if (f.size() > kMaxCsvBytes) {
        error = path + QStringLiteral(": too large for a waveform file");
        return false;
    }
    const CsvReadResult r = ReadWaveformCsv(f.readAll(), static_cast<int>(memory.size()));
    if (!r.ok) {
        error = path + QStringLiteral(": ") + r.error;
        return false;
    }
    for (const auto& [address, value] : r.points) {
        memory[static_cast<std::size_t>(address)] = static_cast<std::int16_t>(value);
    }
    held = r.held;
    return true;
}

bool ExportWaveformCsv(const QString& path, std::span<const std::int16_t> values, QString& error)
{
    return WriteFileSafely(path, WriteWaveformCsv(values), error);
}
