// SPDX-License-Identifier: MIT
// Reading waveform CSV files: what the messages say, and files that never end or are huge;
// and the text a memory is written as.
#include "storage/waveform_csv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {
constexpr qint64 kBigFileBytes = 16'000'000;
// Reading a file may take a few times its size, never a hundred.
constexpr qint64 kMaxGrowthBytes = 8 * kBigFileBytes;
// Milliseconds allowed for a whole import from a device, which has no end of its own to stop the
// reader.
constexpr qint64 kDeviceReadMs = 5000;

// The highest resident size of the process so far, a figure that never falls again. Linux gives
// ru_maxrss in kilobytes, hence the factor.
qint64 PeakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<qint64>(usage.ru_maxrss) * 1024;
}

// The resident size at this moment. The second field of statm counts pages, so 500 pages of 4096
// bytes come to 2,048,000. Where the file cannot be opened the result is 0, which loses to the
// peak in the std::max of bigFilesStaySmall.
qint64 ResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}
} // namespace

// Qt Test runs each test slot once for every row its _data partner adds, so a new case is usually
// just a new row. Tests of the text itself hand bytes to ReadWaveformCsv; the big file and device
// tests go through ImportWaveformCsv, whose message puts the path before the error.
class TestCsvImport : public QObject
{
    Q_OBJECT
private slots:
    void bigFilesStaySmall_data();
    void bigFilesStaySmall();
    void messages_data();
    void messages();
    void valuesBeyondTheRangeAreHeld_data();
    void valuesBeyondTheRangeAreHeld();
    void devicesEnd_data();
    void devicesEnd();
    void writtenText_data();
    void writtenText();

private:
    // Shared by all rows and removed with the test object; the big file has the same name in each
    // row.
    QTemporaryDir m_dir;
};

void TestCsvImport::bigFilesStaySmall_data()
{
    QTest::addColumn<QByteArray>("unit"); // repeated to 16 MB
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<QString>("error");
    // A single line of 8,000,001 fields: it must be refused for its field count without costing
    // many times its size.
    QTest::newRow("one line of fields")
        << QByteArray("1,") << QByteArray("1") << "line 1: expected 2 field(s)";
    QTest::newRow("one value a line") << QByteArray("1\n") << QByteArray()
                                      << "line 4097: more values than the memory holds (4096)";
    QTest::newRow("comments") << QByteArray("#\n") << QByteArray() << "no values in the file";
}

void TestCsvImport::bigFilesStaySmall()
{
    QFETCH(QByteArray, unit);
    QFETCH(QByteArray, tail);
    QFETCH(QString, error);
    const QString path = QDir(m_dir.path()).filePath(QStringLiteral("big.csv"));
    {
        // The block closes the file, which flushes what QFile still buffers, before the import
        // opens the same path.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(unit.repeated(kBigFileBytes / unit.size()) + tail) > 0);
    }
    // The peak cannot fall, so the memory spent on building the file is already in this baseline,
    // and only what the import needs above it counts as growth.
    const qint64 before = std::max(ResidentBytes(), PeakResidentBytes());
    std::array<std::int16_t, 4096> memory{};
    QString message;
    int held = 0;
    QVERIFY(!ImportWaveformCsv(path, memory, message, held));
    QCOMPARE(message, path + QStringLiteral(": ") + error);
    const qint64 grown = PeakResidentBytes() - before;
    QVERIFY2(grown < kMaxGrowthBytes, qPrintable(QString::number(grown)));
    QFile::remove(path);
}

