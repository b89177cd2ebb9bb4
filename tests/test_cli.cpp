// SPDX-License-Identifier: MIT
// tg5740ctl run as a process against the virtual instrument, and the waveform CSV files.
#include "cli/console.h"
#include "commands/queries.h"
#include "commands/setting_commands.h"
#include "core/app_state.h"
#include "core/main_view.h"
#include "doubles/scripted_dialogs.h"
#include "link/discovery.h"
#include "link/serial_transport.h"
#include "program_files.h"
#include "sim_fixture.h"
#include "storage/settings_database.h"
#include "storage/waveform_csv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#include <csignal>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {
using Run = CtlRun;
} // namespace

// Checks the tool from both ends: its exit status, standard output and standard error on one side,
// and the lines the simulator logged on the other. Functions ending in _data fill a table, and Qt
// Test runs the function of the same name once per row, with init() and cleanup() around each run.
// The temporary folder belongs to the object, so files written by one test are still there for the
// next. The CSV reader and the console's progress lines are tested inside this process, without
// the simulator.
class TestCli : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void csvReading_data();
    void csvReading();
    void csvGarbageRefusedQuickly();
    void progressLinesTellEveryTen_data();
    void progressLinesTellEveryTen();

    void identify();
    void readAsTextAndJson();
    void setFromAFileAsTheWindowSends();
    void setByNames();
    void failuresBeforeAnythingIsSent_data();
    void failuresBeforeAnythingIsSent();
    void silentInstrument();
    void memoryRoundTrips_data();
    void memoryRoundTrips();
    void memoryReadRefusesABadPoint_data();
    void memoryReadRefusesABadPoint();
    void sendEndsOnceTheLineCarriedIt_data();
    void sendEndsOnceTheLineCarriedIt();
    void ctrlCStopsATransfer();

private:
    Run ctl(const QStringList& args);
    QString path(const char* name) const
    {
        return QDir(m_dir.path()).filePath(QString::fromLatin1(name));
    }
    // The lines the instrument received after connecting (ID?, ID?, VER?) and before the
    // closing RM0.
    QStringList receivedBetweenConnectAndLocal() const;

    QTemporaryDir m_dir;
    SimFixture m_sim;
};

void TestCli::init()
{
    // The reset goes first, so that the folder and the timeout set below are still in force when
    // the test begins.
    ResetAppState();
    InstallView(nullptr);
    InstallScriptedDialogs();
    App().DefaultsFolder = m_dir.path();
    // This reaches the link opened inside the test process, in setFromAFileAsTheWindowSends(). The
    // tool is a process of its own and does not see it.
    App().ReplyCharTimeout = std::chrono::milliseconds(300);
}

void TestCli::cleanup()
{
    // Qt Test calls cleanup() even when a failed check has returned early, so a port left open by
    // ConnectInstrument() is closed here. It is closed before the simulator that serves its other
    // end goes away.
    CloseComPort();
    m_sim.stop();
}

Run TestCli::ctl(const QStringList& args)
{
    // Tests start the simulator before they call this, since the tool is pointed at the
    // simulator's link path.
    return RunCtl(m_dir.path(), m_sim.linkPath(), args);
}

QStringList TestCli::receivedBetweenConnectAndLocal() const
{
    QStringList lines = m_sim.lines();
    // The opening goes only when all three lines match. After a connect that went differently the
    // list stays whole, so the comparison in the test shows what happened.
    if (lines.size() >= 3 && lines.mid(0, 3) == QStringList{"ID?", "ID?", "VER?"}) {
        lines = lines.mid(3);
    }
    // The cut above can leave the list empty, and last() must not be called on an empty list. ID?,
    // ID?, VER?, sqr, RM0 comes out as just sqr.
    if (!lines.isEmpty() && lines.last() == u"RM0") {
        lines.removeLast();
    }
    return lines;
}

