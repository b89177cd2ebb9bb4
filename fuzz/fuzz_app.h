// SPDX-License-Identifier: MIT
#pragma once

#include "core/dialogs.h"
#include "doubles/scripted_dialogs.h"

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// The application and the scripted dialogs, made on the first call for the life of the
// process, and the temporary folder the inputs are written to.
inline QString FuzzFolder(const char* programName)
{
    static int argc = 1;
    static QByteArray name(programName);
    static char* argv[] = {name.data(), nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    static QTemporaryDir* dir = new QTemporaryDir;
    static const bool installed = [] {
        InstallDialogs(std::make_unique<ScriptedDialogs>());
        return true;
    }();
    static_cast<void>(app);
    static_cast<void>(installed);
    return dir->path();
}
