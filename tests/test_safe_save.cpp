// SPDX-License-Identifier: MIT
// Saving files: full disks, devices and FIFOs, links, modes, protected files and what a
// killed save left behind, for every writer of the program and in tg5740ctl.
#include "core/app_state.h"
#include "doubles/scripted_dialogs.h"
#include "editor/editor_window.h"
#include "mainwindow/main_window.h"
#include "program_files.h"
#include "sim_fixture.h"
#include "storage/default_settings_file.h"
#include "storage/settings_database.h"
#include "storage/waveform_csv.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
// The test program run again as another user, to save one file there.
constexpr char kProbeArgument[] = "--save-probe";
constexpr int kProcessTimeoutMs = 120000;
const QByteArray kOldContent = "old content that must stay\n";

enum class Writer
{
    Settings,
    Construction,
    Csv,
    Defaults
};

QString WriterName(Writer w)
{
    switch (w) {
    case Writer::Settings:
        return QStringLiteral("settings");
    case Writer::Construction:
        return QStringLiteral("construction");
    case Writer::Csv:
        return QStringLiteral("csv");
    case Writer::Defaults:
        return QStringLiteral("defaults");
    }
    return {};
}

QString FileNameFor(Writer w)
{
    switch (w) {
    case Writer::Settings:
        return QStringLiteral("x.set");
    case Writer::Construction:
        return QStringLiteral("x.con");
    case Writer::Csv:
        return QStringLiteral("x.csv");
    case Writer::Defaults:
        return QString::fromLatin1(kDefaultsFileName);
    }
    return {};
}

std::span<const std::int16_t> Memory4k()
{
    return std::span<const std::int16_t>(App().Arb4Points).first(kArb4StoredPoints);
}

// Saves `path` as the program does; false when the writer reported a failure. `error`
// gets the message: the box's text or the CSV writer's error.
bool Save(Writer w, const QString& path, ScriptedDialogs& dialogs, QString& error)
{
    const qsizetype before = dialogs.calls.size();
    bool ok = false;
    switch (w) {
    case Writer::Settings:
        App().SettingsFileName = path;
        ok = SaveProgramSettings();
        break;
    case Writer::Construction:
        App().ConstructionFileName = path;
        ok = SaveProgramConstruction();
        break;
    case Writer::Csv:
        return ExportWaveformCsv(path, Memory4k(), error, SpecialFiles::Waited); // as tg5740ctl
    case Writer::Defaults:
        App().DefaultsFolder = QFileInfo(path).path();
        WriteDefaultSettingsFile();
        ok = dialogs.calls.size() == before;
        break;
    }
    if (dialogs.calls.size() > before) {
        error = dialogs.calls.last().title + u'|' + dialogs.calls.last().text;
    }
    return ok;
}

QByteArray Contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool Put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// What a save of each writer leaves in the file.
bool IsNewContent(Writer w, const QByteArray& bytes)
{
    const AppState& app = App();
    switch (w) {
    case Writer::Settings:
    case Writer::Construction:
        return bytes.startsWith("SQLite format 3");
    case Writer::Csv:
        return bytes == WriteWaveformCsv(Memory4k());
    case Writer::Defaults:
        return bytes.left(kDefaultsFileSize) == EncodeDefaults({app.MainPlacement, app.PortNumber,
                                                                app.BaudRate, app.EditorPlacement});
    }
    return false;
}

mode_t ModeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

