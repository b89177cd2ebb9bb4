// SPDX-License-Identifier: MIT
#include "commands/queries.h"
#include "core/app_state.h"
#include "core/busy.h"
#include "core/hint_line.h"
#include "core/main_view.h"
#include "doubles/scripted_dialogs.h"
#include "link/discovery.h"
#include "link/instrument_link.h"
#include "link/link_port.h"
#include "link/serial_transport.h"
#include "mainwindow/main_window.h"
#include "mainwindow/serial_setup_dialog.h"
#include "sim_fixture.h"
#include "ui/busy_pointer.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <chrono>

using namespace std::chrono_literals;

namespace {
constexpr auto kShortReplyTimeout = 300ms; // the real 3 s would only slow the tests down
// The simulator's answer to "VER?". It also ends the online caption, so a changed version text in
// the simulator shows up in several tests.
const QString kVersion = QStringLiteral("TG5740-2 V1.10 (virtual)");
} // namespace

// Each slot starts its own simulator through m_sim, with options that choose how it answers, and
// then compares the program's state, the boxes shown and the lines the simulator logged. The state
// under test (App(), Record(), Port()) is shared by the whole program, so init() and cleanup() run
// around every slot.
class TestLink : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void commaRule();
    void terminatorRules();
    void replyFollowedByLineFeed();
    void crLfRepliesAtLineSpeed();
    void instrumentStopsHalfWay();
    void endlessReplyIsAReadError();
    void everyByteValueIsACharacter();
    void portThatDoesNotExist();
    void fallbackFindsInstrumentAt9600();
    void silentInstrument();
    void wrongIdentification();
    void goLocalSendsRm0AndCloses();
    void searchFindsInstrumentOnCom3();
    void failedSearchKeepsThePort();
    void vanishedDeviceGivesOneBox();
    void setupDialogSelectsFromState();
    void setupDialogOkReconnects();
    void setupDialogReachesAnyDevice();
    void remoteBoxReactsToTheMouseOnly();
    void closingWhileConnectedSendsRm0();

private:
    // Opens the port without the identification that ConnectInstrument() performs, so the
    // simulator's log holds only what the test itself sends.
    void openOnPort2(const QStringList& options = {});
    // Set anew by init() before each test; the object belongs to the test double, not to this
    // class.
    ScriptedDialogs* m_dialogs = nullptr;
    SimFixture m_sim;
    QTemporaryDir m_defaults;
};

void TestLink::init()
{
    InstallBusyPointer(); // the window program's pointer, which IsBusy reads
    m_dialogs = &ResetHeadless();
    // Set for each test because some raise it to 5 s, and that must not carry over to the next
    // one.
    App().ReplyCharTimeout = kShortReplyTimeout;
    App().DefaultsFolder = m_defaults.path();
    // Every port first leads to a device that does not exist, so no test can reach a real serial
    // port of the machine. A test that needs a device gets it on one port through m_sim.start().
    // Setting all four again also undoes what the previous test changed.
    for (int port = 1; port <= 4; ++port) {
        qputenv(QByteArray("TG5740_PORT" + QByteArray::number(port)).constData(),
                QByteArray("/nonexistent/tg5740-com" + QByteArray::number(port)));
    }
}

void TestLink::cleanup()
{
    // The port is closed while the simulator is still running at the other end. Qt Test calls this
    // after a failed test too, so EndBusy() clears a busy state the test may have left.
    CloseComPort();
    m_sim.stop();
    EndBusy();
}

void TestLink::openOnPort2(const QStringList& options)
{
    QVERIFY(m_sim.start(2, options));
    App().PortNumber = 2;
    QVERIFY(OpenSerialPort());
    // Opening alone sets Connected; nothing has been asked of the instrument yet.
    QCOMPARE(App().Connected, 1);
}

void TestLink::commaRule()
{
    openOnPort2();
    // The pace decides, not the command's name: at the default pace the first comma becomes a
    // point and later ones stay, so "date:17,12,26" arrives as "date:17.12,26". Sent per
    // character, the same text keeps both commas.
    QCOMPARE(Send(QStringLiteral("frq:00001000,0000")), LinkFault::None);
    QCOMPARE(Send(QStringLiteral("date:17,12,26"), Pace::PerCharacter), LinkFault::None);
    QCOMPARE(Send(QStringLiteral("date:17,12,26")), LinkFault::None);
    QCOMPARE(m_sim.syncedLines(),
             (QStringList{"frq:00001000.0000", "date:17,12,26", "date:17.12,26"}));
    QVERIFY(m_dialogs->calls.isEmpty());
}

