// SPDX-License-Identifier: MIT
// Reading waveform files and fitting them into a memory: sound files libsndfile writes here,
// .npy files numpy writes, the CSV forms of oscilloscopes as small fixtures, hostile files.
#include "core/memory_layout.h"
#include "wavefile/wave_file.h"
#include "wavefile/wave_fit.h"
#include "wavefile/wave_write.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sndfile.h>

#include <cmath>
#include <numbers>

#include <fcntl.h>
#include <unistd.h>

#include "sound_files.h"

namespace {
// Checks the path from a waveform file to the points of a memory: ReadWaveFile() or
// ReadWaveBytes() turns the input into samples, a rate and a unit, and FitToMemory() resamples,
// scales and rounds those samples to whole points. Most inputs are made on the spot from formulas,
// so the expected points can be calculated instead of stored. Whole cycles are used for the sines,
// which makes each record one period of a repeating wave, as the resampling expects. Damaged input
// must give an error that names the file and the place, and no samples. The tests share one
// temporary directory but write their own files, so they do not depend on their order.
constexpr double kAmplitude = 0.8;
constexpr auto kPython = "/usr/bin/python3";

// A file of `channels` sines, channel c with cycles[c] cycles over `frames` frames.
bool WriteSound(const QString& path, int format, int frames, const std::vector<int>& cycles,
                int rate = 48000)
{
    // The length of `cycles` sets the channel count. Sample i of channel c is 0.8 sin(2 pi i
    // cycles[c] / frames), so the value after the last frame would again be the first.
    return WriteSoundFile(
        path, format, rate, static_cast<int>(cycles.size()), frames, [&](int i, int c) {
            return kAmplitude * std::sin(2 * std::numbers::pi * i *
                                         cycles[static_cast<std::size_t>(c)] / frames);
        });
}

// The largest distance from round(2047 sin(2 pi k c / N)).
int SineError(const std::vector<std::int16_t>& points, int cycles)
{
    // The amplitude of the file does not matter here: the default fit scales the peak to 2047, so
    // a sine of 0.8 must come out as one of 2047. The result is in points, with 1 allowing for
    // rounding.
    const auto n = static_cast<double>(points.size());
    int worst = 0;
    for (int k = 0; k < static_cast<int>(points.size()); ++k) {
        const auto want = static_cast<int>(
            std::lround(kPointMax * std::sin(2 * std::numbers::pi * k * cycles / n)));
        worst = std::max(worst, std::abs(points[static_cast<std::size_t>(k)] - want));
    }
    return worst;
}

bool HaveNumpy()
{
    // The exit code is 0 only if the import worked. A missing interpreter gives a negative code,
    // so that case also counts as no numpy.
    return QProcess::execute(QString::fromLatin1(kPython),
                             {QStringLiteral("-c"), QStringLiteral("import numpy")}) == 0;
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    // The file object closes as the function returns, so the bytes are on disk before a caller
    // reads them.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}
} // namespace

// Each slot with a matching _data slot runs once per row of that table; the others run once.
class TestWavefile : public QObject
{
    Q_OBJECT
private slots:
    void soundFilesFitAsSines_data();
    void soundFilesFitAsSines();
    void stereoTakesTheChosenChannel();
    void longCaptureFitsItsCycles();
    void longRecordsKeepOnlyTheMemorysBand_data();
    void longRecordsKeepOnlyTheMemorysBand();
    void numpyArrays_data();
    void numpyArrays();
    void csvForms_data();
    void csvForms();
    void hostileFiles_data();
    void hostileFiles();
    void fitting_data();
    void fitting();
    void writtenFilesReadBack();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Lives as long as the test object and is removed with it. Rows of one test write to the same
    // name, each replacing the file of the row before.
    QTemporaryDir m_dir;
};

void TestWavefile::soundFilesFitAsSines_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<QString>("found");
    // 8 bits hold the sine to steps of 1/128 of full scale: the tolerance is one step, in
    // points after the peak scaling (2047 / (0.8 * 128)), and one for the rounding.
    QTest::newRow("wav 8-bit") << (SF_FORMAT_WAV | SF_FORMAT_PCM_U8) << 10000 << 4096 << 21
                               << "WAV, 8-bit PCM";
    // From here the tolerance is 1 point, as these formats are much finer than a point. The rows
    // cover shortening (10000 to 4096), stretching (3000 to 16384) and equal lengths (4096 to
    // 4096).
    QTest::newRow("wav 16-bit") << (SF_FORMAT_WAV | SF_FORMAT_PCM_16) << 10000 << 4096 << 1
                                << "WAV, 16-bit PCM";
    QTest::newRow("wav 24-bit up")
        << (SF_FORMAT_WAV | SF_FORMAT_PCM_24) << 3000 << 16384 << 1 << "WAV, 24-bit PCM";
    QTest::newRow("wav float") << (SF_FORMAT_WAV | SF_FORMAT_FLOAT) << 44100 << 16384 << 1
                               << "WAV, 32-bit float";
    QTest::newRow("flac 16-bit") << (SF_FORMAT_FLAC | SF_FORMAT_PCM_16) << 5000 << 4096 << 1
                                 << "FLAC, 16-bit PCM";
    QTest::newRow("flac 24-bit") << (SF_FORMAT_FLAC | SF_FORMAT_PCM_24) << 20000 << 16384 << 1
                                 << "FLAC, 24-bit PCM";
    QTest::newRow("aiff 16-bit") << (SF_FORMAT_AIFF | SF_FORMAT_PCM_16) << 4096 << 4096 << 1
                                 << "AIFF, 16-bit PCM";
}

