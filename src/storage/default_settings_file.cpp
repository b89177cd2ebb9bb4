// SPDX-License-Identifier: MIT
#include "storage/default_settings_file.h"

#include "core/dialogs.h"
#include "core/hint_line.h"
#include "storage/safe_file.h"
#include "storage/special_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Keeps the main window's placement, the port, the baud rate and the editor's placement in a small
// binary file between runs. The file has a marker and then bare little-endian fields with no tags
// or lengths, so EncodeDefaults and DecodeDefaults must name the same fields in the same order. On
// load, the bytes are decoded over a copy of the current AppState and copied back only when the
// marker is good. On save, the state is encoded, the tail of a longer old file is added and the
// whole is handed to WriteFileSafely.
class Writer
{
public:
    void i16(std::int16_t v)
    {
        std::array<char, 2> b{};
        // The byte order is fixed here whatever the host uses: 0x0102 is stored as 02 01.
        qToLittleEndian(v, b.data());
        m_bytes.append(b.data(), 2);
    }
    void i32(std::int32_t v)
    {
        std::array<char, 4> b{};
        qToLittleEndian(v, b.data());
        m_bytes.append(b.data(), 4);
    }
    QByteArray& bytes() { return m_bytes; }

private:
    // Starts out holding the marker without its terminating NUL, so the first field lands at
    // offset 9.
    QByteArray m_bytes{kDefaultsMarker, kDefaultsMarkerSize};
};

class Reader
{
public:
    explicit Reader(const QByteArray& bytes) : m_bytes(bytes) {}
    // Takes the next field, or returns false and leaves both the field and the position alone when
    // too few bytes remain.
    template <typename T> bool take(T& field)
    {
        if (m_pos + static_cast<qsizetype>(sizeof(T)) > m_bytes.size()) {
            return false;
        }
        field = qFromLittleEndian<T>(m_bytes.constData() + m_pos);
        m_pos += static_cast<qsizetype>(sizeof(T));
        return true;
    }

private:
    // Only a reference: the byte array must outlive the reader.
    const QByteArray& m_bytes;
    // Starts behind the marker without looking at it, so the caller checks the marker first.
    qsizetype m_pos = kDefaultsMarkerSize;
};

void ShowLoadMessage()
{
    Dialogs().message(kDefaultsLoadText, kDefaultsLoadTitle, MessageButtons::Ok);
}
} // namespace

// The sizes add up to kDefaultsFileSize: 9 for the marker, 6 for the main window, 2 for the port,
// 4 for the rate and 10 for the editor make 31. A field added here changes that sum and needs its
// counterpart in DecodeDefaults.
QByteArray EncodeDefaults(const StoredDefaults& values)
{
    Writer w;
    w.i16(values.main.state);
    w.i16(values.main.left);
    w.i16(values.main.top);
    w.i16(values.port);
    w.i32(values.baud);
    w.i16(values.editor.state);
    w.i16(values.editor.left);
    w.i16(values.editor.top);
    w.i16(values.editor.width);
    w.i16(values.editor.height);
    return w.bytes();
}

DecodedDefaults DecodeDefaults(const QByteArray& bytes, StoredDefaults& values)
{
    DecodedDefaults result;
    result.markerOk = bytes.size() >= kDefaultsMarkerSize &&
                      bytes.left(kDefaultsMarkerSize) == QByteArray(kDefaultsMarker);
    if (!result.markerOk) {
        return result;
    }
    Reader r(bytes);
    // Port and rate go through locals, so that a value out of range never reaches the caller's
    // struct.
    std::int16_t port = values.port;
    std::int32_t baud = values.baud;
    // The chain stops at the first field that does not fit. With 19 bytes the port is read
    // (offsets 15 and 16) but the rate needs 21, so reading ends; going on would take the rate's
    // first two bytes for the editor's state.
    result.complete =
        r.take(values.main.state) && r.take(values.main.left) && r.take(values.main.top) &&
        r.take(port) && r.take(baud) && r.take(values.editor.state) && r.take(values.editor.left) &&
        r.take(values.editor.top) && r.take(values.editor.width) && r.take(values.editor.height);
    // A port the setup offers and a rate the instrument offers; anything else keeps the
    // value there was.
    if (port >= kFirstSearchPort && port <= kLastSearchPort) {
        values.port = port;
    }
    if (std::ranges::find(kFallbackBaudRates, baud) != kFallbackBaudRates.end()) {
        values.baud = baud;
    }
    return result;
}

