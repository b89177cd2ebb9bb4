// SPDX-License-Identifier: MIT
// The subcommands of tg5740ctl, each on the same procedures as the window.
#include "cli/ctl_commands.h"

#include "cli/console.h"
#include "cli/ctl_generate.h"
#include "cli/ctl_transfer.h"
#include "cli/ctl_wavefile.h"
#include "commands/queries.h"
#include "commands/setting_commands.h"
#include "core/app_state.h"
#include "core/hint_line.h"
#include "link/discovery.h"
#include "link/instrument_link.h"
#include "link/serial_transport.h"
#include "remote/state_changes.h"
#include "remote/state_document.h"
#include "storage/default_settings_file.h"
#include "storage/settings_database.h"
#include "storage/special_file.h"
#include "storage/waveform_csv.h"
#include "transfer/arb_transfer.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <span>
#include <unistd.h>
#include <utility>
#include <vector>

volatile std::sig_atomic_t g_interrupted = 0;

namespace {
// A state document is a few hundred bytes; anything far larger is not one.
constexpr qint64 kMaxStateDocumentBytes = 1 << 20;
constexpr std::size_t kInputPieceBytes = 1 << 16;
// How often a wait for standard input looks whether Ctrl+C came.
constexpr std::chrono::milliseconds kInputPoll{50};

enum class InputEnd
{
    Complete,
    Interrupted,
    Failed
};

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

// All of it, or false with errno set: a full disk or a closed pipe is not a success.
bool WriteStandardOutput(const QByteArray& bytes)
{
    const auto size = static_cast<std::size_t>(bytes.size());
    return std::fwrite(bytes.constData(), 1, size, stdout) == size && std::fflush(stdout) == 0;
}

// What a command prints as its result; kFile, with the system's reason, when it did not
// get out (`read --json > a.json` on a full disk is no saved state).
int PrintResult(const QByteArray& bytes)
{
    if (!WriteStandardOutput(bytes)) {
        PrintError(QStringLiteral("standard output: ") +
                   QString::fromLocal8Bit(std::strerror(errno)));
        return kFile;
    }
    return kOk;
}

int PrintState(bool json)
{
    if (json) {
        return PrintResult(QJsonDocument(StateJson(Record())).toJson(QJsonDocument::Indented) +
                           '\n');
    }
    return PrintResult((StateLines(Record()).join(u'\n') + u'\n').toLocal8Bit());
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
    if (r.beyondLimits) {
        return UnreadableReplyError(r.query, r.reply,
                                    QStringLiteral("beyond the instrument's limits"));
    }
    return UnreadableReplyError(r.query, r.reply,
                                r.query == u"sta?" ? QStringLiteral("not a status reply")
                                                   : QStringLiteral("not a number"));
}

// `partial`: a settings record some fields of which could not be read is taken (those
// fields keep their defaults) instead of being refused. `stored` gets the settings as the
// file holds them, before the limits.
bool LoadSettingsFile(const QString& path, FilePart needed, QStringList& hints,
                      bool partial = false, InstrumentSettings* stored = nullptr)
{
    if (!QFileInfo::exists(path)) {
        PrintError(path + QStringLiteral(": no such file"));
        return false;
    }
    // A FIFO, a device or a folder is not a damaged settings file: it is none at all.
    if (const QString kind = NotRegularReason(path); !kind.isEmpty()) {
        PrintError(path + QStringLiteral(": ") + kind);
        return false;
    }
    App().SettingsFileName = path;
    SettingsFileContents found;
    g_fileHints = &hints;
    AppState& app = App();
    const ReadOutcome outcome =
        ReadSettingsDatabase(path, app.Settings, app.Arb4Points, app.Arb16Points, &found);
    g_fileHints = nullptr;
    QString error;
    if (outcome == ReadOutcome::NotOpened) {
        error = found.problem; // locked, not readable, in need of recovery
    } else if (outcome == ReadOutcome::NotASettingsFile) {
        error = QStringLiteral("not a settings file");
    } else if (outcome == ReadOutcome::Unreadable) {
        error = QStringLiteral("the file is damaged and could not be read");
    } else if (needed == FilePart::Settings && !found.settings) {
        error = QStringLiteral("no settings of version %1 in the file").arg(kSettingsVersion);
    } else if (needed == FilePart::Settings && !found.unreadFields.isEmpty() && !partial) {
        error = QStringLiteral("could not read %1 (--partial sends the rest)")
                    .arg(found.unreadFields.join(QStringLiteral(", ")));
    } else if (needed == FilePart::Arb4 && !found.arb4Refusal.isEmpty()) {
        error = found.arb4Refusal;
    } else if (needed == FilePart::Arb16 && !found.arb16Refusal.isEmpty()) {
        error = found.arb16Refusal;
    } else if (needed == FilePart::Arb4 && !found.arb4) {
        error = QStringLiteral("no %1 table in the file").arg(kArb4Table);
    } else if (needed == FilePart::Arb16 && !found.arb16) {
        error = QStringLiteral("no %1 table in the file").arg(kArb16Table);
    }
    if (!error.isEmpty()) {
        PrintError(path + QStringLiteral(": ") + error);
        return false;
    }
    if (stored != nullptr) {
        *stored = found.stored;
    }
    return true;
}

// What "memory send" puts in the point memory before it connects: a settings file's table
// or a CSV file's points.
int LoadMemoryFile(const QString& file, bool small, const CtlOptions& options)
{
    const bool quiet = options.quiet;
    if (file.endsWith(QStringLiteral(".set"), Qt::CaseInsensitive)) {
        QStringList fileHints;
        if (!LoadSettingsFile(file, small ? FilePart::Arb4 : FilePart::Arb16, fileHints)) {
            return kFile;
        }
        PrintWarnings(fileHints, quiet);
        return kOk;
    }
    QString error;
    int held = 0;
    int read = 0;
    const std::span<std::int16_t> memory = MemoryFor(small);
    // Only what the file gives is sent: the rest is 0 when asked for, else the file is refused.
    std::vector<std::int16_t> points(memory.size(), 0);
    if (!ImportWaveformCsv(file, points, error, held, &read, SpecialFiles::Waited)) {
        PrintError(error);
        return g_interrupted != 0 ? kStopped : kFile;
    }
    if (std::cmp_less(read, points.size()) && !options.pad) {
        PrintError(QStringLiteral("%1 holds %2 points; the %3 memory takes %4: --pad fills the "
                                  "rest with 0")
                       .arg(file)
                       .arg(read)
                       .arg(small ? QStringLiteral("4K") : QStringLiteral("16K"))
                       .arg(points.size()));
        return kFile;
    }
    std::ranges::copy(points, memory.begin());
    if (held > 0 && !quiet) {
        std::fprintf(stderr, "tg5740ctl: warning: %d value(s) held to %d..+%d\n", held, kPointMin,
                     kPointMax);
    }
    return kOk;
}

// The points "memory read" got, as CSV to standard output or a file.
int WriteMemory(bool small, const std::optional<QString>& output)
{
    QString error;
    if (!output || *output == u"-") {
        if (!WriteStandardOutput(WriteWaveformCsv(MemoryFor(small)))) {
            PrintError(QStringLiteral("standard output: ") +
                       QString::fromLocal8Bit(std::strerror(errno)));
            return kFile;
        }
    } else if (!ExportWaveformCsv(*output, MemoryFor(small), error, SpecialFiles::Waited)) {
        PrintError(error);
        return g_interrupted != 0 ? kStopped : kFile;
    }
    return kOk;
}

// The instrument's whole state. The sweep's values are asked only when the record had the
// sweep on already; a sweep the instrument has on takes a second pass, as a second "Read"
// does in the window, so that no value stays a default.
std::optional<UnreadableReply> ReadWholeState()
{
    const bool sweepWasOff = Record().bmWobbel == 0;
    std::optional<UnreadableReply> unreadable = ReadAllFromInstrument();
    if (!unreadable && App().Connected == 1 && sweepWasOff && Record().bmWobbel != 0) {
        unreadable = ReadAllFromInstrument();
    }
    return unreadable;
}

// Standard input up to `limit` bytes, to its end: a pipe hands over only what its writer has
// put in so far. No event loop runs meanwhile to see Ctrl+C, so the wait looks for it.
InputEnd ReadStandardInput(qint64 limit, QByteArray& bytes, QString& error)
{
    std::array<char, kInputPieceBytes> piece{};
    while (bytes.size() < limit) {
        if (g_interrupted != 0) {
            return InputEnd::Interrupted;
        }
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&input, 1, static_cast<int>(kInputPoll.count()));
        if (ready == 0 || (ready < 0 && errno == EINTR)) {
            continue;
        }
        const auto wanted =
            static_cast<std::size_t>(std::min<qint64>(kInputPieceBytes, limit - bytes.size()));
        const ssize_t n = ready < 0 ? -1 : ::read(STDIN_FILENO, piece.data(), wanted);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            error = QString::fromLocal8Bit(std::strerror(errno));
            return InputEnd::Failed;
        }
        bytes.append(piece.data(), n);
    }
    return InputEnd::Complete;
}

