// SPDX-License-Identifier: MIT
#include "main_window.h"

#include "app_state.h"
#include "busy.h"
#include "default_settings_file.h"
#include "dialogs.h"
#include "discovery.h"
#include "hint_line.h"
#include "level_range.h"
#include "numbers.h"
#include "queries.h"
#include "remote_check_box.h"
#include "serial_setup_dialog.h"
#include "serial_transport.h"
#include "setting_commands.h"
#include "twips.h"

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

namespace {
const QColor kHintTextColour{128, 0, 0};
} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Main"));
    buildMenus();
    buildControls();
    InstallView(this);
    connect(&Hint(), &HintLine::changed, this, &MainWindow::showHintLine);
    Form_Load();
}

MainWindow::~MainWindow() { InstallView(nullptr); }

void MainWindow::buildMenus()
{
    auto add = [this](QMenu* menu, const char* name, const QString& caption) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    auto separator = [](QMenu* menu, const char* name) {
        menu->addSeparator()->setObjectName(QString::fromLatin1(name));
    };

    QMenu* dataMenu = menuBar()->addMenu(QStringLiteral("&Data"));
    dataMenu->setObjectName(QStringLiteral("mnudata"));
    add(dataMenu, "mnulset", QStringLiteral("&Load settings"))->setEnabled(false);
    add(dataMenu, "mnusset", QStringLiteral("&Save settings"))->setEnabled(false);
    separator(dataMenu, "mnuz_a");
    connect(add(dataMenu, "mnucom", QStringLiteral("Com. port")), &QAction::triggered, this,
            &MainWindow::mnucom_Click);
    separator(dataMenu, "mnuz_b");
    connect(add(dataMenu, "mnuexit", QStringLiteral("&Exit")), &QAction::triggered, this,
            &MainWindow::mnuexit_Click);

    QMenu* arb = menuBar()->addMenu(QStringLiteral("&Arbitrary"));
    arb->setObjectName(QStringLiteral("mnuArb"));
    add(arb, "mnuRdArb4", QStringLiteral("&Read Arb. 4k "))->setEnabled(false);
    add(arb, "mnuStArb4", QStringLiteral("&Send Arb. 4K"))->setEnabled(false);
    separator(arb, "mnuz_c");
    add(arb, "mnuRdArb16", QStringLiteral("R&ead Arb. 16k "))->setEnabled(false);
    add(arb, "mnuStArb16", QStringLiteral("Se&nd Arb. 16K"))->setEnabled(false);
    separator(arb, "munz_d");
    add(arb, "mnueditor", QStringLiteral("E&ditor"))->setEnabled(false);

    QMenu* help = menuBar()->addMenu(QStringLiteral("?"));
    help->setObjectName(QStringLiteral("mnuab"));
    add(help, "mnuhilfe", QStringLiteral("Handbuch deutsch (PDF)"))->setEnabled(false);
    add(help, "mnuhelp", QStringLiteral("Manual english (PDF)"))->setEnabled(false);
    separator(help, "mnuline8");
    add(help, "mnuabout", QStringLiteral("About"))->setEnabled(false);
}

void MainWindow::buildControls()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    auto* buttons = new QHBoxLayout;
    m_cRM = new RemoteCheckBox(QStringLiteral("Remote On"), central);
    m_cRM->setObjectName(QStringLiteral("cRM"));
    m_command3 = new QPushButton(QStringLiteral("Read"), central);
    m_command3->setObjectName(QStringLiteral("Command3"));
    m_command4 = new QPushButton(QStringLiteral("Set"), central);
    m_command4->setObjectName(QStringLiteral("Command4"));
    buttons->addWidget(m_cRM);
    buttons->addStretch(1);
    buttons->addWidget(m_command3);
    buttons->addWidget(m_command4);
    layout->addLayout(buttons);

    m_status = new QProgressBar(central);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setVisible(false);
    layout->addWidget(m_status);

    m_label8 = new QLabel(central);
    m_label8->setObjectName(QStringLiteral("Label8"));
    m_label8->setAutoFillBackground(true);
    m_label8->setFrameShape(QFrame::Panel);
    m_label8->setFrameShadow(QFrame::Sunken);
    m_label8->setMinimumHeight(28);
    QFont serif(QStringLiteral("Times New Roman"));
    serif.setStyleHint(QFont::Serif);
    serif.setPointSize(11);
    m_label8->setFont(serif);
    layout->addWidget(m_label8);

    setCentralWidget(central);

    connect(m_cRM, &RemoteCheckBox::mouseUp, this, &MainWindow::cRM_MouseUp);
    connect(m_command3, &QPushButton::clicked, this, &MainWindow::Command3_Click);
    connect(m_command4, &QPushButton::clicked, this, &MainWindow::Command4_Click);
    showHintLine();
}

void MainWindow::showHintLine()
{
    QPalette palette = m_label8->palette();
    palette.setColor(QPalette::Window, Hint().background());
    palette.setColor(QPalette::WindowText, kHintTextColour);
    m_label8->setPalette(palette);
    m_label8->setText(Hint().text());
}