void TestCli::csvReading_data()
{
    QTest::addColumn<QByteArray>("text");
    // The number of points in the memory: the reader's limit, and in csvReading() also the length
    // of the span imported into.
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("error"); // empty when accepted
    // How many values lay outside -2047..2047 and were brought to the nearer end.
    QTest::addColumn<int>("held");
    QTest::addColumn<QList<int>>("pairs"); // address, value, ...
    QTest::newRow("written form") << QByteArray("address,value\n0,5\n1,-7\n") << 4096 << "" << 0
                                  << QList<int>{0, 5, 1, -7};
    // Without an address column the values take the addresses 0, 1, 2 in file order.
    QTest::newRow("one column") << QByteArray("5\n-7\n9\n") << 4096 << "" << 0
                                << QList<int>{0, 5, 1, -7, 2, 9};
    QTest::newRow("semicolons, comments, blanks, CR LF")
        << QByteArray("# from a scope\r\n\r\n10;100\r\n 11 ; -100 \r\n") << 4096 << "" << 0
        << QList<int>{10, 100, 11, -100};
    QTest::newRow("tabs and a header")
        << QByteArray("Adr\tValue\n4095\t1\n") << 4096 << "" << 0 << QList<int>{4095, 1};
    // 3000 becomes 2047 and -9999 becomes -2047, so two values are held; the 0 is within the range
    // and is not counted.
    QTest::newRow("held to the range")
        << QByteArray("3000\n-9999\n0\n") << 4096 << "" << 2 << QList<int>{0, 2047, 1, -2047, 2, 0};
    QTest::newRow("a decimal point") << QByteArray("1,2\n2,3.5\n") << 4096
                                     << "line 2: values must be whole numbers" << 0 << QList<int>{};
    // With 4096 points the last address is 4095, so 4096 is the first one refused.
    QTest::newRow("address outside")
        << QByteArray("0,1\n4096,2\n") << 4096 << "line 2: address 4096 is outside 0..4095" << 0
        << QList<int>{};
    QTest::newRow("repeated address") << QByteArray("7,1\n# again\n7,2\n") << 4096
                                      << "line 3: address 7 appears twice" << 0 << QList<int>{};
    QTest::newRow("more values than the memory")
        << QByteArray("1\n2\n3\n") << 2 << "line 3: more values than the memory holds (2)" << 0
        << QList<int>{};
    QTest::newRow("not a table") << QByteArray("hello world\nthis is prose, not numbers\n") << 4096
                                 << "line 2: not a number" << 0 << QList<int>{};
    // The first data line settles the number of fields; a later line with fewer is an error, not a
    // value without an address.
    QTest::newRow("fields change")
        << QByteArray("1,2\n3\n") << 4096 << "line 2: expected 2 field(s)" << 0 << QList<int>{};
    QTest::newRow("empty") << QByteArray("# nothing\n") << 4096 << "no values in the file" << 0
                           << QList<int>{};
}

