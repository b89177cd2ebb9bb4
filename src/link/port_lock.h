// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

// Who holds a serial device: the lock file a program (the window, tg5740ctl, a terminal
// program) left for it while it has it open, where that program still runs.
struct PortLock
{
    QString path;    // the lock file, "/var/lock/LCK..ttyUSB0"
    qint64 pid = 0;  // the process it names
    QString program; // that process's name, where the system tells it
};
std::optional<PortLock> PortLockHolder(const QString& device);