void TestWavefile::soundFilesFitAsSines()
{
    QFETCH(int, format);
    QFETCH(int, frames);
    QFETCH(int, size);
    QFETCH(int, tolerance);
    QFETCH(QString, found);
    // WAV, FLAC and AIFF are all written under this one name, so the reader has to recognise the
    // format by its content and not by the extension.
    const QString file = path(QStringLiteral("sine.snd"));
    constexpr int kCycles = 3;
    QVERIFY(WriteSound(file, format, frames, {kCycles}));
    const WaveReadResult read = ReadWaveFile(file);
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.info.format, found);
    // Counts the samples of one channel, which for this single-channel file equals the frames
    // written.
    QCOMPARE(read.info.samples, frames);
    QCOMPARE(read.info.rate, 48000.0);
    QCOMPARE(read.info.unit, WaveUnit::FullScale);
    // Empty braces take the default options, which scale the peak to 2047; SineError() relies on
    // that.
    const FitResult fit = FitToMemory(read.samples, read.info.unit, size, {});
    QVERIFY(fit.ok);
    QCOMPARE(static_cast<int>(fit.points.size()), size);
    QVERIFY2(SineError(fit.points, kCycles) <= tolerance,
             qPrintable(QString::number(SineError(fit.points, kCycles))));
}

void TestWavefile::stereoTakesTheChosenChannel()
{
    const QString file = path(QStringLiteral("stereo.wav"));
    QVERIFY(WriteSound(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, {2, 5}));
    // An empty choice takes the first channel, and a number or a channel name selects one counted
    // from 1. The two channels hold 2 and 5 cycles, so taking the wrong one gives an error far
    // beyond 1 point.
    for (const auto& [choice, cycles] :
         {std::pair{QString(), 2}, std::pair{QStringLiteral("1"), 2},
          std::pair{QStringLiteral("2"), 5}, std::pair{QStringLiteral("Channel 2"), 5}}) {
        const WaveReadResult read = ReadWaveFile(file, choice);
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(read.info.channels.size(), 2);
        const FitResult fit = FitToMemory(read.samples, read.info.unit, kArb4StoredPoints, {});
        QVERIFY2(SineError(fit.points, cycles) <= 1, qPrintable(choice));
    }
    // One past the last channel must be an error, not a fall back to the first.
    const WaveReadResult third = ReadWaveFile(file, QStringLiteral("3"));
    QVERIFY(!third.ok);
    QVERIFY2(third.error.contains(u"no channel 3: the file has 2"), qPrintable(third.error));
}

void TestWavefile::longCaptureFitsItsCycles()
{
    // A capture of 1e6 samples at 1 MHz holding 10 cycles: 10 cycles in the 16K memory.
    const QString file = path(QStringLiteral("capture.wav"));
    // About 61 samples fall on each address. At 4 bytes a sample the file is about 4 MB, well
    // under the 16777216 bytes up to which a file is read.
    QVERIFY(WriteSound(file, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1'000'000, {10}, 1'000'000));
    const WaveReadResult read = ReadWaveFile(file);
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.info.rate, 1e6);
    // Ten cycles change so slowly from one address to the next that the linear method must meet
    // the same tolerance as the sinc one.
    for (const Resampling how : {Resampling::Sinc, Resampling::Linear}) {
        FitOptions options;
        options.resampling = how;
        const FitResult fit =
            FitToMemory(read.samples, read.info.unit, kArb16StoredPoints, options);
        QVERIFY(fit.ok);
        QVERIFY2(SineError(fit.points, 10) <= 1, qPrintable(ResamplingWord(how)));
    }
}

