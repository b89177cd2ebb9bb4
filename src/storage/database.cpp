// SPDX-License-Identifier: MIT
#include "storage/database.h"

#include "core/app_state.h"
#include "storage/sqlite_statement.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// The reason the system gives for not reading the file; empty when it may. Asked only after
// the engine failed: closing a descriptor of a file ends every lock this process holds on it.
QString UnreadableReason(const QString& path)
{
#if defined(Q_OS_UNIX)
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    ::close(fd);
    return {};
#else
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString() : file.errorString();
#endif
}

// The file and its folder, which the engine's journal goes into and out of.
bool MayWrite(const QString& path)
{
#if defined(Q_OS_UNIX)
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0 &&
           ::access(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), W_OK) == 0;
#else
    return QFileInfo(path).isWritable() && QFileInfo(QFileInfo(path).absolutePath()).isWritable();
#endif
}

// Rolls back the journal a killed writer left, as any read-write open of the engine's does.
int Recover(const QString& path)
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, static_cast<int>(kDatabaseBusyTimeout.count()));
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            rc = sqlite3_extended_errcode(db);
        }
    }
    sqlite3_close_v2(db);
    return rc;
}

} // namespace

using namespace sqlite_statement;

QString DeclaredType(FieldType type)
{
    switch (type) {
    case FieldType::Boolean:
        return QStringLiteral("BOOLEAN");
    case FieldType::Byte:
        return QStringLiteral("TINYINT");
    case FieldType::Integer:
        return QStringLiteral("SMALLINT");
    case FieldType::Double:
        return QStringLiteral("DOUBLE");
    }
    return QStringLiteral("DOUBLE");
}

QString OpenProblemText(OpenProblem problem, const QString& systemReason)
{
    switch (problem) {
    case OpenProblem::None:
        return {};
    case OpenProblem::NotADatabase:
        return QStringLiteral("not a database");
    case OpenProblem::Locked:
        return QStringLiteral("locked by another program");
    case OpenProblem::NotReadable:
        return QStringLiteral("not readable (%1)").arg(systemReason);
    case OpenProblem::NeedsRecovery:
        return QStringLiteral(
            "needs recovery (a write to it was cut off, and it may not be written here)");
    }
    return {};
}

SqlDatabase::SqlDatabase() = default;

SqlDatabase::~SqlDatabase()
{
    close();
}

bool SqlDatabase::connect(const QString& path, bool readOnly)
{
    close();
    const int flags =
        (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
        SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return false;
    }
    // A read waits for a writer of the file this long, then fails as busy.
    sqlite3_busy_timeout(db, static_cast<int>(kDatabaseBusyTimeout.count()));
    sqlite3_extended_result_codes(db, 1);
    static std::atomic<std::uint64_t> connections{0};
    m_handle = db;
    m_serial = ++connections;
    m_path = path;
    m_open = true;
    return true;
}

bool SqlDatabase::create(const QString& path)
{
    if (QFileInfo::exists(path)) {
        return false;
    }
    return connect(path, false) && initialize();
}

bool SqlDatabase::createInEmptyFile(const QString& path)
{
    const QFileInfo file(path);
    return file.isFile() && file.size() == 0 && connect(path, false) && initialize();
}

bool SqlDatabase::initialize()
{
    // SQLite writes the file lazily; make it a database now. A file made just now has
    // nothing to roll back to and nobody reads it yet: no journal and no sync until it is
    // closed; the first commit of a later connection syncs all of it.
    if (!exec("PRAGMA journal_mode = OFF") || !exec("PRAGMA synchronous = OFF") ||
        !exec("PRAGMA user_version = 0")) {
        close();
        return false;
    }
    return true;
}

int SqlDatabase::probe()
{
    // A file that is not a database opens, and fails at its first read.
    const Statement probe = Prepare(handle(), QStringLiteral("SELECT count(*) FROM sqlite_master"));
    if (probe && sqlite3_step(probe.get()) == SQLITE_ROW) {
        return SQLITE_OK;
    }
    const int rc = sqlite3_extended_errcode(handle());
    return rc == SQLITE_OK ? SQLITE_ERROR : rc;
}