// A state as `read --json` prints it, from a file or standard input ("-"), made into
// assignments; nothing, with the error printed and `status` set, when it is not one.
std::optional<QList<Assignment>> LoadStateDocument(const QString& file, int& status,
                                                   QJsonObject& document)
{
    status = kFile;
    const bool standardInput = file == u"-";
    const QString shown = standardInput ? QStringLiteral("standard input") : file;
    QFile f(file);
    QString openError;
    QByteArray bytes;
    if (standardInput) {
        if (ReadStandardInput(kMaxStateDocumentBytes + 1, bytes, openError) ==
            InputEnd::Interrupted) {
            status = kStopped;
            return std::nullopt;
        }
    } else if (!QFileInfo::exists(file)) {
        openError = QStringLiteral("no such file");
    } else if (!QFileInfo(file).isFile()) {
        openError = QStringLiteral("not a file");
    } else if (!f.open(QIODevice::ReadOnly)) {
        openError = f.errorString();
    } else {
        bytes = f.read(kMaxStateDocumentBytes + 1);
    }
    if (!openError.isEmpty()) {
        PrintError(shown + QStringLiteral(": ") + openError);
        return std::nullopt;
    }
    QString error;
    QJsonParseError parsed{};
    const QJsonDocument parsedDocument = QJsonDocument::fromJson(bytes, &parsed);
    if (bytes.size() > kMaxStateDocumentBytes) {
        error = QStringLiteral("more than %1 bytes, not a state").arg(kMaxStateDocumentBytes);
    } else if (parsed.error != QJsonParseError::NoError) {
        error =
            QStringLiteral("not JSON (%1 at byte %2)").arg(parsed.errorString()).arg(parsed.offset);
    } else if (!parsedDocument.isObject()) {
        error = QStringLiteral("not a JSON object of names and values");
    }
    std::optional<QList<Assignment>> assignments;
    if (error.isEmpty()) {
        document = parsedDocument.object();
        assignments = StateAssignments(document, error);
    }
    if (!assignments) {
        PrintError(shown + QStringLiteral(": ") + error);
    }
    return assignments;
}

