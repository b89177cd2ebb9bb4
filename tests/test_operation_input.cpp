// SPDX-License-Identifier: MIT
// The real message boxes an operation shows take the user's input the way the window system
// delivers it: to the box's window first, then on to the button or the focus widget.
#include "core/app_state.h"
#include "core/busy.h"
#include "core/dialogs.h"
#include "core/hint_line.h"
#include "core/operation.h"
#include "link/discovery.h"
#include "link/serial_transport.h"
#include "mainwindow/main_window.h"
#include "sim_fixture.h"
#include "ui/qt_dialogs.h"
#include "window_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {
// Runs a connection, a read, a send and an exit request until a message box comes up, and checks
// that one kind of pointer or key input closes it with the expected button. Each data row names
// the operation, the input, the start of the box's text and the answer. A timer-driven helper
// finds the box while the operation is still on the call stack, sends the input and records the
// outcome. The test reads that record once the operation has returned, so the helper has to exist
// before the operation starts.
enum class Input
{
    PointerOnYes, // a click on "Yes", or on "OK" in a box without it
    PointerOnNo,
    Return,
    Space,
    Escape,
    AltY,
    AltN
};

// How long a box may take to close after the input before the test gives up on it.
constexpr int kAnswerTimeoutMs = 2000;

// The box must already have a native window, which poll() checks before the call. Keys go to that
// window and not to a button, so Qt itself picks the receiver by focus, default button or
// shortcut.
void Send(QMessageBox* box, Input input)
{
    QWindow* window = box->windowHandle();
    switch (input) {
    case Input::PointerOnYes:
    case Input::PointerOnNo: {
        // button() gives null when the box has no such button, so an "OK" box takes both pointer
        // inputs on "OK" and a question falls through to "Yes" or "No".
        QAbstractButton* button = box->button(QMessageBox::Ok);
        if (button == nullptr) {
            button = box->button(input == Input::PointerOnYes ? QMessageBox::Yes : QMessageBox::No);
        }
        ClickThroughWindow(button);
        break;
    }
    case Input::Return:
        QTest::keyClick(window, Qt::Key_Return);
        break;
    case Input::Space:
        QTest::keyClick(window, Qt::Key_Space);
        break;
    case Input::Escape:
        QTest::keyClick(window, Qt::Key_Escape);
        break;
    case Input::AltY:
        QTest::keyClick(window, Qt::Key_Y, Qt::AltModifier);
        break;
    case Input::AltN:
        QTest::keyClick(window, Qt::Key_N, Qt::AltModifier);
        break;
    }
}

// Answers every message box that comes up with one input, and notes what happened.
class BoxAnswerer final : public QObject
{
public:
    struct Seen
    {
        QString text;
        bool duringOperation = false;
        bool answered = false; // closed by the input, not by the test giving up
        QMessageBox::StandardButton clicked = QMessageBox::NoButton;
    };

    explicit BoxAnswerer(Input input) : m_input(input)
    {
        // The timer fires in whichever event loop is running, including the one a modal box spins
        // while the operation waits for it.
        m_timer.setInterval(1ms);
        connect(&m_timer, &QTimer::timeout, this, &BoxAnswerer::poll);
        m_timer.start();
    }

    QList<Seen> seen;

private:
    // Handles at most one box per tick. The record is appended only after the box has closed or
    // the time-out has passed.
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A box that is not on screen yet is left alone without being remembered, so a later tick
        // tries it again.
        if (box == nullptr || box == m_last || !box->isVisible() ||
            box->windowHandle() == nullptr || !box->windowHandle()->isExposed()) {
            return;
        }
        // This has to come before Send(): sending and waiting process events, the timer fires
        // again in the meantime, and the same box would get the input twice.
        m_last = box;
        Seen s;
        s.text = box->text();
        s.duringOperation = OperationRunning();
        // The box may be deleted as soon as it closes, so from here on its state is read through
        // the guard.
        const QPointer<QMessageBox> guard(box);
        Send(box, m_input);
        s.answered = QTest::qWaitFor([&] { return guard.isNull() || !guard->isVisible(); },
                                     kAnswerTimeoutMs);
        if (!s.answered && guard) {
            box->done(QMessageBox::No); // let the test go on and fail on the record
        } else if (guard) {
            // A time-out or a deleted box leaves this at NoButton, which matches no row's answer.
            s.clicked = box->standardButton(box->clickedButton());
        }
        seen.append(s);
    }

    Input m_input;
    QTimer m_timer;
    QPointer<QMessageBox> m_last;
};
} // namespace

// The metatype lets an Input travel through a test data column; the macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Input)

class TestOperationInput : public QObject, private WindowFixture
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void boxesDuringAnOperationTakeInput_data();
    void boxesDuringAnOperationTakeInput();

private:
    void connectAt(std::int32_t baud, const QStringList& options);
    QAction* action(const char* name) const
    {
        return m_window->findChild<QAction*>(QString::fromLatin1(name));
    }
    int progress() const { return m_window->progressBar()->value(); }

    SimFixture m_sim;
};

void TestOperationInput::init()
{
    QVERIFY(start());
    InstallDialogs(std::make_unique<QtDialogs>()); // the real message boxes
    showMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    App().ReplyCharTimeout = 300ms;
    // This comes after showMainWindow() because loading the window sets the default delay.
    App().SendDelayMs = 1;
}

