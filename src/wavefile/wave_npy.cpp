// SPDX-License-Identifier: MIT
#include "wavefile/wave_npy.h"

#include <QRegularExpression>

#include <bit>
#include <cstdint>
#include <cstring>

namespace {
// Decodes a NumPy array held in memory into doubles, for one chosen column. The bytes are walked
// front to back: version, header length, the header's dictionary, then the data. The sizes found
// on the way are checked against the bytes at hand before the data is touched, and a malformed
// array leaves through Fail with a file offset. The element type parsed from the header steers how
// every value is loaded, and the results gather in the caller's WaveReadResult.
constexpr QByteArrayView kMagic("\x93NUMPY", 6);
constexpr qsizetype kVersion1Prefix = 10; // magic, two version bytes, a 16-bit length
constexpr qsizetype kVersion2Prefix = 12; // ... a 32-bit length

enum class Kind
{
    Signed,
    Unsigned,
    Float
};

// ParseDtype must have accepted one before it is used: ReadNpy divides by `size`, which starts at
// 0.
struct Dtype
{
    Kind kind = Kind::Float;
    int size = 0;
    bool bigEndian = false;
};

// "<f8", ">i2", "|u1", "=f4": the order, the kind, the size in bytes.
bool ParseDtype(const QString& descr, Dtype& d)
{
    static const QRegularExpression form(QStringLiteral("^([<>|=])([iuf])([0-9]+)$"));
    const auto m = form.match(descr);
    if (!m.hasMatch()) {
        return false;
    }
    // '|' marks no byte order and is taken as little-endian, which makes no difference to one-byte
    // elements.
    const QChar order = m.captured(1)[0];
    d.bigEndian = order == u'>' || (order == u'=' && std::endian::native == std::endian::big);
    const QChar kind = m.captured(2)[0];
    d.kind = kind == u'i' ? Kind::Signed : (kind == u'u' ? Kind::Unsigned : Kind::Float);
    d.size = m.captured(3).toInt();
    if (d.kind == Kind::Float) {
        return d.size == 4 || d.size == 8;
    }
    return d.size == 1 || d.size == 2 || d.size == 4 || d.size == 8;
}

std::uint64_t LoadWord(const unsigned char* p, int size, bool bigEndian)
{
    std::uint64_t v = 0;
    for (int i = 0; i < size; ++i) {
        // Bytes go in from the most significant down, whatever the host's own order: little-endian
        // 34 12 takes p[1] first and gives 0x1234.
        const int at = bigEndian ? i : size - 1 - i;
        v = (v << 8) | p[at];
    }
    return v;
}

double Value(const unsigned char* p, const Dtype& d)
{
    const std::uint64_t w = LoadWord(p, d.size, d.bigEndian);
    if (d.kind == Kind::Float) {
        if (d.size == 4) {
            return std::bit_cast<float>(static_cast<std::uint32_t>(w));
        }
        return std::bit_cast<double>(w);
    }
    if (d.kind == Kind::Unsigned) {
        return static_cast<double>(w);
    }
    // The value's top bit is moved to bit 63 and the signed shift back copies it down: i1 0xFF is
    // shifted by 56 and returns as -1, while 8-byte values shift by 0.
    const int shift = 64 - 8 * d.size; // sign-extend
    return static_cast<double>(static_cast<std::int64_t>(w << shift) >> shift);
}

void Fail(WaveReadResult& r, qsizetype byte, const QString& what)
{
    r.ok = false;
    r.error = QStringLiteral("NumPy .npy, byte %1: %2").arg(byte).arg(what);
}
} // namespace

bool LooksLikeNpy(QByteArrayView bytes)
{
    return bytes.startsWith(kMagic);
}

