// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// What --help prints above the options: the commands.
QString CtlDescription();
// What it prints below them: every name `set` takes with its values, examples of each
// command, and the exit statuses.
QString CtlHelpEpilogue();
// The examples alone, one command line each, comments after "  # ".
QStringList CtlExamples();
