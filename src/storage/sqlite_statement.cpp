// SPDX-License-Identifier: MIT
#include "storage/sqlite_statement.h"

namespace sqlite_statement {
// Compiles SQL into statements that finalize themselves and carries values between QVariant and
// SQLite in both directions. Text for Prepare is put together with Quoted, which wraps a name in
// double quotes and doubles those inside it, so a"b becomes "a""b". Bind fills the numbered
// parameters of a prepared statement, counted from 1, and ColumnValue reads columns, counted from
// 0, of the row last stepped to. Failure shows as an empty Statement or a false return, which the
// caller must check before stepping.
QString Quoted(const QString& identifier)
{
    QString escaped = identifier;
    escaped.replace(u'"', QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

Statement Prepare(sqlite3* db, const QString& sql)
{
    if (!db) {
        return {};
    }
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &statement,
                           nullptr) != SQLITE_OK) {
        // SQLite leaves the pointer null when compiling fails, and finalizing null does nothing.
        sqlite3_finalize(statement);
        return {};
    }
    return Statement(statement);
}

// Binds as the files were always written, so that a row stores the same types as before.
bool Bind(sqlite3_stmt* statement, int position, const QVariant& value)
{
    // The values of point rows first, without Qt's conversions.
    if (value.metaType() == QMetaType::fromType<int>() && !value.isNull()) {
        return sqlite3_bind_int(statement, position, *static_cast<const int*>(value.constData())) ==
               SQLITE_OK;
    }
    int rc = SQLITE_OK;
    if (value.isNull()) {
        rc = sqlite3_bind_null(statement, position);
    } else {
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::Bool:
            rc = sqlite3_bind_int(statement, position, value.toInt());
            break;
        // An unsigned value such as 4294967295 does not fit an int, so it shares the 64-bit
        // binding.
        case QMetaType::UInt:
        case QMetaType::LongLong:
            rc = sqlite3_bind_int64(statement, position, value.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(statement, position, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // SQLite makes its own copy here, because `bytes` is gone at the end of this block,
            // before the statement is stepped.
            rc = sqlite3_bind_blob(statement, position, bytes.constData(),
                                   static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QString text = value.toString();
            // The length is counted in bytes, not characters: three UTF-16 units are passed as 6.
            rc = sqlite3_bind_text16(statement, position, text.utf16(),
                                     static_cast<int>(text.size() * sizeof(QChar)),
                                     SQLITE_TRANSIENT);
            break;
        }
        }
    }
    return rc == SQLITE_OK;
}

QVariant ColumnValue(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qlonglong>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, column));
        return QByteArray(data, sqlite3_column_bytes(statement, column));
    }
    default: {
        const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement, column));
        // The byte count is asked for after the text, once SQLite has converted it to UTF-16; 6
        // bytes give 3 units.
        return QString::fromUtf16(text, sqlite3_column_bytes16(statement, column) / 2);
    }
    }
}
} // namespace sqlite_statement

void SqliteStatementDeleter::operator()(sqlite3_stmt* statement) const
{
    sqlite3_finalize(statement);
}
