// SPDX-License-Identifier: MIT
// memory import and memory export: waveform files in and out of a point memory.
#include "cli/ctl_wavefile.h"

#include "cli/console.h"
#include "cli/ctl_commands.h"
#include "core/memory_layout.h"
#include "storage/safe_file.h"
#include "wavefile/wave_file.h"
#include "wavefile/wave_fit.h"
#include "wavefile/wave_write.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdio>

namespace {
bool IsWav(const QString& file)
{
    return file.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive);
}

bool IsNpy(const QString& file)
{
    return file.endsWith(QStringLiteral(".npy"), Qt::CaseInsensitive);
}
} // namespace

int ImportWaveMemory(const QString& file, std::span<std::int16_t> memory, const CtlOptions& options)
{
    FitOptions fit;
    if (options.resample) {
        const std::optional<Resampling> how = ParseResampling(*options.resample);
        if (!how) {
            return Usage(QStringLiteral("--resample takes sinc, linear or none, not \"%1\"")
                             .arg(*options.resample));
        }
        fit.resampling = *how;
    }
    if (options.scale && !ParseScaling(*options.scale, fit)) {
        return Usage(QStringLiteral("--scale takes peak, raw or a factor other than 0, not \"%1\"")
                         .arg(*options.scale));
    }
    const WaveReadResult read = ReadWaveFile(file, options.channel.value_or(QString()));
    if (!read.ok) {
        PrintError(read.error);
        return kFile;
    }
    const FitResult fitted =
        FitToMemory(read.samples, read.info.unit, static_cast<int>(memory.size()), fit);
    if (!fitted.ok) {
        PrintError(QStringLiteral("%1: %2").arg(QFileInfo(file).fileName(), fitted.error));
        return kFile;
    }
    std::ranges::copy(fitted.points, memory.begin());
    if (!options.quiet) {
        std::fprintf(stderr, "tg5740ctl: %s: %s; %s -> %s\n",
                     qPrintable(QFileInfo(file).fileName()), qPrintable(WaveInfoSummary(read.info)),
                     qPrintable(read.info.channels.value(read.channel)),
                     qPrintable(FitSummary(fitted, fit)));
        if (fitted.held > 0) {
            std::fprintf(stderr, "tg5740ctl: warning: %d value(s) held to %d..+%d\n", fitted.held,
                         kPointMin, kPointMax);
        }
    }
    return kOk;
}

std::optional<QString> CheckWaveExport(const QString& file, const CtlOptions& options)
{
    if (!IsWav(file) && !IsNpy(file)) {
        return QStringLiteral("memory export writes FILE.wav or FILE.npy, not \"%1\"").arg(file);
    }
    if (options.rate) {
        bool ok = false;
        const int rate = options.rate->toInt(&ok);
        if (!ok || !IsWav(file) || DefaultWavRate(1, rate) != rate) {
            return QStringLiteral("--rate takes a WAV's rate in Hz, 1 to 768000");
        }
    }
    return std::nullopt;
}

bool ExportNeedsFrequency(const QString& file, const CtlOptions& options)
{
    return IsWav(file) && !options.rate;
}

int ExportWaveMemory(const QString& file, std::span<const std::int16_t> memory, double frequency,
                     const CtlOptions& options)
{
    QByteArray bytes;
    QString error;
    if (IsNpy(file)) {
        bytes = WriteMemoryNpy(memory);
    } else {
        const int rate = options.rate ? options.rate->toInt()
                                      : DefaultWavRate(static_cast<int>(memory.size()), frequency);
        if (!WriteMemoryWav(memory, rate, bytes, error)) {
            PrintError(error);
            return kFile;
        }
    }
    if (!WriteFileSafely(file, bytes, error)) {
        PrintError(error);
        return kFile;
    }
    return kOk;
}
