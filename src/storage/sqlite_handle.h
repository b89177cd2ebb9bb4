// SPDX-License-Identifier: MIT
#pragma once

// The SQLite connection and its statements, without SQLite's header.
struct sqlite3;
struct sqlite3_stmt;

struct SqliteStatementDeleter
{
    void operator()(sqlite3_stmt* statement) const;
};
