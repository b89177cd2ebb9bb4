// SPDX-License-Identifier: MIT
#include "core/app_state.h"
#include "core/busy.h"
#include "core/hint_line.h"
#include "core/main_view.h"
#include "doubles/scripted_dialogs.h"
#include "link/discovery.h"
#include "link/serial_transport.h"
#include "mainwindow/main_window.h"
#include "sim_fixture.h"
#include "transfer/arb_transfer.h"
#include "transfer_helpers.h"
#include "ui/busy_pointer.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

namespace {
// Drives the program's memory transfers against a simulated instrument and checks both ends: the
// lines the simulator received and the points the program holds. Each transfer test calls
// connectTo(), which starts the simulator, connects the program to it and empties the simulator's
// log, so later line counts cover the transfer alone. Dialogs and view calls land in recording
// doubles that init() renews, because the application state and those doubles are shared by the
// tests. The reply parser and the line-pace arithmetic are tested from data tables without a
// connection.
constexpr std::int32_t kFastTestBaudRate = 921600;
}

// Qt Test runs init() and cleanup() around each test function, and around each row of one that has
// a matching _data slot.
class TestTransfer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pointReplies_data();
    void pointReplies();
    void pointRepliesNameTheirPoint_data();
    void pointRepliesNameTheirPoint();
    void linePace_data();
    void linePace();
    void memory4kThereAndBack();
    void memory16kThereAndBack();
    void instrumentFallsSilentMidRead();
    void menuItemsNeedTheInstrument();

private:
    void connectTo(const QStringList& options = {});
    SimFixture m_sim;
    // Set anew by init() from the installed double; this class does not own it and must not delete
    // it.
    ScriptedDialogs* m_dialogs = nullptr;
};

void TestTransfer::init()
{
    // The order matters below: the timeout and the send delay are set after ResetAppState(), so
    // the reset cannot undo them.
    InstallBusyPointer(); // the window program's pointer, which IsBusy reads
    ResetAppState();
    Hint().reset();
    InstallView(nullptr);
    // Blanked so that progress and check marks recorded by an earlier test cannot satisfy this
    // one.
    RecordingStandIn() = RecordingView{};
    m_dialogs = &InstallScriptedDialogs();
    App().ReplyCharTimeout = 300ms;
    App().SendDelayMs = 1; // the pause after each query only makes the tests slow
}

void TestTransfer::cleanup()
{
    // The program's end of the line is closed before the simulator behind it stops. EndBusy() then
    // clears a busy state that a test cut short could have left for the next.
    CloseComPort();
    m_sim.stop();
    EndBusy();
}

void TestTransfer::connectTo(const QStringList& options)
{
    // The simulator is started as port 2 and must be running before ConnectInstrument() opens that
    // port number.
    QVERIFY(m_sim.start(2, options));
    App().PortNumber = 2;
    // A send keeps to the line's pace; a pseudo-terminal takes any rate, and a fast one
    // keeps these tests short.
    App().BaudRate = kFastTestBaudRate;
    ConnectInstrument();
    // Connecting must leave the chosen rate alone, or the transfers would be paced by another one.
    QCOMPARE(App().BaudRate, kFastTestBaudRate);
    QCOMPARE(App().Connected, 1);
    // Drops the lines exchanged while connecting, so that index 0 of the log is the first line of
    // the transfer.
    m_sim.clearLog();
}

void TestTransfer::pointReplies_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("stored"); // whether the memory takes a value
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("valid"); // a number in -2047..+2047
    // A reply gives two separate answers: the value to store, if there is one, and whether it was
    // a proper number in range. "ERR" stores 0 yet is not valid, while 1e999 stores nothing at
    // all.
    QTest::newRow("arp4:100=1234") << "arp4:100=1234" << true << 1234 << true;
    QTest::newRow("=-5") << "=-5" << true << -5 << true;
    QTest::newRow("1234") << "1234" << true << 1234 << true;
    QTest::newRow("x=") << "x=" << true << 0 << false;
    QTest::newRow("ERR") << "ERR" << true << 0 << false;
    QTest::newRow("halves to even") << "arp4:1=2.5" << true << 2 << true;
    QTest::newRow("edges") << "arp4:1=-2047" << true << -2047 << true;
    // 2047.5 rounds to the even 2048, one beyond the range, so 2047 is stored and the reply counts
    // as not valid.
    QTest::newRow("rounds beyond") << "arp4:1=2047.5" << true << 2047 << false;
    QTest::newRow("16-bit lowest") << "arp4:1=-32768" << true << -2047 << false;
    QTest::newRow("beyond 16 bits") << "arp4:1=99999" << true << 2047 << false;
    QTest::newRow("overflow") << "arp4:1=1e999" << false << 0 << false;
}

