// SPDX-License-Identifier: MIT
// tg5740ctl: the generator from scripts, on the same libraries as the window.
#include "app_state.h"
#include "arb_transfer.h"
#include "console.h"
#include "ctl_settings.h"
#include "default_settings_file.h"
#include "discovery.h"
#include "hint_line.h"
#include "operation.h"
#include "queries.h"
#include "safe_file.h"
#include "serial_transport.h"
#include "setting_commands.h"
#include "settings_database.h"
#include "waveform_csv.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSerialPort>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
enum Status
{
    kOk = 0,
    kUsage = 1,
    kLink = 2,
    kFile = 3,
    kStopped = 130 // Ctrl+C, as shells count it
};

volatile std::sig_atomic_t g_interrupted = 0;
void OnInterrupt(int)
{
    g_interrupted = 1;
}
constexpr std::chrono::milliseconds kInterruptPoll{50};
// A transfer asked to stop gets this long to finish its point; an instrument that holds it
// up does not keep the tool from ending.
constexpr std::chrono::milliseconds kStopGrace{500};

void Print(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
}

int Usage(const QString& text)
{
    PrintError(text + QStringLiteral(" (see --help)"));
    return kUsage;
}

// The port and rate stored by the window, when there are any.
void LoadStoredPort()
{
    QFile f(DefaultSettingsPath());
    if (!f.open(QIODevice::ReadOnly)) {
        return;
    }
    StoredDefaults d;
    d.port = App().PortNumber;
    d.baud = App().BaudRate;
    if (DecodeDefaults(f.readAll(), d).markerOk && d.port >= 1 && d.port <= 4 && d.baud > 0) {
        App().PortNumber = d.port;
        App().BaudRate = d.baud;
    }
}

bool Connect()
{
    ConnectInstrument();
    return App().Connected == 1;
}

void Disconnect()
{
    if (App().Connected == 1) {
        GoLocal();
    }
    CloseComPort();
}

void PrintState(bool json)
{
    if (json) {
        std::printf("%s\n",
                    QJsonDocument(StateJson(Record())).toJson(QJsonDocument::Indented).constData());
        return;
    }
    for (const QString& line : StateLines(Record())) {
        Print(line);
    }
}

// All of it, or false with errno set: a full disk or a closed pipe is not a success.
bool WriteStandardOutput(const QByteArray& bytes)
{
    const auto size = static_cast<std::size_t>(bytes.size());
    return std::fwrite(bytes.constData(), 1, size, stdout) == size && std::fflush(stdout) == 0;
}

std::span<std::int16_t> MemoryFor(bool small)
{
    AppState& app = App();
    return small ? std::span<std::int16_t>(app.Arb4Points).first(kArb4StoredPoints)
                 : std::span<std::int16_t>(app.Arb16Points).first(kArb16StoredPoints);
}

void PrintWarnings(const QStringList& lines, bool quiet)
{
    for (const QString& line : lines) {
        if (!quiet) {
            std::fprintf(stderr, "tg5740ctl: warning: %s\n", qPrintable(line));
        }
    }
}

// The hints of a settings file's read wait here until the file is known to be usable.
QStringList* g_fileHints = nullptr;

// What a command takes from a settings file; without it nothing is sent.
enum class FilePart
{
    Settings,
    Arb4,
    Arb16
};

// A reply that must not become a made-up state: the query it answered and what came.
int UnreadableReplyError(const QString& query, const QString& reply, const QString& what)
{
    PrintError(QStringLiteral("%1 answered \"%2\": %3").arg(query, reply, what));
    return kLink;
}

int UnreadableReplyError(const UnreadableReply& r)
{
    return UnreadableReplyError(r.query, r.reply,
                                r.query == u"sta?" ? QStringLiteral("not a status reply")
                                                   : QStringLiteral("not a number"));
}

