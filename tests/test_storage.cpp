// SPDX-License-Identifier: MIT
#include "core/app_state.h"
#include "core/busy.h"
#include "core/hint_line.h"
#include "core/main_view.h"
#include "doubles/scripted_dialogs.h"
#include "mainwindow/main_window.h"
#include "program_files.h"
#include "qt_sql_connection.h"
#include "sim_fixture.h"
#include "storage/settings_database.h"
#include "ui/busy_pointer.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// Reads a file with SQLite's own means, not through the program's reader.
class Raw
{
public:
    // The connection name is fixed, so only one Raw may exist at a time; tests close one in a
    // block before the program reads the file. SQLite creates a missing file, which foreignFiles
    // uses to make a database of its own.
    explicit Raw(const QString& path)
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        m_db.setDatabaseName(path);
        m_db.open();
    }
    // The member must let go of the connection before removeDatabase, because Qt warns about a
    // connection that is still in use and leaves its queries not working.
    ~Raw()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    }
    // Returns the first column of each row. SQL that fails gives an empty list, which then fails
    // the caller's comparison.
    QVariantList column(const QString& sql)
    {
        QVariantList values;
        QSqlQuery q(m_db);
        if (q.exec(sql)) {
            while (q.next()) {
                values << q.value(0);
            }
        }
        return values;
    }
    // table_info gives one row per column, with the name in field 1 and the declared type in field
    // 2, so an entry reads "Adr SMALLINT".
    QStringList columns(const QString& table)
    {
        QStringList result;
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table));
        while (q.next()) {
            result << q.value(1).toString() + u' ' + q.value(2).toString();
        }
        return result;
    }
    // Returns false when SQLite refuses the statement, so callers wrap it in QVERIFY.
    bool exec(const QString& sql)
    {
        QSqlQuery q(m_db);
        return q.exec(sql);
    }

private:
    QSqlDatabase m_db;
};

// A record with fractions, a negative offset and a large sweep end, to show up lost digits or
// signs. tmIntRef is left at its default, since a settings file neither stores nor restores it.
InstrumentSettings Sample()
{
    InstrumentSettings s;
    s.mAmp = 0.15;
    s.bmBereich = 1;
    s.mFreq = 123456.789;
    s.mOffset = -0.025;
    s.tmOffset = true;
    s.tmOut = true;
    s.bmWobbel = 2;
    s.bmSignal = 6;
    s.bmAmpMod = 1;
    s.bmFMod = 2;
    s.bmMode = 3;
    s.tmVPP = false;
    s.bmAmDepth = 77;
    s.mcFreq = 500.5;
    s.mhFreq = 2000.25;
    s.mPhasea = 12.5;
    s.mPhaseb = 359.9;
    s.msWobbel = 10.0;
    s.meWobbel = 1e6;
    s.mtWobbel = 39.99;
    return s;
}
} // namespace

// Each slot starts with fresh state and an empty folder from init. Most work on the program's
// state directly; those that need menus or dialogs make a MainWindow.
class TestStorage : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void newSettingsFile();
    void roundTrip();
    void otherVersionLoadsMemoriesOnly();
    void addressesOutsideTheMemory();
    void constructionFile();
    void newDatabaseNotMadeKeepsTheOldFile();
    void failedSaveKeepsTheOldFile();
    void saveIntoMissingFolder();
    void foreignFiles_data();
    void foreignFiles();
    void valuesThatDoNotFit();
    void recordsetEditsAndFinds();
    void savedFileLayoutAndTypes();
    void recordsetValuesAsQtSqlHasThem();

    void loadAndSaveCommands();
    void refusedLoadKeepsTheFileBefore_data();
    void refusedLoadKeepsTheFileBefore();
    void cancelChangesNothing();
    void manualsAndAbout();

private:
    QString path(const QString& name) const { return QDir(m_dir->path()).filePath(name); }
    // Leaves SettingsFileName set, so a ReadProgramSettings that follows reads the same file. A
    // failed QVERIFY returns from this helper only, not from the calling test.
    void save(const QString& file)
    {
        App().SettingsFileName = file;
        QVERIFY(SaveProgramSettings());
    }
    std::unique_ptr<QTemporaryDir> m_dir;
    // Not owned; it is the object ResetHeadless returns.
    ScriptedDialogs* m_dialogs = nullptr;
};

// The folders are set after ResetHeadless, so they belong to the state the test works with.
// Replacing m_dir deletes the folder of the test before.
void TestStorage::init()
{
    InstallBusyPointer(); // the window program's pointer, which IsBusy reads
    m_dialogs = &ResetHeadless();
    m_dir = std::make_unique<QTemporaryDir>();
    App().DefaultsFolder = m_dir->path();
    App().ProgramFolder = m_dir->path();
}

// Runs after failed tests too, so a busy state cannot carry over.
void TestStorage::cleanup()
{
    EndBusy();
}

