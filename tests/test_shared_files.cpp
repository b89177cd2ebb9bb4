// SPDX-License-Identifier: MIT
// Files other programs have a hand in: the journal a writer killed in the middle of a write
// left, a lock another program holds, a file the user may not read, names as long as the
// system allows, and many saves of one name at once; in the reader, the window, the savers
// and tg5740ctl.
#include "core/app_state.h"
#include "core/hint_line.h"
#include "doubles/scripted_dialogs.h"
#include "mainwindow/main_window.h"
#include "program_files.h"
#include "sim_fixture.h"
#include "storage/safe_file.h"
#include "storage/settings_database.h"
#include "storage/waveform_csv.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The test program run again to play another program: it writes into a file and waits
// there, in the middle of its transaction, to be killed.
constexpr char kWriterArgument[] = "--write-until-killed";
// ... commits a write in WAL mode, whose frames only the WAL holds, and waits to be killed.
constexpr char kWalWriterArgument[] = "--commit-in-wal-until-killed";
// ... holds a temporary file of a save and waits.
constexpr char kHolderArgument[] = "--hold-temporary";
// ... saves a settings file, or reads one and prints the hint, and ends.
constexpr char kSaveArgument[] = "--save-settings";
constexpr char kReadArgument[] = "--read-settings";

constexpr int kProcessTimeoutMs = 120000;
constexpr int kConcurrentSaves = 40;
// The first bytes of a rollback journal whose pages the engine has synced to the disk.
const QByteArray kJournalMagic = QByteArray::fromHex("d9d505f920a163d7");
const QString kRawConnection = QStringLiteral("raw-shared-file");
const QString kNoDevice = QStringLiteral("/nonexistent/tty");

// Statements run with SQLite's own read-write open, not the program's engine: what the next
// program that opens the file sees. The values of the last statement's first column.
QStringList RawQuery(const QString& path, const QStringList& statements)
{
    QStringList last;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kRawConnection);
        db.setDatabaseName(path);
        if (!db.open()) {
            last << QStringLiteral("failed to open");
        }
        for (const QString& sql : statements) {
            QSqlQuery q(db);
            last.clear();
            if (!q.exec(sql)) {
                last << QStringLiteral("failed: ") + q.lastError().text();
                break;
            }
            while (q.next()) {
                last << q.value(0).toString();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(kRawConnection);
    return last;
}

QStringList IntegrityCheck(const QString& path)
{
    return RawQuery(path, {QStringLiteral("PRAGMA integrity_check")});
}

// The child side of the writer: changes every point of ARB16 and the frequency with a cache
// so small that the engine must write changed pages into the file (after it synced the old
// ones into its journal), says "ready" and waits to be killed.
int RunWriter(const QString& path)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(path);
        if (!db.open()) {
            return 1;
        }
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA cache_size = 1")) || !db.transaction() ||
            !q.exec(QStringLiteral("UPDATE ARB16 SET Value = -Value - 1")) ||
            !q.exec(QStringLiteral("UPDATE Settings SET mFreq = 12345"))) {
            std::printf("failed\n");
            return 1;
        }
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;) {
            ::pause();
        }
    }
}

int RunWalWriter(const QString& path)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(path);
        if (!db.open()) {
            return 1;
        }
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA journal_mode = WAL")) ||
            !q.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0")) ||
            !q.exec(QStringLiteral("UPDATE ARB16 SET Value = -Value - 1"))) {
            std::printf("failed\n");
            return 1;
        }
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;) {
            ::pause();
        }
    }
}

int RunHolder(const QString& target)
{
    HeldTemporary temporary;
    QString reason;
    if (!temporary.create(target, reason)) {
        std::printf("failed\n");
        return 1;
    }
    std::printf("%s\n", qPrintable(temporary.path()));
    std::fflush(stdout);
    for (;;) {
        ::pause();
    }
}

