// SPDX-License-Identifier: MIT
#include "sim_fixture.h"
#include "qt_sql_connection.h"

#include "core/app_state.h"
#include "core/hint_line.h"
#include "core/main_view.h"
#include "doubles/scripted_dialogs.h"
#include "link/instrument_link.h"
#include "link/link_port.h"
#include "link/serial_transport.h"
#include "storage/database.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {
// Runs the simulator as a child process for the tests, and holds helpers that run the command-line
// tool, reset the program's state and look into database files. start launches the simulator,
// waits for its first line of output and publishes the link path in the environment; entries
// parses the log the simulator is told to write, and lines and syncedLines build on it. The table
// helpers open a file with the program's own SqlDatabase first, then query db.path() through a
// separate Qt SQL connection.
constexpr int kStartTimeoutMs = 10000;

// Each test program keeps the user's settings (QSettings) in a folder of its own, set before
// anything reads them: neither the tester's own choices nor another test's reach it.
const QTemporaryDir g_userConfig;
// The variable exists so that qputenv runs during static initialization, before main. It must stay
// below g_userConfig, since objects in one file are initialized in order of definition.
[[maybe_unused]] const bool g_userConfigSet =
    qputenv("XDG_CONFIG_HOME", g_userConfig.path().toLocal8Bit());
} // namespace

SimFixture::~SimFixture()
{
    stop();
}

bool SimFixture::start(int portNumber, const QStringList& options)
{
    stop();
    // Set before the arguments are built, because linkPath derives the link's name from it.
    m_port = portNumber;
    clearLog();
    m_process = std::make_unique<QProcess>();
    // Error output goes through to the test's own, while standard output stays readable here for
    // the path line.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{QStringLiteral("--link"), linkPath(), QStringLiteral("--log"), logPath()};
    args += options;
    m_process->start(QStringLiteral(TG5740_SIM_PATH), args);
    if (!m_process->waitForStarted(kStartTimeoutMs)) {
        return false;
    }
    // The device path line comes after the link is in place.
    while (!m_process->canReadLine()) {
        // The wait is repeated because data may arrive without a complete line; the time-out
        // applies to each wait, not to the whole start.
        if (!m_process->waitForReadyRead(kStartTimeoutMs)) {
            return false;
        }
    }
    m_process->readLine();
    // For port 3 this sets TG5740_PORT3 to the path ending in com3.
    qputenv(QByteArray("TG5740_PORT" + QByteArray::number(portNumber)).constData(),
            linkPath().toLocal8Bit());
    return true;
}

void SimFixture::stop()
{
    if (!m_process) {
        return;
    }
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        // The simulator is asked to end first, so that it can clean up, and is killed only if it
        // has not ended within the time-out.
        if (!m_process->waitForFinished(kStartTimeoutMs)) {
            m_process->kill();
            m_process->waitForFinished();
        }
    }
    m_process.reset();
}

void SimFixture::kill()
{
    // m_process is kept, so a later stop finds it not running and merely releases it.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished();
    }
}

QString SimFixture::linkPath() const
{
    return m_dir.filePath(QStringLiteral("com%1").arg(m_port));
}

QString SimFixture::logPath() const
{
    return m_dir.filePath(QStringLiteral("sim.log"));
}

QList<SimFixture::Entry> SimFixture::entries() const
{
    QList<Entry> result;
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly)) {
        return result;
    }
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString text = QString::fromLatin1(raw);
        const qsizetype open = text.indexOf(u'[');
        const qsizetype close = text.indexOf(QLatin1String("] "));
        // Pieces without both marks are skipped, such as the empty one after the last newline.
        // From "[19200,N,8,2] ID?  (ignored)" come the settings "19200,N,8,2" and, once the suffix
        // is cut, the line "ID?".
        if (open < 0 || close < 0) {
            continue;
        }
        QString line = text.mid(close + 2);
        for (const char* suffix : {"  (ignored)", "  (garbled)"}) {
            if (line.endsWith(QLatin1String(suffix))) {
                line.chop(static_cast<qsizetype>(qstrlen(suffix)));
            }
        }
        result.append({text.mid(open + 1, close - open - 1), line});
    }
    return result;
}

QStringList SimFixture::lines() const
{
    QStringList result;
    for (const Entry& e : entries()) {
        result << e.line;
    }
    return result;
}

void SimFixture::clearLog() const
{
    QFile file(logPath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.close();
    }
}

