// SPDX-License-Identifier: MIT
#include "arb_transfer.h"

#include "app_state.h"
#include "busy.h"
#include "hint_line.h"
#include "main_view.h"
#include "numbers.h"
#include "serial_transport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QThread>

#include <cmath>
#include <limits>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace {
constexpr std::chrono::milliseconds kLinePoll{20};

std::int16_t* PointsOf(ArbMemory memory)
{
    return memory == ArbMemory::Arb4k ? App().Arb4Points.data() : App().Arb16Points.data();
}

// What has been handed to the port but is not yet on the line: our buffer and, where the
// system tells, the driver's.
qint64 QueuedBytes()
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

// Waits for the line to catch up, letting the window repaint meanwhile.
void WaitForLine(qint64 allowedQueue, std::chrono::milliseconds timeout)
{
    QSerialPort& port = Com();
    QElapsedTimer waited;
    waited.start();
    while (port.isOpen() && port.error() == QSerialPort::NoError && QueuedBytes() > allowedQueue &&
           waited.elapsed() < timeout.count()) {
        if (port.bytesToWrite() > 0) {
            port.waitForBytesWritten(static_cast<int>(kLinePoll.count()));
        } else {
            QThread::msleep(1); // only the driver's queue is left; it drains at line speed
        }
        QCoreApplication::processEvents();
    }
}

void BeginTransfer(const ArbMemoryLayout& layout, const QString& text)
{
    BeginBusy();
    View().showProgress(layout.progressMaximum);
    Hint().setPlainText(text);
}

void EndTransfer()
{
    View().hideProgress();
    Hint().setPlainText(QString());
    EndBusy();
}
} // namespace

const ArbMemoryLayout& LayoutOf(ArbMemory memory)
{
    static const ArbMemoryLayout arb4{4095,
                                      QStringLiteral("arp4:"),
                                      QStringLiteral("arc4"),
                                      50,
                                      4095,
                                      QStringLiteral("Please wait. Read 4096 Values"),
                                      QStringLiteral("Please wait. Send 4095 Values")};
    static const ArbMemoryLayout arb16{16384,
                                       QStringLiteral("arp16:"),
                                       QStringLiteral("arc16"),
                                       100,
                                       16384,
                                       QStringLiteral("Please wait. Read 16384 Values"),
                                       QStringLiteral("Please wait. Send 16384 Values")};
    return memory == ArbMemory::Arb4k ? arb4 : arb16;
}

std::optional<std::int16_t> PointValueFromReply(const QString& reply)
{
    const qsizetype equals = reply.indexOf(u'=');
    const QStringView value = equals < 0 ? QStringView(reply) : QStringView(reply).mid(equals + 1);
    const std::optional<double> number = ParseLeadingNumber(value);
    if (!number) {
        return std::nullopt;
    }
    const double rounded = RoundHalfEven(*number);
    if (rounded < std::numeric_limits<std::int16_t>::min() ||
        rounded > std::numeric_limits<std::int16_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(rounded);
}

void ReadArbMemory(ArbMemory memory)
{
    const ArbMemoryLayout& layout = LayoutOf(memory);
    AppState& app = App();
    std::int16_t* points = PointsOf(memory);
    BeginTransfer(layout, layout.readText);
    if (app.Connected == 1) {
        for (int a = 0; a <= layout.lastAddress; ++a) {
            if (app.Connected == 1) {
                app.CommandText = layout.prefix + QString::number(a) + QStringLiteral("=?");
                QueryInstrument();
                // A point whose query failed keeps its value, as does one out of range.
                if (app.ErrorReported == 0 && app.Connected == 1) {
                    if (const std::optional<std::int16_t> v = PointValueFromReply(app.ReplyText)) {
                        points[a] = *v;
                    }
                }
            }
            if (a % layout.progressStep == 0) {
                View().setProgress(a);
            }
        }
    }
    EndTransfer();
}

void SendArbMemory(ArbMemory memory)
{
    const ArbMemoryLayout& layout = LayoutOf(memory);
    AppState& app = App();
    const std::int16_t* points = PointsOf(memory);
    BeginTransfer(layout, layout.sendText);
    app.CommandText = layout.startCommand;
    SendSetting();
    if (app.Connected == 1) {
        for (int a = 0; a <= layout.lastAddress; ++a) {
            app.CommandText =
                layout.prefix + QString::number(a) + u'=' + QString::number(points[a]);
            SendSettingNoPause();
            WaitForLine(kMaxQueuedBytes, kFinalDrainTimeout);
            if (a % layout.progressStep == 0) {
                View().setProgress(a);
            }
        }
    }
    app.CommandText = QStringLiteral("are");
    SendSetting();
    // Finished only when every byte has left the program for the port.
    WaitForLine(0, kFinalDrainTimeout);
    EndTransfer();
}
