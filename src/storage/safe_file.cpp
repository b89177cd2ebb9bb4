// SPDX-License-Identifier: MIT
#include "storage/safe_file.h"

#include "storage/special_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <csignal>
#include <filesystem>
#include <system_error>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <io.h>
#endif

namespace {
namespace fs = std::filesystem;

// As many links in a row as the system itself follows before it gives up.
constexpr int kMaxLinkHops = 40;
// Names for a temporary file tried before the save gives up (another file took the name).
constexpr int kTemporaryAttempts = 3;

fs::path FsPath(const QString& path)
{
    return fs::path(path.toStdU16String());
}

QString FromFsPath(const fs::path& path)
{
    return QString::fromStdU16String(path.u16string());
}

QString Message(const std::error_code& error)
{
    return QString::fromLocal8Bit(error.message());
}

// Writes all of `bytes`: a write that takes only part of them is followed by another for
// the rest, until the system refuses one.
bool WriteAll(QFile& file, const QByteArray& bytes, QString& reason)
{
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0) {
            reason = file.errorString();
            return false;
        }
        written += n;
    }
    return true;
}

// A rename after a crash must not bring in a file whose bytes never reached the disk.
bool SyncToDisk(QFile& file, QString& reason)
{
#if defined(Q_OS_UNIX)
    if (::fsync(file.handle()) != 0) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
#elif defined(Q_OS_WIN)
    if (::_commit(file.handle()) != 0) {
        reason = QStringLiteral("the file could not be written to the disk");
        return false;
    }
#else
    Q_UNUSED(file);
    Q_UNUSED(reason);
#endif
    return true;
}

// Closes the file; the system may report a failed write only here.
bool CloseChecked(QFile& file, QString& reason)
{
    file.close();
    if (file.error() != QFileDevice::NoError) {
        reason = file.errorString();
        return false;
    }
    return true;
}

// A device or a FIFO: written into, as a shell's redirection does; a FIFO without a reader
// is not waited on for ever.
bool WriteInto(const QString& path, const QByteArray& bytes, QString& reason)
{
    return WriteIntoSpecialFile(path, bytes, reason);
}

bool ReplaceRegular(const QString& target, const QByteArray& bytes, QString& reason)
{
    RemoveStaleTemporaries(target);
    QFile file;
    for (int attempt = 0; attempt < kTemporaryAttempts && !file.isOpen(); ++attempt) {
        file.setFileName(TemporaryPathBeside(target));
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered);
    }
    if (!file.isOpen()) {
        reason = file.errorString();
        return false;
    }
    bool ok = WriteAll(file, bytes, reason) && SyncToDisk(file, reason);
    QString closing;
    const bool closed = CloseChecked(file, closing);
    if (ok && !closed) {
        reason = closing;
        ok = false;
    }
    ok = ok && ReplaceWithTemporary(file.fileName(), target, reason);
    if (!ok) {
        QFile::remove(file.fileName());
    }
    return ok;
}
} // namespace

SaveTarget ResolveSaveTarget(const QString& path)
{
    SaveTarget target;
    target.path = path;
    std::error_code error;
    // What the system finds through every link: a device or a FIFO is written into by its
    // name, since a link like /dev/stdout may lead to something that has no path at all.
    const fs::file_status status = fs::status(FsPath(path), error);
    target.exists = fs::exists(status);
    if (target.exists && fs::is_directory(status)) {
        target.refusal = QStringLiteral("that is a folder");
        return target;
    }
    if (target.exists && !fs::is_regular_file(status)) {
        target.regular = false;
        if (!QFileInfo(path).isWritable()) {
            target.refusal = QStringLiteral("the file is write-protected");
        }
        return target;
    }
    // A regular file or none yet: the file at the end of the links is the one replaced.
    fs::path p = FsPath(path);
    int hops = 0;
    while (fs::is_symlink(fs::symlink_status(p, error))) {
        if (++hops > kMaxLinkHops) {
            target.refusal = QStringLiteral("too many links in a row");
            return target;
        }
        const fs::path next = fs::read_symlink(p, error);
        if (error) {
            target.refusal = Message(error);
            return target;
        }
        // A relative link counts from the folder the link is in.
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    target.path = FromFsPath(p);
    if (target.exists && !QFileInfo(target.path).isWritable()) {
        target.refusal = QStringLiteral("the file is write-protected");
    }
    return target;
}

QString TemporaryPathBeside(const QString& target)
{
    const QFileInfo info(target);
    return info.dir().filePath(QStringLiteral(".%1.%2.tmp")
                                   .arg(info.fileName())
                                   .arg(QRandomGenerator::global()->generate64(), 0, 16));
}

void RemoveStaleTemporaries(const QString& target)
{
    const QFileInfo info(target);
    // The database engine may have left its journal beside an unfinished settings file.
    const QRegularExpression leftover(QStringLiteral("^\\.%1\\.[0-9a-f]{1,16}\\.tmp(-journal)?$")
                                          .arg(QRegularExpression::escape(info.fileName())));
    QDir folder = info.dir();
    const QStringList names =
        folder.entryList({QStringLiteral(".*.tmp"), QStringLiteral(".*.tmp-journal")},
                         QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (leftover.match(name).hasMatch()) {
            folder.remove(name);
        }
    }
}

bool ReplaceWithTemporary(const QString& temporary, const QString& target, QString& reason)
{
#if defined(Q_OS_UNIX)
    struct stat old
    {
    };
    const QByteArray native = QFile::encodeName(temporary);
    if (::stat(QFile::encodeName(target).constData(), &old) == 0) {
        // Owner and group as far as the user may give them (root saving a user's file
        // leaves it the user's); the mode after that, since a change of owner clears
        // set-id bits.
        if (::chown(native.constData(), old.st_uid, old.st_gid) != 0) {
            [[maybe_unused]] const int ignored =
                ::chown(native.constData(), static_cast<uid_t>(-1), old.st_gid);
        }
        if (::chmod(native.constData(), old.st_mode & 07777) != 0) {
            reason = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
    }
#else
    if (QFileInfo::exists(target) &&
        !QFile::setPermissions(temporary, QFile::permissions(target))) {
        reason = QStringLiteral("the file's permissions could not be kept");
        return false;
    }
#endif
    std::error_code error;
    fs::rename(FsPath(temporary), FsPath(target), error);
    if (error) {
        reason = Message(error);
        return false;
    }
    return true;
}

bool WriteFileSafely(const QString& path, const QByteArray& bytes, QString& error)
{
    const SaveTarget target = ResolveSaveTarget(path);
    QString reason = target.refusal;
    const bool ok = reason.isEmpty() && (target.regular ? ReplaceRegular(target.path, bytes, reason)
                                                        : WriteInto(target.path, bytes, reason));
    if (!ok) {
        error = path + QStringLiteral(": ") + reason;
    }
    return ok;
}

void IgnoreFileSizeSignal()
{
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}