void TestCli::csvReading()
{
    QFETCH(QByteArray, text);
    QFETCH(int, size);
    QFETCH(QString, error);
    QFETCH(int, held);
    QFETCH(QList<int>, pairs);
    const CsvReadResult r = ReadWaveformCsv(text, size);
    QCOMPARE(r.ok, error.isEmpty());
    // Compared on success too: an accepted file must leave the error text empty.
    QCOMPARE(r.error, error);
    if (r.ok) {
        QList<int> got;
        // The points are flattened in the order the reader returns them, so a wrong order fails as
        // well as a wrong value.
        for (const auto& [a, v] : r.points) {
            got << a << v;
        }
        QCOMPARE(got, pairs);
        QCOMPARE(r.held, held);
    }
    // A file with an error writes nothing into the memory.
    QFile f(path("in.csv"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    std::array<std::int16_t, 4096> memory{};
    // No row of the table contains 33, so a cell the import has touched stands out.
    memory.fill(33);
    QString message;
    int heldCount = 0;
    // The span is cut to the row's size, which must not exceed the 4096 cells of the array. The
    // row with size 2 offers the import just two cells.
    const bool imported = ImportWaveformCsv(
        path("in.csv"), std::span<std::int16_t>(memory).first(static_cast<std::size_t>(size)),
        message, heldCount);
    QCOMPARE(imported, error.isEmpty());
    if (!imported) {
        // All 4096 cells are looked at, including those beyond the span.
        QVERIFY(std::all_of(memory.begin(), memory.end(), [](std::int16_t v) { return v == 33; }));
        QVERIFY(message.contains(path("in.csv")));
    } else {
        // The first pair is enough here, the full list having been compared above. For the row
        // with tabs this is memory[4095] == 1.
        QCOMPARE(memory[static_cast<std::size_t>(pairs.value(0))], pairs.value(1));
    }
}

void TestCli::csvGarbageRefusedQuickly()
{
    QByteArray garbage(1024 * 1024, '\0');
    for (qsizetype i = 0; i < garbage.size(); ++i) {
        // The bytes run from 1 to 251 and are never zero: 1, 139, 26 and so on. The pattern
        // repeats every 251 bytes and has one line feed in each round, so the megabyte falls into
        // thousands of short lines, not a single long one.
        garbage[i] = static_cast<char>((i * 7919) % 251 + 1);
    }
    QElapsedTimer t;
    t.start();
    const CsvReadResult r = ReadWaveformCsv(garbage, 16384);
    QVERIFY(!r.ok);
    QVERIFY(r.error.startsWith(QStringLiteral("line ")));
    QVERIFY2(t.elapsed() < 2000, "a megabyte of garbage is refused at its first bad line");
}

void TestCli::progressLinesTellEveryTen_data()
{
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("step");
    // The transfers' own progress steps; with 4K no step lands on 60 %.
    QTest::newRow("4k") << 4095 << 50;
    // The last step of the loop is 16300 of 16384, or 4050 of 4095 in the row above, both short of
    // 100 %. The final "100 %" line therefore has to come from the closing calls on the view.
    QTest::newRow("16k") << 16384 << 100;
}

void TestCli::progressLinesTellEveryTen()
{
    QFETCH(int, maximum);
    QFETCH(int, step);
    // Standard error into a file, as a script's log takes it: one line for each ten.
    const QByteArray log = QFile::encodeName(path("progress.log"));
    // Text still buffered would otherwise be written into the log once the descriptor has been
    // switched.
    std::fflush(stderr);
    // Keeps the real standard error, which is put back after the view is done.
    const int saved = ::dup(STDERR_FILENO);
    // Both rows use the same file name in the same folder, so the file is emptied on opening.
    const int fd = ::open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Checked before the switch. From there to the restore there must be no QVERIFY or QCOMPARE: a
    // failing one returns from the function and would leave standard error pointing at the log.
    QVERIFY(saved >= 0 && fd >= 0);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
    {
        // The inner block ends the view's life while standard error is still the log, so output
        // from its destructor would be compared as well.
        ConsoleView view(false);
        view.showProgress(maximum);
        // For 4K the steps 2450 and 2500 are 59.8 % and 61.1 %, so the view has to print "60 %"
        // when it passes the mark, not when it hits it.
        for (int a = 0; a <= maximum; a += step) {
            view.setProgress(a);
        }
        view.hideProgress();
        view.finished();
    }
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    QFile f(path("progress.log"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QStringList expected;
    for (int p = 0; p <= 100; p += 10) {
        expected << QStringLiteral("%1 %").arg(p);
    }
    // The text ends with a line feed, so split() returns an empty string as its last piece.
    expected << QStringLiteral("done") << QString();
    QCOMPARE(QString::fromUtf8(f.readAll()).split(u'\n'), expected);
}

void TestCli::identify()
{
    QVERIFY(m_sim.start(2));
    const Run r = ctl({"identify"});
    QCOMPARE(r.status, 0);
    QVERIFY2(r.out.contains(QStringLiteral("unit: TG5740-2\n")), qPrintable(r.out));
    QVERIFY(r.out.contains(QStringLiteral("version: ")));
    QVERIFY(r.out.contains(QStringLiteral("device: ") + m_sim.linkPath()));
    QVERIFY(r.out.contains(QStringLiteral("baud: 19200")));
    // The log is polled because the tool's last line can reach the simulator after the process has
    // ended.
    QTRY_COMPARE(m_sim.lines().last(), QStringLiteral("RM0"));
}

void TestCli::readAsTextAndJson()
{
    QVERIFY(m_sim.start(2, {"--status", "SQR"}));
    const Run text = ctl({"read", "--save", path("state.set")});
    QCOMPARE(text.status, 0);
    QVERIFY(text.out.contains(QStringLiteral("waveform: square\n")));
    QVERIFY(text.out.contains(QStringLiteral("frequency: ")));
    QVERIFY(QFile::exists(path("state.set")));
    App().SettingsFileName = path("state.set");
    // The file saved by the tool is loaded into this process's record, which then serves as the
    // reference for the JSON run below.
    QCOMPARE(ReadProgramSettings(), ReadOutcome::Complete);
    QCOMPARE(Record().bmSignal, 1);

    const Run json = ctl({"read", "--json"});
    QCOMPARE(json.status, 0);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.out.toUtf8(), &error);
    // The whole of standard output has to be one JSON document; other text before or after it
    // would be a parse error.
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject o = doc.object();
    QCOMPARE(o.value(QStringLiteral("waveform")).toString(), QStringLiteral("square"));
    QCOMPARE(o.value(QStringLiteral("frequency")).toDouble(), Record().mFreq);
    QCOMPARE(o.value(QStringLiteral("level")).toDouble(), Record().mAmp);
}

void TestCli::setFromAFileAsTheWindowSends()
{
    InstrumentSettings& s = Record();
    s.bmSignal = 2;
    s.mFreq = 12345.678;
    s.mAmp = 0.5;
    s.tmVPP = false;
    s.bmAmpMod = 2;
    s.bmAmDepth = 70;
    s.tmOut = true;
    // A copy is needed because s refers to the live record, which the connect below is free to
    // change.
    const InstrumentSettings wanted = s;
    App().SettingsFileName = path("wanted.set");
    QVERIFY(SaveProgramSettings());

    // What "Set" sends for that record, through the program's own link.
    QVERIFY(m_sim.start(2));
    App().PortNumber = 2;
    ConnectInstrument();
    // Drops the lines of the connect, so that bySet holds nothing but the settings.
    m_sim.clearLog();
    // Puts back the values that were saved to the file, so both ways start from the same record.
    Record() = wanted;
    SendAllToInstrument();
    const QStringList bySet = m_sim.syncedLines();
    CloseComPort();
    // Guards the comparison below, which would pass with an empty bySet whatever the tool sent.
    QVERIFY(bySet.size() > 8);

    QVERIFY(m_sim.start(2));
    const Run r = ctl({"set", path("wanted.set")});
    QCOMPARE(r.status, 0);
    const QStringList byTool = receivedBetweenConnectAndLocal();
    // Compared over the length of bySet only, as the tool may send more lines after the settings.
    QCOMPARE(byTool.mid(0, bySet.size()), bySet);
    QVERIFY(r.out.contains(QStringLiteral("waveform: triangle\n")));
    // tmVPP was false in the record, which is why the level comes back in Vrms and not in Vpp.
    QVERIFY(r.out.contains(QStringLiteral("level: 0.5 Vrms\n")));
}

void TestCli::setByNames()
{
    QVERIFY(m_sim.start(2));
    const Run r =
        ctl({"set", "frequency=2.5kHz", "level=25Vpp", "waveform=square", "output=on", "depth=30"});
    // The level is held to the instrument's limit and the tool says so: sent, with a change.
    QCOMPARE(r.status, 4);
    QVERIFY2(r.err.contains(QStringLiteral("warning: Max. Level: 20.0000")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral(
                 "tg5740ctl: level: 25 Vpp asked, 20 Vpp: the level takes 0.02..20 Vpp\n")),
             qPrintable(r.err));
    const QStringList lines = receivedBetweenConnectAndLocal();
    QVERIFY(lines.contains(QStringLiteral("sqr")));
    // The unit is worked in before sending: 2.5kHz goes out as 2500 Hz, padded to eight digits
    // before the point and four after it.
    QVERIFY(lines.contains(QStringLiteral("frq:00002500.0000")));
    QVERIFY(lines.contains(QStringLiteral("out1")) || lines.contains(QStringLiteral("OUT1")) ||
            r.out.contains(QStringLiteral("output: on")));
    QVERIFY(r.out.contains(QStringLiteral("frequency: 2500 Hz\n")));
    QVERIFY(r.out.contains(QStringLiteral("level: 20 Vpp\n")));
}

void TestCli::failuresBeforeAnythingIsSent_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    // Status 1 stands for a mistake on the command line, 3 for a file that cannot be used.
    QTest::newRow("unknown name") << QStringList{"set", "loudness=3"} << 1;
    QTest::newRow("bad unit") << QStringList{"set", "frequency=3parsec"} << 1;
    QTest::newRow("bad value") << QStringList{"set", "waveform=wobbly"} << 1;
    QTest::newRow("missing settings file") << QStringList{"set", "/nonexistent/x.set"} << 3;
    QTest::newRow("missing CSV file")
        << QStringList{"memory", "send", "4k", "/nonexistent/x.csv"} << 3;
    QTest::newRow("unknown command") << QStringList{"dance"} << 1;
    QTest::newRow("bad memory size") << QStringList{"memory", "read", "8k"} << 1;
}

void TestCli::failuresBeforeAnythingIsSent()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    // The simulator runs and would answer, so an empty log at the end shows that the tool did not
    // try.
    QVERIFY(m_sim.start(2));
    const Run r = ctl(args);
    QCOMPARE(r.status, status);
    // One line feed means one line: no usage text or second message follows the error.
    QCOMPARE(r.err.count(u'\n'), 1);
    QVERIFY(r.err.startsWith(QStringLiteral("tg5740ctl: ")));
    QVERIFY(r.out.isEmpty());
    QVERIFY(m_sim.syncedLines().isEmpty()); // not even a connection was tried
}

void TestCli::silentInstrument()
{
    QVERIFY(m_sim.start(2, {"--silent"}));
    const Run r = ctl({"read"});
    // Status 2 is the failure of the link, distinct from the 1 and 3 of
    // failuresBeforeAnythingIsSent().
    QCOMPARE(r.status, 2);
    QCOMPARE(r.err.count(u'\n'), 1);
    QVERIFY2(r.err.contains(QStringLiteral("no answer to ID? from ")), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
}

void TestCli::memoryRoundTrips_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("count");
    QTest::newRow("4k") << "4k" << 4096;
    QTest::newRow("16k") << "16k" << 16384;
}

void TestCli::memoryRoundTrips()
{
    QFETCH(QString, size);
    QFETCH(int, count);
    QVERIFY(m_sim.start(2));
    std::vector<std::int16_t> values(static_cast<std::size_t>(count));
    for (int a = 0; a < count; ++a) {
        // The values stay within -2047..2047 and neighbours differ, so a point stored one address
        // off is noticed. Address 0 gives -2047, address 1 gives -2034, address 314 gives 2035,
        // and address 315 starts again at -2047.
        values[static_cast<std::size_t>(a)] = static_cast<std::int16_t>((a * 13) % 4095 - 2047);
    }
    QFile f(path("out.csv"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(WriteWaveformCsv(values));
    f.close();
    // The instrument's fastest line: the send keeps to the rate it is given.
    const Run sent = ctl(
        {"--baud", "115200", "--pause", "1", "--quiet", "memory", "send", size, path("out.csv")});
    QCOMPARE(sent.status, 0);
    QVERIFY(sent.err.isEmpty());
    // The simulator is not restarted in between, so this reads what the send has just stored.
    const Run read = ctl({"--baud", "115200", "--pause", "1", "--quiet", "memory", "read", size,
                          "-o", path("back.csv")});
    QCOMPARE(read.status, 0);
    QFile back(path("back.csv"));
    QVERIFY(back.open(QIODevice::ReadOnly));
    // Compared byte for byte, which covers the header, the order of the addresses and the line
    // ends as well as the values.
    QCOMPARE(back.readAll(), WriteWaveformCsv(values));
}

void TestCli::memoryReadRefusesABadPoint_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("reply");  // to every point query
    QTest::addColumn<QString>("output"); // "-o" file, empty for standard output
    QTest::newRow("4k, not a number") << "4k"
                                      << "arp4:0=abc"
                                      << "back.csv";
    // 2048 and, in the next row, -2048 are the first values beyond either end of the range. They
    // are refused here, whereas values read from a CSV file are held to the range.
    QTest::newRow("4k, beyond the range") << "4k"
                                          << "arp4:0=2048"
                                          << "";
    QTest::newRow("16k, below the range") << "16k"
                                          << "arp16:0=-2048"
                                          << "back.csv";
}

void TestCli::memoryReadRefusesABadPoint()
{
    QFETCH(QString, size);
    QFETCH(QString, reply);
    QFETCH(QString, output);
    QVERIFY(m_sim.start(2, {"--points", reply}));
    QStringList args{"--quiet", "memory", "read", size};
    if (!output.isEmpty()) {
        // memoryRoundTrips() leaves a back.csv in the same folder, which would make the check at
        // the end fail.
        QFile::remove(path(qPrintable(output)));
        args << "-o" << path(qPrintable(output));
    }
    const Run r = ctl(args);
    QCOMPARE(r.status, 2);
    // The command is built from the size without its "k": "16k" gives arp16:0=?.
    QCOMPARE(r.err, QStringLiteral("tg5740ctl: arp%1:0=? answered \"%2\": not a number in "
                                   "-2047..+2047\n")
                        .arg(size.chopped(1), reply));
    // No memory with a made-up point, neither printed nor saved.
    QVERIFY(r.out.isEmpty());
    QVERIFY(output.isEmpty() || !QFile::exists(path(qPrintable(output))));
}

void TestCli::sendEndsOnceTheLineCarriedIt_data()
{
    QTest::addColumn<bool>("heldUp");
    QTest::newRow("steady") << false;
    // The line stood idle while the tool was stopped: that time carried nothing.
    QTest::newRow("tool held up for a second") << true;
}

void TestCli::sendEndsOnceTheLineCarriedIt()
{
    // The instrument takes characters only as fast as the line carries them. Had the tool
    // ended early, the rest would still wait in the pseudo-terminal and arrive after the
    // port closed, under the rate the port falls back to.
    QFETCH(bool, heldUp);
    QVERIFY(m_sim.start(2, {"--line-speed"}));
    std::vector<std::int16_t> values(4096);
    for (std::size_t a = 0; a < values.size(); ++a) {
        // Address 4095 gives 4095 % 4000 - 2000 = -1905, the value expected in the last point
        // below.
        values[a] = static_cast<std::int16_t>(a % 4000) - 2000;
    }
    QFile f(path("wave.csv"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(WriteWaveformCsv(values));
    f.close();
    QProcess p;
    UseCtlHome(p, m_dir.path());
    p.setReadChannel(QProcess::StandardError); // the progress lines come there
    p.start(QStringLiteral(TG5740CTL_PATH), {"--device", m_sim.linkPath(), "--baud", "115200",
                                             "memory", "send", "4k", path("wave.csv")});
    QVERIFY(p.waitForStarted());
    if (heldUp) {
        QByteArray err;
        // The text is collected over several reads because a progress line can arrive in pieces.
        // Seeing "10 %" proves that the transfer is under way.
        while (!err.contains("10 %")) {
            QVERIFY(p.waitForReadyRead(30000));
            err += p.readAllStandardError();
        }
        const auto pid = static_cast<pid_t>(p.processId());
        // SIGSTOP cannot be caught or ignored, so the tool stands still without being able to
        // prepare for it.
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        QThread::msleep(1000);
        QCOMPARE(::kill(pid, SIGCONT), 0);
    }
    QVERIFY(p.waitForFinished(60000));
    // Taken at once and not polled: waiting here would let late characters arrive and hide a tool
    // that ended too soon.
    const QList<SimFixture::Entry> received = m_sim.entries(); // as the tool ended
    QCOMPARE(p.exitCode(), 0);
    qsizetype are = -1;
    for (qsizetype i = 0; i < received.size(); ++i) {
        if (received[i].line == u"are") {
            are = i;
        }
    }
    // At least 1, not 0, since the entry before "are" is read next.
    QVERIFY2(are >= 1, "the instrument had not received \"are\" when the tool ended");
    QCOMPARE(received[are - 1].line, QStringLiteral("arp4:4095=-1905"));
    // The simulator notes the line settings with each entry, so this shows the port was still open
    // at the tool's rate when the last point came in.
    QCOMPARE(received[are - 1].settings, QStringLiteral("115200,N,8,2"));
    QCOMPARE(received[are].settings, QStringLiteral("115200,N,8,2"));
}

void TestCli::ctrlCStopsATransfer()
{
    QVERIFY(m_sim.start(2, {"--line-speed"}));
    QProcess p;
    UseCtlHome(p, m_dir.path());
    p.setReadChannel(QProcess::StandardError); // the progress lines come there
    p.start(QStringLiteral(TG5740CTL_PATH),
            {"--device", m_sim.linkPath(), "--baud", "115200", "memory", "read", "4k"});
    QVERIFY(p.waitForStarted());
    QByteArray err;
    while (!err.contains("10 %")) {
        QVERIFY(p.waitForReadyRead(30000));
        err += p.readAllStandardError();
    }
    QCOMPARE(::kill(static_cast<pid_t>(p.processId()), SIGINT), 0);
    QVERIFY(p.waitForFinished(30000));
    err += p.readAllStandardError();
    // 130 is the shell's convention for a process ended by SIGINT: 128 plus signal number 2.
    QVERIFY2(p.exitCode() == 130, err.constData());
    QVERIFY2(err.contains("warning: Read stopped at point "), err.constData());
    QVERIFY(p.readAllStandardOutput().isEmpty()); // no half memory printed as if whole
    // Even an interrupted tool sends its closing RM0.
    QTRY_COMPARE(m_sim.lines().last(), QStringLiteral("RM0"));
}

// This defines main(), so the file is built as a program of its own. The .moc file has to be
// included below because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestCli)
#include "test_cli.moc"
