// SPDX-License-Identifier: MIT
// A stand-in for the oscilloscope program: serves channel samples on the local socket
// "kd290e", one line a message ("CONNECT dde data", "EXECUTE getbincha|getbinchb",
// "REQUEST data" answered "OK", "OK", "DATA <text>"), with the faults the tests need.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTextStream>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <numbers>
#include <unistd.h>

namespace {
// Answers sample requests on a local socket, with its behaviour fixed by the command line. main
// fills one Options object, and the read handler of each connection consults it by reference while
// the event loop runs. The handler turns each complete line into one answer, and ItemText supplies
// the samples from a file or, if there is none to read, from Generated. The channel picked by one
// line is remembered per connection for the requests that follow. SIGINT and SIGTERM reach the
// event loop through a pipe, so that the socket name is removed before the program ends.
int g_signalPipe[2] = {-1, -1};

// A signal handler may call only async-signal-safe functions, and write() is one while Qt's quit()
// is not. The byte's value does not matter: its arrival makes the read end readable, which wakes
// the notifier in main.
void OnSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

struct Options
{
    QString fileA;
    QString fileB;
    QString wave = QStringLiteral("sine");
    int samples = 2048;
    QString refuse; // CONNECT, EXECUTE or REQUEST
    bool silent = false;
    bool flat = false;
    int flatValue = 100;
    bool trailingComma = false;
    bool splitLines = false;
    QString log;
};

// Samples the shape at phase i / samples, which runs from 0 up to but not including 1, so the text
// holds one whole period. A flat value takes precedence over the shape, and a shape name that is
// not recognised gives a sine.
QString Generated(const Options& o, bool channelB)
{
    QStringList values;
    for (int i = 0; i < o.samples; ++i) {
        const double phase = static_cast<double>(i) / o.samples;
        double v = 0.0;
        if (o.flat) {
            v = o.flatValue;
        } else if (o.wave == u"square") {
            // With 2048 samples, number 1023 is still 255 and number 1024, at phase 0.5, is the
            // first 0.
            v = phase < 0.5 ? 255 : 0;
        } else if (o.wave == u"triangle") {
            // Climbs from 0 to 255 at phase 0.5 and falls back: phases 0.25 and 0.75 both give
            // 127.5, which is rounded to 128.
            v = phase < 0.5 ? 510 * phase : 510 * (1 - phase);
        } else {
            // Centred on 127.5 so that the swing fills 0 to 255. Channel B runs through two
            // periods, so a test can tell the channels apart: at phase 0.25 channel A is at 255
            // and channel B is back at the middle.
            v = 127.5 + 127.5 * std::sin(2 * std::numbers::pi * phase * (channelB ? 2 : 1));
        }
        // The shapes stay within the range by themselves. The clamp is for the flat value, which
        // comes from the command line as it is: 300 becomes 255 and -5 becomes 0.
        values << QString::number(std::lround(std::clamp(v, 0.0, 255.0)));
    }
    return values.join(u',') + (o.trailingComma ? QStringLiteral(",") : QString());
}

// The file is read again at each request, so a change to it shows in the next answer. A file that
// cannot be opened is no error: the generated samples take its place.
QString ItemText(const Options& o, bool channelB)
{
    const QString& file = channelB ? o.fileB : o.fileA;
    if (!file.isEmpty()) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            // The item goes out as one line: a file's line breaks become blanks.
            QString text = QString::fromLatin1(f.readAll()).trimmed();
            // The pair has to go first, so that "1,\r\n2" becomes "1, 2" with one blank. Replacing
            // the single characters first would leave two.
            text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
            text.replace(u'\r', u' ');
            text.replace(u'\n', u' ');
            return text;
        }
    }
    return Generated(o, channelB);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kd290-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TG5740_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Stand-in oscilloscope program serving channel samples as \"kd290e\"."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption a({QStringLiteral("a")},
                               QStringLiteral("Channel A item text from FILE."),
                               QStringLiteral("FILE"));
    const QCommandLineOption b({QStringLiteral("b")},
                               QStringLiteral("Channel B item text from FILE."),
                               QStringLiteral("FILE"));
    const QCommandLineOption wave(QStringLiteral("wave"),
                                  QStringLiteral("Generated samples: sine, square or triangle."),
                                  QStringLiteral("SHAPE"), QStringLiteral("sine"));
    const QCommandLineOption samples(QStringLiteral("samples"),
                                     QStringLiteral("Number of generated samples (2048)."),
                                     QStringLiteral("N"), QStringLiteral("2048"));
    const QCommandLineOption refuse(QStringLiteral("refuse"),
                                    QStringLiteral("Answer ERROR to CONNECT, EXECUTE or REQUEST."),
                                    QStringLiteral("MESSAGE"));
    const QCommandLineOption silent(QStringLiteral("silent"), QStringLiteral("Answer nothing."));
    const QCommandLineOption flat(QStringLiteral("flat"),
                                  QStringLiteral("All samples equal to VALUE."),
                                  QStringLiteral("VALUE"));
    const QCommandLineOption comma(QStringLiteral("trailing-comma"),
                                   QStringLiteral("End the item with a comma."));
    const QCommandLineOption split(
        QStringLiteral("split-lines"),
        QStringLiteral("Break the DATA answer into lines after each comma (a faulty server)."));
    const QCommandLineOption log(QStringLiteral("log"),
                                 QStringLiteral("Append every line received to FILE."),
                                 QStringLiteral("FILE"));
    parser.addOptions({a, b, wave, samples, refuse, silent, flat, comma, split, log});
    // Ends the program itself for --help, --version and options it does not know, so the code
    // below sees only a valid command line.
    parser.process(app);

    Options o;
    o.fileA = parser.value(a);
    o.fileB = parser.value(b);
    o.wave = parser.value(wave);
    // toInt() gives 0 for text that is not a number, and the lower bound turns that into one
    // sample, so a generated item has at least one value.
    o.samples = std::max(1, parser.value(samples).toInt());
    o.refuse = parser.value(refuse).toUpper();
    o.silent = parser.isSet(silent);
    o.flat = parser.isSet(flat);
    o.flatValue = parser.value(flat).toInt();
    o.trailingComma = parser.isSet(comma);
    o.splitLines = parser.isSet(split);
    o.log = parser.value(log);

    // The pipe has to exist before the handlers are installed, because OnSignal writes to it.
    if (::pipe(g_signalPipe) != 0) {
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // Brings the signal back into the event loop, where calling quit() is allowed.
    QSocketNotifier stop(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    // A socket file left behind by a run that was killed would make listen() fail.
    QLocalServer::removeServer(QStringLiteral("kd290e"));
    QLocalServer server;
    if (!server.listen(QStringLiteral("kd290e"))) {
        std::fprintf(stderr, "kd290-sim: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    std::printf("%s\n", qPrintable(server.fullServerName()));
    // Without the flush the name would stay in the buffer when stdout is a pipe, and a caller
    // waiting for it would wait forever. It is printed after listen(), so a caller that has read
    // it can connect.
    std::fflush(stdout);

    QObject::connect(&server, &QLocalServer::newConnection, &server, [&] {
        while (QLocalSocket* socket = server.nextPendingConnection()) {
            // Shared, because the value has to outlive this function and last from one readyRead
            // to the next. The handler owns it, and it goes away with the socket's connections. A
            // new connection starts on channel A.
            auto channelB = std::make_shared<bool>(false);
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, channelB, &o] {
                // One signal may bring several lines or only part of one. An incomplete line stays
                // in the socket's buffer until the rest arrives.
                while (socket->canReadLine()) {
                    QString line = QString::fromLatin1(socket->readLine()).trimmed();
                    if (!o.log.isEmpty()) {
                        QFile f(o.log);
                        if (f.open(QIODevice::Append)) {
                            f.write(line.toLatin1() + '\n');
                        }
                    }
                    // Tested after the logging, so the log shows what was received even when
                    // nothing is answered.
                    if (o.silent) {
                        continue;
                    }
                    const QString verb = line.section(u' ', 0, 0).toUpper();
                    QByteArray answer;
                    // Comes before the other verbs, so a refused message has no effect: a refused
                    // EXECUTE leaves the channel as it was.
                    if (verb == o.refuse) {
                        answer = "ERROR refused";
                    } else if (verb == u"CONNECT") {
                        answer = line == u"CONNECT dde data" ? "OK" : "ERROR unknown topic";
                    } else if (verb == u"EXECUTE") {
                        const QString command = line.section(u' ', 1);
                        if (command == u"getbincha" || command == u"getbinchb") {
                            *channelB = command == u"getbinchb";
                            answer = "OK";
                        } else {
                            answer = "ERROR unknown command";
                        }
                    } else if (verb == u"REQUEST") {
                        answer = "DATA " + ItemText(o, *channelB).toLatin1();
                        // "DATA 1,2,3" goes out as the lines "DATA 1,", "2," and "3", so a client
                        // that reads one line gets only the first value.
                        if (o.splitLines) {
                            answer.replace(",", ",\n");
                        }
                    } else {
                        answer = "ERROR unknown message";
                    }
                    socket->write(answer + '\n');
                }
            });
        }
    });
    const int status = QCoreApplication::exec();
    server.close();
    QLocalServer::removeServer(QStringLiteral("kd290e"));
    return status;
}
