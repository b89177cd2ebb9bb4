// SPDX-License-Identifier: MIT
// tg5740ctl's help and manual page against its table of names, and its JSON state going
// back in through `set --json`, run as a process against the virtual instrument.
#include "cli/ctl_help.h"
#include "core/app_state.h"
#include "remote/state_document.h"
#include "sim_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>

namespace {
// Checks tg5740ctl from two sides: library calls in the test process compare the table of names
// with its parsers and conversions, and child processes show what a user gets. Most process tests
// start the virtual instrument on port 2, run a command through ctl() and judge exit status,
// output and error text. The statuses expected are 0 for success, 3 for refused input or lost
// output, 4 where values were held and 130 after Ctrl+C. Where a command must fail before it
// reaches the instrument, m_sim.lines() has to be empty.
constexpr int kRunTimeoutMs = 120000;
// Ctrl+C ends a wait at once; far longer means it was not seen.
constexpr int kInterruptTimeoutMs = 10000;

// Text that is not JSON and JSON that is not an object both give an empty object, so a caller that
// loops over the result must first check that it is not empty.
QJsonObject ParseObject(const QString& text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    return error.error == QJsonParseError::NoError ? doc.object() : QJsonObject{};
}

// The manual page's text without its font changes and escapes.
QString ManText()
{
    QFile f(QStringLiteral(TG5740CTL_MAN_PAGE));
    // An unreadable page gives an empty text, which the caller's search for the NAMES heading
    // turns into a failure that prints the path.
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    QString text = QString::fromUtf8(f.readAll());
    for (const char* font : {"\\fB", "\\fR", "\\fI"}) {
        text.remove(QString::fromLatin1(font));
    }
    // The backslash escape is replaced last because it makes new backslashes: \e- has to end as a
    // backslash and a hyphen, but done first it would become \- and then lose the backslash. A
    // plain \-\-json ends as --json.
    return text.replace(QStringLiteral("\\-"), QStringLiteral("-"))
        .replace(QStringLiteral("\\e"), QStringLiteral("\\"));
}

// A state as one line, for comparisons that show what differed.
QString Compact(const QJsonObject& o)
{
    // QJsonObject keeps its keys sorted, so two equal states give the same text whatever order
    // their keys were put in.
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Takes the first help example that begins with the text and cuts the explanation after the #
// mark, leaving a command that can be run. No match gives an empty string, which callers have to
// check.
QString ExampleStartingWith(const QString& start)
{
    for (const QString& line : CtlExamples()) {
        if (line.startsWith(start)) {
            return line.section(QStringLiteral("  # "), 0, 0).trimmed();
        }
    }
    return {};
}

// What "Set" leaves alone in a state: the values the instrument does not use there keep
// what it had, so a restored state is compared without them.
QJsonObject InUse(QJsonObject o)
{
    // The four deciding values are read before anything is removed, and they stay in the result,
    // so two states that differ in a mode still compare as different. With keying fsk and both AM
    // and sweep off, for example, depth, phase0, phase1, start, stop and time go, while carrier,
    // hop and frequency stay.
    const QString am = o.value(QStringLiteral("am")).toString();
    const QString keying = o.value(QStringLiteral("keying")).toString();
    const QString sweep = o.value(QStringLiteral("sweep")).toString();
    const QString waveform = o.value(QStringLiteral("waveform")).toString();
    QStringList unused;
    if (am == u"off") {
        unused << QStringLiteral("depth");
    }
    // Keying that is neither psk nor fsk meets both conditions, so all four keying values go.
    if (keying != u"psk") {
        unused << QStringLiteral("phase0") << QStringLiteral("phase1");
    }
    if (keying != u"fsk") {
        unused << QStringLiteral("carrier") << QStringLiteral("hop");
    }
    if (sweep == u"off") {
        unused << QStringLiteral("start") << QStringLiteral("stop") << QStringLiteral("time");
    }
    // The frequency counts only without a sweep and with a waveform other than the two noises.
    if (sweep != u"off" || waveform == u"white" || waveform == u"pink") {
        unused << QStringLiteral("frequency");
    }
    for (const QString& key : unused) {
        o.remove(key);
    }
    return o;
}
} // namespace

class TestCliJson : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void helpListsEveryName();
    void manPageListsEveryNameAndExample();
    void everyNameTakesBackWhatItReads();
    void unitConvertsTheLevel_data();
    void unitConvertsTheLevel();

