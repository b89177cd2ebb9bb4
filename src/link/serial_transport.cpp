// SPDX-License-Identifier: MIT
#include "link/serial_transport.h"

#include "core/app_state.h"
#include "core/busy.h"
#include "core/dialogs.h"
#include "core/main_view.h"
#include "core/numbers.h"
#include "link/link_port.h"
#include "link/port_lock.h"
#include "link/port_names.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QTime>
#include <QTimer>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace {
constexpr std::chrono::milliseconds kWritePoll{20};
constexpr std::int32_t kPausePrecisionMs = 1;
// A line that takes no byte for this long is stuck (hardware handshake, dead adapter).
constexpr std::chrono::milliseconds kWriteStallTimeout{5000};

QString g_settingsText = SettingsTextFor(19200);
QString g_device;
// The port opened but refused the settings text: its own error may say nothing about it.
bool g_settingsRefused = false;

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
bool WriteToLine(const QByteArray& bytes)
{
    QSerialPort& port = Com();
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

// The serial port as the link uses it.
class SerialLinkPort final : public LinkPort
{
public:
    Opened open(const QString& device, const QString& settings) override
    {
        QSerialPort& port = Com();
        port.setPortName(device);
        if (!port.open(QIODevice::ReadWrite)) {
            return Opened::No;
        }
        if (!ApplySettings(port, settings)) {
            port.close();
            return Opened::SettingsRefused;
        }
        return Opened::Yes;
    }
    void close() override
    {
        QSerialPort& port = Com();
        if (!port.isOpen()) {
            return;
        }
        QElapsedTimer timer;
        timer.start();
        while (port.bytesToWrite() > 0 && timer.elapsed() < kDrainTimeout.count() &&
               port.error() == QSerialPort::NoError) {
            port.waitForBytesWritten(static_cast<int>(kDrainTimeout.count() - timer.elapsed()));
        }
        port.close();
    }
    bool isOpen() const override { return Com().isOpen(); }
    bool failed() const override { return Com().error() == QSerialPort::ResourceError; }
    void clearInput() override { Com().clear(QSerialPort::Input); }
    bool write(const QByteArray& bytes) override { return WriteToLine(bytes); }
    bool hasInput() const override { return Com().bytesAvailable() > 0; }
    bool waitForInput(std::chrono::milliseconds wait) override
    {
        return Com().waitForReadyRead(static_cast<int>(wait.count()));
    }
    std::optional<char> readByte() override
    {
        char c = 0;
        if (Com().read(&c, 1) != 1) {
            return std::nullopt;
        }
        return c;
    }
    qint64 queuedBytes() const override
    {
        QSerialPort& port = Com();
        qint64 queued = port.bytesToWrite();
#ifdef Q_OS_UNIX
        int driver = 0;
        if (port.isOpen() && ::ioctl(static_cast<int>(port.handle()), TIOCOUTQ, &driver) == 0) {
            queued += driver;
        }
#endif
        return queued;
    }
    qint64 bytesToWrite() const override
    {
        return Com().bytesToWrite();
    }
    void waitForBytesWritten(std::chrono::milliseconds wait) override
    {
        Com().waitForBytesWritten(static_cast<int>(wait.count()));
    }
};

LinkPort* g_port = nullptr;
} // namespace

LinkPort& Port()
{
    static SerialLinkPort serial;
    return g_port != nullptr ? *g_port : serial;
}

void UsePort(LinkPort* port)
{
    g_port = port;
}

QSerialPort& Com()
{
    static QSerialPort* port = [] {
        auto* p = new QSerialPort(QCoreApplication::instance());
        p->setObjectName(QStringLiteral("Com"));
        return p;
    }();
    return *port;
}

QString ResolvePortDevice(int portNumber)
{
    const Platform platform = CurrentPlatform();
    const QString chosen = qEnvironmentVariable(PortVariable(portNumber).constData());
    // The list of devices found counts only for a port without a chosen device; reading
    // /dev for it would cost every command of the tool the time of a folder listing.
    const bool listed = platform != Platform::Windows && DeviceName(chosen, platform).isEmpty();
    return PortDevice(portNumber, platform, chosen, listed ? FoundSerialDevices() : QStringList());
}

bool DevicePresent(const QString& device)
{
    if (CurrentPlatform() == Platform::Windows) {
        return FoundSerialDevices().contains(DeviceName(device, Platform::Windows),
                                             Qt::CaseInsensitive);
    }
    return QFileInfo::exists(device);
}

QString SettingsTextFor(std::int32_t baudRate)
{
    return QString::number(baudRate) + QStringLiteral(",N,8,2");
}

QString ComSettings()
{
    return g_settingsText;
}

bool SetComSettings(const QString& text)
{
    g_settingsText = text;
    QSerialPort& port = Com();
    return !port.isOpen() || ApplySettings(port, text);
}

QString ComDevice()
{
    return g_device;
}