void TestWavefile::longRecordsKeepOnlyTheMemorysBand_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("size");
    // The lengths give different whole factors and leave remainders: 1000000 into 16K gives 30,
    // 999983 into 4096 gives 122, and five memories and 3 give 2, the smallest factor tried here.
    QTest::newRow("1e6 into 16K") << 1'000'000 << kArb16StoredPoints;
    QTest::newRow("a prime length into 4K") << 999'983 << kArb4StoredPoints;
    QTest::newRow("five memories and 3 into 16K")
        << 5 * kArb16StoredPoints + 3 << kArb16StoredPoints;
    QTest::newRow("1.5e6 into 4K") << 1'500'000 << kArb4StoredPoints;
}

void TestWavefile::longRecordsKeepOnlyTheMemorysBand()
{
    // A long record is first cut to a rate of count / factor samples per period, factor =
    // count / (2 size), where a tone near a multiple of that rate would fold back onto the
    // memory's band. Tones there (for the factors beside it too), just above the memory's
    // Nyquist and near the record's own, beside a sine near the band's edge: only the sine
    // comes out, within 2e-5 of full scale (a tenth of a point) at every address.
    QFETCH(int, count);
    QFETCH(int, size);
    // Whole cycles, so the record is one period; sines from a table, exact at any count.
    std::vector<double> table(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // One period of a sine in `count` steps. Any tone of whole cycles only visits these
        // entries in another order, so no rounding error builds up along the record.
        table[static_cast<std::size_t>(i)] = std::sin(2 * std::numbers::pi * i / count);
    }
    // Adds a tone to what the record already holds. The index is worked out in 64 bits, since
    // 500000 cycles times 1000000 samples is far beyond 32 bits. The shift by count / 7 starts
    // each tone about a seventh of a turn in, so they do not all begin at zero.
    const auto tone = [&](std::vector<double>& into, qint64 cycles, double amplitude) {
        for (qint64 i = 0; i < count; ++i) {
            into[static_cast<std::size_t>(i)] +=
                amplitude * table[static_cast<std::size_t>((cycles * i + count / 7) % count)];
        }
    };
    // 45 % of the size lies just under the limit of 50 %: for 4096 points, 1843 cycles against
    // 2048.
    const int inBand = size * 45 / 100;
    std::vector<double> record(static_cast<std::size_t>(count), 0.0);
    tone(record, inBand, 0.5);
    // For 4096 points these are 2088 and 2457 cycles, both too fast for the memory, and a tone 5
    // cycles below the record's own limit.
    std::vector<qint64> above{size / 2 + 40, size * 6 / 10, count / 2 - 5};
    const int factor = count / (2 * size);
    // Starts at 2 or above, because a factor of 1 would leave the rate as it is and nothing would
    // fold.
    for (int d = std::max(2, factor - 1); d <= factor + 1; ++d) {
        const double rate = static_cast<double>(count) / d;
        for (const double fold : {rate - 37, rate + 41, 2 * rate - 29}) {
            // A tone at or above half the record's length cannot be represented in it and would
            // itself fold. With a factor of 2 this drops rate + 41 and 2 * rate - 29 and keeps
            // rate - 37.
            if (fold < count / 2.0) {
                above.push_back(std::llround(fold));
            }
        }
    }
    for (const qint64 cycles : above) {
        tone(record, cycles, 0.05);
    }
    std::vector<double> out;
    QString error;
    // The resampler is called directly, because rounding to whole points, each about 5e-4 of full
    // scale, would hide an error of 2e-5.
    QVERIFY2(ResampleRecord(record, size, Resampling::Sinc, out, error), qPrintable(error));
    QCOMPARE(static_cast<int>(out.size()), size);
    double worst = 0;
    for (int k = 0; k < size; ++k) {
        // The same phase shift as in the record, with count / 7 again as a whole-number division;
        // a shift of exactly one seventh would differ slightly and fail the comparison.
        const double want = 0.5 * std::sin(2 * std::numbers::pi *
                                           (static_cast<double>(inBand) * k / size +
                                            static_cast<double>(count / 7) / count));
        worst = std::max(worst, std::fabs(out[static_cast<std::size_t>(k)] - want));
    }
    QVERIFY2(worst < 2e-5, qPrintable(QString::number(worst)));
}

