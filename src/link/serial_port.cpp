// SPDX-License-Identifier: MIT
#include "link/serial_port.h"

#include "link/port_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace {
constexpr std::chrono::milliseconds kWritePoll{20};
// A line that takes no byte for this long is stuck (hardware handshake, dead adapter).
constexpr std::chrono::milliseconds kWriteStallTimeout{5000};

bool ApplySettings(QSerialPort& port, const QString& text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 4) {
        return false;
    }
    bool ok = false;
    const qint32 rate = parts[0].trimmed().toInt(&ok);
    if (!ok || rate <= 0) {
        return false;
    }
    QSerialPort::Parity parity = QSerialPort::NoParity;
    const QString p = parts[1].trimmed().toUpper();
    if (p == u"E") {
        parity = QSerialPort::EvenParity;
    } else if (p == u"O") {
        parity = QSerialPort::OddParity;
    } else if (p != u"N") {
        return false;
    }
    const int bits = parts[2].trimmed().toInt();
    const int stop = parts[3].trimmed().toInt();
    if (bits < 5 || bits > 8 || (stop != 1 && stop != 2)) {
        return false;
    }
    return port.setBaudRate(rate) && port.setParity(parity) &&
           port.setDataBits(static_cast<QSerialPort::DataBits>(bits)) &&
           port.setStopBits(stop == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop) &&
           port.setFlowControl(QSerialPort::NoFlowControl);
}

// Hands bytes to the line. On Unix they go to the device directly: QSerialPort takes a
// full driver buffer (EAGAIN) for a vanished device and drops what it had queued, which
// a memory send of thousands of commands runs into. While the buffer is full the window
// keeps repainting, but no user input runs in the middle of a command.
bool WriteToLine(QSerialPort& port, const QByteArray& bytes)
{
#ifdef Q_OS_UNIX
    const int fd = static_cast<int>(port.handle());
    QElapsedTimer waited;
    waited.start();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
            waited.restart();
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        }
        if (waited.elapsed() > kWriteStallTimeout.count()) {
            return false;
        }
        pollfd ready{fd, POLLOUT, 0};
        ::poll(&ready, 1, static_cast<int>(kWritePoll.count()));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return true;
#else
    const bool ok = port.write(bytes) == bytes.size();
    port.flush();
    return ok;
#endif
}

// Why the device refused, where the port only says "permission": another program holds it
// (its lock file, or the device opened for one program only), or this user may not open it.
enum class Refusal
{
    None,
    InUse,
    Permission
};

Refusal RefusalCause(const QSerialPort& port, const QString& device, QString* reason)
{
    if (port.error() != QSerialPort::PermissionError) {
        return Refusal::None;
    }
    if (const std::optional<PortLock> lock = PortLockHolder(device)) {
        *reason = QStringLiteral("in use by another program (lock file %1, process %2%3)")
                      .arg(QDir::toNativeSeparators(lock->path))
                      .arg(lock->pid)
                      .arg(lock->program.isEmpty() ? QString() : u' ' + lock->program);
        return Refusal::InUse;
    }
#ifdef Q_OS_UNIX
    // What the system says to this user, root included, beside the port's own word.
    const QByteArray path = QFile::encodeName(device);
    if (::access(path.constData(), R_OK | W_OK) != 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return Refusal::Permission;
    }
    *reason = QStringLiteral("in use by another program (") + port.errorString() + u')';
    return Refusal::InUse;
#else
    *reason = port.errorString();
    return Refusal::Permission;
#endif
}
} // namespace

QSerialPort& SerialLinkPort::port() const
{
    if (m_port.isNull()) {
        m_port = new QSerialPort(QCoreApplication::instance());
        m_port->setObjectName(QStringLiteral("Com"));
    }
    return *m_port;
}

LinkPort::Opened SerialLinkPort::open(const QString& device, const QString& settings)
{
    QSerialPort& serial = port();
    m_inputRead = m_inputEnd = 0;
    serial.setPortName(device);
    if (!serial.open(QIODevice::ReadWrite)) {
        return Opened::No;
    }
    if (!ApplySettings(serial, settings)) {
        serial.close();
        return Opened::SettingsRefused;
    }
    return Opened::Yes;
}

