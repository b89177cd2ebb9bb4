// SPDX-License-Identifier: MIT
#include "storage/safe_file.h"

#include "storage/replaced_file.h"
#include "storage/special_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringView>

#include <csignal>
#include <filesystem>
#include <system_error>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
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
// A target's name up to this many bytes is part of its temporaries' names as it is:
// ".NAME." and the longest tail leave room for the engine's "-journal" within the 255
// bytes the systems allow in a name.
constexpr qsizetype kWholeNameBytes = 200;
// Of a longer name, the head and a digest of the whole: longer than any whole name
// above, so that the two kinds never share a stem.
constexpr qsizetype kNameHeadBytes = 210;
constexpr qsizetype kNameDigestDigits = 8;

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

// A device or a FIFO: written into, as a shell's redirection does; a FIFO without a reader
// is not waited on for ever.
bool WriteInto(const QString& path, const QByteArray& bytes, QString& reason)
{
    return WriteIntoSpecialFile(path, bytes, reason);
}

bool ReplaceRegular(const QString& target, const QByteArray& bytes, QString& reason)
{
    RemoveStaleTemporaries(target);
    HeldTemporary temporary;
    return temporary.create(target, reason) && WriteAll(temporary.file(), bytes, reason) &&
           temporary.sync(reason) && temporary.replace(target, reason);
}

// The part of a temporary's name that tells whose it is.
QString TemporaryStem(const QString& fileName)
{
    const QByteArray bytes = QFile::encodeName(fileName);
    if (bytes.size() <= kWholeNameBytes) {
        return fileName;
    }
    qsizetype n = fileName.size();
    while (n > 0 && QFile::encodeName(fileName.left(n)).size() > kNameHeadBytes) {
        --n;
    }
    if (n > 0 && fileName.at(n - 1).isHighSurrogate()) {
        --n;
    }
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    return fileName.left(n) + u'~' + QString::fromLatin1(digest.left(kNameDigestDigits));
}

#if defined(Q_OS_UNIX)
bool SameFile(int fd, const QByteArray& path)
{
    struct stat open
    {
    };
    struct stat named
    {
    };
    return ::fstat(fd, &open) == 0 && ::lstat(path.constData(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}
#endif

// A leftover no save holds is removed; one a save holds stays.
bool RemoveUnheld(const QString& path)
{
#if defined(Q_OS_UNIX)
    const QByteArray native = QFile::encodeName(path);
    int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
        return errno == ENOENT;
    }
    bool removed = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, native)) {
        removed = ::unlink(native.constData()) == 0;
    }
    ::close(fd);
    return removed;
#else
    return QFile::remove(path);
#endif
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
                                   .arg(TemporaryStem(info.fileName()))
                                   .arg(QRandomGenerator::global()->generate64(), 0, 16));
}

namespace {
constexpr qsizetype kMaxTemporaryDigits = 16;

// Whether `name` is one TemporaryPathBeside made for a file of that stem, ".STEM.HEX.tmp",
// or the journal the database engine may have left beside it (".tmp-journal"). Plain
// comparisons: a pattern compiled for each save was a good part of a short tool run.
bool IsTemporaryOf(QStringView name, QStringView stem)
{
    if (!name.startsWith(u'.') || !name.sliced(1).startsWith(stem)) {
        return false;
    }
    QStringView rest = name.sliced(1 + stem.size());
    if (rest.endsWith(u"-journal")) {
        rest.chop(8);
    }
    if (!rest.startsWith(u'.') || !rest.endsWith(u".tmp")) {
        return false;
    }
    const QStringView digits = rest.sliced(1, std::max<qsizetype>(rest.size() - 5, 0));
    return !digits.isEmpty() && digits.size() <= kMaxTemporaryDigits &&
           std::ranges::all_of(digits, [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}
} // namespace

void RemoveStaleTemporaries(const QString& target)
{
    const QFileInfo info(target);
    const QString stem = TemporaryStem(info.fileName());
    QDir folder = info.dir();
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    QStringList journals;
    for (const QString& name : names) {
        if (!IsTemporaryOf(name, stem)) {
            continue;
        }
        if (name.endsWith(QLatin1String("-journal"))) {
            journals << name;
        } else {
            RemoveUnheld(folder.filePath(name));
        }
    }
    // A journal goes with its file: kept while a save still holds that.
    for (const QString& journal : std::as_const(journals)) {
        if (!folder.exists(journal.chopped(8))) {
            folder.remove(journal);
        }
    }
}

bool ReplaceWithTemporary(const QString& temporary, const QString& target, QString& reason)
{
    // Until the rename is done, nothing of the old file may be left for the new one.
    ReplacedFileHold old;
    if (!old.acquire(target, reason)) {
        return false;
    }
#if defined(Q_OS_UNIX)
    struct stat was
    {
    };
    const QByteArray native = QFile::encodeName(temporary);
    if (::stat(QFile::encodeName(target).constData(), &was) == 0) {
        // Owner and group as far as the user may give them (root saving a user's file
        // leaves it the user's); the mode after that, since a change of owner clears
        // set-id bits.
        if (::chown(native.constData(), was.st_uid, was.st_gid) != 0) {
            [[maybe_unused]] const int ignored =
                ::chown(native.constData(), static_cast<uid_t>(-1), was.st_gid);
        }
        if (::chmod(native.constData(), was.st_mode & 07777) != 0) {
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

HeldTemporary::HeldTemporary() = default;

HeldTemporary::~HeldTemporary()
{
    remove();
}

bool HeldTemporary::create(const QString& target, QString& reason)
{
    remove();
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        m_file.setFileName(TemporaryPathBeside(target));
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            reason = m_file.errorString();
            continue;
        }
#if defined(Q_OS_UNIX)
        // Held from here on. Another save's cleanup that came between the making and the
        // lock has removed it or is about to: then another name. A file system without
        // such locks gets the save unheld.
        const bool taken = ::flock(m_file.handle(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (taken || !SameFile(m_file.handle(), QFile::encodeName(m_file.fileName()))) {
            reason = QStringLiteral("the temporary file was taken away");
            m_file.close();
            continue;
        }
#endif
        return true;
    }
    m_file.setFileName(QString());
    return false;
}

bool HeldTemporary::sync(QString& reason)
{
    return SyncToDisk(m_file, reason);
}

bool HeldTemporary::replace(const QString& target, QString& reason)
{
    if (!m_file.isOpen()) {
        return false;
    }
#if !defined(Q_OS_UNIX)
    // There a file still open cannot be renamed; nor is it held by a lock.
    m_file.close();
#endif
    if (!ReplaceWithTemporary(m_file.fileName(), target, reason)) {
#if !defined(Q_OS_UNIX)
        QFile::remove(m_file.fileName());
        m_file.setFileName(QString());
#endif
        return false;
    }
    // Its name is the target's now: nothing left to remove.
    m_file.close();
    m_file.setFileName(QString());
    return true;
}

void HeldTemporary::remove()
{
    if (m_file.fileName().isEmpty()) {
        return;
    }
    // Removed while still held, so that no other save takes it for a leftover meanwhile.
    if (m_file.isOpen()) {
        QFile::remove(m_file.fileName());
        m_file.close();
    }
    m_file.setFileName(QString());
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
