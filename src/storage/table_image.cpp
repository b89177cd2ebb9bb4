// SPDX-License-Identifier: MIT
#include "storage/table_image.h"

#include "storage/database.h"
#include "storage/sqlite_statement.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

using namespace sqlite_statement;

namespace {
// A field's encoding: SQLite's type code, then 8 bytes of integer or double, or a 4-byte
// length and the text's or blob's bytes.
template <typename T> void Put(std::string& out, T value)
{
    // Copied byte by byte because a value may land at any offset in the row, where a direct store
    // could be misaligned. The machine's own byte order is used, and Take reads it back the same
    // way.
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// Reads the value at the front and moves the view past it, so successive calls walk through a row.
// The view must still hold at least sizeof(T) bytes.
template <typename T> T Take(std::string_view& in)
{
    T value{};
    std::memcpy(&value, in.data(), sizeof(T));
    in.remove_prefix(sizeof(T));
    return value;
}

void EncodeColumn(std::string& out, sqlite3_stmt* statement, int column)
{
    const int type = sqlite3_column_type(statement, column);
    // The type code takes one byte. An integer field is thus 1 + 8 = 9 bytes, the text "abc" is 1
    // + 4 + 3 = 8, and a NULL is 1.
    out.push_back(static_cast<char>(type));
    switch (type) {
    case SQLITE_INTEGER:
        Put<std::int64_t>(out, sqlite3_column_int64(statement, column));
        break;
    case SQLITE_FLOAT:
        Put<double>(out, sqlite3_column_double(statement, column));
        break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const void* data = type == SQLITE_TEXT
                               ? static_cast<const void*>(sqlite3_column_text(statement, column))
                               : sqlite3_column_blob(statement, column);
        // Asked for after the text or blob pointer, so that the length is that of the UTF-8 form
        // just fetched.
        const auto length = static_cast<std::uint32_t>(sqlite3_column_bytes(statement, column));
        Put<std::uint32_t>(out, length);
        out.append(static_cast<const char*>(data), length);
        break;
    }
    default:
        break; // NULL: the type says all
    }
}

// Binds the fields of an encoded row from position `first` on.
bool BindRow(sqlite3_stmt* statement, int first, std::string_view row)
{
    // The row holds no field count: fields are bound until its bytes run out, so the statement
    // must have a parameter for each one. An empty row binds nothing.
    for (int position = first; !row.empty(); ++position) {
        const int type = static_cast<unsigned char>(row.front());
        row.remove_prefix(1);
        int rc = SQLITE_OK;
        switch (type) {
        case SQLITE_INTEGER:
            rc = sqlite3_bind_int64(statement, position, Take<std::int64_t>(row));
            break;
        case SQLITE_FLOAT:
            rc = sqlite3_bind_double(statement, position, Take<double>(row));
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const auto length = Take<std::uint32_t>(row);
            // SQLite copies the bytes, so the view may move on afterwards. The pointer lies inside
            // the row and is not null even at length 0, which keeps an empty text a text instead
            // of a NULL.
            rc = type == SQLITE_TEXT
                     ? sqlite3_bind_text(statement, position, row.data(), static_cast<int>(length),
                                         SQLITE_TRANSIENT)
                     : sqlite3_bind_blob(statement, position, row.data(), static_cast<int>(length),
                                         SQLITE_TRANSIENT);
            row.remove_prefix(length);
            break;
        }
        default:
            rc = sqlite3_bind_null(statement, position);
            break;
        }
        if (rc != SQLITE_OK) {
            return false;
        }
    }
    return true;
}

// Runs a statement that returns no rows and makes it ready for the next one. The result is taken
// before the reset, and the reset happens after a failure too, so that the statement can be bound
// again.
bool StepDone(sqlite3_stmt* statement)
{
    const bool done = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return done;
}

// The row of `image` with this rowid, if there is one.
std::optional<std::size_t> Find(const TableImage& image, std::int64_t rowid, std::size_t& from)
{
    // `from` only moves forward, so rowids must be asked for in ascending order, with a separate
    // cursor for each image. In rowids 2, 5, 9, asking for 5 leaves the cursor at index 1, and
    // asking for 9 goes on from there. A whole pass therefore costs one walk through the image.
    while (from < image.size() && image.rowid(from) < rowid) {
        ++from;
    }
    if (from < image.size() && image.rowid(from) == rowid) {
        return from;
    }
    return std::nullopt;
}

