// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

class ConsoleView;
class QCommandLineParser;
struct CtlOptions;
struct ServeOptionSet;

// The subcommands on the libraries only tg5740ctl-full links: `serve` (Qt Network,
// HttpServer, WebSockets) and `memory import`/`memory export` (libsndfile, libsamplerate).
struct FullCommands
{
    QString (*serveHelp)();
    int (*runServe)(const QStringList& args, const QCommandLineParser& parser,
                    const ServeOptionSet& options, bool quiet);
    int (*runMemoryImport)(const QStringList& args, const CtlOptions& options, ConsoleView& view);
    int (*runMemoryExport)(const QStringList& args, const CtlOptions& options, ConsoleView& view);
};

// The whole of tg5740ctl: parses, dispatches, returns the exit status. Without `full`
// (tg5740ctl itself) the subcommands above are handed to tg5740ctl-full, the same command
// line run there.
int CtlMain(int argc, char** argv, const FullCommands* full);