// The state the test files are written with: a frequency and a point pattern of their own.
void FillState(double frequency, int offset)
{
    App().Settings.mFreq = frequency;
    for (std::size_t a = 0; a < App().Arb16Points.size(); ++a) {
        App().Arb16Points[a] = static_cast<std::int16_t>((static_cast<int>(a) + offset) % 2000);
    }
    for (std::size_t a = 0; a < App().Arb4Points.size(); ++a) {
        App().Arb4Points[a] =
            static_cast<std::int16_t>(1000 - (static_cast<int>(a) + offset) % 2000);
    }
}

bool SaveSettings(const QString& path)
{
    App().SettingsFileName = path;
    return SaveProgramSettings();
}

bool StateIs(double frequency, int offset)
{
    const AppState& app = App();
    for (std::size_t a = 0; a < app.Arb16Points.size() - 1; ++a) {
        if (app.Arb16Points[a] != (static_cast<int>(a) + offset) % 2000) {
            return false;
        }
    }
    return app.Settings.mFreq == frequency;
}

int RunSave(const QString& path)
{
    ResetAppState();
    InstallScriptedDialogs();
    FillState(2500.0, 0);
    return SaveSettings(path) ? 0 : 1;
}

int RunRead(const QString& path)
{
    ResetAppState();
    InstallScriptedDialogs();
    App().SettingsFileName = path;
    const ReadOutcome outcome = ReadProgramSettings();
    std::printf("%d\n%s\n", static_cast<int>(outcome), qPrintable(Hint().text()));
    return 0;
}

QByteArray Contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Entries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Waits for the child's first line.
QByteArray FirstLine(QProcess& child)
{
    const QDeadlineTimer deadline(kProcessTimeoutMs);
    child.waitForStarted(kProcessTimeoutMs);
    while (!child.canReadLine() && !deadline.hasExpired() && child.state() == QProcess::Running) {
        child.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
    return child.readLine().trimmed();
}

// Runs `program` as the user "nobody" with `args`; false when this system cannot (no such
// user or no setpriv, or that user may not run the program here).
struct AsNobody
{
    bool ran = false;
    int status = -1;
    QString out;
    QString err;
};
AsNobody RunAsNobody(const QString& program, const QStringList& args)
{
    AsNobody r;
    const passwd* nobody = ::getpwnam("nobody");
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (nobody == nullptr || setpriv.isEmpty()) {
        return r;
    }
    QProcess p;
    p.start(setpriv, QStringList{QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                                 QStringLiteral("--regid=%1").arg(nobody->pw_gid),
                                 QStringLiteral("--clear-groups"), program} +
                         args);
    if (!p.waitForFinished(kProcessTimeoutMs) || p.exitStatus() != QProcess::NormalExit) {
        return r;
    }
    r.status = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    // setpriv's own failure, or a program the user may not reach.
    r.ran = r.status != 126 && r.status != 127 && !r.err.contains(QStringLiteral("setpriv:"));
    return r;
}
} // namespace

class TestSharedFiles : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void journalOfAKilledWriterIsRolledBack_data();
    void journalOfAKilledWriterIsRolledBack();
    void journalWhereTheFileMayNotBeWritten();
    void saveLeavesNoJournalOfTheOldFile_data();
    void saveLeavesNoJournalOfTheOldFile();
    void liveWriterLocksTheFile();
    void unreadableFileSaysSo();

    void longNamesAreSaved_data();
    void longNamesAreSaved();
    void concurrentSavesOfOneName();
    void onlyLeftoversNoSaveHoldsAreRemoved();

