// SPDX-License-Identifier: MIT
// Instruments that answer nonsense, nothing but carriage returns, or a byte now and then
// without ever ending a reply: the link, the window and tg5740ctl against them.
#include "commands/queries.h"
#include "core/app_state.h"
#include "core/busy.h"
#include "core/hint_line.h"
#include "core/main_view.h"
#include "core/operation.h"
#include "doubles/scripted_dialogs.h"
#include "link/discovery.h"
#include "link/serial_transport.h"
#include "mainwindow/main_window.h"
#include "remote/state_document.h"
#include "rules/instrument_limits.h"
#include "sim_fixture.h"
#include "transfer/arb_transfer.h"
#include "transfer_helpers.h"
#include "ui/busy_pointer.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <sys/types.h>

using namespace std::chrono_literals;

namespace {
// Longest wait for the next byte within a reply. It has to exceed the 100 ms of "--trickle 100":
// bytes at that pace never run into it, so only the limit on the whole reply can end the wait.
constexpr auto kShortReplyTimeout = 300ms;
// Longest wait for a whole reply. These two shorten the waits of this process only; the tool runs
// as a process of its own and keeps its own limits.
constexpr auto kShortReplyDeadline = 1s;
// Passed to QProcess::waitForFinished. Long enough for a read of a whole memory, and a bound on a
// tool that hangs.
constexpr int kToolTimeoutMs = 120000;

// What one call of the tool left behind. The status stays -1 when the tool did not finish in time
// or crashed, which matches neither of the codes 0 and 2 that the tests expect.
struct Run
{
    int status = -1;
    QString out;
    QString err;
};

// Counts the paint events a widget gets while an instrument operation runs.
class PaintCounter final : public QObject
{
public:
    using QObject::QObject;
    int paintsWhileRunning = 0;

protected:
    // Sees the events of the object it is installed on, not those of that object's children.
    // Returning false passes each event on, so the widget still paints.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && OperationRunning()) {
            ++paintsWhileRunning;
        }
        return false;
    }
};
} // namespace

// Each test starts the simulated instrument with the options for one kind of bad reply, then
// drives either the link and window code in this process or the tool as a separate process. Qt
// Test runs init and cleanup around each test and each data row, so no port or instrument carries
// over.
class TestHostilePeer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void slowReplyEndsAtItsDeadline();
    void windowRepaintsWhileAReplyIsAwaited();
    void emptyIdentityIsUnitNotFound();
    void memoryReadSaysHowManyPointsWereBad();
    void windowHoldsImplausibleReplies();

    void toolRefusesRepliesThatMeanNothing_data();
    void toolRefusesRepliesThatMeanNothing();
    void toolSaysDoneOnlyWhenDone();
    void heldDepthIsWarned_data();
    void heldDepthIsWarned();
    void toolEndsOnASlowInstrument();
    void ctrlCEndsTheToolWithinASecond_data();
    void ctrlCEndsTheToolWithinASecond();

private:
    QProcessEnvironment toolEnvironment() const;
    Run ctl(const QStringList& args);

    // Not owned. It is set again by init, and records the dialogs that the program would have
    // shown.
    ScriptedDialogs* m_dialogs = nullptr;
    SimFixture m_sim;
    // One folder for the whole run: files written by one test or data row are still there for the
    // next.
    QTemporaryDir m_dir;
};

void TestHostilePeer::init()
{
    InstallBusyPointer(); // the window program's pointer, which IsBusy reads
    m_dialogs = &ResetHeadless();
    App().DefaultsFolder = m_dir.path();
    App().ReplyCharTimeout = kShortReplyTimeout;
    App().ReplyDeadline = kShortReplyDeadline;
    App().SendDelayMs = 1;
    App().PortNumber = 2;
}

// Also runs after a test that failed halfway, where a QVERIFY returned early with the port open or
// the busy state set. The port is closed before the instrument at its other end stops.
void TestHostilePeer::cleanup()
{
    CloseComPort();
    m_sim.stop();
    EndBusy();
}

QProcessEnvironment TestHostilePeer::toolEnvironment() const
{
    // Starts from the full system environment, so the tool keeps all that it needs to run; just
    // the places where settings are looked up are moved to the temporary folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir.path()); // no stored port from elsewhere
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path());
    return env;
}

