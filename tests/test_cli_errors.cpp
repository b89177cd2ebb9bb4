// SPDX-License-Identifier: MIT
// What tg5740ctl says when the link fails, which rates it takes, and how it tells the
// progress and the end of a transfer: the built tool against the virtual instrument.
#include "core/app_state.h"
#include "core/main_view.h"
#include "doubles/scripted_dialogs.h"
#include "link/serial_transport.h"
#include "sim_fixture.h"
#include "storage/waveform_csv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/types.h>
#include <unistd.h>

namespace {
// An upper limit in milliseconds for waiting on the tool, so that a hanging process fails the test
// instead of blocking it.
constexpr int kToolTimeoutMs = 120000;
// A refusal before the read comes at once; the read itself would take many seconds.
constexpr qint64 kRefusalMs = 5000;
// The line at the instrument's top rate: the transfers' progress comes as it would.
const QString kTopRate = QStringLiteral("115200");

// Takes the reason from the C library, so the expected texts follow its wording instead of
// repeating it here.
QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Drops the one empty piece that split() leaves after a final line feed: "a\nb\n" gives a and b.
// Blank lines elsewhere stay in the list and show up in a comparison. Empty text gives an empty
// list.
QStringList Lines(const QString& text)
{
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}
} // namespace

// Makes the link, the output file or the command line fail and compares the tool's messages mostly
// word for word, together with the exit status. Status 1 is a mistake on the command line, 2 a
// failed link, 3 a file that cannot be written and 130 an interrupted transfer. Tests that expect
// an early refusal start a working simulator and then check that its log stayed empty. The folder
// is shared by all tests of the object, so a file left by one is visible to those after it.
class TestCliErrors : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void openFailureNamesTheDeviceAndReason_data();
    void openFailureNamesTheDeviceAndReason();
    void windowsOpenErrorNamesTheWholePath();
    void silentInstrumentNamesCommandDeviceAndRate_data();
    void silentInstrumentNamesCommandDeviceAndRate();
    void baudTakesTheInstrumentsRatesOnly_data();
    void baudTakesTheInstrumentsRatesOnly();
    void portTakesOneToFour_data();
    void portTakesOneToFour();
    void noDoneAfterAStop_data();
    void noDoneAfterAStop();
    void errorEndsTheBarsLine();
    void progressStepsEvenly_data();
    void progressStepsEvenly();
    void outputCheckedBeforeTheRead_data();
    void outputCheckedBeforeTheRead();
    void outputCheckLeavesNothing();
    void emptyOutputNameIsRefusedAtOnce();
    void saveFailureNamesTheReason_data();
    void saveFailureNamesTheReason();

private:
    CtlRun ctl(const QStringList& args) const
    {
        return RunCtl(m_dir.path(), m_sim.linkPath(), args);
    }
    QString path(const char* name) const
    {
        return QDir(m_dir.path()).filePath(QString::fromLatin1(name));
    }
    // A CSV file for the memory of `count` points.
    QString waveFile(int count) const;

    QTemporaryDir m_dir;
    SimFixture m_sim;
};

void TestCliErrors::init()
{
    ResetHeadless();
}

void TestCliErrors::cleanup()
{
    CloseComPort();
    m_sim.stop();
}

// Returns the name even when the file cannot be written, since QVERIFY does not compile in a
// function that returns a value. The tool's own error then makes the test fail.
QString TestCliErrors::waveFile(int count) const
{
    std::vector<std::int16_t> values(static_cast<std::size_t>(count));
    for (int a = 0; a < count; ++a) {
        // Runs from -2000 to 2000, inside the range of the memory, so no value has to be held.
        // Address 571 gives 1997, and address 572 wraps round to -1997.
        values[static_cast<std::size_t>(a)] = static_cast<std::int16_t>((a * 7) % 4001 - 2000);
    }
    const QString file = path("wave.csv");
    QFile f(file);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(WriteWaveformCsv(values));
    }
    return file;
}

void TestCliErrors::openFailureNamesTheDeviceAndReason_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("reason");
    // /dev/null can be opened, but it is no terminal, so the failure comes from the serial
    // settings and not from the open itself.
    QTest::newRow("not a serial device") << "/dev/null" << SystemReason(ENOTTY);
    QTest::newRow("no such device") << "/nonexistent/ttyUSB7" << SystemReason(ENOENT);
}