void TestWavefile::numpyArrays_data()
{
    QTest::addColumn<QString>("make"); // numpy: the array `a` from the values `v`
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("sign"); // the column read is sign * v
    QTest::newRow("f8 little") << "a = v.astype('<f8')"
                               << ""
                               << "NumPy .npy <f8" << 1 << 1;
    QTest::newRow("f4 big") << "a = v.astype('>f4')"
                            << ""
                            << "NumPy .npy >f4" << 1 << 1;
    QTest::newRow("i2 little") << "a = v.astype('<i2')"
                               << ""
                               << "NumPy .npy <i2" << 1 << 1;
    QTest::newRow("i4 big") << "a = v.astype('>i4')"
                            << ""
                            << "NumPy .npy >i4" << 1 << 1;
    QTest::newRow("i8") << "a = v.astype('<i8')"
                        << ""
                        << "NumPy .npy <i8" << 1 << 1;
    // The values -5 to 4 times 20 give -100 to 80, which fits a signed byte. A single byte has no
    // byte order, hence the "|" in the expected type.
    QTest::newRow("i1") << "a = (v // 20).astype('i1') * 20"
                        << ""
                        << "NumPy .npy |i1" << 1 << 1;
    // Column 2 is the negated one, so a reader that took column 1 or mixed up the order of rows
    // and columns fails on the sign.
    QTest::newRow("2-D C order, column 2") << "a = np.stack([v, -v], axis=1).astype('<f8')"
                                           << "2"
                                           << "NumPy .npy <f8" << 2 << -1;
    // Here the columns are stored one after the other. With three of them the wanted column lies
    // in the middle, so neither the start nor the end of the data would pass for it.
    QTest::newRow("2-D Fortran order, column 2")
        << "a = np.asfortranarray(np.stack([v, -v, v], axis=1).astype('>i2'))"
        << "2"
        << "NumPy .npy >i2" << 3 << -1;
    // This text is placed after the script's own "version = None" and so overrides it. Format
    // version 2 stores the header's length in 4 bytes instead of 2.
    QTest::newRow("version 2") << "a = v.astype('<f8'); version = (2, 0)"
                               << ""
                               << "NumPy .npy <f8" << 1 << 1;
}

void TestWavefile::numpyArrays()
{
    if (!HaveNumpy()) {
        QSKIP("no numpy for /usr/bin/python3 (python3-numpy)");
    }
    QFETCH(QString, make);
    QFETCH(QString, channel);
    QFETCH(QString, format);
    QFETCH(int, columns);
    QFETCH(int, sign);
    const QString file = path(QStringLiteral("array.npy"));
    // Values -100..+99 repeating, multiples of 20 for the 1-byte row's sake of range.
    const QString script = QStringLiteral("import numpy as np, sys\n"
                                          "v = (np.arange(1000) % 200 - 100) // 20 * 20\n"
                                          "version = None\n"
                                          "%1\n"
                                          "with open(sys.argv[1], 'wb') as f:\n"
                                          "    np.lib.format.write_array(f, a, version=version)\n")
                               .arg(make);
    // With -c, Python passes the first argument after the script as sys.argv[1], which is the path
    // the script writes to.
    QCOMPARE(QProcess::execute(QString::fromLatin1(kPython), {QStringLiteral("-c"), script, file}),
             0);
    const WaveReadResult read = ReadWaveFile(file, channel);
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.info.format, format);
    QCOMPARE(read.info.channels.size(), columns);
    QCOMPARE(read.samples.size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        // floor() repeats Python's // for negative values: for i = 1, -99 / 20 goes to -5 and
        // gives -100, while C++ whole-number division would stop at -4 and give -80.
        const double v = std::floor((i % 200 - 100) / 20.0) * 20;
        QCOMPARE(read.samples[i], sign * v);
    }
}

