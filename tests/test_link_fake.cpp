// SPDX-License-Identifier: MIT
// The logic above the line against an instrument played inside the program: scripted
// replies and faults, no pseudo-terminal.
#include "cli/console.h"
#include "cli/ctl_commands.h"
#include "core/app_state.h"
#include "core/hint_line.h"
#include "core/main_view.h"
#include "core/operation.h"
#include "doubles/scripted_dialogs.h"
#include "fake_port.h"
#include "link/discovery.h"
#include "link/instrument_link.h"
#include "link/serial_transport.h"
#include "sim_fixture.h"
#include "transfer/arb_transfer.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <vector>

using namespace std::chrono_literals;

namespace {
// A rate at which a memory send's pace costs next to nothing.
constexpr std::int32_t kFastBaudRate = 10'000'000;
const QStringList kConnectQueries{"ID?", "ID?", "VER?"};

// A generator that answers "ID?", "VER?" and the points of its 4K memory (point N holds
// N % 1000), with `special` answered as it says.
FakePort::Script Generator(QHash<QString, std::optional<QByteArray>> special = {})
{
    return [special](const QString& command) -> std::optional<QByteArray> {
        if (special.contains(command)) {
            return special.value(command);
        }
        if (command == u"ID?") {
            return QByteArray("TG5740-2\r");
        }
        if (command == u"VER?") {
            return QByteArray("V2.10\r");
        }
        if (command.startsWith(u"arp4:") && command.endsWith(u"=?")) {
            const int a = command.mid(5).chopped(2).toInt();
            return "arp4:" + QByteArray::number(a) + '=' + QByteArray::number(a % 1000) + '\r';
        }
        return std::nullopt;
    };
}
} // namespace

class TestLinkFake : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void connectsAndIdentifies();
    void terminatorsAsWritten();
    void readReturnsThePointsAndTheFirstBadReply_data();
    void readReturnsThePointsAndTheFirstBadReply();
    void queryWithoutACompleteReply_data();
    void queryWithoutACompleteReply();
    void sendEndsAtAFailedWrite();
    void stoppedTransfersSayWhereInTheirReport_data();
    void stoppedTransfersSayWhereInTheirReport();
    void readCutInTheMiddle();
    void toolReadCutInTheMiddle();
    void toolSendFailsAtAPoint();

private:
    void connect(FakePort& port);
    // Runs tg5740ctl's `memory` command in the program, its console in place of the window.
    int runTool(const QStringList& args, const CtlOptions& options);
    ScriptedDialogs* m_dialogs = nullptr;
    ConsoleDialogs* m_console = nullptr;
};

void TestLinkFake::init()
{
    m_dialogs = &ResetHeadless();
    App().ReplyCharTimeout = 300ms;
    App().SendDelayMs = 1;
}

void TestLinkFake::cleanup()
{
    CloseComPort();
    UsePort(nullptr);
    InstallView(nullptr);
}

int TestLinkFake::runTool(const QStringList& args, const CtlOptions& options)
{
    auto console = std::make_unique<ConsoleDialogs>();
    m_console = console.get();
    InstallDialogs(std::move(console));
    ConsoleView view(options.quiet);
    InstallView(&view);
    qputenv("TG5740_PORT2", "/fake/tg5740");
    App().PortNumber = 2;
    const int status = RunMemory(args, options, view);
    InstallView(nullptr);
    return status;
}

void TestLinkFake::connect(FakePort& port)
{
    UsePort(&port);
    App().PortNumber = 2;
    ConnectInstrument();
    QCOMPARE(App().Connected, std::uint8_t{1});
    QCOMPARE(port.received, kConnectQueries);
}

