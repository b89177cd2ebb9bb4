// SPDX-License-Identifier: MIT
#include "wavefile/wave_text.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
// Lines skips this mark; left in, it would become part of the first field, and a first header key
// or number would not be recognised.
constexpr QByteArrayView kUtf8Bom("\xEF\xBB\xBF");
constexpr qsizetype kMaxQuoted = 24;
// Bounds the search for the "Data Points" line, so that probing a large file converts only its
// beginning.
constexpr qsizetype kArbProbeBytes = 8192;

// Lines ended by LF, CR LF or CR, counted from 1.
class Lines
{
public:
    // Holds a view and copies nothing: the bytes must outlive this object and every line taken
    // from it.
    explicit Lines(QByteArrayView bytes)
        : m_data(bytes.startsWith(kUtf8Bom) ? bytes.sliced(kUtf8Bom.size()) : bytes)
    {
    }
    // Yields the line without its ending. CR LF is stepped over as one ending, else each such line
    // would count twice and the numbers in error messages would be wrong. Empty lines are
    // delivered and counted, but an ending at the very end of the data starts no further line.
    bool next(QByteArrayView& line)
    {
        if (m_pos >= m_data.size()) {
            return false;
        }
        const auto end = std::find_if(m_data.begin() + m_pos, m_data.end(),
                                      [](char c) { return c == '\n' || c == '\r'; });
        const qsizetype at = end - m_data.begin();
        line = m_data.sliced(m_pos, at - m_pos);
        m_pos =
            at + (at + 1 < m_data.size() && m_data[at] == '\r' && m_data[at + 1] == '\n' ? 2 : 1);
        ++m_number;
        return true;
    }
    // 0 before the first call of next; once next has returned false it stays at the last line,
    // which is what the "file ends before" errors report.
    int number() const { return m_number; }

private:
    QByteArrayView m_data;
    qsizetype m_pos = 0;
    int m_number = 0;
};

// Latin-1 turns each byte into one character, so bytes that are not valid UTF-8 can still be
// shown. A field of 30 bytes gives its first 24 and "...".
QString Quoted(QByteArrayView f)
{
    return f.size() > kMaxQuoted ? QString::fromLatin1(f.first(kMaxQuoted)) + QStringLiteral("...")
                                 : QString::fromLatin1(f);
}

// Fields trimmed and unquoted; empty ones at the end dropped (oscilloscopes end rows with
// a delimiter).
QList<QByteArrayView> Fields(QByteArrayView line, char delimiter)
{
    // The fields are views into the line. An empty field in the middle is kept, so that later
    // columns hold their positions: with a comma, 1,,"2.5", gives the three fields 1, empty and
    // 2.5.
    QList<QByteArrayView> fields;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = line.indexOf(delimiter, from);
        QByteArrayView f = line.sliced(from, (at < 0 ? line.size() : at) - from).trimmed();
        if (f.size() >= 2 && f.front() == '"' && f.back() == '"') {
            f = f.sliced(1, f.size() - 2).trimmed();
        }
        fields << f;
        if (at < 0) {
            break;
        }
        from = at + 1;
    }
    while (!fields.isEmpty() && fields.back().isEmpty()) {
        fields.removeLast();
    }
    return fields;
}

