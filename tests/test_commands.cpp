// SPDX-License-Identifier: MIT
#include "commands/queries.h"
#include "commands/setting_commands.h"
#include "core/app_state.h"
#include "core/busy.h"
#include "core/main_view.h"
#include "doubles/scripted_dialogs.h"
#include "link/discovery.h"
#include "link/instrument_link.h"
#include "link/serial_transport.h"
#include "sim_fixture.h"

#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

namespace {
// Used as the reply timeout per character, it bounds the wait in a test whose instrument stops in
// the middle of a reply.
constexpr auto kShortReplyTimeout = 300ms;

// Works on its own copy of the list. When no line has the prefix the result equals the input,
// which is how the noise test shows that no frequency was sent.
QStringList Without(QStringList lines, const QString& prefix)
{
    lines.removeIf([&](const QString& l) { return l.startsWith(prefix); });
    return lines;
}
} // namespace

// The command and query functions run in this process against the virtual instrument. In one
// direction a test fills Record(), calls a Send function and compares the lines received; in the
// other it puts the instrument into a state, calls a Read function and checks Record(). App() and
// Record() are shared by the whole program, so init resets them before each test, and connectTo
// comes before a test's own changes.
class TestCommands : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void setWithStartupDefaults();
    void setUnderCommaLocale();
    void sweepOnSendsNoFrequency();
    void noiseSendsNoFrequency_data();
    void noiseSendsNoFrequency();
    void triangleIsLoweredTo1MHz();
    void levelAndOffsetCommands_data();
    void levelAndOffsetCommands();
    void modulationSequences_data();
    void modulationSequences();
    void modulationReachesTheInstrument();
    void timeAndDateKeepTheirCommas();
    void notConnectedSendsOnlySw0();

    void readAllInOrder();
    void statusTokens_data();
    void statusTokens();
    void everyWaveformAndModeTokenBothWays_data();
    void everyWaveformAndModeTokenBothWays();
    void offsetZeroSwitchesOffsetOff();
    void levelRangeFollowsTheUnitRead();
    void sweepSwitchedOnAtTheInstrument();
    void amDepthIsHeldTo100();
    void failedQueryStoresNothing();

private:
    void connectTo(const QStringList& options = {});
    void instrumentReceives(const QStringList& commands);
    SimFixture m_sim;
    ScriptedDialogs* m_dialogs = nullptr;
};

void TestCommands::init()
{
    ResetAppState();
    InstallView(nullptr);
    // The pointer is kept so that tests can check which messages were raised, or that there were
    // none.
    m_dialogs = &InstallScriptedDialogs();
    App().ReplyCharTimeout = kShortReplyTimeout;
}

void TestCommands::cleanup()
{
    // The port is closed while the instrument at its other end still runs. This also happens after
    // a test that a failed check has ended early.
    CloseComPort();
    m_sim.stop();
    EndBusy();
}

void TestCommands::connectTo(const QStringList& options)
{
    QVERIFY(m_sim.start(2, options));
    App().PortNumber = 2;
    ConnectInstrument();
    QCOMPARE(App().Connected, 1);
    // Lines sent while connecting are dropped, so a test can compare the complete log with its own
    // commands.
    m_sim.clearLog();
}

// Puts the instrument into a state from its own side of the story.
void TestCommands::instrumentReceives(const QStringList& commands)
{
    for (const QString& c : commands) {
        Send(c);
    }
    // The log is emptied after syncedLines has seen the commands arrive. Cleared too early, it
    // could still receive one of them and spoil the test's comparison.
    m_sim.syncedLines();
    m_sim.clearLog();
}

void TestCommands::setWithStartupDefaults()
{
    connectTo();
    SendAllToInstrument();
    // The order is part of the check: waveform, mode, sweep, reference, modulation, frequency,
    // level and last the output. The amp:0.21 before the offset selects the range, and amp:1.0000
    // after the unit is the level itself.
    QCOMPARE(m_sim.syncedLines(),
             (QStringList{"sin", "ctm", "SW0", "rfi", "am0", "psk0", "fsk0", "frq:00001000.0000",
                          "amp:0.21", "ofs:0", "vpp", "amp:1.0000", "OT0"}));
    // Sending works the range out from the level and stores it in the record: 1 Vpp gives 2.
    QCOMPARE(Record().bmBereich, 2);
}

