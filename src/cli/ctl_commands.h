// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <csignal>
#include <optional>

class ConsoleView;
class QObject;

// The exit statuses of tg5740ctl.
enum CtlStatus
{
    kOk = 0,
    kUsage = 1,
    kLink = 2,
    kFile = 3,
    kChanged = 4,  // sent, with values changed by the instrument's rules
    kStopped = 130 // Ctrl+C, as shells count it
};

// Ctrl+C, as the signal handler notes it. The event loop's watch acts on it; a command that
// waits outside that loop (on standard input) looks at it itself.
extern volatile std::sig_atomic_t g_interrupted;

// What the options beside the command ask of it.
struct CtlOptions
{
    bool quiet = false;            // no progress, no warnings
    bool json = false;             // print JSON; set: the state from a JSON document
    std::optional<QString> save;   // read: also store the state in this settings file
    std::optional<QString> output; // memory read: the CSV file, "-" for standard output
    bool partial = false;          // set FILE: send a file some fields of which are unreadable
    bool strict = false;           // set: send nothing when a rule would change a value
    bool pad = false;              // memory send: a CSV's missing addresses are sent as 0

    // memory generate: the formula instead of a shape, and whether to send at once
    std::optional<QString> formula;
    bool send = false;

    // memory import: the channel or column, the resampling and the scaling, as given;
    // memory export: a WAV's rate
    std::optional<QString> channel;
    std::optional<QString> resample;
    std::optional<QString> scale;
    std::optional<QString> rate;
};

// A usage error on stderr, pointing at --help.
int Usage(const QString& text);
// The port and rate stored by the window, when there are any; a 5740.def that is no regular
// file is warned of (unless `quiet`) and not used.
void LoadStoredPort(bool quiet);
// The hints of the rules and of a stopped transfer become warnings on stderr; those of a
// settings file's read wait until the file is known to be usable.
void ForwardHintsAsWarnings(QObject* context, bool quiet);

// The subcommands. `args` is the command with its arguments, its name first; each returns
// the exit status.
int RunIdentify(const QStringList& args, const CtlOptions& options);
int RunRead(const QStringList& args, const CtlOptions& options);
int RunSet(const QStringList& args, const CtlOptions& options);
int RunMemory(const QStringList& args, const CtlOptions& options, ConsoleView& view);