void TestTransfer::pointReplies()
{
    QFETCH(QString, reply);
    QFETCH(bool, stored);
    QFETCH(int, value);
    QFETCH(bool, valid);
    const PointReply r = PointValueFromReply(reply);
    QCOMPARE(r.value.has_value(), stored);
    // The optional is read only when it must hold a value; for the overflow row there is nothing
    // to dereference.
    if (stored) {
        QCOMPARE(*r.value, value);
    }
    QCOMPARE(r.valid, valid);
}

void TestTransfer::pointRepliesNameTheirPoint_data()
{
    QTest::addColumn<QString>("reply"); // to "arp4:17=?"
    QTest::addColumn<bool>("valid");    // also: the memory takes 5
    QTest::newRow("its own") << "arp4:17=5" << true;
    QTest::newRow("any letter case, blanks") << " ARP4:17 =5" << true;
    QTest::newRow("no point named") << "=5" << true;
    QTest::newRow("no equals sign") << "5" << true;
    QTest::newRow("the next address") << "arp4:18=5" << false;
    QTest::newRow("the other memory") << "arp16:17=5" << false;
    QTest::newRow("no address") << "arp4:=5" << false;
}

void TestTransfer::pointRepliesNameTheirPoint()
{
    QFETCH(QString, reply);
    QFETCH(bool, valid);
    // The second argument is the point that was asked for. A reply naming another point gives no
    // value, so a late or misplaced answer cannot land at the wrong address; a reply naming none
    // is accepted.
    const PointReply r = PointValueFromReply(reply, u"arp4:17");
    QCOMPARE(r.valid, valid);
    QCOMPARE(r.value, valid ? std::optional<std::int16_t>(5) : std::nullopt);
}