void TestWavefile::csvForms_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<double>("rate");
    QTest::addColumn<std::vector<double>>("samples");
    // The X column only counts samples, so it is no channel, and the rate is 1 / 1.0e-06 from the
    // Increment field. The comma ending each line must not add an empty channel.
    QTest::newRow("X,CH1,CH2,Start,Increment")
        << QByteArray("X,CH1,CH2,Start,Increment,\nSequence,Volt,Volt,-2.0e-06,1.0e-06\n"
                      "0,0.10,-1.5,\n1,0.20,-1.6,\n2,0.30,-1.7,\n")
        << "CH2"
        << "oscilloscope CSV" << QStringList{"CH1", "CH2"} << 1e6
        << std::vector<double>{-1.5, -1.6, -1.7};
    // The stated rate and the time column agree: steps of 0.4e-06 s are 2.5e6 Hz. The record
    // length also matches the four lines, which end in CR LF here.
    QTest::newRow("Record Length, Sample Rate, Second,Volt")
        << QByteArray("Record Length,4\r\nSample Rate,2.5e+06\r\nVertical Units,V\r\n"
                      "Second,Volt\r\n-1.2e-06,0.5\r\n-0.8e-06,1.0\r\n-0.4e-06,0.5\r\n0,0\r\n")
        << ""
        << "oscilloscope CSV" << QStringList{"Volt"} << 2.5e6
        << std::vector<double>{0.5, 1.0, 0.5, 0};
    // No header names the columns, so the second one is called "column 2". The first is taken as
    // time, and its step of 0.001 s gives 1000 Hz.
    QTest::newRow("x,y pairs after a preamble")
        << QByteArray("Model: scope\nSaved: today\n0.000,1.5\n0.001,2.5\n0.002,3.5\n") << ""
        << "oscilloscope CSV" << QStringList{"column 2"} << 1000.0
        << std::vector<double>{1.5, 2.5, 3.5};
    // The number counts the channels and not the columns: "2" is B, the third column, since Time
    // is not a channel. An XInc of 2e-9 s gives 5e8 Hz.
    QTest::newRow("Points, XInc block; column by number")
        << QByteArray("Points:;3\nXInc:;2e-9\nTime;A;B\n0;1;4\n2e-9;2;5\n4e-9;3;6\n") << "2"
        << "oscilloscope CSV" << QStringList{"A", "B"} << 5e8 << std::vector<double>{4, 5, 6};
    // Addresses are not times, so the rate stays 0, meaning none is known.
    QTest::newRow("own address,value")
        << QByteArray("address,value\n0,-2047\n1,0\n2,2047\n") << ""
        << "CSV" << QStringList{"value"} << 0.0 << std::vector<double>{-2047, 0, 2047};
    QTest::newRow("own single column")
        << QByteArray("5\n-7\n9\n") << ""
        << "CSV" << QStringList{"column 1"} << 0.0 << std::vector<double>{5, -7, 9};
    QTest::newRow(".arb text") << QByteArray(
                                      "File Format:1.10\nChannel Count:1\nSample Rate:10000\n"
                                      "Data Type:\"short\"\nData Points:3\nData:\n-100\n0\n100\n")
                               << ""
                               << ".arb text" << QStringList{"channel 1"} << 10000.0
                               << std::vector<double>{-100, 0, 100};
}

void TestWavefile::csvForms()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, channel);
    QFETCH(QString, format);
    QFETCH(QStringList, channels);
    QFETCH(double, rate);
    QFETCH(std::vector<double>, samples);
    // Reads straight from memory, so no file name or extension can help to recognise the format.
    const WaveReadResult read = ReadWaveBytes(text, channel);
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.info.format, format);
    QCOMPARE(read.info.channels, channels);
    // The tolerance is relative because a rate may come from dividing 1 by a decimal step. For an
    // expected rate of 0 it is 0 too, so the match must then be exact.
    QVERIFY2(std::fabs(read.info.rate - rate) <= rate * 1e-9,
             qPrintable(QString::number(read.info.rate)));
    QCOMPARE(read.samples, samples);
}

