// SPDX-License-Identifier: MIT
// The faster reads: a read's next query goes as soon as the reply is in, as the virtual
// instrument's timing of each line tells; setting commands keep their pause.
#include "commands/queries.h"
#include "core/app_state.h"
#include "core/operation.h"
#include "doubles/scripted_dialogs.h"
#include "link/discovery.h"
#include "link/instrument_link.h"
#include "link/serial_transport.h"
#include "mainwindow/main_window.h"
#include "mainwindow/serial_setup_dialog.h"
#include "sim_fixture.h"
#include "storage/user_options.h"
#include "transfer/arb_transfer.h"
#include "window_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace {
// Long beside a reply on a pseudo-terminal (well below a millisecond), so that whether the
// pause was kept is plain even on a busy machine.
constexpr std::int32_t kTestPauseMs = 30;
constexpr qint64 kKeptPauseUs = 20'000; // a kept pause, less what a busy machine takes off
constexpr qint64 kNoPauseUs = 10'000;   // no pause, and more than a busy machine adds
// A 4K read that stops after this point.
constexpr int kReadPoints = 51;

struct Timed
{
    qint64 sinceLine = -1;  // microseconds since the line before, -1 for the first
    qint64 sinceReply = -1; // since the instrument's last reply went out
    QString line;
};

QList<Timed> ReadTiming(const QString& path)
{
    QList<Timed> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return out;
    }
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QList<QByteArray> fields = raw.split(' ');
        if (fields.size() < 3) {
            continue;
        }
        const auto number = [](const QByteArray& field) {
            bool ok = false;
            const qint64 v = field.toLongLong(&ok);
            return ok ? v : qint64{-1};
        };
        out.append({number(fields[0]), number(fields[1]),
                    QString::fromLatin1(raw.mid(fields[0].size() + fields[1].size() + 2))});
    }
    return out;
}

qint64 MedianOf(QList<qint64> values)
{
    if (values.isEmpty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median time from a reply to the next query, over every line after the first.
qint64 MedianAfterReply(const QList<Timed>& timing)
{
    QList<qint64> gaps;
    for (qsizetype i = 1; i < timing.size(); ++i) {
        gaps << timing[i].sinceReply;
    }
    return MedianOf(gaps);
}

QStringList LinesOf(const QList<Timed>& timing)
{
    QStringList lines;
    for (const Timed& t : timing) {
        lines << t.line;
    }
    return lines;
}
} // namespace

class TestReadPace : public QObject, public WindowFixture
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void readsPacedByTheReply_data();
    void readsPacedByTheReply();
    void settingCommandsKeepThePause();
    void missingReplyAsWithThePause();
    void deviceLostWhileAwaitingAReply();
    void setupBoxRememberedAcrossRestart();
    void toolOption();

private:
    bool startSim(const QStringList& options = {});
    void clearTiming() const;
    QList<Timed> timing() const { return ReadTiming(m_timing); }

    SimFixture m_sim;
    QTemporaryDir m_timingDir;
    QString m_timing;
};

void TestReadPace::init()
{
    QVERIFY(start());
    App().ReplyCharTimeout = 300ms;
    App().SendDelayMs = kTestPauseMs;
    m_timing = m_timingDir.filePath(QStringLiteral("timing.txt"));
    QFile::remove(m_timing);
}

void TestReadPace::cleanup()
{
    closeWindow();
    CloseComPort();
    m_sim.stop();
    StoreFastReads(false);
}

bool TestReadPace::startSim(const QStringList& options)
{
    if (!m_sim.start(2, QStringList{QStringLiteral("--timing"), m_timing} + options)) {
        return false;
    }
    App().PortNumber = 2;
    return true;
}

void TestReadPace::clearTiming() const
{
    // The instrument appends, so it carries on at the start of the emptied file.
    QFile f(m_timing);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
}

void TestReadPace::readsPacedByTheReply_data()
{
    QTest::addColumn<bool>("memory");
    QTest::newRow("memory read") << true;
    QTest::newRow("state read") << false;
}

