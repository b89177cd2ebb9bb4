// SPDX-License-Identifier: MIT
#include "wavefile/wave_sound.h"

#include <sndfile.h>

#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace {
// The most frames a header's count reserves at once: a 16 MiB file of 8-bit samples.
constexpr sf_count_t kMaxReservedFrames = kMaxWaveFileBytes;

// libsndfile reads from the bytes already in memory: the size cap has been kept.
struct MemoryStream
{
    // Borrowed, not owned: ReadSound points it at its own argument, which must stay unchanged
    // until the file is closed.
    const QByteArray* bytes = nullptr;
    sf_count_t at = 0;
};

sf_count_t StreamLength(void* user)
{
    return static_cast<MemoryStream*>(user)->bytes->size();
}

// The target is clamped to the data, so StreamRead starts inside it or at its end. With 1000 bytes
// and the position at 200, SEEK_CUR with 50 gives 250 and SEEK_END with 10 gives 1000.
sf_count_t StreamSeek(sf_count_t offset, int whence, void* user)
{
    auto* s = static_cast<MemoryStream*>(user);
    const sf_count_t base =
        whence == SEEK_CUR ? s->at : (whence == SEEK_END ? s->bytes->size() : 0);
    s->at = std::clamp<sf_count_t>(base + offset, 0, s->bytes->size());
    return s->at;
}

// Hands over what is left when fewer than count bytes remain: at 990 of 1000 a request for 64
// returns 10, and the next one returns 0.
sf_count_t StreamRead(void* ptr, sf_count_t count, void* user)
{
    auto* s = static_cast<MemoryStream*>(user);
    const sf_count_t n = std::clamp<sf_count_t>(s->bytes->size() - s->at, 0, count);
    std::copy_n(s->bytes->constData() + s->at, n, static_cast<char*>(ptr));
    s->at += n;
    return n;
}

sf_count_t StreamWrite(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t StreamTell(void* user)
{
    return static_cast<MemoryStream*>(user)->at;
}

struct SndfileCloser
{
    void operator()(SNDFILE* f) const { sf_close(f); }
};

// Keeps the first word of libsndfile's name for the container, so that "WAV (Microsoft)" is shown
// as "WAV".
QString MajorName(int format)
{
    SF_FORMAT_INFO info{};
    info.format = format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name) {
        return QString::fromUtf8(info.name).section(u' ', 0, 0);
    }
    return QStringLiteral("sound file");
}

QString SubtypeName(int format)
{
    // The mask drops the container and byte-order bits, so a WAV and an AIFF with 16-bit samples
    // share one case.
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return QStringLiteral("8-bit PCM");
    case SF_FORMAT_PCM_16:
        return QStringLiteral("16-bit PCM");
    case SF_FORMAT_PCM_24:
        return QStringLiteral("24-bit PCM");
    case SF_FORMAT_PCM_32:
        return QStringLiteral("32-bit PCM");
    case SF_FORMAT_FLOAT:
        return QStringLiteral("32-bit float");
    case SF_FORMAT_DOUBLE:
        return QStringLiteral("64-bit float");
    default:
        break;
    }
    SF_FORMAT_INFO info{};
    info.format = format & SF_FORMAT_SUBMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &info, sizeof info) == 0 && info.name) {
        return QString::fromUtf8(info.name);
    }
    return QStringLiteral("encoded");
}
} // namespace

bool LooksLikeSound(QByteArrayView bytes)
{
    // Only the first four bytes are compared, and shorter data matches nothing. A match does not
    // prove a readable file: ReadSound still reports what libsndfile refuses.
    for (const char* magic : {"RIFF", "RIFX", "RF64", "FORM", "fLaC", "OggS", ".snd", "caff"}) {
        if (bytes.startsWith(QByteArrayView(magic))) {
            return true;
        }
    }
    return false;
}

