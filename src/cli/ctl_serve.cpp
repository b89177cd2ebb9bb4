// SPDX-License-Identifier: MIT
#include "cli/ctl_serve.h"

#include "cli/console.h"
#include "cli/ctl_commands.h"
#include "core/app_state.h"
#include "remote/instrument_service.h"
#include "scpi/scpi_commands.h"
#include "scpi/scpi_server.h"
#include "web/web_access.h"
#include "web/web_server.h"
#include "web/web_service.h"

#include <QFile>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>

namespace {
// volatile sig_atomic_t is the type a signal handler may portably write while the main program
// reads it.
volatile std::sig_atomic_t g_stop = 0;

// Little may be called from a signal handler, and Qt is not among it. The handler therefore only
// leaves a mark, and the poll timer in RunServe does the real shutdown from the event loop.
void OnStop(int)
{
    g_stop = 1;
}

// Used for both timers in RunServe: how often the stop flag is looked at, and how often the end of
// a running transfer is waited for. With an idle event loop a signal is noticed within about 50
// ms.
constexpr std::chrono::milliseconds kStopPoll{50};
constexpr int kMaxIdleSeconds = 24 * 3600;
// A token read from a file: one line of printable characters, of a length a guess cannot hit.
constexpr qint64 kMaxTokenBytes = 256;
constexpr int kMinTokenBytes = 16;

std::optional<QByteArray> ReadToken(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("--token-file %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // One byte more than the limit is read, so that an overlong token shows up as too long instead
    // of being cut to fit. It also leaves room for a line end: 256 characters and a newline are
    // 257 bytes, trimmed back to 256.
    const QByteArray token = file.read(kMaxTokenBytes + 1).trimmed();
    bool printable = true;
    for (const char c : token) {
        // Trimming has removed the outer white space, so a space or line break still found lies
        // inside the token and refuses it; a file with two lines of text fails here. Bytes above
        // 126 fail whether char is signed or not.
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

// The page's guard: beyond 127.0.0.1 (or ::1) a change needs a token, the file's or a new one.
std::optional<WebAccess> PageAccess(const QHostAddress& address,
                                    const std::optional<QString>& tokenFile, QString& error)
{
    WebAccess access;
    access.loopback = address.isLoopback();
    const bool local = address == QHostAddress(QHostAddress::LocalHost) ||
                       address == QHostAddress(QHostAddress::LocalHostIPv6);
    if (tokenFile) {
        const std::optional<QByteArray> token = ReadToken(*tokenFile, error);
        if (!token) {
            return std::nullopt;
        }
        access.token = *token;
    } else if (!local) {
        access.token = NewWebToken();
    }
    return access;
}

// The brackets keep the colons of an IPv6 address apart from the one before the port: ::1 with
// port 8080 gives [::1]:8080.
QString HostText(const QHostAddress& address)
{
    return address.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + address.toString() + u']'
                                                               : address.toString();
}

// Log lines go to standard error, which leaves standard output to the token and the "serving"
// line. --quiet silences these lines only; the two on standard output are printed regardless.
void Log(const QString& line, bool quiet)
{
    if (!quiet) {
        std::fprintf(stderr, "tg5740ctl: %s\n", qPrintable(OneLine(line)));
        std::fflush(stderr);
    }
}

bool Loopback(const QHostAddress& a)
{
    return a.isLoopback();
}
} // namespace

QString ServeHelp()
{
    QStringList lines{
        QStringLiteral(
            "Usage: tg5740ctl serve [--listen ADDRESS] [--tcp-port N] [--allow CIDR]..."),
        QStringLiteral("                       [--idle S] [--exclusive] [--port N|--device PATH]"),
        QStringLiteral("                       [--baud RATE] [--pause MS] [--quiet]"),
        QStringLiteral("                       [--http N [--token-file FILE]]"),
        QString(),
        QStringLiteral(
            "Finds the instrument as identify does and serves it as SCPI over a raw TCP"),
        QStringLiteral(
            "socket (one command a line, \\n at the end; up to 8 connections, each line"),
        QStringLiteral(
            "run in the order it arrived), until SIGTERM or Ctrl+C, which end it cleanly:"),
        QStringLiteral("the instrument is handed back to local control and the socket closes."),
        QStringLiteral("With --http the same process serves the generator's web page and its"),
        QStringLiteral("JSON API (see README): beyond 127.0.0.1 its changes need the token"),
        QStringLiteral("printed at the start, or the one in --token-file."),
        QString(),
        QStringLiteral("Options:"),
    };
    // The list is built from the same option type the parser is given, so an option added to all()
    // appears here by itself. The usage lines above are written by hand and have to be changed
    // with it.
    const ServeOptionSet options;
    for (const QCommandLineOption& o : options.all()) {
        const QString name = QStringLiteral("--") + o.names().constFirst() +
                             (o.valueName().isEmpty() ? QString() : u' ' + o.valueName());
        // The negative width pads on the right: a text of 8 characters gets 10 spaces to fill the
        // 18 of the column. A longer one is not cut and pushes its description along.
        lines << QStringLiteral("  %1 %2").arg(name, -18).arg(o.description());
    }
    lines << QString()
          << QStringLiteral("Headers (short or long form, any case; ';' between "
                            "commands, ':' for the root, '?' queries):");
    lines << ScpiHeaderHelp();
    lines << QString()
          << QStringLiteral("Errors go to each connection's queue (SYSTem:ERRor?): -113 an "
                            "unknown header,")
          << QStringLiteral("-104/-131/-224 a bad parameter (nothing is sent), -222 a value the "
                            "instrument's")
          << QStringLiteral("rules held, -240/-241 the instrument lost or missing.");
    return lines.join(u'\n') + u'\n';
}

int RunServe(const QStringList& args, const QCommandLineParser& parser,
             const ServeOptionSet& options, bool quiet)
{
    // The one argument expected is the subcommand's own name.
    if (args.size() != 1) {
        return Usage(QStringLiteral("serve takes no arguments, only options"));
    }
    ScpiServerOptions server;
    bool listenGiven = false;
    if (parser.isSet(options.listen)) {
        const QString text = parser.value(options.listen);
        if (!server.address.setAddress(text)) {
            return Usage(QStringLiteral("--listen takes an IP address, not \"%1\"").arg(text));
        }
        listenGiven = true;
    }
    if (parser.isSet(options.tcpPort)) {
        bool ok = false;
        // toInt gives 0 for text that is not a number, and 0 is an accepted port, so only ok tells
        // the two apart. The range check must come before the cast, which would turn 65536 into 0.
        const int port = parser.value(options.tcpPort).toInt(&ok);
        if (!ok || port < 0 || port > 65535) {
            return Usage(QStringLiteral("--tcp-port takes 0 to 65535"));
        }
        server.port = static_cast<quint16>(port);
    }
    for (const QString& cidr : parser.values(options.allow)) {
        const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(cidr);
        if (subnet.first.isNull() || subnet.second < 0) {
            return Usage(QStringLiteral("--allow takes ADDRESS/BITS, not \"%1\"").arg(cidr));
        }
        server.allowed << subnet;
    }
    if (!server.allowed.isEmpty() && !listenGiven) {
        return Usage(QStringLiteral("--allow needs --listen: without it only this machine "
                                    "can connect"));
    }
    if (parser.isSet(options.idle)) {
        bool ok = false;
        const int seconds = parser.value(options.idle).toInt(&ok);
        if (!ok || seconds < 0 || seconds > kMaxIdleSeconds) {
            return Usage(QStringLiteral("--idle takes 0 to %1 seconds").arg(kMaxIdleSeconds));
        }
        server.idle = std::chrono::seconds(seconds);
    }
    if (parser.isSet(options.exclusive)) {
        server.maxClients = 1;
    }

    std::optional<quint16> httpPort;
    if (parser.isSet(options.http)) {
        bool ok = false;
        const int port = parser.value(options.http).toInt(&ok);
        if (!ok || port < 0 || port > 65535) {
            return Usage(QStringLiteral("--http takes 0 to 65535"));
        }
        httpPort = static_cast<quint16>(port);
    } else if (parser.isSet(options.tokenFile)) {
        return Usage(QStringLiteral("--token-file is the web page's: it needs --http"));
    }
    // Filled exactly when httpPort is, which the code below relies on when it dereferences it. The
    // token is settled before the instrument is opened, so an unusable token file ends the command
    // without touching the link.
    std::optional<WebAccess> access;
    if (httpPort) {
        QString error;
        access = PageAccess(server.address,
                            parser.isSet(options.tokenFile)
                                ? std::optional<QString>(parser.value(options.tokenFile))
                                : std::nullopt,
                            error);
        if (!access) {
            PrintError(error);
            return kFile;
        }
    }

    struct sigaction action
    {
    };
    // The handlers are in place before the instrument is opened, so a Ctrl+C during the opening
    // does not kill the process with the link half set up. The flag waits until the event loop
    // runs, and the first tick of the poll then starts the shutdown.
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);

    // The order of these locals matters: they are destroyed in reverse, so the page goes before
    // its WebService, and both before the SCPI server and the instrument service they were built
    // on. They have to live until exec() returns, as the lambdas below hold references.
    InstrumentService service;
    QObject::connect(&service, &InstrumentService::logMessage, &service,
                     [quiet](const QString& line) { Log(line, quiet); });
    const ServiceResult opened = service.open();
    if (!opened.ok()) {
        PrintError(opened.error);
        return kLink;
    }
    ScpiServer scpi(service, server);
    QObject::connect(&scpi, &ScpiServer::logMessage, &scpi,
                     [quiet](const QString& line) { Log(line, quiet); });
    if (QString error; !scpi.listen(error)) {
        // The instrument is already open at this point, so each failed listen closes the service
        // before it returns.
        service.close();
        PrintError(QStringLiteral("cannot listen on %1 port %2: %3")
                       .arg(server.address.toString())
                       .arg(server.port)
                       .arg(error));
        return kLink;
    }
    std::unique_ptr<WebService> pageService;
    std::unique_ptr<WebServer> page;
    if (httpPort) {
        pageService = std::make_unique<WebService>(service);
        const QList<QPair<QHostAddress, int>> allowed = server.allowed;
        // The page applies the same --allow list as the SCPI socket was given. The lambda holds
        // its own copy, and an empty list admits any peer; otherwise one matching subnet is
        // enough.
        page =
            std::make_unique<WebServer>(*pageService, *access, [allowed](const QHostAddress& peer) {
                if (allowed.isEmpty()) {
                    return true;
                }
                for (const QPair<QHostAddress, int>& subnet : allowed) {
                    if (peer.isInSubnet(subnet)) {
                        return true;
                    }
                }
                return false;
            });
        if (const std::optional<QString> refused = page->listenOn(server.address, *httpPort)) {
            service.close();
            PrintError(QStringLiteral("cannot listen on %1 port %2: %3")
                           .arg(server.address.toString())
                           .arg(*httpPort)
                           .arg(*refused));
            return kLink;
        }
    }
    // The address and port are asked of the running server instead of being taken from the
    // options, so that the line tells what was really bound.
    const QString where = (server.address.protocol() == QAbstractSocket::IPv6Protocol
                               ? u'[' + scpi.address().toString() + u']'
                               : scpi.address().toString()) +
                          u':' + QString::number(scpi.port());
    // The version reply names the unit itself, as a rule.
    const QString what = service.version().startsWith(service.unit())
                             ? service.version()
                             : service.unit() + u' ' + service.version();
    // Whether reads wait out the pause after each query is the first thing to ask of a slow
    // or a faulty memory read.
    QString line = QStringLiteral("serving %1 on %2 at %3 baud, fast reads %4, SCPI on %5")
                       .arg(what, service.device())
                       .arg(service.baudRate())
                       .arg(App().FastReads ? QStringLiteral("on") : QStringLiteral("off"), where);
    if (page) {
        line += QStringLiteral(", web page at http://%1:%2/")
                    .arg(HostText(server.address))
                    .arg(page->port());
        // The token before the line that says where the page is: a script has it by then.
        if (!access->token.isEmpty() && !parser.isSet(options.tokenFile)) {
            std::printf("tg5740ctl: the web page's changes need the token %s\n",
                        access->token.constData());
        }
    }
    if (!Loopback(server.address) && server.allowed.isEmpty()) {
        line += QStringLiteral(" (warning: any host on the network may drive the generator; "
                               "--allow limits who may connect)");
    }
    std::printf("tg5740ctl: %s\n", qPrintable(line));
    // Output to a pipe or a file is buffered, and exec() below does not return until the server
    // ends. Without the flush a script would wait for these lines all that time.
    std::fflush(stdout);

    int status = kOk;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &scpi, [&scpi, &poll, &status] {
        if (g_stop != 0) {
            // Stopping the timer first makes this a single shutdown, since g_stop is not cleared
            // and the next tick would ask again. The shutdown does not leave the event loop; the
            // finished signal carries on from here.
            poll.stop();
            status = kOk;
            scpi.shutdown();
        }
    });
    poll.start(kStopPoll);
    // A transfer the web page started runs outside the SCPI queue: it too stops after its
    // point, and the instrument goes back to local control only once it has ended.
    QTimer settle;
    // Each tick that finds the service busy just waits for the next. Closing comes after the last
    // busy tick and before exit(), so the instrument is released while the event loop still runs.
    QObject::connect(&settle, &QTimer::timeout, &scpi, [&service, &settle, quiet] {
        if (service.busy()) {
            return;
        }
        settle.stop();
        service.close();
        Log(QStringLiteral("instrument handed back to local control; server ended"), quiet);
        QCoreApplication::exit(0);
    });
    // The cancel is only a request, so the close is left to the settle timer even when nothing is
    // running; that costs one tick of 50 ms.
    QObject::connect(&scpi, &ScpiServer::finished, &scpi, [&service, &settle] {
        if (service.busy()) {
            service.cancel();
        }
        settle.start(kStopPoll);
    });
    // The value given to exit() is dropped here; the command's result is status, which the poll
    // lambda sets by reference.
    QCoreApplication::exec();
    return status;
}