void TestReadPace::readsPacedByTheReply()
{
    QFETCH(bool, memory);
    QVERIFY(startSim());
    ConnectInstrument();
    QCOMPARE(App().Connected, 1);
    QStringList linesBefore;
    for (const bool fast : {false, true}) {
        App().FastReads = fast;
        clearTiming();
        if (memory) {
            const auto stopAfter = [](int address) {
                if (address + 1 >= kReadPoints) {
                    RequestStop();
                }
            };
            const ArbReadReport report =
                ReadArbMemory(ArbMemory::Arb4k, ProgramPoints(ArbMemory::Arb4k),
                              BadPointAction::Count, stopAfter);
            QCOMPARE(report.badPoints, 0);
        } else {
            QVERIFY(!ReadAllFromInstrument());
        }
        QCOMPARE(App().Connected, 1);
        const QList<Timed> t = timing();
        QVERIFY(t.size() > 5);
        const qint64 gap = MedianAfterReply(t);
        if (fast) {
            QVERIFY2(gap < kNoPauseUs, qPrintable(QString::number(gap)));
            // The same questions in the same order, only sooner.
            QCOMPARE(LinesOf(t), linesBefore);
        } else {
            QVERIFY2(gap > kKeptPauseUs, qPrintable(QString::number(gap)));
            linesBefore = LinesOf(t);
        }
    }
    if (memory) {
        QCOMPARE(linesBefore.size(), kReadPoints);
        QCOMPARE(linesBefore.last(), QStringLiteral("arp4:%1=?").arg(kReadPoints - 1));
    }
}

void TestReadPace::settingCommandsKeepThePause()
{
    QVERIFY(startSim());
    ConnectInstrument();
    App().FastReads = true;
    clearTiming();
    m_sim.clearLog();
    for (const char* command : {"frq 1000", "amp 1", "ofs 0", "ot0"}) {
        QCOMPARE(Send(QString::fromLatin1(command)), LinkFault::None);
    }
    QCOMPARE(m_sim.syncedLines(), (QStringList{"frq 1000", "amp 1", "ofs 0", "ot0"}));
    QList<qint64> gaps;
    const QList<Timed> t = timing();
    for (qsizetype i = 1; i < 4; ++i) {
        gaps << t[i].sinceLine;
    }
    QVERIFY2(MedianOf(gaps) > kKeptPauseUs, qPrintable(QString::number(MedianOf(gaps))));
}

void TestReadPace::missingReplyAsWithThePause()
{
    // The instrument answers the connection's three questions, then falls silent: the read
    // waits out the reply, reports it once and stops, with or without the pause.
    QList<QStringList> boxes;
    QList<QStringList> lines;
    for (const bool fast : {false, true}) {
        QVERIFY(startSim({QStringLiteral("--silent-after"), QStringLiteral("5")}));
        m_dialogs->calls.clear();
        ConnectInstrument();
        QCOMPARE(App().Connected, 1);
        App().FastReads = fast;
        ReadArbMemory(ArbMemory::Arb4k, ProgramPoints(ArbMemory::Arb4k));
        QCOMPARE(App().Connected, 0);
        boxes << m_dialogs->messageTexts();
        lines << m_sim.lines();
        CloseComPort();
    }
    QCOMPARE(boxes[1], boxes[0]);
    QCOMPARE(lines[1], lines[0]);
    QVERIFY(boxes[0].contains(QStringLiteral(" Data read error ( arp4:2=?\r )")));
}

void TestReadPace::deviceLostWhileAwaitingAReply()
{
    // The device hangs up while the read waits for a reply that does not come: the wait ends
    // as for a missing reply, with one box and the link down, with or without the pause.
    App().ReplyCharTimeout = 1s;
    QList<QStringList> boxes;
    for (const bool fast : {false, true}) {
        QVERIFY(startSim({QStringLiteral("--silent-after"), QStringLiteral("5")}));
        m_dialogs->calls.clear();
        ConnectInstrument();
        QCOMPARE(App().Connected, 1);
        App().FastReads = fast;
        QTimer::singleShot(200ms, [this] { m_sim.kill(); });
        const ArbReadReport report =
            ReadArbMemory(ArbMemory::Arb4k, ProgramPoints(ArbMemory::Arb4k));
        QCOMPARE(App().Connected, 0);
        QVERIFY(!report.stopped);
        boxes << m_dialogs->messageTexts();
        CloseComPort();
    }
    QCOMPARE(boxes[1], boxes[0]);
    QCOMPARE(boxes[0], QStringList{QStringLiteral(" Data read error ( arp4:2=?\r )")});
}

