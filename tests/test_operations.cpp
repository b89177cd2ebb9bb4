// SPDX-License-Identifier: MIT
// One instrument operation at a time: the window against the virtual instrument while a
// transfer or a connection runs.
#include "core/app_state.h"
#include "core/busy.h"
#include "core/hint_line.h"
#include "core/main_view.h"
#include "core/operation.h"
#include "doubles/scripted_dialogs.h"
#include "link/discovery.h"
#include "link/link_port.h"
#include "link/serial_transport.h"
#include "mainwindow/main_window.h"
#include "mainwindow/serial_setup_dialog.h"
#include "sim_fixture.h"
#include "transfer/arb_transfer.h"
#include "window_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {
// Drives the main window and the serial setup dialog while an instrument operation runs, and
// checks what the operation, the window and the instrument's log show afterwards. Each test opens
// the window, starts the virtual instrument and registers an action that fires in the middle of
// the operation; only then does it trigger the operation, which returns when it is finished.
// Message boxes are scripted, with answers queued in advance and calls recorded. The cancel and
// exit tests take the number of finished points from the hint line and compare it with the
// commands the instrument received.
int StoppedAt(const QString& hint, const QString& verb, int total)
{
    // The verb goes into the expression unescaped, so it has to be plain text. "Read stopped at
    // point 312 of 4096" with a total of 4096 gives 312.
    const QRegularExpression pattern(verb + QStringLiteral(" stopped at point (\\d+) of ") +
                                     QString::number(total));
    const QRegularExpressionMatch m = pattern.match(hint);
    // The -1 for a hint without a match fails the lower bound the callers check, so a transfer
    // that ran to its end is not taken for a stopped one.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}
} // namespace

// The window and the scripted dialogs come from the fixture, and Qt Test runs init() and cleanup()
// around each data row, so no connection carries over.
class TestOperations : public QObject, private WindowFixture
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void clicksDuringAReadAreIgnored();
    void closingDuringAReadStopsItThenExits();
    void cancelStopsATransfer_data();
    void cancelStopsATransfer();
    void lostDeviceDuringASend();
    void sendEndsWhenTheLineCarriedIt();
    void setupDialogClosedDuringOk_data();
    void setupDialogClosedDuringOk();

private:
    void openWindow();
    void connectAt(std::int32_t baud, const QStringList& options = {});
    QPushButton* button(const char* name) const
    {
        return m_window->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    QAction* action(const char* name) const
    {
        return m_window->findChild<QAction*>(QString::fromLatin1(name));
    }
    int progress() const { return m_window->progressBar()->value(); }

    SimFixture m_sim;
};

// The window is not opened here; each test calls openWindow() before it connects.
void TestOperations::init()
{
    QVERIFY(start());
    App().ReplyCharTimeout = 300ms;
    App().SendDelayMs = 1;
}

void TestOperations::cleanup()
{
    // Teardown goes from the user of the link to its far end: window, port, then the virtual
    // instrument.
    closeWindow();
    CloseComPort();
    m_sim.stop();
    EndBusy();
}

void TestOperations::openWindow()
{
    showMainWindow();
    // Clicks and keys are sent through the native window, so it has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    App().SendDelayMs = 1; // the window's load set the default
}

void TestOperations::connectAt(std::int32_t baud, const QStringList& options)
{
    QVERIFY(m_sim.start(2, options));
    // The port number has to agree with the one the virtual instrument was started on.
    App().PortNumber = 2;
    App().BaudRate = baud;
    ConnectInstrument();
    QCOMPARE(App().Connected, 1);
    // The connection's own commands are dropped, so index 0 in the log is the first command of the
    // operation under test.
    m_sim.clearLog();
}