void TestCliErrors::openFailureNamesTheDeviceAndReason()
{
    QFETCH(QString, device);
    QFETCH(QString, reason);
    // Calls RunCtl() directly, because ctl() would pass the simulator's link instead of the device
    // under test.
    const CtlRun r = RunCtl(m_dir.path(), device, {"identify"});
    QCOMPARE(r.status, 2);
    QCOMPARE(r.err, QStringLiteral("tg5740ctl: cannot open %1: %2\n").arg(device, reason));
    QVERIFY(r.out.isEmpty());
}

void TestCliErrors::windowsOpenErrorNamesTheWholePath()
{
    // The box's second line names the device as configured, "/dev/null", not "null".
    ScriptedDialogs& dialogs = ResetHeadless();
    qputenv("TG5740_PORT1", "/dev/null");
    // Port 1 takes its device from TG5740_PORT1, set just above.
    App().PortNumber = 1;
    QVERIFY(!OpenSerialPort());
    qunsetenv("TG5740_PORT1");
    // The list has one entry, so a second message box would fail the test too.
    QCOMPARE(dialogs.messageTexts(),
             QStringList{kOpenErrorText + QStringLiteral("\n/dev/null: ") + SystemReason(ENOTTY)});
}

void TestCliErrors::silentInstrumentNamesCommandDeviceAndRate_data()
{
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error"); // %1: the device
    QTest::addColumn<QStringList>("progress");
    QTest::newRow("silent, stored rate")
        << QStringList{"--silent"} << QStringList{"identify"}
        << "no answer to ID? from %1 at 19200 baud" << QStringList{};
    QTest::newRow("silent, rate given")
        << QStringList{"--silent"} << QStringList{"--baud", "9600", "read"}
        << "no answer to ID? from %1 at 9600 baud" << QStringList{};
    // ID?, ID?, VER? and the points 0 to 99 are answered. The read runs on through its
    // addresses without a link; none of that is progress.
    QTest::newRow("silent in a memory read")
        << QStringList{"--silent-after", "103"}
        << QStringList{"--baud", "38400", "--pause", "1", "memory", "read", "4k"}
        << "no answer to arp4:100=? from %1 at 38400 baud" << QStringList{"0 %"};
    // The three queries of the connect are answered in full; the reply to the first point is the
    // one that trickles. Characters keep coming but no carriage return, which the tool must tell
    // apart from silence.
    QTest::newRow("a reply that never ends")
        << QStringList{"--trickle", "100", "--trickle-after", "3"}
        << QStringList{"--pause", "1", "memory", "read", "16k"}
        << "no complete answer to arp16:0=? from %1 at 19200 baud (%2 character(s), no "
           "carriage return)"
        << QStringList{"0 %"};
}

void TestCliErrors::silentInstrumentNamesCommandDeviceAndRate()
{
    QFETCH(QStringList, simOptions);
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    QFETCH(QStringList, progress);
    QVERIFY(m_sim.start(2, simOptions));
    const CtlRun r = ctl(args);
    QCOMPARE(r.status, 2);
    QVERIFY(r.out.isEmpty());
    QStringList lines = Lines(r.err);
    QVERIFY2(!lines.isEmpty(), "no error told");
    // The error has to be the last line. Whatever stood before it is compared with the expected
    // progress.
    QString last = lines.takeLast();
    if (error.contains(QStringLiteral("%2"))) {
        // How many bytes trickled in before the reply's deadline is the clock's business.
        const QString count =
            QRegularExpression(QStringLiteral(R"(\((\d+) character)")).match(last).captured(1);
        // Zero characters would be the "no answer" case. A message without the count fails here as
        // well, since the empty match converts to 0.
        QVERIFY2(count.toInt() > 0, qPrintable(last));
        error = error.arg(m_sim.linkPath(), count);
    } else {
        error = error.arg(m_sim.linkPath());
    }
    QCOMPARE(last, QStringLiteral("tg5740ctl: ") + error);
    // In the memory read the link is lost at point 100 of 4096, about 2 %, so "0 %" is the only
    // progress line that may appear.
    QCOMPARE(lines, progress); // and no "done"
}