    void stateGoesBackIn_data();
    void stateGoesBackIn();
    void partialStateFromStandardInput();
    void standardInputReadToItsEnd_data();
    void standardInputReadToItsEnd();
    void interruptWhileWaitingForInput();
    void badDocumentsSendNothing_data();
    void badDocumentsSendNothing();
    void identifyAsJson();
    void lostOutputIsAFailure_data();
    void lostOutputIsAFailure();
    void pythonExampleReadsTheState();

private:
    CtlRun ctl(const QStringList& args, const QByteArray& input = {});
    QJsonObject readState();
    QString path(const char* name) const
    {
        return QDir(m_dir.path()).filePath(QString::fromLatin1(name));
    }

    QTemporaryDir m_dir;
    SimFixture m_sim;
};

void TestCliJson::init()
{
    // Some tests call the library in this process, where state would last from one test to the
    // next; the child processes start with their own.
    ResetAppState();
}

void TestCliJson::cleanup()
{
    // Done here and not at the end of each test, because a failed QVERIFY or QCOMPARE returns from
    // the test function at once.
    m_sim.stop();
}

// Runs the tool against the virtual instrument, with the device option ahead of the command. Start
// m_sim first where the command is to reach the instrument. On a timeout the result comes back
// without output or a status of the process.
CtlRun TestCliJson::ctl(const QStringList& args, const QByteArray& input)
{
    QProcess p;
    UseCtlHome(p, m_dir.path());
    p.start(QStringLiteral(TG5740CTL_PATH), QStringList{"--device", m_sim.linkPath()} + args);
    p.write(input);
    // Commands that read standard input wait for its end, so without this they would hang until
    // the timeout. QProcess still delivers what was written before it closes the channel.
    p.closeWriteChannel();
    CtlRun r;
    if (!p.waitForFinished(kRunTimeoutMs)) {
        p.kill();
        return r;
    }
    // A process ended by a signal has no exit code of its own; -1 keeps it apart from the statuses
    // the tests expect.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// A failed read gives an empty object. Two failed reads would compare as equal, so one side of a
// comparison must be known to be filled.
QJsonObject TestCliJson::readState()
{
    const CtlRun r = ctl({"read", "--json"});
    return r.status == 0 ? ParseObject(r.out) : QJsonObject{};
}

void TestCliJson::helpListsEveryName()
{
    QProcess p;
    p.start(QStringLiteral(TG5740CTL_PATH), {"--help"});
    QVERIFY(p.waitForFinished(kRunTimeoutMs));
    QCOMPARE(p.exitCode(), 0);
    const QString help = QString::fromUtf8(p.readAllStandardOutput());
    // With an empty table the loop below would check nothing and pass.
    QVERIFY(!SetNames().isEmpty());
    for (const SetName& n : SetNames()) {
        QVERIFY2(!n.values().isEmpty() && !n.meaning.isEmpty(), qPrintable(n.name));
        // The line breaks on both sides make this a whole line of the help: a name inside another
        // name, or a list of values with one too many, does not match.
        QVERIFY2(help.contains(QStringLiteral("\n  ") + n.name + u'=' + n.values() + u'\n'),
                 qPrintable(n.name));
        // The words listed are the words taken, and only those.
        for (const QString& word : n.words) {
            QString error;
            QVERIFY2(ParseAssignment(n.name + u'=' + word, error), qPrintable(error));
        }
        QString error;
        // Names that take numbers must refuse it as well as those that take words.
        QCOMPARE(ParseAssignment(n.name + QStringLiteral("=nonsense"), error).has_value(), false);
    }
    for (const char* command : {"identify", "read --json", "set --json",
                                "set frequency=", "memory read", "memory send"}) {
        // An example may have the tool after a pipe, as the one that echoes a document into set
        // --json does, so both places count.
        QVERIFY2(help.contains(QStringLiteral("\n  tg5740ctl ") + QString::fromLatin1(command)) ||
                     help.contains(QStringLiteral("| tg5740ctl ") + QString::fromLatin1(command)),
                 command);
    }
    QVERIFY(help.contains(QStringLiteral("\n  python3 -c ")));
}

void TestCliJson::everyNameTakesBackWhatItReads()
{
    // Each row's reading, its parser and its asked value agree: the value `read --json`
    // prints for a name is one `set` takes and the change report can compare.
    InstrumentSettings s;
    // The values are picked so that the readings can be told apart: they must come out as arb16k,
    // vrms and 0.25 in the checks at the end.
    s.bmSignal = 6;
    s.bmAmpMod = 2;
    s.tmOffset = true;
    s.mOffset = 0.25;
    s.tmVPP = false;
    const QJsonObject state = StateJson(s);
    // Equal sizes, together with the loop that looks up each name, mean that the state has no key
    // that the table lacks.
    QCOMPARE(state.size(), SetNames().size());
    for (const SetName& n : SetNames()) {
        QVERIFY2(n.parse && n.read && n.ask != nullptr, qPrintable(n.name));
        // A name has either a list of words or a unit, never both and never neither; level alone
        // is exempt.
        QVERIFY2(n.words.isEmpty() == !n.unit.isEmpty() || n.name == u"level", qPrintable(n.name));
        const std::optional<QString> text = ValueText(state.value(n.name));
        QVERIFY2(text, qPrintable(n.name));
        QVERIFY2(n.parse(*text), qPrintable(n.name + u'=' + *text));
        const std::optional<AskedValue> asked = ParseAskedValue(n.name, *text);
        QVERIFY2(asked, qPrintable(n.name + u'=' + *text));
        // The asked value carries a word exactly where the name takes words; for the others the
        // word stays empty.
        QCOMPARE(asked->word.isEmpty(), n.words.isEmpty());
    }
    QCOMPARE(state.value(QStringLiteral("waveform")).toString(), QStringLiteral("arb16k"));
    QCOMPARE(state.value(QStringLiteral("unit")).toString(), QStringLiteral("vrms"));
    QCOMPARE(state.value(QStringLiteral("offset")).toDouble(), 0.25);
}

void TestCliJson::manPageListsEveryNameAndExample()
{
    const QString man = ManText();
    // Comes first so that a page that is missing or was not read fails here, with its path, and
    // not as a missing name.
    QVERIFY2(man.contains(QStringLiteral(".SH NAMES")), TG5740CTL_MAN_PAGE);
    for (const SetName& n : SetNames()) {
        QVERIFY2(man.contains(u'\n' + n.name + u'=' + n.values() + u'\n'), qPrintable(n.name));
    }
    for (const QString& example : CtlExamples()) {
        // The manual page is to show the bare command on a line of its own, so the help's
        // explanation is cut off first.
        const QString line = example.section(QStringLiteral("  # "), 0, 0).trimmed();
        QVERIFY2(man.contains(u'\n' + line + u'\n'), qPrintable(line));
    }
}

void TestCliJson::unitConvertsTheLevel_data()
{
    QTest::addColumn<bool>("vpp");
    QTest::addColumn<double>("level");
    QTest::addColumn<QString>("assignment");
    QTest::addColumn<double>("expected");
    QTest::addColumn<QString>("hint"); // empty: none
    // The units differ by a factor of the square root of 2 here: 2.0 Vpp becomes about 1.4142
    // Vrms.
    QTest::newRow("to Vrms") << true << 2.0 << "unit=vrms" << 2.0 / std::sqrt(2.0) << "";
    QTest::newRow("to Vpp") << false << 1.0 << "unit=VPP" << std::sqrt(2.0) << "";
    // 15 Vpp would be about 10.61 Vrms, above the 7.07 allowed in that unit, so the level is held
    // there and a hint says so.
    QTest::newRow("held to the new unit")
        << true << 15.0 << "unit=vrms" << 7.07 << "Max. Level: 7.0700";
    // Naming the unit already in use must not convert: the level stays at 15 and no hint appears.
    QTest::newRow("the same unit") << true << 15.0 << "unit=vpp" << 15.0 << "";
}

void TestCliJson::unitConvertsTheLevel()
{
    QFETCH(bool, vpp);
    QFETCH(double, level);
    QFETCH(QString, assignment);
    QFETCH(double, expected);
    QFETCH(QString, hint);
    InstrumentSettings s;
    s.tmVPP = vpp;
    s.mAmp = level;
    QString error;
    const std::optional<Assignment> a = ParseAssignment(assignment, error);
    QVERIFY2(a, qPrintable(error));
    QStringList hints;
    ApplyAssignments({*a}, s, hints);
    QCOMPARE(s.tmVPP, assignment.endsWith(QStringLiteral("vpp"), Qt::CaseInsensitive));
    QVERIFY2(std::abs(s.mAmp - expected) < 1e-9, qPrintable(QString::number(s.mAmp)));
    // Only hints about the level are compared, and as a whole list, so a second level hint or an
    // unexpected one fails too.
    QCOMPARE(hints.filter(QStringLiteral("Level")),
             hint.isEmpty() ? QStringList{} : QStringList{hint});
}

void TestCliJson::stateGoesBackIn_data()
{
    // The first column is set and saved, the third is set over it, and the saved document then has
    // to bring the first back. A unit written with the level also sets the unit, which is why
    // 0.5Vrms is expected as level 0.5 and unit vrms.
    QTest::addColumn<QStringList>("state");
    QTest::addColumn<QString>("expected"); // what `read --json` must show of it
    QTest::addColumn<QStringList>("other");
    // Each other state is one from which entries made one by one would not get back: an
    // offset that holds the new level down, AM that halves its maximum.
    QTest::newRow("FSK, Vrms, negative offset")
        << QStringList{"waveform=triangle",  "frequency=12345.5", "level=0.5Vrms", "offset=-0.1",
                       "keying=fsk",         "carrier=2000",      "hop=3000",      "mode=gated-",
                       "reference=external", "output=on"}
        << R"({"waveform": "triangle", "frequency": 12345.5, "level": 0.5, "unit": "vrms",
              "offset": -0.1, "keying": "fsk", "carrier": 2000, "hop": 3000, "mode": "gated-",
              "reference": "external", "output": "on", "am": "off", "sweep": "off"})"
        << QStringList{"level=15Vpp", "offset=2",           "keying=psk", "phase0=10",
                       "mode=free",   "reference=internal", "output=off"};
    // The other state has AM on, under which 15 Vpp is too much. The level can come back only if
    // the saved "am": "off" counts before the level is checked.
    QTest::newRow("sweep on, level above the AM maximum")
        << QStringList{"waveform=square", "level=15Vpp", "sweep=log",      "start=100",
                       "stop=20000",      "time=2.5",    "mode=triggered+"}
        << R"({"waveform": "square", "level": 15, "unit": "vpp", "sweep": "log", "start": 100,
              "stop": 20000, "time": 2.5, "mode": "triggered+", "am": "off"})"
        << QStringList{"am=internal", "level=9Vpp", "depth=30", "sweep=off", "mode=free"};
    // The offset of 0.05 is half the level of 0.1. Coming from an offset of -1, level and offset
    // have to be judged together, not each against the old value of the other.
    QTest::newRow("PSK, AM off, offset at the range's limit")
        << QStringList{"waveform=ramp-down", "level=0.1Vpp", "offset=0.05",
                       "keying=psk",         "phase0=45.5",  "phase1=270"}
        << R"({"waveform": "ramp-down", "level": 0.1, "offset": 0.05, "keying": "psk",
              "phase0": 45.5, "phase1": 270})"
        << QStringList{"level=1.5Vrms", "offset=-1", "am=external", "depth=80"};
}

