// SPDX-License-Identifier: MIT
// tg5740ctl memory import and memory export run as processes: the memory they write is the
// library's fit, a file they cannot read changes nothing, and an export reads back.
#include "core/memory_layout.h"
#include "sim_fixture.h"
#include "sound_files.h"
#include "storage/waveform_csv.h"
#include "wavefile/wave_file.h"
#include "wavefile/wave_fit.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sndfile.h>

#include <cmath>
#include <numbers>

namespace {
// Nothing is read from an instrument for an import without --send.
const QString kNoDevice = QStringLiteral("/nonexistent/tty-for-import");
// Thousands of points pass in a run that sends or reads a whole memory, so these runs take the
// high baud rate and a pause of 1. They are global options and stand before the command word.
const QStringList kFast{"--baud", "115200", "--pause", "1", "--quiet"};

// A file that cannot be opened gives an empty array, the same as an empty file. Callers compare
// the result with text that is not empty, or test it for emptiness first.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Channel 1 a sine of 2 cycles, channel 2 a square of 3, over `frames` frames.
bool WriteStereo(const QString& path, int frames)
{
    // WriteSoundFile asks the lambda for one sample at a time, by frame i and channel c counted
    // from 0, so the tool's channel 2 is c == 1 here.
    return WriteSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, frames,
                          [frames](int i, int c) {
                              // The square counts half periods by integer division. With 10000
                              // frames, i * 3 / 5000 runs from 0 to 5: frames 0 to 1666 give 0 and
                              // thus 0.25, frame 1667 gives 1 and thus -0.25, and six halves make
                              // three cycles.
                              return c == 0 ? 0.5 * std::sin(2 * std::numbers::pi * 2 * i / frames)
                                     : (i * 3 / (frames / 2)) % 2 == 0 ? 0.25
                                                                       : -0.25;
                          });
}

// Builds the expected bytes through the library in this process, by the steps read, fit and write,
// so that a difference from the tool's output lies in how the tool passes its arguments on. An
// empty channel stands for a run without --channel.
QByteArray LibraryCsv(const QString& file, const QString& channel, const FitOptions& options,
                      int size)
{
    const WaveReadResult read = ReadWaveFile(file, channel);
    const FitResult fit = FitToMemory(read.samples, read.info.unit, size, options);
    return WriteWaveformCsv(fit.points);
}
} // namespace

// The tests run the tool as a separate process and compare its exit status, its two output streams
// and its files with what the library gives here. Qt Test uses one object for the whole run, so
// m_dir and the files in it outlive a single test. A name such as o.csv, which must not exist
// after a refused run, may therefore not be written by another test.
class TestCliWavefile : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test and data row, even when a check has ended the test early,
    // so a simulator never runs on into the next one.
    void cleanup() { m_sim.stop(); }

    void importWritesTheLibrarysFit();
    void usageAndFileErrors_data();
    void usageAndFileErrors();
    void helpAndManualListTheChoices();
    void refusedFileSendsNothing();
    void exportReadsBack();

private:
    QString path(const char* name) const
    {
        return QDir(m_dir.path()).filePath(QString::fromLatin1(name));
    }

    QTemporaryDir m_dir;
    SimFixture m_sim;
};

void TestCliWavefile::importWritesTheLibrarysFit()
{
    // 10000 frames lie between the 4096 points of the 4k memory and the 16384 of the 16k one: the
    // first run has to shorten the wave, the second to lengthen it.
    QVERIFY(WriteStereo(path("stereo.wav"), 10000));
    const CtlRun first =
        RunCtl(m_dir.path(), kNoDevice,
               {"memory", "import", path("stereo.wav"), "4k", "-o", path("a.csv")});
    QCOMPARE(first.status, 0);
    // The run named no channel, resampling or scaling, so it must match default-made FitOptions. A
    // default changed in the tool alone fails here.
    QCOMPARE(ReadFile(path("a.csv")), LibraryCsv(path("stereo.wav"), {}, {}, kArb4StoredPoints));
    QVERIFY2(first.err.contains(u"WAV, 16-bit PCM: 2 channels, 10000 samples at 44100 Hz"),
             qPrintable(first.err));

    FitOptions raw;
    raw.resampling = Resampling::Linear;
    raw.scaling = Scaling::Raw;
    // Without -o the CSV goes to standard output, and --quiet leaves standard error empty.
    const CtlRun second = RunCtl(m_dir.path(), kNoDevice,
                                 {"--quiet", "memory", "import", path("stereo.wav"), "16k",
                                  "--channel", "2", "--resample", "linear", "--scale", "raw"});
    QCOMPARE(second.status, 0);
    QVERIFY(second.err.isEmpty());
    const QByteArray expected = LibraryCsv(path("stereo.wav"), "2", raw, kArb16StoredPoints);
    QCOMPARE(second.out.toUtf8(), expected);
    // A literal value is checked as well, because an error inside the library would alter both
    // sides of the comparison above alike.
    QVERIFY(expected.contains("\n0,512\n")); // the square of channel 2, 0.25 of full scale
}

