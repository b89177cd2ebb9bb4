// SPDX-License-Identifier: MIT
#include "editor/scope_import.h"

#include "core/operation.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalSocket>
#include <QTimer>

#include <functional>

namespace {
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
