// SPDX-License-Identifier: MIT
// tg5740ctl loads neither the network libraries nor libsndfile: the few subcommands that
// use them run in tg5740ctl-full, which this program becomes for them.
#include "cli/ctl_hand_over.h"

#include "cli/console.h"
#include "cli/ctl_commands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {
// Finds the helper program and replaces the running process with it, passing the defaults folder
// along in an environment variable. One side sets the variable just before the exec, the other
// reads and removes it after its start. As the process stays the same, the helper keeps its
// standard streams, and its exit status is the one the calling shell sees.
constexpr char kFullToolName[] = "tg5740ctl-full";
// The environment variable that tells tg5740ctl-full where tg5740ctl looked for 5740.def.
constexpr char kDefaultsFolderVariable[] = "TG5740CTL_DEFAULTS_FOLDER";

bool IsProgram(const QString& path)
{
    // Folders usually carry the executable bit as well, so that bit alone would not do.
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}
} // namespace

QString FullToolPath()
{
    const QString name = QString::fromLatin1(kFullToolName);
    // applicationDirPath needs a QCoreApplication, so one has to exist before this is called.
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    if (IsProgram(beside)) {
        return beside;
    }
    const QString installed = QDir(QStringLiteral(TG5740_LIBEXEC_DIR)).filePath(name);
    if (IsProgram(installed)) {
        return installed;
    }
    return {};
}

int HandOverToFullTool(char** argv, const QString& defaultsFolder)
{
    const QString path = FullToolPath();
    if (path.isEmpty()) {
        PrintError(QStringLiteral("this command needs %1, which is neither beside %2 nor in %3 "
                                  "(is the package installed whole?)")
                       .arg(QString::fromLatin1(kFullToolName),
                            QCoreApplication::applicationDirPath(),
                            QStringLiteral(TG5740_LIBEXEC_DIR)));
        return kFile;
    }
    ::setenv(kDefaultsFolderVariable, QFile::encodeName(defaultsFolder).constData(), 1);
    // Held in a variable because execv needs the bytes to stay alive for the length of the call.
    const QByteArray program = QFile::encodeName(path);
    ::execv(program.constData(), argv);
    // Reached only when the exec failed. errno is saved first, since unsetenv and the text
    // conversions may change it.
    const int error = errno;
    ::unsetenv(kDefaultsFolderVariable);
    PrintError(path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
    return kFile;
}

QString HandedOverDefaultsFolder()
{
    const char* folder = std::getenv(kDefaultsFolderVariable);
    // Copied before the variable is removed, as the pointer from getenv need not stay valid after
    // that.
    QString result = folder != nullptr ? QFile::decodeName(folder) : QString();
    ::unsetenv(kDefaultsFolderVariable);
    return result;
}
