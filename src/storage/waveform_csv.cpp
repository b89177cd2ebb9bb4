// SPDX-License-Identifier: MIT
#include "storage/waveform_csv.h"

#include "storage/safe_file.h"
#include "storage/special_file.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
// The cap counts the bytes read, so that a device without an end (/dev/zero) stops too.
constexpr qint64 kMaxCsvBytes = 16 * 1024 * 1024;
// A field quoted in a message is cut to this many characters.
constexpr qsizetype kMaxQuotedField = 24;
constexpr QByteArrayView kUtf8Bom("\xEF\xBB\xBF");
// Whole numbers in exponent form from this size on do not fit a 64-bit number.
constexpr double kLargestWhole = 9.2e18;

// The kind decides what a line can be: a data row takes only Whole fields and a header only Other
// ones. The kinds found in a refused line also choose its error text.
enum class FieldKind
{
    // The one kind for which Classify leaves a usable number in `out`.
    Whole,
    TooLarge, // a whole number beyond what a 64-bit number holds
    Decimal,  // a finite number with a fraction or an exponent
    Infinite, // "inf", "nan" and the like: numbers to a parser, no values here
    Other
};

// Digits with an optional point and an exponent: "1e3", "-2.5E+2".
bool IsExponentNumber(QByteArrayView f)
{
    static const QRegularExpression form(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)[eE][+-]?[0-9]+$"));
    return form.match(QString::fromLatin1(f)).hasMatch();
}

FieldKind Classify(QByteArrayView field, long long& out)
{
    const QByteArrayView f = field.trimmed();
    if (f.isEmpty()) {
        return FieldKind::Other;
    }
    bool ok = false;
    out = f.toLongLong(&ok, 10);
    if (ok) {
        return FieldKind::Whole;
    }
    const qsizetype digitsFrom = f.front() == '+' || f.front() == '-' ? 1 : 0;
    // toLongLong has already failed, so digits alone can only mean an overflow. The size test
    // keeps out a lone "+" or "-", because all_of is true for an empty range.
    if (f.size() > digitsFrom &&
        std::all_of(f.begin() + digitsFrom, f.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return FieldKind::TooLarge;
    }
    const QByteArrayView magnitude = f.sliced(digitsFrom);
    // Named before the double is tried, so that a first row of "nan" or "-infinity" cannot end as
    // Other and pass for a header word.
    for (const char* word : {"inf", "infinity", "nan"}) {
        if (magnitude.compare(QByteArrayView(word), Qt::CaseInsensitive) == 0) {
            return FieldKind::Infinite;
        }
    }
    const double d = f.toDouble(&ok);
    if (!ok) {
        if (!IsExponentNumber(f)) {
            return FieldKind::Other;
        }
        // Too large for a double ("1e400") is still a number, only not one of ours; too
        // small for one ("1e-400") is a fraction.
        const bool small = f.contains("e-") || f.contains("E-");
        return small ? FieldKind::Decimal : FieldKind::TooLarge;
    }
    if (!std::isfinite(d)) {
        return FieldKind::Infinite;
    }
    // "1e3" is the whole number 1000, as a spreadsheet may write it.
    if (IsExponentNumber(f) && d == std::trunc(d)) {
        // The limit lies below 2^63 (about 9.22e18), so the cast further down cannot overflow:
        // "1e19" stops here, "-2.5e2" goes on and becomes -250.
        if (std::fabs(d) >= kLargestWhole) {
            return FieldKind::TooLarge;
        }
        out = static_cast<long long>(d);
        return FieldKind::Whole;
    }
    // Also reached by "5.0": without an exponent, a point makes the field a decimal even when its
    // fraction is zero.
    return FieldKind::Decimal;
}

// One header line before the data is recognised by its words.
bool IsHeaderWord(QByteArrayView field)
{
    static const QRegularExpression word(QStringLiteral("^\\s*[A-Za-z_][A-Za-z_ ]*\\s*$"));
    long long unused = 0;
    // Latin-1 maps each byte to one character, so a byte outside ASCII fails the pattern, as does
    // a digit: "value" is a header word, "ch1" is not.
    return Classify(field, unused) == FieldKind::Other &&
           word.match(QString::fromLatin1(field)).hasMatch();
}

// Calls `visit` for each field of a line, without copying it.
template <typename Visit> void ForEachField(QByteArrayView line, char delimiter, Visit visit)
{
    // Empty fields are visited too: "5," gives "5" and "", and an empty line gives one empty
    // field. Quotes have no meaning here, so a delimiter between them still splits.
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = line.indexOf(delimiter, from);
        visit(line.sliced(from, (at < 0 ? line.size() : at) - from));
        if (at < 0) {
            return;
        }
        from = at + 1;
    }
}

