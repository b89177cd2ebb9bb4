// SPDX-License-Identifier: MIT
// tg5740ctl set: names and values, a settings file or a state document to the instrument.
#include "cli/console.h"
#include "cli/ctl_commands.h"
#include "cli/ctl_steps.h"
#include "commands/setting_commands.h"
#include "core/app_state.h"
#include "remote/state_changes.h"
#include "remote/state_document.h"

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
#include <unistd.h>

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

// The values the rules held or dropped, one line each: they tell why the status is not 0.
void PrintChanges(const QStringList& lines)
{
    for (const QString& line : lines) {
        std::fprintf(stderr, "tg5740ctl: %s\n", qPrintable(OneLine(line)));
    }
}

} // namespace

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