void TestCliJson::stateGoesBackIn()
{
    QFETCH(QStringList, state);
    QFETCH(QString, expected);
    QFETCH(QStringList, other);
    QVERIFY(m_sim.start(2));
    const CtlRun first = ctl(QStringList{"--quiet", "set"} + state);
    QCOMPARE(first.status, 0);

    const CtlRun read = ctl({"read", "--json"});
    QCOMPARE(read.status, 0);
    const QJsonObject saved = ParseObject(read.out);
    // Every key is a name `set` takes, and each value of the instrument's state is there.
    QStringList names;
    for (const SetName& n : SetNames()) {
        names << n.name;
        // Numbers must be JSON numbers and not text, and words must be among those that set takes
        // back.
        QVERIFY2(n.words.isEmpty() ? saved.value(n.name).isDouble()
                                   : n.words.contains(saved.value(n.name).toString()),
                 qPrintable(n.name));
    }
    QCOMPARE(saved.keys().size(), names.size());
    const QJsonObject wanted = ParseObject(expected);
    // A slip in a row's JSON would parse to an empty object, and the loop below would then pass
    // without comparing anything.
    QVERIFY(!wanted.isEmpty());
    for (auto it = wanted.begin(); it != wanted.end(); ++it) {
        QVERIFY2(saved.value(it.key()) == it.value(), qPrintable(it.key() + u' ' + read.out));
    }
    QFile file(path("state.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The tool's output is saved byte for byte, as a shell redirection would do, and not written
    // anew from the parsed object.
    file.write(read.out.toUtf8());
    file.close();

    // The other state may have values held on the way (4): it only has to differ.
    const int otherStatus = ctl(QStringList{"--quiet", "set"} + other).status;
    QVERIFY2(otherStatus == 0 || otherStatus == 4, qPrintable(QString::number(otherStatus)));
    // Without a real difference the restore could pass while doing nothing. Unused values are left
    // out, so that the difference is one the instrument acts on.
    QVERIFY(InUse(readState()) != InUse(saved));

    const CtlRun restore = ctl({"set", "--json", path("state.json")});
    // Status 0 and not 4: the restore must get through without a single value being held.
    QCOMPARE(restore.status, 0);
    QVERIFY2(restore.err.isEmpty(), qPrintable(restore.err)); // nothing was held on the way
    // First the state that set itself prints, then a fresh reading from the instrument, so a wrong
    // report cannot hide a setting that did not arrive.
    QCOMPARE(Compact(InUse(ParseObject(restore.out))), Compact(InUse(saved)));
    QCOMPARE(Compact(InUse(readState())), Compact(InUse(saved)));
}

void TestCliJson::partialStateFromStandardInput()
{
    QVERIFY(m_sim.start(2));
    QCOMPARE(ctl({"--quiet", "set", "waveform=square", "level=2Vpp"}).status, 0);
    const QJsonObject before = readState();
    QVERIFY(!before.isEmpty());
    // The help's own example, with its document on standard input.
    const QString example = ExampleStartingWith(QStringLiteral("echo "));
    // The document is the text between the first pair of single quotes, which the shell would hand
    // to echo.
    const QString document = example.section(u'\'', 1, 1);
    QVERIFY2(example.endsWith(QStringLiteral("| tg5740ctl set --json -")), qPrintable(example));
    const CtlRun r = ctl({"set", "--json", "-"}, document.toUtf8());
    QCOMPARE(r.status, 0);
    QJsonObject after = readState();
    QCOMPARE(after.value(QStringLiteral("frequency")).toDouble(), 2500.0);
    QCOMPARE(after.value(QStringLiteral("output")).toString(), QStringLiteral("on"));
    // The two keys in the document are taken out of both states; what is left must be as before,
    // since keys that a document leaves out are not to change anything.
    after.remove(QStringLiteral("frequency"));
    after.remove(QStringLiteral("output"));
    QJsonObject rest = before;
    rest.remove(QStringLiteral("frequency"));
    rest.remove(QStringLiteral("output"));
    QCOMPARE(Compact(after), Compact(rest));
}

void TestCliJson::standardInputReadToItsEnd_data()
{
    QTest::addColumn<int>("padding"); // blanks inside the document
    QTest::addColumn<int>("status");
    // Larger than a pipe holds: it comes in several reads.
    QTest::newRow("in pieces") << 300000 << 0;
    // The 1048576 blanks and the JSON text around them pass the limit, and the whole document is
    // refused.
    QTest::newRow("beyond the limit") << (1 << 20) << 3;
}

void TestCliJson::standardInputReadToItsEnd()
{
    QFETCH(int, padding);
    QFETCH(int, status);
    QVERIFY(m_sim.start(2));
    // Blanks between JSON tokens change the size and not the meaning. The last key comes after
    // them, so a reader that stopped after the first piece would be left with a broken document.
    const QByteArray document =
        R"({"frequency": 3333,)" + QByteArray(padding, ' ') + R"("output": "on"})";
    const CtlRun r = ctl({"--quiet", "set", "--json", "-"}, document);
    QVERIFY2(r.status == status, qPrintable(r.err));
    if (status == 0) {
        QCOMPARE(ParseObject(r.out).value(QStringLiteral("frequency")).toDouble(), 3333.0);
    } else {
        QVERIFY2(r.err.startsWith(QStringLiteral("tg5740ctl: standard input: more than ")),
                 qPrintable(r.err));
        // The refusal comes before anything is sent, so the instrument has seen no line.
        QVERIFY(m_sim.lines().isEmpty());
    }
}

void TestCliJson::interruptWhileWaitingForInput()
{
    QVERIFY(m_sim.start(2));
    QProcess p;
    UseCtlHome(p, m_dir.path());
    p.start(QStringLiteral(TG5740CTL_PATH), {"--device", m_sim.linkPath(), "set", "--json", "-"});
    QVERIFY(p.waitForStarted());
    p.write(R"({"frequency": )"); // and nothing more: a writer that is slow, or a terminal
    // Waits until the process handles the signal itself. Sent too early, SIGINT would end it by
    // the default action, and the exit checked below would not be a normal one.
    QTRY_VERIFY(CatchesInterrupt(p.processId()));
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    if (!p.waitForFinished(kInterruptTimeoutMs)) {
        p.kill();
        p.waitForFinished();
        QFAIL("Ctrl+C did not end the wait for standard input");
    }
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    // 128 plus 2, the number of SIGINT: the status a shell reports for a command ended by Ctrl+C.
    QCOMPARE(p.exitCode(), 130);
    QVERIFY(m_sim.lines().isEmpty());
}

void TestCliJson::badDocumentsSendNothing_data()
{
    QTest::addColumn<QByteArray>("document"); // empty: no such file
    QTest::addColumn<QString>("error");
    // The valid frequency beside the unknown key must not be sent either: one bad key refuses the
    // whole document.
    QTest::newRow("unknown key") << QByteArray(R"({"frequency": 100, "frequencyHz": 100})")
                                 << R"(unknown key "frequencyHz" (known: frequency, level, )";
    QTest::newRow("bad word") << QByteArray(R"({"waveform": "wobbly"})")
                              << R"(bad value for "waveform": "wobbly" (takes sine|square|)";
    QTest::newRow("bad unit") << QByteArray(R"({"level": 1, "unit": "dBm"})")
                              << R"(bad value for "unit": "dBm" (takes vpp|vrms))";
    QTest::newRow("null") << QByteArray(R"({"depth": null})")
                          << R"(bad value for "depth": null (takes 0..100 [%]))";
    QTest::newRow("an array") << QByteArray(R"({"output": ["on"]})")
                              << R"(bad value for "output": ["on"] (takes on|off))";
    QTest::newRow("a list, not an object")
        << QByteArray(R"([{"frequency": 100}])") << "not a JSON object of names and values";
    QTest::newRow("not JSON") << QByteArray("frequency=100\n") << "not JSON (";
    QTest::newRow("missing file") << QByteArray() << "no such file";
}

void TestCliJson::badDocumentsSendNothing()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, error);
    QVERIFY(m_sim.start(2));
    const QString file = path("bad.json");
    // The rows share one folder, so the file of the row before has to go, or the missing file row
    // would read it.
    QFile::remove(file);
    if (!document.isEmpty()) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(document);
    }
    const CtlRun r = ctl({"set", "--json", file});
    QCOMPARE(r.status, 3);
    // The message starts with the tool and the file, then the reason; the rows give just the start
    // of longer reasons, such as the list of known names.
    QVERIFY2(r.err.startsWith(QStringLiteral("tg5740ctl: ") + file + QStringLiteral(": ") + error),
             qPrintable(r.err));
    // One line in total: the first fault is reported, with no usage text or second message after
    // it.
    QCOMPARE(r.err.count(u'\n'), 1);
    QVERIFY(r.out.isEmpty());
    QVERIFY(m_sim.lines().isEmpty()); // not even a connection was tried
}