QStringList SimFixture::syncedLines() const
{
    if (!Port().isOpen()) {
        return lines();
    }
    AppState& app = App();
    const AppState saved = app;
    // The query is made with Connected at 1 whatever it was; the flag and the two error fields are
    // then put back, so a query that fails leaves no trace in them.
    app.Connected = 1;
    const bool answered = Ask(QStringLiteral("ID?")).ok();
    app.Connected = saved.Connected;
    app.ErrorReported = saved.ErrorReported;
    app.SerialErrorText = saved.SerialErrorText;
    QStringList result = lines();
    // The query's own line is dropped only if it was answered and stands last; otherwise the log
    // is returned as it is.
    if (answered && !result.isEmpty() && result.last() == u"ID?") {
        result.removeLast();
    }
    return result;
}

ScriptedDialogs& InstallScriptedDialogs()
{
    auto dialogs = std::make_unique<ScriptedDialogs>();
    // The reference is taken before ownership moves; it stays good for as long as the installed
    // object lives.
    ScriptedDialogs& ref = *dialogs;
    InstallDialogs(std::move(dialogs));
    return ref;
}

ScriptedDialogs& ResetHeadless()
{
    ResetAppState();
    Hint().reset();
    InstallView(nullptr);
    RecordingStandIn() = RecordingView{};
    return InstallScriptedDialogs();
}

void UseCtlHome(QProcess& process, const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    process.setProcessEnvironment(env);
}

CtlRun RunCtl(const QString& home, const QString& device, const QStringList& args)
{
    QProcess p;
    UseCtlHome(p, home);
    p.start(QStringLiteral(TG5740CTL_PATH), QStringList{"--device", device} + args);
    CtlRun r;
    // A run that does not start or takes longer than 120 seconds returns the untouched CtlRun:
    // status -1 and no output.
    if (!p.waitForFinished(120000)) {
        p.kill();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString Numbers(int n, const std::function<int(int)>& value, const QString& tail)
{
    QStringList list;
    for (int i = 0; i < n; ++i) {
        list << QString::number(value(i));
    }
    // The tail is added without a separator and must bring its own comma: three values 0, 10, 20
    // with the tail ",5" give "0,10,20,5".
    return list.join(u',') + tail;
}

QByteArray ExampleDefaultsFile()
{
    return QByteArray("5740def02") + QByteArray::fromHex("0000"
                                                         "E803"
                                                         "F401"
                                                         "0200"
                                                         "004B0000"
                                                         "0000"
                                                         "6900"
                                                         "0000"
                                                         "401F"
                                                         "7017");
}

QList<QPair<int, int>> TableRows(const QString& path, const QString& table)
{
    QList<QPair<int, int>> rows;
    SqlDatabase db;
    if (!db.open(path, true)) {
        return rows;
    }
    const QtSqlConnection qConnection(db.path());
    // Declared after the connection so that it is destroyed first: Qt wants no query left on a
    // connection when it is removed.
    QSqlQuery q(qConnection.database());
    q.exec(QStringLiteral("select adr, value from %1 order by adr").arg(table));
    while (q.next()) {
        rows.append({q.value(0).toInt(), q.value(1).toInt()});
    }
    return rows;
}

bool SwapPointFields(const QString& path, const QString& table)
{
    SqlDatabase db;
    if (!db.open(path)) {
        return false;
    }
    const QtSqlConnection qConnection(db.path());
    QSqlQuery q(qConnection.database());
    // The chain stops at the first statement that fails, so the original table is dropped only
    // once its rows have been copied.
    return q.exec(QStringLiteral("CREATE TABLE swapped (Value SMALLINT, Adr SMALLINT)")) &&
           q.exec(QStringLiteral("INSERT INTO swapped (Value, Adr) SELECT Value, Adr FROM %1 "
                                 "ORDER BY rowid")
                      .arg(table)) &&
           q.exec(QStringLiteral("DROP TABLE %1").arg(table)) &&
           q.exec(QStringLiteral("ALTER TABLE swapped RENAME TO %1").arg(table));
}

QStringList TableFields(const QString& path, const QString& table)
{
    QStringList fields;
    SqlDatabase db;
    if (!db.open(path, true)) {
        return fields;
    }
    const QtSqlConnection qConnection(db.path());
    QSqlQuery q(qConnection.database());
    q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    while (q.next()) {
        // Column 1 of table_info holds the field's name; column 0 is its position.
        fields << q.value(1).toString();
    }
    return fields;
}

bool CatchesInterrupt(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            // The mask is hexadecimal, with signal n at bit n - 1. SIGINT is 2, so the bit tested
            // is 0x2: a mask of 4002 has it, 4000 does not.
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ULL << (SIGINT - 1))) != 0;
        }
    }
    return false;
}