QString DefaultSettingsPath()
{
    // A folder set in the state wins and is used without a check for writability.
    QString folder = App().DefaultsFolder;
    if (folder.isEmpty()) {
        folder = QCoreApplication::applicationDirPath();
        if (!QFileInfo(folder).isWritable()) {
            folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
            QDir().mkpath(folder);
        }
    }
    return QDir(folder).filePath(QString::fromLatin1(kDefaultsFileName));
}

QByteArray ReadDefaultsBytes(const QString& path, bool create, QString& reason)
{
    // A FIFO would hold the start up until a writer came, a device hand over what it likes:
    // only a regular file is read, and only its first 31 bytes, however long it is.
    const int fd = OpenRegularFile(path, create ? O_RDWR | O_CREAT : O_RDONLY, reason);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // AutoCloseHandle passes the descriptor to the QFile only when open() succeeds; after a
        // failure it is still ours to close.
        if (fd >= 0) {
            ::close(fd);
        }
        return {};
    }
    return file.read(kDefaultsFileSize);
}

bool ReadDefaultSettingsFile()
{
    const QString path = DefaultSettingsPath();
    QString reason;
    const QByteArray bytes = ReadDefaultsBytes(path, true, reason); // a missing file is made empty
    if (!reason.isEmpty()) {
        ShowHint(QStringLiteral("%1: %2; not used").arg(QDir::toNativeSeparators(path), reason));
        ShowLoadMessage();
        return false;
    }

    AppState& app = App();
    // Seeded with the current state, so a field the file lacks is written back unchanged.
    StoredDefaults values{app.MainPlacement, app.PortNumber, app.BaudRate, app.EditorPlacement};
    const DecodedDefaults decoded = DecodeDefaults(bytes, values);
    // A file just created is empty and ends here too: no reason is given, but the marker is
    // missing.
    if (!decoded.markerOk) {
        ShowLoadMessage();
        return false;
    }
    app.MainPlacement = values.main;
    app.PortNumber = values.port;
    app.BaudRate = values.baud;
    app.EditorPlacement = values.editor;
    // A short file still counts as loaded: the fields it had are applied, and the message tells
    // that some were missing.
    if (!decoded.complete) {
        ShowLoadMessage();
    }
    return true;
}

void WriteDefaultSettingsFile()
{
    const QString path = DefaultSettingsPath();
    const SaveTarget target = ResolveSaveTarget(path);
    QFile old(target.path);
    // The old file is opened only when it exists and is regular; in the other cases there is
    // nothing to keep from it, and that alone does not stop the save.
    const bool readable = !target.exists || !target.regular || old.open(QIODevice::ReadOnly);
    // A FIFO or a device is not ours to write into: it would hold the end up.
    const QString notRegular = target.regular ? QString() : NotRegularReason(target.path);
    if (!target.refusal.isEmpty() || !readable || !notRegular.isEmpty()) {
        QString text = QStringLiteral("Can not open the default settings file\n%1")
                           .arg(QDir::toNativeSeparators(path));
        if (!notRegular.isEmpty()) {
            text += QStringLiteral("\n(") + notRegular + u')';
        }
        Dialogs().message(text, kDefaultsSaveTitle, MessageButtons::Ok);
        return;
    }
    const AppState& app = App();
    QByteArray bytes =
        EncodeDefaults({app.MainPlacement, app.PortNumber, app.BaudRate, app.EditorPlacement});
    if (old.isOpen()) {
        // The new file holds what a write in place would leave: the bytes of an older,
        // longer file after ours stay.
        bytes += old.readAll().mid(bytes.size());
        old.close();
    }
    QString error;
    if (!WriteFileSafely(path, bytes, error)) {
        Dialogs().message(kDefaultsSaveErrorText, kDefaultsSaveTitle, MessageButtons::Ok);
    }
}