// Runs the tool against the simulated instrument and blocks until it ends. A test that has to act
// while the tool runs needs a QProcess of its own, as the Ctrl+C test has.
Run TestHostilePeer::ctl(const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(toolEnvironment());
    p.start(QStringLiteral(TG5740CTL_PATH), QStringList{"--device", m_sim.linkPath()} + args);
    Run r;
    if (!p.waitForFinished(kToolTimeoutMs)) {
        // The second wait lets the killed process end before the QProcess is destroyed. The Run
        // returned still has status -1 and empty texts.
        p.kill();
        p.waitForFinished();
        return r;
    }
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is turned into
    // -1.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

void TestHostilePeer::slowReplyEndsAtItsDeadline()
{
    // A byte every 100 ms never runs into the time-out per character; without a limit on
    // the whole reply the length limit would end it after 1024 bytes, 100 s later.
    QVERIFY(m_sim.start(2, {"--trickle", "100"}));
    QVERIFY(OpenSerialPort());
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(20ms);
    QElapsedTimer clock;
    clock.start();
    App().CommandText = QStringLiteral("ID?");
    QueryInstrument();
    const qint64 took = clock.elapsed();
    // The lower bound is the deadline of 1 s: an earlier end would mean that the time-out per
    // character had struck. The upper one leaves 2 s for a slow machine.
    QVERIFY2(took >= 1000 && took < 3000, qPrintable(QString::number(took)));
    QCOMPARE(m_dialogs->messageTexts(), QStringList{" Data read error ( ID?\r )"});
    QCOMPARE(App().Connected, 0);
    // The part that did arrive is kept after the error. At a byte every 100 ms these four
    // characters are in after about 0.4 s, well before the deadline.
    QVERIFY(App().ReplyText.startsWith(QStringLiteral("TG57")));
    // The timers ran while the reply was awaited.
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
}

void TestHostilePeer::windowRepaintsWhileAReplyIsAwaited()
{
    QVERIFY(m_sim.start(2, {"--trickle", "100"}));
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    App().SendDelayMs = 1;    // the window's load set the default
    m_dialogs->calls.clear(); // the start without a 5740.def
    PaintCounter counter;
    // Declared after the window, the counter is destroyed first, and Qt then drops it from the
    // window's filters.
    w.installEventFilter(&counter);
    // Well inside the first reply's wait, the window is asked to repaint.
    int paintsBefore = -1;
    QElapsedTimer clock;
    // Started before the click, since the click returns only after the connection attempt has
    // ended. At 200 ms the first reply is still awaited; the count is taken before update() asks
    // for one more paint.
    QTimer::singleShot(200ms, &w, [&] {
        paintsBefore = counter.paintsWhileRunning;
        w.update();
    });
    // Read at 800 ms, still before the first deadline at 1 s. A timer that never ran during the
    // wait leaves its -1, and the checks below then fail.
    int paintsInFirstWait = -1;
    QTimer::singleShot(800ms, &w, [&] { paintsInFirstWait = counter.paintsWhileRunning; });
    auto* box = w.findChild<QCheckBox*>(QStringLiteral("cRM"));
    clock.start();
    // Sent to the window's handle, so the position is mapped from the check box to the window.
    QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, box->mapTo(&w, box->rect().center()));
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(paintsBefore >= 0);
    // Greater than the count at 200 ms, not just above zero: paints from the start of the
    // operation do not count as the one asked for.
    QVERIFY2(paintsInFirstWait > paintsBefore, qPrintable(QString::number(paintsInFirstWait)));
    // The first rate's "ID?" and, at the next rate, the one after the identification.
    QCOMPARE(m_dialogs->messageTexts(),
             (QStringList{" Data read error ( ID?\r )", " Data read error ( ID?\r )"}));
    QCOMPARE(App().Connected, 0);
    // The click checked the box; the failed connection has to take that back.
    QVERIFY(!box->isChecked());
}

void TestHostilePeer::emptyIdentityIsUnitNotFound()
{
    // Each reply is complete but empty, so this ends as a wrong identity and not as a read error.
    QVERIFY(m_sim.start(2, {"--only-cr"}));
    ConnectInstrument();
    QCOMPARE(m_dialogs->messageTexts(), QStringList{"Unit not found"});
    QCOMPARE(m_dialogs->calls.first().title, QStringLiteral("Serial - Error"));
    QCOMPARE(App().Connected, 0);
    QVERIFY(!RecordingStandIn().remoteChecked);
    QCOMPARE(RecordingStandIn().caption, OfflineTitle());
    // A refused connection must leave the busy state too, or the program would stay locked behind
    // its busy pointer.
    QVERIFY(!IsBusy());
}

