// SPDX-License-Identifier: MIT
// FIFOs and devices: the bounded reader and writer with and without a program at the other
// end, tg5740ctl stopped by Ctrl+C while it waits on one, and the window, which takes regular
// files only, also as its 5740.def.
#include "core/app_state.h"
#include "core/busy.h"
#include "core/hint_line.h"
#include "doubles/scripted_dialogs.h"
#include "mainwindow/main_window.h"
#include "sim_fixture.h"
#include "storage/default_settings_file.h"
#include "storage/special_file.h"
#include "storage/waveform_csv.h"
#include "ui/busy_pointer.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
using namespace std::chrono_literals;

// A wait given up well before any partner could have come.
constexpr std::chrono::milliseconds kShortWait{300};
// What "at once" means for a command that must not wait: far below kOtherEndWait.
constexpr qint64 kPromptMs = 3000;
// How long a test waits for a process that should end, before it counts as hung.
constexpr int kProcessEndMs = 30000;

// Fails if the path already exists, so a test can make each FIFO name once; the fresh folder from
// init lets every data row use the same name again.
bool MakeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// A program at the other end of a FIFO, which needs no event loop of ours: `cat` copying
// the FIFO into a file, or a file into the FIFO.
void StartCopy(QProcess& p, const QString& from, const QString& to)
{
    // The paths travel as $1 and $2 (the second "sh" is $0), so spaces or quotes in them need no
    // escaping. The shell opens the output before it runs cat: copying into a FIFO therefore
    // blocks in the shell until a reader comes, while copying out of one creates the target file
    // first and then blocks in cat. With exec, the process that QProcess waits for is cat itself.
    p.start(QStringLiteral("sh"), {"-c", "exec cat \"$1\" > \"$2\"", "sh", from, to});
}
void StartReader(QProcess& p, const QString& fifo)
{
    StartCopy(p, fifo, fifo + QStringLiteral(".read"));
}
QByteArray WhatTheReaderGot(const QString& fifo)
{
    // Complete only once the reader process has ended, so callers wait for it first. The
    // "(nothing)" tells a file that was never made from one that is empty.
    QFile f(fifo + QStringLiteral(".read"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(nothing)");
}
void StartWriter(QProcess& p, const QString& fifo, const QByteArray& bytes)
{
    // The source is written and closed before cat starts, so cat can't see half of it. Empty bytes
    // give an empty source: the FIFO is then opened and closed again without a byte, which its
    // reader sees as the end of the file.
    const QString source = fifo + QStringLiteral(".source");
    QFile f(source);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(bytes);
        f.close();
    }
    StartCopy(p, source, fifo);
}

// Should the code under test block on a FIFO after all, this opens its other end after a
// while, so that the test fails on the time it took instead of hanging.
class FifoRescue
{
public:
    // The thread starts in the constructor's body, when the mutex, the condition and the flag it
    // uses already exist.
    explicit FifoRescue(const QString& fifo) : m_fifo(QFile::encodeName(fifo))
    {
        m_thread = std::thread([this] { run(); });
    }
    // Sets the flag under the mutex, so the thread can't miss the wake-up between testing the flag
    // and going to sleep. The join comes before the members are destroyed. In a test that does not
    // block, the thread leaves here without ever touching the FIFO.
    ~FifoRescue()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    // The running thread holds this object's address, so a copy would not have a thread of its
    // own.
    FifoRescue(const FifoRescue&) = delete;
    FifoRescue& operator=(const FifoRescue&) = delete;

private:
    void run()
    {
        // The lock is held for the whole function except during the two waits, which release it;
        // that is when the destructor can set m_done.
        std::unique_lock lock(m_mutex);
        // True means the test ended in time and there is nothing to rescue. The 10 s lie above
        // kPromptMs, so a call that had to be rescued fails its time check.
        if (m_wake.wait_for(lock, 10s, [this] { return m_done; })) {
            return;
        }
        // Both ends at once: a blocked reader and a blocked writer go on, a reader with
        // some bytes to read.
        const int fd = ::open(m_fifo.constData(), O_RDWR | O_NONBLOCK);
        // On Linux, O_RDWR opens a FIFO without waiting and counts as a reader and a writer. The
        // open fails for a folder, which can't be opened for writing, and then there is nothing to
        // do.
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(fd, "rescued\n", 8);
            // Keeps both ends open for a while, because a FIFO drops its unread bytes once the
            // last end closes. The close that follows gives a reader its end of file.
            m_wake.wait_for(lock, 2s, [this] { return m_done; });
            ::close(fd);
        }
    }

    QByteArray m_fifo;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;
};

