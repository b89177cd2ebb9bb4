// SPDX-License-Identifier: MIT
#pragma once

#include "storage/sqlite_handle.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

// The small database engine the settings and construction files rest on: SQLite files
// through the sqlite3 C API, one connection each. Table and field names come from the
// program; values are always bound.

enum class FieldType
{
    Boolean,
    Byte,
    Integer,
    Double
}; // BOOLEAN, TINYINT, SMALLINT, DOUBLE

struct FieldDef
{
    QString name;
    FieldType type;
};

struct TableDef
{
    QString name;
    QList<FieldDef> fields;
};

QString DeclaredType(FieldType type);

// Why an existing file could not be opened as a database.
enum class OpenProblem
{
    None,
    NotADatabase,  // missing, not a regular file, or not a database of the engine's
    Locked,        // another program held it beyond the time-out
    NotReadable,   // the system refused to read it (permission, a read error)
    NeedsRecovery, // a killed writer left its journal, and the file may not be written here
};
// What the problem is, for a message after the file's name ("locked by another program").
QString OpenProblemText(OpenProblem problem, const QString& systemReason);

class SqlDatabase
{
public:
    SqlDatabase();
    ~SqlDatabase();
    SqlDatabase(const SqlDatabase&) = delete;
    SqlDatabase& operator=(const SqlDatabase&) = delete;

    // A new, empty database file; fails when the path exists. Until closed it has no
    // rollback journal and is not synced: the file is to be discarded on failure, and a
    // later connection commits and syncs it before anybody else sees it.
    bool create(const QString& path);
    // The same in an empty file made for it (a held temporary file).
    bool createInEmptyFile(const QString& path);
    // An existing database; fails on a missing file or one that is not a database. A file a
    // killed writer left its journal beside is first recovered, as the engine does on a
    // read-write open, where this program may write it; read-only otherwise.
    bool open(const QString& path, bool readOnly = false);
    // Why the last open failed; None after one that worked.
    OpenProblem openProblem() const { return m_problem; }
    QString openProblemText() const { return OpenProblemText(m_problem, m_problemReason); }
    void close();
    bool isOpen() const { return m_open; }
    QString path() const { return m_path; }

    // For a file nobody else sees until it is complete and renamed into place: no rollback
    // journal (a failure discards the whole file), still synced to disk at each commit.
    bool setPrivateFile();

    bool createTable(const TableDef& table);
    bool hasTable(const QString& name) const; // any letter case
    bool beginTransaction();
    bool commit();
    void rollback();

    // Runs SQL text of the program's own (no values in it); false on any error.
    bool exec(const char* sql);
    bool exec(const QString& sql);
    // The connection, for statements of its own; null when closed.
    sqlite3* handle() const { return m_handle; }
    // Changes when another connection, of this program or any other, committed to the file
    // since the last call; the same after this connection's own commits. Nothing when closed.
    std::optional<std::int64_t> dataVersion() const;
    // Which connection this is: a new number for each open.
    std::uint64_t serial() const { return m_serial; }

private:
    bool connect(const QString& path, bool readOnly);
    bool initialize();
    // The engine's result of the first read of the open file.
    int probe();
    void fail(OpenProblem problem, const QString& reason = {});

    sqlite3* m_handle = nullptr;
    std::uint64_t m_serial = 0;
    OpenProblem m_problem = OpenProblem::None;
    QString m_problemReason;
    QString m_path;
    bool m_open = false;
};

// The rows of one query on one table ("select * from T [where ...] [order by ...]"), moved
// through in order, with updates written to the file at once. Read-only (snapshot) or
// updatable (dynaset); an editor can keep one open and refresh it. A forward-only one reads
// each row from the file as it moves there and keeps none: for reading a table once.
class Recordset
{
public:
    enum class Mode
    {
        Snapshot,
        Dynaset,
        ForwardOnly // read-only; moveFirst starts again; no edits and no findFirst
    };