void TestWavefile::hostileFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QByteArray wav;
    {
        QString e;
        // 1000 points of 2 bytes each make the 2000 bytes of the data chunk; the next fixture cuts
        // 500 of them off while the header still claims them all.
        const std::vector<std::int16_t> points(1000, 100);
        QVERIFY(WriteMemoryWav(points, 48000, wav, e));
    }
    QByteArray promising = wav.left(wav.size() - 500); // the data chunk says 2000 bytes
    // The length is passed because the text contains a zero byte that would otherwise end it. The
    // bytes ff 7f, low byte first, announce a header of 32767 bytes, and only 14 follow.
    QByteArray npyHeader("\x93NUMPY\x01\x00\xff\x7f{'descr': '<f8'", 24);
    // Version 1: the magic, the version and the header's length, then the header.
    auto npy = [](const char* descr, const char* shape, const QByteArray& data) {
        const QByteArray header = QByteArray("{'descr': '") + descr +
                                  "', 'fortran_order': False, 'shape': " + shape + ", }\n";
        QByteArray prefix("\x93NUMPY\x01\x00", 8);
        // The header's length is written as a low byte and a high byte of 0, so a header built
        // here has to stay under 256 bytes.
        prefix.append(static_cast<char>(header.size())).append('\0');
        return prefix + header + data;
    };
    QByteArray nan(8, '\0');
    const double quietNan = NAN;
    // Copies the bits of the NaN as the machine stores them, which matches '<f8' on a
    // little-endian machine.
    memcpy(nan.data(), &quietNan, sizeof quietNan);
    QTest::newRow("truncated WAV header") << wav.left(20) << "sound file:";
    QTest::newRow("WAV promising more samples") << promising << "promises more samples";
    // The two cases before this cut a real WAV short: one inside its header, one inside its
    // samples.
    QTest::newRow("npy header beyond the file") << npyHeader << "byte 8: the header is to be 32767";
    // Two elements of 16 bytes make exactly these 32 bytes, so the element type is the only thing
    // to object to.
    QTest::newRow("npy unknown dtype")
        << npy("<c16", "(2,)", QByteArray(32, '\0')) << "element type '<c16'";
    QTest::newRow("npy promising more values")
        << npy("<f8", "(100,)", QByteArray(16, '\0')) << "promises 100 x 1 values";
    // The first number is 2^62, and times 4 it is 2^64, which wraps to 0 in 64 bits. A size check
    // that simply multiplied would find the 16 bytes to be enough.
    QTest::newRow("npy huge shape") << npy("<f8", "(4611686018427387904, 4)", QByteArray(16, '\0'))
                                    << "promises 4611686018427387904 x 4";
    // The data is complete for 2 x 2 x 2 values of 8 bytes, so only the third dimension can be the
    // reason for refusal.
    QTest::newRow("npy 3-D") << npy("<f8", "(2, 2, 2)", QByteArray(64, '\0')) << "one dimension";
    QTest::newRow("npy NaN") << npy("<f8", "(2,)", QByteArray(8, '\0') + nan)
                             << "sample 2 of channel 1 is NaN";
    QTest::newRow("CSV NaN") << QByteArray("0,1\n1,nan\n") << "line 2: sample 2: column 2 is NaN";
    QTest::newRow("CSV inf") << QByteArray("1\n-inf\n") << "column 1 is infinite";
    QTest::newRow("CSV columns change count")
        << QByteArray("Second,Volt\n0,1\n1,2\n2,3,4\n")
        << "line 4: 3 fields, but the data lines before have 2";
    QTest::newRow("CSV words among the data")
        << QByteArray("0,1\n1,x\n") << "line 2: \"x\" in column 2";
    QTest::newRow("CSV header promising more") << QByteArray("Record Length,10\nSecond,Volt\n0,1\n")
                                               << "promises 10 samples, the file holds 1";
    QTest::newRow("CSV no numbers") << QByteArray("a,b\nc,d\n") << "no line of numbers";
    QTest::newRow("arb promising more")
        << QByteArray("Data Points:5\nData:\n1\n2\n")
        << "line 1: \"Data Points\" promises 5 samples, the file holds 2";
    QTest::newRow("arb fraction") << QByteArray("Data Points:2\nData:\n1\n2.5\n")
                                  << "line 4: \"2.5\" where a whole number";
    QTest::newRow("binary") << QByteArray("\x01\x02\x03\x04garbage", 11) << "byte 0: neither";
    QTest::newRow("empty") << QByteArray() << "empty";
}

void TestWavefile::hostileFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const QString file = path(QStringLiteral("hostile.bin"));
    WriteBytes(file, bytes);
    const WaveReadResult read = ReadWaveFile(file);
    QVERIFY(!read.ok);
    // A failed read must hand out no samples, so a caller cannot use the part read before the
    // error.
    QVERIFY(read.samples.empty());
    // The message starts with the bare file name, without the directory.
    QVERIFY2(read.error.startsWith(u"hostile.bin: "), qPrintable(read.error));
    QVERIFY2(read.error.contains(error), qPrintable(read.error));
}

