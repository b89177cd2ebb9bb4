// SPDX-License-Identifier: MIT
// tg5740ctl tells when it did not do what it was asked: values the instrument's rules held
// or dropped, a CSV file shorter than the memory, a stopped send, a port another program
// holds. The built tool against the virtual instrument.
#include "core/app_state.h"
#include "doubles/scripted_dialogs.h"
#include "link/discovery.h"
#include "link/serial_transport.h"
#include "program_files.h"
#include "sim_fixture.h"
#include "storage/settings_database.h"
#include "storage/waveform_csv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {
// The lines a run sent that set something: no query, no hand-back.
QStringList SettingLines(const QStringList& lines)
{
    QStringList settings;
    for (const QString& line : lines) {
        if (!line.endsWith(u'?') && line != u"RM0") {
            settings << line;
        }
    }
    return settings;
}

// The lines of stderr that name a changed value, not the rules' own warnings.
QStringList ChangeLines(const QString& err)
{
    QStringList lines;
    for (const QString& line : err.split(u'\n', Qt::SkipEmptyParts)) {
        if (!line.startsWith(QStringLiteral("tg5740ctl: warning: "))) {
            lines << line;
        }
    }
    return lines;
}
} // namespace

class TestCliSet : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void namesAreOneStateWhateverTheirOrder_data();
    void namesAreOneStateWhateverTheirOrder();
    void strictSendsNothing_data();
    void strictSendsNothing();
    void settingsFileAndDocumentTellTheirChanges();
    void levelLoweredInVrmsStaysOneState();
    void shortCsvIsRefusedUnlessPadded_data();
    void shortCsvIsRefusedUnlessPadded();
    void stoppedSendTellsThePoint();
    void portHeldByAnotherProgramIsNamed();
    void toolIsBuiltBesideTheWindow();

private:
    CtlRun ctl(const QStringList& args) { return RunCtl(m_dir.path(), m_sim.linkPath(), args); }
    QString path(const char* name) const
    {
        return QDir(m_dir.path()).filePath(QString::fromLatin1(name));
    }
    QString writeCsv(const char* name, const QByteArray& text) const;

    QTemporaryDir m_dir;
    SimFixture m_sim;
};

void TestCliSet::init()
{
    ResetAppState();
    InstallScriptedDialogs();
    App().DefaultsFolder = m_dir.path();
}

void TestCliSet::cleanup()
{
    CloseComPort();
    m_sim.stop();
}

QString TestCliSet::writeCsv(const char* name, const QByteArray& text) const
{
    QFile f(path(name));
    if (f.open(QIODevice::WriteOnly)) {
        f.write(text);
    }
    return f.fileName();
}