bool LoadSettingsFile(const QString& path, FilePart needed, QStringList& hints)
{
    if (!QFileInfo::exists(path)) {
        PrintError(path + QStringLiteral(": no such file"));
        return false;
    }
    App().SettingsFileName = path;
    SettingsFileContents found;
    g_fileHints = &hints;
    const ReadOutcome outcome = ReadSettingsDatabase(&found);
    g_fileHints = nullptr;
    QString error;
    if (outcome == ReadOutcome::NotASettingsFile) {
        error = QStringLiteral("not a settings file");
    } else if (outcome == ReadOutcome::Unreadable) {
        error = QStringLiteral("the file is damaged and could not be read");
    } else if (needed == FilePart::Settings && !found.settings) {
        error = QStringLiteral("no settings of version %1 in the file").arg(kSettingsVersion);
    } else if (needed == FilePart::Arb4 && !found.arb4) {
        error = QStringLiteral("no %1 table in the file").arg(kArb4Table);
    } else if (needed == FilePart::Arb16 && !found.arb16) {
        error = QStringLiteral("no %1 table in the file").arg(kArb16Table);
    }
    if (!error.isEmpty()) {
        PrintError(path + QStringLiteral(": ") + error);
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    IgnoreFileSizeSignal();
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("tg5740"));
    QCoreApplication::setApplicationName(QStringLiteral("tg5740"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TG5740_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Drives a TG5740 generator from scripts.\n\n"
        "Commands:\n"
        "  identify                        find the instrument and print it\n"
        "  read [--json] [--save FILE.set] read the whole state back\n"
        "  set FILE.set                    send a settings file, as \"Set\" does\n"
        "  set NAME=VALUE ...              change parameters and send them\n"
        "  memory read 4k|16k [-o FILE.csv]\n"
        "  memory send 4k|16k FILE.csv|FILE.set\n\n"
        "Names: frequency, level (Vpp or Vrms), offset, waveform, output, am, depth, keying,\n"
        "carrier, hop, phase0, phase1, sweep, start, stop, time, mode, reference.\n"
        "Exit status: 0 done, 1 usage, 2 link failure, 3 file failure, 130 stopped by Ctrl+C."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Com port 1..4."),
                                  QStringLiteral("N"));
    const QCommandLineOption device(QStringLiteral("device"),
                                    QStringLiteral("Serial device to use for the port."),
                                    QStringLiteral("PATH"));
    const QCommandLineOption baud(QStringLiteral("baud"), QStringLiteral("Baud rate to try first."),
                                  QStringLiteral("RATE"));
    const QCommandLineOption pause(QStringLiteral("pause"),
                                   QStringLiteral("Pause after each command, 1 to 10000 ms (5)."),
                                   QStringLiteral("MS"));
    const QCommandLineOption quiet(QStringLiteral("quiet"),
                                   QStringLiteral("No progress, no warnings."));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Print the state as JSON."));
    const QCommandLineOption save(QStringLiteral("save"),
                                  QStringLiteral("Also store the state in a settings file."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Write the memory as CSV (- for stdout)."),
                                    QStringLiteral("FILE"));
    parser.addOptions({port, device, baud, pause, quiet, json, save, output});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to do."));
    if (!parser.parse(QCoreApplication::arguments())) {
        return Usage(parser.errorText());
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::printf("%s", qPrintable(parser.helpText()));
        return kOk;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        Print(QStringLiteral("tg5740ctl ") + QCoreApplication::applicationVersion());
        return kOk;
    }

    InstallDialogs(std::make_unique<ConsoleDialogs>());
    ConsoleView view(parser.isSet(quiet));
    InstallView(&view);
    AppState& state = App();
    LoadStoredPort();
    if (parser.isSet(port)) {
        bool ok = false;
        const int n = parser.value(port).toInt(&ok);
        if (!ok || n < 1 || n > 4) {
            return Usage(QStringLiteral("--port takes 1 to 4"));
        }
        state.PortNumber = static_cast<std::int16_t>(n);
    }
    if (parser.isSet(device)) {
        qputenv(QByteArray("TG5740_PORT" + QByteArray::number(state.PortNumber)).constData(),
                parser.value(device).toLocal8Bit());
    }
    if (parser.isSet(baud)) {
        bool ok = false;
        const int rate = parser.value(baud).toInt(&ok);
        if (!ok || rate <= 0) {
            return Usage(QStringLiteral("--baud takes a rate such as 19200"));
        }
        state.BaudRate = rate;
    }
    if (parser.isSet(pause)) {
        bool ok = false;
        const int ms = parser.value(pause).toInt(&ok);
        if (!ok || ms < kPauseMinMs || ms > kPauseMaxMs) {
            return Usage(QStringLiteral("--pause takes 1 to 10000 ms"));
        }
        state.SendDelayMs = ms;
    }
    // The hints of the rules and of a stopped transfer, as warnings.
    QString lastHint;
    QObject::connect(&Hint(), &HintLine::changed, &app, [&] {
        // Only a new hint flashes; progress texts and the flashing itself are not news.
        const QString text = Hint().text();
        if (Hint().flashing() && text != lastHint && g_fileHints != nullptr) {
            g_fileHints->append(text);
        } else if (Hint().flashing() && text != lastHint && !parser.isSet(quiet)) {
            std::fprintf(stderr, "tg5740ctl: warning: %s\n", qPrintable(text));
        }
        lastHint = text;
    });
    // Ctrl+C stops a transfer after the point in progress and ends anything else at once;
    // the pauses after commands and the waits for replies let the check run.
    struct sigaction action
    {
    };
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    QTimer interrupt;
    QElapsedTimer stopAsked;
    QObject::connect(&interrupt, &QTimer::timeout, &app, [&stopAsked] {
        if (stopAsked.isValid() && TransferRunning() && stopAsked.elapsed() > kStopGrace.count()) {
            std::_Exit(kStopped);
        }
        if (g_interrupted == 0) {
            return;
        }
        g_interrupted = 0;
        if (TransferRunning() && !stopAsked.isValid()) {
            RequestStop();
            stopAsked.start();
        } else {
            std::_Exit(kStopped);
        }
    });
    interrupt.start(kInterruptPoll);

    const QStringList args = parser.positionalArguments();
    const QString command = args.value(0);
    if (command == u"identify") {
        if (args.size() != 1) {
            return Usage(QStringLiteral("identify takes no arguments"));
        }
        if (!Connect()) {
            return kLink;
        }
        state.CommandText = QStringLiteral("ID?");
        QueryInstrument();
        const QString unit = state.ReplyText.trimmed();
        if (state.Connected != 1) {
            return kLink;
        }
        if (unit.isEmpty()) {
            Disconnect();
            return UnreadableReplyError(QStringLiteral("ID?"), unit, QStringLiteral("no unit"));
        }
        Print(QStringLiteral("unit: ") + unit);
        Print(QStringLiteral("version: ") + state.InstrumentVersion);
        Print(QStringLiteral("device: ") + ResolvePortDevice(state.PortNumber));
        Print(QStringLiteral("baud: ") + QString::number(state.BaudRate));
        Disconnect();
        return kOk;
    }
    if (command == u"read") {
        if (args.size() != 1) {
            return Usage(QStringLiteral("read takes no arguments"));
        }
        if (!Connect()) {
            return kLink;
        }
        const std::optional<UnreadableReply> unreadable = ReadAllFromInstrument();
        if (state.Connected != 1) {
            return kLink;
        }
        Disconnect();
        if (unreadable) {
            return UnreadableReplyError(*unreadable);
        }
        if (parser.isSet(save)) {
            state.SettingsFileName = parser.value(save);
            // The write runs also when no new file could be made: it is what says so.
            const bool created = CreateSettingsDatabase();
            if (!WriteSettingsDatabase() || !created) {
                return kFile;
            }
        }
        PrintState(parser.isSet(json));
        return kOk;
    }
    if (command == u"set") {
        if (args.size() < 2) {
            return Usage(QStringLiteral("set takes a settings file or NAME=VALUE pairs"));
        }
        QList<Assignment> assignments;
        QStringList fileHints;
        const bool fromFile = args.size() == 2 && !args[1].contains(u'=');
        if (fromFile) {
            if (!LoadSettingsFile(args[1], FilePart::Settings, fileHints)) {
                return kFile;
            }
            // The rules the window runs when it shows a loaded file.
            ApplyAssignments({}, Record(), fileHints);
        } else {
            for (const QString& a : args.mid(1)) {
                QString error;
                const std::optional<Assignment> parsed = ParseAssignment(a, error);
                if (!parsed) {
                    return Usage(error);
                }
                assignments << *parsed;
            }
        }
        PrintWarnings(fileHints, parser.isSet(quiet));
        if (!Connect()) {
            return kLink;
        }
        if (!fromFile) {
            if (const std::optional<UnreadableReply> unreadable = ReadAllFromInstrument()) {
                const bool linkOk = state.Connected == 1;
                Disconnect();
                return linkOk ? UnreadableReplyError(*unreadable) : kLink;
            }
            QStringList hints;
            ApplyAssignments(assignments, Record(), hints);
            for (const QString& h : hints) {
                if (!parser.isSet(quiet)) {
                    std::fprintf(stderr, "tg5740ctl: warning: %s\n", qPrintable(h));
                }
            }
        }
        SendAllToInstrument();
        const std::optional<UnreadableReply> unreadable = ReadAllFromInstrument();
        if (state.Connected != 1) {
            return kLink;
        }
        Disconnect();
        if (unreadable) {
            return UnreadableReplyError(*unreadable);
        }
        PrintState(parser.isSet(json));
        return kOk;
    }
    if (command == u"memory") {
        const QString direction = args.value(1);
        const QString size = args.value(2).toLower();
        if ((direction != u"read" && direction != u"send") || (size != u"4k" && size != u"16k") ||
            args.size() != (direction == u"read" ? 3 : 4)) {
            return Usage(
                QStringLiteral("memory read 4k|16k [-o FILE.csv], or memory send 4k|16k FILE"));
        }
        const bool small = size == u"4k";
        const ArbMemory memory = small ? ArbMemory::Arb4k : ArbMemory::Arb16k;
        if (direction == u"send") {
            const QString file = args[3];
            if (file.endsWith(QStringLiteral(".set"), Qt::CaseInsensitive)) {
                QStringList fileHints;
                if (!LoadSettingsFile(file, small ? FilePart::Arb4 : FilePart::Arb16, fileHints)) {
                    return kFile;
                }
                PrintWarnings(fileHints, parser.isSet(quiet));
            } else {
                QString error;
                int held = 0;
                if (!ImportWaveformCsv(file, MemoryFor(small), error, held)) {
                    PrintError(error);
                    return kFile;
                }
                if (held > 0 && !parser.isSet(quiet)) {
                    std::fprintf(stderr, "tg5740ctl: warning: %d value(s) held to %d..+%d\n", held,
                                 kPointMin, kPointMax);
                }
            }
        }
        if (!Connect()) {
            return kLink;
        }
        ArbReadReport report;
        if (direction == u"read") {
            report = ReadArbMemory(memory, BadPointAction::Stop);
        } else {
            SendArbMemory(memory);
        }
        const bool linkOk = state.Connected == 1;
        const bool stopped = Hint().text().contains(QStringLiteral("stopped at point"));
        Disconnect();
        if (!linkOk) {
            return kLink;
        }
        if (report.badPoints > 0) {
            return UnreadableReplyError(report.firstBadCommand, report.firstBadReply,
                                        QStringLiteral("not a number in ") + kPointRangeText);
        }
        if (direction == u"read" && !stopped) {
            const QByteArray csv = WriteWaveformCsv(MemoryFor(small));
            QString error;
            if (!parser.isSet(output) || parser.value(output) == u"-") {
                if (!WriteStandardOutput(csv)) {
                    PrintError(QStringLiteral("standard output: ") +
                               QString::fromLocal8Bit(std::strerror(errno)));
                    return kFile;
                }
            } else if (!ExportWaveformCsv(parser.value(output), MemoryFor(small), error)) {
                PrintError(error);
                return kFile;
            }
        }
        if (!stopped) {
            view.finished();
        }
        return stopped ? kStopped : kOk;
    }
    if (command.isEmpty()) {
        return Usage(QStringLiteral("no command given"));
    }
    return Usage(QStringLiteral("unknown command \"%1\"").arg(command));
}