mode_t KindOf(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

QStringList Entries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// The child side of a save run as another user: prints "saved" or "refused", then the
// message, and ends with 0 or 1.
int RunProbe(const QString& writer, const QString& path)
{
    ResetAppState();
    ScriptedDialogs& dialogs = InstallScriptedDialogs();
    for (Writer w : {Writer::Settings, Writer::Construction, Writer::Csv, Writer::Defaults}) {
        if (WriterName(w) == writer) {
            QString error;
            const bool ok = Save(w, path, dialogs, error);
            std::printf("%s\n%s\n", ok ? "saved" : "refused", qPrintable(error));
            return ok ? 0 : 1;
        }
    }
    return 2;
}

// A device like /dev/full or /dev/null under `fileName` in `folder`. Root makes a node of
// its own there, so that a program that wrongly replaced it would not touch the system's;
// a normal user, who cannot replace what is in /dev, gets the device itself or a link to it.
QString DeviceNode(const QString& folder, const char* device, unsigned minor,
                   const QString& fileName)
{
    const QString system = QStringLiteral("/dev/") + QLatin1String(device);
    const QString own = QDir(folder).filePath(fileName);
    const QByteArray native = QFile::encodeName(own);
    if (::geteuid() == 0) {
        constexpr unsigned kMemoryDevices = 1;
        if (::mknod(native.constData(), S_IFCHR | 0666, makedev(kMemoryDevices, minor)) == 0) {
            const int fd = ::open(native.constData(), O_WRONLY);
            if (fd >= 0) {
                ::close(fd);
                return own;
            }
            ::unlink(native.constData()); // not allowed to use devices made here
        }
    }
    if (fileName == QLatin1String(device)) {
        return system;
    }
    return ::symlink(QFile::encodeName(system).constData(), native.constData()) == 0 ? own : system;
}
QString DeviceNode(const QString& folder, const char* device, unsigned minor)
{
    return DeviceNode(folder, device, minor, QLatin1String(device));
}

void LimitFileSize(rlim_t bytes)
{
    // An ignored signal stays ignored across exec: the program under test must set it.
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

struct Run
{
    int status = -1; // -1 when the program was killed by a signal
    QByteArray out;
    QString err;
};
} // namespace

class TestSafeSave : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void linkStaysAndItsFileIsReplaced_data();
    void linkStaysAndItsFileIsReplaced();
    void protectedFileIsRefused_data();
    void protectedFileIsRefused();
    void shortWriteKeepsTheOldFile_data();
    void shortWriteKeepsTheOldFile();
    void devicesAndFifosAreWrittenInto_data();
    void devicesAndFifosAreWrittenInto();
    void leftoversOfKilledSavesAreRemoved_data();
    void leftoversOfKilledSavesAreRemoved();
    void windowsReportAFailedExport();

    void cliMemoryOutput_data();
    void cliMemoryOutput();
    void cliSaveBeyondTheFileSizeLimit();
    void cliSaveToWhatCannotBeReplacedSaysSo_data();
    void cliSaveToWhatCannotBeReplacedSaysSo();
    void windowProgramIgnoresTheFileSizeSignal();

private:
    QString path(const QString& name) const { return QDir(m_dir->path()).filePath(name); }
    Run ctl(const QStringList& args, rlim_t sizeLimit = RLIM_INFINITY,
            const QString& stdoutFile = {});

    std::unique_ptr<QTemporaryDir> m_dir;
    ScriptedDialogs* m_dialogs = nullptr;
    SimFixture m_sim;
};

void TestSafeSave::init()
{
    ResetAppState();
    m_dialogs = &InstallScriptedDialogs();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    App().DefaultsFolder = m_dir->path();
    for (int a = 0; a < kArb4StoredPoints; ++a) {
        App().Arb4Points[static_cast<std::size_t>(a)] = static_cast<std::int16_t>(a % 1000);
    }
}

void TestSafeSave::cleanup()
{
    m_sim.stop();
    m_dir.reset();
}

void TestSafeSave::linkStaysAndItsFileIsReplaced_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<int>("mode");
    for (Writer w : {Writer::Settings, Writer::Construction, Writer::Csv, Writer::Defaults}) {
        const QByteArray name = WriterName(w).toLatin1();
        QTest::newRow(name + " 0604") << w << 0604;
        if (::geteuid() == 0) {
            // Root may write a write-protected file of another user's; it stays
            // write-protected and that user's.
            QTest::newRow(name + " 0444 as root") << w << 0444;
        }
    }
}

