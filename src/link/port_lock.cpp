// SPDX-License-Identifier: MIT
#include "link/port_lock.h"

#include <QDir>
#include <QFile>

#include <array>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/types.h>
#endif

namespace {
// A lock file's first line is the process id, whether written by Qt or in the UUCP form.
constexpr qint64 kLockHeadBytes = 64;

bool ProcessRuns(qint64 pid)
{
#ifdef Q_OS_UNIX
    // EPERM: it runs, under another user.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
#else
    Q_UNUSED(pid);
    return false;
#endif
}

QString ProgramName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromLocal8Bit(comm.readLine(kLockHeadBytes)).trimmed();
}
} // namespace

std::optional<PortLock> PortLockHolder(const QString& device)
{
#ifdef Q_OS_UNIX
    // The name as serial libraries lock it: "ttyUSB0" for /dev/ttyUSB0, slashes as "_".
    QString name = device;
    if (name.startsWith(QStringLiteral("/dev/"))) {
        name = name.mid(5);
    }
    name.replace(u'/', u'_');
    const std::array<QString, 5> folders{QStringLiteral("/var/lock"), QStringLiteral("/etc/locks"),
                                         QStringLiteral("/var/spool/locks"),
                                         QStringLiteral("/var/spool/uucp"), QDir::tempPath()};
    for (const QString& folder : folders) {
        QFile f(folder + QStringLiteral("/LCK..") + name);
        if (!f.open(QIODevice::ReadOnly)) {
            continue;
        }
        bool ok = false;
        const qint64 pid =
            QString::fromLatin1(f.readLine(kLockHeadBytes)).trimmed().toLongLong(&ok);
        if (ok && ProcessRuns(pid)) {
            return PortLock{f.fileName(), pid, ProgramName(pid)};
        }
    }
#else
    Q_UNUSED(device);
#endif
    return std::nullopt;
}