void TestWavefile::fitting_data()
{
    QTest::addColumn<std::vector<double>>("samples");
    QTest::addColumn<WaveUnit>("unit");
    QTest::addColumn<QString>("resampling");
    QTest::addColumn<QString>("scaling");
    QTest::addColumn<std::vector<int>>("head"); // the first points
    // `held` counts the samples limited to the range of -2047..+2047, and `padded` the addresses
    // filled with 0 after the last sample.
    QTest::addColumn<int>("held");
    QTest::addColumn<int>("padded");
    const std::vector<double> three{0.5, -0.25, 1.5};
    // The peak of 1.5 becomes 2047, a factor of 1364.67, so 0.5 gives 682 and -0.25 gives -341.
    // Three samples leave 4096 - 3 = 4093 addresses to pad.
    QTest::newRow("none pads, peak") << three << WaveUnit::FullScale << "none"
                                     << "peak" << std::vector<int>{682, -341, 2047, 0} << 0 << 4093;
    // Unscaled, 1.0 of full scale is 2047: 0.5 gives 1023.5 and so 1024, while 1.5 would give
    // 3070.5 and is held at 2047.
    QTest::newRow("none, full scale raw, held")
        << three << WaveUnit::FullScale << "none"
        << "raw" << std::vector<int>{1024, -512, 2047} << 1 << 4093;
    // The factor turns volts into points: -2.5 becomes -2500 and 3.0 becomes 3000, and both are
    // held at the limits, hence a count of 2.
    QTest::newRow("volts times 1000")
        << std::vector<double>{1.0, -2.5, 3.0} << WaveUnit::Volts << "none"
        << "1000" << std::vector<int>{1000, -2047, 2047} << 2 << 4093;
    QTest::newRow("points as they are") << std::vector<double>{7, -9} << WaveUnit::Points << "none"
                                        << "raw" << std::vector<int>{7, -9, 0} << 0 << 4094;
    std::vector<double> longer(5000, 0.0);
    longer[4095] = 1;
    // If this sample still counted for the peak, the 1 before it would come out as 409 instead of
    // 2047.
    longer[4096] = 5; // cut
    QTest::newRow("none cuts") << longer << WaveUnit::Unknown << "none"
                               << "peak" << std::vector<int>{0} << 0 << 0;
    // Each address takes the sample at its place: a step stays where it is, for either
    // converter (libsamplerate's linear one lags by a sample unless made up for).
    std::vector<double> step(2048, 1.0);
    // 2048 samples at +1 and 6144 at -1, so the step is at a quarter of the record. The empty
    // `head` in these rows leaves the check to the search in fitting().
    step.resize(4096 * 2, -1.0);
    QTest::newRow("linear keeps a step in place") << step << WaveUnit::Unknown << "linear"
                                                  << "peak" << std::vector<int>{} << 0 << 0;
    QTest::newRow("sinc keeps a step in place") << step << WaveUnit::Unknown << "sinc"
                                                << "peak" << std::vector<int>{} << 0 << 0;
    // A long record goes through the decimating first stage: the step stays in place there too.
    std::vector<double> longStep(2048 * 16, 1.0);
    // 131072 samples are 32 for each address, and the step at sample 32768 again belongs at
    // address 1024.
    longStep.resize(4096 * 2 * 16, -1.0);
    QTest::newRow("sinc keeps a step in place in a long record")
        << longStep << WaveUnit::Unknown << "sinc"
        << "peak" << std::vector<int>{} << 0 << 0;
    // Beyond a float's range, where libsamplerate works: the fit is as for small values.
    QTest::newRow("beyond a float")
        << std::vector<double>{2.2e114, -1.1e114} << WaveUnit::Unknown << "linear"
        << "peak" << std::vector<int>{2047} << 0 << 0;
    QTest::newRow("beyond a float, sinc")
        << std::vector<double>{1e300, -1e300, 5e299, 0} << WaveUnit::Unknown << "sinc"
        << "peak" << std::vector<int>{} << 0 << 0;
    // The peak is 0, so there is no factor that would lift it to 2047; the points must stay 0 and
    // the fit must still succeed.
    QTest::newRow("all zero") << std::vector<double>(10, 0.0) << WaveUnit::Unknown << "linear"
                              << "peak" << std::vector<int>{0, 0} << 0 << 0;
}