void TestCliJson::identifyAsJson()
{
    QVERIFY(m_sim.start(2));
    const CtlRun r = ctl({"identify", "--json"});
    QCOMPARE(r.status, 0);
    const QJsonObject o = ParseObject(r.out);
    QCOMPARE(o.value(QStringLiteral("unit")).toString(), QStringLiteral("TG5740-2"));
    QVERIFY(o.value(QStringLiteral("version")).toString().startsWith(QStringLiteral("TG5740")));
    QCOMPARE(o.value(QStringLiteral("device")).toString(), m_sim.linkPath());
    // No --baud is given here, so this is the rate the tool uses by itself.
    QCOMPARE(o.value(QStringLiteral("baud")).toInt(), 19200);
}

void TestCliJson::lostOutputIsAFailure_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("read --json") << QStringList{"read", "--json"};
    QTest::newRow("read") << QStringList{"read"};
    QTest::newRow("identify --json") << QStringList{"identify", "--json"};
    QTest::newRow("set") << QStringList{"--quiet", "set", "frequency=1234"};
}

// `read --json > a.json` on a full disk leaves no state to go back to: it must not pass.
void TestCliJson::lostOutputIsAFailure()
{
    QFETCH(QStringList, args);
    const QString full = QStringLiteral("/dev/full");
    // On Linux a write to /dev/full fails with ENOSPC, which stands in for a full disk without
    // filling one.
    if (!QFileInfo::exists(full)) {
        QSKIP("no /dev/full here");
    }
    QVERIFY(m_sim.start(2));
    QProcess p;
    UseCtlHome(p, m_dir.path());
    p.setStandardOutputFile(full);
    p.start(QStringLiteral(TG5740CTL_PATH), QStringList{"--device", m_sim.linkPath()} + args);
    QVERIFY(p.waitForFinished(kRunTimeoutMs));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 3);
    // The text is built from the system's own message for ENOSPC, and the comparison is exact, so
    // nothing else may be written to standard error.
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()),
             QStringLiteral("tg5740ctl: standard output: ") +
                 QString::fromLocal8Bit(std::strerror(ENOSPC)) + u'\n');
}

