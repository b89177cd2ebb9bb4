// SPDX-License-Identifier: MIT
// The subcommands of tg5740ctl, each on the same procedures as the window: what they
// share, identify and read (set and memory have files of their own).
#include "cli/ctl_commands.h"
#include "cli/console.h"
#include "cli/ctl_steps.h"
#include "commands/queries.h"
#include "commands/setting_commands.h"
#include "core/app_state.h"
#include "core/hint_line.h"
#include "link/discovery.h"
#include "link/instrument_link.h"
#include "link/serial_transport.h"
#include "remote/state_document.h"
#include "storage/default_settings_file.h"
#include "storage/settings_database.h"
#include "storage/special_file.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Carries the identify and read commands from the serial link to standard output, along with the
// steps they lean on: opening and closing the link, printing a state, loading a settings file and
// turning hints into warnings. Data passes mostly through the shared App() state, which a read
// fills and the printers format afterwards. The read command closes the link before it stores or
// prints, while identify prints first. Errors go to stderr and come back as exit statuses, so a
// command can end at the point of failure. The flag below is a sig_atomic_t because a signal
// handler writes it while ordinary code reads it.
volatile std::sig_atomic_t g_interrupted = 0;

bool Connect()
{
    // The outcome is taken from the shared Connected field, not from a return value. Callers test
    // that field again after each exchange, since the link can drop in the middle of a command.
    ConnectInstrument();
    return App().Connected == 1;
}

void Disconnect()
{
    // GoLocal runs only over a live link and before the port is closed; after a lost link only the
    // port is left to close.
    if (App().Connected == 1) {
        GoLocal();
    }
    CloseComPort();
}

bool WriteStandardOutput(const QByteArray& bytes)
{
    const auto size = static_cast<std::size_t>(bytes.size());
    // The flush is part of the test: without it a full disk could stay hidden in the buffer until
    // exit, after the command had reported success. An empty array counts as written when the
    // flush succeeds.
    return std::fwrite(bytes.constData(), 1, size, stdout) == size && std::fflush(stdout) == 0;
}

int PrintResult(const QByteArray& bytes)
{
    if (!WriteStandardOutput(bytes)) {
        // errno is turned into text before anything is printed, because printing could overwrite
        // it.
        PrintError(QStringLiteral("standard output: ") +
                   QString::fromLocal8Bit(std::strerror(errno)));
        return kFile;
    }
    return kOk;
}

int PrintState(bool json)
{
    // JSON goes out as UTF-8 whatever the locale, the plain lines in the locale's own encoding.
    // Either way a failed write ends as kFile.
    if (json) {
        return PrintResult(QJsonDocument(StateJson(Record())).toJson(QJsonDocument::Indented) +
                           '\n');
    }
    return PrintResult((StateLines(Record()).join(u'\n') + u'\n').toLocal8Bit());
}

// For warnings gathered in a list beforehand; ForwardHintsAsWarnings prints those that arrive live
// with the same prefix, so both look alike on stderr.
void PrintWarnings(const QStringList& lines, bool quiet)
{
    for (const QString& line : lines) {
        if (!quiet) {
            std::fprintf(stderr, "tg5740ctl: warning: %s\n", qPrintable(line));
        }
    }
}

namespace {
// The hints of a settings file's read wait here until the file is known to be usable.
QStringList* g_fileHints = nullptr;
} // namespace

int UnreadableReplyError(const QString& query, const QString& reply, const QString& what)
{
    // All three values are filled in by one arg call, so a reply that happens to contain "%3" is
    // shown as it came and not replaced in turn.
    PrintError(QStringLiteral("%1 answered \"%2\": %3").arg(query, reply, what));
    // An answer that arrives but makes no sense counts as a link failure, the same status as no
    // answer.
    return kLink;
}

int UnreadableReplyError(const UnreadableReply& r)
{
    // A value beyond the limits is a number that was read well, so this case has to be told apart
    // before the wording for unreadable text is chosen.
    if (r.beyondLimits) {
        return UnreadableReplyError(r.query, r.reply,
                                    QStringLiteral("beyond the instrument's limits"));
    }
    return UnreadableReplyError(r.query, r.reply,
                                r.query == u"sta?" ? QStringLiteral("not a status reply")
                                                   : QStringLiteral("not a number"));
}