// Counts the calls of the check below. It has to be 0 before each wait under test, or the next
// wait is stopped at its first check.
int g_stopChecks = 0;
bool StopAfterAFewChecks()
{
    // False for calls 1 to 4 and true from the fifth on, so a wait has to come back to the check
    // several times before it is stopped.
    return ++g_stopChecks > 4;
}

// A ramp from -2000 to 1999 that starts again every 4000 values, so a lost or shifted part shows.
// Index 4095 gives 4095 % 4000 - 2000 = -1905, the value toolWithAPartner looks for.
QByteArray SomeCsv(int count)
{
    std::vector<std::int16_t> values(static_cast<std::size_t>(count));
    for (std::size_t a = 0; a < values.size(); ++a) {
        values[a] = static_cast<std::int16_t>(static_cast<int>(a % 4000) - 2000);
    }
    return WriteWaveformCsv(values);
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines a macro for the address sanitizer, Clang answers through __has_feature. The test of
// __has_feature(...) is nested because a preprocessor without it could not parse it in the same
// condition.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif
} // namespace

// Qt Test runs the private slots as tests, once for each row of the matching _data function, with
// init and cleanup around each row. A row thus has its own folder, dialogs and simulator state.
// The helpers stand in a plain private section so that they are not taken for tests.
class TestSpecialFiles : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void readWithAndWithoutAWriter_data();
    void readWithAndWithoutAWriter();
    void writeWithAndWithoutAReader_data();
    void writeWithAndWithoutAReader();
    void stopCheckEndsEveryWait();
    void regularFilesOnly_data();
    void regularFilesOnly();

    void toolStopsOnCtrlCWhileItWaits_data();
    void toolStopsOnCtrlCWhileItWaits();
    void toolWithAPartner();
    void toolGivesUpWithoutAWriter();
    void toolSettingsFileNotRegular_data();
    void toolSettingsFileNotRegular();
    void toolDefaultsFileNotRegular_data();
    void toolDefaultsFileNotRegular();
    void toolReadsOnlyTheStartOfALongDefaultsFile();

    void windowCsvCommandsRefuseAFifo_data();
    void windowCsvCommandsRefuseAFifo();
    void windowDefaultsFileThatIsAFifo();

private:
    // Valid only after init has made the folder, so the _data functions can't use it.
    QString path(const char* name) const { return QDir(m_dir->path()).filePath(name); }
    // tg5740ctl copied into the test's folder, which then holds its 5740.def.
    QString copiedTool();

    // Replaced by init; the folder of the row before is deleted with its old object.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Points at the object that ResetHeadless returned by reference in init; it is not deleted
    // here.
    ScriptedDialogs* m_dialogs = nullptr;
    SimFixture m_sim;
};

void TestSpecialFiles::init()
{
    InstallBusyPointer(); // the window program's pointer, which IsBusy reads
    m_dialogs = &ResetHeadless();
    m_dir = std::make_unique<QTemporaryDir>();
    // The window then looks for its 5740.def in this row's folder, not in one left by an earlier
    // row.
    App().DefaultsFolder = m_dir->path();
    g_stopChecks = 0;
    SetFileWaitStop(nullptr);
}

// Also runs after a failed check, which leaves the test function early. The stop check, the
// simulator and the busy state outlive a test function, so they are reset here and can't disturb
// the next row.
void TestSpecialFiles::cleanup()
{
    SetFileWaitStop(nullptr);
    m_sim.stop();
    EndBusy();
}