void TestCommands::setUnderCommaLocale()
{
    connectTo();
    // 44 is the code of the comma. The numbers sent must keep their decimal point whatever this
    // character is.
    App().DecimalChar = 44;
    Record().mAmp = 0.05; // range 1
    Record().tmOffset = true;
    Record().mOffset = 0.025;
    SendFrequency();
    SendLevel();
    QCOMPARE(m_sim.syncedLines(),
             (QStringList{"frq:00001000.0000", "amp:0.02", "ofs:0.0250", "vpp", "amp:0.0500"}));
}

void TestCommands::sweepOnSendsNoFrequency()
{
    connectTo();
    Record().bmWobbel = 1;
    SendAllToInstrument();
    // Start, stop and time go out before the sweep is switched on, and they take the place of SW0.
    // The frq line that otherwise follows the modulation is missing.
    QCOMPARE(m_sim.syncedLines(),
             (QStringList{"sin", "ctm", "stt:1000.0000", "stp:50000.0000", "swt:1.00", "lin", "sw1",
                          "rfi", "am0", "psk0", "fsk0", "amp:0.21", "ofs:0", "vpp", "amp:1.0000",
                          "OT0"}));
    Record().bmWobbel = 2;
    m_sim.clearLog();
    SendSweep();
    // Index 3 is the line after stt, stp and swt. It names the kind of sweep: lin for 1, log for
    // 2.
    QCOMPARE(m_sim.syncedLines().at(3), QStringLiteral("log"));
}

void TestCommands::noiseSendsNoFrequency_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("command");
    QTest::newRow("white") << 7 << "noise";
    QTest::newRow("pink") << 8 << "pink";
    // A code past the last waveform is sent as pink noise too, and must likewise go without a
    // frequency.
    QTest::newRow("beyond the list") << 9 << "pink";
}

void TestCommands::noiseSendsNoFrequency()
{
    QFETCH(int, signal);
    QFETCH(QString, command);
    connectTo();
    Record().bmSignal = static_cast<std::uint8_t>(signal);
    SendAllToInstrument();
    const QStringList lines = m_sim.syncedLines();
    QCOMPARE(lines.first(), command);
    QCOMPARE(Without(lines, QStringLiteral("frq:")), lines);
}

void TestCommands::triangleIsLoweredTo1MHz()
{
    connectTo();
    Record().bmSignal = 2;
    Record().mFreq = 2'000'000.0;
    SendAllToInstrument();
    // The limit is written back into the record, so the record and the instrument agree after
    // sending.
    QCOMPARE(Record().mFreq, 1'000'000.0);
    QVERIFY(m_sim.syncedLines().contains(QStringLiteral("frq:01000000.0000")));
    // Other waveforms keep their frequency.
    Record().bmSignal = 0;
    Record().mFreq = 123456789.0;
    m_sim.clearLog();
    SendFrequency();
    // Eight digits before the point are a minimum filled with zeros, not a field width: 1000
    // becomes 00001000.0000, while this nine-digit value keeps all its digits.
    QCOMPARE(m_sim.syncedLines(), QStringList{"frq:123456789.0000"});
}