void TestHostilePeer::memoryReadSaysHowManyPointsWereBad()
{
    QVERIFY(m_sim.start(2));
    App().BaudRate = 921600;
    ConnectInstrument();
    QCOMPARE(App().Connected, 1);
    // Twelve points the instrument holds beyond the program's range.
    for (int a = 0; a < 12; ++a) {
        App().CommandText = QStringLiteral("arp4:%1=%2").arg(a * 300).arg(a % 2 ? -3000 : 2048);
        SendSetting();
    }
    // A value that the instrument does not hold, so that points the read has written can be told
    // from points it left alone.
    App().Arb4Points.fill(5);
    ReadArb4k();
    QCOMPARE(Hint().text(), QStringLiteral("12 of 4096 points were not numbers in -2047..+2047"));
    QVERIFY(Hint().flashing());
    // A number out of range is held at the nearest limit: 2048 becomes 2047, and -3000 at address
    // 300 becomes -2047. Address 1 was never set and reads 0, replacing the 5.
    QCOMPARE(App().Arb4Points[0], 2047);
    QCOMPARE(App().Arb4Points[300], -2047);
    QCOMPARE(App().Arb4Points[1], 0);
    // Bad points are told in the hint line alone; they neither open a dialog nor end the
    // connection.
    QVERIFY(m_dialogs->calls.isEmpty());
    QCOMPARE(App().Connected, 1);

    // Replies without a number read as 0, and are counted too.
    CloseComPort();
    QVERIFY(m_sim.start(2, {"--points", "ERR"}));
    ConnectInstrument();
    App().Arb4Points.fill(5);
    ReadArb4k();
    QCOMPARE(Hint().text(), QStringLiteral("4096 of 4096 points were not numbers in -2047..+2047"));
    QCOMPARE(App().Arb4Points[4095], 0);
}

// Each row gives the simulator's options, the tool's arguments and the full error line. The error
// names the query and quotes the reply, so a row also fixes which query the tool stops at.
void TestHostilePeer::toolRefusesRepliesThatMeanNothing_data()
{
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");
    QTest::newRow("point without a number")
        << QStringList{"--points", "ERR"} << QStringList{"memory", "read", "4k"}
        << R"(tg5740ctl: arp4:0=? answered "ERR": not a number in -2047..+2047)";
    QTest::newRow("point beyond the range")
        << QStringList{"--points", "arp16:0=99999"} << QStringList{"memory", "read", "16k"}
        << R"(tg5740ctl: arp16:0=? answered "arp16:0=99999": not a number in -2047..+2047)";
    QTest::newRow("status without a token")
        << QStringList{"--status", "q#7 zz"} << QStringList{"read"}
        << R"(tg5740ctl: sta? answered "q#7 zz": not a status reply)";
    QTest::newRow("numbers without a number")
        << QStringList{"--numbers", "hello"} << QStringList{"read", "--json"}
        << R"(tg5740ctl: amt? answered "hello": not a number)";
    // The state is asked for before anything is set, so a bad status has to stop "set" before its
    // frequency goes out.
    QTest::newRow("set reads the state first")
        << QStringList{"--status", "zz"} << QStringList{"set", "frequency=2kHz"}
        << R"(tg5740ctl: sta? answered "zz": not a status reply)";
    // Shared by the rows whose reply is a number, but an impossible one. The + binds tighter than
    // <<, so each row joins its text before it is stored in the column.
    const QString beyond = QStringLiteral(": beyond the instrument's limits");
    QTest::newRow("frequency far beyond the limits")
        << QStringList{"--reply", "frq?=1e308"} << QStringList{"read"}
        << R"(tg5740ctl: frq? answered "1e308")" + beyond;
    // Smaller in size than the smallest normal double, yet still below zero: it must not pass as
    // 0.
    QTest::newRow("negative frequency")
        << QStringList{"--reply", "frq?=-1e-320"} << QStringList{"read", "--json"}
        << R"(tg5740ctl: frq? answered "-1e-320")" + beyond;
    QTest::newRow("depth beyond 100 %") << QStringList{"--reply", "amt?=250"} << QStringList{"read"}
                                        << R"(tg5740ctl: amt? answered "250")" + beyond;
    QTest::newRow("offset beyond every range")
        << QStringList{"--reply", "OFS?=-1e308"} << QStringList{"read"}
        << R"(tg5740ctl: OFS? answered "-1e308")" + beyond;
    QTest::newRow("set reads implausible numbers first")
        << QStringList{"--numbers", "1e308"} << QStringList{"set", "frequency=2000"}
        << R"(tg5740ctl: amt? answered "1e308")" + beyond;
    // The value 0 is in range; the address is what gives the reply away, 1 where 0 was asked.
    QTest::newRow("point reply of another address")
        << QStringList{"--point-shift", "1"} << QStringList{"memory", "read", "4k"}
        << R"(tg5740ctl: arp4:0=? answered "arp4:1=0": the reply of another point)";
    QTest::newRow("only carriage returns")
        << QStringList{"--only-cr"} << QStringList{"identify"}
        << R"(tg5740ctl: Serial - Error: Unit not found: ID? answered "")";
    // Beginning with "TG5740" is not enough to be accepted.
    QTest::newRow("another identity")
        << QStringList{"--id", "TG5740-x"} << QStringList{"identify"}
        << R"(tg5740ctl: Serial - Error: Unit not found: ID? answered "TG5740-x")";
}