void TestLinkFake::connectsAndIdentifies()
{
    FakePort port(Generator());
    connect(port);
    QCOMPARE(App().InstrumentVersion, QStringLiteral("V2.10"));
    QVERIFY(m_dialogs->calls.isEmpty());
    // The comma of a number becomes the point the instrument reads.
    QCOMPARE(Send(QStringLiteral("frq:00001000,0000")), LinkFault::None);
    QCOMPARE(port.received.last(), QStringLiteral("frq:00001000.0000"));
    const Reply reply = Ask(QStringLiteral("ID?"));
    QVERIFY(reply.ok());
    QCOMPARE(reply.text, QStringLiteral("TG5740-2"));
}

void TestLinkFake::terminatorsAsWritten()
{
    // A query keeps a terminator of its own; a setting always gets one, whatever it holds.
    FakePort port(Generator());
    connect(port);
    port.written.clear();
    QCOMPARE(Ask(QStringLiteral("ID?\r")).text, QStringLiteral("TG5740-2"));
    QCOMPARE(port.written, QByteArray("ID?\r"));
    QCOMPARE(Send(QStringLiteral("OT1\r")), LinkFault::None);
    QCOMPARE(port.written, QByteArray("ID?\rOT1\r\r"));
    QCOMPARE(Send(QStringLiteral("OT0"), Pace::None), LinkFault::None);
    QCOMPARE(port.written, QByteArray("ID?\rOT1\r\rOT0\r"));
    QCOMPARE(App().SerialErrorText, kSendErrorText + "OT0 )");
    // Time and date keep their commas and go out a character at a time.
    port.written.clear();
    QCOMPARE(Send(QStringLiteral("date:17,12,26"), Pace::PerCharacter), LinkFault::None);
    QCOMPARE(Send(QStringLiteral("date:17,12,26")), LinkFault::None);
    QCOMPARE(port.written, QByteArray("date:17,12,26\rdate:17.12,26\r"));
    QVERIFY(m_dialogs->calls.isEmpty());
}

void TestLinkFake::readReturnsThePointsAndTheFirstBadReply_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("the window counts") << false;
    QTest::newRow("the tool stops") << true;
}

void TestLinkFake::readReturnsThePointsAndTheFirstBadReply()
{
    QFETCH(bool, stop);
    FakePort port(Generator({{QStringLiteral("arp4:17=?"), QByteArray("arp4:17=x\r")}}));
    connect(port);
    const std::vector<std::int16_t> before(kArb4Size, 5);
    std::vector<int> progress;
    const ArbReadReport report =
        ReadArbMemory(ArbMemory::Arb4k, before, stop ? BadPointAction::Stop : BadPointAction::Count,
                      [&progress](int address) { progress.push_back(address); });
    QCOMPARE(report.badPoints, 1);
    QCOMPARE(report.firstBadCommand, QStringLiteral("arp4:17=?"));
    QCOMPARE(report.firstBadReply, QStringLiteral("arp4:17=x"));
    QVERIFY(!report.firstBadNamesAnother);
    QCOMPARE(report.points.size(), std::size_t{kArb4LastAddress + 1});
    QCOMPARE(report.points[16], std::int16_t{16});
    QCOMPARE(report.points[17], std::int16_t{0}); // a reply without a number reads as 0
    // The read gives the points back; the program's memory is the caller's to change.
    QCOMPARE(App().Arb4Points[16], std::int16_t{0});
    // The window's read counts bad points on its hint line; the tool names the first one.
    QCOMPARE(report.hint, stop ? QString() : BadPointsHint(1, kArb4LastAddress + 1));
    QVERIFY(!report.stopped);
    if (stop) {
        QCOMPARE(port.received.last(), QStringLiteral("arp4:17=?"));
        QCOMPARE(report.points[18], std::int16_t{5}); // not read: as it was
        QCOMPARE(progress, std::vector<int>{0});
    } else {
        QCOMPARE(port.received.last(), QStringLiteral("arp4:4095=?"));
        QCOMPARE(report.points[4095], std::int16_t{95});
        QCOMPARE(progress.size(), std::size_t{82}); // every 50th address, 0 to 4050
        QCOMPARE(progress.back(), 4050);
    }
    QCOMPARE(App().Connected, std::uint8_t{1});
    QVERIFY(m_dialogs->calls.isEmpty());
}