// The rowids of the change, in order.
std::vector<std::int64_t> ChangedRowids(const TableImage& a, const TableImage& b)
{
    std::vector<std::int64_t> ids;
    ids.reserve(a.size() + b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        ids.push_back(a.rowid(i));
    }
    for (std::size_t i = 0; i < b.size(); ++i) {
        ids.push_back(b.rowid(i));
    }
    // An updated row is in both images, so its rowid was collected twice and must be left once.
    // The ascending order is what Find and the binary search in WriteRows rely on.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// Turns the table from `current` into its state after the change, either by rewriting it whole or
// by touching single rows. A false return may come after some rows were written, so it must run
// inside a transaction that the caller rolls back.
bool WriteRows(sqlite3* db, const QString& table, const TableImage& current,
               const std::vector<std::int64_t>& changed, const TableImage& target)
{
    QStringList fields;
    QStringList marks;
    for (const QString& column : target.columns) {
        fields << Quoted(column);
        marks << QStringLiteral("?");
    }
    // The rowid is parameter 1 and the fields follow from 2, which is why `add` binds the row from
    // position 2. Two fields A and B give (rowid, "A", "B") VALUES (?, ?, ?).
    const Statement insert = Prepare(db, QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (?, %3)")
                                             .arg(Quoted(table), fields.join(QStringLiteral(", ")),
                                                  marks.join(QStringLiteral(", "))));
    if (!insert) {
        return false;
    }
    const auto add = [&](std::int64_t rowid, std::string_view row) {
        return sqlite3_bind_int64(insert.get(), 1, rowid) == SQLITE_OK &&
               BindRow(insert.get(), 2, row) && StepDone(insert.get());
    };
    // Of 100 current rows, 51 changed ones lead to a rewrite (102 > 100), while 50 are still
    // handled one by one. Any change to an empty table comes this way as well.
    if (changed.size() * 2 > current.size()) {
        // Most of the table: emptied at once and written anew in rowid order.
        const Statement clear = Prepare(db, QStringLiteral("DELETE FROM %1").arg(Quoted(table)));
        if (!clear || !StepDone(clear.get())) {
            return false;
        }
        std::size_t c = 0;
        std::size_t t = 0;
        while (c < current.size() || t < target.size()) {
            // Merges two ascending lists, with the target's row winning where rowids are equal.
            // With current 1, 2, 3, target 2, 4 and changed 2, 3, 4, row 1 is kept, 2 comes from
            // the target, 3 is dropped and 4 is added.
            const bool fromTarget =
                c == current.size() || (t < target.size() && target.rowid(t) <= current.rowid(c));
            if (fromTarget) {
                if (!add(target.rowid(t), target.row(t))) {
                    return false;
                }
                // The current row just replaced is passed over, or its rowid would be inserted a
                // second time.
                if (c < current.size() && current.rowid(c) == target.rowid(t)) {
                    ++c;
                }
                ++t;
                continue;
            }
            // A current row the change does not hold stays as it is.
            if (!std::binary_search(changed.begin(), changed.end(), current.rowid(c)) &&
                !add(current.rowid(c), current.row(c))) {
                return false;
            }
            ++c;
        }
        return true;
    }
    const Statement remove =
        Prepare(db, QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(Quoted(table)));
    if (!remove) {
        return false;
    }
    std::size_t c = 0;
    // Every changed row the table holds is deleted before the first insert, including those that
    // only get new values. Rowids that are not in the table, such as those of rows to be added,
    // are skipped.
    for (const std::int64_t rowid : changed) {
        if (Find(current, rowid, c) &&
            (sqlite3_bind_int64(remove.get(), 1, rowid) != SQLITE_OK || !StepDone(remove.get()))) {
            return false;
        }
    }
    // Each target rowid is also in `changed`, so its old row is already gone and the insert meets
    // no row with the same rowid.
    for (std::size_t t = 0; t < target.size(); ++t) {
        if (!add(target.rowid(t), target.row(t))) {
            return false;
        }
    }
    return true;
}
} // namespace