void TestLink::terminatorRules()
{
    // A query's own terminator is not doubled, a setting's always is: the empty line after
    // "OT1" is its second carriage return. The bytes as written are in test_link_fake.
    openOnPort2();
    const Reply identity = Ask(QStringLiteral("ID?\r"));
    QVERIFY(identity.ok());
    QCOMPARE(identity.text, QStringLiteral("TG5740-2"));
    // The recorded command is stored without the carriage return the caller passed.
    QCOMPARE(LastExchange().command, QStringLiteral("ID?"));
    QCOMPARE(Send(QStringLiteral("OT1\r")), LinkFault::None);
    QCOMPARE(LastExchange().command, QStringLiteral("OT1"));
    QCOMPARE(Send(QStringLiteral("OT0"), Pace::None), LinkFault::None);
    QCOMPARE(LastExchange().command, QStringLiteral("OT0"));
    // The send succeeded, yet the text is set: it names the last command sent, so a filled
    // SerialErrorText is no sign of a fault.
    QCOMPARE(App().SerialErrorText, QStringLiteral(" Data send error ( OT0 )"));
    QCOMPARE(m_sim.syncedLines(), (QStringList{"ID?", "OT1", "", "OT0"}));
}

void TestLink::replyFollowedByLineFeed()
{
    openOnPort2({QStringLiteral("--lf")});
    // The second query matters here: a line feed left over from the first reply must not become
    // the first character of the version.
    QCOMPARE(Ask(QStringLiteral("ID?")).text, QStringLiteral("TG5740-2"));
    QCOMPARE(Ask(QStringLiteral("VER?")).text, kVersion);
    QVERIFY(m_dialogs->calls.isEmpty());
}

void TestLink::crLfRepliesAtLineSpeed()
{
    // At line speed the line feed after each carriage return arrives once the next command
    // has cleared the buffer, so it leads the next reply.
    QVERIFY(m_sim.start(2));
    App().PortNumber = 2;
    ConnectInstrument();
    ReadAllFromInstrument();
    // A copy, taken as the reference before the second run overwrites Record().
    const InstrumentSettings plain = Record();
    CloseComPort();
    m_sim.stop();

    // Without this reset the comparison at the end would pass on values left from the first run,
    // even if the second one read nothing.
    Record() = InstrumentSettings{};
    Record().mFreq = 1.0;
    Record().mAmp = 3.0;
    QVERIFY(m_sim.start(2, {QStringLiteral("--lf"), QStringLiteral("--line-speed")}));
    ConnectInstrument();
    QCOMPARE(App().Connected, 1);
    QCOMPARE(App().InstrumentVersion, kVersion);
    ReadAllFromInstrument();
    QCOMPARE(Record(), plain);
    QVERIFY(m_dialogs->calls.isEmpty());
}

void TestLink::instrumentStopsHalfWay()
{
    // The simulator breaks off after four characters, so "TG5740-2" arrives as "TG57" with no
    // carriage return, and the time-out set in init() ends the wait.
    openOnPort2({QStringLiteral("--cut"), QStringLiteral("4")});
    const Reply cut = Ask(QStringLiteral("ID?"));
    QCOMPARE(cut.fault, LinkFault::Read);
    // What did arrive is returned along with the fault.
    QCOMPARE(cut.text, QStringLiteral("TG57"));
    QCOMPARE(App().Connected, 0);
    // The rest of the operation sends nothing.
    QCOMPARE(Ask(QStringLiteral("VER?")).fault, LinkFault::NotConnected);
    QCOMPARE(m_dialogs->messageTexts(), QStringList{" Data read error ( ID?\r )"});
    QCOMPARE(m_dialogs->calls.first().title, QStringLiteral("Serial - Error"));
    QVERIFY(!RecordingStandIn().remoteChecked);
    // Checks the line itself: "VER?" was refused before anything was written.
    QCOMPARE(m_sim.lines(), QStringList{"ID?"});
}

