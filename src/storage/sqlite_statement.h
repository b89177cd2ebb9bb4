// SPDX-License-Identifier: MIT
#pragma once

#include "storage/sqlite_handle.h"

#include <QString>
#include <QVariant>

#include <memory>

#include <sqlite3.h>

// Statements on a database's SQLite connection, shared by the database and its recordsets.
// Values are bound and read as they always were (Qt's SQLite driver wrote the files before,
// and other programs may write them so): an int as an integer, a bool as 0 or 1, a string as
// text, a byte array as a blob, a null as NULL.
namespace sqlite_statement {
// Finalized on every path, so that the connection closes.
using Statement = std::unique_ptr<sqlite3_stmt, SqliteStatementDeleter>;

// An empty statement when the handle is missing or the text does not compile.
Statement Prepare(sqlite3* db, const QString& sql);
bool Bind(sqlite3_stmt* statement, int position, const QVariant& value);
// A column of the current row: an integer as qlonglong, a real, text, a blob, NULL as a null
// string.
QVariant ColumnValue(sqlite3_stmt* statement, int column);
// A table or field name quoted for SQL text.
QString Quoted(const QString& identifier);
} // namespace sqlite_statement