// Reads the instrument's state and disconnects: kLink where the link was lost, the error of
// an unreadable reply where there was one, else kOk.
int ReadAllAndDisconnect()
{
    const std::optional<UnreadableReply> unreadable = ReadWholeState();
    if (App().Connected != 1) {
        return kLink;
    }
    Disconnect();
    if (unreadable) {
        return UnreadableReplyError(*unreadable);
    }
    return kOk;
}
} // namespace

int Usage(const QString& text)
{
    PrintError(text + QStringLiteral(" (see --help)"));
    return kUsage;
}

void LoadStoredPort(bool quiet)
{
    const QString path = DefaultSettingsPath();
    if (!QFileInfo::exists(path)) {
        return;
    }
    QString reason;
    const QByteArray bytes = ReadDefaultsBytes(path, false, reason);
    if (!reason.isEmpty()) {
        // As if there were none: a FIFO there must not hold up every command.
        if (!quiet) {
            std::fprintf(stderr, "tg5740ctl: warning: %s: %s; not used\n", qPrintable(path),
                         qPrintable(reason));
        }
        return;
    }
    StoredDefaults d;
    d.port = App().PortNumber;
    d.baud = App().BaudRate;
    if (DecodeDefaults(bytes, d).markerOk && d.port >= 1 && d.port <= 4 && d.baud > 0) {
        App().PortNumber = d.port;
        App().BaudRate = d.baud;
    }
}

void ForwardHintsAsWarnings(QObject* context, bool quiet)
{
    QObject::connect(&Hint(), &HintLine::changed, context, [quiet, lastHint = QString()]() mutable {
        // Only a new hint flashes; progress texts and the flashing itself are not news.
        const QString text = Hint().text();
        if (Hint().flashing() && text != lastHint && g_fileHints != nullptr) {
            g_fileHints->append(text);
        } else if (Hint().flashing() && text != lastHint && !quiet) {
            std::fprintf(stderr, "tg5740ctl: warning: %s\n", qPrintable(text));
        }
        lastHint = text;
    });
}