void TestCliErrors::baudTakesTheInstrumentsRatesOnly_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<bool>("offered");
    // The accepted rates come from the program's own table. The refusal text further down spells
    // them out, so a change to the table needs a change there too.
    for (const std::int32_t rate : kFallbackBaudRates) {
        QTest::addRow("%d", rate) << QString::number(rate) << true;
    }
    // 57600 and 921600 are common serial rates that the instrument lacks; "19200.0" and "fast"
    // test how the text is parsed.
    for (const char* rate : {"1234", "921600", "57600", "0", "-19200", "19200.0", "fast"}) {
        QTest::addRow("refused \"%s\"", rate) << QString::fromLatin1(rate) << false;
    }
}

void TestCliErrors::baudTakesTheInstrumentsRatesOnly()
{
    QFETCH(QString, rate);
    QFETCH(bool, offered);
    // The simulator is set to the rate under test. For a refused rate it runs at 19200, ready to
    // log anything the tool might send.
    QVERIFY(m_sim.start(2, {"--baud", offered ? rate : QStringLiteral("19200")}));
    const CtlRun r = ctl({"--baud", rate, "identify"});
    if (offered) {
        // The instrument answers only at its set rate: the tool went there first.
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains(QStringLiteral("baud: ") + rate + u'\n'), qPrintable(r.err));
        // The very first line must already have come in at the requested rate. value(0) gives an
        // empty entry if nothing was logged, so the test fails instead of crashing.
        QCOMPARE(m_sim.entries().value(0).settings, rate + QStringLiteral(",N,8,2"));
        return;
    }
    QCOMPARE(r.status, 1);
    QCOMPARE(r.err, QStringLiteral("tg5740ctl: --baud %1 is not a rate the instrument offers "
                                   "(4800, 9600, 19200, 38400, 115200)\n")
                        .arg(rate));
    QVERIFY(r.out.isEmpty());
    QVERIFY(m_sim.lines().isEmpty()); // nothing was tried on the line
}

void TestCliErrors::portTakesOneToFour_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("taken");
    for (const char* port : {"1", "2", "3", "4"}) {
        QTest::addRow("%s", port) << QString::fromLatin1(port) << true;
    }
    for (const char* port : {"0", "5", "-1", "2.0", "one"}) {
        QTest::addRow("refused \"%s\"", port) << QString::fromLatin1(port) << false;
    }
}

void TestCliErrors::portTakesOneToFour()
{
    QFETCH(QString, port);
    QFETCH(bool, taken);
    // Each port on a device of its own name, none there: the error names the one tried.
    QProcess p;
    UseCtlHome(p, m_dir.path());
    // The environment is read back after UseCtlHome() and extended, because
    // setProcessEnvironment() replaces it as a whole and would otherwise lose what that call put
    // in.
    QProcessEnvironment env = p.processEnvironment();
    for (int n = 1; n <= 4; ++n) {
        env.insert(QStringLiteral("TG5740_PORT%1").arg(n), path("none") + QString::number(n));
    }
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TG5740CTL_PATH), {"--port", port, "identify"});
    QVERIFY(p.waitForFinished(30000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    if (taken) {
        // Status 2 shows that the port number was accepted and that only the open failed. Port 3,
        // for instance, must name the device ending in none3.
        QCOMPARE(p.exitCode(), 2);
        QCOMPARE(err, QStringLiteral("tg5740ctl: cannot open %1: No such file or directory\n")
                          .arg(path("none") + port));
        return;
    }
    QCOMPARE(p.exitCode(), 1);
    QCOMPARE(err, QStringLiteral("tg5740ctl: --port takes 1 to 4 (see --help)\n"));
}

void TestCliErrors::noDoneAfterAStop_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("warning");
    QTest::newRow("read") << QStringList{"memory", "read", "4k", "-o", path("back.csv")}
                          << "warning: Read stopped at point ";
    QTest::newRow("send") << QStringList{"memory", "send", "4k", "%wave"}
                          << "warning: Send stopped at point ";
}