void TestLink::endlessReplyIsAReadError()
{
    // The number must stay above kMaxReplyLength, or the limit would not be reached.
    openOnPort2({QStringLiteral("--flood"), QStringLiteral("5000")});
    App().ReplyCharTimeout = 5s; // the length limit ends it, not the time-out
    const Reply endless = Ask(QStringLiteral("ID?"));
    QCOMPARE(endless.fault, LinkFault::Read);
    QCOMPARE(endless.text.size(), kMaxReplyLength);
    QCOMPARE(App().Connected, 0);
    QCOMPARE(m_dialogs->messageTexts(), QStringList{" Data read error ( ID?\r )"});
}

void TestLink::everyByteValueIsACharacter()
{
    // The 255 characters are all byte values but 13, the carriage return, which ends a reply. Up
    // to index 12 a character equals its index; from 13 on it is one higher, so index 13 holds 14
    // and index 254 holds 255. A zero byte does not end the text.
    openOnPort2({QStringLiteral("--flood"), QStringLiteral("255")});
    const QString reply = Ask(QStringLiteral("VER?")).text;
    QCOMPARE(reply.size(), 255);
    QCOMPARE(reply.at(0).unicode(), 0);
    QCOMPARE(reply.at(12).unicode(), 12);
    QCOMPARE(reply.at(13).unicode(), 14);
    QCOMPARE(reply.at(254).unicode(), 255);
    QCOMPARE(App().Connected, 1);
}

void TestLink::portThatDoesNotExist()
{
    App().PortNumber = 1;
    QVERIFY(!OpenSerialPort());
    QCOMPARE(App().Connected, 0);
    // The first line is the program's own; the second names the device and the reason.
    const QStringList lines = m_dialogs->messageTexts().value(0).split(u'\n');
    QCOMPARE(m_dialogs->messageTexts().size(), 1);
    QCOMPARE(lines.value(0), QStringLiteral(" Can not open com. port"));
    QVERIFY2(lines.value(1).startsWith(QStringLiteral("/nonexistent/tg5740-com1: ")),
             qPrintable(lines.value(1)));
    QVERIFY(lines.value(1).size() > QStringLiteral("/nonexistent/tg5740-com1: ").size());
}

void TestLink::fallbackFindsInstrumentAt9600()
{
    QVERIFY(m_sim.start(2, {QStringLiteral("--baud"), QStringLiteral("9600")}));
    App().PortNumber = 2;
    App().BaudRate = 19200;
    ConnectInstrument();
    QVERIFY(m_dialogs->calls.isEmpty());
    QCOMPARE(App().Connected, 1);
    QCOMPARE(App().BaudRate, 9600);
    QVERIFY(RecordingStandIn().remoteChecked);
    QCOMPARE(RecordingStandIn().caption, QStringLiteral("TG5740 - V1.02       Unit:") + kVersion);
    QCOMPARE(App().InstrumentVersion, kVersion);
    QStringList seen;
    for (const SimFixture::Entry& e : m_sim.entries()) {
        seen << e.settings + u' ' + e.line;
    }
    // The first three lines are the tries: the set rate, then the fallback rates from 4800 until
    // 9600 answers correctly. The second "ID?" at 9600 and the "VER?" are the identification that
    // follows any successful try. The tries at a wrong rate show no box.
    QCOMPARE(seen, (QStringList{"19200,N,8,2 ID?", "4800,N,8,2 ID?", "9600,N,8,2 ID?",
                                "9600,N,8,2 ID?", "9600,N,8,2 VER?"}));
    QVERIFY(!IsBusy());
}

void TestLink::silentInstrument()
{
    QVERIFY(m_sim.start(2, {QStringLiteral("--silent")}));
    App().PortNumber = 2;
    ConnectInstrument();
    // Silence is reported as a read error, twice, whereas a wrong answer leads to the single "Unit
    // not found" of the next test.
    QCOMPARE(m_dialogs->messageTexts(),
             (QStringList{" Data read error ( ID?\r )", " Data read error ( ID?\r )"}));
    QCOMPARE(App().Connected, 0);
    QVERIFY(!RecordingStandIn().remoteChecked);
    QVERIFY(!IsBusy());
}