// The tool takes the 5740.def that lies beside its program, so the tests with such a file run this
// copy. QFile::copy keeps the permissions, so the copy can be executed. A second call in the same
// row finds the copy and returns it.
QString TestSpecialFiles::copiedTool()
{
    const QString copy = path("tg5740ctl");
    if (!QFile::exists(copy)) {
        QFile::copy(QStringLiteral(TG5740CTL_PATH), copy);
    }
    return copy;
}

void TestSpecialFiles::readWithAndWithoutAWriter_data()
{
    QTest::addColumn<bool>("writer");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("no writer") << false << QByteArray();
    // 16384 lines are more than the 64 KiB a Linux pipe holds by default, so the reader has to
    // read in several rounds while cat waits for room.
    QTest::newRow("a writer with a memory") << true << SomeCsv(16384);
    // An opened and closed FIFO without a byte is a good, empty file, unlike one that nobody
    // opened.
    QTest::newRow("a writer that writes nothing") << true << QByteArray();
}

void TestSpecialFiles::readWithAndWithoutAWriter()
{
    QFETCH(bool, writer);
    QFETCH(QByteArray, bytes);
    const QString fifo = path("in.csv");
    QVERIFY(MakeFifo(fifo));
    QProcess partner;
    if (writer) {
        StartWriter(partner, fifo, bytes);
    }
    QByteArray got;
    QString reason;
    QElapsedTimer took;
    took.start();
    // The limit of 16 MiB is far above the CSV. With a partner the wait is long, since a new
    // process may take a while to open the FIFO; without one it is the short wait that the test
    // measures.
    const bool ok = ReadFileBounded(fifo, 1 << 24, SpecialFiles::Waited, got, reason,
                                    writer ? 20s : kShortWait);
    QCOMPARE(ok, writer);
    if (writer) {
        QCOMPARE(got, bytes);
        QVERIFY(partner.waitForFinished(kProcessEndMs));
    } else {
        // The text carries kShortWait in seconds, 300 ms as "0.3 s", so the two change together;
        // the same holds for the write test.
        QCOMPARE(reason, QStringLiteral("no program opened the FIFO for writing within 0.3 s"));
        // The lower limit shows that the reader did wait for a writer, the upper one that it gave
        // up on time.
        QVERIFY(took.elapsed() >= kShortWait.count());
        QVERIFY2(took.elapsed() < kPromptMs, qPrintable(QString::number(took.elapsed())));
    }
}

void TestSpecialFiles::writeWithAndWithoutAReader_data()
{
    QTest::addColumn<bool>("reader");
    QTest::newRow("no reader") << false;
    // More than a pipe holds: the writer waits for the reader to make room.
    QTest::newRow("a reader") << true;
}

void TestSpecialFiles::writeWithAndWithoutAReader()
{
    QFETCH(bool, reader);
    const QString fifo = path("out.csv");
    QVERIFY(MakeFifo(fifo));
    QProcess partner;
    if (reader) {
        StartReader(partner, fifo);
    }
    // Eight copies in a row are no valid CSV, but only the bytes are compared. The size makes the
    // writer go on after the pipe has been full many times.
    const QByteArray bytes = SomeCsv(16384).repeated(8);
    QString reason;
    QElapsedTimer took;
    took.start();
    QCOMPARE(WriteIntoSpecialFile(fifo, bytes, reason, reader ? 20s : kShortWait), reader);
    if (reader) {
        // cat ends only when the last writing end is closed, so this also checks that the writer
        // closed the FIFO. Only then is the copied file complete.
        QVERIFY(partner.waitForFinished(kProcessEndMs));
        QCOMPARE(WhatTheReaderGot(fifo), bytes);
    } else {
        QCOMPARE(reason, QStringLiteral("no program opened the FIFO for reading within 0.3 s"));
        QVERIFY2(took.elapsed() < kPromptMs, qPrintable(QString::number(took.elapsed())));
    }
}

