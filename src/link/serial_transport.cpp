// SPDX-License-Identifier: MIT
#include "link/serial_transport.h"

#include "core/app_state.h"
#include "core/busy.h"
#include "core/dialogs.h"
#include "core/main_view.h"
#include "link/link_port.h"
#include "link/port_names.h"
#include "link/serial_port.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

namespace {
constexpr std::int32_t kPausePrecisionMs = 1;

// The one link to the instrument: the port it talks through (the serial port, or a stand-in
// put in its place), the settings text it opens the port with and the device it opened.
class Link final
{
public:
    LinkPort& port() { return m_standIn != nullptr ? *m_standIn : m_serial; }
    void usePort(LinkPort* port) { m_standIn = port; }

    const QString& settings() const { return m_settings; }
    bool setSettings(const QString& text)
    {
        m_settings = text;
        return !m_serial.isOpen() || m_serial.applySettings(text);
    }
    const QString& device() const { return m_device; }

    bool open(const QString& device)
    {
        m_serial.clearError();
        m_settingsRefused = false;
        m_device = device;
        const LinkPort::Opened opened = port().open(m_device, m_settings);
        m_settingsRefused = opened == LinkPort::Opened::SettingsRefused;
        return opened == LinkPort::Opened::Yes;
    }
    void close() { port().close(); }

    // A stand-in says nothing about why it did not open.
    SerialLinkPort::Failure openFailure() const
    {
        if (m_standIn != nullptr && !m_settingsRefused) {
            return {QStringLiteral("the system gave no reason")};
        }
        return m_serial.openFailure(m_device, m_settings, m_settingsRefused);
    }
    bool reportsError() const { return m_standIn == nullptr && m_serial.reportsError(); }

private:
    SerialLinkPort m_serial;
    LinkPort* m_standIn = nullptr;
    QString m_settings = SettingsTextFor(19200);
    QString m_device;
    // The port opened but refused the settings text: its own error may say nothing about it.
    bool m_settingsRefused = false;
};

Link& TheLink()
{
    static Link link;
    return link;
}
} // namespace

LinkPort& Port()
{
    return TheLink().port();
}

void UsePort(LinkPort* port)
{
    TheLink().usePort(port);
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
    return TheLink().settings();
}

bool SetComSettings(const QString& text)
{
    return TheLink().setSettings(text);
}

QString ComDevice()
{
    return TheLink().device();
}

bool PortReportsError()
{
    return TheLink().reportsError();
}

QString OpenFailureReason()
{
    return TheLink().openFailure().reason;
}

QString OpenFailureDetail()
{
    const SerialLinkPort::Failure failure = TheLink().openFailure();
    // The whole path: QSerialPort's name leaves out "/dev/", which makes /dev/null "null".
    QString detail =
        QDir::toNativeSeparators(TheLink().device()) + QStringLiteral(": ") + failure.reason;
#ifdef Q_OS_LINUX
    if (failure.permission) {
        detail += QStringLiteral("\nYour user needs access to this device (usually the "
                                 "\"dialout\" group).");
    }
#endif
    return detail;
}

bool OpenComPort()
{
    return TheLink().open(ResolvePortDevice(App().PortNumber));
}

void CloseComPort()
{
    TheLink().close();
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

std::optional<QChar> ReadReplyChar()
{
    const std::optional<char> c = Port().readByte();
    if (!c) {
        return std::nullopt;
    }
    return QChar(static_cast<uchar>(*c));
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