void TestCliSet::namesAreOneStateWhateverTheirOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("changes"); // stderr's lines besides the warnings
    QTest::addColumn<QStringList>("sent");    // lines the instrument must have received
    QTest::newRow("offset beyond a 2 Vpp level")
        << QStringList{"level=2Vpp", "offset=0.5"} << 4
        << QStringList{"tg5740ctl: offset: 0.5 V asked, off: with 2 Vpp the range's offset limit "
                       "is 2 x offset + level <= 2 Vpp"}
        << QStringList{"amp:2.0000", "ofs:0.0000"};
    QTest::newRow("the highest level and an offset")
        << QStringList{"level=20", "offset=5"} << 4
        << QStringList{"tg5740ctl: offset: 5 V asked, off: with 20 Vpp the range's offset limit "
                       "is 2 x offset + level <= 20 Vpp"}
        << QStringList{"amp:20.0000", "ofs:0.0000"};
    QTest::newRow("an offset beyond the range's own limit")
        << QStringList{"level=1Vpp", "offset=-0.7"} << 4
        << QStringList{"tg5740ctl: offset: -0.7 V asked, -0.5 V: with 1 Vpp the range's offset "
                       "limit is 0.5 V"}
        << QStringList{"amp:1.0000", "ofs:-0.5000"};
    QTest::newRow("AM, a level above its maximum and an offset")
        << QStringList{"am=internal", "level=15", "offset=1"} << 4
        << QStringList{"tg5740ctl: level: 15 Vpp asked, 10 Vpp: with AM on the level is 10 Vpp at "
                       "most",
                       "tg5740ctl: offset: 1 V asked, off: with AM on the instrument takes no "
                       "offset"}
        << QStringList{"amp:10.0000", "ami"};
    QTest::newRow("keying and AM")
        << QStringList{"keying=psk", "am=internal"} << 4
        << QStringList{"tg5740ctl: am: internal asked, off: keying psk switches AM off"}
        << QStringList{"psk1"};
    // "Set" sends a value only in the mode that uses it: one asked for in another is named.
    QTest::newRow("a frequency with the sweep on")
        << QStringList{"sweep=linear", "frequency=3kHz"} << 4
        << QStringList{"tg5740ctl: frequency: 3000 Hz asked, not sent: with the sweep on the "
                       "instrument takes start and stop instead"}
        << QStringList{"lin", "sw1"};
    QTest::newRow("a depth with AM off")
        << QStringList{"depth=30", "am=off"} << 4
        << QStringList{"tg5740ctl: depth: 30 % asked, not sent: the instrument takes the depth "
                       "with AM on only"}
        << QStringList{"am0"};
    QTest::newRow("a depth with AM on")
        << QStringList{"depth=30", "am=internal"} << 0 << QStringList{} << QStringList{"ami:30"};
    QTest::newRow("values that fit")
        << QStringList{"level=1Vpp", "offset=0.25", "frequency=2kHz"} << 0 << QStringList{}
        << QStringList{"amp:1.0000", "ofs:0.2500"};
}

void TestCliSet::namesAreOneStateWhateverTheirOrder()
{
    QFETCH(QStringList, names);
    QFETCH(int, status);
    QFETCH(QStringList, changes);
    QFETCH(QStringList, sent);
    std::ranges::sort(names);
    std::optional<QStringList> firstSent;
    do {
        // Each order from the same state: a fresh instrument.
        QVERIFY(m_sim.start(2));
        const CtlRun r = ctl(QStringList{"set"} + names);
        const QString order = names.join(u' ');
        QVERIFY2(r.status == status, qPrintable(order + u'\n' + r.err));
        QCOMPARE(ChangeLines(r.err), changes);
        const QStringList lines = SettingLines(m_sim.lines());
        for (const QString& line : sent) {
            QVERIFY2(lines.contains(line), qPrintable(order + u'\n' + lines.join(u' ')));
        }
        if (!firstSent) {
            firstSent = lines;
        }
        QCOMPARE(lines, *firstSent);
        m_sim.stop();
    } while (std::ranges::next_permutation(names).found);
}

void TestCliSet::strictSendsNothing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("sends");
    QTest::newRow("a value would change")
        << QStringList{"--strict", "set", "offset=0.5", "level=2Vpp"} << 4 << false;
    QTest::newRow("from a document")
        << QStringList{"--strict", "--json", "set", "doc.json"} << 4 << false;
    QTest::newRow("everything fits")
        << QStringList{"--strict", "set", "offset=0.25", "level=1Vpp"} << 0 << true;
}

void TestCliSet::strictSendsNothing()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(bool, sends);
    writeCsv("doc.json", R"({"level": 2, "unit": "vpp", "offset": 0.5})");
    QDir::setCurrent(m_dir.path());
    QVERIFY(m_sim.start(2));
    const CtlRun r = ctl(args);
    QCOMPARE(r.status, status);
    QCOMPARE(SettingLines(m_sim.lines()).isEmpty(), !sends);
    if (!sends) {
        QCOMPARE(ChangeLines(r.err),
                 QStringList{"tg5740ctl: offset: 0.5 V asked, off: with 2 Vpp the range's offset "
                             "limit is 2 x offset + level <= 2 Vpp"});
        QVERIFY(r.out.isEmpty()); // no state printed as if it were set
    }
}