void TestSafeSave::linkStaysAndItsFileIsReplaced()
{
    QFETCH(Writer, writer);
    QFETCH(int, mode);
    // links/NAME -> hop -> ../real/NAME, the file in another folder than the links.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("links")));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("real")));
    const QString name = FileNameFor(writer);
    const QString file = path(QStringLiteral("real/") + name);
    QByteArray old = kOldContent;
    old.append(40, 'z'); // 5740.def keeps what a longer file holds after its 31 bytes
    QVERIFY(Put(file, old));
    QVERIFY(::chmod(QFile::encodeName(file).constData(), static_cast<mode_t>(mode)) == 0);
    const passwd* nobody = ::getpwnam("nobody");
    const bool otherOwner = ::geteuid() == 0 && nobody != nullptr;
    if (otherOwner) {
        QVERIFY(::chown(QFile::encodeName(file).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
    }
    const QString link = path(QStringLiteral("links/") + name);
    const QString hop = path(QStringLiteral("links/hop"));
    QVERIFY(::symlink(QFile::encodeName(QStringLiteral("../real/") + name).constData(),
                      QFile::encodeName(hop).constData()) == 0);
    QVERIFY(::symlink("hop", QFile::encodeName(link).constData()) == 0);

    QString error;
    QVERIFY2(Save(writer, link, *m_dialogs, error), qPrintable(error));

    QCOMPARE(KindOf(link), static_cast<mode_t>(S_IFLNK));
    QCOMPARE(QFileInfo(link).symLinkTarget(), hop);
    QCOMPARE(KindOf(hop), static_cast<mode_t>(S_IFLNK));
    const QByteArray now = Contents(file);
    QVERIFY(IsNewContent(writer, now));
    if (writer == Writer::Defaults) {
        QCOMPARE(now.mid(kDefaultsFileSize), old.mid(kDefaultsFileSize));
    }
    QCOMPARE(ModeOf(file), static_cast<mode_t>(mode));
    if (otherOwner) {
        QCOMPARE(QFileInfo(file).ownerId(), nobody->pw_uid);
        QCOMPARE(QFileInfo(file).groupId(), nobody->pw_gid);
    }
    // The temporary file was made beside the file, and nothing is left of it.
    QCOMPARE(Entries(path(QStringLiteral("real"))), QStringList{name});
    QStringList links{name, QStringLiteral("hop")};
    links.sort();
    QCOMPARE(Entries(path(QStringLiteral("links"))), links);
}

void TestSafeSave::protectedFileIsRefused_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<QString>("expected"); // in the box or the error
    QTest::newRow("settings") << Writer::Settings << "Save Settings|The file could not be saved";
    QTest::newRow("construction") << Writer::Construction
                                  << "Save Settings|The file could not be saved";
    QTest::newRow("csv") << Writer::Csv << "x.csv: the file is write-protected";
    QTest::newRow("defaults") << Writer::Defaults
                              << "Save Settings|Can not open the default settings file";
}

void TestSafeSave::protectedFileIsRefused()
{
    QFETCH(Writer, writer);
    QFETCH(QString, expected);
    // A write-protected file in a folder the user may write: renaming over it would work,
    // and is exactly what must not happen.
    const QString file = path(FileNameFor(writer));
    QVERIFY(Put(file, kOldContent));
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0444) == 0);

    bool saved = false;
    QString message;
    if (::geteuid() != 0) {
        saved = Save(writer, file, *m_dialogs, message);
    } else {
        // Root writes whatever it likes: the save runs as "nobody", who owns the folder and
        // the file.
        const passwd* nobody = ::getpwnam("nobody");
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (nobody == nullptr || setpriv.isEmpty()) {
            QSKIP("running as root without setpriv or a user \"nobody\" to drop to");
        }
        for (const QString& p : {m_dir->path(), file}) {
            QVERIFY(::chown(QFile::encodeName(p).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
        }
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir->path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->path());
        probe.setProcessEnvironment(env);
        probe.start(setpriv,
                    {QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                     QStringLiteral("--regid=%1").arg(nobody->pw_gid),
                     QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                     QString::fromLatin1(kProbeArgument), WriterName(writer), file});
        QVERIFY(probe.waitForFinished(kProcessTimeoutMs));
        const QStringList out = QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n');
        if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() > 1 || out.size() < 2) {
            // The test program may lie in a folder that user may not enter.
            QSKIP(qPrintable(QStringLiteral("the test program does not run as \"nobody\" here: ") +
                             QString::fromUtf8(probe.readAllStandardError())));
        }
        saved = out.at(0) == u"saved";
        message = out.at(1);
    }
    QVERIFY2(!saved, qPrintable(message));
    QVERIFY2(message.contains(expected), qPrintable(message));
    QCOMPARE(Contents(file), kOldContent);
    QCOMPARE(ModeOf(file), static_cast<mode_t>(0444));
    QCOMPARE(Entries(m_dir->path()), QStringList{FileNameFor(writer)});
}