void TestOperations::clicksDuringAReadAreIgnored()
{
    openWindow();
    connectAt(921600);
    bool clicked = false;
    // The inputs are sent once the read has passed 200 points, while it is certain to be running;
    // the flag proves later that this block was reached.
    WhileRunning([this] { return progress() >= 200; },
                 [this, &clicked] {
                     ClickThroughWindow(button("Command4")); // "Set"
                     ClickThroughWindow(button("Command3")); // "Read"
                     ClickThroughWindow(m_window->findChild<QCheckBox*>(QStringLiteral("cRM")));
                     QTest::keyClick(m_window->windowHandle(), Qt::Key_Space);
                     clicked = true;
                 });
    action("mnuRdArb4")->trigger();
    QVERIFY(clicked);
    QCoreApplication::processEvents(); // nothing was queued to run afterwards either
    const QStringList lines = m_sim.syncedLines();
    // One query per point, in order and with nothing in between: a command let through by one of
    // the clicks would change the count or shift the sequence.
    QCOMPARE(lines.size(), 4096);
    for (int a = 0; a < 4096; ++a) {
        QCOMPARE(lines.at(a), QStringLiteral("arp4:%1=?").arg(a));
    }
    QVERIFY(m_dialogs->calls.isEmpty());
    QCOMPARE(App().Connected, 1);
    // The click on the check box must not have toggled it either.
    QVERIFY(m_window->findChild<QCheckBox*>(QStringLiteral("cRM"))->isChecked());
    QVERIFY(!OperationRunning());
}

void TestOperations::closingDuringAReadStopsItThenExits()
{
    openWindow();
    connectAt(921600);
    // The answers are used up in the order of the questions, first the busy question and then the
    // one about the defaults.
    m_dialogs->answers = {MessageAnswer::Yes, MessageAnswer::No}; // stop; keep no defaults
    WhileRunning([this] { return progress() >= 300; }, [this] { m_window->close(); });
    action("mnuRdArb16")->trigger();
    QTRY_VERIFY(!m_window->isVisible());

    const QStringList texts = m_dialogs->messageTexts();
    QCOMPARE(texts, (QStringList{"The instrument is busy. Stop the running operation and exit?",
                                 "Save default settings?"}));
    QCOMPARE(m_dialogs->calls.first().title, QStringLiteral("Exit Program"));
    QCOMPARE(m_dialogs->calls.first().buttons, MessageButtons::YesNo);
    const int done = StoppedAt(Hint().text(), QStringLiteral("Read"), 16385);
    // The close came at 300 points or later and the read still completes points before it stops,
    // so the count lies strictly between 300 and the full 16385.
    QVERIFY2(done > 300 && done < 16385, qPrintable(Hint().text()));
    // The normal exit ran: the instrument went back to local control.
    QTRY_COMPARE(m_sim.lines().size(), done + 1);
    // The log holds one query per finished point plus this command: a read stopped at 350 leaves
    // 351 lines.
    QCOMPARE(m_sim.lines().last(), QStringLiteral("RM0"));
    QVERIFY(!Port().isOpen());
}

void TestOperations::cancelStopsATransfer_data()
{
    QTest::addColumn<bool>("reading");
    QTest::addColumn<bool>("escape");
    QTest::addColumn<bool>("fast");
    QTest::newRow("read, Cancel") << true << false << false;
    QTest::newRow("read, Esc") << true << true << false;
    // Without the pause the window still gets its turn once per point.
    QTest::newRow("faster read, Cancel") << true << false << true;
    QTest::newRow("send, Cancel") << false << false << false;
    QTest::newRow("send, Esc") << false << true << false;
}

