// SPDX-License-Identifier: MIT
#include "mainwindow/main_window.h"

#include "commands/queries.h"
#include "commands/setting_commands.h"
#include "core/app_state.h"
#include "core/busy.h"
#include "core/dialogs.h"
#include "core/hint_line.h"
#include "core/numbers.h"
#include "core/operation.h"
#include "core/twips.h"
#include "editor/editor_window.h"
#include "link/discovery.h"
#include "link/serial_transport.h"
#include "mainwindow/entry_field.h"
#include "mainwindow/operation_input_filter.h"
#include "mainwindow/remote_check_box.h"
#include "mainwindow/serial_setup_dialog.h"
#include "rules/level_range.h"
#include "storage/default_settings_file.h"
#include "storage/user_options.h"
#include "ui/hint_colours.h"
#include "ui/window_placement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

// Runs the main window's life: construction, the instrument operations behind reading, setting and
// the remote box, and the exit. The controls must exist before handlers are connected and before
// Form_Load, which fills the shared AppState and lets RefreshMainWindow copy it to the controls.
// Work on the instrument passes through runOperation, which admits one operation at a time.
// Closing during an operation only asks it to stop; operationEnded then closes again, and
// Form_Unload closes the child windows, offers to save and calls GoLocal if connected.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Main"));
    buildMenus();
    buildControls();
    connectHandlers();
    connect(m_cancel, &QPushButton::clicked, this, [] { RequestStop(); });
    // Installed on the application, the filter sees the events of other windows too. This window
    // owns it, and Qt drops a filter when it is destroyed.
    qApp->installEventFilter(new OperationInputFilter(m_cancel, this));
    InstallView(this);
    connect(&Hint(), &HintLine::changed, this, &MainWindow::showHintLine);
    showHintLine();
    Form_Load();
}

MainWindow::~MainWindow()
{
    InstallView(nullptr);
}

// The constructor also calls this once directly, because the changed signal reports later changes
// only.
void MainWindow::showHintLine()
{
    QLabel* hint = m_label[kLabelHint];
    QPalette palette = hint->palette();
    palette.setColor(QPalette::Window, HintColour(Hint().shade()));
    hint->setPalette(palette);
    hint->setText(Hint().text());
}

// The built-in values go in before the defaults file is read, so a start without that file still
// has a complete state. The stored window placement is applied only when the read succeeds.
void MainWindow::Form_Load()
{
    AppState& app = App();
    app.SettingsFileName.clear();
    app.ConstructionFileName.clear();
    app.EditorOpen = false;
    app.PortNumber = kDefaultPortNumber;
    app.BaudRate = kDefaultBaudRate;

    setWindowTitle(OfflineTitle());

    app.DecimalChar = DecimalCharFromLocale(QLocale());

    app.SendDelayMs = kDefaultSendDelayMs;
    app.FastReads = StoredFastReads();
    app.Settings = InstrumentSettings{};
    app.EditorPlacement = EditorWindowPlacement{};

    if (ReadDefaultSettingsFile()) {
        applyPlacement();
    }

    RefreshMainWindow();
    // Set after the file has been read, so the program starts disconnected whatever was loaded.
    m_cRM->setChecked(false);
    app.Connected = 0;
}

// Falls back to 96 dpi when there is no screen. A twip is 1/1440 inch, so at 96 dpi one pixel is
// 15 twips and a stored 1500 means pixel 100.
double MainWindow::logicalDpi() const
{
    const QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    return s != nullptr ? s->logicalDotsPerInchX() : 96.0;
}

void MainWindow::applyPlacement()
{
    const MainWindowPlacement& p = App().MainPlacement;
    const double dpi = logicalDpi();
    ApplyStoredPlacement(*this, QPoint(TwipsToPixels(p.left, dpi), TwipsToPixels(p.top, dpi)),
                         p.state);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (OperationRunning()) {
        // The exit runs once the operation has come to its end.
        event->ignore();
        // The user has already agreed to exit, so a further close attempt asks nothing and keeps
        // waiting.
        if (m_closeAfterOperation) {
            return;
        }
        const MessageAnswer answer = Dialogs().message(
            QStringLiteral("The instrument is busy. Stop the running operation and exit?"),
            QStringLiteral("Exit Program"), MessageButtons::YesNo);
        // The state is tested again because the box may have been open for some time. The flag is
        // set before the stop is requested, so operationEnded finds it however soon the operation
        // ends.
        if (answer == MessageAnswer::Yes && OperationRunning()) {
            m_closeAfterOperation = true;
            RequestStop();
        } else if (answer == MessageAnswer::Yes) {
            close(); // it ended while the question was open
        }
        return;
    }
    Form_Unload();
    event->accept();
}