// Checks the tables, columns, row counts and stored values of a new file through Raw, so an error
// shared by the program's writer and reader cannot hide.
void TestStorage::newSettingsFile()
{
    // Puts marks at the first and last stored address of ARB4, with the lowest and highest value
    // the instrument takes.
    App().Arb4Points[0] = -2047;
    App().Arb4Points[4095] = 2047;
    App().Arb4Points[4096] = 99; // beyond what the file stores
    App().Arb16Points[16383] = 5;
    Record() = Sample();
    save(path(QStringLiteral("new.set")));

    Raw raw(path(QStringLiteral("new.set")));
    // Sorting by rowid gives the order in which the tables were made, not an order by name.
    QCOMPARE(raw.column(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' "
                                       "ORDER BY rowid")),
             (QVariantList{"ARB_CON4", "ARB_CON16", "ARB4", "ARB16", "Settings"}));
    for (const char* table : {"ARB4", "ARB16", "ARB_CON4", "ARB_CON16"}) {
        QCOMPARE(raw.columns(QString::fromLatin1(table)),
                 (QStringList{"Adr SMALLINT", "Value SMALLINT"}));
    }
    QCOMPARE(raw.columns(QStringLiteral("Settings")),
             (QStringList{
                 "mAmp DOUBLE",      "bmBereich TINYINT", "mFreq DOUBLE",     "mOffset DOUBLE",
                 "tmOffset BOOLEAN", "tmOut BOOLEAN",     "tmIntRef BOOLEAN", "bmWobbel TINYINT",
                 "bmSignal TINYINT", "bmAmpMod TINYINT",  "bmFMod TINYINT",   "bmMode TINYINT",
                 "tmVPP BOOLEAN",    "bmAmDepth TINYINT", "mcFreq DOUBLE",    "mhFreq DOUBLE",
                 "mPhasea DOUBLE",   "mPhaseb DOUBLE",    "msWobbel DOUBLE",  "meWobbel DOUBLE",
                 "mtWobbel DOUBLE",  "Version TINYINT"}));
    QCOMPARE(raw.column(QStringLiteral("SELECT count(*) FROM ARB4")), QVariantList{4096});
    QCOMPARE(raw.column(QStringLiteral("SELECT count(*) FROM ARB16")), QVariantList{16384});
    // The two ARB_CON tables belong to the layout but get no rows from this save.
    QCOMPARE(raw.column(QStringLiteral("SELECT count(*) FROM ARB_CON4")), QVariantList{0});
    QCOMPARE(raw.column(QStringLiteral("SELECT count(*) FROM ARB_CON16")), QVariantList{0});
    QCOMPARE(raw.column(QStringLiteral("SELECT count(*) FROM Settings")), QVariantList{1});
    QCOMPARE(raw.column(QStringLiteral("SELECT Adr FROM ARB4 ORDER BY rowid LIMIT 3")),
             (QVariantList{0, 1, 2}));
    QCOMPARE(raw.column(QStringLiteral("SELECT Value FROM ARB4 WHERE Adr IN (0, 4095) "
                                       "ORDER BY Adr")),
             (QVariantList{-2047, 2047}));
    QCOMPARE(raw.column(QStringLiteral("SELECT max(Adr) FROM ARB16")), QVariantList{16383});
    // The number otherVersionLoadsMemoriesOnly changes to 99 to make a file of another version.
    QCOMPARE(raw.column(QStringLiteral("SELECT Version FROM Settings")), QVariantList{100});
    // The column exists, but no value is written to it.
    QVERIFY(raw.column(QStringLiteral("SELECT tmIntRef FROM Settings")).first().isNull());
    // True is stored as -1 and false as 0, so a reader that looks for 1 would miss it.
    QCOMPARE(raw.column(QStringLiteral("SELECT tmOut FROM Settings")), QVariantList{-1});
    QCOMPARE(raw.column(QStringLiteral("SELECT tmVPP FROM Settings")), QVariantList{0});
    QCOMPARE(raw.column(QStringLiteral("SELECT mFreq FROM Settings")), QVariantList{123456.789});
    // No temporary file is left beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"new.set"});
}

// Saves a known state, wipes memory and reads the file back, so that what matches can only have
// come from the file.
void TestStorage::roundTrip()
{
    Record() = Sample();
    Record().tmIntRef = true;
    for (int i = 0; i < kArb16Size; ++i) {
        // Gives -2000 to 1999, starting again each 4000 points. That is inside -2047 to 2047, so
        // reading changes none of them.
        App().Arb16Points[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i % 4000 - 2000);
    }
    // The ends of the 16-bit range. They are saved as they are and cut to the instrument's limits
    // on reading, where the hint counts them.
    App().Arb4Points[17] = -32768;
    App().Arb4Points[18] = 32767;
    // A copy of the whole state, since the live one is cleared below.
    const AppState saved = App();
    save(path(QStringLiteral("trip.set")));

    Record() = InstrumentSettings{};
    // The opposite of the value before the save, so a stored tmIntRef would come back as true and
    // show.
    Record().tmIntRef = false;
    App().Arb4Points.fill(0);
    App().Arb16Points.fill(0);
    QCOMPARE(ReadProgramSettings(), ReadOutcome::Complete);
    InstrumentSettings expected = saved.Settings;
    expected.tmIntRef = false; // neither stored nor read
    QCOMPARE(Record(), expected);
    // Held to the instrument's range.
    QCOMPARE(App().Arb4Points[17], -2047);
    QCOMPARE(App().Arb4Points[18], 2047);
    for (int i = 0; i < kArb16StoredPoints; ++i) {
        QCOMPARE(App().Arb16Points[static_cast<std::size_t>(i)],
                 saved.Arb16Points[static_cast<std::size_t>(i)]);
    }
    QCOMPARE(App().Arb16Points[16384], 0); // not in the file
    // The view is refreshed once for the whole read, not once for each table.
    QCOMPARE(RecordingStandIn().refreshed, 1);
    QCOMPARE(Hint().text(), QStringLiteral("2 point value(s) held to -2047..+2047"));
}