void TestSpecialFiles::stopCheckEndsEveryWait()
{
    const QString fifo = path("f");
    QVERIFY(MakeFifo(fifo));
    // The waits below are given 60 s, so ending within kPromptMs can only come from this check and
    // not from the time limit.
    SetFileWaitStop(StopAfterAFewChecks);
    QByteArray got;
    QString reason;
    QElapsedTimer took;
    took.start();
    // Without a partner, and with a writer that never writes a byte.
    QVERIFY(!ReadFileBounded(fifo, 100, SpecialFiles::Waited, got, reason, 60s));
    QCOMPARE(reason, QStringLiteral("stopped"));
    g_stopChecks = 0;
    QVERIFY(!WriteIntoSpecialFile(fifo, "x", reason, 60s));
    QCOMPARE(reason, QStringLiteral("stopped"));
    // This descriptor counts as a writer, so the read below finds neither bytes nor an end of file
    // and has to wait for data, a different wait from the one for a partner.
    const int holder = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
    QVERIFY(holder >= 0);
    g_stopChecks = 0;
    QVERIFY(!ReadFileBounded(fifo, 100, SpecialFiles::Waited, got, reason, 60s));
    QCOMPARE(reason, QStringLiteral("stopped"));
    ::close(holder);
    // One limit for all three waits together.
    QVERIFY2(took.elapsed() < kPromptMs, qPrintable(QString::number(took.elapsed())));
}

void TestSpecialFiles::regularFilesOnly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO") << "fifo"
                          << "a FIFO, not a regular file";
    QTest::newRow("device") << "/dev/null"
                            << "a device, not a regular file";
    QTest::newRow("folder") << "folder"
                            << "a folder, not a file";
    // A link is judged by what it points to.
    QTest::newRow("link to a device") << "zero-link"
                                      << "a device, not a regular file";
}

void TestSpecialFiles::regularFilesOnly()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    // All the objects are made for every row; the row only names the one to try.
    QVERIFY(MakeFifo(path("fifo")));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path("zero-link")));
    const QString file = name.startsWith(u'/') ? name : QDir(m_dir->path()).filePath(name);
    FifoRescue rescue(file);
    QElapsedTimer took;
    took.start();
    QByteArray got;
    QString why;
    QVERIFY(!ReadFileBounded(file, 100, SpecialFiles::Refused, got, why));
    QCOMPARE(why, reason);
    // O_CREAT must make no difference for something that exists and is not a regular file: the
    // result is -1 with the same reason as for the read.
    QCOMPARE(OpenRegularFile(file, O_RDWR | O_CREAT, why), -1);
    QCOMPARE(why, reason);
    QCOMPARE(NotRegularReason(file), reason);
    QVERIFY2(took.elapsed() < kPromptMs, qPrintable(QString::number(took.elapsed())));
    // A regular file, and one not there yet, are none of these.
    QVERIFY(NotRegularReason(path("none")).isEmpty());
    // Here O_CREAT does create the file. The descriptor belongs to the caller, and the new file
    // must then pass as regular.
    const int made = OpenRegularFile(path("none"), O_RDWR | O_CREAT, why);
    QVERIFY2(made >= 0, qPrintable(why));
    ::close(made);
    QVERIFY(NotRegularReason(path("none")).isEmpty());
}

void TestSpecialFiles::toolStopsOnCtrlCWhileItWaits_data()
{
    // Data functions run before init, when the row's folder does not exist yet. The rows therefore
    // hold the word FIFO, and the test puts the real path in its place.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("idleReader"); // one that opens the FIFO and never reads
    QTest::newRow("memory send from a FIFO without a writer")
        << QStringList{"memory", "send", "4k", "FIFO"} << false;
    QTest::newRow("memory generate into a FIFO without a reader")
        << QStringList{"memory", "generate", "4k", "sine", "-o", "FIFO"} << false;
    // The 16K memory is more than a pipe holds.
    QTest::newRow("memory generate into a FIFO whose reader reads nothing")
        << QStringList{"memory", "generate", "16k", "sine", "-o", "FIFO"} << true;
}