void TestHostilePeer::toolRefusesRepliesThatMeanNothing()
{
    QFETCH(QStringList, simOptions);
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    QVERIFY(m_sim.start(2, simOptions));
    const QString csv = QDir(m_dir.path()).filePath(QStringLiteral("never.csv"));
    // The folder is shared by all rows, so a file left by an earlier one would make the check
    // below fail for the wrong reason.
    QFile::remove(csv);
    const Run r = ctl(QStringList{"--pause", "1", "-o", csv} + args);
    QCOMPARE(r.status, 2);
    // The line end is part of the match, so nothing may follow the expected text on its line.
    QVERIFY2(r.err.contains(error + u'\n'), qPrintable(r.err));
    QVERIFY(!r.err.contains(QStringLiteral("done")));
    QVERIFY(r.out.isEmpty());
    QVERIFY(!QFile::exists(csv));
    const QStringList received = m_sim.lines();
    // A memory read ends at the first such point; "set" sends nothing.
    QVERIFY(!received.contains(QStringLiteral("arp4:1=?")));
    QVERIFY(!received.contains(QStringLiteral("arp16:1=?")));
    // Both "2kHz" and "2000" in the rows would be sent as this line.
    QVERIFY(!received.contains(QStringLiteral("frq:00002000.0000")));
    for (const QString& line : received) {
        QVERIFY2(!line.startsWith(u"amp:") && !line.startsWith(u"ofs:"), qPrintable(line));
    }
}

// The window takes the same replies that the tool refuses: it stays connected, holds the number at
// the limit and reports it in the hint line.
void TestHostilePeer::windowHoldsImplausibleReplies()
{
    QVERIFY(m_sim.start(2, {"--reply", "frq?=1e308", "--point-shift", "1"}));
    App().BaudRate = 921600;
    ConnectInstrument();
    QCOMPARE(App().Connected, 1);
    const std::optional<UnreadableReply> unreadable = ReadAllFromInstrument();
    // The reply is reported back although a held value was stored, and the flag tells a number
    // beyond the limits from a text that is no number.
    QVERIFY(unreadable && unreadable->beyondLimits);
    QCOMPARE(unreadable->query, QStringLiteral("frq?"));
    // Held as a file's value is, with the same hint.
    QCOMPARE(Record().mFreq, kMaxFrequencyHz);
    QCOMPARE(Hint().text(), FrequencyHint());

    // Replies for other addresses are bad points, and the points keep their values.
    App().Arb4Points.fill(5);
    ReadArb4k();
    QCOMPARE(Hint().text(), QStringLiteral("4096 of 4096 points were not numbers in -2047..+2047"));
    // Unlike "ERR", which reads as 0, a reply for another address writes nothing: its value
    // belongs elsewhere, so the old 5 stays.
    QVERIFY(std::all_of(App().Arb4Points.begin(), App().Arb4Points.begin() + kArb4StoredPoints,
                        [](std::int16_t v) { return v == 5; }));
    QVERIFY(m_dialogs->calls.isEmpty());
}

void TestHostilePeer::toolSaysDoneOnlyWhenDone()
{
    // The instrument goes silent at point 100 of the read: a link error, not "done".
    QVERIFY(m_sim.start(2, {"--silent-after", "103"}));
    const Run failed = ctl({"--pause", "1", "--baud", "115200", "memory", "read", "4k"});
    QCOMPARE(failed.status, 2);
    QVERIFY2(failed.err.contains(QStringLiteral("no answer to arp4:100=? from ")),
             qPrintable(failed.err));
    QVERIFY2(!failed.err.contains(QStringLiteral("done")), qPrintable(failed.err));

    // The same read against an instrument that answers throughout, to show that "done" does
    // appear, as the last text on the error output.
    QVERIFY(m_sim.start(2));
    const Run ok = ctl({"--pause", "1", "--baud", "115200", "memory", "read", "4k", "-o",
                        QDir(m_dir.path()).filePath(QStringLiteral("m.csv"))});
    QCOMPARE(ok.status, 0);
    QVERIFY2(ok.err.endsWith(QStringLiteral("done\n")), qPrintable(ok.err));
}