// The version guards the settings only: with 99 in place of 100 the record keeps its present
// values, while the point tables are still loaded.
void TestStorage::otherVersionLoadsMemoriesOnly()
{
    Record() = Sample();
    App().Arb4Points[5] = 555;
    save(path(QStringLiteral("v.set")));
    {
        // In its own block, so Raw has closed the file before the program opens it.
        Raw raw(path(QStringLiteral("v.set")));
        QVERIFY(raw.exec(QStringLiteral("UPDATE Settings SET Version = 99")));
    }
    Record() = InstrumentSettings{};
    App().Arb4Points[5] = 0;
    ReadProgramSettings();
    QCOMPARE(Record(), InstrumentSettings{});
    QCOMPARE(App().Arb4Points[5], 555);
}

// Reading accepts one address more than saving writes: 16384 in ARB16 and 4096 in ARB4. Rows
// beyond that, and the one at -1, are passed over, and the outcome is still Complete.
void TestStorage::addressesOutsideTheMemory()
{
    save(path(QStringLiteral("a.set")));
    {
        Raw raw(path(QStringLiteral("a.set")));
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO ARB16 VALUES (16384, 7), (16385, 8), "
                                        "(-1, 9), (3, 30), (3, 31)")));
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO ARB4 VALUES (4096, 4), (4097, 5)")));
    }
    QCOMPARE(ReadProgramSettings(), ReadOutcome::Complete);
    QCOMPARE(App().Arb16Points[16384], 7);
    QCOMPARE(App().Arb16Points[3], 31); // the later record wins
    QCOMPARE(App().Arb4Points[4096], 4);
    // The row at -1 must not end up at the start of the memory either.
    QCOMPARE(App().Arb16Points[0], 0);
}

// A new construction file holds just the two end points of each table, both at 0. The last ARB16
// address here is 16384, one more than the last one in a settings file.
void TestStorage::constructionFile()
{
    App().ConstructionFileName = path(QStringLiteral("signal.con"));
    QVERIFY(SaveProgramConstruction());
    Raw raw(App().ConstructionFileName);
    QCOMPARE(raw.column(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' "
                                       "ORDER BY rowid")),
             (QVariantList{"ARB4", "ARB16"}));
    // Joining both fields gives one text per row, such as "4095,0", so a single list shows
    // addresses and values together.
    QCOMPARE(raw.column(QStringLiteral("SELECT Adr || ',' || Value FROM ARB4 ORDER BY rowid")),
             (QVariantList{"0,0", "4095,0"}));
    QCOMPARE(raw.column(QStringLiteral("SELECT Adr || ',' || Value FROM ARB16 ORDER BY rowid")),
             (QVariantList{"0,0", "16384,0"}));
}