void SerialLinkPort::close()
{
    QSerialPort& serial = port();
    if (!serial.isOpen()) {
        return;
    }
    QElapsedTimer timer;
    timer.start();
    while (serial.bytesToWrite() > 0 && timer.elapsed() < kDrainTimeout.count() &&
           serial.error() == QSerialPort::NoError) {
        serial.waitForBytesWritten(static_cast<int>(kDrainTimeout.count() - timer.elapsed()));
    }
    m_inputRead = m_inputEnd = 0;
    serial.close();
}

bool SerialLinkPort::isOpen() const
{
    return port().isOpen();
}

bool SerialLinkPort::failed() const
{
    return port().error() == QSerialPort::ResourceError;
}

void SerialLinkPort::clearInput()
{
    m_inputRead = m_inputEnd = 0;
    port().clear(QSerialPort::Input);
}

bool SerialLinkPort::write(const QByteArray& bytes)
{
    return WriteToLine(port(), bytes);
}

bool SerialLinkPort::hasInput() const
{
    return m_inputRead < m_inputEnd || port().bytesAvailable() > 0;
}

bool SerialLinkPort::waitForInput(std::chrono::milliseconds wait)
{
    QSerialPort& serial = port();
#ifdef Q_OS_UNIX
    // A reply comes a character at a time: a poll and a read on the device cost a fraction
    // of the port's own wait and buffering, which a busy machine makes the next query wait
    // for. Only while the port's buffer is empty, so that these bytes are older than any the
    // event loop puts there; a device that hangs up or fails is left to the port, which
    // reports it as always.
    if (serial.isOpen() && serial.bytesAvailable() == 0 && m_inputRead == m_inputEnd) {
        const int fd = static_cast<int>(serial.handle());
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(wait.count()));
        if (polled == 0) {
            return false;
        }
        if (polled == 1 && ready.revents == POLLIN) {
            const ssize_t n = ::read(fd, m_input.data(), m_input.size());
            if (n > 0) {
                m_inputRead = 0;
                m_inputEnd = static_cast<std::size_t>(n);
                return true;
            }
        }
        return serial.waitForReadyRead(static_cast<int>(wait.count()));
    }
#endif
    return serial.waitForReadyRead(static_cast<int>(wait.count()));
}

std::optional<char> SerialLinkPort::readByte()
{
    if (m_inputRead < m_inputEnd) {
        return m_input.at(m_inputRead++);
    }
    char c = 0;
    if (port().read(&c, 1) != 1) {
        return std::nullopt;
    }
    return c;
}

qint64 SerialLinkPort::queuedBytes() const
{
    QSerialPort& serial = port();
    qint64 queued = serial.bytesToWrite();
#ifdef Q_OS_UNIX
    int driver = 0;
    if (serial.isOpen() && ::ioctl(static_cast<int>(serial.handle()), TIOCOUTQ, &driver) == 0) {
        queued += driver;
    }
#endif
    return queued;
}

qint64 SerialLinkPort::bytesToWrite() const
{
    return port().bytesToWrite();
}

void SerialLinkPort::waitForBytesWritten(std::chrono::milliseconds wait)
{
    port().waitForBytesWritten(static_cast<int>(wait.count()));
}

bool SerialLinkPort::applySettings(const QString& text)
{
    return ApplySettings(port(), text);
}

void SerialLinkPort::clearError()
{
    port().clearError();
}

bool SerialLinkPort::reportsError() const
{
    return port().error() != QSerialPort::NoError;
}

SerialLinkPort::Failure SerialLinkPort::openFailure(const QString& device, const QString& settings,
                                                    bool refused) const
{
    const QSerialPort& serial = port();
    const bool portSaid = serial.error() != QSerialPort::NoError && !serial.errorString().isEmpty();
    if (refused) {
        QString reason = QStringLiteral("the device does not take the settings ") + settings;
        return {portSaid ? reason + QStringLiteral(" (") + serial.errorString() + u')' : reason};
    }
    QString reason;
    const Refusal refusal = RefusalCause(serial, device, &reason);
    if (refusal != Refusal::None) {
        return {reason, refusal == Refusal::Permission};
    }
    return {portSaid ? serial.errorString() : QStringLiteral("the system gave no reason")};
}