void TestSpecialFiles::toolStopsOnCtrlCWhileItWaits()
{
    QFETCH(QStringList, args);
    QFETCH(bool, idleReader);
    const QString fifo = path("wave.csv");
    QVERIFY(MakeFifo(fifo));
    args.replaceInStrings(QStringLiteral("FIFO"), fifo);
    int holder = -1;
    if (idleReader) {
        // A non-blocking open for reading succeeds without a writer. The tool then finds its
        // partner at once, fills the pipe and waits for room, not for the open.
        holder = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(holder >= 0);
    }
    QProcess p;
    UseCtlHome(p, m_dir->path());
    p.start(QStringLiteral(TG5740CTL_PATH), args);
    QVERIFY(p.waitForStarted());
    QElapsedTimer took;
    took.start();
    // A SIGINT that came before the tool had its handler would kill it, and the exit status would
    // be a crash and not code 130.
    QTRY_VERIFY(CatchesInterrupt(p.processId()));
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    const bool ended = p.waitForFinished(kProcessEndMs);
    // Closed only after the wait, since a vanished reader would end the tool's write with an error
    // and hide whether Ctrl+C works; and before the check below, which may leave the function.
    if (holder >= 0) {
        ::close(holder);
    }
    if (!ended) {
        p.kill();
        p.waitForFinished();
        QFAIL("Ctrl+C did not end the wait on the FIFO");
    }
    const QByteArray err = p.readAllStandardError();
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    // 130 is 128 plus 2, the number of SIGINT, as shells report it.
    QVERIFY2(p.exitCode() == 130, err.constData());
    // Ended by Ctrl+C, not by the time a wait for the other end is given.
    QVERIFY2(took.elapsed() < kOtherEndWait.count(), qPrintable(QString::number(took.elapsed())));
    QVERIFY2(err.contains(": stopped"), err.constData());
}

void TestSpecialFiles::toolWithAPartner()
{
    // A memory sent from a FIFO that a program writes into.
    QVERIFY(m_sim.start(2));
    const QString in = path("in.csv");
    QVERIFY(MakeFifo(in));
    QProcess writer;
    StartWriter(writer, in, SomeCsv(4096));
    const CtlRun sent =
        RunCtl(m_dir->path(), m_sim.linkPath(),
               {"--baud", "115200", "--pause", "1", "--quiet", "memory", "send", "4k", in});
    QVERIFY2(sent.status == 0, qPrintable(sent.err));
    QVERIFY(writer.waitForFinished(kProcessEndMs));
    // The last of the 4096 points arrived with its own value, so the FIFO was read to its end.
    QVERIFY(m_sim.lines().contains(QStringLiteral("arp4:4095=-1905")));

    // A memory generated into a FIFO that a program reads.
    const QString out = path("out.csv");
    QVERIFY(MakeFifo(out));
    QProcess reader;
    StartReader(reader, out);
    const CtlRun made =
        RunCtl(m_dir->path(), m_sim.linkPath(), {"memory", "generate", "4k", "sine", "-o", out});
    QVERIFY2(made.status == 0, qPrintable(made.err));
    QVERIFY(reader.waitForFinished(kProcessEndMs));
    const QByteArray csv = WhatTheReaderGot(out);
    QVERIFY(csv.startsWith("address,value\n0,0\n"));
    // One header line and 4096 values.
    QCOMPARE(csv.count('\n'), 4097);
}

void TestSpecialFiles::toolSettingsFileNotRegular_data()
{
    QTest::addColumn<QStringList>("command"); // the file follows
    QTest::addColumn<QString>("kind");        // "fifo", "folder" or a path
    QTest::addColumn<QString>("reason");
    const QStringList set{"set"};
    const QStringList send{"memory", "send", "4k"};
    QTest::newRow("set, a FIFO") << set << "fifo"
                                 << "a FIFO, not a regular file";
    QTest::newRow("send, a FIFO") << send << "fifo"
                                  << "a FIFO, not a regular file";
    QTest::newRow("set, a folder") << set << "folder"
                                   << "a folder, not a file";
    QTest::newRow("set, a device") << set << "/dev/null"
                                   << "a device, not a regular file";
}

