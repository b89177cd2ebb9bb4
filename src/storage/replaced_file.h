// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

struct sqlite3;

// What a save does to the file it renames another over. A database keeps its unfinished
// writes in companions beside it ("NAME-journal", "NAME-wal", "NAME-shm"), found by name:
// left there, the engine would play the old file's journal into the new file. So before
// the rename the old file is recovered from a journal a killed writer left, taken out of
// WAL mode and locked against every other connection; the companions are then gone, and no
// writer can make new ones until the rename is done (the engine refuses to start a journal
// for a file whose name has moved on).
class ReplacedFileHold
{
public:
    ReplacedFileHold() = default;
    ~ReplacedFileHold(); // lets the old file go
    ReplacedFileHold(const ReplacedFileHold&) = delete;
    ReplacedFileHold& operator=(const ReplacedFileHold&) = delete;

    // Holds the file at `path` (the end of its links), or what is left beside it when it is
    // no database. False with `reason` when another program keeps it locked beyond the
    // time-out or it could not be recovered.
    bool acquire(const QString& path, QString& reason);

private:
    void release();
    sqlite3* m_db = nullptr;
};