void ReadNpy(QByteArrayView bytes, const QString& channel, WaveReadResult& r)
{
    if (bytes.size() < kVersion1Prefix) {
        Fail(r, bytes.size(), QStringLiteral("the file ends inside its prefix of 10 bytes"));
        return;
    }
    const auto* raw = reinterpret_cast<const unsigned char*>(bytes.data());
    const int major = raw[6];
    if (major < 1 || major > 3) {
        Fail(r, 6,
             QStringLiteral("format version %1.%2; versions 1 to 3 are read")
                 .arg(major)
                 .arg(raw[7]));
        return;
    }
    const qsizetype prefix = major == 1 ? kVersion1Prefix : kVersion2Prefix;
    if (bytes.size() < prefix) {
        Fail(r, bytes.size(),
             QStringLiteral("the file ends inside its prefix of %1 bytes").arg(prefix));
        return;
    }
    // The length is little-endian in every version, whatever order the data has; 32 unsigned bits
    // fit a qint64 without turning negative.
    const qint64 headerLength = static_cast<qint64>(LoadWord(raw + 8, major == 1 ? 2 : 4, false));
    if (headerLength > bytes.size() - prefix) {
        Fail(r, 8,
             QStringLiteral("the header is to be %1 bytes long, but the file holds %2 "
                            "after the prefix")
                 .arg(headerLength)
                 .arg(bytes.size() - prefix));
        return;
    }
    const QString header = QString::fromUtf8(bytes.sliced(prefix, headerLength));
    // Each key is searched for separately, so their order does not matter. A 'descr' that is not a
    // quoted string, such as a structured type's list, does not match and is refused.
    static const QRegularExpression descrForm(QStringLiteral("'descr'\\s*:\\s*'([^']*)'"));
    static const QRegularExpression orderForm(
        QStringLiteral("'fortran_order'\\s*:\\s*(True|False)"));
    static const QRegularExpression shapeForm(QStringLiteral("'shape'\\s*:\\s*\\(([^)]*)\\)"));
    const auto descr = descrForm.match(header);
    const auto order = orderForm.match(header);
    const auto shape = shapeForm.match(header);
    if (!descr.hasMatch() || !order.hasMatch() || !shape.hasMatch()) {
        Fail(r, prefix,
             QStringLiteral("the header lacks 'descr', 'fortran_order' or 'shape': %1")
                 .arg(header.left(80).trimmed()));
        return;
    }
    Dtype d;
    if (!ParseDtype(descr.captured(1), d)) {
        Fail(r, prefix,
             QStringLiteral("element type '%1'; whole numbers (i1..i8, u1..u8) and "
                            "floats (f4, f8) are read")
                 .arg(descr.captured(1)));
        return;
    }
    std::vector<qint64> dims;
    // The trailing comma of a one-dimensional (5,) leaves an empty part, skipped here; a scalar's
    // () leaves no sizes at all and is refused below.
    for (const QString& part : shape.captured(1).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 n = part.trimmed().toLongLong(&ok);
        if (!ok || n < 0) {
            Fail(r, prefix,
                 QStringLiteral("shape (%1) is not a list of sizes").arg(shape.captured(1)));
            return;
        }
        dims.push_back(n);
    }
    if (dims.empty() || dims.size() > 2) {
        Fail(r, prefix,
             QStringLiteral("shape (%1): one dimension, or two taken by column, "
                            "are read")
                 .arg(shape.captured(1)));
        return;
    }
    const qint64 rows = dims[0];
    const qint64 columns = dims.size() == 2 ? dims[1] : 1;
    const qsizetype dataAt = prefix + headerLength;
    const qint64 available = bytes.size() - dataAt;
    // Divisions, not a product: a shape of huge sizes must not overflow into a small one.
    if (columns == 0 || rows > available / d.size / columns) {
        // With 100 bytes of f8 in 2 columns, 100 / 8 / 2 gives 6, so 7 rows end here. Bytes past
        // the promised data are ignored, and 0 rows pass, for ReadWaveBytes to report as no
        // samples.
        Fail(r, dataAt,
             QStringLiteral("the header promises %1 x %2 values of %3 bytes, but "
                            "the file holds %4 bytes of data")
                 .arg(rows)
                 .arg(columns)
                 .arg(d.size)
                 .arg(available));
        return;
    }
    r.info.format = QStringLiteral("NumPy .npy %1").arg(descr.captured(1));
    r.info.unit = d.kind == Kind::Float ? WaveUnit::Unknown : WaveUnit::Points;
    for (qint64 c = 1; c <= columns; ++c) {
        r.info.channels << QStringLiteral("column %1").arg(c);
    }
    QString error;
    const int column = ChooseChannel(r.info.channels, channel, error);
    if (column < 0) {
        r.error = QStringLiteral("%1: %2").arg(r.info.format, error);
        return;
    }
    const bool fortran = order.captured(1) == u"True";
    r.channel = column;
    r.samples.resize(static_cast<std::size_t>(rows));
    const unsigned char* data = raw + dataAt;
    for (qint64 i = 0; i < rows; ++i) {
        // Fortran order stores whole columns one after another, C order whole rows: for shape (3,
        // 2) and column 1 the indexes are 3, 4, 5 or 1, 3, 5.
        const qint64 index = fortran ? column * rows + i : i * columns + column;
        r.samples[static_cast<std::size_t>(i)] = Value(data + index * d.size, d);
    }
    // NaN and infinite floats get through to here; CheckFinite in ReadWaveBytes turns them into an
    // error.
    r.ok = true;
}