    Recordset(SqlDatabase& database, const QString& sql, Mode mode);
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    bool isOpen() const { return m_open; }
    // The table is there but the engine could not read all its rows (a damaged file): the
    // recordset is not open, and none of the rows read before the error are kept. A
    // forward-only one stays open; it fails when a move finds the damage, after the rows
    // before it were seen.
    bool failed() const { return m_failed; }
    QString table() const { return m_table; }
    QStringList fieldNames() const { return m_fields; }
    bool hasField(const QString& name) const { return column(name) >= 0; }
    // The position of a field among fieldNames(), any letter case; -1 when there is none.
    int fieldIndex(const QString& name) const { return column(name); }

    // Forward-only: the rows reached so far.
    int recordCount() const;
    void moveFirst();
    void moveNext();
    bool eof() const;
    int position() const { return m_pos; }
    QVariant value(const QString& field) const; // null when out of rows or unknown
    QVariant value(int field) const;            // by fieldIndex(), for loops over many rows
    // A field of any row read (not forward-only), the current one left as it is.
    QVariant valueAt(int row, int field) const
    {
        return m_cursor || row < 0 || row >= recordCount() || field < 0 ||
                       static_cast<std::size_t>(field) >= m_width
                   ? QVariant()
                   : m_values[rowStart(row) + static_cast<std::size_t>(field)];
    }
    // A field of any row read as QVariant::toDouble() reads it, without copying the value or
    // Qt's conversion for the numbers nearly every point row holds.
    double numberAt(int row, int field) const;
    // The field when it holds a whole number, without making a QVariant: the quick way
    // through many rows. Nothing for any other value; value() then tells what it is.
    std::optional<qlonglong> integer(int field) const;

    // Writing (dynaset only): addNew or edit, set values, then update.
    void addNew();
    void edit();
    bool setValue(const QString& field, const QVariant& value);
    bool update();
    // The current row's one field written, the others left as the file holds them: what
    // edit, setValue and update do for a single field, at a fraction of the cost.
    bool updateField(int field, const QVariant& value);
    bool deleteCurrent();
    // The rows of these rowids take these values, as written to the file by others means
    // (an undo through the same connection); false, and nothing changed, where a rowid is
    // not among the rows or a row has not a value for every field.
    bool replaceRows(const std::vector<std::pair<qint64, QVariantList>>& rows);
    // Adds many rows at once, each with a value for every field in order; the same as
    // addNew, setValue and update for each row, at a fraction of the cost.
    bool addRows(const std::vector<QVariantList>& rows);
    // The same for rows given one after another in one list, a value for every field each.
    bool addRows(std::vector<QVariant> values);

    // The first row whose field holds that whole number becomes current; noMatch() tells
    // when none does.
    bool findFirst(int field, qlonglong value);
    bool noMatch() const { return m_noMatch; }

    // Runs the query again, as after another writer changed the file.
    bool requery();

private:
    int column(const QString& name) const;
    std::size_t rowStart(int row) const { return static_cast<std::size_t>(row) * m_width; }

    SqlDatabase& m_db;
    QString m_sql;
    Mode m_mode;
    QString m_table;
    QString m_tail; // where and order clauses
    bool m_open = false;
    bool m_failed = false;
    QStringList m_fields;
    std::vector<qint64> m_rowIds;
    // The rows' values one after another, m_width to a row: one allocation for thousands
    // of rows instead of a list each.
    std::vector<QVariant> m_values;
    std::size_t m_width = 0;
    std::unique_ptr<sqlite3_stmt, SqliteStatementDeleter> m_cursor; // forward-only
    bool m_cursorEnd = true;
    void step();
    int m_pos = 0;
    bool m_noMatch = false;

    enum class Editing
    {
        None,
        Adding,
        Editing
    };
    Editing m_editing = Editing::None;
    QVariantList m_buffer;
    std::unique_ptr<sqlite3_stmt, SqliteStatementDeleter> m_insert; // prepared once
    std::unique_ptr<sqlite3_stmt, SqliteStatementDeleter> m_update;
    std::unique_ptr<sqlite3_stmt, SqliteStatementDeleter> m_updateField; // of m_updateColumn
    int m_updateColumn = -1;
    // First row of each value of one column, so that finding a row among thousands (a
    // paste looks up every address) does not scan them all.
    mutable int m_indexColumn = -1;
    mutable std::unordered_map<qlonglong, int> m_index;
    void dropIndex() const { m_indexColumn = -1; }
};