void SqlDatabase::fail(OpenProblem problem, const QString& reason)
{
    close();
    m_problem = problem;
    m_problemReason = reason;
}

bool SqlDatabase::open(const QString& path, bool readOnly)
{
    m_problem = OpenProblem::None;
    m_problemReason.clear();
    if (!QFileInfo(path).isFile()) {
        fail(OpenProblem::NotADatabase);
        return false;
    }
    if (!connect(path, readOnly)) {
        const QString why = UnreadableReason(path);
        fail(why.isEmpty() ? OpenProblem::NotADatabase : OpenProblem::NotReadable, why);
        return false;
    }
    int rc = probe();
    if (rc == SQLITE_READONLY_ROLLBACK) {
        // A read-only connection may not roll the journal back. Where the program may write
        // the file, a read-write one does that first, as any other program's would.
        close();
        if (!MayWrite(path)) {
            fail(OpenProblem::NeedsRecovery);
            return false;
        }
        rc = Recover(path);
        const int primary = rc & 0xff;
        if (rc == SQLITE_OK) {
            rc = connect(path, readOnly) ? probe() : SQLITE_CANTOPEN;
        } else if (primary != SQLITE_BUSY && primary != SQLITE_LOCKED) {
            fail(OpenProblem::NeedsRecovery);
            return false;
        }
    }
    switch (rc & 0xff) {
    case SQLITE_OK:
        return true;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        fail(OpenProblem::Locked);
        return false;
    case SQLITE_READONLY:
        fail(OpenProblem::NeedsRecovery);
        return false;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM: {
        const QString why = UnreadableReason(path);
        fail(OpenProblem::NotReadable, why.isEmpty() ? QString::fromUtf8(sqlite3_errstr(rc)) : why);
        return false;
    }
    default:
        fail(OpenProblem::NotADatabase);
        return false;
    }
}

void SqlDatabase::close()
{
    if (!m_open) {
        return;
    }
    // A statement still unfinalized keeps the connection until it goes; it holds no lock.
    sqlite3_close_v2(m_handle);
    m_handle = nullptr;
    m_open = false;
}

bool SqlDatabase::exec(const char* sql)
{
    return m_handle != nullptr &&
           sqlite3_exec(m_handle, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool SqlDatabase::exec(const QString& sql)
{
    return exec(sql.toUtf8().constData());
}

bool SqlDatabase::setPrivateFile()
{
    return exec("PRAGMA journal_mode = OFF");
}

bool SqlDatabase::createTable(const TableDef& table)
{
    QStringList columns;
    for (const FieldDef& f : table.fields) {
        columns << Quoted(f.name) + u' ' + DeclaredType(f.type);
    }
    return exec(QStringLiteral("CREATE TABLE %1 (%2)")
                    .arg(Quoted(table.name), columns.join(QStringLiteral(", "))));
}

bool SqlDatabase::hasTable(const QString& name) const
{
    const Statement query =
        Prepare(handle(),
                QStringLiteral(
                    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)"));
    return query && Bind(query.get(), 1, name) && sqlite3_step(query.get()) == SQLITE_ROW;
}

bool SqlDatabase::beginTransaction()
{
    return exec("BEGIN");
}
bool SqlDatabase::commit()
{
    return exec("COMMIT");
}
void SqlDatabase::rollback()
{
    exec("ROLLBACK");
}

std::optional<std::int64_t> SqlDatabase::dataVersion() const
{
    const Statement query = Prepare(m_handle, QStringLiteral("PRAGMA data_version"));
    if (!query || sqlite3_step(query.get()) != SQLITE_ROW) {
        return std::nullopt;
    }
    return sqlite3_column_int64(query.get(), 0);
}
