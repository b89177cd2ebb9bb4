// SPDX-License-Identifier: MIT
#include "transfer/arb_transfer.h"

#include "core/app_state.h"
#include "core/numbers.h"
#include "core/operation.h"
#include "link/instrument_link.h"
#include "link/link_port.h"
#include "link/serial_transport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {
constexpr std::chrono::milliseconds kLinePoll{20};
// While only the line is behind, the send looks again after this long.
constexpr std::chrono::microseconds kLineWait{500};

// Holds a send to what the line can have carried, whatever the driver reports: a
// pseudo-terminal reports no queue at all, and without this the send would end long before
// the instrument has the data. The line carries a byte only once it has been written and
// the bytes before it are through, so time in which it stood idle (a pause after a
// command, the program held up) gives no credit for later bytes.
class LinePace
{
public:
    explicit LinePace(std::int32_t baudRate) : m_baudRate(baudRate) { m_clock.start(); }

    void wrote(qint64 bytes)
    {
        m_lineFree = std::max(m_lineFree, elapsed()) + LineTimeFor(m_baudRate, bytes);
    }

    // Waits until at most `allowed` bytes are ahead of the line and in the driver's queue,
    // letting the window repaint meanwhile. False when the line stalled or the port failed.
    bool waitUntilAhead(qint64 allowed, std::chrono::milliseconds timeout) const
    {
        LinkPort& port = Port();
        QElapsedTimer waited;
        waited.start();
        const std::chrono::nanoseconds slack = LineTimeFor(m_baudRate, allowed);
        for (;;) {
            if (!port.isOpen() || port.failed()) {
                return false;
            }
            if (m_lineFree - elapsed() <= slack && port.queuedBytes() <= allowed) {
                return true;
            }
            if (waited.elapsed() > timeout.count()) {
                return false;
            }
            if (port.bytesToWrite() > 0) {
                port.waitForBytesWritten(kLinePoll);
            } else {
                QThread::usleep(kLineWait.count());
            }
            QCoreApplication::processEvents();
        }
    }

private:
    std::chrono::nanoseconds elapsed() const
    {
        return std::chrono::nanoseconds(m_clock.nsecsElapsed());
    }

    std::int32_t m_baudRate;
    QElapsedTimer m_clock;
    // When the line will have carried everything written so far, from the send's start.
    std::chrono::nanoseconds m_lineFree{0};
};
} // namespace

std::span<std::int16_t> ProgramPoints(ArbMemory memory)
{
    const auto count = static_cast<std::size_t>(LayoutOf(memory).lastAddress) + 1;
    return memory == ArbMemory::Arb4k ? std::span<std::int16_t>(App().Arb4Points).first(count)
                                      : std::span<std::int16_t>(App().Arb16Points).first(count);
}

const ArbMemoryLayout& LayoutOf(ArbMemory memory)
{
    // The 4K send says "4095 Values" but sends 4096 points: addresses 0..4095.
    static const ArbMemoryLayout arb4{kArb4LastAddress,
                                      QStringLiteral("arp4:"),
                                      QStringLiteral("arc4"),
                                      50,
                                      kArb4LastAddress,
                                      QStringLiteral("Please wait. Read 4096 Values"),
                                      QStringLiteral("Please wait. Send 4095 Values")};
    static const ArbMemoryLayout arb16{kArb16LastAddress,
                                       QStringLiteral("arp16:"),
                                       QStringLiteral("arc16"),
                                       100,
                                       kArb16LastAddress,
                                       QStringLiteral("Please wait. Read 16384 Values"),
                                       QStringLiteral("Please wait. Send 16384 Values")};
    return memory == ArbMemory::Arb4k ? arb4 : arb16;
}

PointReply PointValueFromReply(const QString& reply)
{
    const qsizetype equals = reply.indexOf(u'=');
    const QStringView value = equals < 0 ? QStringView(reply) : QStringView(reply).mid(equals + 1);
    const std::optional<double> number = ParseLeadingNumber(value);
    if (!number) {
        return {};
    }
    const double rounded = RoundHalfEven(*number);
    const double held = std::clamp(rounded, double{kPointMin}, double{kPointMax});
    return {static_cast<std::int16_t>(held), held == rounded && HasLeadingNumber(value)};
}

PointReply PointValueFromReply(const QString& reply, QStringView point)
{
    const qsizetype equals = reply.indexOf(u'=');
    const QStringView named = QStringView(reply).first(std::max<qsizetype>(equals, 0)).trimmed();
    // "=5" and "5" name no point; "arp4:18=5" asked as "arp4:17=?" names another.
    if (named.contains(u':') && named.compare(point, Qt::CaseInsensitive) != 0) {
        return {};
    }
    return PointValueFromReply(reply);
}

QString BadPointsHint(int bad, int total)
{
    return QStringLiteral("%1 of %2 points were not numbers in %3")
        .arg(bad)
        .arg(total)
        .arg(kPointRangeText);
}