void TestCliErrors::noDoneAfterAStop()
{
    QFETCH(QStringList, args);
    QFETCH(QString, warning);
    args.replaceInStrings(QStringLiteral("%wave"), waveFile(4096));
    // At the speed of a real line the transfer is still running when the signal arrives.
    QVERIFY(m_sim.start(2, {"--line-speed"}));
    QProcess p;
    UseCtlHome(p, m_dir.path());
    p.setReadChannel(QProcess::StandardError); // the progress lines come there
    p.start(QStringLiteral(TG5740CTL_PATH),
            QStringList{"--device", m_sim.linkPath(), "--baud", kTopRate} + args);
    QVERIFY(p.waitForStarted());
    QByteArray err;
    while (!err.contains("10 %")) {
        // On a timeout or an early exit the text collected so far is shown as the reason.
        QVERIFY2(p.waitForReadyRead(kToolTimeoutMs), err.constData());
        err += p.readAllStandardError();
    }
    QCOMPARE(::kill(static_cast<pid_t>(p.processId()), SIGINT), 0);
    QVERIFY(p.waitForFinished(kToolTimeoutMs));
    // Collects what was written between the last read and the end of the process, the warning
    // among it.
    err += p.readAllStandardError();
    QCOMPARE(p.exitCode(), 130);
    const QStringList lines = Lines(QString::fromUtf8(err));
    QVERIFY2(lines.last().startsWith(QStringLiteral("tg5740ctl: ") + warning), err.constData());
    QVERIFY2(!lines.contains(QStringLiteral("done")) && !lines.contains(QStringLiteral("100 %")),
             err.constData());
    // This relies on the order of the tests: progressStepsEvenly() writes a back.csv into the same
    // folder and runs after this one.
    QVERIFY(!QFile::exists(path("back.csv"))); // no half memory written as if whole
}

void TestCliErrors::errorEndsTheBarsLine()
{
    // On a terminal the bar is redrawn in place; an error goes on a line of its own.
    int master = -1;
    int slave = -1;
    QVERIFY(::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0);
    const QString terminal = QString::fromLocal8Bit(::ttyname(slave));
    // Three queries for the connect and the points 0 to 299 are answered, so point 300 is the
    // first without a reply. By then the bar stands at about 7 %.
    QVERIFY(m_sim.start(2, {"--silent-after", "303"}));
    QProcess p;
    UseCtlHome(p, m_dir.path());
    // The tool opens the terminal by name as its standard error, so it finds a terminal there and
    // draws the bar.
    p.setStandardErrorFile(terminal);
    p.start(QStringLiteral(TG5740CTL_PATH),
            {"--device", m_sim.linkPath(), "--pause", "1", "memory", "read", "4k"});
    QVERIFY(p.waitForFinished(kToolTimeoutMs));
    QCOMPARE(p.exitCode(), 2);
    QByteArray shown;
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    char buffer[4096];
    // The master does not block, so the loop ends when the terminal is drained. The test's own
    // slave descriptor is closed only afterwards, so the terminal is not hung up when the tool
    // exits.
    for (ssize_t n = 0; (n = ::read(master, buffer, sizeof buffer)) > 0;) {
        shown.append(buffer, n);
    }
    ::close(slave);
    ::close(master);
    shown.replace("\r\n", "\n"); // the terminal's own line ends
    // The output starts with the bar, drawn from the start of the line, and a line feed comes
    // between its "%" and the error.
    QVERIFY2(shown.startsWith("\r[") && shown.contains("%\ntg5740ctl: no answer to arp4:300=?"),
             shown.constData());
    QVERIFY2(shown.endsWith(" baud\n"), shown.constData()); // and nothing drawn after it
}

void TestCliErrors::progressStepsEvenly_data()
{
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("count");
    for (const QString& direction : {QStringLiteral("read"), QStringLiteral("send")}) {
        QTest::addRow("%s 4k", qPrintable(direction)) << direction << "4k" << 4096;
        QTest::addRow("%s 16k", qPrintable(direction)) << direction << "16k" << 16384;
    }
}

void TestCliErrors::progressStepsEvenly()
{
    QFETCH(QString, direction);
    QFETCH(QString, size);
    QFETCH(int, count);
    QVERIFY(m_sim.start(2));
    QStringList args{"--baud", kTopRate, "--pause", "1", "memory", direction, size};
    args << (direction == u"read" ? QStringList{"-o", path("back.csv")}
                                  : QStringList{waveFile(count)});
    const CtlRun r = ctl(args);
    QCOMPARE(r.status, 0);
    // Standard error as a script's log takes it: each ten once, in order, then "done".
    QStringList expected;
    for (int p = 0; p <= 100; p += 10) {
        expected << QStringLiteral("%1 %").arg(p);
    }
    expected << QStringLiteral("done");
    // The comparison of the full list catches a ten that is missing, doubled or out of order.
    QCOMPARE(Lines(r.err), expected);
}

