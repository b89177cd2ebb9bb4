// SPDX-License-Identifier: MIT
// tg5740ctl memory generate run as a process: the CSV it writes is the library's, its
// usage errors, and --send putting the values into the virtual instrument.
#include "core/memory_layout.h"
#include "sim_fixture.h"
#include "storage/waveform_csv.h"
#include "waveshape/wave_request.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// No instrument is needed to compute a memory: a device that is not there proves it.
const QString kNoDevice = QStringLiteral("/nonexistent/tty-for-generate");

// The expected bytes come from the library itself, called in the test process, so a row checks how
// the tool reads its arguments and writes its output, not whether the curve is right. The count
// has to match the size word of the row: 4096 for 4k, 16384 for 16k.
QByteArray Csv(const WaveRequest& request, int count)
{
    return WriteWaveformCsv(GenerateWave(request, {0, count}).result.values);
}

// Starts from the shape's own defaults and changes the listed parameters, so a row also fails if
// the tool's defaults for the parameters left out differ from the library's.
WaveRequest ShapeRequest(Shape shape, const QList<QPair<ShapeParam, double>>& values = {})
{
    WaveRequest r;
    r.shape = ShapeSettings(shape);
    for (const auto& [p, v] : values) {
        r.shape.set(p, v);
    }
    return r;
}

WaveRequest FormulaRequest(const QString& formula)
{
    WaveRequest r;
    r.useFormula = true;
    r.formula = formula;
    return r;
}

// A file that cannot be opened gives the same empty array as an empty one, so compare the result
// with known content or check that it is not empty.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestCliGenerate : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each row, also one that a failed check left early, and after the tests that never
    // start the instrument.
    void cleanup() { m_sim.stop(); }

    void writesTheLibrarysValues_data();
    void writesTheLibrarysValues();
    void usageErrors_data();
    void usageErrors();
    void helpAndManualListEveryWord();
    void sendPutsTheValuesIntoTheInstrument();

private:
    QString path(const char* name) const
    {
        return QDir(m_dir.path()).filePath(QString::fromLatin1(name));
    }

    // One folder for the whole run: files stay from row to row, so each test uses file names of
    // its own.
    QTemporaryDir m_dir;
    SimFixture m_sim;
};

void TestCliGenerate::writesTheLibrarysValues_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("heldWarning");
    QTest::newRow("sine 4k") << QStringList{"4k", "sine"} << Csv(ShapeRequest(Shape::Sine), 4096)
                             << false;
    QTest::newRow("square 16k, its duty")
        << QStringList{"16k", "square", "duty=25", "amplitude=1000", "cycles=3"}
        << Csv(ShapeRequest(Shape::Square, {{ShapeParam::Duty, 25},
                                            {ShapeParam::Amplitude, 1000},
                                            {ShapeParam::Cycles, 3}}),
               16384)
        << false;
    // The distribution is a word on the command line and a number in the library, GAUSSIAN being
    // 1. The fixed seed lets two separate processes compute the same noise.
    QTest::newRow("gaussian noise, words in capitals")
        << QStringList{"4K", "NOISE", "Seed=42", "distribution=GAUSSIAN"}
        << Csv(ShapeRequest(Shape::Noise, {{ShapeParam::Seed, 42}, {ShapeParam::Distribution, 1}}),
               4096)
        << true; // three standard deviations at full amplitude leave some beyond the range
    // 3000 times a sine passes 2047 wherever the sine is above about 0.68, so values are held and
    // the warning is due.
    QTest::newRow("formula, held values")
        << QStringList{"4k", "--formula", "3000*sin(2*pi*x) + n/N"}
        << Csv(FormulaRequest("3000*sin(2*pi*x) + n/N"), 4096) << true;
    // Joined by the equals sign, option and formula are one argument, so the leading minus cannot
    // pass for another option.
    QTest::newRow("formula beginning with a minus")
        << QStringList{"16k", "--formula=-x*2047"} << Csv(FormulaRequest("-x*2047"), 16384)
        << false;
}

void TestCliGenerate::writesTheLibrarysValues()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, expected);
    QFETCH(bool, heldWarning);
    const CtlRun out = RunCtl(m_dir.path(), kNoDevice, QStringList{"memory", "generate"} + args);
    QCOMPARE(out.status, 0);
    QCOMPARE(out.out.toUtf8(), expected);
    // The warning goes to standard error, so it never mixes with the CSV; rows that stay within
    // the range must not show it.
    QCOMPARE(out.err.contains(QStringLiteral("held to -2047..+2047")), heldWarning);

    // The same arguments again, now to a file: --quiet silences the held warning too. Rows share
    // g.csv, so the 4096 values of the noise row must fully replace the 16384 of the square row
    // before it.
    const CtlRun file =
        RunCtl(m_dir.path(), kNoDevice,
               QStringList{"--quiet", "memory", "generate", "-o", path("g.csv")} + args);
    QCOMPARE(file.status, 0);
    QVERIFY(file.out.isEmpty());
    QVERIFY(file.err.isEmpty());
    QCOMPARE(ReadFile(path("g.csv")), expected);
}

