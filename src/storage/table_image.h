// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

// Rows of one table exactly as the file holds them: each row's rowid and the type and bytes
// of each of its fields, in the table's field order. What the editor's history keeps of a
// change, so that it can write back any file's rows (further fields, a Value before Adr, an
// address of 10.4) as they were. The rows are in rowid order.
class TableImage
{
public:
    QStringList columns; // the table's fields, in order

    std::size_t size() const { return m_rowids.size(); }
    bool empty() const { return m_rowids.empty(); }
    std::int64_t rowid(std::size_t i) const { return m_rowids[i]; }
    // The row's fields in the image's own encoding: equal bytes, equal rows.
    std::string_view row(std::size_t i) const;
    // Where the row of that rowid is; nothing where the image has none.
    std::optional<std::size_t> find(std::int64_t rowid) const;
    // About what the image takes of the memory.
    std::int64_t byteSize() const;

    // Rows are appended in rowid order.
    void append(std::int64_t rowid, std::string_view encodedRow);
    // Room for that many rows of that many bytes in all.
    void reserve(std::size_t rows, std::size_t bytes);
    // Gives back what appending reserved beyond the rows.
    void shrink();

private:
    std::vector<std::int64_t> m_rowids;
    std::vector<std::uint32_t> m_ends; // where each row's bytes end
    std::string m_bytes;
};

// What one change did to a table: the rows that differ, as they were and as they became. A
// row in `before` only was deleted, one in `after` only was added.
struct RowChange
{
    TableImage before;
    TableImage after;
    bool empty() const { return before.empty() && after.empty(); }
    std::int64_t byteSize() const { return before.byteSize() + after.byteSize(); }
};

// The whole table through an open connection; nothing when it cannot be read.
std::optional<TableImage> ReadTableImage(sqlite3* db, const QString& table);
// The rows that differ between two images of the same table; nothing when the two do not
// have the same fields.
std::optional<RowChange> DiffTableImages(const TableImage& before, const TableImage& after);

// The image as the change leaves it: its rows replaced, added or removed.
TableImage ApplyRowChange(const TableImage& image, const RowChange& change);

enum class RestoreOutcome
{
    Written,
    Failed,  // the file could not be read or written: nothing changed
    Changed, // the rows are not those `expected` holds: changed outside; nothing written
};

// The same through an open connection, inside the caller's transaction: only the rows of
// the change are read (by rowid) and written.
RestoreOutcome RestoreTableRowsOn(sqlite3* db, const QString& table, const TableImage& expected,
                                  const TableImage& target);

// A row's fields as a record set reads them, where each is a number or empty; nothing for
// a row with text or bytes.
std::optional<QVariantList> NumericRowValues(std::string_view row);

// In one transaction on the file: checks that the rows of the change are as `expected` holds
// them (absent where it has none), then writes them as `target` holds them.
RestoreOutcome RestoreTableRows(const QString& path, const QString& table,
                                const TableImage& expected, const TableImage& target);