void TestSpecialFiles::toolSettingsFileNotRegular()
{
    // Said as what it is, not as a settings file that is damaged; and nothing waits on it.
    QFETCH(QStringList, command);
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // A kind that is neither "fifo" nor "folder" is already the path to use.
    QString file = kind;
    if (kind == u"fifo") {
        file = path("state.set");
        QVERIFY(MakeFifo(file));
    } else if (kind == u"folder") {
        file = path("folder.set");
        QVERIFY(QDir().mkpath(file));
    }
    // The device is /dev/null and no simulator runs, so the expected error has to come from the
    // file and not from a failed exchange with the unit.
    const CtlRun r = RunCtl(m_dir->path(), QStringLiteral("/dev/null"), command << file);
    QCOMPARE(r.status, 3);
    // Compared whole, so a second message on the error output would fail the test too.
    QCOMPARE(r.err, QStringLiteral("tg5740ctl: %1: %2\n").arg(file, reason));
}

void TestSpecialFiles::toolGivesUpWithoutAWriter()
{
    const QString fifo = path("in.csv");
    QVERIFY(MakeFifo(fifo));
    QElapsedTimer took;
    took.start();
    const CtlRun r =
        RunCtl(m_dir->path(), QStringLiteral("/dev/null"), {"memory", "send", "4k", fifo});
    QCOMPARE(r.status, 3);
    QCOMPARE(r.err, QStringLiteral("tg5740ctl: %1: no program opened the FIFO for writing "
                                   "within 10 s\n")
                        .arg(fifo));
    // The tool uses its own wait, kOtherEndWait, which the message above gives as 10 s. The upper
    // limit allows kPromptMs more for starting and ending the process.
    QVERIFY(took.elapsed() >= kOtherEndWait.count());
    QVERIFY(took.elapsed() < kOtherEndWait.count() + kPromptMs);
}

void TestSpecialFiles::toolDefaultsFileNotRegular_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO") << "fifo"
                          << "a FIFO, not a regular file";
    // /dev/zero never comes to an end, so a tool that read it to the end would not finish.
    QTest::newRow("zero device") << "zero"
                                 << "a device, not a regular file";
}

void TestSpecialFiles::toolDefaultsFileNotRegular()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString tool = copiedTool();
    const QString def = path("5740.def");
    QVERIFY(kind == u"fifo" ? MakeFifo(def) : QFile::link(QStringLiteral("/dev/zero"), def));
    // Opens the FIFO if the tool blocks on it, so the test then fails on its checks and does not
    // sit out the whole process wait.
    FifoRescue rescue(def);
    QVERIFY(m_sim.start(2));
    QProcess p;
    UseCtlHome(p, m_dir->path());
    QElapsedTimer took;
    took.start();
    p.start(tool, {"--device", m_sim.linkPath(), "identify"});
    QVERIFY(p.waitForFinished(kProcessEndMs));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 0, qPrintable(err));
    // As if there were none, and said so.
    QCOMPARE(err, QStringLiteral("tg5740ctl: warning: %1: %2; not used\n").arg(def, reason));
    QVERIFY(p.readAllStandardOutput().startsWith("unit: "));
    // 2 s more than elsewhere, because this run also includes the start of the tool and its
    // exchange with the simulator.
    QVERIFY2(took.elapsed() < kPromptMs + 2000, qPrintable(QString::number(took.elapsed())));
}