namespace {
// Why the device refused, where the port only says "permission": another program holds it
// (its lock file, or the device opened for one program only), or this user may not open it.
enum class Refusal
{
    None,
    InUse,
    Permission
};

Refusal RefusalCause(QString* reason)
{
    QSerialPort& port = Com();
    if (g_settingsRefused || port.error() != QSerialPort::PermissionError) {
        return Refusal::None;
    }
    if (const std::optional<PortLock> lock = PortLockHolder(g_device)) {
        *reason = QStringLiteral("in use by another program (lock file %1, process %2%3)")
                      .arg(QDir::toNativeSeparators(lock->path))
                      .arg(lock->pid)
                      .arg(lock->program.isEmpty() ? QString() : u' ' + lock->program);
        return Refusal::InUse;
    }
#ifdef Q_OS_UNIX
    // What the system says to this user, root included, beside the port's own word.
    const QByteArray path = QFile::encodeName(g_device);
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

QString OpenFailureReason()
{
    QSerialPort& port = Com();
    const bool portSaid = port.error() != QSerialPort::NoError && !port.errorString().isEmpty();
    if (g_settingsRefused) {
        QString reason = QStringLiteral("the device does not take the settings ") + g_settingsText;
        return portSaid ? reason + QStringLiteral(" (") + port.errorString() + u')' : reason;
    }
    QString refusal;
    if (RefusalCause(&refusal) != Refusal::None) {
        return refusal;
    }
    return portSaid ? port.errorString() : QStringLiteral("the system gave no reason");
}

QString OpenFailureDetail()
{
    // The whole path: QSerialPort's name leaves out "/dev/", which makes /dev/null "null".
    QString detail =
        QDir::toNativeSeparators(g_device) + QStringLiteral(": ") + OpenFailureReason();
#ifdef Q_OS_LINUX
    QString unused;
    if (RefusalCause(&unused) == Refusal::Permission) {
        detail += QStringLiteral("\nYour user needs access to this device (usually the "
                                 "\"dialout\" group).");
    }
#endif
    return detail;
}

bool OpenComPort()
{
    Com().clearError();
    g_settingsRefused = false;
    g_device = ResolvePortDevice(App().PortNumber);
    const LinkPort::Opened opened = Port().open(g_device, g_settingsText);
    g_settingsRefused = opened == LinkPort::Opened::SettingsRefused;
    return opened == LinkPort::Opened::Yes;
}

void CloseComPort()
{
    Port().close();
}

bool OpenSerialPort()
{
    AppState& app = App();
    app.ErrorReported = 0;
    app.SerialErrorText = kOpenErrorText;
    CloseComPort();
    const bool ok = SetComSettings(SettingsTextFor(app.BaudRate)) && OpenComPort();
    if (!ok) {
        app.SerialErrorText += u'\n' + OpenFailureDetail();
        ReportSerialError();
        app.Connected = 0;
        return false;
    }
    app.Connected = 1;
    return true;
}

QString ReadReplyChar()
{
    const std::optional<char> c = Port().readByte();
    if (!c) {
        return {};
    }
    return QString(QChar(static_cast<uchar>(*c)));
}

QTimer& Timer2()
{
    static QTimer* timer = [] {
        auto* t = new QTimer(QCoreApplication::instance());
        t->setObjectName(QStringLiteral("Timer2"));
        t->setSingleShot(true);
        t->setInterval(1);
        t->setTimerType(Qt::PreciseTimer);
        QObject::connect(t, &QTimer::timeout, t, &Timer2_Timer);
        return t;
    }();
    return *timer;
}

void Timer2_Timer()
{
    App().DelayElapsed = true;
    Timer2().stop();
}

void PauseMs(std::int32_t& ms)
{
    if (ms < 0) {
        ms = kPauseMinMs;
    } else if (ms > kPauseMaxMs) {
        ms = kPauseMaxMs;
    }
    AppState& app = App();
    if (app.DelayBusy) {
        return;
    }
    app.DelayBusy = true;
    app.DelayElapsed = false;
    QElapsedTimer elapsed;
    elapsed.start();
    // The event loop's timers may fire a millisecond late, which a memory read pays for
    // thousands of times: the timer ends the bulk of the pause and the last part is waited
    // out here, still letting window events through.
    Timer2().setInterval(std::max(ms - kPausePrecisionMs, 0));
    Timer2().start();
    while (!app.DelayElapsed) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const qint64 wanted = static_cast<qint64>(ms) * 1'000'000;
    while (elapsed.nsecsElapsed() < wanted) {
        QCoreApplication::processEvents();
    }
    app.DelayBusy = false;
}

void ReportSerialError()
{
    AppState& app = App();
    if (app.ErrorReported == 1) {
        return;
    }
    EndBusy();
    Dialogs().message(app.SerialErrorText, kSerialErrorTitle, MessageButtons::Ok);
    app.Connected = 0;
    View().setRemoteChecked(false);
    View().setCaption(OfflineTitle());
    app.ErrorReported = 1;
}