qint64 BytesLineCarries(std::int32_t baudRate, std::chrono::nanoseconds elapsed)
{
    if (baudRate <= 0 || elapsed.count() <= 0) {
        return 0;
    }
    const long double bits = static_cast<long double>(elapsed.count()) * baudRate / 1e9L;
    return static_cast<qint64>(bits / kBitsPerCharacter);
}

std::chrono::nanoseconds LineTimeFor(std::int32_t baudRate, qint64 bytes)
{
    if (baudRate <= 0) {
        return std::chrono::nanoseconds(0);
    }
    const long double ns = static_cast<long double>(bytes) * kBitsPerCharacter * 1e9L / baudRate;
    return std::chrono::nanoseconds(static_cast<std::int64_t>(ns));
}

QString StoppedHint(bool reading, int done, int total)
{
    return (reading ? QStringLiteral("Read stopped at point %1 of %2")
                    : QStringLiteral("Send stopped at point %1 of %2"))
        .arg(done)
        .arg(total);
}

ArbReadReport ReadArbMemory(ArbMemory memory, std::span<const std::int16_t> before,
                            BadPointAction action, const TransferProgress& progress)
{
    const ArbMemoryLayout& layout = LayoutOf(memory);
    ArbReadReport report;
    report.points.assign(before.begin(), before.begin() + layout.lastAddress + 1);
    const InstrumentOperation operation(InstrumentOperation::Kind::Transfer);
    if (!operation.started()) {
        return report;
    }
    AppState& app = App();
    std::vector<std::int16_t>& points = report.points;
    int done = 0;
    bool stopped = false;
    if (app.Connected == 1) {
        for (int a = 0; a <= layout.lastAddress; ++a) {
            if (app.Connected == 1) {
                const QString point = layout.prefix + QString::number(a);
                const QString command = point + QStringLiteral("=?");
                const Reply answer = Ask(command, ReadPace());
                // A point whose query failed, or that another point's reply came for, keeps
                // its value.
                if (answer.ok() && app.Connected == 1) {
                    const PointReply reply = PointValueFromReply(answer.text, point);
                    if (reply.value) {
                        points[static_cast<std::size_t>(a)] = *reply.value;
                    }
                    done = a + 1;
                    if (!reply.valid && report.badPoints++ == 0) {
                        report.firstBadCommand = command;
                        report.firstBadReply = answer.text;
                        // Good by itself, so it was bad for naming another point.
                        report.firstBadNamesAnother = PointValueFromReply(answer.text).valid;
                    }
                    if (!reply.valid && action == BadPointAction::Stop) {
                        break;
                    }
                }
            }
            if (a % layout.progressStep == 0 && progress) {
                progress(a);
            }
            if (StopRequested() && a < layout.lastAddress) {
                stopped = true;
                break;
            }
        }
    }
    report.stopped = stopped;
    if (stopped) {
        report.hint = StoppedHint(true, done, layout.lastAddress + 1);
    } else if (report.badPoints > 0 && action == BadPointAction::Count) {
        report.hint = BadPointsHint(report.badPoints, layout.lastAddress + 1);
    }
    return report;
}

ArbSendReport SendArbMemory(ArbMemory memory, std::span<const std::int16_t> points,
                            const TransferProgress& progress)
{
    ArbSendReport report;
    const InstrumentOperation operation(InstrumentOperation::Kind::Transfer);
    if (!operation.started()) {
        return report;
    }
    const ArbMemoryLayout& layout = LayoutOf(memory);
    AppState& app = App();
    LinePace pace(app.BaudRate);
    // Each command goes out with its terminator.
    const auto send = [&pace](const QString& command, Pace kind) {
        const LinkFault fault = Send(command, kind);
        pace.wrote(command.size() + (fault == LinkFault::NotConnected ? 0 : 1));
        return fault != LinkFault::Send;
    };
    bool reported = !send(layout.startCommand, Pace::AfterCommand);
    int done = 0;
    bool stopped = false;
    if (app.Connected == 1) {
        for (int a = 0; a <= layout.lastAddress; ++a) {
            if (!send(layout.prefix + QString::number(a) + u'=' +
                          QString::number(points[static_cast<std::size_t>(a)]),
                      Pace::None)) {
                reported = true; // the write failed and was reported; the link is down
                break;
            }
            done = a + 1;
            if (!pace.waitUntilAhead(kMaxQueuedBytes, kFinalDrainTimeout)) {
                ReportSerialError();
                reported = true;
                break;
            }
            if (a % layout.progressStep == 0 && progress) {
                progress(a);
            }
            if (StopRequested() && a < layout.lastAddress) {
                stopped = true;
                break;
            }
        }
    }
    // A stopped send still closes, so the instrument takes the points it has.
    if (!reported) {
        // Finished only when the line can have carried the last byte.
        if (send(QStringLiteral("are"), Pace::AfterCommand) && Port().isOpen() &&
            !pace.waitUntilAhead(0, kFinalDrainTimeout)) {
            ReportSerialError();
        }
    }
    report.sent = done;
    report.stopped = stopped;
    if (stopped) {
        report.hint = StoppedHint(false, done, layout.lastAddress + 1);
    }
    return report;
}
