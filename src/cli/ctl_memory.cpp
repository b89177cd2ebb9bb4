// SPDX-License-Identifier: MIT
// tg5740ctl memory read, send and generate, and the steps memory import and export share.
#include "cli/ctl_memory.h"
#include "cli/console.h"
#include "cli/ctl_commands.h"
#include "cli/ctl_generate.h"
#include "cli/ctl_steps.h"
#include "cli/ctl_transfer.h"
#include "commands/queries.h"
#include "core/app_state.h"
#include "link/serial_transport.h"
#include "storage/special_file.h"
#include "storage/waveform_csv.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

namespace {
// What "memory send" puts in the point memory before it connects: a settings file's table
// or a CSV file's points.
int LoadMemoryFile(const QString& file, bool small, const CtlOptions& options)
{
    const bool quiet = options.quiet;
    // The ending alone picks the reader, in any letter case: "WAVE.SET" is loaded as a settings
    // file, everything else is parsed as CSV. Of a settings file only the part for the memory
    // asked for is requested.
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
    // This span is the program's own memory, so the CSV is parsed into a separate buffer of the
    // same size: a file refused below leaves the memory as it was.
    const std::span<std::int16_t> memory = MemoryFor(small);
    // Only what the file gives is sent: the rest is 0 when asked for, else the file is refused.
    std::vector<std::int16_t> points(memory.size(), 0);
    if (!ImportWaveformCsv(file, points, error, held, &read, SpecialFiles::Waited)) {
        PrintError(error);
        return g_interrupted != 0 ? kStopped : kFile;
    }
    // std::cmp_less compares the signed count with the unsigned size without converting either.
    // One point short is already refused without --pad; with it, the zeros the buffer was filled
    // with stay in the tail.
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

} // namespace

// The span is a view into App(), not a copy: loading and generating write through it, and
// WriteMemory reads the same points back. first() requires each array to hold at least its stored
// count.
std::span<std::int16_t> MemoryFor(bool small)
{
    AppState& app = App();
    return small ? std::span<std::int16_t>(app.Arb4Points).first(kArb4StoredPoints)
                 : std::span<std::int16_t>(app.Arb16Points).first(kArb16StoredPoints);
}

// The points "memory read" got, as CSV to standard output or a file.
int WriteMemory(bool small, const std::optional<QString>& output)
{
    QString error;
    if (!output || *output == u"-") {
        if (!WriteStandardOutput(WriteWaveformCsv(MemoryFor(small)))) {
            // errno has to be read straight after the failed write, before another library call
            // can change it.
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

QString MemoryUsage()
{
    return QStringLiteral("memory read 4k|16k [-o FILE.csv], memory send 4k|16k FILE, memory "
                          "generate 4k|16k SHAPE|--formula EXPR, memory import FILE 4k|16k, or "
                          "memory export 4k|16k FILE.wav|FILE.npy");
}

// A missing size needs no check of its own: value() gives an empty string past the end of the
// list, which matches neither size. Once this returns nothing, args[sizeAt] exists and callers may
// index it.
std::optional<int> CheckMemoryArguments(const QStringList& args, int sizeAt, qsizetype count,
                                        const CtlOptions& options)
{
    const QString size = args.value(sizeAt).toLower();
    if ((size != u"4k" && size != u"16k") || (count > 0 && args.size() != count)) {
        return Usage(MemoryUsage());
    }
    if (options.output && options.output->isEmpty()) {
        // Found out only after the work, it would lose what a read took minutes to get.
        return Usage(QStringLiteral("-o takes a file name, or - for standard output"));
    }
    return std::nullopt;
}

// Without --send the CSV goes to the file, or to standard output when there is no -o, and the
// command ends with kOk. With --send alone no CSV is written; with --send and -o both happen.
// Nothing returned means the caller goes on to the transfer.
std::optional<int> AfterMemoryMade(bool small, int held, const CtlOptions& options)
{
    if (held > 0 && !options.quiet) {
        std::fprintf(stderr, "tg5740ctl: warning: %d value(s) held to %d..+%d\n", held, kPointMin,
                     kPointMax);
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
    return std::nullopt;
}

MemoryTransferEnd TransferMemory(bool small, bool send, ConsoleView& view,
                                 const std::function<void()>& afterRead)
{
    MemoryTransferEnd end;
    if (!Connect()) {
        end.failed = kLink;
        return end;
    }
    const ArbMemory memory = small ? ArbMemory::Arb4k : ArbMemory::Arb16k;
    CtlTransfer transfer;
    if (send) {
        view.noteSending();
        transfer = SendMemoryShown(memory);
    } else {
        transfer = ReadMemoryShown(memory);
        // A link lost during the read skips the extra questions, which need the instrument to
        // answer.
        if (afterRead && App().Connected == 1) {
            afterRead();
        }
    }
    const ArbReadReport& report = transfer.read;
    // The link state and the stop request are taken before Disconnect(), so that they describe the
    // transfer and not the closing of the link.
    const bool linkOk = App().Connected == 1;
    end.stopped = view.stopAsked() || transfer.stopped;
    Disconnect();
    // The order ranks the causes: a lost link comes before unreadable points, and those before an
    // error already printed. Only the first bad reply is quoted, however many there were. The
    // printed errors are counted after Disconnect(), so one from the closing counts too.
    if (!linkOk) {
        end.failed = kLink;
    } else if (report.badPoints > 0) {
        end.failed = UnreadableReplyError(
            report.firstBadCommand, report.firstBadReply,
            report.firstBadNamesAnother ? QStringLiteral("the reply of another point")
                                        : QStringLiteral("not a number in ") + kPointRangeText);
    } else if (ErrorsPrinted() > 0) {
        // An error told on the way (the hand-back with "RM0" failed) is not a transfer done.
        end.failed = kLink;
    }
    return end;
}

int EndMemoryCommand(bool stopped, ConsoleView& view)
{
    if (stopped) {
        return kStopped;
    }
    view.finished();
    return kOk;
}

int RunMemory(const QStringList& args, const CtlOptions& options, ConsoleView& view)
{
    const QString direction = args.value(1);
    const bool generate = direction == u"generate";
    if (direction != u"read" && direction != u"send" && !generate) {
        return Usage(MemoryUsage());
    }
    // The counts include "memory" itself: "memory read 4k" is 3 and "memory send 4k FILE" is 4.
    // Generate passes 0 because the arguments of a shape vary in number; GenerateMemory judges
    // those.
    if (const std::optional<int> usage =
            CheckMemoryArguments(args, 2, generate ? 0 : (direction == u"read" ? 3 : 4), options)) {
        return *usage;
    }
    const bool small = args[2].toLower() == u"4k";
    if (generate) {
        int held = 0;
        if (const std::optional<QString> wrong =
                GenerateMemory(args.mid(3), options.formula, MemoryFor(small), held)) {
            return Usage(*wrong);
        }
        // A status here ends the command, kOk included: that is a generate without --send, whose
        // CSV is already out. Otherwise control falls through to the transfer below, as for send.
        if (const std::optional<int> status = AfterMemoryMade(small, held, options)) {
            return *status;
        }
    } else if (direction == u"send") {
        if (const int status = LoadMemoryFile(args[3], small, options); status != kOk) {
            return status;
        }
    } else if (options.output && *options.output != u"-") {
        // A read takes minutes: a file it could not save is found out before it starts.
        if (QString error; !CheckCsvOutput(*options.output, error)) {
            PrintError(error);
            return kFile;
        }
    }
    const MemoryTransferEnd end = TransferMemory(small, direction != u"read", view);
    // A failure is looked at before a stop, since both can be set at once. A read that failed or
    // was stopped writes no CSV, so a partial memory does not reach the output.
    if (end.failed) {
        return *end.failed;
    }
    if (direction == u"read" && !end.stopped) {
        if (const int status = WriteMemory(small, options.output); status != kOk) {
            return status;
        }
    }
    return EndMemoryCommand(end.stopped, view);
}