// The first command of each row is a fixed level that stands for the range: 0.02, 0.21 and 2.01 in
// Vpp for ranges 1 to 3, and 0.01, 0.07 and 0.71 in Vrms. The wanted level follows last, once
// offset and unit are sent.
void TestCommands::levelAndOffsetCommands_data()
{
    QTest::addColumn<double>("level");
    QTest::addColumn<bool>("vpp");
    QTest::addColumn<bool>("offsetOn");
    QTest::addColumn<double>("offset");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<int>("range");

    // This row pins the step between two ranges: 0.205 is still below the 0.21 of range 2, and it
    // goes to range 3 with amp:2.01.
    QTest::newRow("0.205 Vpp is range 3")
        << 0.205 << true << false << 0.0 << QStringList{"amp:2.01", "ofs:0", "vpp", "amp:0.2050"}
        << 3;
    QTest::newRow("offset -0.5") << 1.0 << true << true << -0.5
                                 << QStringList{"amp:0.21", "ofs:-0.5000", "vpp", "amp:1.0000"}
                                 << 2;
    // The flag decides, not the stored number: with tmOffset false the 0.3 stays in the record and
    // ofs:0 is sent.
    QTest::newRow("offset set but off")
        << 1.0 << true << false << 0.3 << QStringList{"amp:0.21", "ofs:0", "vpp", "amp:1.0000"}
        << 2;
    QTest::newRow("range 1 Vpp keeps its digits")
        << 0.15 << true << false << 0.0 << QStringList{"amp:0.02", "ofs:0", "vpp", "amp:0.1500"}
        << 1;
    // Four decimals are needed here; with two, 0.0071 would go out as 0.01.
    QTest::newRow("Vrms range 1") << 0.0071 << false << false << 0.0
                                  << QStringList{"amp:0.01", "ofs:0", "vrms", "amp:0.0071"} << 1;
    QTest::newRow("Vrms range 2") << 0.5 << false << false << 0.0
                                  << QStringList{"amp:0.07", "ofs:0", "vrms", "amp:0.5000"} << 2;
    QTest::newRow("Vrms range 3") << 5.0 << false << false << 0.0
                                  << QStringList{"amp:0.71", "ofs:0", "vrms", "amp:5.0000"} << 3;
}

void TestCommands::levelAndOffsetCommands()
{
    QFETCH(double, level);
    QFETCH(bool, vpp);
    QFETCH(bool, offsetOn);
    QFETCH(double, offset);
    QFETCH(QStringList, commands);
    QFETCH(int, range);
    connectTo();
    InstrumentSettings& s = Record();
    s.mAmp = level;
    s.tmVPP = vpp;
    s.tmOffset = offsetOn;
    s.mOffset = offset;
    // SendLevel takes level, unit and offset from the record together and leaves the range in it,
    // so the range is checked after the call.
    SendLevel();
    QCOMPARE(m_sim.syncedLines(), commands);
    QCOMPARE(s.bmBereich, range);
}

// The lists join two parts, first AM, then keying. Internal AM gives psk0, fsk0, ami:50, ami, and
// keying 0 adds psk0, fsk0. With FSK, AM 0 gives am0, and the keying part begins with its own am0
// and psk0. The repeated lines are therefore expected: each part switches off what would conflict
// with it.
void TestCommands::modulationSequences_data()
{
    QTest::addColumn<int>("am");
    QTest::addColumn<int>("keying");
    QTest::addColumn<QStringList>("commands");
    QTest::newRow("internal AM") << 2 << 0
                                 << QStringList{"psk0", "fsk0", "ami:50", "ami", "psk0", "fsk0"};
    QTest::newRow("external AM") << 1 << 0
                                 << QStringList{"psk0", "fsk0", "amx:50", "amx", "psk0", "fsk0"};
    QTest::newRow("FSK") << 0 << 2
                         << QStringList{
                                "am0", "am0", "psk0", "fk0:00001000.0000", "fk1:00001100.0000",
                                "fsk1"};
    QTest::newRow("PSK") << 0 << 1
                         << QStringList{"am0", "am0", "fsk0", "ph0:090.0", "ph1:180.0", "psk1"};
    // Neither part knows code 3, so not even the commands that switch modulation off appear.
    QTest::newRow("unknown codes send nothing") << 3 << 3 << QStringList{};
}

void TestCommands::modulationSequences()
{
    QFETCH(int, am);
    QFETCH(int, keying);
    QFETCH(QStringList, commands);
    InstrumentSettings s;
    s.bmAmpMod = static_cast<std::uint8_t>(am);
    s.bmFMod = static_cast<std::uint8_t>(keying);
    // The list is built without an instrument, from default settings: 50 % depth, 1000 and 1100
    // Hz, 90 and 180 degrees.
    QCOMPARE(ModulationCommands(s, u'.'), commands);
}