private:
    QString path(const QString& name) const { return QDir(m_dir->path()).filePath(name); }
    // A reader who may read `file` but neither write it nor anything in its folder: the
    // test's own user, or "nobody" where the tests run as root (who may write any file).
    // `ran` false where "nobody" cannot run the programs here.
    struct ReadWithoutWriting
    {
        bool ran = false;
        int outcome = -1; // ReadSettingsDatabase's
        QString hint;     // the hint line after it
        CtlRun cli;       // tg5740ctl set FILE
    };
    ReadWithoutWriting readWithoutWriting(const QString& file);
    // A settings file of FillState(2500, 0) with a journal beside it that a writer killed
    // in the middle of its transaction left.
    bool hotJournal(const QString& file);
    // A writer in the middle of its transaction on `file`, until killWriter.
    bool startWriter(const QString& file);
    void killWriter();
    // tg5740ctl on the virtual instrument, or on no device at all.
    QProcess* ctlProcess(const QStringList& args, bool instrument = true);
    CtlRun finish(QProcess* p);

    std::unique_ptr<QTemporaryDir> m_dir;
    ScriptedDialogs* m_dialogs = nullptr;
    SimFixture m_sim;
    std::unique_ptr<QProcess> m_writer;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

void TestSharedFiles::init()
{
    m_dialogs = &ResetHeadless();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    App().DefaultsFolder = m_dir->path();
    App().ProgramFolder = m_dir->path();
}

void TestSharedFiles::cleanup()
{
    killWriter();
    m_processes.clear();
    m_sim.stop();
    m_dir.reset();
}

bool TestSharedFiles::startWriter(const QString& file)
{
    m_writer = std::make_unique<QProcess>();
    m_writer->start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kWriterArgument), file});
    return FirstLine(*m_writer) == "ready";
}

void TestSharedFiles::killWriter()
{
    if (m_writer) {
        ::kill(static_cast<pid_t>(m_writer->processId()), SIGKILL);
        m_writer->waitForFinished(kProcessTimeoutMs);
        m_writer.reset();
    }
}

bool TestSharedFiles::hotJournal(const QString& file)
{
    FillState(2500.0, 0);
    if (!SaveSettings(file) || !startWriter(file)) {
        return false;
    }
    killWriter();
    // Hot: synced to the disk, the file's pages already overwritten.
    return Contents(file + QStringLiteral("-journal")).startsWith(kJournalMagic);
}

QProcess* TestSharedFiles::ctlProcess(const QStringList& args, bool instrument)
{
    auto p = std::make_unique<QProcess>();
    UseCtlHome(*p, m_dir->path());
    p->start(QStringLiteral(TG5740CTL_PATH),
             QStringList{"--device", instrument ? m_sim.linkPath() : kNoDevice, "--baud", "115200",
                         "--pause", "1"} +
                 args);
    m_processes.push_back(std::move(p));
    return m_processes.back().get();
}

CtlRun TestSharedFiles::finish(QProcess* p)
{
    CtlRun r;
    if (!p->waitForFinished(kProcessTimeoutMs)) {
        p->kill();
        p->waitForFinished();
        return r;
    }
    r.status = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
    r.out = QString::fromUtf8(p->readAllStandardOutput());
    r.err = QString::fromUtf8(p->readAllStandardError());
    return r;
}

void TestSharedFiles::journalOfAKilledWriterIsRolledBack_data()
{
    QTest::addColumn<QString>("reader");
    QTest::newRow("the reader") << "read";
    QTest::newRow("Load settings") << "window";
    QTest::newRow("tg5740ctl set") << "set";
    QTest::newRow("tg5740ctl memory send 4k") << "memory send";
}

