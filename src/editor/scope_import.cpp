// SPDX-License-Identifier: MIT
#include "scope_import.h"

#include "numbers.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {
constexpr std::int16_t kStartMinimum = 255;
constexpr std::int16_t kStartMaximum = 0;

std::int16_t LeadingSample(QStringView s)
{
    const double v = RoundHalfEven(ParseLeadingNumber(s).value_or(0.0));
    return static_cast<std::int16_t>(
        std::clamp(v, static_cast<double>(std::numeric_limits<std::int16_t>::min()),
                   static_cast<double>(std::numeric_limits<std::int16_t>::max())));
}

// Waits, with the window's events running, until `done` holds or the time is up.
bool WaitFor(QLocalSocket& socket, const std::function<bool()>& done,
             std::chrono::milliseconds timeout)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QLocalSocket::readyRead, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QLocalSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QLocalSocket::errorOccurred, &loop, &QEventLoop::quit);
    tick.start();
    while (!done()) {
        if (clock.elapsed() > timeout.count() || socket.state() == QLocalSocket::UnconnectedState) {
            return done();
        }
        loop.exec();
    }
    return true;
}

// The next answer line, without its line end.
std::optional<QString> Answer(QLocalSocket& socket, std::chrono::milliseconds timeout)
{
    bool tooLong = false;
    const bool complete = WaitFor(
        socket,
        [&] {
            tooLong = !socket.canReadLine() && socket.bytesAvailable() > kScopeMaxLine;
            return socket.canReadLine() || tooLong;
        },
        timeout);
    if (!complete || tooLong) {
        return std::nullopt;
    }
    QByteArray line = socket.readLine(kScopeMaxLine + 2);
    if (!line.endsWith('\n') || line.size() > kScopeMaxLine + 1) {
        return std::nullopt;
    }
    line.chop(1);
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    return QString::fromLatin1(line);
}

bool Say(QLocalSocket& socket, const QByteArray& line)
{
    socket.write(line + '\n');
    return socket.flush() || socket.bytesToWrite() == 0 || socket.waitForBytesWritten(1000);
}
} // namespace

std::optional<ScopeBuffer> ReadScopeSamples(const QString& text)
{
    ScopeBuffer b{};
    int m = kStartMinimum;
    int M = kStartMaximum;
    QStringView s(text);
    for (int i = 1; i <= kScopeSamples - 1; ++i) {
        b[static_cast<std::size_t>(i)] = LeadingSample(s);
        m = std::min<int>(m, b[static_cast<std::size_t>(i)]);
        M = std::max<int>(M, b[static_cast<std::size_t>(i)]);
        const qsizetype comma = s.indexOf(u',');
        if (comma >= 0) {
            s = s.mid(comma + 1); // without a comma the last number repeats
        }
    }
    const std::int16_t last = LeadingSample(s);
    if (last == 0) {
        b[kScopeSamples] = b[kScopeSamples - 1];
    } else {
        b[kScopeSamples] = last;
        m = std::min<int>(m, last);
        M = std::max<int>(M, last);
    }
    if (M != 0) {
        if (M == m) {
            return std::nullopt; // all alike: nothing to scale them by
        }
        for (int i = 1; i <= kScopeSamples; ++i) {
            const double v =
                (static_cast<double>(kScopeSpan) / (M - m)) * (b[static_cast<std::size_t>(i)] - m) -
                kScopeSpan / 2.0;
            b[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(RoundHalfEven(v));
        }
    }
    return b;
}

std::optional<QString> FetchScopeItem(const QString& command, std::chrono::milliseconds timeout)
{
    QLocalSocket socket;
    socket.connectToServer(kScopeServer);
    std::optional<QString> item;
    if (WaitFor(
            socket, [&] { return socket.state() == QLocalSocket::ConnectedState; }, timeout) &&
        Say(socket, "CONNECT dde data") && Answer(socket, timeout) == QStringLiteral("OK") &&
        Say(socket, "EXECUTE " + command.toLatin1()) &&
        Answer(socket, timeout) == QStringLiteral("OK") && Say(socket, "REQUEST data")) {
        const std::optional<QString> data = Answer(socket, timeout);
        if (data && data->startsWith(QStringLiteral("DATA "))) {
            item = data->mid(5);
        } else if (data && *data == QStringLiteral("DATA")) {
            item = QString();
        }
    }
    // Closed on every path.
    socket.abort();
    return item;
}
