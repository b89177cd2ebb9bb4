// SPDX-License-Identifier: MIT
#pragma once

#include "storage/sqlite_handle.h"

#include <QString>
#include <QVariant>

#include <memory>

#include <sqlite3.h>

// Statements on the SQLite handle under a Qt connection, shared by the database and its
// recordsets. Values are bound and read as the Qt driver binds and reads them, so that a row
// stores and gives the same types whichever path wrote it.
namespace sqlite_statement {
// Finalized on every path, so that the Qt driver can close its connection.
using Statement = std::unique_ptr<sqlite3_stmt, SqliteStatementDeleter>;

// An empty statement when the handle is missing or the text does not compile.
Statement Prepare(sqlite3* db, const QString& sql);
bool Bind(sqlite3_stmt* statement, int position, const QVariant& value);
// A column of the current row as the Qt driver would give it.
QVariant ColumnValue(sqlite3_stmt* statement, int column);
// A table or field name quoted for SQL text.
QString Quoted(const QString& identifier);
} // namespace sqlite_statement