void TestSharedFiles::journalOfAKilledWriterIsRolledBack()
{
    QFETCH(QString, reader);
    const QString file = path(QStringLiteral("x.set"));
    QVERIFY(hotJournal(file));
    ResetAppState();
    App().DefaultsFolder = m_dir->path();

    if (reader == u"read") {
        App().SettingsFileName = file;
        QCOMPARE(ReadProgramSettings(), ReadOutcome::Complete);
        QVERIFY(StateIs(2500.0, 0)); // as before the killed write, not half of it
    } else if (reader == u"window") {
        MainWindow w;
        m_dialogs->files.push_back(file);
        w.findChild<QAction*>(QStringLiteral("mnulset"))->trigger();
        QCOMPARE(App().SettingsFileName, file);
        QVERIFY(StateIs(2500.0, 0));
        QVERIFY2(w.findChild<QLineEdit*>(QStringLiteral("Text1"))->text().startsWith(u"2.5"),
                 qPrintable(w.findChild<QLineEdit*>(QStringLiteral("Text1"))->text()));
    } else {
        QVERIFY(m_sim.start(2));
        const QStringList args = reader == u"set"
                                     ? QStringList{"--quiet", "set", file}
                                     : QStringList{"--quiet", "memory", "send", "4k", file};
        const CtlRun r = finish(ctlProcess(args));
        QVERIFY2(r.status == 0, qPrintable(r.err));
        if (reader == u"set") {
            QVERIFY(m_sim.lines().contains(QStringLiteral("frq:00002500.0000")));
        } else {
            const CtlRun back = finish(ctlProcess({"--quiet", "memory", "read", "4k"}));
            QCOMPARE(back.status, 0);
            QVERIFY2(back.out.contains(QStringLiteral("\n7,993\n8,992\n")), qPrintable(back.err));
        }
    }
    QVERIFY(!QFileInfo::exists(file + QStringLiteral("-journal")));
    QCOMPARE(IntegrityCheck(file), QStringList{QStringLiteral("ok")});
}

TestSharedFiles::ReadWithoutWriting TestSharedFiles::readWithoutWriting(const QString& file)
{
    ReadWithoutWriting r;
    if (::geteuid() != 0) {
        App().SettingsFileName = file;
        r.outcome = static_cast<int>(ReadProgramSettings());
        r.hint = Hint().text();
        r.cli = RunCtl(m_dir->path(), kNoDevice, {"set", file});
        r.ran = true;
        return r;
    }
    if (::chmod(QFile::encodeName(m_dir->path()).constData(), 0755) != 0) {
        return r;
    }
    const AsNobody read = RunAsNobody(QCoreApplication::applicationFilePath(),
                                      {QString::fromLatin1(kReadArgument), file});
    const AsNobody set =
        RunAsNobody(QStringLiteral(TG5740CTL_PATH), {"--device", kNoDevice, "set", file});
    if (!read.ran || !set.ran) {
        return r;
    }
    r.outcome = read.out.section(u'\n', 0, 0).toInt();
    r.hint = read.out.section(u'\n', 1, 1);
    r.cli = {set.status, set.out, set.err};
    r.ran = true;
    return r;
}

void TestSharedFiles::journalWhereTheFileMayNotBeWritten()
{
    const QString file = path(QStringLiteral("x.set"));
    QVERIFY(hotJournal(file));
    const QByteArray damaged = Contents(file);
    const QByteArray journal = Contents(file + QStringLiteral("-journal"));
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0444) == 0);
    const QString expected = QStringLiteral("needs recovery");

    const ReadWithoutWriting r = readWithoutWriting(file);
    if (!r.ran) {
        QSKIP("the programs do not run as \"nobody\" here");
    }
    QCOMPARE(r.outcome, static_cast<int>(ReadOutcome::NotOpened));
    const QString& hint = r.hint;
    const CtlRun& cli = r.cli;
    QCOMPARE(hint, QStringLiteral("Settings file ") + expected +
                       QStringLiteral(" (a write to it was cut off, and it may not be written "
                                      "here): ") +
                       QDir::toNativeSeparators(file));
    QCOMPARE(cli.status, 3);
    QVERIFY2(
        cli.err.startsWith(QStringLiteral("tg5740ctl: ") + file + QStringLiteral(": ") + expected),
        qPrintable(cli.err));
    // Nothing was touched: whoever may write it can still recover it.
    QCOMPARE(Contents(file), damaged);
    QCOMPARE(Contents(file + QStringLiteral("-journal")), journal);
}

void TestSharedFiles::saveLeavesNoJournalOfTheOldFile_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<bool>("wal"); // the old file's write is in its WAL, not in a journal
    QTest::newRow("settings") << "settings" << false;
    QTest::newRow("construction") << "construction" << false;
    QTest::newRow("csv") << "csv" << false;
    QTest::newRow("settings over a WAL") << "settings" << true;
    QTest::newRow("csv over a WAL") << "csv" << true;
}