// ok is set only on the last line; the early returns leave it as the caller passed it and put the
// reason in error. Samples are appended and then counted against the header, so r.samples has to
// be empty on entry.
void ReadSound(const QByteArray& bytes, const QString& channel, WaveReadResult& r)
{
    SF_VIRTUAL_IO io{StreamLength, StreamSeek, StreamRead, StreamWrite, StreamTell};
    // Declared before the file handle so that it outlives it: closing the file may still call the
    // stream functions.
    MemoryStream stream{&bytes, 0};
    SF_INFO sfinfo{};
    const std::unique_ptr<SNDFILE, SndfileCloser> file(
        sf_open_virtual(&io, SFM_READ, &sfinfo, &stream));
    // A failed open leaves no handle to ask, so the reason is fetched with a null one.
    if (!file) {
        r.error = QStringLiteral("sound file: %1").arg(QString::fromUtf8(sf_strerror(nullptr)));
        return;
    }
    r.info.format =
        QStringLiteral("%1, %2").arg(MajorName(sfinfo.format), SubtypeName(sfinfo.format));
    r.info.rate = sfinfo.samplerate;
    // sf_readf_double scales integer samples to the range -1 to 1 by default: the 16-bit value
    // 16384 arrives as 0.5.
    r.info.unit = WaveUnit::FullScale;
    for (int c = 1; c <= sfinfo.channels; ++c) {
        r.info.channels << QStringLiteral("channel %1").arg(c);
    }
    // libsndfile shortens a data chunk that claims more than the file holds and says so
    // only in its log ("data : 2000 (should be 1500)"): such a file is refused, not cut.
    char log[4096] = {};
    sf_command(file.get(), SFC_GET_LOG_INFO, log, sizeof log);
    // With MultilineOption ^ and $ match at each log line, so captured(0) is the one offending
    // line and not the whole log.
    static const QRegularExpression shortened(
        QStringLiteral("^\\s*(data|SSND)\\b.*should be.*$|^.*(too big|Unexpected EOF).*$"),
        QRegularExpression::MultilineOption);
    if (const auto m = shortened.match(QString::fromLatin1(log)); m.hasMatch()) {
        r.error = QStringLiteral("%1: the header promises more samples than the file holds (%2)")
                      .arg(r.info.format, m.captured(0).simplified());
        return;
    }
    QString error;
    const int chosen = ChooseChannel(r.info.channels, channel, error);
    if (chosen < 0) {
        r.error = QStringLiteral("%1: %2").arg(r.info.format, error);
        return;
    }
    r.channel = chosen;
    // Frames in blocks small enough to stay in the cache, of which only the chosen channel
    // is kept. The header's count only sizes the reservation, bounded by what the bytes can
    // hold, so that a count a header makes up allocates nothing.
    constexpr sf_count_t kBlockFrames = 8192;
    std::vector<double> block(static_cast<std::size_t>(kBlockFrames * sfinfo.channels));
    r.samples.reserve(
        static_cast<std::size_t>(std::clamp<sf_count_t>(sfinfo.frames, 0, kMaxReservedFrames)));
    for (;;) {
        const sf_count_t got = sf_readf_double(file.get(), block.data(), kBlockFrames);
        if (got <= 0) {
            break;
        }
        if (sfinfo.channels == 1) {
            r.samples.insert(r.samples.end(), block.begin(), block.begin() + got);
            continue;
        }
        for (sf_count_t i = 0; i < got; ++i) {
            // Frames are interleaved: in stereo with chosen = 1, frame 3 is at 3 * 2 + 1 = 7.
            r.samples.push_back(block[static_cast<std::size_t>(i * sfinfo.channels + chosen)]);
        }
    }
    // The loop stops alike at the end of the data and on a failed read; sf_error tells the two
    // apart. The samples kept so far equal the frames read, which gives the position.
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        r.error = QStringLiteral("%1, frame %2: %3")
                      .arg(r.info.format)
                      .arg(r.samples.size())
                      .arg(QString::fromUtf8(sf_strerror(file.get())));
        r.samples.clear();
        return;
    }
    // A count of 0 promises nothing and is not checked.
    if (sfinfo.frames > 0 && static_cast<sf_count_t>(r.samples.size()) < sfinfo.frames) {
        r.error = QStringLiteral("%1: the header promises %2 frames, the file holds %3")
                      .arg(r.info.format)
                      .arg(sfinfo.frames)
                      .arg(r.samples.size());
        r.samples.clear();
        return;
    }
    r.ok = true;
}