QString Quoted(QByteArrayView field)
{
    const QByteArrayView f = field.trimmed();
    return f.size() > kMaxQuotedField
               ? QString::fromLatin1(f.first(kMaxQuotedField)) + QStringLiteral("...")
               : QString::fromLatin1(f);
}

QString LineError(int line, const QString& what)
{
    return QStringLiteral("line %1: %2").arg(line).arg(what);
}
} // namespace

// Goes through the bytes once and stops at the first error. `points` then still holds the rows
// before that line, so a caller has to test `ok` before using them.
CsvReadResult ReadWaveformCsv(const QByteArray& bytes, int size)
{
    CsvReadResult r;
    QByteArrayView data(bytes);
    // Left in place, the mark would stick to the first field and make a number there unreadable.
    if (data.startsWith(kUtf8Bom)) {
        data = data.sliced(kUtf8Bom.size());
    }
    // Zero means undecided, for the delimiter and for `columns`; the first line that counts
    // settles both for the rest of the file.
    char delimiter = 0;
    int columns = 0;
    bool headerSeen = false;
    int nextAddress = 0;
    // One flag per address, to find duplicates. A negative size is taken as 0, as its conversion
    // to size_t would ask for an enormous vector.
    std::vector<bool> seen(static_cast<std::size_t>(std::max(size, 0)), false);
    // Line by line over the bytes as they are: a file is never held twice.
    qsizetype pos = 0;
    for (int lineNo = 1; pos <= data.size(); ++lineNo) {
        // A line ends at LF, CR or CR LF, whichever system wrote it.
        const auto lineEnd = std::find_if(data.begin() + pos, data.end(),
                                          [](char c) { return c == '\n' || c == '\r'; });
        const qsizetype end = lineEnd - data.begin();
        const QByteArrayView line = data.sliced(pos, end - pos);
        // CR LF is stepped over as one line end, so that line numbers in errors match an editor's:
        // in "7\r\n8" `end` is 1 and `pos` becomes 3. On the last line `pos` becomes one more than
        // the size, which ends the loop.
        pos = end + (end + 1 < data.size() && data[end] == '\r' && data[end + 1] == '\n' ? 2 : 1);
        // Tested before comments are skipped, so a NUL inside a comment fails the read as well.
        if (line.contains('\0')) {
            r.error = LineError(lineNo, QStringLiteral("contains a NUL byte"));
            return r;
        }
        // Trimming also takes tabs off both ends: "5\t" is one field, while "5," stays two.
        const QByteArrayView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#')) {
            continue;
        }
        if (delimiter == 0) {
            // A tab wins over a semicolon and that over a comma, so "0;1,5" splits into "0" and
            // "1,5", and the second is then refused as not a number.
            delimiter = trimmed.contains('\t') ? '\t' : (trimmed.contains(';') ? ';' : ',');
        }
        int fields = 0;
        long long first = 0;
        long long second = 0;
        bool allWhole = true;
        bool anyDecimal = false;
        bool anyOther = false;
        QByteArrayView tooLarge;
        ForEachField(trimmed, delimiter, [&](QByteArrayView f) {
            long long v = 0;
            switch (Classify(f, v)) {
            case FieldKind::Whole:
                // Only the first two numbers are kept; further fields are just counted, for the
                // check on the number of columns.
                if (fields == 0) {
                    first = v;
                } else if (fields == 1) {
                    second = v;
                }
                break;
            case FieldKind::TooLarge:
                if (tooLarge.isNull()) {
                    tooLarge = f;
                }
                allWhole = false;
                break;
            case FieldKind::Decimal:
                anyDecimal = true;
                allWhole = false;
                break;
            case FieldKind::Infinite:
            case FieldKind::Other:
                anyOther = true;
                allWhole = false;
                break;
            }
            ++fields;
        });
        if (!allWhole) {
            // `columns` stays 0 until a header or a row is accepted, so words further down are an
            // error, not a second header.
            bool header = !headerSeen && columns == 0 && fields <= 2;
            if (header) {
                ForEachField(trimmed, delimiter,
                             [&](QByteArrayView f) { header = header && IsHeaderWord(f); });
            }
            if (header) {
                headerSeen = true;
                // The header fixes the width too: after "address,value" a row with a single field
                // is refused.
                columns = fields;
                continue;
            }
            r.error = LineError(
                lineNo, anyDecimal ? QStringLiteral("values must be whole numbers")
                                   : (anyOther ? QStringLiteral("not a number")
                                               : QStringLiteral("number beyond the range: ") +
                                                     Quoted(tooLarge)));
            return r;
        }
        if (columns == 0) {
            columns = fields;
        }
        // The second test catches a first row of three or more fields, which has just set
        // `columns` itself and so equals it.
        if (fields != columns || columns > 2) {
            r.error =
                LineError(lineNo, QStringLiteral("expected %1 field(s)").arg(std::min(columns, 2)));
            return r;
        }
        long long address = nextAddress;
        long long value = columns == 2 ? second : first;
        if (columns == 2) {
            address = first;
        }
        // Compared as 64-bit numbers, before the casts to int below, so a huge address cannot wrap
        // into the range.
        if (address < 0 || address >= size) {
            r.error = LineError(
                lineNo,
                columns == 2
                    ? QStringLiteral("address %1 is outside 0..%2").arg(address).arg(size - 1)
                    : QStringLiteral("more values than the memory holds (%1)").arg(size));
            return r;
        }
        // Only files with two columns can get here with a duplicate, since the running address of
        // a single column just grows.
        if (seen[static_cast<std::size_t>(address)]) {
            r.error = LineError(lineNo, QStringLiteral("address %1 appears twice").arg(address));
            return r;
        }
        seen[static_cast<std::size_t>(address)] = true;
        if (value < kPointMin || value > kPointMax) {
            value = std::clamp<long long>(value, kPointMin, kPointMax);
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
    static constexpr std::string_view kHeader = "address,value\n";
    // The longest row: the last address, a comma, "-32768" and LF.
    qsizetype addressDigits = 1;
    for (std::size_t n = values.size(); n >= 10; n /= 10) {
        ++addressDigits;
    }
    // For 4096 values: 4 digits + 1 + 6 + 1 = 12 bytes a row, so 14 + 4096 * 12 = 49166 bytes are
    // reserved.
    const qsizetype maxRow = addressDigits + 1 + 6 + 1;
    QByteArray out(static_cast<qsizetype>(kHeader.size()) +
                       static_cast<qsizetype>(values.size()) * maxRow,
                   Qt::Uninitialized);
    char* at = std::copy(kHeader.begin(), kHeader.end(), out.data());
    char* const end = out.data() + out.size();
    // Each row is written in place: no number becomes a string of its own first.
    for (std::size_t a = 0; a < values.size(); ++a) {
        // The result's error code need not be looked at, because the buffer has room for the
        // longest row every time.
        at = std::to_chars(at, end, a).ptr;
        *at++ = ',';
        at = std::to_chars(at, end, values[a]).ptr;
        *at++ = '\n';
    }
    // Cuts the unused tail, which was never initialised: the single value 5 reserves 23 bytes and
    // fills 18.
    out.truncate(at - out.data());
    return out;
}

bool ImportWaveformCsv(const QString& path, std::span<std::int16_t> memory, QString& error,
                       int& held, int* pointsRead, SpecialFiles special)
{
    QByteArray bytes;
    QString reason;
    if (!ReadFileBounded(path, kMaxCsvBytes, special, bytes, reason)) {
        error = path + QStringLiteral(": ") + reason;
        return false;
    }
    if (bytes.size() > kMaxCsvBytes) {
        error = path + QStringLiteral(": too large for a waveform file");
        return false;
    }
    const CsvReadResult r = ReadWaveformCsv(bytes, static_cast<int>(memory.size()));
    if (!r.ok) {
        error = path + QStringLiteral(": ") + r.error;
        return false;
    }
    // Nothing is stored before this point, so a bad last line leaves the memory untouched. The
    // addresses were checked against this same size.
    for (const auto& [address, value] : r.points) {
        memory[static_cast<std::size_t>(address)] = static_cast<std::int16_t>(value);
    }
    held = r.held;
    if (pointsRead != nullptr) {
        *pointsRead = static_cast<int>(r.points.size());
    }
    return true;
}

bool CheckCsvOutput(const QString& path, QString& error)
{
    const SaveTarget target = ResolveSaveTarget(path);
    QString reason = target.refusal;
    if (reason.isEmpty() && target.regular) {
        // The temporary a save would make, with a byte in it so that a full disk shows; it
        // goes again when the probe does.
        HeldTemporary probe;
        if (probe.create(target.path, reason) && probe.file().write("\n", 1) != 1) {
            reason = probe.file().errorString();
        }
    }
#ifdef Q_OS_UNIX
    if (reason.isEmpty() && !target.regular) {
        struct stat status
        {
        };
        const QByteArray native = QFile::encodeName(target.path);
        if (::stat(native.constData(), &status) == 0 && !S_ISFIFO(status.st_mode) &&
            !S_ISSOCK(status.st_mode)) {
            // Without O_CREAT or O_TRUNC the open makes and empties nothing. O_NOCTTY keeps a
            // terminal from becoming the controlling one, and O_NONBLOCK keeps the open from
            // waiting on a device.
            const int fd = ::open(native.constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0 || ::write(fd, "", 0) < 0) {
                // Read before the close below, which may change errno.
                reason = QString::fromLocal8Bit(std::strerror(errno));
            }
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
#endif
    if (!reason.isEmpty()) {
        error = path + QStringLiteral(": ") + reason;
        return false;
    }
    return true;
}

QString CsvImportSummary(int pointsRead, int memorySize, const QString& fileName)
{
    if (pointsRead >= memorySize) {
        return QStringLiteral("%1 values imported from %2").arg(pointsRead).arg(fileName);
    }
    // With 100 points read into 4096 addresses, the last number is 3996.
    return QStringLiteral("%1 of %2 values imported from %3; the other %4 addresses kept their "
                          "values")
        .arg(pointsRead)
        .arg(memorySize)
        .arg(fileName)
        .arg(memorySize - pointsRead);
}

bool ExportWaveformCsv(const QString& path, std::span<const std::int16_t> values, QString& error,
                       SpecialFiles special)
{
    if (special == SpecialFiles::Refused) {
        // Asked before the CSV text is built, so a refused target costs no formatting.
        if (const QString reason = NotRegularReason(path); !reason.isEmpty()) {
            error = path + QStringLiteral(": ") + reason;
            return false;
        }
    }
    return WriteFileSafely(path, WriteWaveformCsv(values), error);
}