void TestCommands::modulationReachesTheInstrument()
{
    connectTo();
    Record().bmFMod = 2;
    // Both frequencies differ from the defaults of 1000 and 1100 Hz, so a command built from the
    // defaults would show.
    Record().mcFreq = 500.0;
    Record().mhFreq = 2000.0;
    App().DecimalChar = 44;
    SendModulation();
    QCOMPARE(m_sim.syncedLines(),
             (QStringList{"am0", "am0", "psk0", "fk0:00000500.0000", "fk1:00002000.0000", "fsk1"}));
    m_sim.clearLog();
    // The decimal character is still a comma while the replies are read, and the same two
    // frequencies must come back.
    ReadModulation();
    QCOMPARE(Record().mcFreq, 500.0);
    QCOMPARE(Record().mhFreq, 2000.0);
}

void TestCommands::timeAndDateKeepTheirCommas()
{
    connectTo();
    // A fixed clock makes the lines predictable. The 30 seconds are not sent, and the year is cut
    // to its last two digits.
    App().LocalClock = [] { return QDateTime(QDate(2027, 1, 1), QTime(9, 5, 30)); };
    // With a comma as decimal character, the commas in time and date must still pass unchanged, as
    // they separate fields.
    App().DecimalChar = 44;
    SendTimeAndDate();
    QCOMPARE(m_sim.syncedLines(), (QStringList{"time:09,05", "date:01,01,27"}));
    // Day 5 and month 3 differ, which shows that the day goes first; 1 January could not show it.
    QCOMPARE(TimeAndDateCommands([] { return QDateTime(QDate(2002, 3, 5), QTime(23, 59)); }),
             (QStringList{"time:23,59", "date:05,03,02"}));
}

void TestCommands::notConnectedSendsOnlySw0()
{
    connectTo();
    App().Connected = 0; // port still open after a reported error
    SendAllToInstrument();
    SendTimeAndDate();
    // SW0 does not depend on Connected. The other settings and the clock are held back.
    QCOMPARE(m_sim.syncedLines(), QStringList{"SW0"});
}

void TestCommands::readAllInOrder()
{
    connectTo();
    // The values are chosen away from the startup defaults, such as 2500 Hz against 1000 Hz, so a
    // reply that is not stored shows up.
    instrumentReceives(
        {"tri", "frq:2500", "amp:0.5", "ofs:0.1", "ami:30", "ami", "gtm-", "rfx", "OT1"});
    ReadAllFromInstrument();
    // The status comes before level and frequency because it decides how they are read: it brings
    // the unit that the level's range depends on, and the sweep state that can make frq?
    // unnecessary.
    QCOMPARE(m_sim.syncedLines(),
             (QStringList{"amt?", "fk0?", "fk1?", "ph0?", "ph1?", "sta?", "amp?", "OFS?", "frq?"}));
    const InstrumentSettings& s = Record();
    QCOMPARE(s.bmSignal, 2);
    QCOMPARE(s.mFreq, 2500.0);
    QCOMPARE(s.mAmp, 0.5);
    QCOMPARE(s.bmBereich, 2);
    QCOMPARE(s.mOffset, 0.1);
    QVERIFY(s.tmOffset);
    QCOMPARE(s.bmAmDepth, 30);
    QCOMPARE(s.bmAmpMod, 2);
    QCOMPARE(s.bmMode, 2);
    QVERIFY(!s.tmIntRef);
    QVERIFY(s.tmOut);
    QVERIFY(m_dialogs->calls.isEmpty());
}

void TestCommands::statusTokens_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QList<int>>("expected"); // out, intRef, sweep, signal, am, keying, mode, vpp

    // With no known token each group falls to its last case: sweep 2, waveform 8, AM 2, keying 2
    // and mode 4, while the yes-or-no fields become 0.
    QTest::newRow("none of the tokens") << "XYZ" << QList<int>{0, 0, 2, 8, 2, 2, 4, 0};
    QTest::newRow("lower case") << "ot1;rfi;sl1;tri;amx;ps1;gt-;vpp"
                                << QList<int>{1, 1, 1, 2, 1, 1, 2, 1};
    // The order of the tests decides, not the place in the reply: SQR stands before SIN, yet the
    // waveform is 0, sine. In the same way SW0 wins over SL1.
    QTest::newRow("first hit decides")
        << "SW0 SL1 SQR SIN AM0 SK0 CTM" << QList<int>{0, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("16k and pink") << "A16" << QList<int>{0, 0, 2, 6, 2, 2, 4, 0};
}

