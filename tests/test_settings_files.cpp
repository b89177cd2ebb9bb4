// SPDX-License-Identifier: MIT
// Settings and default-settings files from outside the program: damaged pages, values beyond
// the instrument's limits, other versions and missing tables, in the reader, the window and
// tg5740ctl.
#include "core/app_state.h"
#include "core/hint_line.h"
#include "core/main_view.h"
#include "doubles/scripted_dialogs.h"
#include "link/serial_transport.h"
#include "mainwindow/main_window.h"
#include "program_files.h"
#include "sim_fixture.h"
#include "storage/default_settings_file.h"
#include "storage/settings_database.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <map>

namespace {
// The tests write a settings file with the program's own save, spoil it from outside by SQL or by
// overwriting a page, then load it again and compare the record, the point memories and the hint
// with what is expected. The load goes through the reader, through the window's menu action, or
// through a separate run of tg5740ctl against a simulated instrument. The reader and window tests
// work on the shared application state, so that state is set apart from the file's contents before
// the load. The SQL runs over a connection of its own, which is gone again before the program
// opens the file.
const QString kRawConnection = QStringLiteral("raw-settings-file");

// Runs statements on a file with SQLite's own means, not through the program's engine.
QVariantList RawQuery(const QString& path, const QStringList& statements)
{
    // Holds the rows of the last statement run, first column only. A statement that yields no rows
    // leaves it empty, which callers use as the sign that an UPDATE, DROP or DELETE went through.
    QVariantList last;
    {
        // The handle and its queries live in this inner block so that they are destroyed before
        // removeDatabase(). Qt warns and leaves queries unusable when a connection is removed
        // while still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kRawConnection);
        db.setDatabaseName(path);
        if (db.open()) {
            for (const QString& sql : statements) {
                QSqlQuery q(db);
                last.clear();
                if (!q.exec(sql)) {
                    // A failure leaves one text entry. It is not empty, and it turns to 0 as a
                    // number, so both an isEmpty() check and the page check in DamagePage notice
                    // it.
                    last << QStringLiteral("failed: ") + sql;
                    break;
                }
                while (q.next()) {
                    last << q.value(0);
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(kRawConnection);
    return last;
}

// Overwrites one page of the file with garbage, as a bad sector or a stray write would.
// `pageQuery` names the page (1-based) to overwrite.
bool DamagePage(const QString& path, const QString& pageQuery)
{
    // Both queries run before the file is opened for writing, and RawQuery has closed its
    // connection by then, so the bytes are changed with no SQLite handle from here on the file.
    const QVariantList size = RawQuery(path, {QStringLiteral("PRAGMA page_size")});
    const QVariantList page = RawQuery(path, {pageQuery});
    // Page 1 is refused because it holds the SQLite file header and the schema; without them the
    // file would not be a database at all. A failed query or a NULL page number converts to 0 and
    // is refused here too, for example when this SQLite is built without the dbstat table.
    if (size.size() != 1 || page.size() != 1 || page[0].toLongLong() < 2) {
        return false;
    }
    const qint64 pageSize = size[0].toLongLong();
    QFile f(path);
    // Page numbers start at 1 and file offsets at 0: with pages of 4096 bytes, page 3 begins at (3
    // - 1) * 4096 = 8192.
    if (!f.open(QIODevice::ReadWrite) || !f.seek((page[0].toLongLong() - 1) * pageSize)) {
        return false;
    }
    QByteArray garbage(pageSize, '\0');
    // A fixed pattern, so each run damages the page in the same way: bytes 77, 228, 123 and so on.
    // The first byte of a b-tree page is its type, and 77 is not one of SQLite's types (2, 5, 10,
    // 13), so the page cannot pass for a valid one.
    for (qint64 i = 0; i < pageSize; ++i) {
        garbage[i] = static_cast<char>((i * 151 + 77) % 256);
    }
    return f.write(garbage) == pageSize;
}

// The record and memories a test file is written with; within every limit.
void FillWanted()
{
    InstrumentSettings& s = Record();
    // Starts from the defaults, so that fields not set below do not keep values from an earlier
    // test.
    s = InstrumentSettings{};
    s.bmSignal = 5;
    s.mFreq = 2500.0;
    s.mAmp = 3.0;
    // The sweep is switched on here; toolRefusesUnreadableFields later looks for its start
    // frequency among the lines sent.
    s.bmWobbel = 1;
    s.msWobbel = 100.0;
    s.meWobbel = 2000.0;
    s.mtWobbel = 2.5;
    // Rises from -1000 to 999 and starts again at address 2000. Later tests rely on single values:
    // address 1 holds -999 and address 2 holds -998.
    for (int a = 0; a < kArb16Size; ++a) {
        App().Arb16Points[static_cast<std::size_t>(a)] = static_cast<std::int16_t>(a % 2000 - 1000);
    }
    // Falls from 1000 to -999, the other way round from ARB16, so that a mix-up of the two tables
    // shows. Address 2 holds 998, address 9 holds 991 and address 4095 holds 1000 - 95 = 905.
    for (int a = 0; a < kArb4Size; ++a) {
        App().Arb4Points[static_cast<std::size_t>(a)] = static_cast<std::int16_t>(1000 - a % 2000);
    }
}

// The doubles and codes of the record by their field names.
double FieldValue(const InstrumentSettings& s, const QString& name)
{
    // Pointers to members let a data row name its field as text, the same name as the column in
    // the file. A field used in a new row must be in one of the two maps.
    static const std::map<QString, double InstrumentSettings::*> doubles{
        {"mFreq", &InstrumentSettings::mFreq},       {"mcFreq", &InstrumentSettings::mcFreq},
        {"mhFreq", &InstrumentSettings::mhFreq},     {"msWobbel", &InstrumentSettings::msWobbel},
        {"meWobbel", &InstrumentSettings::meWobbel}, {"mtWobbel", &InstrumentSettings::mtWobbel},
        {"mPhasea", &InstrumentSettings::mPhasea},   {"mPhaseb", &InstrumentSettings::mPhaseb},
        {"mAmp", &InstrumentSettings::mAmp}};
    static const std::map<QString, std::uint8_t InstrumentSettings::*> codes{
        {"bmSignal", &InstrumentSettings::bmSignal}, {"bmMode", &InstrumentSettings::bmMode},
        {"bmWobbel", &InstrumentSettings::bmWobbel}, {"bmAmpMod", &InstrumentSettings::bmAmpMod},
        {"bmFMod", &InstrumentSettings::bmFMod},     {"bmAmDepth", &InstrumentSettings::bmAmDepth}};
    if (const auto d = doubles.find(name); d != doubles.end()) {
        return s.*(d->second);
    }
    // at() throws for a name in neither map, so a misspelt field in a data row stops the test
    // instead of comparing against a made-up 0. The codes are small integers, which a double holds
    // exactly.
    return s.*(codes.at(name));
}

using Run = CtlRun;
} // namespace

// Qt Test runs each slot once for each row of its _data partner, with init() and cleanup() around
// every row, so no row sees files or state left by the one before. Slots without a partner run
// once.
class TestSettingsFiles : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void damagedFileTakesNothing_data();
    void damagedFileTakesNothing();
    void damagedFileInTheWindow();
    void valuesHeldToTheLimits_data();
    void valuesHeldToTheLimits();
    void limitsAndRulesInTheWindow();
    void pointValuesHeldToTheRange();
    void defaultsFileValuesChecked_data();
    void defaultsFileValuesChecked();

    void toolRefusesBeforeSending_data();
    void toolRefusesBeforeSending();
    void toolSendsFileValuesHeld();
    void toolSendsHeldPoints();
    void tablesThatAreNotPoints_data();
    void tablesThatAreNotPoints();
    void tableNotPointsInTheWindow();
    void toolRefusesUnreadableFields_data();
    void toolRefusesUnreadableFields();

private:
    // Names a file inside the temporary folder of the current row; valid only after init() has
    // made the folder.
    QString path(const QString& name) const { return QDir(m_dir->path()).filePath(name); }
    // The wanted record and memories saved as `name`; the state is then set apart from them.
    QString wantedFile(const QString& name);
    // Runs the tool against the simulator's link. Tests that expect a refusal start the simulator
    // as well, so that anything sent by mistake would be seen.
    Run ctl(const QStringList& args);

    // Replaced in init(), which deletes the previous folder with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Not owned: it points to the object that ResetHeadless() returns, and init() sets it anew for
    // each row. Files pushed to it answer the window's file dialog.
    ScriptedDialogs* m_dialogs = nullptr;
    SimFixture m_sim;
};

// Builds the starting point of each row: reset state, an empty folder, and both program folders
// pointing into it, so that the tests work on their own files.
void TestSettingsFiles::init()
{
    m_dialogs = &ResetHeadless();
    m_dir = std::make_unique<QTemporaryDir>();
    App().DefaultsFolder = m_dir->path();
    App().ProgramFolder = m_dir->path();
    // A short wait for replies, so that a missing answer does not hold up the tests for long.
    App().ReplyCharTimeout = std::chrono::milliseconds(300);
}

// Runs after a failed row too, since a failing QCOMPARE or QVERIFY only returns from the test
// function. The port is closed before the simulator at its other end is stopped.
void TestSettingsFiles::cleanup()
{
    CloseComPort();
    m_sim.stop();
}

QString TestSettingsFiles::wantedFile(const QString& name)
{
    FillWanted();
    const QString file = path(name);
    App().SettingsFileName = file;
    // An empty name reports the failed save. Callers that check the name stop there instead of
    // testing a file that does not exist.
    if (!SaveProgramSettings()) {
        return {};
    }
    // The record and memories must differ from the file now; otherwise a load that takes nothing
    // would look the same as one that takes everything. The reset also clears the paths, so they
    // are set again below, and ReadProgramSettings() then finds the file by SettingsFileName.
    ResetAppState();
    App().DefaultsFolder = m_dir->path();
    App().ProgramFolder = m_dir->path();
    App().SettingsFileName = file;
    return file;
}

Run TestSettingsFiles::ctl(const QStringList& args)
{
    return RunCtl(m_dir->path(), m_sim.linkPath(), args);
}

void TestSettingsFiles::damagedFileTakesNothing_data()
{
    QTest::addColumn<QString>("page");
    // OFFSET 20 picks the 21st leaf page by number, so the table still has intact pages ahead of
    // the damaged one. A reader that stored points while reading would leave a half-filled memory
    // behind.
    QTest::newRow("an ARB16 page in the middle")
        << "SELECT pageno FROM dbstat WHERE name = 'ARB16' AND pagetype = 'leaf' "
           "ORDER BY pageno LIMIT 1 OFFSET 20";
    // With the damage on the highest leaf page, nearly the whole table can be read before the
    // error appears, the hardest case for taking nothing.
    QTest::newRow("the last ARB16 page")
        << "SELECT max(pageno) FROM dbstat WHERE name = 'ARB16' AND pagetype = 'leaf'";
    // No row can be reached through a broken root page, so here the read fails at the start of the
    // table, not part way through.
    QTest::newRow("the root of ARB16") << "SELECT rootpage FROM sqlite_master WHERE name = 'ARB16'";
    // ARB4 is the smaller table with fewer leaf pages, hence the smaller offset.
    QTest::newRow("an ARB4 page")
        << "SELECT pageno FROM dbstat WHERE name = 'ARB4' AND pagetype = 'leaf' "
           "ORDER BY pageno LIMIT 1 OFFSET 3";
    QTest::newRow("the settings record")
        << "SELECT rootpage FROM sqlite_master WHERE name = 'Settings'";
}

void TestSettingsFiles::damagedFileTakesNothing()
{
    QFETCH(QString, page);
    const QString file = wantedFile(QStringLiteral("damaged.set"));
    QVERIFY(!file.isEmpty());
    QVERIFY(DamagePage(file, page));
    // A copy of the state after wantedFile() has reset it and before the read; the file's values,
    // such as 2500 Hz, are not in it.
    const AppState before = App();

    QCOMPARE(ReadProgramSettings(), ReadOutcome::Unreadable);
    QCOMPARE(Record(), before.Settings);
    QVERIFY(App().Arb4Points == before.Arb4Points);
    QVERIFY(App().Arb16Points == before.Arb16Points);
    QCOMPARE(Hint().text(), QStringLiteral("The settings file could not be read: ") +
                                QDir::toNativeSeparators(file));
    // The view is refreshed once even though nothing was taken, and the failure is told in the
    // hint line, without a dialog.
    QCOMPARE(RecordingStandIn().refreshed, 1);
    QVERIFY(m_dialogs->calls.isEmpty());
}

void TestSettingsFiles::damagedFileInTheWindow()
{
    // Must come first: wantedFile() resets the application state, which would wipe out the values
    // set below for the earlier file.
    const QString damaged = wantedFile(QStringLiteral("damaged.set"));
    QVERIFY(DamagePage(damaged, QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'ARB16' "
                                               "AND pagetype = 'leaf' ORDER BY pageno "
                                               "LIMIT 1 OFFSET 20")));
    // An earlier file, loaded in the window.
    const QString earlier = path(QStringLiteral("earlier.set"));
    // 777 Hz and points of 33 differ from the damaged file's 2500 Hz and its ramp, so any value
    // taken from that file would show.
    Record().mFreq = 777.0;
    App().Arb16Points.fill(33);
    App().SettingsFileName = earlier;
    QVERIFY(SaveProgramSettings());
    MainWindow w;
    m_dialogs->files.push_back(earlier);
    w.findChild<QAction*>(QStringLiteral("mnulset"))->trigger();
    const QString shownFrequency = w.findChild<QLineEdit*>(QStringLiteral("Text1"))->text();
    // Taken after the first load, so it describes the window with the earlier file in place, which
    // the failed second load must leave alone.
    const AppState before = App();

    m_dialogs->files.push_back(damaged);
    w.findChild<QAction*>(QStringLiteral("mnulset"))->trigger();
    QCOMPARE(Record(), before.Settings);
    QVERIFY(App().Arb16Points == before.Arb16Points);
    QCOMPARE(w.findChild<QLineEdit*>(QStringLiteral("Text1"))->text(), shownFrequency);
    QCOMPARE(App().SettingsFileName, earlier); // the window stays on the file it had
    QCOMPARE(Hint().text(), QStringLiteral("The settings file could not be read: ") +
                                QDir::toNativeSeparators(damaged));
}

void TestSettingsFiles::valuesHeldToTheLimits_data()
{
    QTest::addColumn<QString>("assignment"); // SQL for the file's settings record
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("taken");
    QTest::addColumn<QString>("hint"); // the last hint; %1 stands for the file
    const QString frequency = QStringLiteral("Frequencyrange: 0.0001 to 15000000.0000");
    const QString phase = QStringLiteral("Phaseange: 0° to 359.9°");
    const QString partial = QStringLiteral("Part of the settings file could not be read: %1");
    QTest::newRow("frequency far above") << "mFreq = 1e308"
                                         << "mFreq" << 15e6 << frequency;
    QTest::newRow("carrier below") << "mcFreq = -3"
                                   << "mcFreq" << 0.0001 << frequency;
    QTest::newRow("hop zero") << "mhFreq = 0"
                              << "mhFreq" << 0.0001 << frequency;
    QTest::newRow("sweep start negative") << "msWobbel = -5"
                                          << "msWobbel" << 0.0001 << frequency;
    QTest::newRow("sweep stop far above") << "meWobbel = 1e308"
                                          << "meWobbel" << 15e6 << frequency;
    // The limits themselves are allowed: both values are kept and no hint appears.
    QTest::newRow("frequency at its limits") << "mFreq = 15000000, mcFreq = 0.0001"
                                             << "mFreq" << 15e6 << "";
    // The value lies just below zero and so under the minimum of 0.01 s; it is raised to that
    // minimum.
    QTest::newRow("sweep time a hair above zero")
        << "mtWobbel = -1e-300"
        << "mtWobbel" << 0.01 << "Minimum sweep time : 0.01 sec";
    QTest::newRow("sweep time too long") << "mtWobbel = 1e9"
                                         << "mtWobbel" << 40.0 << "Maximun sweep time : 40 sec";
    QTest::newRow("phase above") << "mPhasea = 720"
                                 << "mPhasea" << 359.9 << phase;
    QTest::newRow("phase below") << "mPhaseb = -1"
                                 << "mPhaseb" << 0.0 << phase;
    // The depth is held to 100 without any hint, unlike the frequencies, times and levels.
    QTest::newRow("depth above") << "bmAmDepth = 250"
                                 << "bmAmDepth" << 100.0 << "";
    QTest::newRow("level far below") << "mAmp = -1e300"
                                     << "mAmp" << 0.02 << "Min. Level: 0.0200";
    // tmVPP = 0 makes the level an Vrms value. Its maximum is the 20 Vpp limit converted for a
    // sine: 20 / (2 * 1.4142) = 7.07.
    QTest::newRow("level above, Vrms") << "mAmp = 30, tmVPP = 0"
                                       << "mAmp" << 7.07 << "Max. Level: 7.0700";
    // Amplitude modulation halves the highest level from 20 to 10, so 15 is too much here although
    // it would pass without AM.
    QTest::newRow("level above with AM")
        << "mAmp = 15, bmAmpMod = 2"
        << "mAmp" << 10.0 << "Am-Modulation is On. Max. Level: 10.0000";
    // A code has no nearest neighbour that would make sense, so it is not held to the end of its
    // list: 255 becomes the default 0, not 8, and the read counts as partial.
    QTest::newRow("waveform code 255") << "bmSignal = 255"
                                       << "bmSignal" << 0.0 << partial;
    QTest::newRow("mode code 99") << "bmMode = 99"
                                  << "bmMode" << 0.0 << partial;
    QTest::newRow("sweep code 3") << "bmWobbel = 3"
                                  << "bmWobbel" << 0.0 << partial;
    QTest::newRow("AM code 7") << "bmAmpMod = 7"
                               << "bmAmpMod" << 0.0 << partial;
    QTest::newRow("keying code 200") << "bmFMod = 200"
                                     << "bmFMod" << 0.0 << partial;
    // The highest code of each list named here is still valid, so the read is complete and no hint
    // appears.
    QTest::newRow("last codes of their lists")
        << "bmSignal = 8, bmMode = 4, bmWobbel = 2, bmFMod = 2"
        << "bmSignal" << 8.0 << "";
}

void TestSettingsFiles::valuesHeldToTheLimits()
{
    QFETCH(QString, assignment);
    QFETCH(QString, field);
    QFETCH(double, taken);
    QFETCH(QString, hint);
    const QString file = wantedFile(QStringLiteral("limits.set"));
    // changes() counts the rows touched by the UPDATE before it on the same connection, so both
    // statements must be in one call. The expected 1 proves that the file really was altered
    // before the reader is judged.
    QCOMPARE(RawQuery(file, {QStringLiteral("UPDATE Settings SET ") + assignment,
                             QStringLiteral("SELECT changes()")}),
             QVariantList{1});
    Record().bmSignal = 3; // a code outside its list takes the default, not the value before
    Record().bmMode = 2;
    Record().bmWobbel = 1;
    Record().bmAmpMod = 1;
    Record().bmFMod = 1;

    const ReadOutcome outcome = ReadProgramSettings();
    // The outcome follows from the hint: only a replaced code makes the read partial. Values held
    // to a limit still count as a complete read.
    QCOMPARE(outcome, hint.startsWith(QStringLiteral("Part of")) ? ReadOutcome::Partial
                                                                 : ReadOutcome::Complete);
    QCOMPARE(FieldValue(Record(), field), taken);
    // The file name is filled in only where the hint has a place for it, because arg() on a text
    // without a placeholder gives a warning.
    QCOMPARE(Hint().text(), hint.contains(u'%') ? hint.arg(QDir::toNativeSeparators(file)) : hint);
}

void TestSettingsFiles::limitsAndRulesInTheWindow()
{
    // The values of a file from elsewhere, as in the window's load.
    const QString file = wantedFile(QStringLiteral("wild.set"));
    // The values depend on each other: the level must be held first, as the range and the largest
    // offset follow from it.
    RawQuery(file, {QStringLiteral("UPDATE Settings SET mFreq = 1e308, mAmp = -1e300, "
                                   "mOffset = 1e308, tmOffset = -1, bmSignal = 255, bmMode = 99")});
    MainWindow w;
    m_dialogs->files.push_back(file);
    w.findChild<QAction*>(QStringLiteral("mnulset"))->trigger();
    const InstrumentSettings& s = Record();
    QCOMPARE(s.mFreq, 15e6);
    QCOMPARE(s.mAmp, 0.02);
    QCOMPARE(s.bmBereich, 1);
    // Twice the offset plus the level must stay within 0.2: with a level of 0.02 the offset may be
    // at most 0.09 either way. The small extra allows for rounding.
    QVERIFY2(std::fabs(s.mOffset) * 2 + s.mAmp <= 0.2 + 1e-9,
             qPrintable(QString::number(s.mOffset)));
    QCOMPARE(s.bmSignal, 0);
    QCOMPARE(s.bmMode, 0);
    // Held and replaced values do not make the load fail, so the window moves on to this file,
    // unlike after a damaged one.
    QCOMPARE(App().SettingsFileName, file);
    QVERIFY(!Hint().text().isEmpty());
}

void TestSettingsFiles::pointValuesHeldToTheRange()
{
    const QString file = wantedFile(QStringLiteral("points.set"));
    // 40000 does not fit in 16 bits and 3000000000 not in 32, so a value must be held before it is
    // narrowed; 40000 cut to 16 bits would come out as -25536. The range is symmetric, so -2048 is
    // held as well, to -2047.
    RawQuery(file, {QStringLiteral("UPDATE ARB4 SET Value = 40000 WHERE Adr = 1"),
                    QStringLiteral("UPDATE ARB4 SET Value = -40000 WHERE Adr = 2"),
                    QStringLiteral("UPDATE ARB4 SET Value = 2047 WHERE Adr = 3"),
                    QStringLiteral("UPDATE ARB4 SET Value = -2048 WHERE Adr = 4"),
                    QStringLiteral("UPDATE ARB16 SET Value = 32767 WHERE Adr = 16383"),
                    QStringLiteral("INSERT INTO ARB16 VALUES (16384, -40000)"),
                    QStringLiteral("INSERT INTO ARB4 VALUES (4096, 3000000000)")});
    QCOMPARE(ReadProgramSettings(), ReadOutcome::Complete);
    const auto& arb4 = App().Arb4Points;
    const auto& arb16 = App().Arb16Points;
    QCOMPARE((QList<int>{arb4[1], arb4[2], arb4[3], arb4[4], arb4[4096]}),
             (QList<int>{2047, -2047, 2047, -2047, 2047}));
    // A neighbour that was not changed keeps its value from the file, 995.
    QCOMPARE(arb4[5], static_cast<std::int16_t>(1000 - 5));
    QCOMPARE(arb16[16383], 2047);
    QCOMPARE(arb16[16384], -2047);
    // Seven rows were changed or added, but 2047 is already within the range and is not counted,
    // which leaves 6.
    QCOMPARE(Hint().text(), QStringLiteral("6 point value(s) held to -2047..+2047"));
}

void TestSettingsFiles::defaultsFileValuesChecked_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("takenPort");
    QTest::addColumn<int>("takenBaud");
    QTest::newRow("first port, slowest rate") << 1 << 4800 << 1 << 4800;
    QTest::newRow("last port, fastest rate") << 4 << 115200 << 4 << 115200;
    // Ports 1 to 4 are taken and anything else becomes 2. The rate beside it is judged separately,
    // so 38400 stays.
    QTest::newRow("port 5") << 5 << 38400 << 2 << 38400;
    QTest::newRow("port 0") << 0 << 9600 << 2 << 9600;
    QTest::newRow("negative port") << -1 << 19200 << 2 << 19200;
    // 57600 lies between the slowest and the fastest rate, yet it is replaced by 19200: the rate
    // is checked against a list, not a range.
    QTest::newRow("a rate not offered") << 3 << 57600 << 3 << 19200;
    QTest::newRow("rate 0") << 3 << 0 << 3 << 19200;
    QTest::newRow("negative rate") << 4 << -19200 << 4 << 19200;
    QTest::newRow("both wrong") << 32767 << 12345 << 2 << 19200;
}

void TestSettingsFiles::defaultsFileValuesChecked()
{
    QFETCH(int, port);
    QFETCH(int, baud);
    QFETCH(int, takenPort);
    QFETCH(int, takenBaud);
    QFile f(DefaultSettingsPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Placed after port and rate in the file. If it comes back unchanged, wrong values before it
    // did not shift or stop the reading.
    const EditorWindowPlacement editor{0, 200, 300, 9000, 7000};
    f.write(EncodeDefaults({{0, 1000, 500},
                            static_cast<std::int16_t>(port),
                            static_cast<std::int32_t>(baud),
                            editor}));
    // Closing writes out the buffered bytes before the file is read back.
    f.close();
    QVERIFY(ReadDefaultSettingsFile());
    QVERIFY(m_dialogs->calls.isEmpty());
    QCOMPARE(static_cast<int>(App().PortNumber), takenPort);
    QCOMPARE(App().BaudRate, takenBaud);
    QCOMPARE(App().EditorPlacement, editor); // the fields after them are read as ever
}

void TestSettingsFiles::toolRefusesBeforeSending_data()
{
    QTest::addColumn<QString>("change"); // SQL, or a page to damage
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("error");
    // The prefix "page: " marks a query for DamagePage; changes without it are run as SQL.
    const QString middle =
        QStringLiteral("page: SELECT pageno FROM dbstat WHERE name = 'ARB16' "
                       "AND pagetype = 'leaf' ORDER BY pageno LIMIT 1 OFFSET 20");
    const QString damaged = QStringLiteral("the file is damaged and could not be read");
    QTest::newRow("set, damaged page") << middle << QStringList{"set"} << damaged;
    QTest::newRow("memory send 16k, damaged page")
        << middle << QStringList{"memory", "send", "16k"} << damaged;
    // The damage is in ARB16, but sending only ARB4 is refused too: a damaged file is not used in
    // part.
    QTest::newRow("memory send 4k, damaged page")
        << middle << QStringList{"memory", "send", "4k"} << damaged;
    QTest::newRow("set, version 99") << "UPDATE Settings SET Version = 99" << QStringList{"set"}
                                     << "no settings of version 100 in the file";
    QTest::newRow("set, no version") << "UPDATE Settings SET Version = NULL" << QStringList{"set"}
                                     << "no settings of version 100 in the file";
    QTest::newRow("set, no settings record")
        << "DELETE FROM Settings" << QStringList{"set"} << "no settings of version 100 in the file";
    // Holds two statements; the test splits them at "; " and runs them one by one, since a query
    // takes a single statement.
    QTest::newRow("memory send 16k, no memory tables")
        << "DROP TABLE ARB16; DROP TABLE ARB4" << QStringList{"memory", "send", "16k"}
        << "no ARB16 table in the file";
    QTest::newRow("memory send 4k, no ARB4")
        << "DROP TABLE ARB4" << QStringList{"memory", "send", "4k"} << "no ARB4 table in the file";
}

void TestSettingsFiles::toolRefusesBeforeSending()
{
    QFETCH(QString, change);
    QFETCH(QStringList, command);
    QFETCH(QString, error);
    const QString file = wantedFile(QStringLiteral("refused.set"));
    if (change.startsWith(QStringLiteral("page: "))) {
        // Drops the six characters of "page: " and leaves the bare query.
        QVERIFY(DamagePage(file, change.mid(6)));
    } else {
        for (const QString& sql : change.split(QStringLiteral("; "))) {
            QVERIFY(RawQuery(file, {sql}).isEmpty());
        }
    }
    QVERIFY(m_sim.start(2));
    // The file is appended as the last argument of the command from the data row.
    const Run r = ctl(command << file);
    QCOMPARE(r.status, 3);
    QCOMPARE(r.err, QStringLiteral("tg5740ctl: ") + file + QStringLiteral(": ") + error +
                        QStringLiteral("\n"));
    QVERIFY(r.out.isEmpty());
    QVERIFY(m_sim.syncedLines().isEmpty()); // not even a connection was tried
}

void TestSettingsFiles::toolSendsFileValuesHeld()
{
    const QString file = wantedFile(QStringLiteral("wild.set"));
    RawQuery(file, {QStringLiteral("UPDATE Settings SET mFreq = 1e308, mAmp = -1e300, "
                                   "meWobbel = 1e308, msWobbel = -5, mtWobbel = -1e-300, "
                                   "bmSignal = 255, bmMode = 99, mOffset = 1e308, tmOffset = -1")});
    QVERIFY(m_sim.start(2));
    // The codes outside their lists take their defaults: only with --partial.
    const Run r = ctl({"set", "--partial", file});
    QCOMPARE(r.status, 4); // sent, with the values held
    // Each held value named with what the file asked.
    for (const char* line :
         {"tg5740ctl: frequency: 1e+308 Hz asked, 15000000 Hz: frequencies take "
          "0.0001..15000000 Hz\n",
          "tg5740ctl: level: -1e+300 Vpp asked, 0.02 Vpp: the level takes 0.02..20 Vpp\n",
          "tg5740ctl: time: -1e-300 s asked, 0.01 s: the sweep time takes 0.01..40 s\n",
          "tg5740ctl: waveform: 255 asked, sine: not one of "
          "sine|square|triangle|ramp-up|ramp-down|arb4k|arb16k|white|pink\n"}) {
        QVERIFY2(r.err.contains(QString::fromUtf8(line)), qPrintable(r.err));
    }
    for (const char* warning :
         {"warning: Frequencyrange: 0.0001 to 15000000.0000",
          "warning: Minimum sweep time : "
          "0.01 sec",
          "warning: Min. Level: 0.0200", "warning: Part of the settings file could not be read",
          "warning: Max Offset in Range1 is 50mV"}) {
        QVERIFY2(r.err.contains(QString::fromUtf8(warning)), qPrintable(r.err));
    }
    // The simulator may still be taking in lines when the tool has ended, so the test waits until
    // RM0 has arrived.
    QTRY_VERIFY(m_sim.lines().contains(QStringLiteral("RM0")));
    QStringList lines = m_sim.lines();
    // Cuts at the last RM0 and checks just the lines sent before it. A position of 0 would mean
    // that nothing was sent ahead of it.
    const qsizetype local = lines.lastIndexOf(QStringLiteral("RM0"));
    QVERIFY(local > 0);
    lines = lines.mid(0, local);
    for (const char* sent :
         {"sin", "ctm", "stt:0.0001", "stp:15000000.0000", "swt:0.01", "amp:0.0200"}) {
        QVERIFY2(lines.contains(QString::fromLatin1(sent)), sent);
    }
    // Pink is the last waveform, code 8. Its absence shows that 255 was replaced by the default
    // sine and not held to the end of the list.
    QVERIFY(!lines.contains(QStringLiteral("trm-")));
    QVERIFY(!lines.contains(QStringLiteral("pink")));
    for (const QString& line : std::as_const(lines)) {
        // Written out in plain digits, 1e308 would take over 300 characters, so a short line is a
        // sign that no such number got through.
        QVERIFY2(line.size() < 24, qPrintable(line));
        if (line.startsWith(QStringLiteral("ofs:"))) {
            // 0.05 V is the 50 mV offset limit of Range1 named in the warning above.
            QVERIFY2(std::fabs(line.mid(4).toDouble()) <= 0.05, qPrintable(line));
        }
    }
}

void TestSettingsFiles::toolSendsHeldPoints()
{
    const QString file = wantedFile(QStringLiteral("points.set"));
    RawQuery(file, {QStringLiteral("UPDATE ARB4 SET Value = 40000 WHERE Adr = 7"),
                    QStringLiteral("UPDATE ARB4 SET Value = -40000 WHERE Adr = 8")});
    QVERIFY(m_sim.start(2));
    // The fast rate and short pause keep the transfer of a whole memory brief.
    const Run r = ctl({"--baud", "115200", "--pause", "1", "memory", "send", "4k", file});
    QCOMPARE(r.status, 0);
    QVERIFY2(r.err.contains(QStringLiteral("warning: 2 point value(s) held to -2047..+2047")),
             qPrintable(r.err));
    // Reads the memory back in a second run, so the check covers what the simulator really stored.
    // Addresses 7 and 8 hold the limits, and 9 keeps 1000 - 9 = 991 from the file.
    const Run back = ctl({"--baud", "115200", "--pause", "1", "--quiet", "memory", "read", "4k"});
    QCOMPARE(back.status, 0);
    QVERIFY2(back.out.contains(QStringLiteral("\n7,2047\n8,-2047\n9,991\n")), qPrintable(back.err));
}

void TestSettingsFiles::tablesThatAreNotPoints_data()
{
    QTest::addColumn<QString>("change"); // SQL on the saved file
    QTest::addColumn<QString>("memory");
    QTest::addColumn<QString>("refusal"); // empty: the table is taken
    // Rows are counted from 1 and addresses from 0, so address 9 is reported as row 10. The
    // message shows the row's contents as found, with text in quotes.
    QTest::newRow("value as text") << "UPDATE ARB4 SET Value = 'abc' WHERE Adr = 9"
                                   << "4k"
                                   << "ARB4 row 10 is not a point (Adr 9, Value 'abc')";
    QTest::newRow("value a real") << "UPDATE ARB4 SET Value = 2.5 WHERE Adr = 0"
                                  << "4k"
                                  << "ARB4 row 1 is not a point (Adr 0, Value 2.5)";
    QTest::newRow("value NULL") << "UPDATE ARB16 SET Value = NULL WHERE Adr = 16383"
                                << "16k"
                                << "ARB16 row 16384 is not a point (Adr 16383, Value NULL)";
    QTest::newRow("value a blob") << "UPDATE ARB4 SET Value = x'0102' WHERE Adr = 3"
                                  << "4k"
                                  << "ARB4 row 4 is not a point (Adr 3, Value a blob of 2 bytes)";
    QTest::newRow("address as text") << "UPDATE ARB4 SET Adr = 'seven' WHERE Adr = 7"
                                     << "4k"
                                     << "ARB4 row 8 is not a point (Adr 'seven', Value 993)";
    // A fraction is refused, not rounded: 0.5 could otherwise land on address 0 or 1 and overwrite
    // a good point.
    QTest::newRow("address 0.5") << "UPDATE ARB4 SET Adr = 0.5 WHERE Adr = 0"
                                 << "4k"
                                 << "ARB4 row 1 is not a point (Adr 0.5, Value 1000)";
    QTest::newRow("address 1.5") << "UPDATE ARB16 SET Adr = 1.5 WHERE Adr = 1"
                                 << "16k"
                                 << "ARB16 row 2 is not a point (Adr 1.5, Value -999)";
    QTest::newRow("address NULL") << "UPDATE ARB4 SET Adr = NULL WHERE Adr = 4095"
                                  << "4k"
                                  << "ARB4 row 4096 is not a point (Adr NULL, Value 905)";
    // A real without a fraction counts as an integer, so the row is taken and address 5 gets 12.
    QTest::newRow("whole reals are points")
        << "UPDATE ARB4 SET Adr = 5.0, Value = 12.0 WHERE Adr = 5"
        << "4k"
        << "";
}

void TestSettingsFiles::tablesThatAreNotPoints()
{
    QFETCH(QString, change);
    QFETCH(QString, memory);
    QFETCH(QString, refusal);
    const QString file = wantedFile(QStringLiteral("table.set"));
    QVERIFY(RawQuery(file, {change}).isEmpty());
    // Fills both memories with a marker, so that a table left alone can be told from one that was
    // read.
    App().Arb4Points.fill(7);
    App().Arb16Points.fill(7);
    SettingsFileContents found;
    ReadProgramSettings(&found);
    const bool small = memory == u"4k";
    const auto& refused = small ? found.arb4Refusal : found.arb16Refusal;
    QCOMPARE(refused, refusal);
    QCOMPARE(Record().mFreq, 2500.0); // the settings are taken
    // The other table is taken, the refused one left as it was.
    QCOMPARE(small ? App().Arb16Points[2] : App().Arb4Points[2], small ? -998 : 998);
    // The one row without a refusal ends here, as the rest checks a table that was turned down.
    if (refusal.isEmpty()) {
        QCOMPARE(App().Arb4Points[5], 12);
        return;
    }
    // Looks at the whole memory, because points before the bad row could have been stored if the
    // reader had not held them back until the table was complete.
    const bool untouched = small ? std::all_of(App().Arb4Points.begin(), App().Arb4Points.end(),
                                               [](std::int16_t v) { return v == 7; })
                                 : std::all_of(App().Arb16Points.begin(), App().Arb16Points.end(),
                                               [](std::int16_t v) { return v == 7; });
    QVERIFY(untouched);
    QCOMPARE(Hint().text(), QStringLiteral("Not loaded: ") + refusal);

    // The tool sends nothing of it.
    QVERIFY(m_sim.start(2));
    const Run r = ctl({"memory", "send", memory, file});
    QCOMPARE(r.status, 3);
    QCOMPARE(r.err, QStringLiteral("tg5740ctl: %1: %2\n").arg(file, refusal));
    QVERIFY(m_sim.syncedLines().isEmpty());
}

void TestSettingsFiles::tableNotPointsInTheWindow()
{
    const QString file = wantedFile(QStringLiteral("text.set"));
    QVERIFY(RawQuery(file, {QStringLiteral("UPDATE ARB4 SET Value = 'high' WHERE Adr = 20")})
                .isEmpty());
    MainWindow w;
    // -3 marks the memory as untouched; the file has 1000 at address 0. The refused table does not
    // stop the settings, ARB16 or the file name from being taken.
    App().Arb4Points.fill(-3);
    m_dialogs->files.push_back(file);
    w.findChild<QAction*>(QStringLiteral("mnulset"))->trigger();
    QCOMPARE(App().SettingsFileName, file);
    QCOMPARE(Record().mFreq, 2500.0);
    QCOMPARE(App().Arb4Points[0], -3);
    QCOMPARE(App().Arb16Points[2], -998);
    QCOMPARE(Hint().text(),
             QStringLiteral("Not loaded: ARB4 row 21 is not a point (Adr 20, Value 'high')"));
}

void TestSettingsFiles::toolRefusesUnreadableFields_data()
{
    QTest::addColumn<QString>("change"); // SQL on the saved file
    QTest::addColumn<QString>("fields");
    // With --partial: 4 where a code outside its list is sent as its default, a value changed.
    QTest::addColumn<int>("partialStatus");
    QTest::newRow("text") << "UPDATE Settings SET mFreq = 'abc'"
                          << "mFreq" << 0;
    // Number conversions often accept the text NaN, and a NaN passes neither a "below" nor an
    // "above" comparison, so it has to be caught as unreadable and not left to the limits.
    QTest::newRow("NaN as text") << "UPDATE Settings SET mFreq = 'NaN'"
                                 << "mFreq" << 0;
    QTest::newRow("a blob") << "UPDATE Settings SET mFreq = x'00ff'"
                            << "mFreq" << 0;
    // 9e999 is beyond the range of a double, and SQLite stores it as infinity. That counts as
    // unreadable, while the finite 1e308 is held to the limit.
    QTest::newRow("infinity") << "UPDATE Settings SET mFreq = 9e999"
                              << "mFreq" << 0;
    // Five million zero bytes become ten million hex digits, each then replaced by x.
    QTest::newRow("10 MB of text")
        << "UPDATE Settings SET mFreq = replace(hex(zeroblob(5000000)), '0', 'x')"
        << "mFreq" << 0;
    QTest::newRow("no such field") << "ALTER TABLE Settings DROP COLUMN mFreq"
                                   << "mFreq" << 0;
    QTest::newRow("a code outside its list") << "UPDATE Settings SET bmSignal = 200"
                                             << "bmSignal" << 4;
    // NULL and text alone would give 0 with --partial; the mode code, sent as its default, makes
    // it 4.
    QTest::newRow("several") << "UPDATE Settings SET mAmp = NULL, mFreq = 'x', bmMode = 99"
                             << "mAmp, mFreq, bmMode" << 4;
}

void TestSettingsFiles::toolRefusesUnreadableFields()
{
    QFETCH(QString, change);
    QFETCH(QString, fields);
    QFETCH(int, partialStatus);
    const QString file = wantedFile(QStringLiteral("fields.set"));
    QVERIFY(RawQuery(file, {change}).isEmpty());
    QVERIFY(m_sim.start(2));
    const Run refused = ctl({"set", file});
    QCOMPARE(refused.status, 3);
    QCOMPARE(refused.err,
             QStringLiteral("tg5740ctl: %1: could not read %2 (--partial sends the rest)\n")
                 .arg(file, fields));
    // Nothing has been sent up to here, so the lines looked at further down come from the second
    // run.
    QVERIFY(m_sim.syncedLines().isEmpty());

    // Asked for, the rest is sent, with the warning.
    const Run partial = ctl({"--pause", "1", "set", "--partial", file});
    QCOMPARE(partial.status, partialStatus);
    QVERIFY2(partial.err.contains(QStringLiteral("warning: Part of the settings file could not "
                                                 "be read")),
             qPrintable(partial.err));
    const QStringList sent = m_sim.lines();
    // FillWanted() switched the sweep on, so its start frequency must be sent although other
    // fields of the record could not be read.
    QVERIFY(std::any_of(sent.begin(), sent.end(), // the file's sweep
                        [](const QString& line) { return line.startsWith(u"stt:"); }));
}

// Makes the application object that MainWindow needs and runs the slots. The moc output is
// included below because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(TestSettingsFiles)
#include "test_settings_files.moc"