void TestSpecialFiles::toolReadsOnlyTheStartOfALongDefaultsFile()
{
    if (kSanitized) {
        QSKIP("the sanitizer's shadow memory does not fit under an address-space limit");
    }
    // A good 5740.def at the start of 2 GB that take no room on the disk: read whole, the
    // file would not fit into the 1 GB the tool gets here.
    const QString tool = copiedTool();
    QFile def(path("5740.def"));
    QVERIFY(def.open(QIODevice::WriteOnly));
    def.write(ExampleDefaultsFile());
    // Growing the file fills it with zero bytes that are not stored. The qint64 is needed: 2 << 30
    // is 2147483648, one more than a 32-bit int can hold.
    QVERIFY(def.resize(qint64{2} << 30));
    def.close();
    QVERIFY(m_sim.start(2));
    QProcess p;
    UseCtlHome(p, m_dir->path());
    // Runs in the child between fork and exec, so the limit holds for the tool and not for the
    // test program. Only calls that are allowed after a fork may stand here.
    p.setChildProcessModifier([] {
        const rlimit limit{rlim_t{1} << 30, rlim_t{1} << 30};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    p.start(tool, {"--device", m_sim.linkPath(), "identify"});
    QVERIFY(p.waitForFinished(kProcessEndMs));
    const QByteArray err = p.readAllStandardError();
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 0, err.constData());
    // No warning either: the zero bytes after the good start must not make the file count as
    // damaged.
    QVERIFY(err.isEmpty());
}

void TestSpecialFiles::windowCsvCommandsRefuseAFifo_data()
{
    // The object name under which the window's QAction is found.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("title");
    QTest::newRow("Import 4K CSV") << "mnuImportCsv4"
                                   << "Import CSV";
    QTest::newRow("Export 4K CSV") << "mnuExportCsv4"
                                   << "Export CSV";
}

void TestSpecialFiles::windowCsvCommandsRefuseAFifo()
{
    QFETCH(QString, action);
    QFETCH(QString, title);
    MainWindow w;
    const QString fifo = path("wave.csv");
    QVERIFY(MakeFifo(fifo));
    // A marker: a refused import must leave the points as they were, which is checked below.
    App().Arb4Points.fill(7);
    // Drops what the window's start recorded, so that only the messages of the command are
    // compared.
    m_dialogs->calls.clear();
    // The answer to the file dialog has to be queued before the action is triggered, since
    // trigger() returns only after the command has run.
    m_dialogs->files.push_back(fifo);
    FifoRescue rescue(fifo);
    QElapsedTimer took;
    took.start();
    w.findChild<QAction*>(action)->trigger();
    QVERIFY2(took.elapsed() < kPromptMs, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(m_dialogs->messageTexts(),
             QStringList{fifo + QStringLiteral(": a FIFO, not a regular file")});
    QCOMPARE(m_dialogs->calls.last().title, title);
    QCOMPARE(App().Arb4Points[0], 7);
    // Still there and still no regular file, so the export did not replace the FIFO with a file of
    // its own.
    QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
    // The refusal must also leave the busy state, or the window would keep its waiting pointer.
    QVERIFY(!IsBusy());
}

void TestSpecialFiles::windowDefaultsFileThatIsAFifo()
{
    const QString def = path("5740.def");
    QVERIFY(MakeFifo(def));
    FifoRescue rescue(def);
    QElapsedTimer took;
    took.start();
    {
        // The start: as without a file, with a hint that says why.
        const MainWindow w;
        // The same message as for a missing file; the reason stands only in the hint.
        QCOMPARE(m_dialogs->messageTexts(), QStringList{kDefaultsLoadText});
        QCOMPARE(Hint().text(),
                 QDir::toNativeSeparators(def) + QStringLiteral(": a FIFO, not a regular file; "
                                                                "not used"));
        // The settings are those of a fresh AppState, so nothing was taken from the FIFO.
        QCOMPARE(App().PortNumber, AppState{}.PortNumber);
    }
    // The end: nothing written into it.
    m_dialogs->calls.clear();
    // Called directly after the window is gone; with the start's messages cleared, the one
    // compared below can only come from this call.
    WriteDefaultSettingsFile();
    QCOMPARE(m_dialogs->messageTexts(),
             QStringList{QStringLiteral("Can not open the default settings file\n%1\n(a FIFO, "
                                        "not a regular file)")
                             .arg(QDir::toNativeSeparators(def))});
    QVERIFY(QFileInfo(def).exists() && !QFileInfo(def).isFile());
    QVERIFY2(took.elapsed() < kPromptMs, qPrintable(QString::number(took.elapsed())));
}

// Supplies main() with the application object that the window tests need. The moc output is
// included after it because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestSpecialFiles)
#include "test_special_files.moc"