void TestCommands::statusTokens()
{
    QFETCH(QString, reply);
    QFETCH(QList<int>, expected);
    // The --status option makes the instrument give this row's text as its status reply, whatever
    // its real state.
    connectTo({QStringLiteral("--status"), reply});
    ReadStatus();
    const InstrumentSettings& s = Record();
    const QList<int> got{s.tmOut,    s.tmIntRef, s.bmWobbel, s.bmSignal,
                         s.bmAmpMod, s.bmFMod,   s.bmMode,   s.tmVPP};
    QCOMPARE(got, expected);
    QCOMPARE(m_sim.syncedLines(), QStringList{"sta?"});
}

void TestCommands::everyWaveformAndModeTokenBothWays_data()
{
    QTest::addColumn<bool>("mode"); // else the waveform
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("token"); // what the instrument reports for it
    QTest::newRow("sine") << false << 0 << "sin"
                          << "SIN";
    QTest::newRow("square") << false << 1 << "sqr"
                            << "SQR";
    QTest::newRow("triangle") << false << 2 << "tri"
                              << "TRI";
    QTest::newRow("ramp up") << false << 3 << "rmp"
                             << "RMP";
    QTest::newRow("ramp down") << false << 4 << "rmn"
                               << "RMN";
    QTest::newRow("4K arbitrary") << false << 5 << "arb4"
                                  << "AR4";
    QTest::newRow("16K arbitrary") << false << 6 << "arb16"
                                   << "A16";
    QTest::newRow("white noise") << false << 7 << "noise"
                                 << "WNS";
    // PNS is not looked for. Pink is what remains when no other waveform token is found, so a new
    // waveform's token must be tested before that fallback. The last trigger mode works the same
    // way.
    QTest::newRow("pink noise, none of the tokens") << false << 8 << "pink"
                                                    << "PNS";
    QTest::newRow("continuous") << true << 0 << "ctm"
                                << "CTM";
    QTest::newRow("gated, rising") << true << 1 << "gtm+"
                                   << "GT+";
    QTest::newRow("gated, falling") << true << 2 << "gtm-"
                                    << "GT-";
    QTest::newRow("triggered, rising") << true << 3 << "trm+"
                                       << "TR+";
    QTest::newRow("triggered, falling, none of the tokens") << true << 4 << "trm-"
                                                            << "TR-";
}

void TestCommands::everyWaveformAndModeTokenBothWays()
{
    QFETCH(bool, mode);
    QFETCH(int, value);
    QFETCH(QString, command);
    QFETCH(QString, token);
    const auto field = [mode](const InstrumentSettings& s) {
        return static_cast<int>(mode ? s.bmMode : s.bmSignal);
    };
    // The command the record's value sends.
    const auto byte = static_cast<std::uint8_t>(value);
    QCOMPARE(mode ? OperationModeCommand(byte) : WaveformCommand(byte), command);
    // The value a reply with the token gives, in either letter case, beside the other groups.
    for (const QString& reply :
         {token, QStringLiteral("OT1;RFX;SW0;%1;AM0;SK0;VPP").arg(token), token.toLower()}) {
        // No row uses 99, so a reply that leaves the field untouched cannot pass as a match.
        InstrumentSettings s;
        (mode ? s.bmMode : s.bmSignal) = 99;
        ApplyStatusReply(reply, s);
        QVERIFY2(field(s) == value, qPrintable(reply));
    }
    // And the whole way: sent to the instrument, its status reply read back.
    connectTo();
    Record().bmSignal = 99;
    Record().bmMode = 99;
    instrumentReceives({command});
    ReadStatus();
    // Checked before the record: if it fails, the instrument did not report the token, and the
    // fault is not in the reading of the reply.
    QVERIFY2(LastExchange().reply.contains(token), qPrintable(LastExchange().reply));
    QCOMPARE(field(Record()), value);
}