void MainWindow::Form_Load()
{
    AppState& app = App();
    app.SettingsFileName.clear();
    app.ConstructionFileName.clear();
    app.EditorOpen = false;
    app.PortNumber = 2;
    app.BaudRate = 19200;

    setWindowTitle(OfflineTitle());

    app.DecimalChar = DecimalCharFromLocale(QLocale());

    app.SendDelayMs = 5;
    InstrumentSettings& s = app.Settings;
    s.mAmp = 1.0;
    s.bmBereich = 1;
    s.mFreq = 1000.0;
    s.mOffset = 0.0;
    s.tmOffset = false;
    s.tmOut = false;
    s.tmIntRef = true;
    s.bmWobbel = 0;
    s.bmSignal = 0;
    s.bmAmpMod = 0;
    s.bmFMod = 0;
    s.bmMode = 0;
    s.tmVPP = true;
    s.bmAmDepth = 50;
    s.mcFreq = 1000.0;
    s.mhFreq = 1100.0;
    s.mPhasea = 90.0;
    s.mPhaseb = 180.0;
    s.msWobbel = 1000.0;
    s.meWobbel = 50000.0;
    s.mtWobbel = 1.0;
    app.EditorPlacement = EditorWindowPlacement{0, 105, 0, 8000, 6000};

    if (ReadDefaultSettingsFile()) {
        applyPlacement();
    }

    RefreshMainWindow();
    m_cRM->setChecked(false);
    app.Connected = 0;
}

double MainWindow::logicalDpi() const
{
    const QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    return s != nullptr ? s->logicalDotsPerInchX() : 96.0;
}

void MainWindow::applyPlacement()
{
    const MainWindowPlacement& p = App().MainPlacement;
    const double dpi = logicalDpi();
    const QPoint topLeft(TwipsToPixels(p.left, dpi), TwipsToPixels(p.top, dpi));
    // The position is the one the window returns to from a maximised or minimised state,
    // so it goes in first. A placement from another screen layout must not put the window
    // out of reach.
    const QRect wanted(topLeft, size());
    for (const QScreen* s : QGuiApplication::screens()) {
        if (s->availableGeometry().intersects(wanted)) {
            move(topLeft);
            break;
        }
    }
    switch (p.state) {
    case 1: setWindowState(Qt::WindowMinimized); break;
    case 2: setWindowState(Qt::WindowMaximized); break;
    default: setWindowState(Qt::WindowNoState); break;
    }
}

void MainWindow::RefreshMainWindow()
{
    InstrumentSettings& s = Record();
    s.bmBereich = LevelRange(s.mAmp, s.tmVPP);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    event->accept();
}

void MainWindow::Form_Unload()
{
    if (m_unloaded) {
        return;
    }
    m_unloaded = true;
    if (m_comset) {
        m_comset->close();
    }
    SaveDefaultsOnExit();
    if (App().Connected == 1) {
        GoLocal();
    }
}

void MainWindow::SaveDefaultsOnExit()
{
    const MessageAnswer answer = Dialogs().message(
        QStringLiteral("Save default settings?"), QStringLiteral("Exit Program"),
        MessageButtons::YesNo);
    if (answer != MessageAnswer::Yes) {
        return;
    }
    AppState& app = App();
    if ((windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) ==
        0) {
        const double dpi = logicalDpi();
        app.MainPlacement.left = static_cast<std::int16_t>(PixelsToTwips(pos().x(), dpi));
        app.MainPlacement.top = static_cast<std::int16_t>(PixelsToTwips(pos().y(), dpi));
    }
    WriteDefaultSettingsFile();
}

void MainWindow::setRemoteChecked(bool checked) { m_cRM->setChecked(checked); }

void MainWindow::setCaption(const QString& title) { setWindowTitle(title); }

void MainWindow::closeSerialSetup()
{
    if (m_comset) {
        m_comset->close();
    }
}

void MainWindow::cRM_MouseUp()
{
    BeginBusy();
    if (m_cRM->isChecked()) {
        ConnectInstrument();
        ReadAllFromInstrument();
        RefreshMainWindow();
    } else {
        GoLocal();
    }
    EndBusy();
}

void MainWindow::Command3_Click()
{
    if (App().Connected != 1) {
        ShowHint(QStringLiteral("Not connected - RM ist off"));
        return;
    }
    BeginBusy();
    ReadAllFromInstrument();
    RefreshMainWindow();
    EndBusy();
}

void MainWindow::Command4_Click()
{
    if (App().Connected != 1) {
        ShowHint(QStringLiteral("Not connected - RM ist off"));
        return;
    }
    SendAllToInstrument();
    BeginBusy();
    ReadAllFromInstrument();
    RefreshMainWindow();
    EndBusy();
}

void MainWindow::mnucom_Click()
{
    if (m_comset) {
        m_comset->raise();
        m_comset->activateWindow();
        return;
    }
    m_comset = new SerialSetupDialog(this);
    m_comset->show();
}

void MainWindow::mnuexit_Click() { close(); }
