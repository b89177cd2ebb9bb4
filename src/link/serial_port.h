// SPDX-License-Identifier: MIT
#pragma once

#include "link/link_port.h"

#include <QPointer>

#include <array>

class QSerialPort;

// Before the port closes, what is still queued gets this long to reach the line.
inline constexpr std::chrono::milliseconds kDrainTimeout{2000};

// The program's one serial port as the link uses it. Only the link reaches it: the rest of
// the program asks the link (link/serial_transport.h).
class SerialLinkPort final : public LinkPort
{
public:
    SerialLinkPort() = default;

    Opened open(const QString& device, const QString& settings) override;
    void close() override;
    bool isOpen() const override;
    bool failed() const override;
    void clearInput() override;
    bool write(const QByteArray& bytes) override;
    bool hasInput() const override;
    bool waitForInput(std::chrono::milliseconds wait) override;
    std::optional<char> readByte() override;
    qint64 queuedBytes() const override;
    qint64 bytesToWrite() const override;
    void waitForBytesWritten(std::chrono::milliseconds wait) override;

    // Applies a settings text such as "19200,N,8,2" to the open port.
    bool applySettings(const QString& text);
    void clearError();
    // Whether the port holds an error of any kind since it was last cleared.
    bool reportsError() const;

    struct Failure
    {
        QString reason;
        bool permission = false; // this user may not open the device
    };
    // Why opening `device` failed, in the system's words where it gave any; `refused` when
    // the device opened but did not take `settings`.
    Failure openFailure(const QString& device, const QString& settings, bool refused) const;

private:
    // Made on first use, a child of the application.
    QSerialPort& port() const;
    mutable QPointer<QSerialPort> m_port;
    // Bytes read from the device directly, older than any in the port's own buffer: those
    // from m_inputRead up to m_inputEnd are still to be taken.
    std::array<char, 256> m_input{};
    std::size_t m_inputRead = 0;
    std::size_t m_inputEnd = 0;
};