void TestSafeSave::shortWriteKeepsTheOldFile_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<int>("limit"); // bytes the disk takes
    QTest::newRow("csv, 8 KB free") << Writer::Csv << 8192;
    QTest::newRow("5740.def, 16 bytes free") << Writer::Defaults << 16;
}

void TestSafeSave::shortWriteKeepsTheOldFile()
{
    QFETCH(Writer, writer);
    QFETCH(int, limit);
    const QString file = path(FileNameFor(writer));
    QVERIFY(Put(file, kOldContent));
    // The disk fills up in the middle of the write: the system takes the bytes up to the
    // limit, then refuses.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = static_cast<rlim_t>(limit);
    ::setrlimit(RLIMIT_FSIZE, &small);
    QString error;
    const bool ok = Save(writer, file, *m_dialogs, error);
    ::setrlimit(RLIMIT_FSIZE, &saved);

    QVERIFY(!ok);
    QVERIFY2(error.contains(writer == Writer::Csv ? file : kDefaultsSaveErrorText),
             qPrintable(error));
    QCOMPARE(Contents(file), kOldContent);
    QCOMPARE(Entries(m_dir->path()), QStringList{FileNameFor(writer)});
}

void TestSafeSave::devicesAndFifosAreWrittenInto_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<QString>("target"); // "full", "null" or "fifo"
    QTest::addColumn<bool>("saved");
    QTest::newRow("csv to a full device") << Writer::Csv << "full" << false;
    QTest::newRow("csv to the null device") << Writer::Csv << "null" << true;
    QTest::newRow("csv to a fifo") << Writer::Csv << "fifo" << true;
    // A database needs a file it can open again: never a device.
    QTest::newRow("settings to the null device") << Writer::Settings << "null" << false;
    QTest::newRow("settings to a fifo") << Writer::Settings << "fifo" << false;
}

void TestSafeSave::devicesAndFifosAreWrittenInto()
{
    QFETCH(Writer, writer);
    QFETCH(QString, target);
    QFETCH(bool, saved);
    QString node;
    int reader = -1;
    if (target == u"fifo") {
        node = path(QStringLiteral("pipe"));
        QVERIFY(::mkfifo(QFile::encodeName(node).constData(), 0600) == 0);
        // A reader that is there at once, so that the writer's open does not wait.
        reader = ::open(QFile::encodeName(node).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
    } else {
        node = DeviceNode(m_dir->path(), qPrintable(target), target == u"full" ? 7 : 3);
    }
    const mode_t kind = KindOf(node);

    QString error;
    const bool ok = Save(writer, node, *m_dialogs, error);
    QByteArray received;
    if (reader >= 0) {
        std::array<char, 4096> chunk{};
        ssize_t n = 0;
        while ((n = ::read(reader, chunk.data(), chunk.size())) > 0) {
            received.append(chunk.data(), n);
        }
        ::close(reader);
    }

    QCOMPARE(ok, saved);
    QCOMPARE(KindOf(node), kind); // still the device or the FIFO
    if (target == u"fifo" && saved) {
        QCOMPARE(received, WriteWaveformCsv(Memory4k()));
    }
    if (!saved) {
        QVERIFY2(error.contains(writer == Writer::Csv ? node : QStringLiteral("Save Settings|")),
                 qPrintable(error));
    }
    QVERIFY(Entries(m_dir->path()).size() <= 1); // no temporary file beside it
}

void TestSafeSave::leftoversOfKilledSavesAreRemoved_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::newRow("settings") << Writer::Settings;
    QTest::newRow("csv") << Writer::Csv;
}

