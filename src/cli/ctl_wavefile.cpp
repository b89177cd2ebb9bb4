// SPDX-License-Identifier: MIT
// memory import and memory export: waveform files in and out of a point memory.
#include "cli/ctl_wavefile.h"

#include "cli/console.h"
#include "cli/ctl_commands.h"
#include "cli/ctl_memory.h"
#include "commands/queries.h"
#include "core/app_state.h"
#include "core/memory_layout.h"
#include "storage/safe_file.h"
#include "storage/waveform_csv.h"
#include "wavefile/wave_file.h"
#include "wavefile/wave_fit.h"
#include "wavefile/wave_write.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdio>

namespace {
// Moves waveform files in and out of a point memory. Import settles its options, reads the file,
// fits it into the program's copy and only then starts the transfer to the instrument. Export runs
// the other way: name, rate and output path are checked before the transfer, and the file is
// written after it. The helpers hand back a usage text or print their own error, and the two Run
// functions turn that into an exit status. The form of an exported file follows from the ending of
// its name, in either case.
bool IsWav(const QString& file)
{
    return file.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive);
}

bool IsNpy(const QString& file)
{
    return file.endsWith(QStringLiteral(".npy"), Qt::CaseInsensitive);
}
} // namespace

// An option that was not given leaves its part of `fit` as the caller set it. The resampling is
// stored before the scale is parsed, so after an error `fit` may be half changed and should be
// dropped.
std::optional<QString> ParseImportChoices(const std::optional<QString>& resample,
                                          const std::optional<QString>& scale, FitOptions& fit)
{
    if (resample) {
        const std::optional<Resampling> how = ParseResampling(*resample);
        if (!how) {
            return QStringLiteral("--resample takes sinc, linear or none, not \"%1\"")
                .arg(*resample);
        }
        fit.resampling = *how;
    }
    if (scale && !ParseScaling(*scale, fit)) {
        return QStringLiteral("--scale takes peak, raw or a factor other than 0, not \"%1\"")
            .arg(*scale);
    }
    return std::nullopt;
}

bool ImportWaveMemory(const QString& file, const QString& channel, const FitOptions& fit,
                      std::span<std::int16_t> memory, bool quiet)
{
    const WaveReadResult read = ReadWaveFile(file, channel);
    if (!read.ok) {
        PrintError(read.error);
        return false;
    }
    // The span's own size is the number of points to fit to, so one function serves both memories.
    const FitResult fitted =
        FitToMemory(read.samples, read.info.unit, static_cast<int>(memory.size()), fit);
    if (!fitted.ok) {
        PrintError(QStringLiteral("%1: %2").arg(QFileInfo(file).fileName(), fitted.error));
        return false;
    }
    std::ranges::copy(fitted.points, memory.begin());
    if (!quiet) {
        std::fprintf(stderr, "tg5740ctl: %s: %s; %s -> %s\n",
                     qPrintable(QFileInfo(file).fileName()), qPrintable(WaveInfoSummary(read.info)),
                     qPrintable(read.info.channels.value(read.channel)),
                     qPrintable(FitSummary(fitted, fit)));
        // Being inside the `quiet` test, this warning is dropped with the summary; the held values
        // are in the memory either way.
        if (fitted.held > 0) {
            std::fprintf(stderr, "tg5740ctl: warning: %d value(s) held to %d..+%d\n", fitted.held,
                         kPointMin, kPointMax);
        }
    }
    return true;
}

std::optional<QString> CheckWaveExport(const QString& file, const std::optional<QString>& rate)
{
    if (!IsWav(file) && !IsNpy(file)) {
        return QStringLiteral("memory export writes FILE.wav or FILE.npy, not \"%1\"").arg(file);
    }
    if (rate) {
        bool ok = false;
        const int hz = rate->toInt(&ok);
        // DefaultWavRate doubles as the range test: a rate passes only if it comes back unchanged
        // for a single point. An .npy file is written without a rate, so `--rate 48000` with
        // `a.npy` is refused although the number parses.
        if (!ok || !IsWav(file) || DefaultWavRate(1, hz) != hz) {
            return QStringLiteral("--rate takes a WAV's rate in Hz, 1 to 768000");
        }
    }
    return std::nullopt;
}

bool ExportNeedsFrequency(const QString& file, const std::optional<QString>& rate)
{
    return IsWav(file) && !rate;
}

bool ExportWaveMemory(const QString& file, std::span<const std::int16_t> memory, double frequency,
                      const std::optional<QString>& rate)
{
    QByteArray bytes;
    QString error;
    // Any name that does not end in .npy is written as a WAV here, so CheckWaveExport has to run
    // first. It also vouches for the unchecked toInt below, which would give 0 for a word that is
    // no number.
    if (IsNpy(file)) {
        bytes = WriteMemoryNpy(memory);
    } else {
        const int hz =
            rate ? rate->toInt() : DefaultWavRate(static_cast<int>(memory.size()), frequency);
        if (!WriteMemoryWav(memory, hz, bytes, error)) {
            PrintError(error);
            return false;
        }
    }
    if (!WriteFileSafely(file, bytes, error)) {
        PrintError(error);
        return false;
    }
    return true;
}

int RunMemoryImport(const QStringList& args, const CtlOptions& options, ConsoleView& view)
{
    // "memory import FILE 4k": the file before the size, as one says it.
    if (const std::optional<int> usage = CheckMemoryArguments(args, 3, 4, options)) {
        return *usage;
    }
    // In `memory import a.wav 4K` the size is args[3], lowercased to match. Any other word selects
    // the larger memory, so the argument check has to come first.
    const bool small = args[3].toLower() == u"4k";
    FitOptions fit;
    if (const std::optional<QString> wrong =
            ParseImportChoices(options.resample, options.scale, fit)) {
        return Usage(*wrong);
    }
    if (!ImportWaveMemory(args[2], options.channel.value_or(QString()), fit, MemoryFor(small),
                          options.quiet)) {
        return kFile;
    }
    // A status from this step ends the command before anything is transferred.
    if (const std::optional<int> status = AfterMemoryMade(small, 0, options)) {
        return *status;
    }
    const MemoryTransferEnd end = TransferMemory(small, true, view);
    return end.failed ? *end.failed : EndMemoryCommand(end.stopped, view);
}

int RunMemoryExport(const QStringList& args, const CtlOptions& options, ConsoleView& view)
{
    if (const std::optional<int> usage = CheckMemoryArguments(args, 2, 4, options)) {
        return *usage;
    }
    const bool small = args[2].toLower() == u"4k";
    const QString& file = args[3];
    if (const std::optional<QString> wrong = CheckWaveExport(file, options.rate)) {
        return Usage(*wrong);
    }
    // Tried before the transfer, so that an unusable output path does not cost a whole memory
    // read.
    if (QString error; !CheckCsvOutput(file, error)) {
        PrintError(error);
        return kFile;
    }
    const MemoryTransferEnd end = TransferMemory(small, false, view, [&] {
        // ReadFrequency asks only while the record shows no sweep; otherwise the export uses the
        // frequency already in the record.
        if (ExportNeedsFrequency(file, options.rate)) {
            ReadFrequency();
        }
    });
    if (end.failed) {
        return *end.failed;
    }
    // A stopped transfer writes no file, and the command still ends through EndMemoryCommand.
    if (!end.stopped && !ExportWaveMemory(file, MemoryFor(small), Record().mFreq, options.rate)) {
        return kFile;
    }
    return EndMemoryCommand(end.stopped, view);
}
