// SPDX-License-Identifier: MIT
// The settings-file reader on whatever bytes a file may hold.
#include "core/app_state.h"
#include "doubles/scripted_dialogs.h"
#include "fuzz_app.h"
#include "program_files.h"
#include "storage/settings_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

// Writes the input to a file in the temporary folder and runs the settings reader on it from a
// reset application state; the outcome is dropped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString folder = FuzzFolder("fuzz_settings_file");
    const QString path = QDir(folder).filePath(QStringLiteral("input.set"));
    {
        // The block's end closes the file, so that all bytes are written out before the reader
        // opens it.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) {
            return 0;
        }
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    ResetAppState();
    App().SettingsFileName = path;
    static_cast<void>(ReadProgramSettings());
    QFile::remove(path);
    return 0;
}