void TestSafeSave::leftoversOfKilledSavesAreRemoved()
{
    QFETCH(Writer, writer);
    const QString name = FileNameFor(writer);
    const QStringList leftovers{u'.' + name + QStringLiteral(".1f2e3d4c5b6a7988.tmp"),
                                u'.' + name + QStringLiteral(".7.tmp"),
                                u'.' + name + QStringLiteral(".1f2e3d4c5b6a7988.tmp-journal")};
    // Not leftovers of this file's saves: another file's, a user's own, not hidden, no number
    // the saves write (17 digits, capitals, none), a journal of something else.
    const QStringList others{QStringLiteral(".y.set.1f2e3d4c5b6a7988.tmp"),
                             u'.' + name + QStringLiteral(".backup.tmp"),
                             name + QStringLiteral(".1f2e3d4c5b6a7988.tmp"),
                             u'.' + name + QStringLiteral(".1f2e3d4c5b6a79880.tmp"),
                             u'.' + name + QStringLiteral(".7A.tmp"),
                             u'.' + name + QStringLiteral("..tmp"),
                             u'.' + name + QStringLiteral(".7.tmp-journal2")};
    for (const QString& n : leftovers + others) {
        QVERIFY(Put(path(n), kOldContent));
    }
    QString error;
    QVERIFY2(Save(writer, path(name), *m_dialogs, error), qPrintable(error));
    QStringList expected = others;
    expected << name;
    expected.sort();
    QCOMPARE(Entries(m_dir->path()), expected);
}