void TestWavefile::fitting()
{
    QFETCH(std::vector<double>, samples);
    QFETCH(WaveUnit, unit);
    QFETCH(QString, resampling);
    QFETCH(QString, scaling);
    QFETCH(std::vector<int>, head);
    QFETCH(int, held);
    QFETCH(int, padded);
    FitOptions options;
    // Taken without a check, so the table may only use words that ParseResampling() knows.
    // ParseScaling() also accepts a number, as in the "1000" row, and puts it into the options as
    // the factor.
    options.resampling = *ParseResampling(resampling);
    QVERIFY(ParseScaling(scaling, options));
    const FitResult fit = FitToMemory(samples, unit, kArb4StoredPoints, options);
    QVERIFY(fit.ok);
    QCOMPARE(fit.points.size(), std::size_t{kArb4StoredPoints});
    for (std::size_t i = 0; i < head.size(); ++i) {
        QCOMPARE(fit.points[i], head[i]);
    }
    QCOMPARE(fit.held, held);
    QCOMPARE(fit.padded, padded);
    // Picks out the two-sample row by its data. Its second sample belongs at address 2048, halfway
    // through the memory, and is half the peak with the opposite sign.
    if (samples.size() == 2 && samples.front() > 1e100) {
        QCOMPARE(fit.points[2048], -1024); // round(-2047 / 2), ties away from zero
    }
    if (samples.size() % (4096 * 2) == 0 && resampling != u"none") {
        // The step from +1 to -1 at a quarter of the record (sample 2048 of 8192) is at
        // address 1024 of 4096.
        const auto crossing =
            std::find_if(fit.points.begin() + 512, fit.points.end(), [](int v) { return v < 0; });
        QCOMPARE(crossing - fit.points.begin(), 1024);
        // 24 addresses before the step and 26 after it the wave must be clearly on its level, so a
        // smeared step fails even if it crosses zero at the right place.
        QVERIFY(fit.points[1000] > 1500 && fit.points[1050] < -1500);
    }
    if (resampling == u"none" && samples.size() > kArb4StoredPoints) {
        QCOMPARE(fit.points[4095], kPointMax); // the 5 beyond the end is cut: it sets no peak
    }
    // Unknown words are refused rather than replaced by a default, and so is a factor of 0, which
    // would flatten any waveform.
    QVERIFY(!ParseResampling(QStringLiteral("cubic")));
    FitOptions unused;
    QVERIFY(!ParseScaling(QStringLiteral("loud"), unused));
    QVERIFY(!ParseScaling(QStringLiteral("0"), unused));
}

void TestWavefile::writtenFilesReadBack()
{
    std::vector<std::int16_t> points(kArb4StoredPoints);
    for (int i = 0; i < kArb4StoredPoints; ++i) {
        // Takes each value from -2047 to 2047 once, and address 4095 starts again at -2047, so the
        // round trips below cover the whole range.
        points[i] = static_cast<std::int16_t>(i % 4095 - kPointMax);
    }
    QByteArray wav;
    QString error;
    // 4096 points at 10 Hz are 40960 samples a second, a rate the WAV can hold, so no fallback
    // comes in.
    QVERIFY(WriteMemoryWav(points, DefaultWavRate(kArb4StoredPoints, 10), wav, error));
    const WaveReadResult fromWav = ReadWaveBytes(wav);
    QVERIFY2(fromWav.ok, qPrintable(fromWav.error));
    QCOMPARE(fromWav.info.rate, 40960.0);
    FitOptions raw;
    raw.scaling = Scaling::Raw;
    // The WAV comes back as fractions of full scale and has to return to exactly the same points,
    // without peak scaling and at the same length.
    const FitResult back = FitToMemory(fromWav.samples, fromWav.info.unit, kArb4StoredPoints, raw);
    QCOMPARE(back.points, points);
    const WaveReadResult fromNpy = ReadWaveBytes(WriteMemoryNpy(points));
    QVERIFY2(fromNpy.ok, qPrintable(fromNpy.error));
    // The .npy file holds the points themselves, so its unit is Points and they need no conversion
    // from full scale.
    QCOMPARE(fromNpy.info.unit, WaveUnit::Points);
    QCOMPARE(FitToMemory(fromNpy.samples, fromNpy.info.unit, kArb4StoredPoints, raw).points,
             points);
    // A frequency whose rate no WAV holds falls back to 48000.
    QCOMPARE(DefaultWavRate(kArb16StoredPoints, 1e6), kFallbackWavRate);
    QVERIFY(!WriteMemoryWav(points, 0, wav, error));

    // A sparse file of 2 GB is refused by its size, before a byte is read.
    const QString huge = path(QStringLiteral("huge.wav"));
    const int fd = ::open(huge.toLocal8Bit().constData(), O_CREAT | O_WRONLY, 0600);
    QVERIFY(fd >= 0);
    // Sets the length without writing any data, so the file takes hardly any space where sparse
    // files are supported. The product starts with a long long because 2^31 does not fit a 32-bit
    // int.
    QCOMPARE(::ftruncate(fd, 2LL * 1024 * 1024 * 1024), 0);
    ::close(fd);
    const WaveReadResult big = ReadWaveFile(huge);
    QVERIFY(!big.ok);
    QVERIFY2(big.error.contains(u"2147483648 bytes; a waveform file is read up to 16777216"),
             qPrintable(big.error));
}

// Runs without an application object, as these tests use only files, memory and child processes
// and open no window.
QTEST_APPLESS_MAIN(TestWavefile)
#include "test_wavefile.moc"