std::string_view TableImage::row(std::size_t i) const
{
    // Rows lie back to back and only their ends are stored; a row starts where the one before it
    // ends. With ends 9 and 17, row 1 is the 8 bytes from offset 9.
    const std::uint32_t begin = i == 0 ? 0 : m_ends[i - 1];
    return std::string_view(m_bytes).substr(begin, m_ends[i] - begin);
}

std::int64_t TableImage::byteSize() const
{
    // Counts capacity, not size, so the figure drops after shrink(). The column names are left
    // out.
    return static_cast<std::int64_t>(sizeof(TableImage) + m_bytes.capacity() +
                                     m_rowids.capacity() * sizeof(std::int64_t) +
                                     m_ends.capacity() * sizeof(std::uint32_t));
}

// Copies the bytes, so the caller may reuse its buffer. The rowid must be greater than the last
// one, since find() and the merging functions depend on that order. End offsets are 32 bits wide,
// which limits the bytes of all rows in one image to less than 4 GiB.
void TableImage::append(std::int64_t rowid, std::string_view encodedRow)
{
    m_rowids.push_back(rowid);
    m_bytes.append(encodedRow);
    m_ends.push_back(static_cast<std::uint32_t>(m_bytes.size()));
}

std::optional<std::size_t> TableImage::find(std::int64_t rowid) const
{
    // The search gives the first rowid not below the one wanted, which may be a later row, hence
    // the test for equality.
    const auto at = std::lower_bound(m_rowids.begin(), m_rowids.end(), rowid);
    if (at == m_rowids.end() || *at != rowid) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(at - m_rowids.begin());
}

void TableImage::reserve(std::size_t rows, std::size_t bytes)
{
    m_rowids.reserve(rows);
    m_ends.reserve(rows);
    m_bytes.reserve(bytes);
}

void TableImage::shrink()
{
    m_rowids.shrink_to_fit();
    m_ends.shrink_to_fit();
    m_bytes.shrink_to_fit();
}

std::optional<TableImage> ReadTableImage(sqlite3* db, const QString& table)
{
    // The sort establishes the ascending rowids an image promises. The rowid is selected as column
    // 0, so the table's own fields start at column 1 in the loops below.
    const Statement select =
        Prepare(db, QStringLiteral("SELECT rowid, * FROM %1 ORDER BY rowid").arg(Quoted(table)));
    if (!select) {
        return std::nullopt;
    }
    TableImage image;
    const int count = sqlite3_column_count(select.get());
    for (int c = 1; c < count; ++c) {
        image.columns << QString::fromUtf8(sqlite3_column_name(select.get(), c));
    }
    std::string row;
    int rc = sqlite3_step(select.get());
    while (rc == SQLITE_ROW) {
        row.clear();
        for (int c = 1; c < count; ++c) {
            EncodeColumn(row, select.get(), c);
        }
        image.append(sqlite3_column_int64(select.get(), 0), row);
        rc = sqlite3_step(select.get());
    }
    // The loop ends on anything but a row. After an error halfway the rows read so far are thrown
    // away, so that a partial table is not taken for a complete one; an empty table still gives an
    // image with its columns.
    if (rc != SQLITE_DONE) {
        return std::nullopt;
    }
    return image;
}

// Walks both images side by side by rowid. Before 1, 2, 3 and after 2 (altered), 3, 4 give a
// change whose `before` holds the old 1 and 2 and whose `after` holds the new 2 and 4; the equal
// row 3 is in neither.
std::optional<RowChange> DiffTableImages(const TableImage& before, const TableImage& after)
{
    if (before.columns != after.columns) {
        return std::nullopt;
    }
    RowChange change;
    change.before.columns = before.columns;
    change.after.columns = after.columns;
    std::size_t b = 0;
    std::size_t a = 0;
    while (b < before.size() || a < after.size()) {
        if (a == after.size() || (b < before.size() && before.rowid(b) < after.rowid(a))) {
            change.before.append(before.rowid(b), before.row(b));
            ++b;
        } else if (b == before.size() || after.rowid(a) < before.rowid(b)) {
            change.after.append(after.rowid(a), after.row(a));
            ++a;
        } else {
            // The type code is part of the compared bytes, so an integer 1 that became a real 1.0
            // counts as a change.
            if (before.row(b) != after.row(a)) {
                change.before.append(before.rowid(b), before.row(b));
                change.after.append(after.rowid(a), after.row(a));
            }
            ++b;
            ++a;
        }
    }
    // A history keeps it for long: no more memory than its rows need.
    change.before.shrink();
    change.after.shrink();
    return change;
}