void TestCsvImport::messages_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");    // empty when accepted
    QTest::addColumn<QList<int>>("pairs"); // address, value, ...
    QTest::newRow("inf") << QByteArray("inf\n") << "line 1: not a number" << QList<int>{};
    QTest::newRow("NaN") << QByteArray("NaN\n") << "line 1: not a number" << QList<int>{};
    QTest::newRow("-Infinity after a value")
        << QByteArray("5\n-Infinity\n") << "line 2: not a number" << QList<int>{};
    QTest::newRow("nan as a value")
        << QByteArray("address,value\n0,nan\n") << "line 2: not a number" << QList<int>{};
    // Twenty digits pass the signed 64-bit limit of about 9.22e18, and the message quotes the
    // number in full.
    QTest::newRow("value beyond 64 bits")
        << QByteArray("0,1\n1,-99999999999999999999\n")
        << "line 2: number beyond the range: -99999999999999999999" << QList<int>{};
    // A longer number is cut in the message: the first 24 of these 30 digits, then three dots.
    QTest::newRow("address beyond 64 bits")
        << QByteArray("123456789012345678901234567890,1\n")
        << "line 1: number beyond the range: 123456789012345678901234..." << QList<int>{};
    QTest::newRow("a decimal still says so")
        << QByteArray("1.5\n") << "line 1: values must be whole numbers" << QList<int>{};
    QTest::newRow("CR line ends") << QByteArray("address,value\r0,5\r1,-7\r") << ""
                                  << QList<int>{0, 5, 1, -7};
    QTest::newRow("CR line ends count lines")
        << QByteArray("1\r2\rx\r") << "line 3: not a number" << QList<int>{};
    // The blank line made by CR and then CRLF takes no address, so 4 lands at address 3. The last
    // line needs no line end.
    QTest::newRow("LF, CRLF and CR mixed")
        << QByteArray("1\n2\r\n3\r\r\n4") << "" << QList<int>{0, 1, 1, 2, 2, 3, 3, 4};
    QTest::newRow("CRLF blank lines count once")
        << QByteArray("1\r\n\r\nx\r\n") << "line 3: not a number" << QList<int>{};
    // The exponent form holds for addresses too: 2E1 is address 20.
    QTest::newRow("exponent form, whole")
        << QByteArray("0,1e3\n1,-2.5E+2\n2E1,2e0\n") << "" << QList<int>{0, 1000, 1, -250, 20, 2};
    QTest::newRow("exponent form beyond the points is held")
        << QByteArray("0,1e4\n") << "" << QList<int>{0, 2047};
    QTest::newRow("exponent form, not whole")
        << QByteArray("1.5e-1\n") << "line 1: values must be whole numbers" << QList<int>{};
    QTest::newRow("exponent beyond a double")
        << QByteArray("0,1\n1,1e400\n") << "line 2: number beyond the range: 1e400" << QList<int>{};
    // This fits a double but not a signed 64-bit integer, so passing the conversion to double is
    // not enough.
    QTest::newRow("exponent beyond 64 bits")
        << QByteArray("-1e19\n") << "line 1: number beyond the range: -1e19" << QList<int>{};
    // As a double this underflows to zero, yet it must be refused and not read as the whole number
    // 0.
    QTest::newRow("exponent below a double")
        << QByteArray("1e-400\n") << "line 1: values must be whole numbers" << QList<int>{};
    QTest::newRow("a bare exponent is no number")
        << QByteArray("e3\n") << "line 1: not a number" << QList<int>{};
    // The literal is split after the mark because a hex escape takes every hex digit that follows,
    // and the a and d of address are hex digits.
    QTest::newRow("byte-order mark before a header") << QByteArray("\xEF\xBB\xBF"
                                                                   "address,value\r\n0,5\r\n")
                                                     << "" << QList<int>{0, 5};
    QTest::newRow("byte-order mark before a value") << QByteArray("\xEF\xBB\xBF"
                                                                  "7\n8\n")
                                                    << "" << QList<int>{0, 7, 1, 8};
    QTest::newRow("byte-order mark later") << QByteArray("1\n\xEF\xBB\xBF"
                                                         "2\n")
                                           << "line 2: not a number" << QList<int>{};
    // The length is passed since QByteArray would otherwise stop at the NUL. The split keeps the 2
    // from joining the escape as an octal digit.
    QTest::newRow("NUL in a value") << QByteArray("0,1\n1,\0"
                                                  "2\n",
                                                  9)
                                    << "line 2: contains a NUL byte" << QList<int>{};
    QTest::newRow("NUL in a comment")
        << QByteArray("1\n2\n# \0\n", 8) << "line 3: contains a NUL byte" << QList<int>{};
}

void TestCsvImport::messages()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    QFETCH(QList<int>, pairs);
    const CsvReadResult r = ReadWaveformCsv(text, 4096);
    // The text is compared before the flag, so a failing row shows the message it got.
    QCOMPARE(r.error, error);
    QCOMPARE(r.ok, error.isEmpty());
    QList<int> got;
    for (const auto& [a, v] : r.points) {
        got << a << v;
    }
    // Points are compared only for accepted text; what a refused read leaves in them is not laid
    // down here.
    if (r.ok) {
        QCOMPARE(got, pairs);
    }
}

