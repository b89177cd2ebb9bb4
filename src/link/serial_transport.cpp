// SPDX-License-Identifier: MIT
#include "link/serial_transport.h"

#include "core/app_state.h"
#include "core/busy.h"
#include "core/dialogs.h"
#include "core/main_view.h"
#include "core/numbers.h"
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
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace {
constexpr std::chrono::milliseconds kWritePoll{20};
// While a reply is awaited the windows repaint and the timers tick this often.
constexpr std::chrono::milliseconds kReplyPoll{10};
constexpr std::int32_t kPausePrecisionMs = 1;
// A line that takes no byte for this long is stuck (hardware handshake, dead adapter).
constexpr std::chrono::milliseconds kWriteStallTimeout{5000};

QString g_settingsText = SettingsTextFor(19200);
QString g_device;
// The port opened but refused the settings text: its own error may say nothing about it.
bool g_settingsRefused = false;

enum class SendKind
{
    Command,
    Setting,
    NoPause,
    Paced
};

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

void Send(SendKind kind)
{
    AppState& app = App();
    app.ErrorReported = 0;
    QSerialPort& port = Com();
    if (!port.isOpen()) {
        return;
    }
    if (kind != SendKind::Paced) {
        const qsizetype comma = app.CommandText.indexOf(u',');
        if (comma >= 0) {
            app.CommandText[comma] = u'.';
        }
    }
    app.SerialErrorText = kSendErrorText + app.CommandText + QStringLiteral(" )");
    // Commands written before this one are not discarded: they still have to reach the
    // instrument (a memory send queues thousands of them without a pause).
    if (kind != SendKind::Command || !app.CommandText.contains(kTerminator)) {
        app.CommandText += kTerminator;
    }
    port.clear(QSerialPort::Input);
    const QByteArray bytes = app.CommandText.toLatin1();
    // A write that fails or stalls means the device is gone: one box, and the link is down.
    if (kind == SendKind::Paced) {
        for (const char c : bytes) {
            if (!WriteToLine(QByteArray(1, c))) {
                ReportSerialError();
                return;
            }
            PauseMs(app.SendDelayMs);
        }
        return;
    }
    if (!WriteToLine(bytes)) {
        ReportSerialError();
        return;
    }
    if (kind != SendKind::NoPause) {
        PauseMs(app.SendDelayMs);
    }
}
} // namespace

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
    return PortDevice(portNumber, platform, chosen,
                      platform == Platform::Windows ? QStringList() : FoundSerialDevices());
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
    QSerialPort& port = Com();
    port.clearError();
    g_settingsRefused = false;
    g_device = ResolvePortDevice(App().PortNumber);
    port.setPortName(g_device);
    if (!port.open(QIODevice::ReadWrite)) {
        return false;
    }
    if (!ApplySettings(port, g_settingsText)) {
        g_settingsRefused = true;
        port.close();
        return false;
    }
    return true;
}

void CloseComPort()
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

void SendCommand()
{
    Send(SendKind::Command);
}
void SendSetting()
{
    Send(SendKind::Setting);
}
void SendSettingNoPause()
{
    Send(SendKind::NoPause);
}
void SendPaced()
{
    Send(SendKind::Paced);
}

void QueryInstrument()
{
    AppState& app = App();
    if (app.Connected == 0) {
        return;
    }
    SendCommand();
    if (app.ErrorReported == 1) {
        return;
    }
    app.SerialErrorText = kReadErrorText + app.CommandText + QStringLiteral(" )");
    app.ErrorReported = 0;
    QSerialPort& port = Com();
    if (!port.isOpen()) {
        ReportSerialError();
        return;
    }
    app.ReplyText.clear();
    const qint64 timeout = app.ReplyCharTimeout.count();
    const qint64 deadline = app.ReplyDeadline.count();
    QElapsedTimer whole;
    whole.start();
    for (;;) {
        app.WaitStart = static_cast<float>(QTime::currentTime().msecsSinceStartOfDay()) / 1000.0F;
        QElapsedTimer waited;
        waited.start();
        // An instrument that sends a byte now and then but never the terminator would
        // otherwise hold the program for the time-out of every character.
        if (whole.elapsed() > deadline) {
            ReportSerialError();
            return;
        }
        while (port.bytesAvailable() == 0) {
            if (waited.elapsed() > timeout || whole.elapsed() > deadline || !port.isOpen() ||
                port.error() == QSerialPort::ResourceError) {
                ReportSerialError();
                return;
            }
            const qint64 left = std::min(timeout - waited.elapsed(), deadline - whole.elapsed());
            if (!port.waitForReadyRead(
                    static_cast<int>(std::clamp<qint64>(left + 1, 1, kReplyPoll.count())))) {
                // A slow reply: the windows repaint and the timers run meanwhile; the
                // user's input stays queued until the reply is complete.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
        }
        const QString c = ReadReplyChar();
        if (c == QChar(kTerminator)) {
            return;
        }
        // The line feed of an instrument that ends its replies with CR LF arrives after the
        // next command cleared the buffer: it belongs to the reply before.
        if (c == QChar(kLineFeed) && app.ReplyText.isEmpty()) {
            continue;
        }
        app.ReplyText += c;
        if (app.ReplyText.size() >= kMaxReplyLength) {
            ReportSerialError();
            return;
        }
    }
}

QString ReadReplyChar()
{
    char c = 0;
    if (Com().read(&c, 1) != 1) {
        return {};
    }
    return QString(QChar(static_cast<uchar>(c)));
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