void TestCliJson::pythonExampleReadsTheState()
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        QSKIP("python3 is not installed");
    }
    QVERIFY(m_sim.start(2)); // the tool's default port, through TG5740_PORT2
    // The frequency goes in with a unit and has to come out of the example as the plain number
    // 2500.
    QCOMPARE(ctl({"--quiet", "set", "frequency=2.5kHz", "waveform=square"}).status, 0);
    const QString example = ExampleStartingWith(QStringLiteral("python3 -c "));
    QVERIFY(!example.isEmpty());
    QProcess p;
    UseCtlHome(p, m_dir.path());
    // Setting an environment replaces the whole of it, so this starts from the one the process has
    // after UseCtlHome and changes PATH alone.
    QProcessEnvironment env = p.processEnvironment();
    // The example calls tg5740ctl by its bare name; with this folder first in PATH, the program
    // under test is found before an installed one.
    env.insert(QStringLiteral("PATH"), QFileInfo(QStringLiteral(TG5740CTL_PATH)).absolutePath() +
                                           u':' + env.value(QStringLiteral("PATH")));
    p.setProcessEnvironment(env);
    // Run by a shell because the example is a command line with quotes, to be taken just as a user
    // would paste it.
    p.start(QStringLiteral("/bin/sh"), {"-c", example});
    QVERIFY(p.waitForFinished(kRunTimeoutMs));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), QStringLiteral("2500 square\n"));
}

// No window is needed, so the tests run with a QCoreApplication and without a display.
QTEST_GUILESS_MAIN(TestCliJson)
#include "test_cli_json.moc"
