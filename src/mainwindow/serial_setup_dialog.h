// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;

// "Serial port setup": choose port and rate and connect, or search the ports.
class SerialSetupDialog final : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kPortCount = 4;
    static constexpr int kDeviceFieldChars = 26;
    static inline const QList<int> kBaudRates = {4800, 9600, 19200, 38400, 115200};

    explicit SerialSetupDialog(QWidget* parent = nullptr);

    QButtonGroup* portGroup() const { return m_port; }
    QButtonGroup* baudGroup() const { return m_baud; }
    // The device field of Com<port>, 1..4.
    QComboBox* portDevice(int port) const;
    QCheckBox* fastReadsBox() const { return m_fastReads; }

    void cbok_Click();
    void cbabbruch_Click();
    void Command1_Click();

    // Closes now, or as soon as the connection attempt in progress has ended.
    void closeWhenIdle();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    // Says beside the port's device when this machine does not have it.
    void markMissingDevice(int port);
    // The devices in the fields become the ports' devices for the rest of the run.
    void applyDevices();
    // The faster reads as the box says, for the run and kept for the user.
    void applyFastReads();

    // While "&Ok" or "Autosearch" connects, the dialog stays: its handler is still running.
    bool m_connecting = false;
    bool m_closePending = false;

    QButtonGroup* m_port = nullptr;
    QButtonGroup* m_baud = nullptr;
    QCheckBox* m_fastReads = nullptr;
};