void TestCsvImport::valuesBeyondTheRangeAreHeld_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("held");
    QTest::addColumn<QList<int>>("pairs"); // address, value, ...
    QTest::newRow("at the edges") << QByteArray("2047\n-2047\n") << 0
                                  << QList<int>{0, 2047, 1, -2047};
    // Held means moved to the nearest edge, 2048 to 2047, and counted; the read still succeeds. A
    // value exactly on an edge is not counted.
    QTest::newRow("one beyond each edge")
        << QByteArray("2048\n-2048\n") << 2 << QList<int>{0, 2047, 1, -2047};
    QTest::newRow("far beyond, between good values")
        << QByteArray("1\n30000\n-1\n-99999\n") << 2 << QList<int>{0, 1, 1, 2047, 2, -1, 3, -2047};
    // The points come back in the order of the file, not sorted: address 4095 stays ahead of 7.
    QTest::newRow("with addresses") << QByteArray("address,value\n4095,4096\n7,-5000\n") << 2
                                    << QList<int>{4095, 2047, 7, -2047};
}

void TestCsvImport::valuesBeyondTheRangeAreHeld()
{
    QFETCH(QByteArray, text);
    QFETCH(int, held);
    QFETCH(QList<int>, pairs);
    const CsvReadResult r = ReadWaveformCsv(text, 4096);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.held, held);
    QList<int> got;
    for (const auto& [a, v] : r.points) {
        got << a << v;
    }
    QCOMPARE(got, pairs);
}

void TestCsvImport::devicesEnd_data()
{
    QTest::addColumn<QString>("device");
    QTest::newRow("zeros") << "/dev/zero";
    QTest::newRow("random bytes") << "/dev/urandom";
}

void TestCsvImport::devicesEnd()
{
    QFETCH(QString, device);
    std::array<std::int16_t, 4096> memory{};
    // A fill value that shows any write: a refused import must leave the caller's memory as it
    // was.
    memory.fill(9);
    QString message;
    int held = 0;
    QElapsedTimer clock;
    clock.start();
    // tg5740ctl reads devices; the window refuses them before reading.
    QVERIFY(!ImportWaveformCsv(device, memory, message, held, nullptr, SpecialFiles::Waited));
    QVERIFY2(clock.elapsed() < kDeviceReadMs, qPrintable(QString::number(clock.elapsed())));
    // Size is what the message must name, although /dev/zero yields nothing but NUL bytes, which
    // have an error of their own in shorter text.
    QCOMPARE(message, device + QStringLiteral(": too large for a waveform file"));
    QVERIFY(std::all_of(memory.begin(), memory.end(), [](std::int16_t v) { return v == 9; }));
}

void TestCsvImport::writtenText_data()
{
    QTest::addColumn<QList<int>>("values");
    QTest::newRow("no points") << QList<int>{};
    QTest::newRow("one") << QList<int>{0};
    // The writer does not hold values to 2047 as the reader does: -32768 and 32767 are written as
    // they are.
    QTest::newRow("the range and beyond") << QList<int>{-2047, 2047, -1, 10, -32768, 32767};
    QList<int> big;
    for (int a = 0; a < kArb16SentPoints; ++a) {
        // Spreads the values over -2047 to 2047: address 0 gives -2047, and address 111 gives 4107
        // % 4095 - 2047 = -2035.
        big << (a * 37) % 4095 - 2047;
    }
    QTest::newRow("the 16K send's addresses") << big;
}

void TestCsvImport::writtenText()
{
    QFETCH(QList<int>, values);
    std::vector<std::int16_t> points;
    // The header is written even for no points, addresses count up from 0, and the last line ends
    // in a newline too.
    QByteArray expected = "address,value\n";
    for (qsizetype a = 0; a < values.size(); ++a) {
        points.push_back(static_cast<std::int16_t>(values[a]));
        expected += QByteArray::number(a) + ',' + QByteArray::number(values[a]) + '\n';
    }
    QCOMPARE(WriteWaveformCsv(points), expected);
}

QTEST_MAIN(TestCsvImport)
#include "test_csv_import.moc"
