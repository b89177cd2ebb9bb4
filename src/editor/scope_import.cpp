// SPDX-License-Identifier: MIT
#include "editor/scope_import.h"

#include "core/numbers.h"
#include "core/operation.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {
constexpr std::int16_t kStartMinimum = 255;
constexpr std::int16_t kStartMaximum = 0;

// The number at the start of an item's text. Blanks, tabs and line feeds are skipped
// wherever they stand, so "1 2," reads as 12; the number ends at the first character that
// cannot belong to it (the comma); a text without a number reads as 0. Nothing when the
// number is too large for a double.
std::optional<double> LeadingScopeNumber(QStringView s)
{
    QString number;
    for (const QChar c : s) {
        if (c == u' ' || c == u'\t' || c == u'\n') {
            continue;
        }
        const bool part = (c >= u'0' && c <= u'9') || c == u'.' || c == u'+' || c == u'-' ||
                          c == u'e' || c == u'E';
        if (!part) {
            break;
        }
        number += c;
    }
    return ParseLeadingNumber(number);
}

// A sample as the 16-bit element holds it; nothing for a number it cannot hold (such as
// the digits of a whole list run together), which fails the import.
std::optional<std::int16_t> ScopeSample(std::optional<double> v)
{
    if (!v) {
        return std::nullopt;
    }
    const double r = RoundHalfEven(*v);
    if (r < std::numeric_limits<std::int16_t>::min() ||
        r > std::numeric_limits<std::int16_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(r);
}

// Waits, with the window's events running, until `done` holds or the time is up. A stop
// request (the user is leaving the program) ends the wait at once.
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
        if (StopRequested()) {
            return false;
        }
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
    // Without a comma the rest stays the same and its number repeats: read it once.
    QStringView readFrom;
    std::optional<double> value = 0.0;
    const auto leading = [&] {
        if (readFrom.data() != s.data() || readFrom.size() != s.size()) {
            readFrom = s;
            value = LeadingScopeNumber(s);
        }
        return value;
    };
    for (int i = 1; i <= kScopeSamples - 1; ++i) {
        const std::optional<std::int16_t> sample = ScopeSample(leading());
        if (!sample) {
            return std::nullopt;
        }
        b[static_cast<std::size_t>(i)] = *sample;
        m = std::min<int>(m, b[static_cast<std::size_t>(i)]);
        M = std::max<int>(M, b[static_cast<std::size_t>(i)]);
        const qsizetype comma = s.indexOf(u',');
        if (comma >= 0) {
            s = s.mid(comma + 1); // without a comma the last number repeats
        }
    }
    // Whether the last number is 0 is judged before rounding: 0.3 is a sample.
    const std::optional<double> lastRead = leading();
    if (lastRead == 0.0) {
        b[kScopeSamples] = b[kScopeSamples - 1];
    } else {
        const std::optional<std::int16_t> last = ScopeSample(lastRead);
        if (!last) {
            return std::nullopt;
        }
        b[kScopeSamples] = *last;
        m = std::min<int>(m, *last);
        M = std::max<int>(M, *last);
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
        // The item is the one DATA line. Anything after it (a reply broken into lines) would
        // be lost, so then the reply is not taken at all.
        socket.waitForReadyRead(0); // takes in what has arrived meanwhile, without waiting
        const bool oneLine = socket.bytesAvailable() == 0;
        if (oneLine && data && data->startsWith(QStringLiteral("DATA "))) {
            item = data->mid(5);
        } else if (oneLine && data && *data == QStringLiteral("DATA")) {
            item = QString();
        }
    }
    // Closed on every path.
    socket.abort();
    return item;
}
