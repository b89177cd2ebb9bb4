// SPDX-License-Identifier: MIT
#include "database.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>

#include <atomic>

namespace {
const QString kDriver = QStringLiteral("QSQLITE");

QString Quoted(const QString& identifier)
{
    QString escaped = identifier;
    escaped.replace(u'"', QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

QString NextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("tg5740-db-%1").arg(++counter);
}
} // namespace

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
    // SQLite writes the file lazily; make it a database now.
    QSqlQuery query(connection());
    if (!query.exec(QStringLiteral("PRAGMA user_version = 0"))) {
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
    QSqlQuery probe(connection());
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        probe = QSqlQuery();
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
    QSqlQuery query(connection());
    query.prepare(QStringLiteral(
        "SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)"));
    query.addBindValue(name);
    return query.exec() && query.next();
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

Recordset::Recordset(SqlDatabase& database, const QString& sql, Mode mode)
    : m_db(database), m_sql(sql), m_mode(mode)
{
    static const QRegularExpression form(
        QStringLiteral("^\\s*select\\s+\\*\\s+from\\s+(\\w+)(.*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = form.match(sql);
    if (!match.hasMatch() || !m_db.isOpen()) {
        return;
    }
    m_table = match.captured(1);
    m_tail = match.captured(2);
    requery();
}

Recordset::~Recordset() = default;

bool Recordset::requery()
{
    m_open = false;
    m_failed = false;
    m_rows.clear();
    m_rowIds.clear();
    m_fields.clear();
    m_pos = 0;
    m_editing = Editing::None;
    m_insert.reset();
    m_update.reset();
    dropIndex();
    if (!m_db.isOpen() || !m_db.hasTable(m_table)) {
        return false;
    }
    QSqlQuery query(m_db.connection());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT rowid, * FROM %1%2").arg(Quoted(m_table), m_tail))) {
        m_failed = true;
        return false;
    }
    const QSqlRecord record = query.record();
    for (int i = 1; i < record.count(); ++i) {
        m_fields << record.fieldName(i);
    }
    const int width = static_cast<int>(m_fields.size());
    while (query.next()) {
        m_rowIds.push_back(query.value(0).toLongLong());
        QVariantList row;
        row.reserve(width);
        for (int i = 1; i <= width; ++i) {
            row.append(query.value(i));
        }
        m_rows.push_back(std::move(row));
    }
    // next() also ends on an error in the middle of the table; that is no end of the rows.
    if (query.lastError().isValid()) {
        m_rows.clear();
        m_rowIds.clear();
        m_fields.clear();
        m_failed = true;
        return false;
    }
    m_open = true;
    return true;
}

int Recordset::column(const QString& name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].compare(name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

void Recordset::moveFirst()
{
    m_pos = 0;
}
void Recordset::moveNext()
{
    if (m_pos < recordCount()) {
        ++m_pos;
    }
}
bool Recordset::eof() const
{
    return m_pos >= recordCount();
}

QVariant Recordset::value(const QString& field) const
{
    const int c = column(field);
    if (c < 0) {
        return {};
    }
    if (m_editing != Editing::None) {
        return m_buffer.value(c);
    }
    if (eof()) {
        return {};
    }
    return m_rows[static_cast<std::size_t>(m_pos)].value(c);
}

void Recordset::addNew()
{
    m_editing = Editing::Adding;
    m_buffer = QVariantList(m_fields.size());
}

void Recordset::edit()
{
    if (eof()) {
        return;
    }
    m_editing = Editing::Editing;
    m_buffer = m_rows[static_cast<std::size_t>(m_pos)];
}

bool Recordset::setValue(const QString& field, const QVariant& value)
{
    const int c = column(field);
    if (c < 0 || m_editing == Editing::None || m_mode != Mode::Dynaset) {
        return false;
    }
    m_buffer[c] = value;
    return true;
}

bool Recordset::update()
{
    if (m_editing == Editing::None || m_mode != Mode::Dynaset) {
        return false;
    }
    bool ok = false;
    if (m_editing == Editing::Adding) {
        if (!m_insert) {
            QStringList names;
            QStringList marks;
            for (const QString& f : m_fields) {
                names << Quoted(f);
                marks << QStringLiteral("?");
            }
            m_insert = std::make_unique<QSqlQuery>(m_db.connection());
            m_insert->prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(Quoted(m_table), names.join(u','), marks.join(u',')));
        }
        for (int i = 0; i < m_buffer.size(); ++i) {
            m_insert->bindValue(i, m_buffer[i]);
        }
        ok = m_insert->exec();
        if (ok) {
            m_rowIds.push_back(m_insert->lastInsertId().toLongLong());
            m_rows.push_back(m_buffer);
            if (m_indexColumn >= 0) {
                bool isNumber = false;
                const qlonglong key = m_buffer.value(m_indexColumn).toLongLong(&isNumber);
                if (isNumber) {
                    m_index.try_emplace(key, recordCount() - 1);
                }
            }
        }
    } else {
        if (!m_update) {
            QStringList sets;
            for (const QString& f : m_fields) {
                sets << Quoted(f) + QStringLiteral(" = ?");
            }
            m_update = std::make_unique<QSqlQuery>(m_db.connection());
            m_update->prepare(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                                  .arg(Quoted(m_table), sets.join(QStringLiteral(", "))));
        }
        int i = 0;
        for (const QVariant& v : std::as_const(m_buffer)) {
            m_update->bindValue(i++, v);
        }
        m_update->bindValue(i, m_rowIds[static_cast<std::size_t>(m_pos)]);
        ok = m_update->exec();
        if (ok) {
            QVariantList& row = m_rows[static_cast<std::size_t>(m_pos)];
            if (m_indexColumn >= 0 && row.value(m_indexColumn) != m_buffer.value(m_indexColumn)) {
                dropIndex();
            }
            row = m_buffer;
        }
    }
    m_editing = Editing::None;
    return ok;
}

bool Recordset::addRows(const std::vector<QVariantList>& rows)
{
    constexpr std::size_t kRowsPerStatement = 256;
    if (m_mode != Mode::Dynaset || !m_open) {
        return false;
    }
    QStringList names;
    QStringList marks;
    for (const QString& f : m_fields) {
        names << Quoted(f);
        marks << QStringLiteral("?");
    }
    const QString row = u'(' + marks.join(u',') + u')';
    auto statement = [&](std::size_t count) {
        QStringList values;
        for (std::size_t i = 0; i < count; ++i) {
            values << row;
        }
        auto query = std::make_unique<QSqlQuery>(m_db.connection());
        query->prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                           .arg(Quoted(m_table), names.join(u','), values.join(u',')));
        return query;
    };
    std::unique_ptr<QSqlQuery> full;
    for (std::size_t start = 0; start < rows.size(); start += kRowsPerStatement) {
        const std::size_t count = std::min(kRowsPerStatement, rows.size() - start);
        std::unique_ptr<QSqlQuery> partial;
        if (count == kRowsPerStatement && !full) {
            full = statement(count);
        } else if (count != kRowsPerStatement) {
            partial = statement(count);
        }
        QSqlQuery& query = count == kRowsPerStatement ? *full : *partial;
        int position = 0;
        for (std::size_t r = start; r < start + count; ++r) {
            if (rows[r].size() != m_fields.size()) {
                return false;
            }
            for (const QVariant& v : rows[r]) {
                query.bindValue(position++, v);
            }
        }
        if (!query.exec()) {
            return false;
        }
        const qint64 last = query.lastInsertId().toLongLong();
        for (std::size_t r = start; r < start + count; ++r) {
            m_rowIds.push_back(last - static_cast<qint64>(start + count - 1 - r));
            m_rows.push_back(rows[r]);
        }
    }
    dropIndex();
    return true;
}

bool Recordset::deleteCurrent()
{
    if (eof() || m_mode != Mode::Dynaset) {
        return false;
    }
    QSqlQuery query(m_db.connection());
    query.prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(Quoted(m_table)));
    query.addBindValue(m_rowIds[static_cast<std::size_t>(m_pos)]);
    if (!query.exec()) {
        return false;
    }
    m_rows.erase(m_rows.begin() + m_pos);
    m_rowIds.erase(m_rowIds.begin() + m_pos);
    dropIndex();
    return true;
}

bool Recordset::findFirst(const QString& criterion)
{
    static const QRegularExpression form(QStringLiteral("^\\s*(\\w+)\\s*=\\s*(-?\\d+)\\s*$"));
    const QRegularExpressionMatch match = form.match(criterion);
    m_noMatch = true;
    if (!match.hasMatch()) {
        return false;
    }
    const int c = column(match.captured(1));
    const qlonglong wanted = match.captured(2).toLongLong();
    if (c < 0) {
        return false;
    }
    if (m_indexColumn != c) {
        m_index.clear();
        m_index.reserve(m_rows.size());
        for (int i = 0; i < recordCount(); ++i) {
            bool isNumber = false;
            const qlonglong key =
                m_rows[static_cast<std::size_t>(i)].value(c).toLongLong(&isNumber);
            if (isNumber) {
                m_index.try_emplace(key, i);
            }
        }
        m_indexColumn = c;
    }
    const auto found = m_index.find(wanted);
    if (found == m_index.end()) {
        return false;
    }
    m_pos = found->second;
    m_noMatch = false;
    return true;
}