void TestTransfer::linePace_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<qint64>("elapsedNs");
    QTest::addColumn<qint64>("bytes");
    // 11 bits a character: start, 8 data, 2 stop.
    QTest::newRow("19200 for 1 s") << 19200 << qint64(1'000'000'000) << qint64(1745);
    QTest::newRow("115200 for 1 s") << 115200 << qint64(1'000'000'000) << qint64(10472);
    // 11 bits at 9600 baud take 1145833.3 ns, so 1145834 ns carry one character and 1145832 ns
    // none: a started character does not count.
    QTest::newRow("one character at 9600") << 9600 << qint64(1'145'834) << qint64(1);
    QTest::newRow("just short of it") << 9600 << qint64(1'145'832) << qint64(0);
    QTest::newRow("no time") << 115200 << qint64(0) << qint64(0);
    QTest::newRow("no rate") << 0 << qint64(1'000'000'000) << qint64(0);
}

void TestTransfer::linePace()
{
    QFETCH(int, baud);
    QFETCH(qint64, elapsedNs);
    QFETCH(qint64, bytes);
    QCOMPARE(BytesLineCarries(baud, std::chrono::nanoseconds(elapsedNs)), bytes);
    // The inverse is checked only where there is a rate and at least one byte. One nanosecond is
    // added because a time cut to whole nanoseconds, such as 1145833 for one character at 9600,
    // falls just short of the last byte.
    if (baud > 0 && bytes > 0) {
        QVERIFY(LineTimeFor(baud, bytes).count() <= elapsedNs);
        QCOMPARE(BytesLineCarries(baud, LineTimeFor(baud, bytes) + 1ns), bytes);
    }
}

void TestTransfer::memory4kThereAndBack()
{
    connectTo();
    auto& points = App().Arb4Points;
    for (int a = 0; a < kArb4Size; ++a) {
        // Gives -2047, -2040, -2033 and so on up to 2041, then starts again after 585 addresses.
        // Neighbours differ, so a point stored one address off is noticed.
        points[static_cast<std::size_t>(a)] = static_cast<std::int16_t>((a * 7) % 4095 - 2047);
    }
    points[0] = -2048;
    points[4096] = 999; // not part of the instrument's memory
    const auto sent = points;
    SendArb4k();
    QVERIFY(!PortReportsError());
    const QStringList lines = m_sim.syncedLines();
    // One line per stored point plus "arc4" before and "are" after them, which puts address a at
    // index a + 1.
    QCOMPARE(lines.size(), 4096 + 2);
    QCOMPARE(lines.first(), QStringLiteral("arc4"));
    QCOMPARE(lines.at(1), QStringLiteral("arp4:0=-2048"));
    QCOMPARE(lines.at(4096), QStringLiteral("arp4:4095=") + QString::number(sent[4095]));
    QCOMPARE(lines.last(), QStringLiteral("are"));
    QCOMPARE(RecordingStandIn().progressMaximum, 4095);
    QCOMPARE(RecordingStandIn().progress.last(), 4050);
    QVERIFY(!RecordingStandIn().progressVisible);
    QCOMPARE(points, sent); // a send leaves the memory as it is

    // 1 does not occur in the pattern sent, which holds only values 7m - 2047, so an address the
    // read skips shows up below. It also shows that element 4096 is left alone.
    points.fill(1);
    m_sim.clearLog();
    ReadArb4k();
    // The -2048 the instrument holds is beyond the program's range: held, and the read
    // says so when it ends.
    QCOMPARE(points[0], -2047);
    for (int a = 1; a <= 4095; ++a) {
        QCOMPARE(points[static_cast<std::size_t>(a)], sent[static_cast<std::size_t>(a)]);
    }
    QCOMPARE(points[4096], 1);
    const QStringList queries = m_sim.syncedLines();
    QCOMPARE(queries.size(), 4096);
    QCOMPARE(queries.first(), QStringLiteral("arp4:0=?"));
    QCOMPARE(RecordingStandIn().progress.last(), 4050);
    // 82 reports ending at 4050 match one for every 50 addresses counted from 0: 4050 / 50 + 1.
    QCOMPARE(RecordingStandIn().progress.size(), 82);
    QCOMPARE(Hint().text(), QStringLiteral("1 of 4096 points were not numbers in -2047..+2047"));
    QVERIFY(!IsBusy());
    QVERIFY(m_dialogs->calls.isEmpty());
}

void TestTransfer::memory16kThereAndBack()
{
    connectTo();
    auto& points = App().Arb16Points;
    for (int a = 0; a < kArb16Size; ++a) {
        // Runs from -2000 to 1999, inside the valid range, so the whole array can be compared
        // after the read without a held value.
        points[static_cast<std::size_t>(a)] = static_cast<std::int16_t>(a % 4000 - 2000);
    }
    const auto sent = points;
    SendArb16k();
    const QStringList lines = m_sim.syncedLines();
    QCOMPARE(lines.size(), 16385 + 2);
    QCOMPARE(lines.first(), QStringLiteral("arc16"));
    QCOMPARE(lines.at(16385), QStringLiteral("arp16:16384=") + QString::number(sent[16384]));
    QCOMPARE(RecordingStandIn().progressMaximum, 16384);
    // 16300 is the last multiple of 100 not above the highest address, 16384.
    QCOMPARE(RecordingStandIn().progress.last(), 16300);

    points.fill(0);
    m_sim.clearLog();
    ReadArb16k();
    QCOMPARE(points, sent);
    QCOMPARE(m_sim.syncedLines().size(), 16385);
    QCOMPARE(RecordingStandIn().progress.last(), 16300);
}

void TestTransfer::instrumentFallsSilentMidRead()
{
    // Of the 103 lines answered, 3 go to connecting and 100 to the queries for addresses 0 to 99;
    // the query for address 100 is the first without a reply.
    connectTo({QStringLiteral("--silent-after"), QStringLiteral("103")}); // 3 lines connecting
    App().Arb4Points.fill(77);
    ReadArb4k();
    QCOMPARE(m_dialogs->messageTexts(), QStringList{" Data read error ( arp4:100=?\r )"});
    QCOMPARE(App().Connected, 0);
    QCOMPARE(App().Arb4Points[99], 0);   // read from the instrument
    QCOMPARE(App().Arb4Points[100], 77); // its query failed
    QCOMPARE(App().Arb4Points[4095], 77);
    // The 100 answered queries and the one that failed. Were the other 3995 sent too, each waiting
    // out the 300 ms timeout, the read would take about 20 minutes.
    QCOMPARE(m_sim.lines().size(), 101); // nothing sent after the failure
    // Progress still runs to its last step although the queries stopped at address 100.
    QCOMPARE(RecordingStandIn().progress.last(), 4050);
    QVERIFY(!RecordingStandIn().remoteChecked);
}

void TestTransfer::menuItemsNeedTheInstrument()
{
    // Declared before the window, so the directory outlives it, and set as the defaults folder
    // before the window is built.
    QTemporaryDir dir;
    App().DefaultsFolder = dir.path();
    MainWindow w;
    w.show();
    for (const char* item : {"mnuRdArb4", "mnuStArb4", "mnuRdArb16", "mnuStArb16"}) {
        Hint().reset();
        w.findChild<QAction*>(QString::fromLatin1(item))->trigger();
        QCOMPARE(Hint().text(), QStringLiteral("Not connected - RM ist off"));
    }
    // Through the window: the progress bar shows during the transfer and hides after it.
    connectTo();
    auto* bar = w.findChild<QProgressBar*>(QStringLiteral("status"));
    int shownMaximum = 0;
    QString shownText;
    connect(&Hint(), &HintLine::changed, this, [&] {
        if (bar->isVisible()) {
            shownMaximum = bar->maximum();
            shownText = w.hintLabel()->text();
        }
    });
    // trigger() returns only when the transfer is over and the bar hidden again, which is why its
    // maximum and the text had to be caught on hint changes while it was visible.
    w.findChild<QAction*>(QStringLiteral("mnuStArb4"))->trigger();
    QCOMPARE(shownMaximum, 4095);
    QCOMPARE(shownText, QStringLiteral("Please wait. Send 4095 Values"));
    QVERIFY(!bar->isVisible());
    QCOMPARE(w.hintLabel()->text(), QString());
    QCOMPARE(m_sim.syncedLines().size(), 4098);
}

QTEST_MAIN(TestTransfer)
#include "test_transfer.moc"