void TestOperations::cancelStopsATransfer()
{
    QFETCH(bool, reading);
    QFETCH(bool, escape);
    QFETCH(bool, fast);
    openWindow();
    // Line speed slows the transfer down, so it is still under way when the cancel arrives.
    connectAt(115200, {QStringLiteral("--line-speed")});
    App().FastReads = fast;
    auto& points = App().Arb4Points;
    // 77 marks points that were not touched, because the instrument reports 0 for the points it is
    // asked for.
    points.fill(77);
    WhileRunning([this] { return progress() >= 150; },
                 [this, escape] {
                     QVERIFY(m_window->cancelButton()->isVisible());
                     if (escape) {
                         QTest::keyClick(m_window->windowHandle(), Qt::Key_Escape);
                     } else {
                         ClickThroughWindow(m_window->cancelButton());
                     }
                 });
    action(reading ? "mnuRdArb4" : "mnuStArb4")->trigger();

    const int done =
        StoppedAt(Hint().text(), reading ? QStringLiteral("Read") : QStringLiteral("Send"), 4096);
    QVERIFY2(done > 150 && done < 4096, qPrintable(Hint().text()));
    QVERIFY(!m_window->progressBar()->isVisible());
    QVERIFY(!m_window->cancelButton()->isVisible());
    QVERIFY(m_dialogs->calls.isEmpty());
    // A cancel is no link error: no box appears and the connection stays.
    QCOMPARE(App().Connected, 1);
    const QStringList lines = m_sim.syncedLines();
    if (reading) {
        // Points count from 0, so the last one is done - 1. Stopped at 200, a read has sent 200
        // queries ending with arp4:199=?, point 199 holds 0 and point 200 still holds 77.
        QCOMPARE(lines.size(), done);
        QCOMPARE(lines.last(), QStringLiteral("arp4:%1=?").arg(done - 1));
        QCOMPARE(points[static_cast<std::size_t>(done - 1)], 0); // read from the instrument
        QCOMPARE(points[static_cast<std::size_t>(done)], 77);    // never read: kept
        QCOMPARE(points[4095], 77);
    } else {
        // The send still ends with its closing command.
        QCOMPARE(lines.size(), done + 2);
        QCOMPARE(lines.first(), QStringLiteral("arc4"));
        // The opening command takes index 0 and moves the points up by one. Stopped at 200, the
        // log has 202 lines, with arp4:199=77 at index 200 and the closing command at 201.
        QCOMPARE(lines.at(done), QStringLiteral("arp4:%1=77").arg(done - 1));
        QCOMPARE(lines.last(), QStringLiteral("are"));
    }
}

void TestOperations::lostDeviceDuringASend()
{
    openWindow();
    connectAt(115200, {QStringLiteral("--line-speed")});
    // Checked beforehand so that the offline title at the end proves a change.
    QVERIFY(m_window->windowTitle().contains(QStringLiteral("Unit:")));
    WhileRunning([this] { return progress() >= 150; }, [this] { m_sim.kill(); });
    action("mnuStArb4")->trigger();

    const QStringList texts = m_dialogs->messageTexts();
    // The first failed point ends the send; the remaining points must not bring up a box each.
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().startsWith(QStringLiteral(" Data send error ( arp4:")),
             qPrintable(texts.first()));
    QCOMPARE(m_dialogs->calls.first().title, QStringLiteral("Serial - Error"));
    QCOMPARE(App().Connected, 0);
    QVERIFY(!m_window->findChild<QCheckBox*>(QStringLiteral("cRM"))->isChecked());
    QCOMPARE(m_window->windowTitle(), OfflineTitle());
    QVERIFY(!m_window->progressBar()->isVisible());
    QVERIFY(!IsBusy());
}

