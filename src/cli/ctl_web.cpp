// SPDX-License-Identifier: MIT
// `tg5740ctl serve`: the instrument this process holds, on the page's server, until SIGTERM
// or Ctrl+C end it; the instrument is then handed back to local control.
#include "cli/ctl_web.h"

#include "cli/console.h"
#include "cli/ctl_commands.h"
#include "cli/ctl_web_backend.h"
#include "core/operation.h"
#include "web/web_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <utility>

namespace {
// Serves one connected instrument over HTTP until a signal asks for the end. RunServe settles all
// options before it connects, so a wrong one is reported without touching the instrument; then it
// starts the backend, opens the port, prints the address and enters the event loop. The signal
// handler only sets a flag, and a timer in the loop polls it, stops a running transfer and quits
// when no operation is left. Once a connection was tried, every return goes through the backend's
// stop().
constexpr std::chrono::milliseconds kSignalPoll{50};
// A token read from a file: a line of printable characters, no longer than this.
constexpr qint64 kMaxTokenBytes = 256;
constexpr int kMinTokenBytes = 16;

// The only thing the handler shares with the loop; volatile sig_atomic_t is a type that a signal
// handler may write.
volatile std::sig_atomic_t g_endAsked = 0;
void OnEnd(int)
{
    g_endAsked = 1;
}

std::optional<QByteArray> ReadToken(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("--token-file %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // One byte beyond the limit is read so that an overlong token shows: 300 characters arrive as
    // 257 and are refused. A token of 256 with a newline also arrives as 257 bytes, but trimming
    // brings it back to 256.
    const QByteArray token = file.read(kMaxTokenBytes + 1).trimmed();
    bool printable = !token.isEmpty();
    for (const char c : token) {
        // Blanks and line breaks inside the token fail here, as do bytes outside ASCII, whether
        // char is signed or not.
        printable = printable && c > ' ' && c < 127;
    }
    if (!printable || token.size() < kMinTokenBytes || token.size() > kMaxTokenBytes) {
        error = QStringLiteral("--token-file %1: not a token of %2 to %3 printable characters")
                    .arg(path)
                    .arg(kMinTokenBytes)
                    .arg(kMaxTokenBytes);
        return std::nullopt;
    }
    return token;
}

std::optional<QList<std::pair<QHostAddress, int>>> ParseAllow(const QStringList& blocks,
                                                              QString& error)
{
    QList<std::pair<QHostAddress, int>> subnets;
    for (const QString& block : blocks) {
        const std::pair<QHostAddress, int> subnet = QHostAddress::parseSubnet(block);
        // One bad block refuses the whole list. Skipping it could leave the list empty, and an
        // empty list admits every host.
        if (subnet.first.isNull()) {
            error = QStringLiteral("--allow takes an address or CIDR block, not \"%1\"").arg(block);
            return std::nullopt;
        }
        subnets.append(subnet);
    }
    return subnets;
}
} // namespace

int RunServe(const QStringList& args, const WebServeOptions& options)
{
    if (args.size() != 1) {
        return Usage(QStringLiteral("serve takes no arguments"));
    }
    if (!options.http) {
        return Usage(QStringLiteral("serve needs --http PORT"));
    }
    bool ok = false;
    const uint port = options.http->toUInt(&ok);
    // The port is cast to quint16 later, where 70000 would silently become 4464.
    if (!ok || port > 65535) {
        return Usage(QStringLiteral("--http takes a port, 0 to 65535"));
    }
    const QString listen = options.listen.isEmpty() ? QStringLiteral("127.0.0.1") : options.listen;
    const QHostAddress address(listen);
    // Only a literal address is taken; QHostAddress does not look up host names.
    if (address.isNull()) {
        return Usage(QStringLiteral("--listen takes an address, not \"%1\"").arg(listen));
    }
    QString error;
    const std::optional<QList<std::pair<QHostAddress, int>>> allowed =
        ParseAllow(options.allow, error);
    if (!allowed) {
        return Usage(error);
    }
    WebAccess access;
    access.loopback = address.isLoopback();
    bool tokenPrinted = false;
    if (options.tokenFile) {
        const std::optional<QByteArray> token = ReadToken(*options.tokenFile, error);
        if (!token) {
            PrintError(error);
            return kFile;
        }
        access.token = *token;
    } else if (address != QHostAddress(QHostAddress::LocalHost) &&
               address != QHostAddress(QHostAddress::LocalHostIPv6)) {
        // Any other address, even another of loopback's, may be reached by others.
        access.token = NewWebToken();
        tokenPrinted = true;
    }

    CtlWebBackend backend;
    if (!backend.start()) {
        // start() can fail with the link already up, when the state was unreadable, so the
        // instrument is handed back here too.
        backend.stop();
        return kLink;
    }
    const auto admits = [subnets = *allowed](const QHostAddress& peer) {
        if (subnets.isEmpty()) {
            return true;
        }
        for (const auto& subnet : subnets) {
            if (peer.isInSubnet(subnet)) {
                return true;
            }
        }
        return false;
    };
    WebServer server(backend, access, admits);
    if (const std::optional<QString> refused = server.listenOn(address, quint16(port))) {
        PrintError(
            QStringLiteral("cannot listen on %1 port %2: %3").arg(listen).arg(port).arg(*refused));
        backend.stop();
        return kUsage;
    }
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(listen)
                             : listen;
    // The token first: a script that waits for the line saying where the page is has it then.
    if (tokenPrinted) {
        std::printf("tg5740ctl: changes need the token %s\n", access.token.constData());
    }
    // The port is asked of the server because `--http 0` leaves the choice to the system.
    std::printf("tg5740ctl: serving %s (%s) at http://%s:%u/\n",
                qPrintable(backend.identity().value(u"unit").toString()),
                qPrintable(backend.identity().value(u"device").toString()), qPrintable(host),
                unsigned(server.port()));
    if (!access.loopback && options.allow.isEmpty()) {
        std::fprintf(stderr, "tg5740ctl: warning: any host on the network may open the page; "
                             "--allow limits who may\n");
    }
    // Output to a pipe is buffered, so without this a waiting script would not see the lines while
    // the server runs.
    std::fflush(stdout);

    struct sigaction action
    {
    };
    action.sa_handler = OnEnd;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    QTimer watch;
    // This runs in the event loop, where Qt and the program's functions may be called, which a
    // signal handler must not do.
    QObject::connect(&watch, &QTimer::timeout, &watch, [] {
        if (g_endAsked == 0) {
            return;
        }
        // A transfer stops after its point; the loop ends once its work has come back.
        if (TransferRunning()) {
            RequestStop();
        }
        // While work is still running nothing happens here, and the next tick, 50 ms later, looks
        // again.
        if (!OperationRunning()) {
            QCoreApplication::exit(kOk);
        }
    });
    watch.start(kSignalPoll);
    const int status = QCoreApplication::exec();
    backend.stop();
    return status;
}