void TestHostilePeer::heldDepthIsWarned_data()
{
    QTest::addColumn<QString>("assignment");
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("hint"); // empty: none
    QTest::newRow("far above") << "depth=1e300" << 100
                               << "Modulation depth from 0 - 100%. Depth: 100 %";
    QTest::newRow("below") << "depth=-5%" << 0 << "Modulation depth from 0 - 100%. Depth: 0 %";
    QTest::newRow("inside") << "depth=30" << 30 << "";
    QTest::newRow("edge") << "depth=100" << 100 << "";
}

// Needs no instrument: the assignment is parsed and applied to a default set of settings, as "set"
// would have it.
void TestHostilePeer::heldDepthIsWarned()
{
    QFETCH(QString, assignment);
    QFETCH(int, depth);
    QFETCH(QString, hint);
    QString error;
    const std::optional<Assignment> a = ParseAssignment(assignment, error);
    QVERIFY2(a, qPrintable(error));
    InstrumentSettings s;
    QStringList hints;
    ApplyAssignments({*a}, s, hints);
    QCOMPARE(s.bmAmDepth, depth);
    // The filter keeps just the hints that mention the depth, so hints about other settings do not
    // matter here. A row without a hint expects an empty list.
    QCOMPARE(hints.filter(QStringLiteral("depth")),
             hint.isEmpty() ? QStringList{} : QStringList{hint});
}

void TestHostilePeer::toolEndsOnASlowInstrument()
{
    // One byte a second and never a carriage return: each "ID?" ends at the reply's
    // deadline, at the first rate and once more at the next.
    QVERIFY(m_sim.start(2, {"--trickle", "1000"}));
    QElapsedTimer clock;
    clock.start();
    const Run r = ctl({"identify"});
    QCOMPARE(r.status, 2);
    // The tool's own deadline counts here, not the short one from init. Two of them for the two
    // attempts, and 5 s for starting the tool and for the rest.
    QVERIFY2(clock.elapsed() < 2 * kReplyDeadline.count() + 5000,
             qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(r.err.contains(QStringLiteral("no complete answer to ID? from ")), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
}

void TestHostilePeer::ctrlCEndsTheToolWithinASecond_data()
{
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("stuckAt"); // the line whose reply never ends
    QTest::newRow("identify") << QStringList{"--trickle", "1000"} << QStringList{"identify"}
                              << "ID?";
    // The first three lines are answered at full speed, so the tool gets through its
    // identification and is caught in the reply to the first point.
    QTest::newRow("memory read") << QStringList{"--trickle", "1000", "--trickle-after", "3"}
                                 << QStringList{"memory", "read", "4k"} << "arp4:0=?";
}

void TestHostilePeer::ctrlCEndsTheToolWithinASecond()
{
    QFETCH(QStringList, simOptions);
    QFETCH(QStringList, args);
    QFETCH(QString, stuckAt);
    QVERIFY(m_sim.start(2, simOptions));
    QProcess p;
    p.setProcessEnvironment(toolEnvironment());
    p.start(QStringLiteral(TG5740CTL_PATH), QStringList{"--device", m_sim.linkPath()} + args);
    // The process id is 0 until the process has started, and kill() with 0 would signal this
    // test's own process group.
    QVERIFY(p.waitForStarted());
    // The signal has to arrive while the tool waits for a reply, so the test first waits until the
    // instrument has received that query.
    QTRY_VERIFY_WITH_TIMEOUT(m_sim.lines().contains(stuckAt), 10000);
    QCOMPARE(p.state(), QProcess::Running);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(::kill(static_cast<pid_t>(p.processId()), SIGINT), 0);
    // Waits longer than the second allowed, so that a tool ending late fails with its measured
    // time in the next check.
    QVERIFY(p.waitForFinished(5000));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    // The tool has to handle the signal and exit by itself; killed by SIGINT, it would be reported
    // as a crash.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    // The shell's convention for an end by a signal: 128 plus 2, the number of SIGINT.
    QCOMPARE(p.exitCode(), 130);
    QVERIFY(p.readAllStandardOutput().isEmpty());
}

// Makes a QApplication, which the tests that open the main window need.
QTEST_MAIN(TestHostilePeer)
#include "test_hostile_peer.moc"