void TestLink::wrongIdentification()
{
    // Differs from the real "TG5740-2" in the last character only, so a matching beginning is not
    // enough.
    QVERIFY(m_sim.start(2, {QStringLiteral("--id"), QStringLiteral("TG5740-x")}));
    App().PortNumber = 2;
    ConnectInstrument();
    QCOMPARE(m_dialogs->messageTexts(), QStringList{"Unit not found"});
    QCOMPARE(App().Connected, 0);
    QCOMPARE(m_sim.lines().size(), 6); // the first rate and all five fallback rates
}

void TestLink::goLocalSendsRm0AndCloses()
{
    QVERIFY(m_sim.start(2));
    App().PortNumber = 2;
    ConnectInstrument();
    QCOMPARE(App().Connected, 1);
    // Drops the queries of the connect, so that only what GoLocal() sends is compared.
    m_sim.clearLog();
    GoLocal();
    QVERIFY(!Port().isOpen());
    QCOMPARE(App().Connected, 0);
    QVERIFY(!RecordingStandIn().remoteChecked);
    QCOMPARE(RecordingStandIn().caption, QStringLiteral("TG5740 - V1.02       Offline"));
    // "RM0" and one carriage return: no empty line follows it.
    QTRY_COMPARE(m_sim.lines(), QStringList{"RM0"});
}

void TestLink::searchFindsInstrumentOnCom3()
{
    QVERIFY(m_sim.start(3));
    App().PortNumber = 2;
    SearchInstrument();
    QStringList firstLines;
    for (const QString& text : m_dialogs->messageTexts()) {
        firstLines << text.section(u'\n', 0, 0);
    }
    // Ports are tried upwards from 1 whatever PortNumber says: Com1 and Com2 give a box each, and
    // Com3 ends the search. The second line of each error box is cut off because it names the
    // device.
    QCOMPARE(firstLines, (QStringList{" Can not open com. port", " Can not open com. port",
                                      "Unit found at port:  3   Baud:  19200"}));
    QCOMPARE(m_dialogs->calls.last().title, QStringLiteral("Autosearch"));
    QCOMPARE(App().PortNumber, 3);
    QCOMPARE(App().Connected, 1);
    // A successful search asks the view to close the setup dialog; a failed one leaves it open.
    QCOMPARE(RecordingStandIn().setupClosed, 1);
}

void TestLink::failedSearchKeepsThePort()
{
    App().PortNumber = 2;
    SearchInstrument();
    // One box for each of the four ports, after which the port number from before the search is
    // back.
    QCOMPARE(m_dialogs->messageCount(QStringLiteral("Serial - Error")), 4);
    QCOMPARE(App().PortNumber, 2);
    QCOMPARE(App().Connected, 0);
    QCOMPARE(RecordingStandIn().setupClosed, 0);
}

void TestLink::vanishedDeviceGivesOneBox()
{
    QVERIFY(m_sim.start(2));
    App().PortNumber = 2;
    ConnectInstrument();
    QCOMPARE(App().Connected, 1);
    m_sim.kill();
    AppState& app = App();
    app.ReplyCharTimeout = 5s; // the vanished device ends the wait, not the time-out
    // A query too can fail in its sending half. The text then shows the command without the
    // carriage return that read errors include.
    QCOMPARE(Ask(QStringLiteral("frq?")).fault, LinkFault::Send);
    QCOMPARE(Ask(QStringLiteral("amp?")).fault, LinkFault::NotConnected);
    // The command cannot be written to a vanished device: that is the one error.
    QCOMPARE(m_dialogs->messageTexts(), QStringList{" Data send error ( frq? )"});
    QCOMPARE(app.Connected, 0);
    QVERIFY(!RecordingStandIn().remoteChecked);
    QCOMPARE(RecordingStandIn().caption, OfflineTitle());

    // Once it is back, connecting again works.
    QVERIFY(m_sim.start(2));
    // Removes the box of the lost link, so the next check covers the new connect alone.
    m_dialogs->calls.clear();
    ConnectInstrument();
    QVERIFY(m_dialogs->calls.isEmpty());
    QCOMPARE(app.Connected, 1);
}

