// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// tg5740ctl-full, which runs the subcommands that need the network and sound-file libraries:
// beside the running program (the build folder, a copy with its helper), else in the
// installed folder. Empty when neither holds it.
QString FullToolPath();

// Runs tg5740ctl-full in place of this process with the same arguments (argv[0] too, so its
// messages and help name the tool as it was called). `defaultsFolder` is where this program
// looks for 5740.def, which the helper then reads too. Returns only when it could not, with
// the error printed: the exit status.
int HandOverToFullTool(char** argv, const QString& defaultsFolder);

// The folder tg5740ctl-full takes 5740.def from when tg5740ctl handed over; empty otherwise.
// Read once, and not passed on further.
QString HandedOverDefaultsFolder();