// Qt Test runs this after a failed test too, so it also clears a connection or busy state that was
// left behind.
void TestOperationInput::cleanup()
{
    m_dialogs = &InstallScriptedDialogs(); // nothing may block from here on
    closeWindow();
    CloseComPort();
    m_sim.stop();
    EndBusy();
}

void TestOperationInput::connectAt(std::int32_t baud, const QStringList& options)
{
    QVERIFY(m_sim.start(2, options));
    App().PortNumber = 2;
    App().BaudRate = baud;
    ConnectInstrument();
    QCOMPARE(App().Connected, 1);
}

void TestOperationInput::boxesDuringAnOperationTakeInput_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<Input>("input");
    QTest::addColumn<QString>("text"); // the start of the first box's text
    QTest::addColumn<QMessageBox::StandardButton>("answer");

    // These texts stop before the point number, which depends on how far the transfer got when the
    // link failed.
    const QString readError = QStringLiteral(" Data read error ( ");
    const QString sendError = QStringLiteral(" Data send error ( arp4:");
    const QString busy =
        QStringLiteral("The instrument is busy. Stop the running operation and exit?");
    const QList<QPair<const char*, Input>> okInputs = {{"pointer", Input::PointerOnYes},
                                                       {"Return", Input::Return},
                                                       {"Space", Input::Space},
                                                       {"Esc", Input::Escape}};
    // Four inputs for three operations give twelve rows; with the seven exit rows below there are
    // nineteen.
    for (const auto& [name, input] : okInputs) {
        QTest::addRow("connect, %s", name)
            << "connect" << input << readError + QStringLiteral("ID?") << QMessageBox::Ok;
        QTest::addRow("4K read, %s", name)
            << "read" << input << readError + QStringLiteral("arp4:") << QMessageBox::Ok;
        QTest::addRow("send, %s", name) << "send" << input << sendError << QMessageBox::Ok;
    }
    QTest::newRow("exit, pointer on Yes")
        << "exit" << Input::PointerOnYes << busy << QMessageBox::Yes;
    QTest::newRow("exit, pointer on No") << "exit" << Input::PointerOnNo << busy << QMessageBox::No;
    QTest::newRow("exit, Return") << "exit" << Input::Return << busy << QMessageBox::Yes;
    QTest::newRow("exit, Space") << "exit" << Input::Space << busy << QMessageBox::Yes;
    // Esc picks the button with the "No" role in a question, and the single button in an "OK" box.
    QTest::newRow("exit, Esc") << "exit" << Input::Escape << busy << QMessageBox::No;
    QTest::newRow("exit, Alt+Y") << "exit" << Input::AltY << busy << QMessageBox::Yes;
    QTest::newRow("exit, Alt+N") << "exit" << Input::AltN << busy << QMessageBox::No;
}

void TestOperationInput::boxesDuringAnOperationTakeInput()
{
    QFETCH(QString, when);
    QFETCH(Input, input);
    QFETCH(QString, text);
    QFETCH(QMessageBox::StandardButton, answer);

    BoxAnswerer answerer(input);
    if (when == u"connect") {
        // The silent instrument leaves the identification query unanswered, so the first box comes
        // from the connection attempt itself.
        QVERIFY(m_sim.start(2, {QStringLiteral("--silent")}));
        App().PortNumber = 2;
        ClickThroughWindow(m_window->findChild<QCheckBox*>(QStringLiteral("cRM"))); // "Remote On"
    } else if (when == u"read") {
        // The connection has to succeed first; the replies stop later, during the read.
        connectAt(921600, {QStringLiteral("--silent-after"), QStringLiteral("400")});
        action("mnuRdArb4")->trigger();
    } else if (when == u"send") {
        connectAt(115200, {QStringLiteral("--line-speed")});
        // This is set up before the trigger, since trigger() returns only when the send has ended.
        WhileRunning([this] { return progress() >= 150; }, [this] { m_sim.kill(); });
        action("mnuStArb4")->trigger();
    } else {
        connectAt(921600, {});
        WhileRunning([this] { return progress() >= 300; }, [this] { m_window->close(); });
        action("mnuRdArb4")->trigger();
    }
    QVERIFY(!OperationRunning());

    QVERIFY(!answerer.seen.isEmpty());
    const BoxAnswerer::Seen& first = answerer.seen.first();
    QVERIFY2(first.text.startsWith(text), qPrintable(first.text));
    QVERIFY(first.duringOperation);
    // Only the first box's text and button are compared; further boxes just have to close by the
    // input.
    for (const BoxAnswerer::Seen& s : answerer.seen) {
        QVERIFY2(s.answered, qPrintable(QStringLiteral("not answered: ") + s.text));
    }
    QCOMPARE(first.clicked, answer);
    // The answerer is still alive here, so a box that comes up during the wait gets its input as
    // well.
    if (when == u"exit") {
        // Yes stops the read and exits; No lets the read finish and keeps the window.
        QTRY_COMPARE(m_window->isVisible(), answer == QMessageBox::No);
        QCOMPARE(Hint().text().contains(QStringLiteral("stopped at point")),
                 answer == QMessageBox::Yes);
    } else {
        // All three link failures end offline, whether the connection was lost or was not made at
        // all.
        QCOMPARE(App().Connected, 0);
    }
}

QTEST_MAIN(TestOperationInput)
#include "test_operation_input.moc"