// The save must fail before it touches the existing file, report this once and name the file in
// the message.
void TestStorage::newDatabaseNotMadeKeepsTheOldFile()
{
    save(path(QStringLiteral("old.set")));
    QFile f(path(QStringLiteral("old.set")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    // No file can be opened: no temporary, so no new database is made for the save.
    const int lowestFree = ::open("/dev/null", O_RDONLY);
    // open() returns the lowest unused descriptor, so the numbers below it are all taken. With the
    // limit set to that number, say 12, only 0 to 11 are allowed and no further file can be
    // opened.
    QVERIFY(lowestFree >= 0);
    ::close(lowestFree);
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    // Only the soft limit is lowered. A process may raise that again up to the hard limit, which
    // stays as it was.
    rlimit none = saved;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    setrlimit(RLIMIT_NOFILE, &none);
    const bool written = SaveProgramSettings();
    // Restored before the checks, because QVERIFY leaves the test on failure and the lines below
    // need to open a file again.
    setrlimit(RLIMIT_NOFILE, &saved);
    QVERIFY(!written);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    QCOMPARE(m_dialogs->messageCount(QStringLiteral("Save Settings")), 1);
    QVERIFY(m_dialogs->messageTexts().first().contains(path(QStringLiteral("old.set"))));
}

// The new contents must not go straight into the old file, or a save that breaks off would destroy
// it. The old bytes stay and no temporary file is left.
void TestStorage::failedSaveKeepsTheOldFile()
{
    App().Arb4Points[1] = 11;
    save(path(QStringLiteral("keep.set")));
    QFile f(path(QStringLiteral("keep.set")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    // The disk fills up in the middle of the save.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // 4096 and 16384 point rows need far more than 32 KB, so the limit is reached after part of
    // the data is written. With SIGXFSZ ignored, the write returns an error and does not end the
    // process.
    small.rlim_cur = 32 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    App().Arb4Points[1] = 22;
    App().SettingsFileName = path(QStringLiteral("keep.set"));
    const bool written = SaveProgramSettings();
    // The limit holds for the whole process, so it is lifted before anything else writes.
    setrlimit(RLIMIT_FSIZE, &saved);

    QVERIFY(!written);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Comparing bytes shows the file untouched; the read at the end shows it still loads, with 11
    // and not the 22 of the failed save.
    QCOMPARE(f.readAll(), before);
    QCOMPARE(m_dialogs->messageCount(QStringLiteral("Save Settings")), 1);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.set"});
    // Cleared first, so the 11 below must come from the file.
    App().Arb4Points[1] = 0;
    ReadProgramSettings();
    QCOMPARE(App().Arb4Points[1], 11);
}

// A save does not make missing folders; it returns false and shows one message.
void TestStorage::saveIntoMissingFolder()
{
    App().SettingsFileName = path(QStringLiteral("no/such/folder/x.set"));
    QVERIFY(!SaveProgramSettings());
    QCOMPARE(m_dialogs->messageCount(QStringLiteral("Save Settings")), 1);
}

// Each row names a kind of file that foreignFiles builds itself. "missing" has no branch there, so
// no file is made for it.
void TestStorage::foreignFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("not SQLite") << "text";
    QTest::newRow("empty file") << "empty";
    QTest::newRow("SQLite without our tables") << "other";
    QTest::newRow("a settings file cut short") << "cut";
    QTest::newRow("missing") << "missing";
}

// Whatever the reason for the refusal, the state stays as it was, the hint ends with the file's
// path, the view is refreshed once and no message box opens.
void TestStorage::foreignFiles()
{
    QFETCH(QString, kind);
    const QString file = path(QStringLiteral("foreign.set"));
    if (kind == u"text" || kind == u"empty") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (kind == u"text") {
            f.write(QByteArray(5000, 'x'));
        }
    } else if (kind == u"other") {
        // Opening a path that does not exist and creating a table in it gives a valid SQLite file
        // without the tables the program looks for.
        Raw raw(file);
        QVERIFY(raw.exec(QStringLiteral("CREATE TABLE notes (txt TEXT)")));
    } else if (kind == u"cut") {
        save(file);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Keeps the first 4096 bytes, so the file still begins with a SQLite header although most
        // of its data is gone.
        QVERIFY(f.resize(4096));
    }
    // Set after the file is made, since the "cut" case saves the state it finds. A value taken
    // from the file would then show as a change.
    Record() = Sample();
    App().Arb4Points[9] = 9;
    App().SettingsFileName = file;
    const ReadOutcome outcome = ReadProgramSettings();
    QVERIFY(outcome != ReadOutcome::Complete);
    QCOMPARE(Record(), Sample());
    QCOMPARE(App().Arb4Points[9], 9);
    QVERIFY(Hint().text().endsWith(QDir::toNativeSeparators(file)));
    QCOMPARE(RecordingStandIn().refreshed, 1);
    QVERIFY(m_dialogs->calls.isEmpty());
    if (kind == u"missing") {
        QVERIFY(!QFile::exists(file)); // reading never creates a file
    }
}

// Settings are judged field by field, point tables as a whole. A bad field keeps its present value
// while the others load; one bad row makes the read skip its entire table.
void TestStorage::valuesThatDoNotFit()
{
    Record() = InstrumentSettings{};
    save(path(QStringLiteral("bad.set")));
    {
        Raw raw(path(QStringLiteral("bad.set")));
        // 300 is too large for the field and 'loud' is no number, while the other three values are
        // good. tmOut is 1 here and not the -1 a save writes, and still counts as true.
        QVERIFY(raw.exec(QStringLiteral("UPDATE Settings SET bmSignal = 300, mAmp = 'loud', "
                                        "mFreq = 2500, bmMode = 2, tmOut = 1")));
        // The save wrote 4096 rows, so the first of these is row 4097, the one the hint names.
        // 40000 is beyond 16 bits, and 'x' is no address.
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO ARB4 VALUES (7, 'abc'), (8, 40000), "
                                        "('x', 5)")));
        // A good value in the bad table: address 6 must keep its 60 and not become 123.
        QVERIFY(raw.exec(QStringLiteral("UPDATE ARB4 SET Value = 123 WHERE Adr = 6")));
    }
    // Different from the saved values, so that a kept value can be told from a loaded one.
    Record().bmSignal = 4;
    Record().mAmp = 0.5;
    App().Arb4Points[6] = 60;
    App().Arb4Points[7] = 70;
    App().Arb4Points[8] = 80;
    App().Arb16Points[5] = 50;
    QCOMPARE(ReadProgramSettings(), ReadOutcome::Partial);
    QCOMPARE(Record().bmSignal, 4);
    QCOMPARE(Record().mAmp, 0.5);
    QCOMPARE(Record().mFreq, 2500.0);
    QCOMPARE(Record().bmMode, 2);
    QVERIFY(Record().tmOut);
    // A table with a row that is no point is not taken at all; the other one is.
    QCOMPARE(App().Arb4Points[6], 60);
    QCOMPARE(App().Arb4Points[7], 70);
    QCOMPARE(App().Arb4Points[8], 80);
    // The 50 set before became the 0 from the file, which shows that ARB16 was loaded although
    // ARB4 was refused.
    QCOMPARE(App().Arb16Points[5], 0);
    QCOMPARE(Hint().text(),
             QStringLiteral("Not loaded: ARB4 row 4097 is not a point (Adr 7, Value 'abc')"));
}