// IN, BAD and OUT stand for paths that the test fills in. Status 1 marks a wrong command line,
// status 3 a file whose content does not serve.
void TestCliWavefile::usageAndFileErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("resampling") << QStringList{"import", "IN", "4k", "--resample", "cubic"} << 1
                                << "--resample takes sinc, linear or none";
    QTest::newRow("scaling") << QStringList{"import", "IN", "4k", "--scale", "loud"} << 1
                             << "--scale takes peak, raw or a factor";
    QTest::newRow("size") << QStringList{"import", "IN", "8k"} << 1 << "memory import FILE 4k|16k";
    // The spelling of the option is right and the name fails against the file, hence status 3. The
    // names offered come from the header, without its X, Start and Increment columns.
    QTest::newRow("channel") << QStringList{"import", "IN", "4k", "--channel", "CH9"} << 3
                             << "no channel named \"CH9\": the file has CH1, CH2";
    QTest::newRow("export form") << QStringList{"export", "4k", "OUT.mp3"} << 1
                                 << "memory export writes FILE.wav or FILE.npy";
    QTest::newRow("rate for npy") << QStringList{"export", "4k", "OUT.npy", "--rate", "8000"} << 1
                                  << "--rate takes a WAV's rate";
    QTest::newRow("columns change")
        << QStringList{"import", "BAD", "4k"} << 3
        << "bad.csv: oscilloscope CSV, line 4: 3 fields, but the data lines before have 2";
}