// Merges the image with the rows of `after`, and uses `before` only to recognise deleted rows by
// rowid; their contents are not compared. Image 1, 2, 3 with `before` 1, 2 and `after` 2, 4
// becomes the new 2, the old 3 and the new 4.
TableImage ApplyRowChange(const TableImage& image, const RowChange& change)
{
    const TableImage& before = change.before;
    const TableImage& after = change.after;
    TableImage out;
    out.columns = image.columns;
    std::size_t i = 0;
    std::size_t b = 0;
    std::size_t a = 0;
    while (i < image.size() || a < after.size()) {
        if (i == image.size() || (a < after.size() && after.rowid(a) <= image.rowid(i))) {
            // A replaced row is skipped in the image, so the output holds its rowid once and stays
            // in ascending order.
            if (i < image.size() && image.rowid(i) == after.rowid(a)) {
                ++i;
            }
            out.append(after.rowid(a), after.row(a));
            ++a;
            continue;
        }
        // A row the change removed goes; the others stay as they are.
        while (b < before.size() && before.rowid(b) < image.rowid(i)) {
            ++b;
        }
        if (b == before.size() || before.rowid(b) != image.rowid(i)) {
            out.append(image.rowid(i), image.row(i));
        }
        ++i;
    }
    out.shrink();
    return out;
}

// Reads the whole table, compares the rows of the change with `expected`, and only then writes.
// Once the transaction has begun, each way out either commits or rolls back.
RestoreOutcome RestoreTableRows(const QString& path, const QString& table,
                                const TableImage& expected, const TableImage& target)
{
    SqlDatabase db;
    if (!QFileInfo::exists(path) || !db.open(path) || !db.hasTable(table) ||
        !db.beginTransaction()) {
        return RestoreOutcome::Failed;
    }
    const std::optional<TableImage> current = ReadTableImage(db.handle(), table);
    if (!current) {
        db.rollback();
        return RestoreOutcome::Failed;
    }
    const std::vector<std::int64_t> changed = ChangedRowids(expected, target);
    // Encoded rows carry no field names, so the names must agree in order as well as in content;
    // otherwise values would land in the wrong fields.
    bool same = current->columns == expected.columns && current->columns == target.columns;
    std::size_t c = 0;
    std::size_t e = 0;
    for (auto it = changed.begin(); same && it != changed.end(); ++it) {
        // The changed rowids ascend, so each image keeps its own cursor through the loop.
        const std::optional<std::size_t> now = Find(*current, *it, c);
        const std::optional<std::size_t> then = Find(expected, *it, e);
        // A row missing from both sides matches, as for one the change will add. A row on one side
        // only is a mismatch, and rows on both must be equal byte for byte. Testing presence first
        // keeps the contents from being read where there is no row.
        same = now.has_value() == then.has_value() &&
               (!now || current->row(*now) == expected.row(*then));
    }
    if (!same) {
        db.rollback();
        return RestoreOutcome::Changed;
    }
    // A commit that fails is treated like a failed write and falls through to the rollback.
    if (WriteRows(db.handle(), table, *current, changed, target) && db.commit()) {
        return RestoreOutcome::Written;
    }
    db.rollback();
    return RestoreOutcome::Failed;
}