// A number, "nan" and "inf" included (they are refused later, by their position).
std::optional<double> Number(QByteArrayView f)
{
    // Has to come first: front() needs at least one byte.
    if (f.isEmpty()) {
        return std::nullopt;
    }
    const QByteArrayView magnitude = f.front() == '+' || f.front() == '-' ? f.sliced(1) : f;
    for (const char* word : {"inf", "infinity"}) {
        if (magnitude.compare(QByteArrayView(word), Qt::CaseInsensitive) == 0) {
            return f.front() == '-' ? -INFINITY : INFINITY;
        }
    }
    if (magnitude.compare(QByteArrayView("nan"), Qt::CaseInsensitive) == 0) {
        return NAN;
    }
    bool ok = false;
    const double v = f.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// Brings header keys to the one spelling the lookups use: "Record  Length:" and "record length"
// both become "record length". The final simplified() also removes a space that stood before the
// colon.
QString Key(QByteArrayView f)
{
    QString k = QString::fromLatin1(f).trimmed().toLower();
    while (k.endsWith(u':')) {
        k.chop(1);
    }
    return k.simplified();
}

// The whole name has to match, so "time (s)" counts and "timer" does not. ReadWaveCsv asks this
// about the first column's name to decide whether that column holds times or samples.
bool IsTimeName(const QString& name)
{
    static const QRegularExpression form(
        QStringLiteral("^(x|t|s|time|times|second|seconds|sec|sequence|address|index|sample|"
                       "in s|time ?\\(s\\)|time ?\\[s\\])$"),
        QRegularExpression::CaseInsensitiveOption);
    return form.match(name.trimmed()).hasMatch();
}

// Matches a field that is nothing but the unit, as in a line of units under the column names; "CH1
// (V)" does not match.
bool IsVoltName(QByteArrayView f)
{
    static const QRegularExpression form(QStringLiteral("^(v|volt|volts|\\(v\\)|\\[v\\]|mv)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    return form.match(QString::fromLatin1(f)).hasMatch();
}

// One delimiter serves the whole file, chosen from its first 64 KiB. A tab wins over a semicolon
// and a semicolon over a comma, so a file that has both ; and , is split at the semicolons.
char Delimiter(QByteArrayView bytes)
{
    const QByteArrayView head = bytes.first(std::min<qsizetype>(bytes.size(), 65536));
    if (head.contains('\t')) {
        return '\t';
    }
    return head.contains(';') ? ';' : ',';
}

// Drops the samples read so far, so that a refused file never hands on part of its data. What was
// already stored in r.info stays.
void Fail(WaveReadResult& r, const QString& form, int line, const QString& what)
{
    r.ok = false;
    r.samples.clear();
    r.error = QStringLiteral("%1, line %2: %3").arg(form).arg(line).arg(what);
}

QString NotFinite(int column, double v)
{
    return QStringLiteral("column %1 is %2, not a number a memory holds")
        .arg(column)
        .arg(std::isnan(v) ? QStringLiteral("NaN") : QStringLiteral("infinite"));
}
} // namespace

// MultilineOption lets the line stand anywhere within the probed bytes, not only first, since
// other header lines may come before it.
bool LooksLikeArbText(QByteArrayView bytes)
{
    static const QRegularExpression form(QStringLiteral("^\\s*Data Points\\s*:"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::MultilineOption);
    return form.match(QString::fromLatin1(bytes.first(std::min(bytes.size(), kArbProbeBytes))))
        .hasMatch();
}

// Works in two passes over one Lines object: header lines up to "Data:", then one row per line
// from where the first loop stopped. Everything the rows are checked against, the channel count
// and the promised length, is therefore known before the first sample.
void ReadArbText(QByteArrayView bytes, const QString& channel, WaveReadResult& r)
{
    const QString form = QStringLiteral(".arb text");
    r.info.format = form;
    r.info.unit = WaveUnit::Points;
    Lines lines(bytes);
    QByteArrayView line;
    // -1 means that no "Data Points" line was seen, and the length check at the end is then
    // skipped. The line number is kept so that a mismatch points at the promise and not at the
    // last row.
    qint64 promised = -1;
    int promisedLine = 0;
    int channels = 1;
    bool dataSeen = false;
    while (lines.next(line)) {
        const QByteArrayView t = line.trimmed();
        if (t.isEmpty()) {
            continue;
        }
        const qsizetype colon = t.indexOf(':');
        if (colon < 0) {
            Fail(r, form, lines.number(),
                 QStringLiteral("\"%1\" where a \"Name:value\" header line was expected")
                     .arg(Quoted(t)));
            return;
        }
        const QString key = Key(t.first(colon));
        // Splits at the first colon only, so a value may contain more of them. Quotes are removed
        // wherever they stand: "short" in quotes compares equal to short.
        const QString value = QString::fromLatin1(t.sliced(colon + 1)).trimmed().remove(u'"');
        if (key == u"data") {
            dataSeen = true;
            break;
        }
        // Stays true for keys that are not listed below, so unknown header lines are passed over.
        bool ok = true;
        if (key == u"data points") {
            promised = value.toLongLong(&ok);
            promisedLine = lines.number();
        } else if (key == u"sample rate") {
            r.info.rate = value.toDouble(&ok);
        } else if (key == u"channel count") {
            channels = value.toInt(&ok);
            // With a count below 1 there would be no channel to choose; the upper limit keeps a
            // header from asking for an enormous list of names.
            ok = ok && channels >= 1 && channels <= 64;
        } else if (key == u"data type") {
            ok = value.compare(u"short", Qt::CaseInsensitive) == 0 ||
                 value.compare(u"int", Qt::CaseInsensitive) == 0;
            if (!ok) {
                Fail(r, form, lines.number(),
                     QStringLiteral("data type \"%1\"; \"short\" or \"int\" is read").arg(value));
                return;
            }
        }
        // A negative count parses as a number, so ok alone would let "Data Points:-5" through, and
        // the length check would then be skipped as if nothing had been promised.
        if (!ok || (promised < 0 && key == u"data points")) {
            Fail(
                r, form, lines.number(),
                QStringLiteral("\"%1\" is not a value of \"%2\"").arg(value.left(kMaxQuoted), key));
            return;
        }
    }
    if (!dataSeen) {
        Fail(r, form, lines.number(), QStringLiteral("the file ends before its \"Data:\" line"));
        return;
    }
    for (int c = 1; c <= channels; ++c) {
        r.info.channels << QStringLiteral("channel %1").arg(c);
    }
    QString error;
    const int chosen = ChooseChannel(r.info.channels, channel, error);
    if (chosen < 0) {
        r.error = QStringLiteral("%1: %2").arg(form, error);
        return;
    }
    r.channel = chosen;
    while (lines.next(line)) {
        const QByteArrayView t = line.trimmed();
        if (t.isEmpty()) {
            continue;
        }
        const auto fields = Fields(t, ',');
        // Fields has dropped empty fields at the end, so "100,200," is a complete row of two
        // channels.
        if (fields.size() != channels) {
            Fail(r, form, lines.number(),
                 QStringLiteral("%1 values where the file has %2 channels")
                     .arg(fields.size())
                     .arg(channels));
            return;
        }
        bool ok = false;
        // Only the chosen channel is parsed; the others are merely counted. A value such as 1.5 is
        // refused, not rounded.
        const qlonglong v = fields[chosen].toLongLong(&ok);
        if (!ok) {
            Fail(r, form, lines.number(),
                 QStringLiteral("\"%1\" where a whole number was expected")
                     .arg(Quoted(fields[chosen])));
            return;
        }
        r.samples.push_back(static_cast<double>(v));
    }
    // The promise is compared with the rows, one sample of the chosen channel each: 100 rows of
    // two channels count as 100. Both too few and too many are refused.
    if (promised >= 0 && static_cast<qint64>(r.samples.size()) != promised) {
        Fail(r, form, promisedLine,
             QStringLiteral("\"Data Points\" promises %1 samples, the file holds %2")
                 .arg(promised)
                 .arg(r.samples.size()));
        return;
    }
    r.ok = true;
}

// Reads the file in one pass. Lines that are not all numbers are header lines until the first line
// of numbers fixes the columns, the channel and the form; after that each line must have the same
// width. Rate and unit are settled at the end, when the header and all rows are known.
void ReadWaveCsv(QByteArrayView bytes, const QString& channel, WaveReadResult& r)
{
    const char delimiter = Delimiter(bytes);
    Lines lines(bytes);
    QByteArrayView line;
    QHash<QString, QString> header; // first field (lower case, no colon) -> second field
    QStringList names;              // the column names, from the last line of words
    int headerLines = 0;
    bool volts = false;
    double increment = 0;
    // Data.
    int columns = 0;
    bool timeColumn = false;
    int valueColumn = -1; // index among all fields of a data line
    double firstTime = 0;
    double lastTime = 0;
    qint64 rows = 0;
    bool allWhole = true;
    QString form = QStringLiteral("CSV");
    QList<QByteArrayView> pendingStart; // "X,CH1,Start,Increment": the next line's values
    int startAt = -1;
    int incrementAt = -1;

    while (lines.next(line)) {
        const QByteArrayView t = line.trimmed();
        if (t.isEmpty() || t.startsWith('#')) {
            continue;
        }
        // Stops binary data early, and also UTF-16 text, whose ASCII characters each carry a zero
        // byte.
        if (t.contains('\0')) {
            Fail(r, form, lines.number(), QStringLiteral("contains a NUL byte"));
            return;
        }
        const auto fields = Fields(t, delimiter);
        std::vector<double> values;
        values.reserve(fields.size());
        bool allNumbers = !fields.isEmpty();
        for (const auto& f : fields) {
            const auto v = Number(f);
            if (!v) {
                allNumbers = false;
                // values is now incomplete; it is used only when allNumbers is still true.
                break;
            }
            values.push_back(*v);
        }
        if (!allNumbers) {
            if (columns > 0) {
                const auto bad = std::find_if(fields.begin(), fields.end(),
                                              [](QByteArrayView f) { return !Number(f); });
                Fail(r, form, lines.number(),
                     QStringLiteral("\"%1\" in column %2 where a number was expected")
                         .arg(Quoted(*bad))
                         .arg(bad - fields.begin() + 1));
                return;
            }
            // A header line: key and value, column names, units.
            ++headerLines;
            // incrementAt was set by an earlier header line, so this must run before the loop
            // below looks for the words in the current one. After "X,CH1,Start,Increment" it is 3,
            // and "Sequence,Volt,-1e-3,2e-6" gives an increment of 2e-6.
            if (incrementAt >= 0 && fields.size() > incrementAt) {
                // The line under "...,Start,Increment": units and those two values.
                increment = Number(fields[incrementAt]).value_or(0);
                incrementAt = -1;
            }
            if (fields.size() >= 2) {
                // A key that appears again replaces the earlier value.
                header.insert(Key(fields[0]), QString::fromLatin1(fields[1]).trimmed());
            }
            QStringList words;
            bool anyNumber = false;
            for (int i = 0; i < fields.size(); ++i) {
                volts = volts || IsVoltName(fields[i]);
                anyNumber = anyNumber || Number(fields[i]).has_value();
                const QString word = QString::fromLatin1(fields[i]);
                if (word.compare(u"Start", Qt::CaseInsensitive) == 0) {
                    startAt = i;
                } else if (word.compare(u"Increment", Qt::CaseInsensitive) == 0) {
                    incrementAt = i;
                }
                words << word;
            }
            if (startAt >= 0) {
                // Cuts the names back to the real columns: "X,CH1,Start,Increment" leaves X and
                // CH1, which fits data lines of two fields.
                words = words.first(startAt);
                startAt = -1;
                form = QStringLiteral("oscilloscope CSV");
            }
            // A line with a number in it, such as "Record Length,2500", is a setting and not a row
            // of names. Of several lines of words the last one counts.
            if (!anyNumber && !words.isEmpty()) {
                names = words;
            }
            continue;
        }
        // A data line.
        if (columns == 0) {
            columns = static_cast<int>(fields.size());
            // Names that do not fit the data's width cannot be assigned to columns, so numbered
            // names take their place.
            if (names.size() != columns) {
                names.clear();
            }
            // Without names the first of two or more columns is taken as time. With names it has
            // to be called so: "CH1,CH2" gives two channels and no time column.
            timeColumn = columns >= 2 && (names.isEmpty() || IsTimeName(names[0]));
            QStringList channelNames;
            // Numbered names follow the position in the file: two unnamed columns offer "column 2"
            // alone, since column 1 is the time.
            for (int c = timeColumn ? 1 : 0; c < columns; ++c) {
                channelNames << (names.isEmpty() ? QStringLiteral("column %1").arg(c + 1)
                                                 : names[c]);
            }
            // True for bare numbers in at most two columns, or for the exact names address,value.
            // It only blocks the last condition below; a unit of volts, an increment or one of the
            // listed header keys still makes the file an oscilloscope's.
            const bool own = names.isEmpty() ? headerLines == 0 && columns <= 2
                                             : names.join(u',').compare(u"address,value",
                                                                        Qt::CaseInsensitive) == 0;
            if (volts || header.contains(u"record length"_s) || header.contains(u"sample rate"_s) ||
                header.contains(u"xinc"_s) || header.contains(u"points"_s) || increment > 0 ||
                (headerLines > 0 && timeColumn && !own)) {
                form = QStringLiteral("oscilloscope CSV");
                volts = true;
            } else if (own) {
                form = QStringLiteral("CSV");
            }
            r.info.channels = channelNames;
            QString error;
            const int chosen = ChooseChannel(channelNames, channel, error);
            if (chosen < 0) {
                r.error = QStringLiteral("%1: %2").arg(form, error);
                return;
            }
            r.channel = chosen;
            // chosen counts within channelNames, which leaves out the time column; values has it
            // at index 0, so the index moves up by one.
            valueColumn = chosen + (timeColumn ? 1 : 0);
            firstTime = values[0];
        } else if (fields.size() != columns) {
            Fail(r, form, lines.number(),
                 QStringLiteral("%1 fields, but the data lines before have %2")
                     .arg(fields.size())
                     .arg(columns));
            return;
        }
        for (int c = 0; c < columns; ++c) {
            // NaN and infinity matter only in the columns that are used. Another channel may
            // contain them without the file being refused.
            if (!std::isfinite(values[c]) && (c == valueColumn || (timeColumn && c == 0))) {
                Fail(
                    r, form, lines.number(),
                    QStringLiteral("sample %1: %2").arg(rows + 1).arg(NotFinite(c + 1, values[c])));
                return;
            }
        }
        const double v = values[valueColumn];
        // One value with a fraction is enough to clear this for good; the unit is then Unknown
        // unless the file is in volts.
        allWhole = allWhole && v == std::trunc(v);
        r.samples.push_back(v);
        lastTime = values[0];
        ++rows;
    }
    if (columns == 0) {
        Fail(r, form, lines.number(),
             QStringLiteral("no line of numbers: a CSV of samples "
                            "was expected"));
        return;
    }
    // A header that promises a length: the file must hold it.
    for (const QString& key : {QStringLiteral("record length"), QStringLiteral("points")}) {
        bool ok = false;
        // A missing key yields an empty string, which does not parse, so nothing is checked. Only
        // a shortfall is refused: a promise of 2500 with 2400 rows fails, one with 2600 rows
        // passes.
        const qint64 promised = header.value(key).toLongLong(&ok);
        if (ok && promised > rows) {
            r.ok = false;
            r.samples.clear();
            r.error = QStringLiteral("%1: the header's \"%2\" promises %3 samples, the file "
                                     "holds %4")
                          .arg(form, key)
                          .arg(promised)
                          .arg(rows);
            return;
        }
    }
    bool ok = false;
    // The sources are tried from the most direct to the least: a stated rate, a stated step, the
    // increment column, then the time column. One that is absent, not a plain number or not
    // positive gives way to the next; an xinc of 2e-6 gives 500000.
    if (const double rate = header.value(u"sample rate"_s).toDouble(&ok); ok && rate > 0) {
        r.info.rate = rate;
    } else if (const double xinc = header.value(u"xinc"_s).toDouble(&ok); ok && xinc > 0) {
        r.info.rate = 1 / xinc;
    } else if (increment > 0) {
        r.info.rate = 1 / increment;
    } else if (timeColumn && rows >= 2) {
        // Averages over all intervals, so that rounding in the printed times hardly counts: 1000
        // rows from 0 to 0.999 have 999 intervals of 0.001, a rate of 1000.
        const double step = (lastTime - firstTime) / static_cast<double>(rows - 1);
        // A time column in steps of one counts samples, it tells no rate.
        if (step > 0 && std::fabs(step - 1) > 1e-9) {
            r.info.rate = 1 / step;
        }
    }
    r.info.format = form;
    // Volts win even when all values are whole numbers.
    r.info.unit = volts ? WaveUnit::Volts : (allWhole ? WaveUnit::Points : WaveUnit::Unknown);
    r.ok = true;
}