void MainWindow::operationEnded()
{
    if (m_closeAfterOperation) {
        // Not from inside the operation's own call chain: its handlers still unwind.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

bool MainWindow::runOperation(const std::function<void()>& work)
{
    // The guard stays in scope until work() has returned. If it did not start, the work is
    // skipped, and the false result lets the caller put back what the click changed.
    const InstrumentOperation operation;
    if (!operation.started()) {
        return false;
    }
    work();
    return true;
}

void MainWindow::Form_Unload()
{
    // A window can receive more than one close event; the flag keeps the save question and GoLocal
    // to a single run.
    if (m_unloaded) {
        return;
    }
    m_unloaded = true;
    // The editor goes first, so that its placement reaches 5740.def.
    if (m_editor) {
        m_editor->close();
    }
    if (m_comset) {
        m_comset->close();
    }
    if (m_about) {
        m_about->close();
    }
    SaveDefaultsOnExit();
    if (App().Connected == 1) {
        GoLocal();
    }
}

void MainWindow::SaveDefaultsOnExit()
{
    const MessageAnswer answer =
        Dialogs().message(QStringLiteral("Save default settings?"), QStringLiteral("Exit Program"),
                          MessageButtons::YesNo);
    if (answer != MessageAnswer::Yes) {
        return;
    }
    AppState& app = App();
    // In these states pos() does not give the normal window's place, so the stored position is
    // kept and the file is still written.
    if ((windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) == 0) {
        const double dpi = logicalDpi();
        // A position that does not fit the file keeps the one stored before.
        app.MainPlacement.left = StoredTwips(pos().x(), dpi).value_or(app.MainPlacement.left);
        app.MainPlacement.top = StoredTwips(pos().y(), dpi).value_or(app.MainPlacement.top);
    }
    WriteDefaultSettingsFile();
}

void MainWindow::setRemoteChecked(bool checked)
{
    m_cRM->setChecked(checked);
}

void MainWindow::setCaption(const QString& title)
{
    setWindowTitle(title);
}

void MainWindow::closeSerialSetup()
{
    if (m_comset) {
        m_comset->closeWhenIdle();
    }
}

void MainWindow::cRM_MouseUp()
{
    const bool ran = runOperation([this] {
        const BusyPointer busy;
        if (m_cRM->isChecked()) {
            ConnectInstrument();
            ReadAllFromInstrument();
            RefreshMainWindow();
        } else {
            GoLocal();
        }
    });
    // Nothing was done because another operation was running, so the box, already switched by the
    // click, goes back to the real connection state.
    if (!ran) {
        m_cRM->setChecked(App().Connected == 1);
    }
}

bool MainWindow::requireConnection()
{
    if (App().Connected == 1) {
        return true;
    }
    ShowHint(QStringLiteral("Not connected - RM ist off"));
    return false;
}

// Expects to run inside runOperation with a connection in place; both callers see to that first.
void MainWindow::readBackFromInstrument()
{
    const BusyPointer busy;
    ReadAllFromInstrument();
    RefreshMainWindow();
}

void MainWindow::Command3_Click()
{
    runOperation([this] {
        if (requireConnection()) {
            readBackFromInstrument();
        }
    });
}

void MainWindow::Command4_Click()
{
    runOperation([this] {
        if (requireConnection()) {
            // Reading back after sending makes the controls show what the instrument reports, not
            // just what was asked of it.
            SendAllToInstrument();
            readBackFromInstrument();
        }
    });
}

void MainWindow::mnucom_Click()
{
    // An existing dialog is brought forward. The QPointer turns null once the dialog is deleted,
    // and only then is a new one built.
    if (m_comset) {
        m_comset->raise();
        m_comset->activateWindow();
        return;
    }
    m_comset = new SerialSetupDialog(this);
    m_comset->show();
}

void MainWindow::mnuexit_Click()
{
    close();
}
