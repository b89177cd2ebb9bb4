// SPDX-License-Identifier: MIT
// The logic above the line against an instrument played inside the program: scripted
// replies and faults, no pseudo-terminal.
#include "core/app_state.h"
#include "doubles/scripted_dialogs.h"
#include "fake_port.h"
#include "link/discovery.h"
#include "link/instrument_link.h"
#include "link/serial_transport.h"
#include "sim_fixture.h"
#include "transfer/arb_transfer.h"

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
    void readReturnsThePointsAndTheFirstBadReply_data();
    void readReturnsThePointsAndTheFirstBadReply();
    void queryWithoutACompleteReply_data();
    void queryWithoutACompleteReply();
    void sendEndsAtAFailedWrite();

private:
    void connect(FakePort& port);
    ScriptedDialogs* m_dialogs = nullptr;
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

QTEST_MAIN(TestLinkFake)
#include "test_link_fake.moc"
