// SPDX-License-Identifier: MIT
#include "wavefile/wave_write.h"

#include "core/memory_layout.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
// The rates a WAV header holds and players take.
constexpr int kMinWavRate = 1;
constexpr int kMaxWavRate = 768000;
constexpr int kNpyAlignment = 64;

// The file being written, in memory. The byte array belongs to the caller of WriteMemoryWav and
// grows as BufferWrite needs it.
struct GrowingBuffer
{
    QByteArray* bytes = nullptr;
    sf_count_t at = 0;
};

sf_count_t BufferLength(void* user)
{
    return static_cast<GrowingBuffer*>(user)->bytes->size();
}

sf_count_t BufferSeek(sf_count_t offset, int whence, void* user)
{
    auto* b = static_cast<GrowingBuffer*>(user);
    const sf_count_t base =
        whence == SEEK_CUR ? b->at : (whence == SEEK_END ? b->bytes->size() : 0);
    // Bounded below only: a position past the end is allowed, since a write there enlarges the
    // array.
    b->at = std::max<sf_count_t>(0, base + offset);
    return b->at;
}

sf_count_t BufferRead(void* ptr, sf_count_t count, void* user)
{
    auto* b = static_cast<GrowingBuffer*>(user);
    const sf_count_t n = std::clamp<sf_count_t>(b->bytes->size() - b->at, 0, count);
    std::copy_n(b->bytes->constData() + b->at, n, static_cast<char*>(ptr));
    b->at += n;
    return n;
}

// Grows the array only for what reaches past its end. A write at 44 of 100 bytes makes 44 bytes
// into 144; going back to 0 to rewrite the 44 header bytes leaves the size at 144.
sf_count_t BufferWrite(const void* ptr, sf_count_t count, void* user)
{
    auto* b = static_cast<GrowingBuffer*>(user);
    if (b->at + count > b->bytes->size()) {
        b->bytes->resize(static_cast<qsizetype>(b->at + count));
    }
    std::copy_n(static_cast<const char*>(ptr), count, b->bytes->data() + b->at);
    b->at += count;
    return count;
}

sf_count_t BufferTell(void* user)
{
    return static_cast<GrowingBuffer*>(user)->at;
}

struct SndfileCloser
{
    void operator()(SNDFILE* f) const { sf_close(f); }
};
} // namespace

bool WriteMemoryWav(std::span<const std::int16_t> points, int rate, QByteArray& bytes,
                    QString& error)
{
    if (rate < kMinWavRate || rate > kMaxWavRate) {
        error = QStringLiteral("a WAV rate of %1 Hz; %2..%3 Hz is written")
                    .arg(rate)
                    .arg(kMinWavRate)
                    .arg(kMaxWavRate);
        return false;
    }
    // Comes after the rate check, so a refused rate leaves the caller's bytes as they were. Later
    // failures do not restore them.
    bytes.clear();
    GrowingBuffer buffer{&bytes, 0};
    SF_VIRTUAL_IO io{BufferLength, BufferSeek, BufferRead, BufferWrite, BufferTell};
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    {
        // The inner scope closes the file before the function returns: sf_close completes the
        // header with the final sizes, so bytes is finished only after this block.
        const std::unique_ptr<SNDFILE, SndfileCloser> file(
            sf_open_virtual(&io, SFM_WRITE, &info, &buffer));
        if (!file) {
            error = QStringLiteral("WAV: %1").arg(QString::fromUtf8(sf_strerror(nullptr)));
            return false;
        }
        // Full scale is kPointMax: a point value v is the sample v / kPointMax.
        std::vector<double> samples(points.size());
        // The cast comes before the division; dividing whole numbers would turn nearly every point
        // into 0.
        std::transform(points.begin(), points.end(), samples.begin(),
                       [](std::int16_t p) { return static_cast<double>(p) / kPointMax; });
        const auto wrote =
            sf_writef_double(file.get(), samples.data(), static_cast<sf_count_t>(samples.size()));
        if (wrote != static_cast<sf_count_t>(samples.size())) {
            error = QStringLiteral("WAV: %1").arg(QString::fromUtf8(sf_strerror(file.get())));
            return false;
        }
    }
    return true;
}

QByteArray WriteMemoryNpy(std::span<const std::int16_t> points)
{
    QByteArray header = QStringLiteral("{'descr': '<i2', 'fortran_order': False, 'shape': (%1,), }")
                            .arg(points.size())
                            .toLatin1();
    // Version 1: magic, version, 16-bit length; the header padded with spaces to a newline
    // so that the data starts on a 64-byte boundary.
    constexpr int kPrefix = 10;
    // Rounds up to a multiple of 64, with 1 for the newline. For 4096 points the text has 60
    // characters: 10 + 60 + 1 = 71 becomes 128, and 57 spaces fill the gap.
    const qsizetype total =
        ((kPrefix + header.size() + 1 + kNpyAlignment - 1) / kNpyAlignment) * kNpyAlignment;
    header.append(QByteArray(total - kPrefix - header.size() - 1, ' ')).append('\n');
    // The length is given because the last byte is zero and would otherwise be taken for the end
    // of the string.
    QByteArray bytes("\x93NUMPY\x01\x00", 8);
    // The length counts the padding and the newline, low byte first: 118 for 4096 points, stored
    // as 0x76 0x00.
    bytes.append(static_cast<char>(header.size() & 0xff))
        .append(static_cast<char>(header.size() >> 8));
    bytes.append(header);
    for (const std::int16_t p : points) {
        // Unsigned, so that mask and shift give the plain two's complement bytes on a machine of
        // either byte order: -2 is 0xFFFE and is stored as FE FF.
        const auto u = static_cast<std::uint16_t>(p);
        bytes.append(static_cast<char>(u & 0xff)).append(static_cast<char>(u >> 8));
    }
    return bytes;
}

int DefaultWavRate(int points, double frequency)
{
    const double rate = std::round(points * frequency);
    // Checked before the cast, which is undefined for NaN or a value an int cannot hold. 4096
    // points at 10 Hz give 40960; at 1000 Hz the product 4096000 is too high and the fallback is
    // used.
    if (std::isfinite(rate) && rate >= kMinWavRate && rate <= kMaxWavRate) {
        return static_cast<int>(rate);
    }
    return kFallbackWavRate;
}