// Takes a Recordset through adding, finding, changing and deleting. Table and field names are
// written in mixed case on purpose, since they match regardless of it.
void TestStorage::recordsetEditsAndFinds()
{
    App().ConstructionFileName = path(QStringLiteral("edit.con"));
    QVERIFY(SaveProgramConstruction());
    SqlDatabase db;
    QVERIFY(db.open(App().ConstructionFileName));
    Recordset rs(db, QStringLiteral("select * from arb4 order by adr"), Recordset::Mode::Dynaset);
    QVERIFY(rs.isOpen());
    // The end points at 0 and 4095 that a new construction file starts with.
    QCOMPARE(rs.recordCount(), 2);
    // addNew() and edit() begin a change, setValue() fills it in and update() writes it.
    rs.addNew();
    rs.setValue(QStringLiteral("adr"), 100);
    rs.setValue(QStringLiteral("VALUE"), -300);
    QVERIFY(rs.update());
    // A successful findFirst makes the record it found the current one, and value(), edit() and
    // deleteCurrent() then work on that record.
    QVERIFY(rs.findFirst(rs.fieldIndex(QStringLiteral("adr")), 100));
    QCOMPARE(rs.value(QStringLiteral("Value")).toInt(), -300);
    rs.edit();
    rs.setValue(QStringLiteral("value"), 250);
    QVERIFY(rs.update());
    // A search without a hit returns false and also sets noMatch().
    QVERIFY(!rs.findFirst(rs.fieldIndex(QStringLiteral("adr")), 101));
    QVERIFY(rs.noMatch());
    QVERIFY(rs.findFirst(rs.fieldIndex(QStringLiteral("adr")), 4095));
    QVERIFY(rs.deleteCurrent());
    // A fresh query sees the edits in address order.
    QVERIFY(rs.requery());
    QStringList seen;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        seen << rs.value(QStringLiteral("ADR")).toString() + u'=' +
                    rs.value(QStringLiteral("value")).toString();
    }
    // 4095 was deleted, and 100 was added with -300 and then changed to 250. Its place between the
    // others comes from the new query's sorting.
    QCOMPARE(seen, (QStringList{"0=0", "100=250"}));
    // Values with quotes or SQL in them are only ever data.
    rs.addNew();
    rs.setValue(QStringLiteral("Adr"), QStringLiteral("1); DROP TABLE ARB4; --"));
    QVERIFY(rs.update());
    // Had the text been joined into the statement, it could have dropped the table.
    QVERIFY(db.hasTable(QStringLiteral("arb4")));
}

