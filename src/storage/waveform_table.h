// SPDX-License-Identifier: MIT
#pragma once

#include "storage/database.h"
#include "storage/row_recorder.h"
#include "storage/table_image.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <span>

// One row of a point table: an address and its value.
struct WaveformRow
{
    int adr = 0;
    int value = 0;
};

// The point table of the memory of either size: "ARB4" or "ARB16".
QString WaveformTableName(bool memory4k);

// Which file of a name is there now, empty where there is none: a file replaced by renaming
// a new one over it is another file, although its name is the same.
QString FileIdentity(const QString& path);

// Which state of a file a table was seen in: the connection it was read through, and the
// file's version as that connection last saw another connection's commit. The same mark
// later means nobody else wrote the file meanwhile.
struct FileMark
{
    std::uint64_t connection = 0;
    std::int64_t version = 0;
    bool operator==(const FileMark&) const = default;
};

// Everything the editor does to the point table of a settings or construction file. The
// table it works on stays open (a bound recordset in address order) while the file is the
// same one; the file-wide changes open the file for the one call. Fields are found by
// name, so a table another program wrote with Value before Adr, or with further fields,
// works as well.
class WaveformTable final
{
public:
    using ReadStatement = std::unique_ptr<sqlite3_stmt, SqliteStatementDeleter>;

    WaveformTable() = default;
    ~WaveformTable();
    WaveformTable(const WaveformTable&) = delete;
    WaveformTable& operator=(const WaveformTable&) = delete;

    // Opens the file's table of that size; a missing file or one that is not a database
    // leaves the table closed, and the path remembered for later.
    void open(const QString& path, bool memory4k);
    void close();
    // Reads the rows again; opens the file anew when it was replaced by another one of the
    // same name, or when the table of the other size is wanted.
    void refresh(bool memory4k);

    QString path() const { return m_path; }
    bool isOpen() const { return m_rows && m_rows->isOpen(); }
    // The bound rows; null while no file is open.
    Recordset* recordset() const { return m_rows.get(); }

    // The rows' addresses and values in address order, as the file holds them.
    void forEachRow(const std::function<void(const QVariant& adr, const QVariant& value)>& visit);
    // The row at the address becomes the current one.
    bool find(int adr);
    // The row at adr, else at adr - 1, else at adr + 1.
    bool findNearest(int adr);

    // One change, however many rows, in one transaction: beginWrite, the writes, then
    // commitWrite. A file replaced behind the table is opened anew first; one that is gone,
    // not writable or not a database fails.
    bool beginWrite(bool memory4k);
    // Commits when ok, else rolls back; false when nothing was kept.
    bool commitWrite(bool ok);
    // The current row's value.
    bool writeValue(int value);
    // The values of the addresses from..to, each one valueAt(address); the rows are taken
    // in order from the current one, and a row out of place is looked up. Stops at the
    // first address without a row.
    bool writeValues(int from, int to, const std::function<int(int adr)>& valueAt);
    // The row at the address takes the value; without one, a row is added.
    bool setPoint(int adr, int value);
    // The same, with the address written into a row found as well (a row of a foreign file
    // found at 10 for 10.4 then holds 10).
    bool placePoint(int adr, int value);
    bool deleteCurrent();

    // Reads a file's table without binding it; false when the file or table cannot be read
    // (a table without rows is read as well).
    static bool readRows(const QString& path, bool memory4k,
                         const std::function<void(double adr, double value)>& row);
    // The same, through the open connection when the path is the open file's and that
    // file is still the one opened: a redraw does not open the file each time.
    bool readFileRows(const QString& path, bool memory4k,
                      const std::function<void(double adr, double value)>& row) const;

    // The whole table of that size as the file holds it, every field of every row; through
    // the open connection where the path is the open file's. Nothing where it cannot be read.
    std::optional<TableImage> readImage(const QString& path, bool memory4k) const;

    // The mark of the open file where `path` is it, still the file opened, and the table of
    // that size the one bound; nothing otherwise, or while a write is under way.
    std::optional<FileMark> mark(const QString& path, bool memory4k) const;
    // From now until takeChange(), the rows this table's writes change are recorded; without
    // `oldValues`, what they were is taken from the table given to takeChange().
    void recordChanges(bool oldValues = true);
    // The rows written since recordChanges(), as they were and became; nothing where a write
    // failed, the file was opened anew, or the engine cannot tell. `before` is the whole table
    // as it was at recordChanges(), where known.
    std::optional<RowChange> takeChange(const TableImage* before = nullptr);

    // An undo's or redo's rows in one transaction: checks that the rows of the change are as
    // `expected` holds them, then writes them as `target` holds them. Through the open
    // connection where `path` is the open file and that size the bound table (the bound
    // rows follow, without reading the table); through a connection of its own otherwise.
    RestoreOutcome restoreRows(const QString& path, bool memory4k, const TableImage& expected,
                               const TableImage& target);

    // File-wide changes, each one transaction: all of it or, on a failure, none of it.
    // The table's rows replaced by these.
    static bool rewrite(const QString& path, bool memory4k, std::span<const WaveformRow> rows);
    // Every row keeps its address; every value becomes 0.
    static bool zeroValues(const QString& path, bool memory4k);
    // Each row in the table's order, the k-th one counted from 0, takes valueAt(k).
    static bool rewriteValues(const QString& path, bool memory4k,
                              const std::function<int(int k)>& valueAt);

private:
    // setPoint, and placePoint where `addressOnFound` is set.
    bool storePoint(int adr, int value, bool addressOnFound);

    SqlDatabase m_db;
    std::unique_ptr<Recordset> m_rows;
    QString m_path;
    QString m_identity; // which file of that name is open
    // The redraw's read of the open file, prepared once and re-stepped.
    mutable ReadStatement m_read;
    mutable bool m_readMemory4k = false;
    bool m_writing = false;          // between beginWrite and commitWrite
    bool m_boundAreTheFiles = false; // at beginWrite: nobody else wrote the bound rows' file
    RowRecorder m_recorder;
    // The file as it was when the bound rows were read; nothing where they may not be its.
    std::optional<FileMark> m_rowsMark;
    void keepRowsMark(std::optional<std::int64_t> version);
    // The bound rows after restoreRows wrote through the open connection.
    void followRestoredRows(const TableImage& expected, const TableImage& target);
    // The bound rows are what the file holds in that table now.
    bool rowsAreTheFiles(const QString& path, bool memory4k) const;
};