void TestCommands::offsetZeroSwitchesOffsetOff()
{
    connectTo();
    Record().mOffset = 0.3;
    Record().tmOffset = true;
    ReadLevelAndOffset(); // the instrument's offset is 0.0000
    // A zero read back clears the flag but does not overwrite the number, so the 0.3 is still in
    // the record.
    QVERIFY(!Record().tmOffset);
    QCOMPARE(Record().mOffset, 0.3);
}

void TestCommands::levelRangeFollowsTheUnitRead()
{
    connectTo();
    instrumentReceives({"amp:1.5", "vpp"});
    ReadStatus();
    ReadLevelAndOffset();
    QCOMPARE(Record().mAmp, 1.5);
    QCOMPARE(Record().bmBereich, 2);
    instrumentReceives({"vrms"});
    // ReadStatus has to run before ReadLevelAndOffset, since the range is worked out with the unit
    // in the record. The level 1.5 is range 2 as Vpp and range 3 as Vrms.
    ReadStatus();
    ReadLevelAndOffset();
    QVERIFY(!Record().tmVPP);
    QCOMPARE(Record().bmBereich, 3);
}

void TestCommands::sweepSwitchedOnAtTheInstrument()
{
    connectTo();
    instrumentReceives({"stt:200", "sw1"});
    // The record still says sweep off when this reading begins, so stt? is not asked. The status
    // reply then switches the sweep on, which drops frq? at the end. The start frequency keeps its
    // default of 1000 until the next reading.
    ReadAllFromInstrument();
    QStringList lines = m_sim.syncedLines();
    QCOMPARE(Record().bmWobbel, 1);
    QVERIFY(!lines.contains(QStringLiteral("stt?")));
    QVERIFY(!lines.contains(QStringLiteral("frq?")));
    QCOMPARE(Record().msWobbel, 1000.0);

    m_sim.clearLog();
    ReadAllFromInstrument();
    lines = m_sim.syncedLines();
    // Now the record knows of the sweep from the start, so its three values are asked first and
    // the 200 Hz arrive.
    QCOMPARE(lines.mid(0, 3), (QStringList{"stt?", "stp?", "swt?"}));
    QVERIFY(!lines.contains(QStringLiteral("frq?")));
    QCOMPARE(Record().msWobbel, 200.0);
}

void TestCommands::amDepthIsHeldTo100()
{
    connectTo();
    // A depth of 150 is given to the instrument directly, past the limit that the record must keep
    // when it reads the value back.
    instrumentReceives({"ami:150"});
    ReadModulation();
    QCOMPARE(Record().bmAmDepth, 100);
}

void TestCommands::failedQueryStoresNothing()
{
    // Every reply stops after its first character; the port is opened without identifying.
    QVERIFY(m_sim.start(2, {QStringLiteral("--cut"), QStringLiteral("1")}));
    App().PortNumber = 2;
    QVERIFY(OpenSerialPort());
    // Three fields get values unlike the defaults, so the comparison also catches a record that
    // was reset rather than left alone.
    const InstrumentSettings before = [] {
        InstrumentSettings s;
        s.mcFreq = 4321.0;
        s.bmAmDepth = 77;
        s.bmSignal = 3;
        return s;
    }();
    Record() = before;
    ReadAllFromInstrument();
    QCOMPARE(Record(), before);
    // The message quotes the query as it was sent, with its closing carriage return.
    QCOMPARE(m_dialogs->messageTexts(), QStringList{" Data read error ( amt?\r )"});
    QCOMPARE(App().Connected, 0);
    // The first failure clears Connected, and the remaining queries are then not sent. That is why
    // there is one message and one line, not one for each query.
    QCOMPARE(m_sim.lines(), QStringList{"amt?"});
}

QTEST_MAIN(TestCommands)
#include "test_commands.moc"