void TestSharedFiles::saveLeavesNoJournalOfTheOldFile()
{
    QFETCH(QString, writer);
    QFETCH(bool, wal);
    const QString file = path(QStringLiteral("x.set"));
    if (wal) {
        FillState(2500.0, 0);
        QVERIFY(SaveSettings(file));
        m_writer = std::make_unique<QProcess>();
        m_writer->start(QCoreApplication::applicationFilePath(),
                        {QString::fromLatin1(kWalWriterArgument), file});
        QCOMPARE(FirstLine(*m_writer), QByteArray("ready"));
        killWriter();
        QVERIFY(QFileInfo(file + QStringLiteral("-wal")).size() > 0);
        QVERIFY(QFileInfo::exists(file + QStringLiteral("-shm")));
    } else {
        QVERIFY(hotJournal(file));
    }
    FillState(4000.0, 5);
    bool saved = false;
    QString error;
    if (writer == u"settings") {
        saved = SaveSettings(file);
    } else if (writer == u"construction") {
        App().ConstructionFileName = file;
        saved = SaveProgramConstruction();
    } else {
        saved = ExportWaveformCsv(
            file, std::span<const std::int16_t>(App().Arb4Points).first(kArb4StoredPoints), error);
    }
    QVERIFY2(saved, qPrintable(error));
    // Nothing of the old file is left for the next read-write open to play into the new one
    // (which would give the old points in the new file, or a malformed one).
    QCOMPARE(Entries(m_dir->path()), QStringList{QStringLiteral("x.set")});
    if (writer == u"csv") {
        return;
    }
    QCOMPARE(IntegrityCheck(file), QStringList{QStringLiteral("ok")});
    if (writer == u"settings") {
        ResetAppState();
        App().SettingsFileName = file;
        QCOMPARE(ReadProgramSettings(), ReadOutcome::Complete);
        QVERIFY(StateIs(4000.0, 5));
    } else {
        QCOMPARE(RawQuery(file, {QStringLiteral("SELECT count(*) FROM ARB16")}),
                 QStringList{QStringLiteral("2")});
    }
}

void TestSharedFiles::liveWriterLocksTheFile()
{
    const QString file = path(QStringLiteral("x.set"));
    FillState(2500.0, 0);
    QVERIFY(SaveSettings(file));
    QVERIFY(startWriter(file));
    QVERIFY(QFileInfo::exists(file + QStringLiteral("-journal")));
    QVERIFY(m_sim.start(2));
    // Each waits for the writer as long as the engine waits, then says why it gave up; the
    // tool's runs wait beside the window's load and save.
    QProcess* set = ctlProcess({"set", file});
    QProcess* send = ctlProcess({"memory", "send", "4k", file});
    MainWindow w;
    const QString earlier = App().SettingsFileName;
    m_dialogs->files.push_back(file);
    w.findChild<QAction*>(QStringLiteral("mnulset"))->trigger();
    QCOMPARE(Hint().text(), QStringLiteral("Settings file locked by another program: ") +
                                QDir::toNativeSeparators(file));
    QCOMPARE(App().SettingsFileName, earlier);

    // A save renamed over the file now would leave the writer's journal beside the new one.
    FillState(4000.0, 5);
    QVERIFY(!SaveSettings(file));
    QCOMPARE(m_dialogs->messageCount(kSaveSettingsTitle), 1);
    QVERIFY2(m_dialogs->calls.last().text.contains(file +
                                                   QStringLiteral(": locked by another program\n")),
             qPrintable(m_dialogs->calls.last().text));
    for (QProcess* p : {set, send}) {
        const CtlRun r = finish(p);
        QCOMPARE(r.status, 3);
        QCOMPARE(r.err, QStringLiteral("tg5740ctl: ") + file +
                            QStringLiteral(": locked by another program\n"));
    }
    QVERIFY(m_sim.syncedLines().isEmpty());

    // Killed, the writer leaves a hot journal; the next save recovers the old file first.
    killWriter();
    QVERIFY(Contents(file + QStringLiteral("-journal")).startsWith(kJournalMagic));
    QVERIFY(SaveSettings(file));
    // (The window keeps its 5740.def there.)
    QCOMPARE(Entries(m_dir->path()).filter(QStringLiteral("x.set")),
             QStringList{QStringLiteral("x.set")});
    QCOMPARE(IntegrityCheck(file), QStringList{QStringLiteral("ok")});
    ResetAppState();
    App().SettingsFileName = file;
    QCOMPARE(ReadProgramSettings(), ReadOutcome::Complete);
    QVERIFY(StateIs(4000.0, 5));
}

