// SPDX-License-Identifier: MIT
#pragma once

// The steps the subcommands of tg5740ctl share: the connection, what they print, the
// settings files they read and the errors of replies that cannot be used.

#include "commands/queries.h"
#include "core/app_state.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Connects as the window's "Set" does; whether the instrument answered.
bool Connect();
// Hands the instrument back (RM0) when connected, and closes the port.
void Disconnect();

// All of it, or false with errno set: a full disk or a closed pipe is not a success.
bool WriteStandardOutput(const QByteArray& bytes);
// What a command prints as its result; kFile, with the system's reason, when it did not
// get out (`read --json > a.json` on a full disk is no saved state).
int PrintResult(const QByteArray& bytes);
// The program's state as `read` prints it, or as JSON.
int PrintState(bool json);
// Each line as a warning on stderr, unless `quiet`.
void PrintWarnings(const QStringList& lines, bool quiet);

// A reply that must not become a made-up state: the query it answered and what came; kLink.
int UnreadableReplyError(const QString& query, const QString& reply, const QString& what);
int UnreadableReplyError(const UnreadableReply& r);

// What a command takes from a settings file; without it nothing is sent.
enum class FilePart
{
    Settings,
    Arb4,
    Arb16
};
// Reads a settings file into the program's state; false after the error was printed. The
// file's hints go into `hints` (they are shown once the file is known to be usable).
// `partial`: a settings record some fields of which could not be read is taken (those
// fields keep their defaults) instead of being refused. `stored` gets the settings as the
// file holds them, before the limits.
bool LoadSettingsFile(const QString& path, FilePart needed, QStringList& hints,
                      bool partial = false, InstrumentSettings* stored = nullptr);

// The instrument's whole state into the record, asked twice when a sweep turned up; the
// first reply that could not be read, if any.
std::optional<UnreadableReply> ReadWholeState();
// Reads the instrument's state and disconnects: kLink where the link was lost, the error of
// an unreadable reply where there was one, else kOk.
int ReadAllAndDisconnect();
