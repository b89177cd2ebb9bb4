// SPDX-License-Identifier: MIT
#include "wavefile/wave_file.h"

#include "wavefile/wave_npy.h"
#include "wavefile/wave_sound.h"
#include "wavefile/wave_text.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {
constexpr qint64 kReadChunk = 1024 * 1024;

// Text: no NUL byte and no control bytes but the usual white space in the first block.
bool LooksLikeText(QByteArrayView bytes)
{
    const QByteArrayView head = bytes.first(std::min<qsizetype>(bytes.size(), 4096));
    return std::all_of(head.begin(), head.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 || c == '\n' || c == '\r' || c == '\t';
    });
}

// A NaN or an infinite sample is named by its position; the readers of text name the line.
void CheckFinite(WaveReadResult& r)
{
    const auto bad = std::find_if(r.samples.begin(), r.samples.end(),
                                  [](double v) { return !std::isfinite(v); });
    if (bad != r.samples.end()) {
        const auto at = bad - r.samples.begin();
        r.ok = false;
        r.error = QStringLiteral("%1: sample %2 of channel %3 is %4, not a number a memory holds")
                      .arg(r.info.format)
                      .arg(at + 1)
                      .arg(r.channel + 1)
                      .arg(std::isnan(*bad) ? QStringLiteral("NaN") : QStringLiteral("infinite"));
        r.samples.clear();
    }
}
} // namespace

WaveReadResult ReadWaveBytes(const QByteArray& bytes, const QString& channel)
{
    WaveReadResult r;
    if (bytes.isEmpty()) {
        r.error = QStringLiteral("the file is empty");
        return r;
    }
    if (LooksLikeNpy(bytes)) {
        ReadNpy(bytes, channel, r);
    } else if (LooksLikeSound(bytes)) {
        ReadSound(bytes, channel, r);
    } else if (LooksLikeText(bytes)) {
        if (LooksLikeArbText(bytes)) {
            ReadArbText(bytes, channel, r);
        } else {
            ReadWaveCsv(bytes, channel, r);
        }
    } else {
        // Sound formats without a magic word of their own: libsndfile knows them or no one.
        ReadSound(bytes, channel, r);
        if (!r.ok) {
            r.error = QStringLiteral("byte 0: neither a sound file libsndfile reads, a NumPy "
                                     ".npy file nor text (%1)")
                          .arg(r.error);
        }
    }
    if (r.ok) {
        r.info.samples = static_cast<qint64>(r.samples.size());
        CheckFinite(r);
    }
    if (r.ok && r.samples.empty()) {
        r.ok = false;
        r.error = QStringLiteral("%1: the file holds no samples").arg(r.info.format);
    }
    return r;
}

WaveReadResult ReadWaveFile(const QString& path, const QString& channel)
{
    WaveReadResult r;
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (QFileInfo(path).isDir()) {
        r.error = QStringLiteral("%1: is a folder").arg(name);
        return r;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        r.error = QStringLiteral("%1: %2").arg(name, file.errorString());
        return r;
    }
    // A regular file says its size at once: a huge one is refused before a byte is read.
    if (!file.isSequential() && file.size() > kMaxWaveFileBytes) {
        r.error = QStringLiteral("%1: %2 bytes; a waveform file is read up to %3 bytes")
                      .arg(name)
                      .arg(file.size())
                      .arg(kMaxWaveFileBytes);
        return r;
    }
    // Read in place, into room for the whole of a regular file at once.
    QByteArray bytes;
    if (!file.isSequential()) {
        bytes.reserve(file.size() + kReadChunk);
    }
    qsizetype have = 0;
    while (have <= kMaxWaveFileBytes) {
        bytes.resize(have + kReadChunk);
        const qint64 got = file.read(bytes.data() + have, kReadChunk);
        if (got < 0) {
            r.error = QStringLiteral("%1: %2").arg(name, file.errorString());
            return r;
        }
        if (got == 0) {
            break;
        }
        have += static_cast<qsizetype>(got);
    }
    bytes.resize(have);
    if (bytes.size() > kMaxWaveFileBytes) {
        r.error = QStringLiteral("%1: more than %2 bytes; a waveform file is read up to that")
                      .arg(name)
                      .arg(kMaxWaveFileBytes);
        return r;
    }
    r = ReadWaveBytes(bytes, channel);
    if (!r.ok) {
        r.error = QStringLiteral("%1: %2").arg(name, r.error);
    }
    return r;
}