void TestStorage::savedFileLayoutAndTypes()
{
    // What other programs read in a settings file: the schema text, rows in address order
    // and the stored type of every value.
    for (int i = 0; i < kArb16Size; ++i) {
        App().Arb16Points[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i % 4000 - 2000);
    }
    for (int i = 0; i < kArb4Size; ++i) {
        // Runs from -20000 at address 0 to 8665 at address 4095, so many values lie outside -2047
        // to 2047. They must reach the file unchanged, because limits are applied on reading.
        App().Arb4Points[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(7 * i - 20000);
    }
    Record() = Sample();
    Record().mAmp = 2.0; // a whole number stays a double
    save(path(QStringLiteral("layout.set")));

    Raw raw(path(QStringLiteral("layout.set")));
    const QString points = QStringLiteral("(\"Adr\" SMALLINT, \"Value\" SMALLINT)");
    // Not filtered by type, so an index or other extra object in the file would show up here as
    // well. Quotes and spaces in the schema text count too.
    QCOMPARE(
        raw.column(QStringLiteral("SELECT sql FROM sqlite_master ORDER BY rowid")),
        (QVariantList{
            "CREATE TABLE \"ARB_CON4\" " + points, "CREATE TABLE \"ARB_CON16\" " + points,
            "CREATE TABLE \"ARB4\" " + points, "CREATE TABLE \"ARB16\" " + points,
            "CREATE TABLE \"Settings\" (\"mAmp\" DOUBLE, \"bmBereich\" TINYINT, "
            "\"mFreq\" DOUBLE, \"mOffset\" DOUBLE, \"tmOffset\" BOOLEAN, \"tmOut\" BOOLEAN, "
            "\"tmIntRef\" BOOLEAN, \"bmWobbel\" TINYINT, \"bmSignal\" TINYINT, "
            "\"bmAmpMod\" TINYINT, \"bmFMod\" TINYINT, \"bmMode\" TINYINT, \"tmVPP\" BOOLEAN, "
            "\"bmAmDepth\" TINYINT, \"mcFreq\" DOUBLE, \"mhFreq\" DOUBLE, \"mPhasea\" DOUBLE, "
            "\"mPhaseb\" DOUBLE, \"msWobbel\" DOUBLE, \"meWobbel\" DOUBLE, \"mtWobbel\" DOUBLE, "
            "\"Version\" TINYINT)"}));
    QCOMPARE(raw.column(QStringLiteral("PRAGMA user_version")), QVariantList{0});
    QCOMPARE(raw.column(QStringLiteral("PRAGMA integrity_check")), QVariantList{"ok"});
    for (const auto& [table, count] : {std::pair{"ARB4", 4096}, std::pair{"ARB16", 16384}}) {
        // Row n holds address n - 1, both values stored as integers.
        QCOMPARE(raw.column(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))),
                 QVariantList{count});
        // The comparison gives 1 or 0 for each row, so the minimum is 1 only if no row breaks the
        // rule. The type check below works the same way.
        QCOMPARE(
            raw.column(
                QStringLiteral("SELECT min(rowid = Adr + 1) FROM %1").arg(QLatin1String(table))),
            QVariantList{1});
        QCOMPARE(raw.column(QStringLiteral("SELECT min(typeof(Adr) = 'integer' AND "
                                           "typeof(Value) = 'integer') FROM %1")
                                .arg(QLatin1String(table))),
                 QVariantList{1});
    }
    const QList<QPair<int, int>> arb4 = TableRows(path(QStringLiteral("layout.set")), "ARB4");
    const QList<QPair<int, int>> arb16 = TableRows(path(QStringLiteral("layout.set")), "ARB16");
    QCOMPARE(arb4.size(), 4096);
    QCOMPARE(arb16.size(), 16384);
    // Each pair is an address and its value, compared with the memory the save read from.
    for (const auto& [a, v] : arb4) {
        QCOMPARE(v, static_cast<int>(App().Arb4Points[static_cast<std::size_t>(a)]));
    }
    for (const auto& [a, v] : arb16) {
        QCOMPARE(v, static_cast<int>(App().Arb16Points[static_cast<std::size_t>(a)]));
    }
    // The type names are joined in column order without separators. Numbers with fractions are
    // real, small numbers and truth values are integer, and the one null is tmIntRef.
    QCOMPARE(raw.column(QStringLiteral(
                 "SELECT typeof(mAmp) || typeof(bmBereich) || typeof(mFreq) || typeof(mOffset) "
                 "|| typeof(tmOffset) || typeof(tmOut) || typeof(tmIntRef) || typeof(bmWobbel) "
                 "|| typeof(bmSignal) || typeof(bmAmpMod) || typeof(bmFMod) || typeof(bmMode) "
                 "|| typeof(tmVPP) || typeof(bmAmDepth) || typeof(mcFreq) || typeof(mhFreq) "
                 "|| typeof(mPhasea) || typeof(mPhaseb) || typeof(msWobbel) || typeof(meWobbel) "
                 "|| typeof(mtWobbel) || typeof(Version) FROM Settings")),
             QVariantList{"realintegerrealrealintegerintegernullintegerintegerintegerinteger"
                          "integerintegerintegerrealrealrealrealrealrealrealinteger"});
    // SQLite writes a real as 2.0 and an integer as 2, so the text shows that mAmp kept its type.
    // The truth values appear as -1 and 0.
    QCOMPARE(raw.column(QStringLiteral("SELECT mAmp || ' ' || tmOffset || ' ' || tmVPP || ' ' || "
                                       "bmAmDepth || ' ' || meWobbel FROM Settings")),
             QVariantList{"2.0 -1 0 77 1000000.0"});
}

