// SPDX-License-Identifier: MIT
#include "storage/database.h"

#include "storage/sqlite_statement.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

#include <sqlite3.h>

#include <atomic>

namespace {
const QString kDriver = QStringLiteral("QSQLITE");

QString NextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("tg5740-db-%1").arg(++counter);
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

SqlDatabase::SqlDatabase() : m_connection(NextConnectionName())
{
}

SqlDatabase::~SqlDatabase()
{
    close();
}

bool SqlDatabase::connect(const QString& path, bool readOnly)
{
    close();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(kDriver, m_connection);
        db.setDatabaseName(path);
        if (readOnly) {
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        }
        if (!db.open()) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connection);
            return false;
        }
    }
    m_path = path;
    m_open = true;
    return true;
}

bool SqlDatabase::create(const QString& path)
{
    if (QFileInfo::exists(path)) {
        return false;
    }
    if (!connect(path, false)) {
        return false;
    }
    // SQLite writes the file lazily; make it a database now. A file made just now has
    // nothing to roll back to and nobody reads it yet: no journal and no sync until it is
    // closed; the first commit of a later connection syncs all of it.
    QSqlQuery query(connection());
    if (!query.exec(QStringLiteral("PRAGMA journal_mode = OFF")) ||
        !query.exec(QStringLiteral("PRAGMA synchronous = OFF")) ||
        !query.exec(QStringLiteral("PRAGMA user_version = 0"))) {
        close();
        return false;
    }
    return true;
}

bool SqlDatabase::open(const QString& path, bool readOnly)
{
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    if (!connect(path, readOnly)) {
        return false;
    }
    // A file that is not a database opens, and fails at its first read.
    bool readable = false;
    {
        const Statement probe =
            Prepare(handle(), QStringLiteral("SELECT count(*) FROM sqlite_master"));
        readable = probe && sqlite3_step(probe.get()) == SQLITE_ROW;
    }
    if (!readable) {
        close();
        return false;
    }
    return true;
}

void SqlDatabase::close()
{
    if (!m_open) {
        return;
    }
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    m_open = false;
}

QSqlDatabase SqlDatabase::connection() const
{
    return QSqlDatabase::database(m_connection, false);
}

sqlite3* SqlDatabase::handle() const
{
    if (!m_open) {
        return nullptr;
    }
    const QVariant h = connection().driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) {
        return nullptr;
    }
    return *static_cast<sqlite3* const*>(h.constData());
}

bool SqlDatabase::setPrivateFile()
{
    QSqlQuery query(connection());
    return query.exec(QStringLiteral("PRAGMA journal_mode = OFF"));
}

bool SqlDatabase::createTable(const TableDef& table)
{
    QStringList columns;
    for (const FieldDef& f : table.fields) {
        columns << Quoted(f.name) + u' ' + DeclaredType(f.type);
    }
    QSqlQuery query(connection());
    return query.exec(QStringLiteral("CREATE TABLE %1 (%2)")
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
    return connection().transaction();
}
bool SqlDatabase::commit()
{
    return connection().commit();
}
void SqlDatabase::rollback()
{
    connection().rollback();
}
