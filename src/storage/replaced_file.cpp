// SPDX-License-Identifier: MIT
#include "storage/replaced_file.h"

#include "core/app_state.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <array>

namespace {
// The engine's companions of a database file, by the suffix of their names.
constexpr std::array<const char*, 3> kCompanions{"-journal", "-wal", "-shm"};

void RemoveCompanions(const QString& path)
{
    for (const char* suffix : kCompanions) {
        QFile::remove(path + QLatin1String(suffix));
    }
}

// A file that is not empty and does not start as a database does, with nothing beside it
// that the engine keeps: no connection can have a write of its under way, nothing is to be
// recovered or removed, and the engine need not be started for it (most of a short save of
// a CSV file).
bool PlainFileAlone(const QString& path)
{
    static constexpr char kHeader[] = "SQLite format 3"; // with its NUL: 16 bytes
    for (const char* suffix : kCompanions) {
        if (QFileInfo::exists(path + QLatin1String(suffix))) {
            return false;
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray head = file.read(sizeof kHeader);
    return !head.isEmpty() && head != QByteArray(kHeader, sizeof kHeader);
}

QString Locked()
{
    return QStringLiteral("locked by another program");
}

// The single text value a statement gives; empty on a failure, `rc` telling which.
QString Single(sqlite3* db, const char* sql, int& rc)
{
    sqlite3_stmt* statement = nullptr;
    rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    QString value;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            value =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(statement);
    return value;
}
} // namespace

ReplacedFileHold::~ReplacedFileHold()
{
    release();
}

void ReplacedFileHold::release()
{
    if (m_db != nullptr) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

bool ReplacedFileHold::acquire(const QString& path, QString& reason)
{
    release();
    const QDeadlineTimer deadline(kDatabaseBusyTimeout);
    const QByteArray native = QFile::encodeName(path);
    // Another save may rename its file over this one while this waits: then the file now
    // there is the one to hold.
    for (;;) {
        if (!QFileInfo::exists(path)) {
            // Companions of a database that is gone have nothing to go back to.
            RemoveCompanions(path);
            return true;
        }
        if (PlainFileAlone(path)) {
            return true;
        }
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                            nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db);
            if (QFileInfo::exists(path)) {
                // Not even readable: no connection of the engine's can be using it.
                RemoveCompanions(path);
                return true;
            }
            continue; // gone meanwhile
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        // The first read rolls back a journal a killed writer left; the mode's change ends
        // WAL mode, writing the WAL into the file and removing it.
        int rc = SQLITE_OK;
        const QString mode = Single(db, "PRAGMA journal_mode = DELETE", rc);
        if (rc == SQLITE_OK && mode.compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0) {
            rc = SQLITE_BUSY; // another connection keeps it in WAL mode
        }
        if (rc == SQLITE_OK) {
            rc = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        }
        int moved = 0;
        if (rc == SQLITE_OK &&
            sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
            moved != 0) {
            sqlite3_close_v2(db);
            if (deadline.hasExpired()) {
                reason = Locked();
                return false;
            }
            continue;
        }
        const int primary = rc & 0xff;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
            sqlite3_close_v2(db);
            reason = Locked();
            return false;
        }
        if (rc != SQLITE_OK) {
            // No database (or one too damaged to read its first page): nothing of the
            // engine's can be in the middle of a write to it.
            sqlite3_close_v2(db);
            RemoveCompanions(path);
            return true;
        }
        // Locked against every other connection: whatever is left beside it (a journal kept
        // by a writer in another journal mode) belongs to no write in progress.
        RemoveCompanions(path);
        m_db = db;
        return true;
    }
}