void TestReadPace::setupBoxRememberedAcrossRestart()
{
    QVERIFY(startSim());
    for (int run = 0; run < 3; ++run) {
        showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // A fresh user has the pause; the choice made stays for the next start.
        QCOMPARE(App().FastReads, run == 1);
        App().SendDelayMs = kTestPauseMs; // the window's load set the default
        App().PortNumber = 2;
        m_window->findChild<QAction*>(QStringLiteral("mnucom"))->trigger();
        QPointer<SerialSetupDialog> dialog = m_window->serialSetup();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
        QCheckBox* box = dialog->fastReadsBox();
        QCOMPARE(box->text(), QStringLiteral("Faster reads: the next question as soon as the "
                                             "answer is in"));
        QCOMPARE(box->isChecked(), run == 1);
        if (run < 2) {
            ClickThroughWindow(box);
            QCOMPARE(box->isChecked(), run == 0);
        }
        if (run == 2) {
            // "Exit" leaves the choice as it was.
            ClickThroughWindow(box);
            ClickThroughWindow(dialog->findChild<QPushButton*>(QStringLiteral("cbabbruch")));
            QTRY_VERIFY(dialog.isNull());
            QVERIFY(!App().FastReads);
            QVERIFY(!StoredFastReads());
            break;
        }
        ClickThroughWindow(dialog->findChild<QPushButton*>(QStringLiteral("cbok")));
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(App().Connected, 1);
        QCOMPARE(App().FastReads, run == 0);
        // "Read" through the window goes at the pace chosen.
        clearTiming();
        ClickThroughWindow(m_window->findChild<QPushButton*>(QStringLiteral("Command3")));
        QTRY_VERIFY(!OperationRunning());
        const qint64 gap = MedianAfterReply(timing());
        QVERIFY2(run == 0 ? gap < kNoPauseUs : gap > kKeptPauseUs,
                 qPrintable(QString::number(gap)));
        GoLocal();
        closeWindow();
        ResetAppState();
        App().DefaultsFolder = m_dir->path();
    }
}

void TestReadPace::toolOption()
{
    QVERIFY(startSim());
    const QTemporaryDir home;
    QList<Timed> paced;
    for (const bool fast : {false, true}) {
        clearTiming();
        QStringList args{QStringLiteral("--pause"), QString::number(kTestPauseMs)};
        if (fast) {
            args << QStringLiteral("--fast-reads");
        }
        const CtlRun run = RunCtl(home.path(), m_sim.linkPath(), args << QStringLiteral("read"));
        QCOMPARE(run.status, 0);
        QList<Timed> t = timing();
        // After the connection's questions, the state's.
        const qsizetype first = LinesOf(t).indexOf(QStringLiteral("sta?"));
        QVERIFY(first > 0);
        t = t.mid(first);
        if (fast) {
            QCOMPARE(LinesOf(t), LinesOf(paced));
            QVERIFY2(MedianAfterReply(t) < kNoPauseUs,
                     qPrintable(QString::number(MedianAfterReply(t))));
        } else {
            QVERIFY2(MedianAfterReply(t) > kKeptPauseUs,
                     qPrintable(QString::number(MedianAfterReply(t))));
            paced = t;
        }
    }
    const CtlRun help = RunCtl(home.path(), m_sim.linkPath(), {QStringLiteral("--help")});
    QVERIFY(help.out.contains(QStringLiteral("--fast-reads")));
}

QTEST_MAIN(TestReadPace)
#include "test_read_pace.moc"
