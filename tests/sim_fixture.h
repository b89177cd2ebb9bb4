// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// One virtual instrument on a pseudo-terminal, reachable as ComN through TG5740_PORT<N>.
class SimFixture
{
public:
    SimFixture() = default;
    ~SimFixture();
    SimFixture(const SimFixture&) = delete;
    SimFixture& operator=(const SimFixture&) = delete;

    // Starts the instrument with extra options and points port N at it.
    bool start(int portNumber, const QStringList& options = {});
    void stop();
    // Kills it without letting it clean up, as a pulled adapter would vanish.
    void kill();

    QString linkPath() const;
    QString logPath() const;

    struct Entry
    {
        QString settings; // "19200,N,8,2"
        QString line;     // as received, control characters as \xNN
    };
    QList<Entry> entries() const;
    QStringList lines() const;
    void clearLog() const;

    // Lets every line sent so far reach the log: asks "ID?" through the program's own port
    // (whatever the connection state says), restores the link state, and returns the
    // lines before that query.
    QStringList syncedLines() const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
};

// "5740.def" as the program writes it with the defaults, the main window at left 1000 and
// top 500 twips.
QByteArray ExampleDefaultsFile();

// The rows of a point table as SQLite itself reads them: address, value, by address.
QList<QPair<int, int>> TableRows(const QString& path, const QString& table);
// Rebuilds a point table with its fields as (Value, Adr), its rows in their stored order,
// as another program may write it.
bool SwapPointFields(const QString& path, const QString& table);
// The table's field names in their order.
QStringList TableFields(const QString& path, const QString& table);

// Installs ScriptedDialogs for the life of a test and gives access to it.
class ScriptedDialogs;
ScriptedDialogs& InstallScriptedDialogs();

// A fresh program state without a window: the state and the hint line reset, no view but
// a cleared recording stand-in, and the scripted dialogs installed.
ScriptedDialogs& ResetHeadless();

// What a run of tg5740ctl gave: its exit code (-1 where it crashed or did not end in time)
// and its output.
struct CtlRun
{
    int status = -1;
    QString out;
    QString err;
};
// Gives a tg5740ctl process `home` as its home and configuration folder, so that no stored
// port from elsewhere counts.
void UseCtlHome(QProcess& process, const QString& home);
// Runs tg5740ctl on `device` with `args`, `home` as in UseCtlHome.
CtlRun RunCtl(const QString& home, const QString& device, const QStringList& args);

// Whether the process catches SIGINT yet, as the kernel tells: a Ctrl+C sent before that
// would end it the default way, not the program's.
bool CatchesInterrupt(qint64 pid);

// "10,20,...": n numbers from a function of the index.
QString Numbers(int n, const std::function<int(int)>& value, const QString& tail = {});