// Writes the same values through both routes, with Src 0 for Qt SQL and 1 for the recordset, then
// compares what was stored and what each route reads back.
void TestStorage::recordsetValuesAsQtSqlHasThem()
{
    // Rows written by the recordset and by Qt SQL store the same types, and the recordset
    // gives back what Qt SQL gives, in all three modes.
    const QString file = path(QStringLiteral("types.db"));
    // Covers whole numbers beyond 32 bits (1LL << 40) and beyond a signed int (4000000000), text
    // with quotes, bytes that begin with a zero, and two kinds of null: a QVariant without a type
    // and a typed int without a value.
    const QVariantList values{7,
                              QVariant::fromValue<qlonglong>(1LL << 40),
                              -2.5,
                              true,
                              QStringLiteral("text \"quoted\""),
                              QByteArray("\0\1", 2),
                              QVariant(),
                              QVariant(QMetaType::fromType<int>()),
                              QVariant::fromValue<uint>(4000000000U)};
    {
        SqlDatabase db;
        QVERIFY(db.create(file));
        QVERIFY(db.createTable({QStringLiteral("T"),
                                {{QStringLiteral("Src"), FieldType::Integer},
                                 {QStringLiteral("V"), FieldType::Double}}}));
        const QtSqlConnection insertConnection(db.path());
        QSqlQuery insert(insertConnection.database());
        QVERIFY(insert.prepare(QStringLiteral("INSERT INTO T (Src, V) VALUES (0, ?)")));
        std::vector<QVariant> rows;
        for (const QVariant& v : values) {
            insert.bindValue(0, v);
            QVERIFY(insert.exec());
            // addRows takes one flat list, row after row in field order, so each record adds two
            // entries: 1 for Src, then the value for V.
            rows.push_back(1);
            rows.push_back(v);
        }
        Recordset rs(db, QStringLiteral("select * from T"), Recordset::Mode::Dynaset);
        QVERIFY(rs.addRows(std::move(rows)));
        // Nine values written twice make 18 records, so the recordset sees the rows Qt SQL
        // inserted as well.
        QCOMPARE(rs.recordCount(), 2 * values.size());
    }
    Raw raw(file);
    // quote() writes text, bytes and null each in its own form, so values that would look alike as
    // plain text stay apart. Both lists follow the order in which the values were written.
    QCOMPARE(
        raw.column(QStringLiteral("SELECT typeof(V) || ':' || quote(V) FROM T WHERE Src = 1")),
        raw.column(QStringLiteral("SELECT typeof(V) || ':' || quote(V) FROM T WHERE Src = 0")));

    SqlDatabase db;
    QVERIFY(db.open(file, true));
    const QtSqlConnection qConnection(db.path());
    QSqlQuery q(qConnection.database());
    QVERIFY(q.exec(QStringLiteral("SELECT Src, V FROM T")));
    QList<QVariantList> expected;
    while (q.next()) {
        expected.append({q.value(0), q.value(1)});
    }
    // Lets go of the finished query, so it no longer holds the database while the recordsets read
    // it.
    q = QSqlQuery();
    // Each mode must give the same fields, rows and types, including the forward-only one, which
    // is walked through twice and then started again.
    for (const Recordset::Mode mode :
         {Recordset::Mode::Snapshot, Recordset::Mode::Dynaset, Recordset::Mode::ForwardOnly}) {
        Recordset rs(db, QStringLiteral("select * from t"), mode);
        QVERIFY(rs.isOpen());
        QCOMPARE(rs.fieldNames(), (QStringList{"Src", "V"}));
        QList<QVariantList> seen;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            // Reads one field by name and the other by index, both in a different case from the
            // table's.
            seen.append({rs.value(QStringLiteral("SRC")), rs.value(rs.fieldIndex("v"))});
        }
        QCOMPARE(seen.size(), expected.size());
        for (qsizetype i = 0; i < seen.size(); ++i) {
            for (int c = 0; c < 2; ++c) {
                // Type and null state are compared on their own, because == on QVariant can
                // convert between number types and would accept a 7 for a 7.0.
                QCOMPARE(seen[i][c].metaType(), expected[i][c].metaType());
                QCOMPARE(seen[i][c].isNull(), expected[i][c].isNull());
                QCOMPARE(seen[i][c], expected[i][c]);
            }
        }
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            const QVariant v = rs.value(1);
            // integer() gives a number only where the value is a non-null whole number, which Qt
            // SQL returns as LongLong; for reals, text, bytes and null it gives nothing.
            const std::optional<qlonglong> whole = rs.integer(1);
            QCOMPARE(whole.has_value(), v.typeId() == QMetaType::LongLong && !v.isNull());
            QCOMPARE(whole.value_or(0), whole ? v.toLongLong() : 0);
        }
        // Reaching the end of the rows must not count as an error.
        QCOMPARE(rs.failed(), false);
        // Starting again reads the same rows.
        rs.moveFirst();
        QCOMPARE(rs.value(QStringLiteral("V")), expected.first()[1]);
    }
}

// Drives loading and saving through the window's menu entries, with the file dialogs answered from
// the queue in m_dialogs->files.
void TestStorage::loadAndSaveCommands()
{
    MainWindow w;
    const QString first = path(QStringLiteral("first.set"));
    Record() = Sample();
    save(first);
    // Back to the defaults, so the frequency checked below can only come from the loaded file.
    Record() = InstrumentSettings{};
    // Drops the message shown by the window's start.
    m_dialogs->calls.clear();

    m_dialogs->files.push_back(first);
    w.findChild<QAction*>(QStringLiteral("mnulset"))->trigger();
    QCOMPARE(Record().mFreq, Sample().mFreq);
    QCOMPARE(App().SettingsFileName, first);
    const FileDialogState opened = m_dialogs->calls.last().file;
    QCOMPARE(m_dialogs->calls.last().kind, QStringLiteral("open"));
    QCOMPARE(opened.title, QStringLiteral("Select Settings"));
    QCOMPARE(opened.filter, QStringLiteral("Settings (*.set) |*.set"));
    QCOMPARE(opened.fileName, QStringLiteral("*.set"));
    QCOMPARE(opened.defaultExt, QStringLiteral("SET"));
    QCOMPARE(opened.flags, 6148);

    // The save dialog proposes the name of its last use; a name without extension gets SET.
    m_dialogs->files.push_back(path(QStringLiteral("second")));
    w.findChild<QAction*>(QStringLiteral("mnusset"))->trigger();
    const FileDialogState saved = m_dialogs->calls.last().file;
    QCOMPARE(m_dialogs->calls.last().kind, QStringLiteral("save"));
    QCOMPARE(saved.fileName, first);
    QCOMPARE(saved.flags, 8198);
    QCOMPARE(saved.filterIndex, 1);
    QVERIFY(QFile::exists(path(QStringLiteral("second.SET"))));
    QCOMPARE(App().SettingsFileName, path(QStringLiteral("second.SET")));
    QVERIFY(!IsBusy());
}

// The chosen path is always other.set; only what stands there changes, with "folder" as a special
// word and not as file contents.
void TestStorage::refusedLoadKeepsTheFileBefore_data()
{
    QTest::addColumn<QByteArray>("content"); // of the file chosen; "folder" makes a folder
    QTest::addColumn<QString>("hint");
    QTest::newRow("text") << QByteArray("address,value\n0,5\n") << "Not a settings file: ";
    QTest::newRow("empty") << QByteArray() << "Not a settings file: ";
    QTest::newRow("a folder") << QByteArray("folder") << "Not a settings file: ";
}