void TestCliSet::settingsFileAndDocumentTellTheirChanges()
{
    InstrumentSettings& s = Record();
    s.mAmp = 2.0;
    s.tmVPP = true;
    s.mOffset = 0.5;
    s.tmOffset = true;
    App().SettingsFileName = path("wanted.set");
    QVERIFY(SaveProgramSettings());
    // As the window shows a loaded file, the level gives way to the file's offset.
    const QString told = QStringLiteral("tg5740ctl: level: 2 Vpp asked, 1 Vpp: with the 0.5 V "
                                        "offset the range's limit is 2 x offset + level <= 2 Vpp");

    // --strict knows from the file alone: not even a connection.
    QVERIFY(m_sim.start(2));
    const CtlRun strict = ctl({"--strict", "set", path("wanted.set")});
    QCOMPARE(strict.status, 4);
    QCOMPARE(ChangeLines(strict.err), QStringList{told});
    QVERIFY(m_sim.lines().isEmpty());

    const CtlRun sent = ctl({"set", path("wanted.set")});
    QCOMPARE(sent.status, 4);
    QCOMPARE(ChangeLines(sent.err), QStringList{told});
    QVERIFY(SettingLines(m_sim.lines()).contains(QStringLiteral("amp:1.0000")));

    // A document is the same state as the names: the offset gives way to the level.
    writeCsv("doc.json", R"({"offset": 0.5, "level": "2Vpp"})");
    const CtlRun document = ctl({"--json", "set", path("doc.json")});
    QCOMPARE(document.status, 4);
    QCOMPARE(ChangeLines(document.err),
             QStringList{"tg5740ctl: offset: 0.5 V asked, off: with 2 Vpp the range's offset "
                         "limit is 2 x offset + level <= 2 Vpp"});
    QVERIFY(document.out.contains(QStringLiteral("\"offset\": 0")));
}

void TestCliSet::levelLoweredInVrmsStaysOneState()
{
    // The level that gives way to an offset in Vrms is sent as it is kept: a level rounded up
    // on the way would not fit the offset once read back, and a state read and set again
    // would lose its offset.
    QVERIFY(m_sim.start(2));
    QCOMPARE(ctl({"set", "unit=vrms", "level=1", "offset=0.01"}).status, 0);
    const CtlRun lowered = ctl({"set", "level=21"});
    QCOMPARE(lowered.status, 4);
    QCOMPARE(ChangeLines(lowered.err),
             QStringList{"tg5740ctl: level: 21 Vrms asked, 7.0558 Vrms: with the 0.01 V offset the "
                         "range's limit is 1.414 x offset + level <= 7.07 Vrms"});
    QVERIFY(m_sim.lines().contains(QStringLiteral("amp:7.0558")));
    const CtlRun state = ctl({"--json", "read"});
    QCOMPARE(state.status, 0);
    writeCsv("state.json", state.out.toUtf8());
    m_sim.clearLog();
    const CtlRun again = ctl({"--json", "set", path("state.json")});
    QVERIFY2(again.status == 0, qPrintable(again.err));
    QVERIFY(SettingLines(m_sim.lines()).contains(QStringLiteral("ofs:0.0100")));
    QCOMPARE(ctl({"set", "output=off"}).status, 0);
}

void TestCliSet::shortCsvIsRefusedUnlessPadded_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<bool>("pad");
    QTest::newRow("4k") << "4k" << false;
    QTest::newRow("16k") << "16k" << false;
    QTest::newRow("4k, padded") << "4k" << true;
}

void TestCliSet::shortCsvIsRefusedUnlessPadded()
{
    QFETCH(QString, size);
    QFETCH(bool, pad);
    QVERIFY(m_sim.start(2));
    QDir::setCurrent(m_dir.path());
    writeCsv("short.csv", "10\n-20\n30\n");
    QStringList args{"--baud", "115200", "--pause", "1",        "--quiet",
                     "memory", "send",   size,      "short.csv"};
    if (pad) {
        args.prepend(QStringLiteral("--pad"));
    }
    const CtlRun r = ctl(args);
    if (!pad) {
        QCOMPARE(r.status, 3);
        QCOMPARE(r.err, QStringLiteral("tg5740ctl: short.csv holds 3 points; the %1 memory takes "
                                       "%2: --pad fills the rest with 0\n")
                            .arg(size.toUpper(), size == u"4k" ? "4096" : "16384"));
        QVERIFY(m_sim.lines().isEmpty());
        return;
    }
    QCOMPARE(r.status, 0);
    const QStringList lines = m_sim.lines();
    for (const char* line : {"arp4:0=10", "arp4:1=-20", "arp4:2=30", "arp4:3=0", "arp4:4095=0"}) {
        QVERIFY2(lines.contains(QString::fromLatin1(line)), line);
    }
}

