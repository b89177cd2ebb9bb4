// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Saving a file so that a failure never destroys what was there. The new content goes to a
// hidden temporary file beside the file and is renamed over it only once every byte is on
// the disk. A link is followed: the file it points to is replaced and the
// link stays a link. The replaced file keeps its mode (and its owner and group, as far as
// the user may give them). A file the user may not write is refused, not replaced. A
// target that is not a regular file (a device, a FIFO) is written into, never replaced.

// Where a save of a path goes.
struct SaveTarget
{
    QString path;        // a file: the end of a chain of links; a device or FIFO: as given
    bool exists = false; // something is there
    bool regular = true; // a regular file, or nothing there yet
    QString refusal;     // why the file may not be written; empty when it may
};
SaveTarget ResolveSaveTarget(const QString& path);

// A name for a new temporary file beside `target` (the file is not made): ".NAME.<hex>.tmp",
// or for a long name its head and a digest of the whole, so that it fits the system's limit
// on a name whatever the target's length.
QString TemporaryPathBeside(const QString& target);
// Removes what saves of `target` that never finished left behind (a program killed in the
// middle of a save): the hidden temporary files of that one name that no save holds.
void RemoveStaleTemporaries(const QString& target);
// Puts a complete temporary file (made by TemporaryPathBeside(target)) in place of
// `target`, a path from ResolveSaveTarget: it takes the old file's mode and is renamed
// over it, the old file held as replaced_file.h tells. False with `reason` when it could
// not be.
bool ReplaceWithTemporary(const QString& temporary, const QString& target, QString& reason);

// A temporary file beside a target, made empty and held by this program from the moment it
// exists until it is put in place or removed: another program's RemoveStaleTemporaries
// leaves it alone meanwhile, however many programs save the same name at once.
class HeldTemporary
{
public:
    HeldTemporary();
    ~HeldTemporary(); // removes the file unless it was put in place
    HeldTemporary(const HeldTemporary&) = delete;
    HeldTemporary& operator=(const HeldTemporary&) = delete;

    // Makes a new one beside `target`; false with `reason`.
    bool create(const QString& target, QString& reason);
    bool isOpen() const { return m_file.isOpen(); }
    QString path() const { return m_file.fileName(); }
    // Open for writing, unbuffered.
    QFile& file() { return m_file; }
    // Writes what reached it to the disk.
    bool sync(QString& reason);
    // ReplaceWithTemporary, then lets it go.
    bool replace(const QString& target, QString& reason);
    void remove();

private:
    QFile m_file;
};

// The whole save of `bytes` to `path`. False with `error` ("PATH: reason") when anything
// failed: then a regular file that was there is as it was, and no temporary file is left.
bool WriteFileSafely(const QString& path, const QByteArray& bytes, QString& error);

// A write beyond the file-size limit is to fail like a full disk, not to end the program:
// called at the start of each program.
void IgnoreFileSizeSignal();