void TestLinkFake::queryWithoutACompleteReply_data()
{
    QTest::addColumn<std::optional<QByteArray>>("reply");
    QTest::addColumn<QString>("partial");
    QTest::newRow("silent") << std::optional<QByteArray>() << QString();
    QTest::newRow("no carriage return") << std::optional<QByteArray>("1.25") << "1.25";
}

void TestLinkFake::queryWithoutACompleteReply()
{
    QFETCH(std::optional<QByteArray>, reply);
    QFETCH(QString, partial);
    FakePort port(Generator({{QStringLiteral("amp?"), reply}}));
    connect(port);
    const Reply answer = Ask(QStringLiteral("amp?"));
    QCOMPARE(answer.fault, LinkFault::Read);
    QCOMPARE(answer.text, partial);
    QCOMPARE(LastExchange().command, QStringLiteral("amp?"));
    QCOMPARE(LastExchange().reply, partial);
    // One box, and the link is down: the next query sends nothing and shows nothing.
    QCOMPARE(m_dialogs->messageTexts(), QStringList{kReadErrorText + "amp?\r )"});
    QCOMPARE(App().Connected, std::uint8_t{0});
    QCOMPARE(Ask(QStringLiteral("frq?")).fault, LinkFault::NotConnected);
    QCOMPARE(port.received.last(), QStringLiteral("amp?"));
    QCOMPARE(m_dialogs->calls.size(), 1);
}

void TestLinkFake::sendEndsAtAFailedWrite()
{
    FakePort port(Generator());
    connect(port);
    App().BaudRate = kFastBaudRate;
    port.failWritesFrom = static_cast<int>(kConnectQueries.size()) + 10; // arc4 and 9 points
    std::vector<std::int16_t> points(kArb4Size, 0);
    points[9] = -7;
    SendArbMemory(ArbMemory::Arb4k, points, nullptr);
    QCOMPARE(port.received.size(), kConnectQueries.size() + 10);
    QCOMPARE(port.received[3], QStringLiteral("arc4"));
    QCOMPARE(port.received.last(), QStringLiteral("arp4:8=0"));
    // The failed write is the one box; no "are" follows on a link that is down.
    QCOMPARE(m_dialogs->messageTexts(), QStringList{kSendErrorText + "arp4:9=-7 )"});
    QCOMPARE(App().Connected, std::uint8_t{0});
}

void TestLinkFake::stoppedTransfersSayWhereInTheirReport_data()
{
    QTest::addColumn<bool>("reading");
    QTest::newRow("read") << true;
    QTest::newRow("send") << false;
}

void TestLinkFake::stoppedTransfersSayWhereInTheirReport()
{
    // A stop asked at the first progress step ends the transfer after point 0. The transfer
    // itself shows nothing: no bar, no hint; its report says where it was stopped.
    QFETCH(bool, reading);
    FakePort port(Generator());
    connect(port);
    App().BaudRate = kFastBaudRate;
    const std::vector<std::int16_t> points(kArb4Size, 3);
    const TransferProgress stopAtOnce = [](int /*address*/) { RequestStop(); };
    bool stopped = false;
    QString hint;
    if (reading) {
        const ArbReadReport report =
            ReadArbMemory(ArbMemory::Arb4k, points, BadPointAction::Count, stopAtOnce);
        stopped = report.stopped;
        hint = report.hint;
        QCOMPARE(port.received.last(), QStringLiteral("arp4:0=?"));
    } else {
        const ArbSendReport report = SendArbMemory(ArbMemory::Arb4k, points, stopAtOnce);
        stopped = report.stopped;
        hint = report.hint;
        QCOMPARE(report.sent, 1);
        // A stopped send still closes the memory, so the instrument keeps what it got.
        QCOMPARE(port.received.mid(kConnectQueries.size()),
                 (QStringList{"arc4", "arp4:0=3", "are"}));
    }
    QVERIFY(stopped);
    QCOMPARE(hint, StoppedHint(reading, 1, kArb4LastAddress + 1));
    QVERIFY(Hint().text().isEmpty());
    QCOMPARE(RecordingStandIn().progressMaximum, 0);
    QVERIFY(RecordingStandIn().progress.isEmpty());
    QVERIFY(!OperationRunning());
    QVERIFY(m_dialogs->calls.isEmpty());
}