void TestSharedFiles::unreadableFileSaysSo()
{
    const QString file = path(QStringLiteral("x.set"));
    FillState(2500.0, 0);
    QVERIFY(SaveSettings(file));
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0) == 0);
    const ReadWithoutWriting r = readWithoutWriting(file);
    if (!r.ran) {
        QSKIP("the programs do not run as \"nobody\" here");
    }
    QCOMPARE(r.outcome, static_cast<int>(ReadOutcome::NotOpened));
    const QString& hint = r.hint;
    const CtlRun& cli = r.cli;
    const QString reason = QString::fromLocal8Bit(std::strerror(EACCES));
    QCOMPARE(hint, QStringLiteral("Settings file not readable (%1): %2")
                       .arg(reason, QDir::toNativeSeparators(file)));
    QCOMPARE(cli.status, 3);
    QCOMPARE(cli.err, QStringLiteral("tg5740ctl: %1: not readable (%2)\n").arg(file, reason));
}

void TestSharedFiles::longNamesAreSaved_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("name");
    auto named = [](int bytes, const QString& extension) {
        return QString(bytes - static_cast<int>(extension.size()), u'n') + extension;
    };
    // 127 two-byte letters and "x.set": 259 characters would not do, 255 bytes do.
    const QString wide = QString(125, QChar(0x00e4)) + QStringLiteral("x.set");
    QVERIFY(QFile::encodeName(wide).size() == 255);
    for (const char* writer : {"settings", "construction", "csv"}) {
        const QString extension =
            QString::fromLatin1(writer) == u"csv" ? QStringLiteral(".csv") : QStringLiteral(".set");
        for (int bytes : {200, 201, 234, 255}) {
            QTest::addRow("%s, %d bytes", writer, bytes) << writer << named(bytes, extension);
        }
        QTest::addRow("%s, 255 bytes of two-byte letters", writer) << writer << wide;
    }
}

void TestSharedFiles::longNamesAreSaved()
{
    QFETCH(QString, writer);
    QFETCH(QString, name);
    const QString file = path(name);
    // What a killed save of that name left, and a held one of another long name with the
    // same first 210 bytes: the first goes, the other stays.
    QVERIFY(QFile(TemporaryPathBeside(file)).open(QIODevice::WriteOnly));
    const QString sibling = path(name.left(name.size() - 5) + QStringLiteral("y.set"));
    HeldTemporary held;
    QString reason;
    QVERIFY2(held.create(sibling, reason), qPrintable(reason));
    QVERIFY(QFileInfo(held.path()).fileName().toUtf8().size() + 8 <= 255);

    FillState(3000.0, 1);
    bool saved = false;
    QString error;
    for (int round = 0; round < 2; ++round) { // made, then replaced
        if (writer == u"settings") {
            saved = SaveSettings(file);
        } else if (writer == u"construction") {
            App().ConstructionFileName = file;
            saved = SaveProgramConstruction();
        } else {
            saved = ExportWaveformCsv(
                file, std::span<const std::int16_t>(App().Arb4Points).first(kArb4StoredPoints),
                error);
        }
        QVERIFY2(saved, qPrintable(error + m_dialogs->calls.value(0).text));
    }
    QStringList expected{name, QFileInfo(held.path()).fileName()};
    expected.sort();
    QCOMPARE(Entries(m_dir->path()), expected);
    if (writer == u"settings") {
        ResetAppState();
        App().SettingsFileName = file;
        QCOMPARE(ReadProgramSettings(), ReadOutcome::Complete);
        QVERIFY(StateIs(3000.0, 1));
    }
}

