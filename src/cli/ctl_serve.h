// SPDX-License-Identifier: MIT
#pragma once

#include "cli/ctl_serve_options.h"

#include <QString>
#include <QStringList>

class QCommandLineParser;

// The help of `serve`: its options and the SCPI headers, from the header table.
QString ServeHelp();

// Runs the server until SIGTERM or Ctrl+C; the exit status.
int RunServe(const QStringList& args, const QCommandLineParser& parser,
             const ServeOptionSet& options, bool quiet);