// Reads the whole file into App() but judges only the part the command needs: with FilePart::Arb4,
// missing settings do not matter. On false the reason has been printed and `stored` is untouched,
// though SettingsFileName already names the path once it proved to be a regular file.
bool LoadSettingsFile(const QString& path, FilePart needed, QStringList& hints, bool partial,
                      InstrumentSettings* stored)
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
    // The pointer leads to the caller's list, so it is set for this one read only and cleared
    // right after. In between, the handler of ForwardHintsAsWarnings appends to the list instead
    // of printing.
    g_fileHints = &hints;
    AppState& app = App();
    const ReadOutcome outcome =
        ReadSettingsDatabase(path, app.Settings, app.Arb4Points, app.Arb16Points, &found);
    g_fileHints = nullptr;
    QString error;
    // The order decides which reason is named: first failures of the file as a whole, then those
    // of the needed part. Only one reason is reported.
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
        // A refusal is tested before plain absence, so a table that was there but turned down is
        // reported with its own reason and not as missing.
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

// The instrument's whole state. The sweep's values are asked only when the record had the
// sweep on already; a sweep the instrument has on takes a second pass, as a second "Read"
// does in the window, so that no value stays a default.
std::optional<UnreadableReply> ReadWholeState()
{
    // The flag has to be noted before the read, which replaces the record. Off before and on after
    // means the sweep's values were not asked in the first pass; on before means they were. An
    // unreadable reply or a lost link rules out the second pass.
    const bool sweepWasOff = Record().bmWobbel == 0;
    std::optional<UnreadableReply> unreadable = ReadAllFromInstrument();
    if (!unreadable && App().Connected == 1 && sweepWasOff && Record().bmWobbel != 0) {
        unreadable = ReadAllFromInstrument();
    }
    return unreadable;
}

int ReadAllAndDisconnect()
{
    const std::optional<UnreadableReply> unreadable = ReadWholeState();
    // A lost link is tested before an unreadable reply and returns with no message from here. In
    // the other case the instrument is released first and the reply reported after that.
    if (App().Connected != 1) {
        return kLink;
    }
    Disconnect();
    if (unreadable) {
        return UnreadableReplyError(*unreadable);
    }
    return kOk;
}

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
    // Seeded with the values in force, so a field the decoder leaves alone does not turn into port
    // 0 or rate 0.
    d.port = App().PortNumber;
    d.baud = App().BaudRate;
    // Port and rate are taken together or not at all: a file with port 7 and rate 9600 changes
    // neither.
    if (DecodeDefaults(bytes, d).markerOk && d.port >= 1 && d.port <= 4 && d.baud > 0) {
        App().PortNumber = d.port;
        App().BaudRate = d.baud;
    }
}

void ForwardHintsAsWarnings(QObject* context, bool quiet)
{
    // The handler keeps lastHint from one call to the next, and the connection ends when `context`
    // is destroyed.
    QObject::connect(&Hint(), &HintLine::changed, context, [quiet, lastHint = QString()]() mutable {
        // Only a new hint flashes; progress texts and the flashing itself are not news.
        const QString text = Hint().text();
        // Hints of a file being read are collected even when `quiet` is set; whether to show them
        // is left to whoever owns the list.
        if (Hint().flashing() && text != lastHint && g_fileHints != nullptr) {
            g_fileHints->append(text);
        } else if (Hint().flashing() && text != lastHint && !quiet) {
            std::fprintf(stderr, "tg5740ctl: warning: %s\n", qPrintable(text));
        }
        // Non-flashing texts are remembered too. A hint that blinks is printed once, but the same
        // hint after a progress text in between is printed again.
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
    // The reply means nothing if the link was lost while waiting, so this comes before any look at
    // its text.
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
    // The status is kept until the instrument has been released, so a closed pipe on standard
    // output still leads to a proper disconnect.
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
    // Stored before it is printed: if the file cannot be written, standard output stays empty and
    // a script sees only the kFile status.
    if (options.save) {
        state.SettingsFileName = *options.save;
        if (!WriteSettingsDatabase(state.SettingsFileName, state.Settings, state.Arb4Points,
                                   state.Arb16Points)) {
            return kFile; // the console's box has said why
        }
    }
    return PrintState(options.json);
}