// A refused load must leave SettingsFileName at the earlier file too, or the next save would
// propose the refused one.
void TestStorage::refusedLoadKeepsTheFileBefore()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, hint);
    MainWindow w;
    const QString first = path(QStringLiteral("first.set"));
    Record() = Sample();
    save(first);
    // The saved file holds zeros here, so a 3 afterwards also shows that the earlier file was not
    // read again in its place.
    App().Arb4Points.fill(3);
    // The record as the window shows it, its rules applied.
    View().refreshFromRecord();
    // Taken after the refresh, since refreshing can change the record. A second refresh during the
    // refused load then makes no difference.
    const InstrumentSettings state = Record();
    const QString chosen = path(QStringLiteral("other.set"));
    if (content == "folder") {
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("other.set")));
    } else {
        QFile f(chosen);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    m_dialogs->calls.clear();
    m_dialogs->files.push_back(chosen);
    // Collects each hint as it appears, because a later one may have replaced the refusal by the
    // time the menu action returns.
    QStringList hints;
    const QMetaObject::Connection seen =
        connect(&Hint(), &HintLine::changed, this, [&hints] { hints << Hint().text(); });
    w.findChild<QAction*>(QStringLiteral("mnulset"))->trigger();
    // The handler holds a reference to the local list, while the hint line outlives this test. It
    // is disconnected before the first check that could leave the function.
    disconnect(seen);
    // Nothing taken, and the program stays on the file it had.
    QVERIFY2(hints.contains(hint + QDir::toNativeSeparators(chosen)), qPrintable(hints.join(u'|')));
    QCOMPARE(App().SettingsFileName, first);
    QCOMPARE(Record(), state);
    QCOMPARE(App().Arb4Points[0], 3);
    QCOMPARE(m_dialogs->messageTexts(), QStringList{});
    QVERIFY(!IsBusy());
}

// Cancelling either dialog must change no file, record or file name, and must not leave the
// program busy or show an error.
void TestStorage::cancelChangesNothing()
{
    MainWindow w;
    Record() = Sample();
    // Listed after the window is made, because its start creates 5740.def in the same folder.
    const QStringList before = QDir(m_dir->path()).entryList(QDir::Files);
    w.findChild<QAction*>(QStringLiteral("mnusset"))->trigger(); // no answer queued: Cancel
    w.findChild<QAction*>(QStringLiteral("mnulset"))->trigger();
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), before);
    QCOMPARE(Record(), Sample());
    QCOMPARE(App().SettingsFileName, QString());
    QVERIFY(!IsBusy());
    QCOMPARE(m_dialogs->messageCount(QStringLiteral("Save Settings")), 0);
}

// Both manuals are looked up in ProgramFolder, which init points at the empty test folder.
void TestStorage::manualsAndAbout()
{
    QList<QUrl> opened;
    // Takes the place of the real opener, so no viewer or browser starts. Returning true reports
    // success.
    App().OpenUrl = [&opened](const QUrl& url) {
        opened << url;
        return true;
    };
    MainWindow w;
    w.show();
    w.findChild<QAction*>(QStringLiteral("mnuhelp"))->trigger();
    QCOMPARE(Hint().text(), QStringLiteral("Manual not found: ") +
                                QDir::toNativeSeparators(path(QStringLiteral("tg5740_e.pdf"))));
    QFile manual(path(QStringLiteral("tg5740_d.pdf")));
    // An empty file will do, since the program only needs to find it before passing it on.
    QVERIFY(manual.open(QIODevice::WriteOnly));
    manual.close();
    w.findChild<QAction*>(QStringLiteral("mnuhilfe"))->trigger();
    // Exactly one entry, so the earlier attempt with the missing manual opened nothing.
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(path(QStringLiteral("tg5740_d.pdf")))});

    w.findChild<QAction*>(QStringLiteral("mnuabout"))->trigger();
    // A QPointer becomes null when the dialog is deleted, which the last check waits for.
    QPointer<QDialog> about = w.aboutBox();
    QVERIFY(about);
    QVERIFY(about->isVisible());
    // Being non-modal, the box returns control at once, so the test can go on and click in it.
    QVERIFY(!about->isModal());
    QCOMPARE(about->windowTitle(), QStringLiteral("About/Support"));
    QCOMPARE(about->findChild<QLabel*>(QStringLiteral("Label1"))->text(),
             QStringLiteral("KLV5740"));
    about->findChild<QAbstractButton*>(QStringLiteral("Label14"))->click();
    QCOMPARE(opened.size(), 2);
    QCOMPARE(opened.last().scheme(), QStringLiteral("https"));
    about->findChild<QAbstractButton*>(QStringLiteral("Command1"))->click();
    // Runs the event loop while it waits, so a deletion put off until the loop comes round can
    // take place.
    QTRY_VERIFY(about.isNull());
}

// Supplies main() with the application object for the windows. The moc file below is needed
// because TestStorage is declared in this source file.
QTEST_MAIN(TestStorage)
#include "test_storage.moc"