void TestOperations::sendEndsWhenTheLineCarriedIt()
{
    openWindow();
    connectAt(115200, {QStringLiteral("--line-speed")});
    auto& points = App().Arb4Points;
    for (int a = 0; a < kArb4Size; ++a) {
        // The values run from -2000 to 1999 and then start again: point 4000 holds -2000 and point
        // 4095 holds -1905. Their text differs in length, so the bytes are counted from the real
        // commands.
        points[static_cast<std::size_t>(a)] = static_cast<std::int16_t>(a % 4000 - 2000);
    }
    // The opening and closing commands with their carriage returns are 9 bytes; the loop adds one
    // command per point.
    qint64 bytes = QByteArray("arc4\rare\r").size();
    for (int a = 0; a <= 4095; ++a) {
        bytes +=
            QStringLiteral("arp4:%1=%2\r").arg(a).arg(points[static_cast<std::size_t>(a)]).size();
    }
    QElapsedTimer clock;
    clock.start();
    action("mnuStArb4")->trigger();
    // The send may not return before the line could have carried all the bytes at this baud rate.
    // This is a lower bound only, so a slow machine does not fail it.
    QVERIFY(clock.nsecsElapsed() >= LineTimeFor(115200, bytes).count());
    // "Set" right after the send does not wait behind the points still on their way. The
    // virtual instrument may lag behind the line on a loaded machine (a sanitizer build beside
    // other tests), so its replies get the program's own character time-out here.
    App().ReplyCharTimeout = kReplyCharTimeout;
    QTest::mouseClick(button("Command4"), Qt::LeftButton);
    QVERIFY(m_dialogs->calls.isEmpty());
    QCOMPARE(App().Connected, 1);
    const QStringList lines = m_sim.syncedLines();
    // Index 0 is the opening command and 1 to 4096 are the points, which puts the closing command
    // at 4097. What "Set" sends comes later and is not compared.
    QCOMPARE(lines.at(4097), QStringLiteral("are"));
    QCOMPARE(lines.at(4096), QStringLiteral("arp4:4095=") + QString::number(points[4095]));
}

void TestOperations::setupDialogClosedDuringOk_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("E&xit") << "Exit";
    QTest::newRow("title bar") << "close";
    QTest::newRow("main window") << "main";
}

void TestOperations::setupDialogClosedDuringOk()
{
    QFETCH(QString, how);
    openWindow();
    // An instrument that does not answer keeps "&Ok" busy until the reply time-out, which leaves
    // time to close the dialog under it.
    QVERIFY(m_sim.start(2, {QStringLiteral("--silent")}));
    App().PortNumber = 2;
    action("mnucom")->trigger();
    // The dialog is deleted after it closes, and the guarded pointer turns null at that moment.
    QPointer<SerialSetupDialog> dialog = m_window->serialSetup();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
    if (how == u"main") {
        // Only closing the main window asks questions: whether to stop, then whether to save the
        // defaults.
        m_dialogs->answers = {MessageAnswer::Yes, MessageAnswer::No};
    }
    bool acted = false;
    // The condition holds at once, so the action runs as soon as the operation does; it has to be
    // registered before the click on "&Ok".
    WhileRunning([] { return true; },
                 [&] {
                     acted = true;
                     if (how == u"Esc") {
                         QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
                     } else if (how == u"Exit") {
                         ClickThroughWindow(
                             dialog->findChild<QPushButton*>(QStringLiteral("cbabbruch")));
                     } else if (how == u"close") {
                         dialog->close();
                     } else {
                         m_window->close();
                     }
                     QVERIFY(dialog); // still there while "&Ok" runs
                 });
    ClickThroughWindow(dialog->findChild<QPushButton*>(QStringLiteral("cbok")));
    QVERIFY(acted);
    // Deletion is put off until "&Ok" has returned, hence the wait here and the check inside the
    // action that the dialog still exists.
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(App().Connected, 0);
    // The pending query still runs into its time-out and reports it, whichever way the dialog was
    // closed.
    QVERIFY(m_dialogs->messageTexts().contains(QStringLiteral(" Data read error ( ID?\r )")));
    if (how == u"main") {
        QTRY_VERIFY(!m_window->isVisible());
        QCOMPARE(m_dialogs->messageTexts().last(), QStringLiteral("Save default settings?"));
    } else {
        // Closing just the dialog must leave the main window open.
        QVERIFY(m_window->isVisible());
    }
}

QTEST_MAIN(TestOperations)
#include "test_operations.moc"
