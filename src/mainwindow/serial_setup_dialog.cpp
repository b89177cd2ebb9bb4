// SPDX-License-Identifier: MIT
#include "mainwindow/serial_setup_dialog.h"

#include "core/app_state.h"
#include "core/busy.h"
#include "core/hint_line.h"
#include "core/operation.h"
#include "link/discovery.h"
#include "link/link_port.h"
#include "link/port_names.h"
#include "link/serial_transport.h"
#include "storage/user_options.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

// Gives each of the four ports a device, lets the user pick port and rate, and then connects or
// searches. The constructor builds the widgets and ends in Form_Load, which fills them from the
// application state; only Ok and Autosearch carry the fields back, through applyDevices and
// applyFastReads. Both handlers hold an InstrumentOperation and set m_connecting while they work,
// during which closeEvent refuses to close. Device fields and their marks are found again by
// object name, so the numbers in those names, the button ids and the port numbers must stay the
// same.
SerialSetupDialog::SerialSetupDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("comset"));
    setWindowTitle(QStringLiteral("Serial port setup"));
    // An accepted close also deletes the dialog, so a pointer kept elsewhere dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    auto* frame1 = new QGroupBox(QStringLiteral("Port:"), this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    auto* portLayout = new QGridLayout(frame1);
    m_port = new QButtonGroup(this);
    m_port->setObjectName(QStringLiteral("port"));
    // Asked once and shared by the four fields: a device plugged in later has to be typed.
    const QStringList found = FoundSerialDevices();
    for (int i = 1; i <= kPortCount; ++i) {
        auto* option = new QRadioButton(QStringLiteral("Com%1").arg(i), frame1);
        option->setObjectName(QStringLiteral("port%1").arg(i));
        // Any device name reaches the port: the list offers those found, the field takes
        // any other ("COM7", "/dev/cu.usbserial-1420").
        auto* device = new QComboBox(frame1);
        device->setObjectName(QStringLiteral("portDevice%1").arg(i));
        device->setEditable(true);
        device->setInsertPolicy(QComboBox::NoInsert);
        // Wide enough for a whole USB adapter's name, "/dev/cu.usbserial-A10K1234".
        device->setMinimumContentsLength(kDeviceFieldChars);
        device->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        device->addItems(found);
        // No completion into the field: "COM1" typed must not become a listed "COM12".
        device->setCompleter(nullptr);
        device->setToolTip(QStringLiteral("The device of Com%1").arg(i));
        auto* missing = new QLabel(frame1);
        missing->setObjectName(QStringLiteral("portMissing%1").arg(i));
        missing->setEnabled(false);
        // The id is the port number itself, so checkedId() needs no conversion; only the grid row
        // counts from 0.
        m_port->addButton(option, i);
        portLayout->addWidget(option, i - 1, 0);
        portLayout->addWidget(device, i - 1, 1);
        portLayout->addWidget(missing, i - 1, 2);
        // Connected last: filling the list already changes the current text, and markMissingDevice
        // needs the label and the radio button to exist.
        connect(device, &QComboBox::currentTextChanged, this, [this, i] { markMissingDevice(i); });
    }

    auto* frame2 = new QGroupBox(QStringLiteral("Baudrate:"), this);
    frame2->setObjectName(QStringLiteral("Frame2"));
    auto* baudLayout = new QVBoxLayout(frame2);
    m_baud = new QButtonGroup(this);
    m_baud->setObjectName(QStringLiteral("baud"));
    for (int i = 0; i < kBaudRates.size(); ++i) {
        auto* option = new QRadioButton(QString::number(kBaudRates[i]), frame2);
        option->setObjectName(QStringLiteral("baud%1").arg(i + 1));
        // Ids count from 1 and the list from 0: 9600 at index 1 gets id 2.
        m_baud->addButton(option, i + 1);
        baudLayout->addWidget(option);
    }

    auto* cbok = new QPushButton(QStringLiteral("&Ok"), this);
    cbok->setObjectName(QStringLiteral("cbok"));
    cbok->setDefault(true);
    auto* cbabbruch = new QPushButton(QStringLiteral("E&xit"), this);
    cbabbruch->setObjectName(QStringLiteral("cbabbruch"));
    auto* command1 = new QPushButton(QStringLiteral("Autosearch"), this);
    command1->setObjectName(QStringLiteral("Command1"));
    command1->setToolTip(QStringLiteral("Search the connected analyser"));
    auto* label1 =
        new QLabel(QStringLiteral("Set TG5740-x to: No parity; 8 Bit; 2 stop bits"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setWordWrap(true);
    m_fastReads = new QCheckBox(
        QStringLiteral("Faster reads: the next question as soon as the answer is in"), this);
    m_fastReads->setObjectName(QStringLiteral("fastReads"));
    m_fastReads->setToolTip(QStringLiteral(
        "Reads of the memories and of the state skip the pause after each question"));

    auto* frames = new QHBoxLayout;
    frames->addWidget(frame1, 1);
    frames->addWidget(frame2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cbok);
    buttons->addWidget(cbabbruch);
    buttons->addStretch(1);
    buttons->addWidget(command1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(frames);
    layout->addWidget(label1);
    layout->addWidget(m_fastReads);
    layout->addLayout(buttons);

    connect(cbok, &QPushButton::clicked, this, &SerialSetupDialog::cbok_Click);
    connect(cbabbruch, &QPushButton::clicked, this, &SerialSetupDialog::cbabbruch_Click);
    connect(command1, &QPushButton::clicked, this, &SerialSetupDialog::Command1_Click);

    Form_Load();
}

void SerialSetupDialog::Form_Load()
{
    const AppState& app = App();
    for (int i = 1; i <= kPortCount; ++i) {
        portDevice(i)->setEditText(ResolvePortDevice(i));
        // Called directly as well, because setEditText signals nothing when the field already
        // holds that text.
        markMissingDevice(i);
    }
    // A port number without a button leaves all four unchecked; Ok then keeps the number as it is.
    if (QAbstractButton* option = m_port->button(app.PortNumber)) {
        option->setChecked(true);
    }
    // 19200 is found at index 2 and checks button 3; a rate outside the list gives -1 and checks
    // none.
    const qsizetype baudIndex = kBaudRates.indexOf(app.BaudRate);
    if (baudIndex >= 0) {
        m_baud->button(static_cast<int>(baudIndex) + 1)->setChecked(true);
    }
    m_fastReads->setChecked(app.FastReads);
}

void SerialSetupDialog::cbok_Click()
{
    {
        const InstrumentOperation operation;
        // Refused when no operation can start: the dialog stays open and nothing in it has been
        // applied.
        if (!operation.started()) {
            return;
        }
        // Set back when the block ends, on whichever way out, so the close() below it is not
        // refused.
        const QScopedValueRollback connecting(m_connecting, true);
        AppState& app = App();
        // The old connection is given up before the devices, the rate and the port number that
        // belong to it are changed.
        if (Port().isOpen() && app.Connected == 1) {
            GoLocal();
            app.Connected = 0;
        }
        applyDevices();
        applyFastReads();
        const BusyPointer busy;
        // No checked button gives -1 and keeps the rate; id 3 takes kBaudRates[2], 19200.
        if (const int baud = m_baud->checkedId(); baud >= 1) {
            app.BaudRate = kBaudRates[baud - 1];
        }
        if (const int port = m_port->checkedId(); port >= 1) {
            app.PortNumber = static_cast<std::int16_t>(port);
        }
        ConnectInstrument();
    }
    // Outside the block on purpose: inside it m_connecting is still true and closeEvent would
    // ignore the request. The dialog closes whether or not the connection came about.
    close();
}

void SerialSetupDialog::cbabbruch_Click()
{
    close();
}

// Unlike Ok, this applies neither the checked port nor the checked rate, and the dialog stays open
// unless closeWhenIdle asked for the close meanwhile.
void SerialSetupDialog::Command1_Click()
{
    {
        const InstrumentOperation operation;
        if (!operation.started()) {
            return;
        }
        const QScopedValueRollback connecting(m_connecting, true);
        applyDevices();
        applyFastReads();
        SearchInstrument();
    }
    if (m_closePending) {
        close();
    }
}

void SerialSetupDialog::closeWhenIdle()
{
    if (m_connecting) {
        // Only remembered here; Command1_Click looks at it once its block has ended, and
        // cbok_Click closes in any case.
        m_closePending = true;
    } else {
        close();
    }
}

void SerialSetupDialog::closeEvent(QCloseEvent* event)
{
    // Closing now would delete the dialog under the handler that is still running. A close refused
    // here is forgotten, unlike one asked for through closeWhenIdle.
    if (m_connecting) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Returns null for a number outside 1..kPortCount, and the callers use the result unchecked.
QComboBox* SerialSetupDialog::portDevice(int port) const
{
    return findChild<QComboBox*>(QStringLiteral("portDevice%1").arg(port));
}

void SerialSetupDialog::markMissingDevice(int port)
{
    auto* missing = findChild<QLabel*>(QStringLiteral("portMissing%1").arg(port));
    // The same conversion as in applyDevices, so the mark speaks of the name that would be
    // applied.
    const QString device = DeviceName(portDevice(port)->currentText(), CurrentPlatform());
    missing->setText(device.isEmpty() || DevicePresent(device) ? QString()
                                                               : QStringLiteral("(not present)"));
    // Trimming drops the space left when there is no mark, and leaves no tool tip at all for an
    // empty field.
    m_port->button(port)->setToolTip((device + u' ' + missing->text()).trimmed());
}

void SerialSetupDialog::applyDevices()
{
    for (int i = 1; i <= kPortCount; ++i) {
        const QString device = DeviceName(portDevice(i)->currentText(), CurrentPlatform());
        // An emptied field gives the port its own device back.
        if (device != ResolvePortDevice(i)) {
            ChoosePortDevice(i, device);
        }
    }
}

void SerialSetupDialog::applyFastReads()
{
    AppState& app = App();
    const bool on = m_fastReads->isChecked();
    // Both are compared: after a failed write the run's value already matches but the stored one
    // does not, so the next Ok tries the write again.
    if (on == app.FastReads && on == StoredFastReads()) {
        return;
    }
    app.FastReads = on;
    if (!StoreFastReads(on)) {
        // The choice holds for the run all the same.
        ShowHint(QStringLiteral("Faster reads not kept: the user's settings could not be written"));
    }
}