void TestSharedFiles::concurrentSavesOfOneName()
{
    // Each save's cleanup runs while the others write their temporary files.
    const QString csv = path(QStringLiteral("c.csv"));
    const QString settings = path(QStringLiteral("x.set"));
    const QStringList shape{"16k", "sine", "amplitude=1500", "cycles=3"};
    const CtlRun alone =
        RunCtl(m_dir->path(), kNoDevice, QStringList{"memory", "generate"} + shape);
    QCOMPARE(alone.status, 0);
    std::vector<QProcess*> runs;
    for (int i = 0; i < kConcurrentSaves; ++i) {
        runs.push_back(ctlProcess(QStringList{"memory", "generate", "-o", csv} + shape, false));
        auto save = std::make_unique<QProcess>();
        save->start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kSaveArgument), settings});
        m_processes.push_back(std::move(save));
        runs.push_back(m_processes.back().get());
    }
    for (QProcess* p : runs) {
        const CtlRun r = finish(p);
        QVERIFY2(r.status == 0, qPrintable(r.err));
    }
    QCOMPARE(QString::fromUtf8(Contents(csv)), alone.out);
    QCOMPARE(Entries(m_dir->path()), (QStringList{"c.csv", "x.set"}));
    QCOMPARE(IntegrityCheck(settings), QStringList{QStringLiteral("ok")});
    App().SettingsFileName = settings;
    QCOMPARE(ReadProgramSettings(), ReadOutcome::Complete);
    QVERIFY(StateIs(2500.0, 0));
}

void TestSharedFiles::onlyLeftoversNoSaveHoldsAreRemoved()
{
    const QString file = path(QStringLiteral("x.set"));
    // Another program's save in the middle of its write, and what a killed one left.
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(),
                 {QString::fromLatin1(kHolderArgument), file});
    const QString live = QString::fromLocal8Bit(FirstLine(holder));
    QVERIFY2(QFileInfo(live).isFile(), qPrintable(live));
    const QString stale = TemporaryPathBeside(file);
    QVERIFY(QFile(stale).open(QIODevice::WriteOnly));
    QVERIFY(QFile(stale + QStringLiteral("-journal")).open(QIODevice::WriteOnly));

    FillState(2500.0, 0);
    QVERIFY(SaveSettings(file));
    QStringList expected{QStringLiteral("x.set"), QFileInfo(live).fileName()};
    expected.sort();
    QCOMPARE(Entries(m_dir->path()), expected);

    // Killed, that save's file is a leftover like any other.
    ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
    QVERIFY(holder.waitForFinished(kProcessTimeoutMs));
    QVERIFY(QFileInfo(live).isFile());
    QVERIFY(SaveSettings(file));
    QCOMPARE(Entries(m_dir->path()), QStringList{QStringLiteral("x.set")});
}

int main(int argc, char** argv)
{
    if (argc == 3) {
        const QString file = QString::fromLocal8Bit(argv[2]);
        const std::pair<const char*, int (*)(const QString&)> children[] = {
            {kWriterArgument, RunWriter},
            {kWalWriterArgument, RunWalWriter},
            {kHolderArgument, RunHolder},
            {kSaveArgument, RunSave},
            {kReadArgument, RunRead}};
        for (const auto& [argument, run] : children) {
            if (std::strcmp(argv[1], argument) == 0) {
                QCoreApplication app(argc, argv);
                return run(file);
            }
        }
    }
    QApplication app(argc, argv);
    TestSharedFiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_shared_files.moc"