void TestCliSet::stoppedSendTellsThePoint()
{
    // At 9600 Bd what is queued takes longer to go than a point: the tool waits for it and
    // then says how far the send got.
    QVERIFY(m_sim.start(2, {"--line-speed"}));
    const QString csv = writeCsv("wave.csv", WriteWaveformCsv(std::vector<std::int16_t>(4096, 7)));
    QProcess p;
    UseCtlHome(p, m_dir.path());
    p.setReadChannel(QProcess::StandardError);
    p.start(QStringLiteral(TG5740CTL_PATH),
            {"--device", m_sim.linkPath(), "--baud", "9600", "memory", "send", "4k", csv});
    QVERIFY(p.waitForStarted());
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += p.readAllStandardError(),
                              m_sim.lines().filter(QStringLiteral("arp4:")).size() > 100),
                             30000);
    QCOMPARE(::kill(static_cast<pid_t>(p.processId()), SIGINT), 0);
    QVERIFY(p.waitForFinished(30000));
    err += p.readAllStandardError();
    QVERIFY2(p.exitCode() == 130, err.constData());
    static const QRegularExpression told(
        QStringLiteral("tg5740ctl: warning: Send stopped at point (\\d+) of 4096\n"));
    const QRegularExpressionMatch m = told.match(QString::fromUtf8(err));
    QVERIFY2(m.hasMatch(), err.constData());
    // The point named is the last one the instrument got.
    QTRY_COMPARE(m_sim.lines().last(), QStringLiteral("RM0"));
    QCOMPARE(m_sim.lines().filter(QStringLiteral("arp4:")).size(), m.captured(1).toInt());
    QVERIFY(m.captured(1).toInt() < 4096);
}

void TestCliSet::portHeldByAnotherProgramIsNamed()
{
    // This test holds the port, as the window would; the tool, root or not, names the holder
    // and not a group.
    QVERIFY(m_sim.start(2));
    qputenv("TG5740_PORT2", m_sim.linkPath().toLocal8Bit());
    App().PortNumber = 2;
    QVERIFY(OpenComPort());
    const CtlRun r = ctl({"identify"});
    CloseComPort();
    qunsetenv("TG5740_PORT2");
    QCOMPARE(r.status, 2);
    QString lockName = m_sim.linkPath();
    lockName.replace(u'/', u'_');
    QCOMPARE(r.err, QStringLiteral("tg5740ctl: cannot open %1: in use by another program (lock "
                                   "file /var/lock/LCK..%2, process %3 test_cli_set)\n")
                        .arg(m_sim.linkPath(), lockName)
                        .arg(QCoreApplication::applicationPid()));
    QVERIFY(!r.err.contains(QStringLiteral("dialout")));
}

void TestCliSet::toolIsBuiltBesideTheWindow()
{
    // Both read and write the 5740.def beside themselves: a port chosen in the window is the
    // tool's too, in the build tree as where they are installed.
    const QFileInfo window(QStringLiteral(TG5740_PATH));
    const QFileInfo tool(QStringLiteral(TG5740CTL_BUILT_PATH));
    QVERIFY(window.isExecutable() && tool.isExecutable());
    QCOMPARE(tool.absolutePath(), window.absolutePath());
    QVERIFY(QFileInfo(QStringLiteral(TG5740_SIM_PATH)).absolutePath() == window.absolutePath());
}

QTEST_MAIN(TestCliSet)
#include "test_cli_set.moc"