void TestCliGenerate::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("no shape") << QStringList{"4k"} << "takes a shape or --formula";
    QTest::newRow("unknown shape") << QStringList{"4k", "circle"} << "unknown shape \"circle\"";
    QTest::newRow("no such size") << QStringList{"8k", "sine"} << "memory generate 4k|16k";
    QTest::newRow("a parameter of another shape")
        << QStringList{"4k", "sine", "duty=20"}
        << "sine takes amplitude, offset, cycles, phase, not \"duty\"";
    QTest::newRow("amplitude above 2047")
        << QStringList{"4k", "sine", "amplitude=2048"} << "amplitude takes 0..2047, not 2048";
    QTest::newRow("not a pair") << QStringList{"4k", "sine", "2047"} << "not NAME=VALUE";
    QTest::newRow("unknown distribution")
        << QStringList{"4k", "noise", "distribution=pink"} << "uniform or gaussian";
    // The position counts from 0: in 2047*sin(y) nine characters come before the y.
    QTest::newRow("muparser's message") << QStringList{"4k", "--formula", "2047*sin(y)"}
                                        << "Unexpected token \"y\" found at position 9";
    QTest::newRow("muparser's message, the position added")
        << QStringList{"4k", "--formula", "(x"} << "Missing parenthesis (at position";
    QTest::newRow("formula and shape")
        << QStringList{"4k", "sine", "--formula", "x"} << "--formula takes no shape";
}

void TestCliGenerate::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    // The output file is named in each row, so that the last check can tell whether a refused
    // command left one behind.
    const CtlRun r = RunCtl(m_dir.path(), kNoDevice,
                            QStringList{"memory", "generate", "-o", path("bad.csv")} + args);
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    QVERIFY(!QFile::exists(path("bad.csv")));
}

void TestCliGenerate::helpAndManualListEveryWord()
{
    const CtlRun help = RunCtl(m_dir.path(), kNoDevice, {"--help"});
    QCOMPARE(help.status, 0);
    // The font marks must go before the search: in \fBsine the letter B touches the s, and the
    // word boundary asked for below would not be found.
    const QString manual =
        QString::fromUtf8(ReadFile(QStringLiteral(TG5740_SOURCE_DIR "/packaging/man/tg5740ctl.1")))
            .remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
    QVERIFY(!manual.isEmpty());
    QStringList words;
    for (const ShapeInfo& s : ShapeTable()) {
        words << s.word;
    }
    for (const ShapeParamInfo& p : ShapeParamTable()) {
        words << p.word << p.choices;
    }
    for (const QString& w : words) {
        // Whole words only, so that sine is not found inside cosine. The word enters the pattern
        // unescaped and must hold no regular expression characters.
        const QRegularExpression whole(QStringLiteral("\\b%1\\b").arg(w));
        QVERIFY2(help.out.contains(whole), qPrintable(w));
        QVERIFY2(manual.contains(whole), qPrintable(w));
    }
}

void TestCliGenerate::sendPutsTheValuesIntoTheInstrument()
{
    QVERIFY(m_sim.start(2));
    const QStringList fast{"--baud", "115200", "--pause", "1", "--quiet"};
    const QStringList shape{"4k", "triangle", "symmetry=30", "cycles=4", "amplitude=1500"};
    const CtlRun sent = RunCtl(m_dir.path(), m_sim.linkPath(),
                               fast + QStringList{"memory", "generate", "--send"} + shape);
    QCOMPARE(sent.status, 0);
    QVERIFY(sent.out.isEmpty()); // sent, and no CSV asked for
    // A second process reads the memory back, so the check rests on what the instrument holds and
    // not on the sender's exit status.
    const CtlRun read =
        RunCtl(m_dir.path(), m_sim.linkPath(), fast + QStringList{"memory", "read", "4k"});
    QCOMPARE(read.status, 0);
    const QByteArray expected = Csv(ShapeRequest(Shape::Triangle, {{ShapeParam::Symmetry, 30},
                                                                   {ShapeParam::Cycles, 4},
                                                                   {ShapeParam::Amplitude, 1500}}),
                                    4096);
    QCOMPARE(read.out.toUtf8(), expected);

    // With -o as well: the file and the instrument hold the same values.
    const CtlRun both = RunCtl(m_dir.path(), m_sim.linkPath(),
                               fast + QStringList{"memory", "generate", "--send", "-o",
                                                  path("sent.csv"), "4k", "--formula", "n - 2048"});
    QCOMPARE(both.status, 0);
    // With n counting the 4096 addresses, the ramp has one value more than the 4095 of
    // -2047..+2047, so one end is held. The status is still 0, and Csv holds the same value.
    const QByteArray ramp = Csv(FormulaRequest("n - 2048"), 4096);
    QCOMPARE(ReadFile(path("sent.csv")), ramp);
    // The memory held the triangle until now, so reading the ramp shows that the second send
    // replaced it.
    QCOMPARE(RunCtl(m_dir.path(), m_sim.linkPath(), fast + QStringList{"memory", "read", "4k"})
                 .out.toUtf8(),
             ramp);
}

QTEST_GUILESS_MAIN(TestCliGenerate)
#include "test_cli_generate.moc"