int RunIdentify(const QStringList& args, const CtlOptions& options)
{
    if (args.size() != 1) {
        return Usage(QStringLiteral("identify takes no arguments"));
    }
    if (!Connect()) {
        return kLink;
    }
    AppState& state = App();
    const Reply reply = Ask(QStringLiteral("ID?"));
    if (state.Connected != 1) {
        return kLink;
    }
    const QString unit = reply.text.trimmed();
    if (unit.isEmpty()) {
        Disconnect();
        return UnreadableReplyError(QStringLiteral("ID?"), unit, QStringLiteral("no unit"));
    }
    const QString device = ResolvePortDevice(state.PortNumber);
    QByteArray text;
    if (options.json) {
        const QJsonObject o{{"unit", unit},
                            {"version", state.InstrumentVersion},
                            {"device", device},
                            {"baud", state.BaudRate}};
        text = QJsonDocument(o).toJson(QJsonDocument::Indented);
    } else {
        text = (QStringLiteral("unit: ") + unit + QStringLiteral("\nversion: ") +
                state.InstrumentVersion + QStringLiteral("\ndevice: ") + device +
                QStringLiteral("\nbaud: ") + QString::number(state.BaudRate) + u'\n')
                   .toLocal8Bit();
    }
    const int printed = PrintResult(text);
    Disconnect();
    return printed;
}

int RunRead(const QStringList& args, const CtlOptions& options)
{
    if (args.size() != 1) {
        return Usage(QStringLiteral("read takes no arguments"));
    }
    if (!Connect()) {
        return kLink;
    }
    if (const int status = ReadAllAndDisconnect(); status != kOk) {
        return status;
    }
    AppState& state = App();
    if (options.save) {
        state.SettingsFileName = *options.save;
        if (!WriteSettingsDatabase(state.SettingsFileName, state.Settings, state.Arb4Points,
                                   state.Arb16Points)) {
            return kFile; // the console's box has said why
        }
    }
    return PrintState(options.json);
}

// The values the rules held or dropped, one line each: they tell why the status is not 0.
void PrintChanges(const QStringList& lines)
{
    for (const QString& line : lines) {
        std::fprintf(stderr, "tg5740ctl: %s\n", qPrintable(OneLine(line)));
    }
}

int RunSet(const QStringList& args, const CtlOptions& options)
{
    if (args.size() < 2) {
        return Usage(QStringLiteral("set takes a settings file or NAME=VALUE pairs"));
    }
    QList<Assignment> assignments;
    QJsonObject asked;
    QStringList fileHints;
    InstrumentSettings stored;
    // One argument that is no NAME=VALUE is a file: with --json a state document.
    const bool single = args.size() == 2 && !args[1].contains(u'=');
    const bool fromFile = single && !options.json;
    if (single && options.json) {
        int status = kFile;
        std::optional<QList<Assignment>> document = LoadStateDocument(args[1], status, asked);
        if (!document) {
            return status;
        }
        assignments = *document;
    } else if (fromFile) {
        if (!LoadSettingsFile(args[1], FilePart::Settings, fileHints, options.partial, &stored)) {
            return kFile;
        }
    } else {
        // The names of one set are one state, applied as a document is, whatever their order.
        QString error;
        std::optional<QJsonObject> document = AssignmentDocument(args.mid(1), error);
        std::optional<QList<Assignment>> parsed;
        if (document) {
            parsed = StateAssignments(*document, error);
        }
        if (!parsed) {
            return Usage(error);
        }
        asked = *document;
        assignments = *parsed;
    }
    QStringList changes;
    if (fromFile) {
        // The file's values are what is asked: held to the limits as it was read, then to the
        // rules the window runs when it shows a loaded file.
        asked = StateJson(stored);
        ApplyAssignments({}, Record(), fileHints);
        changes = ChangedValues(asked, stored, Record());
    }
    PrintWarnings(fileHints, options.quiet);
    if (fromFile && options.strict && !changes.isEmpty()) {
        PrintChanges(changes);
        return kChanged;
    }
    if (!Connect()) {
        return kLink;
    }
    AppState& state = App();
    if (!fromFile) {
        if (const std::optional<UnreadableReply> unreadable = ReadWholeState()) {
            const bool linkOk = state.Connected == 1;
            Disconnect();
            return linkOk ? UnreadableReplyError(*unreadable) : kLink;
        }
        const InstrumentSettings before = Record();
        QStringList hints;
        ApplyAssignments(assignments, Record(), hints);
        PrintWarnings(hints, options.quiet);
        changes = ChangedValues(asked, before, Record());
    }
    PrintChanges(changes);
    if (options.strict && !changes.isEmpty()) {
        Disconnect();
        return kChanged;
    }
    SendAllToInstrument();
    if (const int status = ReadAllAndDisconnect(); status != kOk) {
        return status;
    }
    const int printed = PrintState(options.json);
    return printed == kOk && !changes.isEmpty() ? kChanged : printed;
}