void TestCliErrors::outputCheckedBeforeTheRead_data()
{
    QTest::addColumn<QString>("output"); // "@" stands for the test's folder
    QTest::addColumn<QString>("reason");
    QTest::newRow("no such folder") << "@/missing/dir/x.csv" << SystemReason(ENOENT);
    // /dev/full opens without trouble and fails on writing, so the check has to write something to
    // notice it.
    QTest::newRow("a full device") << "/dev/full" << SystemReason(ENOSPC);
    QTest::newRow("a folder") << "@"
                              << "that is a folder";
}

void TestCliErrors::outputCheckedBeforeTheRead()
{
    QFETCH(QString, output);
    QFETCH(QString, reason);
    output.replace(u'@', m_dir.path());
    QVERIFY(m_sim.start(2));
    QElapsedTimer clock;
    clock.start();
    const CtlRun r = ctl({"memory", "read", "4k", "-o", output});
    // The time includes starting the process, which is why the limit is in seconds.
    QVERIFY2(clock.elapsed() < kRefusalMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(r.status, 3);
    QCOMPARE(r.err, QStringLiteral("tg5740ctl: %1: %2\n").arg(output, reason));
    QVERIFY(m_sim.syncedLines().isEmpty()); // the instrument was not even asked
    // The check must not create the missing folder in order to make the name usable.
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("missing"))));
}

void TestCliErrors::outputCheckLeavesNothing()
{
    // The check makes a file and removes it: a read that then fails leaves no file behind.
    QVERIFY(m_sim.start(2, {"--silent"}));
    // Hidden entries are listed too, so a temporary file under a dotted name would be noticed.
    const QStringList before = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden);
    const CtlRun r = ctl({"memory", "read", "4k", "-o", path("fresh.csv")});
    // Status 2, not 3: the output file passed its check and the silent instrument ended the run.
    QCOMPARE(r.status, 2);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
}

void TestCliErrors::emptyOutputNameIsRefusedAtOnce()
{
    QVERIFY(m_sim.start(2));
    // The empty string reaches the tool as an argument of its own, so -o does have a value, just
    // not a usable one.
    const CtlRun r = ctl({"memory", "read", "4k", "-o", ""});
    // Refused as a mistake on the command line, with status 1, before it is treated as a file at
    // all.
    QCOMPARE(r.status, 1);
    QCOMPARE(r.err, QStringLiteral("tg5740ctl: -o takes a file name, or - for standard output "
                                   "(see --help)\n"));
    QVERIFY(m_sim.syncedLines().isEmpty());
}

void TestCliErrors::saveFailureNamesTheReason_data()
{
    QTest::addColumn<QString>("file"); // "@" stands for the test's folder
    QTest::addColumn<QString>("reason");
    QTest::newRow("no such folder") << "@/missing/now.set" << SystemReason(ENOENT);
    QTest::newRow("a folder") << "@"
                              << "that is a folder";
    // Unlike -o above, which reports the full device by its write error, --save turns a device
    // down for not being a regular file.
    QTest::newRow("a device") << "/dev/full"
                              << "a device, not a regular file";
}

void TestCliErrors::saveFailureNamesTheReason()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    file.replace(u'@', m_dir.path());
    QVERIFY(m_sim.start(2));
    const CtlRun r = ctl({"read", "--save", file});
    QCOMPARE(r.status, 3);
    // The blank after the reason is part of the pattern: the message goes on after it, and that
    // remainder is not compared.
    QVERIFY2(r.err.contains(QStringLiteral("could not be saved: %1: %2 ").arg(file, reason)),
             qPrintable(r.err));
    // When the file cannot be saved the settings are not printed either, so a script does not take
    // the run for a success.
    QVERIFY(r.out.isEmpty());
}

// Defines a second main(), so this file cannot be linked together with the other test program.
QTEST_MAIN(TestCliErrors)
#include "test_cli_errors.moc"