// Works in two passes over the changed rowids: the first compares all of them with `expected`, the
// second writes. `Changed` is therefore returned before any write, while `Failed` may come after
// some rows were written, and undoing those is left to the caller's transaction.
RestoreOutcome RestoreTableRowsOn(sqlite3* db, const QString& table, const TableImage& expected,
                                  const TableImage& target)
{
    QStringList fields;
    QStringList sets;
    QStringList marks;
    for (const QString& column : target.columns) {
        fields << Quoted(column);
        sets << Quoted(column) + QStringLiteral(" = ?");
        marks << QStringLiteral("?");
    }
    const QString t = Quoted(table);
    const Statement select =
        Prepare(db, QStringLiteral("SELECT rowid, * FROM %1 WHERE rowid = ?").arg(t));
    // Here the fields come first, from parameter 1, and the rowid last: with two fields it is
    // parameter 3.
    const Statement update = Prepare(
        db,
        QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(t, sets.join(QStringLiteral(", "))));
    const Statement remove = Prepare(db, QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(t));
    const Statement insert = Prepare(
        db, QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (?, %3)")
                .arg(t, fields.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    if (!select || !update || !remove || !insert) {
        return RestoreOutcome::Failed;
    }
    QStringList columns;
    for (int c = 1; c < sqlite3_column_count(select.get()); ++c) {
        columns << QString::fromUtf8(sqlite3_column_name(select.get(), c));
    }
    if (columns != expected.columns || columns != target.columns) {
        return RestoreOutcome::Changed;
    }
    // Each row of the change as `expected` holds it, or absent where it holds none.
    const std::vector<std::int64_t> changed = ChangedRowids(expected, target);
    std::size_t e = 0;
    std::string row;
    for (const std::int64_t rowid : changed) {
        sqlite3_bind_int64(select.get(), 1, rowid);
        const int rc = sqlite3_step(select.get());
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            sqlite3_reset(select.get());
            return RestoreOutcome::Failed;
        }
        row.clear();
        // Without a row the loop does not run and `row` stays empty; the test below then goes by
        // `rc`, not by the bytes.
        for (int c = 1; rc == SQLITE_ROW && c <= columns.size(); ++c) {
            EncodeColumn(row, select.get(), c);
        }
        // Done only after encoding, since the column values are lost on reset, and before the next
        // round, since a new rowid cannot be bound while the statement is still on a row.
        sqlite3_reset(select.get());
        const std::optional<std::size_t> then = Find(expected, rowid, e);
        if ((rc == SQLITE_ROW) != then.has_value() || (then && expected.row(*then) != row)) {
            return RestoreOutcome::Changed;
        }
    }
    // Rows in both are updated in place, the others deleted or added with their rowids.
    e = 0;
    std::size_t t2 = 0;
    for (const std::int64_t rowid : changed) {
        const std::optional<std::size_t> was = Find(expected, rowid, e);
        const std::optional<std::size_t> becomes = Find(target, rowid, t2);
        bool ok = true;
        if (was && becomes) {
            // All fields are bound, not just the altered ones, because the image stores whole
            // rows.
            ok = BindRow(update.get(), 1, target.row(*becomes)) &&
                 sqlite3_bind_int64(update.get(), static_cast<int>(columns.size()) + 1, rowid) ==
                     SQLITE_OK &&
                 StepDone(update.get());
        } else if (was) {
            ok = sqlite3_bind_int64(remove.get(), 1, rowid) == SQLITE_OK && StepDone(remove.get());
        } else if (becomes) {
            ok = sqlite3_bind_int64(insert.get(), 1, rowid) == SQLITE_OK &&
                 BindRow(insert.get(), 2, target.row(*becomes)) && StepDone(insert.get());
        }
        if (!ok) {
            return RestoreOutcome::Failed;
        }
    }
    return RestoreOutcome::Written;
}

// Decodes the same layout BindRow does, but gives up on the whole row at the first text or blob
// field. An empty row gives an empty list, which is not the same as nothing.
std::optional<QVariantList> NumericRowValues(std::string_view row)
{
    QVariantList values;
    while (!row.empty()) {
        const int type = static_cast<unsigned char>(row.front());
        row.remove_prefix(1);
        switch (type) {
        case SQLITE_INTEGER:
            values << QVariant::fromValue<qlonglong>(Take<std::int64_t>(row));
            break;
        case SQLITE_FLOAT:
            values << Take<double>(row);
            break;
        case SQLITE_NULL:
            // A null of string type, as ColumnValue returns it, so both ways of reading a row give
            // the same value for NULL.
            values << QVariant(QMetaType::fromType<QString>());
            break;
        default:
            return std::nullopt;
        }
    }
    return values;
}