int RunMemory(const QStringList& args, const CtlOptions& options, ConsoleView& view)
{
    const QString direction = args.value(1);
    // "memory import FILE 4k": the file before the size, as one says it.
    const bool import = direction == u"import";
    const bool exportFile = direction == u"export";
    const QString size = args.value(import ? 3 : 2).toLower();
    const bool generate = direction == u"generate" || import;
    if ((direction != u"read" && direction != u"send" && !generate && !exportFile) ||
        (size != u"4k" && size != u"16k") ||
        ((!generate || import) && args.size() != (direction == u"read" ? 3 : 4))) {
        return Usage(QStringLiteral("memory read 4k|16k [-o FILE.csv], memory send 4k|16k FILE, "
                                    "memory generate 4k|16k SHAPE|--formula EXPR, memory import "
                                    "FILE 4k|16k, or memory export 4k|16k FILE.wav|FILE.npy"));
    }
    if (options.output && options.output->isEmpty()) {
        // Found out only after the work, it would lose what a read took minutes to get.
        return Usage(QStringLiteral("-o takes a file name, or - for standard output"));
    }
    const bool small = size == u"4k";
    const ArbMemory memory = small ? ArbMemory::Arb4k : ArbMemory::Arb16k;
    if (generate) {
        int held = 0;
        if (import) {
            FitOptions fit;
            if (const std::optional<QString> wrong =
                    ParseImportChoices(options.resample, options.scale, fit)) {
                return Usage(*wrong);
            }
            if (!ImportWaveMemory(args[2], options.channel.value_or(QString()), fit,
                                  MemoryFor(small), options.quiet)) {
                return kFile;
            }
        } else if (const std::optional<QString> wrong =
                       GenerateMemory(args.mid(3), options.formula, MemoryFor(small), held)) {
            return Usage(*wrong);
        }
        if (held > 0 && !options.quiet) {
            std::fprintf(stderr, "tg5740ctl: warning: %d value(s) held to %d..+%d\n", held,
                         kPointMin, kPointMax);
        }
        // The CSV comes before the send, so that a file asked for exists whatever the link does.
        if (!options.send || options.output) {
            if (const int status = WriteMemory(small, options.output); status != kOk) {
                return status;
            }
        }
        if (!options.send) {
            return kOk;
        }
    } else if (direction == u"send") {
        if (const int status = LoadMemoryFile(args[3], small, options); status != kOk) {
            return status;
        }
    } else if (exportFile) {
        if (const std::optional<QString> wrong = CheckWaveExport(args[3], options.rate)) {
            return Usage(*wrong);
        }
        if (QString error; !CheckCsvOutput(args[3], error)) {
            PrintError(error);
            return kFile;
        }
    } else if (options.output && *options.output != u"-") {
        // A read takes minutes: a file it could not save is found out before it starts.
        if (QString error; !CheckCsvOutput(*options.output, error)) {
            PrintError(error);
            return kFile;
        }
    }
    if (!Connect()) {
        return kLink;
    }
    CtlTransfer transfer;
    if (direction == u"read" || exportFile) {
        transfer = ReadMemoryShown(memory);
        if (exportFile && App().Connected == 1 && ExportNeedsFrequency(args[3], options.rate)) {
            ReadFrequency();
        }
    } else {
        view.noteSending();
        transfer = SendMemoryShown(memory);
    }
    const ArbReadReport& report = transfer.read;
    const bool linkOk = App().Connected == 1;
    const bool stopped = view.stopAsked() || transfer.stopped;
    Disconnect();
    if (!linkOk) {
        return kLink;
    }
    if (report.badPoints > 0) {
        return UnreadableReplyError(report.firstBadCommand, report.firstBadReply,
                                    report.firstBadNamesAnother
                                        ? QStringLiteral("the reply of another point")
                                        : QStringLiteral("not a number in ") + kPointRangeText);
    }
    // An error told on the way (the hand-back with "RM0" failed) is not a transfer done.
    if (ErrorsPrinted() > 0) {
        return kLink;
    }
    if (exportFile && !stopped) {
        if (!ExportWaveMemory(args[3], MemoryFor(small), Record().mFreq, options.rate)) {
            return kFile;
        }
    }
    if (direction == u"read" && !stopped) {
        if (const int status = WriteMemory(small, options.output); status != kOk) {
            return status;
        }
    }
    if (!stopped) {
        view.finished();
    }
    return stopped ? kStopped : kOk;
}