void TestLinkFake::readCutInTheMiddle()
{
    // The instrument stops in the middle of point 2000's reply: the points before it are
    // read, the rest keep their values, and nothing more is asked.
    FakePort port(Generator({{QStringLiteral("arp4:2000=?"), QByteArray("arp4:20")}}));
    connect(port);
    const std::vector<std::int16_t> before(kArb4Size, 5);
    std::vector<int> progress;
    const ArbReadReport report =
        ReadArbMemory(ArbMemory::Arb4k, before, BadPointAction::Count,
                      [&progress](int address) { progress.push_back(address); });
    QCOMPARE(m_dialogs->messageTexts(), QStringList{kReadErrorText + "arp4:2000=?\r )"});
    QCOMPARE(App().Connected, std::uint8_t{0});
    QCOMPARE(port.received.size(), kConnectQueries.size() + 2001);
    QCOMPARE(port.received.last(), QStringLiteral("arp4:2000=?"));
    QCOMPARE(report.points[1999], std::int16_t{999});
    QCOMPARE(report.points[2000], std::int16_t{5});
    QCOMPARE(report.points[4095], std::int16_t{5});
    QCOMPARE(report.badPoints, 0);
    QVERIFY(!report.stopped);
    QVERIFY(report.hint.isEmpty());  // the box said it all
    QCOMPARE(progress.back(), 4050); // the bar runs to its end, as the window shows it
}

void TestLinkFake::toolReadCutInTheMiddle()
{
    // tg5740ctl: the link's status, one line naming the point and what came, no file.
    FakePort port(Generator({{QStringLiteral("arp4:2000=?"), QByteArray("arp4:20")}}));
    UsePort(&port);
    QTemporaryDir dir;
    CtlOptions options;
    options.quiet = true;
    options.output = dir.filePath(QStringLiteral("points.csv"));
    QCOMPARE(runTool({"memory", "read", "4k"}, options), int{kLink});
    QCOMPARE(m_console->lastError,
             QStringLiteral("no complete answer to arp4:2000=? from /fake/tg5740 at 19200 baud "
                            "(7 character(s), no carriage return)"));
    QCOMPARE(m_console->errors, 1);
    QVERIFY(!QFileInfo::exists(*options.output));
    QCOMPARE(port.received.last(), QStringLiteral("arp4:2000=?"));
    QVERIFY(!port.isOpen());
}

void TestLinkFake::toolSendFailsAtAPoint()
{
    // The device goes away at the tenth point of a send: no "are", no "RM0", the link's
    // status and the command that could not be written.
    FakePort port(Generator());
    UsePort(&port);
    port.failWritesFrom = static_cast<int>(kConnectQueries.size()) + 10; // arc4 and 9 points
    CtlOptions options;
    options.quiet = true;
    options.send = true;
    QCOMPARE(runTool({"memory", "generate", "4k", "dc", "amplitude=0", "offset=0"}, options),
             int{kLink});
    QCOMPARE(port.received.size(), kConnectQueries.size() + 10);
    QCOMPARE(port.received.last(), QStringLiteral("arp4:8=0"));
    QCOMPARE(m_console->lastError,
             QStringLiteral("cannot send arp4:9=0 to /fake/tg5740 at 19200 baud"));
    QCOMPARE(m_console->errors, 1);
}

QTEST_MAIN(TestLinkFake)
#include "test_link_fake.moc"