void TestLink::setupDialogSelectsFromState()
{
    struct Case
    {
        std::int16_t port;
        std::int32_t baud;
        int portId;
        int baudId;
    };
    // A port button's id is the port number, while the rate buttons count up: 2 is 9600 and 3 is
    // 19200. A value without a button, such as port 5 or 1200 baud, leaves its group with nothing
    // checked, which reads as -1.
    for (const Case c : {Case{2, 19200, 2, 3}, Case{5, 19200, -1, 3}, Case{1, 1200, 1, -1}}) {
        App().PortNumber = c.port;
        App().BaudRate = c.baud;
        SerialSetupDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Serial port setup"));
        QCOMPARE(dialog.portGroup()->checkedId(), c.portId);
        QCOMPARE(dialog.baudGroup()->checkedId(), c.baudId);
    }
    QVERIFY(m_sim.start(2));
    // Built after the simulator has started, so that port 2's device exists when the dialog looks
    // for it.
    SerialSetupDialog dialog;
    QCOMPARE(dialog.portDevice(3)->currentText(), QStringLiteral("/nonexistent/tg5740-com3"));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("portMissing3"))->text(),
             QStringLiteral("(not present)"));
    QCOMPARE(dialog.portDevice(2)->currentText(), m_sim.linkPath());
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("portMissing2"))->text(), QString());
    QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("Command1"))->toolTip(),
             QStringLiteral("Search the connected analyser"));

    // "Exit" changes nothing; "Ok" with no port selected keeps port 5.
    // The dialog deletes itself when it closes.
    App().PortNumber = 5;
    // Allocated with new because it deletes itself; the QPointer turns null when that happens,
    // which may take a turn of the event loop.
    QPointer<SerialSetupDialog> exitDialog = new SerialSetupDialog;
    exitDialog->cbabbruch_Click();
    QTRY_VERIFY(exitDialog.isNull());
    QCOMPARE(App().PortNumber, 5);
    QVERIFY(m_dialogs->calls.isEmpty());
    QPointer<SerialSetupDialog> okDialog = new SerialSetupDialog;
    okDialog->baudGroup()->button(2)->setChecked(true);
    okDialog->cbok_Click();
    QTRY_VERIFY(okDialog.isNull());
    QCOMPARE(App().PortNumber, 5);
    // The chosen rate is kept even though connecting on port 5 fails with the one box checked
    // below.
    QCOMPARE(App().BaudRate, 9600);
    QCOMPARE(m_dialogs->messageTexts().size(), 1);
    QVERIFY(
        m_dialogs->messageTexts().first().startsWith(QStringLiteral(" Can not open com. port\n")));
}

void TestLink::setupDialogOkReconnects()
{
    QVERIFY(m_sim.start(3));
    App().PortNumber = 3;
    ConnectInstrument();
    QCOMPARE(App().Connected, 1);
    m_sim.clearLog();
    QPointer<SerialSetupDialog> dialog = new SerialSetupDialog;
    dialog->show();
    dialog->cbok_Click();
    QCOMPARE(App().Connected, 1);
    // "Ok" on a live link first sends the instrument back to local with "RM0", then goes through a
    // complete connect.
    QCOMPARE(m_sim.syncedLines(), (QStringList{"RM0", "ID?", "ID?", "VER?"}));
    QTRY_VERIFY(dialog.isNull());
}