void TestCliWavefile::usageAndFileErrors()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFile scope(path("scope.csv"));
    QVERIFY(scope.open(QIODevice::WriteOnly));
    // The second line carries the units and, under Start and Increment, the values 0 and 1e-6. The
    // data lines end in a comma, as the first header line does.
    scope.write("X,CH1,CH2,Start,Increment,\nSequence,Volt,Volt,0,1e-6\n0,1,2,\n1,2,3,\n");
    scope.close();
    QFile bad(path("bad.csv"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("Second,Volt\n0,1\n1,2\n2,3,4\n");
    bad.close();
    // The patterns are anchored to replace whole placeholders. OUT has no end anchor, since its
    // extension must survive: OUT.mp3 becomes out.mp3 in the test's folder.
    args.replaceInStrings(QRegularExpression(QStringLiteral("^IN$")), path("scope.csv"));
    args.replaceInStrings(QRegularExpression(QStringLiteral("^BAD$")), path("bad.csv"));
    args.replaceInStrings(QRegularExpression(QStringLiteral("^OUT")),
                          m_dir.path() + QStringLiteral("/out"));
    // The device does not exist, so the expected messages also show that the export rows are
    // refused before the port is tried.
    const CtlRun r = RunCtl(m_dir.path(), kNoDevice,
                            QStringList{"memory"} + args + QStringList{"-o", path("o.csv")});
    QCOMPARE(r.status, status);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(!QFile::exists(path("o.csv")));
}

void TestCliWavefile::helpAndManualListTheChoices()
{
    const CtlRun help = RunCtl(m_dir.path(), kNoDevice, {"--help"});
    QCOMPARE(help.status, 0);
    // The font escapes go first and the other backslashes after them. In the reverse order \fB
    // would leave a stray "fB" in front of a word; now \-\-scale reads as --scale.
    const QString manual =
        QString::fromUtf8(ReadFile(QStringLiteral(TG5740_SOURCE_DIR "/packaging/man/tg5740ctl.1")))
            .remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")))
            .remove(u'\\');
    QVERIFY(!manual.isEmpty());
    // Help and manual must both hold each word, so a choice renamed in one has to be renamed in
    // the other and here.
    for (const char* word :
         {"memory import", "memory export", "--channel",     "--resample", "--scale",
          "--rate",        "sinc",          "linear",        "none",       "peak",
          "raw",           "FACTOR",        "WAV",           "FLAC",       "AIFF",
          ".npy",          ".arb",          "Record Length", "XInc",       "Start,Increment"}) {
        QVERIFY2(help.out.contains(QLatin1String(word)), word);
        QVERIFY2(manual.contains(QLatin1String(word)), word);
    }
}

void TestCliWavefile::refusedFileSendsNothing()
{
    QVERIFY(m_sim.start(2));
    // A sine is put into the memory first, so that a point changed by the refused import would
    // show in the second reading.
    const CtlRun sent = RunCtl(m_dir.path(), m_sim.linkPath(),
                               kFast + QStringList{"memory", "generate", "--send", "4k", "sine"});
    QCOMPARE(sent.status, 0);
    const QString before =
        RunCtl(m_dir.path(), m_sim.linkPath(), kFast + QStringList{"memory", "read", "4k"}).out;
    QFile nan(path("nan.csv"));
    QVERIFY(nan.open(QIODevice::WriteOnly));
    nan.write("0,0.5\n1,nan\n2,0.25\n");
    nan.close();
    const CtlRun refused =
        RunCtl(m_dir.path(), m_sim.linkPath(),
               {"--baud", "115200", "memory", "import", path("nan.csv"), "4k", "--send"});
    QCOMPARE(refused.status, 3);
    QVERIFY2(refused.err.contains(u"line 2: sample 2: column 2 is NaN"), qPrintable(refused.err));
    QCOMPARE(
        RunCtl(m_dir.path(), m_sim.linkPath(), kFast + QStringList{"memory", "read", "4k"}).out,
        before);
}

void TestCliWavefile::exportReadsBack()
{
    QVERIFY(m_sim.start(2));
    QVERIFY(WriteStereo(path("stereo.wav"), 5000));
    // With --send and -o together the run both fills the instrument's memory and leaves the same
    // points in sent.csv, the reference for the exports below.
    const CtlRun sent = RunCtl(m_dir.path(), m_sim.linkPath(),
                               kFast + QStringList{"memory", "import", path("stereo.wav"), "4k",
                                                   "--send", "-o", path("sent.csv")});
    QCOMPARE(sent.status, 0);
    const CsvReadResult sentCsv = ReadWaveformCsv(ReadFile(path("sent.csv")), kArb4StoredPoints);
    QVERIFY(sentCsv.ok);
    // One period of the memory as long as one of the output: 4096 x 10 Hz.
    QCOMPARE(
        RunCtl(m_dir.path(), m_sim.linkPath(), kFast + QStringList{"set", "frequency=10"}).status,
        0);
    for (const char* name : {"back.wav", "back.npy"}) {
        const CtlRun exported = RunCtl(m_dir.path(), m_sim.linkPath(),
                                       kFast + QStringList{"memory", "export", "4k", path(name)});
        QCOMPARE(exported.status, 0);
        const WaveReadResult back = ReadWaveFile(path(name));
        QVERIFY2(back.ok, qPrintable(back.error));
        if (QByteArray(name).endsWith("wav")) {
            QCOMPARE(back.info.rate, 40960.0);
        }
        // Raw scaling takes the values as the file holds them, and there are as many samples as
        // points, so the comparison below can ask for equality without a tolerance.
        FitOptions raw;
        raw.scaling = Scaling::Raw;
        const FitResult fit = FitToMemory(back.samples, back.info.unit, kArb4StoredPoints, raw);
        // The size is checked before the loop, which indexes both lists up to kArb4StoredPoints.
        QCOMPARE(static_cast<int>(fit.points.size()), kArb4StoredPoints);
        for (int i = 0; i < kArb4StoredPoints; ++i) {
            QCOMPARE(fit.points[i], sentCsv.points[i].second);
        }
    }
}

QTEST_GUILESS_MAIN(TestCliWavefile)
#include "test_cli_wavefile.moc"
