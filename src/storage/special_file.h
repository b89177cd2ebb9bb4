// SPDX-License-Identifier: MIT
#pragma once

#include "core/app_state.h"

#include <QByteArray>
#include <QString>

#include <chrono>

// Files that are not regular files. A FIFO's open waits for a program at its other end,
// and a terminal or a pipe may hold a read or a write up for as long as it likes. Here no
// open blocks: one that waits for the other end gives up after a bounded time, and every
// wait ends early when the stop check (Ctrl+C in tg5740ctl) says so.

// Whether a command takes FIFOs and devices (the CLI, as a shell's redirection does) or
// regular files only (the window, whose user cannot end a wait on one).
enum class SpecialFiles
{
    Refused,
    Waited
};

// What ends a wait early; nothing by default. Called between short waits, so it may only
// look at a flag.
using FileWaitStop = bool (*)();
void SetFileWaitStop(FileWaitStop stop);

// Why `path` is not read or written here ("a FIFO, not a regular file"); empty for a
// regular file or one not there yet.
QString NotRegularReason(const QString& path);

// Opens a regular file with the open(2) `flags` (O_CREAT makes a missing one) without
// waiting on anything else: the descriptor, or -1 with `reason` for a FIFO, a device or a
// folder, or where the system refused.
int OpenRegularFile(const QString& path, int flags, QString& reason);

// Reads a file to its end, at most `limit` + 1 bytes (more than `limit` tells the caller it
// is too large). Without `special` allowed, only a regular file. False with `reason` where
// it could not be read, where a FIFO found no writer within `wait`, and where the stop check
// ended the wait ("stopped").
bool ReadFileBounded(const QString& path, qint64 limit, SpecialFiles special, QByteArray& bytes,
                     QString& reason, std::chrono::milliseconds wait = kOtherEndWait);

// Writes all of `bytes` into a FIFO or a device. False with `reason` where a FIFO found no
// reader within `wait`, where the stop check ended a wait ("stopped"), and for a regular
// file (those are replaced, never written into).
bool WriteIntoSpecialFile(const QString& path, const QByteArray& bytes, QString& reason,
                          std::chrono::milliseconds wait = kOtherEndWait);
