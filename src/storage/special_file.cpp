// SPDX-License-Identifier: MIT
#include "storage/special_file.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
// How long one wait lasts before the stop check runs again.
constexpr std::chrono::milliseconds kWaitSlice{50};
constexpr std::size_t kReadPieceBytes = 1 << 16;

FileWaitStop g_stop = nullptr;

bool StopAsked()
{
    return g_stop != nullptr && g_stop();
}

QString SystemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString KindReason(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return QStringLiteral("a folder, not a file");
    }
    if (S_ISFIFO(mode)) {
        return QStringLiteral("a FIFO, not a regular file");
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return QStringLiteral("a device, not a regular file");
    }
    if (S_ISSOCK(mode)) {
        return QStringLiteral("a socket, not a regular file");
    }
    return QStringLiteral("not a regular file");
}

QString WaitedText(std::chrono::milliseconds wait)
{
    return QString::number(std::chrono::duration<double>(wait).count());
}

// Closes the descriptor however the function it belongs to ends.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    // The close, whose failure may be the first word of a failed write.
    bool close()
    {
        const int fd = std::exchange(m_fd, -1);
        return ::close(fd) == 0 || errno == EINTR;
    }

private:
    int m_fd;
};

// One slice of a wait for `events`; true when the descriptor reports something.
bool ReadyWithinSlice(int fd, short events)
{
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, static_cast<int>(kWaitSlice.count())) > 0;
}

int OpenNonBlocking(const QByteArray& native, int flags)
{
    int fd = -1;
    do {
        fd = ::open(native.constData(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}
} // namespace

void SetFileWaitStop(FileWaitStop stop)
{
    g_stop = stop;
}

QString NotRegularReason(const QString& path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode)) {
        return {};
    }
    return KindReason(st.st_mode);
}

int OpenRegularFile(const QString& path, int flags, QString& reason)
{
    // Looked at before the open: opening a device may do something of its own (a serial
    // line's modem lines, a tape's rewind).
    reason = NotRegularReason(path);
    if (!reason.isEmpty()) {
        return -1;
    }
    // Without blocking, should a FIFO have taken the file's place meanwhile.
    Descriptor fd(OpenNonBlocking(QFile::encodeName(path), flags));
    if (fd.get() < 0) {
        reason = SystemReason();
        return -1;
    }
    struct stat st
    {
    };
    if (::fstat(fd.get(), &st) != 0) {
        reason = SystemReason();
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = KindReason(st.st_mode);
        return -1;
    }
    const int status = ::fcntl(fd.get(), F_GETFL);
    if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
        reason = SystemReason();
        return -1;
    }
    return fd.release();
}

bool ReadFileBounded(const QString& path, qint64 limit, SpecialFiles special, QByteArray& bytes,
                     QString& reason, std::chrono::milliseconds wait)
{
    bytes.clear();
    Descriptor fd(special == SpecialFiles::Refused
                      ? OpenRegularFile(path, O_RDONLY, reason)
                      : OpenNonBlocking(QFile::encodeName(path), O_RDONLY));
    if (fd.get() < 0) {
        if (reason.isEmpty()) {
            reason = SystemReason();
        }
        return false;
    }
    struct stat st
    {
    };
    if (::fstat(fd.get(), &st) != 0) {
        reason = SystemReason();
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        reason = KindReason(st.st_mode);
        return false;
    }
    // Only a FIFO has an other end that may not be there yet: until a writer opens it, a
    // read finds no data and no writer, as at the end of a file.
    bool writerSeen = !S_ISFIFO(st.st_mode);
    const auto started = std::chrono::steady_clock::now();
    std::array<char, kReadPieceBytes> piece{};
    while (bytes.size() <= limit) {
        if (StopAsked()) {
            reason = QStringLiteral("stopped");
            return false;
        }
        const auto wanted = static_cast<std::size_t>(
            std::min<qint64>(static_cast<qint64>(piece.size()), limit + 1 - bytes.size()));
        const ssize_t n = ::read(fd.get(), piece.data(), wanted);
        if (n > 0) {
            bytes.append(piece.data(), n);
            writerSeen = true;
        } else if (n == 0 && writerSeen) {
            break;
        } else if (n == 0) {
            if (std::chrono::steady_clock::now() - started >= wait) {
                reason = QStringLiteral("no program opened the FIFO for writing within %1 s")
                             .arg(WaitedText(wait));
                return false;
            }
            // Ready once a writer came, also when it left again without a word.
            writerSeen = ReadyWithinSlice(fd.get(), POLLIN);
        } else if (errno == EAGAIN) {
            writerSeen = true; // there is one; it has not written yet
            ReadyWithinSlice(fd.get(), POLLIN);
        } else if (errno != EINTR) {
            reason = SystemReason();
            return false;
        }
    }
    return true;
}

bool WriteIntoSpecialFile(const QString& path, const QByteArray& bytes, QString& reason,
                          std::chrono::milliseconds wait)
{
    const QByteArray native = QFile::encodeName(path);
    const auto started = std::chrono::steady_clock::now();
    int opened = -1;
    while (opened < 0) {
        if (StopAsked()) {
            reason = QStringLiteral("stopped");
            return false;
        }
        opened = OpenNonBlocking(native, O_WRONLY);
        // A FIFO without a reader refuses a writer that will not wait.
        if (opened < 0 && errno != ENXIO) {
            reason = SystemReason();
            return false;
        }
        if (opened < 0 && std::chrono::steady_clock::now() - started >= wait) {
            reason = QStringLiteral("no program opened the FIFO for reading within %1 s")
                         .arg(WaitedText(wait));
            return false;
        }
        if (opened < 0) {
            ::poll(nullptr, 0, static_cast<int>(kWaitSlice.count()));
        }
    }
    Descriptor fd(opened);
    struct stat st
    {
    };
    if (::fstat(fd.get(), &st) != 0) {
        reason = SystemReason();
        return false;
    }
    if (S_ISREG(st.st_mode)) {
        reason = QStringLiteral("the file changed while it was saved");
        return false;
    }
    qsizetype written = 0;
    while (written < bytes.size()) {
        if (StopAsked()) {
            reason = QStringLiteral("stopped");
            return false;
        }
        const ssize_t n = ::write(fd.get(), bytes.constData() + written,
                                  static_cast<std::size_t>(bytes.size() - written));
        if (n > 0) {
            written += n;
        } else if (n < 0 && errno == EAGAIN) {
            ReadyWithinSlice(fd.get(), POLLOUT);
        } else if (n == 0 || errno != EINTR) {
            reason = n == 0 ? QStringLiteral("nothing could be written") : SystemReason();
            return false;
        }
    }
    if (!fd.close()) {
        reason = SystemReason();
        return false;
    }
    return true;
}