void TestSafeSave::windowsReportAFailedExport()
{
    // With its extension: the windows add "csv" to a name without one.
    const QString full = DeviceNode(m_dir->path(), "full", 7, QStringLiteral("full.csv"));
    auto window = std::make_unique<MainWindow>();
    window->show();
    m_dialogs->calls.clear();
    m_dialogs->files.push_back(full);
    window->findChild<QAction*>(QStringLiteral("mnuExportCsv4"))->trigger();
    QCOMPARE(m_dialogs->messageCount(QStringLiteral("Export CSV")), 1);
    QVERIFY(m_dialogs->calls.last().text.startsWith(full + u':'));

    m_dialogs->files.push_back(path(QStringLiteral("wave.set")));
    window->findChild<QAction*>(QStringLiteral("mnueditor"))->trigger();
    EditorWindow* editor = window->editor();
    QVERIFY(editor != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    m_dialogs->files.push_back(full);
    editor->findChild<QAction*>(QStringLiteral("mnuExportCsv"))->trigger();
    QCOMPARE(m_dialogs->messageCount(QStringLiteral("Export CSV")), 2);
    QVERIFY(m_dialogs->calls.last().text.startsWith(full + u':'));
    QCOMPARE(QFileInfo(full).isFile(), false); // still the device
    window->close();
}

Run TestSafeSave::ctl(const QStringList& args, rlim_t sizeLimit, const QString& stdoutFile)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir->path()); // no stored port from elsewhere
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->path());
    p.setProcessEnvironment(env);
    p.setChildProcessModifier([sizeLimit] { LimitFileSize(sizeLimit); });
    if (!stdoutFile.isEmpty()) {
        p.setStandardOutputFile(stdoutFile);
    }
    p.start(QStringLiteral(TG5740CTL_PATH), QStringList{"--device", m_sim.linkPath(), "--baud",
                                                        "115200", "--pause", "1", "--quiet"} +
                                                args);
    Run r;
    if (!p.waitForFinished(kProcessTimeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

void TestSafeSave::cliMemoryOutput_data()
{
    QTest::addColumn<QString>("output"); // "-o" argument; empty for none
    QTest::addColumn<QString>("stdoutTo");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("status");
    QTest::newRow("-o a full device") << "full" << QString() << 0 << 3;
    QTest::newRow("-o - to standard output") << "-" << QString() << 0 << 0;
    // A link the system follows into a pipe, not to a file of that name.
    QTest::newRow("-o /dev/stdout") << "/dev/stdout" << QString() << 0 << 0;
    QTest::newRow("standard output on a full device") << QString() << "full" << 0 << 3;
    QTest::newRow("-o old.csv, 8 KB free") << "old.csv" << QString() << 8192 << 3;
}

void TestSafeSave::cliMemoryOutput()
{
    QFETCH(QString, output);
    QFETCH(QString, stdoutTo);
    QFETCH(int, limit);
    QFETCH(int, status);
    QVERIFY(m_sim.start(2));
    const QString full = DeviceNode(m_dir->path(), "full", 7);
    QStringList args{"memory", "read", "4k"};
    if (output == u"full") {
        args << "-o" << full;
    } else if (!output.isEmpty()) {
        const bool named = output == u"-" || output.startsWith(u'/');
        args << "-o" << (named ? output : path(output));
        if (!named) {
            QVERIFY(Put(path(output), kOldContent));
        }
    }
    const Run r = ctl(args, limit > 0 ? static_cast<rlim_t>(limit) : RLIM_INFINITY,
                      stdoutTo == u"full" ? full : QString());
    QCOMPARE(r.status, status);
    if (status == 0) {
        QVERIFY(r.out.startsWith("address,value\n0,"));
        QCOMPARE(r.out.count('\n'), kArb4StoredPoints + 1);
    } else {
        QVERIFY2(r.err.contains(QStringLiteral("tg5740ctl")), qPrintable(r.err));
    }
    QCOMPARE(KindOf(full), static_cast<mode_t>(S_IFCHR));
    if (output == u"old.csv") {
        QCOMPARE(Contents(path(output)), kOldContent);
    }
}

void TestSafeSave::cliSaveBeyondTheFileSizeLimit()
{
    QVERIFY(m_sim.start(2));
    const QString file = path(QStringLiteral("state.set"));
    QVERIFY(Put(file, kOldContent));
    // Killed by the signal, the program would end with no word and status -1 here.
    const Run r = ctl({"read", "--save", file}, 32 * 1024);
    QCOMPARE(r.status, 3);
    QVERIFY2(r.err.contains(QStringLiteral("could not be saved")), qPrintable(r.err));
    QCOMPARE(Contents(file), kOldContent);
    // No temporary file left (a user without a writable program folder gets the
    // configuration folder here as well).
    QCOMPARE(Entries(m_dir->path()).filter(QStringLiteral(".state.set.")), QStringList{});
}

void TestSafeSave::cliSaveToWhatCannotBeReplacedSaysSo_data()
{
    QTest::addColumn<QString>("target"); // "full" for a full device; else a name in the folder
    QTest::newRow("a folder") << "sub";
    QTest::newRow("a full device") << "full";
    QTest::newRow("in a folder that is not there") << "missing/state.set";
}

void TestSafeSave::cliSaveToWhatCannotBeReplacedSaysSo()
{
    QFETCH(QString, target);
    QVERIFY(m_sim.start(2));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
    const QString file = target == u"full" ? DeviceNode(m_dir->path(), "full", 7) : path(target);
    const Run r = ctl({"read", "--save", file});
    QCOMPARE(r.status, 3);
    // The status alone does not tell a script's user what went wrong.
    QVERIFY2(r.err.contains(QStringLiteral("could not be saved")), qPrintable(r.err));
    QVERIFY2(r.err.contains(file), qPrintable(r.err));
    QVERIFY(QFileInfo(path(QStringLiteral("sub"))).isDir());
}

void TestSafeSave::windowProgramIgnoresTheFileSizeSignal()
{
    // tg5740ctl shows it by its status above; the window program by its signal mask.
    if (!QFileInfo::exists(QStringLiteral("/proc/self/status"))) {
        QSKIP("no /proc to read a process's signal dispositions from");
    }
    // A copy in the test's folder: the program keeps its 5740.def beside itself.
    const QString copy = path(QStringLiteral("tg5740"));
    QVERIFY(QFile::copy(QStringLiteral(TG5740_PATH), copy));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), m_dir->path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->path());
    p.setProcessEnvironment(env);
    p.setChildProcessModifier([] { LimitFileSize(RLIM_INFINITY); });
    p.start(copy, QStringList{});
    QVERIFY(p.waitForStarted());
    const QString status = QStringLiteral("/proc/%1/status").arg(p.processId());
    const quint64 bit = quint64{1} << (SIGXFSZ - 1);
    auto ignored = [&] {
        for (const QByteArray& line : Contents(status).split('\n')) {
            if (line.startsWith("SigIgn:")) {
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) & bit) != 0;
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(ignored(), 10000);
    p.kill();
    p.waitForFinished();
}

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], kProbeArgument) == 0) {
        QCoreApplication app(argc, argv);
        return RunProbe(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QApplication app(argc, argv);
    TestSafeSave test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_safe_save.moc"