void TestLink::setupDialogReachesAnyDevice()
{
    // A device of any name, typed into a port's field, is the one "&Ok" and "Autosearch"
    // connect on, and the port's for the rest of the run.
    QVERIFY(m_sim.start(4));
    const QString device = m_sim.linkPath();
    // Port 4 is pointed away from the simulator, so the typed name is the only way left to reach
    // it.
    qputenv("TG5740_PORT4", "/nonexistent/tg5740-com4");
    const auto typeDevice = [&](SerialSetupDialog* dialog, int port) {
        QWindow* window = dialog->windowHandle();
        QComboBox* field = dialog->portDevice(port);
        // Clicks and keys go to the window, not the widget, so Qt must find the target by position
        // and focus as it does for a user.
        QTest::mouseClick(window, Qt::LeftButton, {}, field->mapTo(dialog, field->rect().center()));
        QTRY_VERIFY(field->lineEdit()->hasFocus());
        // Selects the old text, so that typing replaces it.
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : device) {
            QTest::keyClick(window, c.toLatin1());
        }
        QCOMPARE(field->currentText(), device);
        // The "(not present)" mark goes away as soon as the field names a device that exists.
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("portMissing%1").arg(port))->text(),
                 QString());
    };
    const auto clickIn = [](SerialSetupDialog* dialog, QWidget* w) {
        QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {},
                          w->mapTo(dialog, w->rect().center()));
    };

    QPointer<SerialSetupDialog> dialog = new SerialSetupDialog;
    dialog->show();
    // The line edit can take the keyboard focus only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    typeDevice(dialog, 1);
    clickIn(dialog, dialog->portGroup()->button(1));
    QVERIFY(dialog->portGroup()->button(1)->isChecked());
    clickIn(dialog, dialog->findChild<QPushButton*>(QStringLiteral("cbok")));
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(App().Connected, 1);
    QCOMPARE(App().PortNumber, 1);
    QCOMPARE(ComDevice(), device);
    // The typed name now belongs to port 1 itself, not just to the open connection.
    QCOMPARE(ResolvePortDevice(1), device);
    QCOMPARE(m_sim.syncedLines(), (QStringList{"ID?", "ID?", "VER?"}));
    GoLocal();

    // The search: Com1 and Com2 lead nowhere, Com3 has the device typed in.
    dialog = new SerialSetupDialog;
    QCOMPARE(dialog->portDevice(1)->currentText(), device);
    // Port 1 still has the typed device; left so, the search would stop there and never get to
    // Com3.
    dialog->portDevice(1)->setEditText(QStringLiteral("/nonexistent/tg5740-com1"));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    typeDevice(dialog, 3);
    clickIn(dialog, dialog->findChild<QPushButton*>(QStringLiteral("Command1")));
    QCOMPARE(App().Connected, 1);
    QCOMPARE(App().PortNumber, 3);
    QCOMPARE(ComDevice(), device);
    QCOMPARE(m_dialogs->messageTexts().last(),
             QStringLiteral("Unit found at port:  3   Baud:  19200"));
    QCOMPARE(ResolvePortDevice(1), QStringLiteral("/nonexistent/tg5740-com1"));
    delete dialog; // the stand-in view closes no dialog
}

void TestLink::remoteBoxReactsToTheMouseOnly()
{
    QVERIFY(m_sim.start(2));
    MainWindow w;
    w.show();
    auto* box = w.findChild<QCheckBox*>(QStringLiteral("cRM"));
    QCOMPARE(box->text(), QStringLiteral("Remote On"));
    box->setFocus();
    // The space key ticks the box but opens no link; only a mouse click does.
    QTest::keyClick(box, Qt::Key_Space);
    QVERIFY(box->isChecked());
    QVERIFY(!Port().isOpen());

    // Unticked again, so that the click below switches it on.
    box->setChecked(false);
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(App().Connected, 1);
    QVERIFY(box->isChecked());
    QCOMPARE(w.windowTitle(), QStringLiteral("TG5740 - V1.02       Unit:") + kVersion);
    // Connecting reads the whole state back.
    QVERIFY(m_sim.syncedLines().contains(QStringLiteral("sta?")));

    m_sim.clearLog();
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(App().Connected, 0);
    QVERIFY(!Port().isOpen());
    QCOMPARE(w.windowTitle(), QStringLiteral("TG5740 - V1.02       Offline"));
    QTRY_COMPARE(m_sim.lines(), QStringList{"RM0"});
}

void TestLink::closingWhileConnectedSendsRm0()
{
    QVERIFY(m_sim.start(2));
    MainWindow w;
    w.show();
    ConnectInstrument();
    m_sim.clearLog();
    // Queued beforehand, since close() asks its question before it returns.
    m_dialogs->answers.push_back(MessageAnswer::No);
    w.close();
    QVERIFY(!Port().isOpen());
    QTRY_COMPARE(m_sim.lines(), QStringList{"RM0"});
}

// Creates the QApplication that the widgets need. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestLink)
#include "test_link.moc"
