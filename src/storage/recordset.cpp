// SPDX-License-Identifier: MIT
#include "storage/database.h"

#include "storage/sqlite_statement.h"

#include <QRegularExpression>

using namespace sqlite_statement;

namespace {
// Steps a statement that returns no rows and makes it ready for the next values.
bool StepOnce(sqlite3_stmt* statement)
{
    const bool done = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_reset(statement);
    return done;
}
} // namespace

// Accepts only the form "select * from table", with whatever follows kept as the tail, because the
// rows are written back by rowid to that single table. With any other text, or a closed database,
// requery() is not run and no rows are loaded.
Recordset::Recordset(SqlDatabase& database, const QString& sql, Mode mode)
    : m_db(database), m_sql(sql), m_mode(mode)
{
    // "SELECT * FROM Log ORDER BY id" gives the table "Log" and the tail " ORDER BY id". The tail
    // may run over several lines and goes into the query as it stands.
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

// Drops all loaded rows, any edit under way and the prepared statements, then runs the query
// again. ForwardOnly keeps a live cursor and holds one row at a time; the other modes copy the
// whole result into memory together with the rowids.
bool Recordset::requery()
{
    m_open = false;
    m_values.clear();
    m_rowIds.clear();
    m_fields.clear();
    m_width = 0;
    m_cursor.reset();
    m_cursorEnd = true;
    m_failed = false;
    m_pos = 0;
    m_editing = Editing::None;
    // These statements were built from the old field list, so they go with it; the writing methods
    // prepare them again when first needed.
    m_insert.reset();
    m_update.reset();
    m_updateField.reset();
    m_updateColumn = -1;
    dropIndex();
    if (!m_db.isOpen() || !m_db.hasTable(m_table)) {
        return false;
    }
    if (m_mode == Mode::ForwardOnly) {
        m_cursor = Prepare(m_db.handle(),
                           QStringLiteral("SELECT * FROM %1%2").arg(Quoted(m_table), m_tail));
        if (!m_cursor) {
            m_failed = true;
            return false;
        }
        const int columns = sqlite3_column_count(m_cursor.get());
        for (int i = 0; i < columns; ++i) {
            m_fields << QString::fromUtf8(sqlite3_column_name(m_cursor.get(), i));
        }
        m_width = static_cast<std::size_t>(columns);
        m_open = true;
        // Puts the cursor on the first row, so that eof() and value() are right before any
        // moveNext().
        step();
        return true;
    }
    // The rowid is fetched in front of the fields, as the writing methods find their row by it.
    // Result column i is therefore field i - 1, and the width is one less than the column count.
    const Statement query = Prepare(
        m_db.handle(), QStringLiteral("SELECT rowid, * FROM %1%2").arg(Quoted(m_table), m_tail));
    if (!query) {
        m_failed = true;
        return false;
    }
    const int columns = sqlite3_column_count(query.get());
    for (int i = 1; i < columns; ++i) {
        m_fields << QString::fromUtf8(sqlite3_column_name(query.get(), i));
    }
    m_width = static_cast<std::size_t>(columns - 1);
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(query.get())) == SQLITE_ROW) {
        m_rowIds.push_back(sqlite3_column_int64(query.get(), 0));
        for (int i = 1; i < columns; ++i) {
            // Rows lie one after another in a flat vector, in step with m_rowIds: with three
            // fields, field 1 of row 2 is element 7.
            m_values.push_back(ColumnValue(query.get(), i));
        }
    }
    if (rc != SQLITE_DONE) {
        // A file that fails part way through is not read as if its rows had ended there.
        m_values.clear();
        m_rowIds.clear();
        m_fields.clear();
        m_failed = true;
        return false;
    }
    m_open = true;
    return true;
}

// The first field whose name matches without regard to case, or -1, which value() and setValue()
// take as no such field.
int Recordset::column(const QString& name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].compare(name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

void Recordset::step()
{
    const int rc = sqlite3_step(m_cursor.get());
    m_cursorEnd = rc != SQLITE_ROW;
    // An error ends the walk just as the last row does; m_failed is what tells the two apart, and
    // it stays set through later steps.
    m_failed = m_failed || (rc != SQLITE_ROW && rc != SQLITE_DONE);
}

// For a cursor this is the number of rows reached so far, not the size of the result: on the third
// row m_pos is 2 and the count 3, and past the end of three rows m_pos is 3 and the count still 3.
int Recordset::recordCount() const
{
    if (m_cursor) {
        return m_pos + (m_cursorEnd ? 0 : 1);
    }
    return static_cast<int>(m_rowIds.size());
}

void Recordset::moveFirst()
{
    // At position 0 the cursor has already been stepped to the first row, so the query is run
    // again only after a move.
    if (m_cursor && m_pos != 0) {
        sqlite3_reset(m_cursor.get());
        m_failed = false;
        step();
    }
    m_pos = 0;
}
void Recordset::moveNext()
{
    if (m_cursor) {
        if (!m_cursorEnd) {
            ++m_pos;
            step();
        }
        return;
    }
    // The position stops one past the last row, which is where eof() becomes true.
    if (m_pos < recordCount()) {
        ++m_pos;
    }
}
bool Recordset::eof() const
{
    return m_cursor ? m_cursorEnd : m_pos >= recordCount();
}

QVariant Recordset::value(const QString& field) const
{
    return value(column(field));
}

QVariant Recordset::value(int field) const
{
    if (field < 0 || static_cast<std::size_t>(field) >= m_width) {
        return {};
    }
    // During addNew() or edit() the pending values are what is read, even when the position is at
    // the end.
    if (m_editing != Editing::None) {
        return m_buffer.value(field);
    }
    if (eof()) {
        return {};
    }
    if (m_cursor) {
        return ColumnValue(m_cursor.get(), field);
    }
    return m_values[rowStart(m_pos) + static_cast<std::size_t>(field)];
}

double Recordset::numberAt(int row, int field) const
{
    if (m_cursor || row < 0 || row >= recordCount() || field < 0 ||
        static_cast<std::size_t>(field) >= m_width) {
        return 0.0;
    }
    const QVariant& v = m_values[rowStart(row) + static_cast<std::size_t>(field)];
    const QMetaType type = v.metaType();
    if (type == QMetaType::fromType<qlonglong>()) {
        return static_cast<double>(*static_cast<const qlonglong*>(v.constData()));
    }
    if (type == QMetaType::fromType<int>()) {
        return *static_cast<const int*>(v.constData());
    }
    if (type == QMetaType::fromType<double>()) {
        return *static_cast<const double*>(v.constData());
    }
    return v.toDouble();
}

// Gives a value only where an integer is stored; text such as "12" or a real number gives nullopt
// rather than a converted number.
std::optional<qlonglong> Recordset::integer(int field) const
{
    if (m_cursor && m_editing == Editing::None && !m_cursorEnd && field >= 0 &&
        static_cast<std::size_t>(field) < m_width) {
        // The type is asked first because sqlite3_column_int64 converts: NULL or plain text would
        // come back as 0.
        if (sqlite3_column_type(m_cursor.get(), field) != SQLITE_INTEGER) {
            return std::nullopt;
        }
        return sqlite3_column_int64(m_cursor.get(), field);
    }
    const QVariant v = value(field);
    if (v.metaType() == QMetaType::fromType<qlonglong>() && !v.isNull()) {
        return v.toLongLong();
    }
    return std::nullopt;
}

// Starts a row of empty values, one for each field. Nothing reaches the table or the loaded rows
// before update().
void Recordset::addNew()
{
    m_editing = Editing::Adding;
    m_buffer = QVariantList(m_fields.size());
}

// Copies the current row into the buffer for setValue() to change. update() writes to the row at
// m_pos when it runs, so the position must stay put in between.
void Recordset::edit()
{
    if (eof() || m_mode == Mode::ForwardOnly) {
        return;
    }
    m_editing = Editing::Editing;
    const auto row = m_values.begin() + static_cast<std::ptrdiff_t>(rowStart(m_pos));
    m_buffer = QVariantList(row, row + static_cast<std::ptrdiff_t>(m_width));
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

// Writes the buffer to the table first and to the loaded rows only when that succeeded, so the two
// agree. The edit ends either way: after a failure the buffered values are given up and the caller
// has to begin again.
bool Recordset::update()
{
    if (m_editing == Editing::None || m_mode != Mode::Dynaset) {
        return false;
    }
    bool ok = false;
    if (m_editing == Editing::Adding) {
        // Kept for later rows, since the statement depends only on the table and its fields.
        if (!m_insert) {
            QStringList names;
            QStringList marks;
            for (const QString& f : m_fields) {
                names << Quoted(f);
                marks << QStringLiteral("?");
            }
            m_insert = Prepare(m_db.handle(),
                               QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(Quoted(m_table), names.join(u','), marks.join(u',')));
        }
        ok = m_insert != nullptr;
        for (int i = 0; ok && i < m_buffer.size(); ++i) {
            ok = Bind(m_insert.get(), i + 1, m_buffer[i]);
        }
        ok = ok && StepOnce(m_insert.get());
        if (ok) {
            // The rowid is added before the index entry below, which makes recordCount() - 1 the
            // new row's number. The current position does not move to the new row.
            m_rowIds.push_back(sqlite3_last_insert_rowid(m_db.handle()));
            m_values.insert(m_values.end(), m_buffer.cbegin(), m_buffer.cend());
            if (m_indexColumn >= 0) {
                bool isNumber = false;
                const qlonglong key = m_buffer.value(m_indexColumn).toLongLong(&isNumber);
                if (isNumber) {
                    // try_emplace leaves an existing key alone, so findFirst() still finds the
                    // earliest of several equal keys.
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
            m_update =
                Prepare(m_db.handle(), QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                                           .arg(Quoted(m_table), sets.join(QStringLiteral(", "))));
        }
        ok = m_update != nullptr;
        int i = 1;
        for (const QVariant& v : std::as_const(m_buffer)) {
            ok = ok && Bind(m_update.get(), i++, v);
        }
        // The loop leaves i one past the last field, which is the rowid's parameter: with three
        // fields it is number 4.
        ok = ok &&
             sqlite3_bind_int64(m_update.get(), i, m_rowIds[static_cast<std::size_t>(m_pos)]) ==
                 SQLITE_OK &&
             StepOnce(m_update.get());
        if (ok) {
            const auto row = m_values.begin() + static_cast<std::ptrdiff_t>(rowStart(m_pos));
            // Must be compared before the copy below overwrites the old key. A changed key makes
            // the index wrong for both the old and the new value, so it is dropped and findFirst()
            // builds it anew.
            if (m_indexColumn >= 0 && row[m_indexColumn] != m_buffer.value(m_indexColumn)) {
                dropIndex();
            }
            std::copy(m_buffer.cbegin(), m_buffer.cend(), row);
        }
    }
    m_editing = Editing::None;
    return ok;
}

// Writes one field of the current row at once, without the buffer; refused while addNew() or
// edit() is pending.
bool Recordset::updateField(int field, const QVariant& value)
{
    if (m_mode != Mode::Dynaset || m_editing != Editing::None || eof() || field < 0 ||
        static_cast<std::size_t>(field) >= m_width) {
        return false;
    }
    // The statement names its column, so it serves repeated calls for the same field and is
    // prepared again when the field changes.
    if (!m_updateField || m_updateColumn != field) {
        m_updateField =
            Prepare(m_db.handle(), QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?")
                                       .arg(Quoted(m_table), Quoted(m_fields[field])));
        m_updateColumn = m_updateField ? field : -1;
    }
    const bool ok = m_updateField != nullptr && Bind(m_updateField.get(), 1, value) &&
                    sqlite3_bind_int64(m_updateField.get(), 2,
                                       m_rowIds[static_cast<std::size_t>(m_pos)]) == SQLITE_OK &&
                    StepOnce(m_updateField.get());
    if (ok) {
        QVariant& stored = m_values[rowStart(m_pos) + static_cast<std::size_t>(field)];
        if (field == m_indexColumn && stored != value) {
            dropIndex();
        }
        stored = value;
    }
    return ok;
}

// Changes the loaded rows only and runs no SQL: it is for rows whose new values the table has by
// other means, and each list must hold a value for every field.
bool Recordset::replaceRows(const std::vector<std::pair<qint64, QVariantList>>& rows)
{
    if (m_mode == Mode::ForwardOnly || !m_open || m_editing != Editing::None) {
        return false;
    }
    std::unordered_map<qint64, std::size_t> position;
    position.reserve(m_rowIds.size());
    for (std::size_t i = 0; i < m_rowIds.size(); ++i) {
        position.emplace(m_rowIds[i], i);
    }
    // All rowids and widths are checked before the first row is changed, so a refused call leaves
    // the loaded rows as they were.
    std::vector<std::size_t> at;
    at.reserve(rows.size());
    for (const auto& [rowid, values] : rows) {
        const auto found = position.find(rowid);
        if (found == position.end() || static_cast<std::size_t>(values.size()) != m_width) {
            return false;
        }
        at.push_back(found->second);
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto row =
            m_values.begin() + static_cast<std::ptrdiff_t>(rowStart(static_cast<int>(at[r])));
        const QVariantList& values = rows[r].second;
        if (m_indexColumn >= 0 && row[m_indexColumn] != values[m_indexColumn]) {
            dropIndex();
        }
        std::copy(values.cbegin(), values.cend(), row);
    }
    return true;
}

// Flattens the rows into one vector for the overload below; a single row of the wrong width
// refuses the whole call before anything is inserted.
bool Recordset::addRows(const std::vector<QVariantList>& rows)
{
    std::vector<QVariant> values;
    values.reserve(rows.size() * m_width);
    for (const QVariantList& row : rows) {
        if (static_cast<std::size_t>(row.size()) != m_width) {
            return false;
        }
        values.insert(values.end(), row.cbegin(), row.cend());
    }
    return addRows(std::move(values));
}

bool Recordset::addRows(std::vector<QVariant> values)
{
    // The values must make whole rows: with three fields, 12 values are four rows and 13 are
    // refused. The test for zero width comes first because it guards the division.
    if (m_mode != Mode::Dynaset || !m_open || m_width == 0 || values.size() % m_width != 0) {
        return false;
    }
    // One statement prepared once and bound by position for every row: parsing a long
    // multi-row insert, or naming each bound value as Qt does, costs more than the rows.
    QStringList names;
    QStringList marks;
    for (const QString& f : std::as_const(m_fields)) {
        names << Quoted(f);
        marks << QStringLiteral("?");
    }
    sqlite3* db = m_db.handle();
    const Statement insert =
        Prepare(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(Quoted(m_table), names.join(u','), marks.join(u',')));
    if (!insert) {
        return false;
    }
    const std::size_t rows = values.size() / m_width;
    m_rowIds.reserve(m_rowIds.size() + rows);
    for (std::size_t r = 0; r < rows; ++r) {
        // SQLite takes new bindings only on a statement that has been reset since its last step.
        sqlite3_reset(insert.get());
        for (std::size_t c = 0; c < m_width; ++c) {
            if (!Bind(insert.get(), static_cast<int>(c) + 1, values[r * m_width + c])) {
                return false;
            }
        }
        if (sqlite3_step(insert.get()) != SQLITE_DONE) {
            return false;
        }
        m_rowIds.push_back(sqlite3_last_insert_rowid(db));
    }
    // With nothing loaded yet the whole vector is taken over, which saves moving the values one by
    // one.
    if (m_values.empty()) {
        m_values = std::move(values);
    } else {
        m_values.insert(m_values.end(), std::make_move_iterator(values.begin()),
                        std::make_move_iterator(values.end()));
    }
    // The new rows are not in the index; the next findFirst() builds it over all of them.
    dropIndex();
    return true;
}

// Deletes the current row from the table and then from memory. The position keeps its number, so
// it now stands on the row that followed, or at the end if the last row went; a loop that deletes
// must not call moveNext() after it.
bool Recordset::deleteCurrent()
{
    if (eof() || m_mode != Mode::Dynaset) {
        return false;
    }
    const Statement remove = Prepare(
        m_db.handle(), QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(Quoted(m_table)));
    if (!remove ||
        sqlite3_bind_int64(remove.get(), 1, m_rowIds[static_cast<std::size_t>(m_pos)]) !=
            SQLITE_OK ||
        !StepOnce(remove.get())) {
        return false;
    }
    const auto row = m_values.begin() + static_cast<std::ptrdiff_t>(rowStart(m_pos));
    m_values.erase(row, row + static_cast<std::ptrdiff_t>(m_width));
    m_rowIds.erase(m_rowIds.begin() + m_pos);
    // Every later row has moved up by one, so the row numbers in the index no longer hold.
    dropIndex();
    return true;
}

// Moves to the first row whose field c equals the wanted number. The first search on a column
// builds a hash index over the loaded rows, and later ones on the same column only look it up.
// Without a match the position stays where it was and m_noMatch is set.
bool Recordset::findFirst(int c, qlonglong wanted)
{
    m_noMatch = true;
    if (m_mode == Mode::ForwardOnly || c < 0 || static_cast<std::size_t>(c) >= m_width) {
        return false;
    }
    if (m_indexColumn != c) {
        m_index.clear();
        m_index.reserve(m_rowIds.size());
        for (int i = 0; i < recordCount(); ++i) {
            bool isNumber = false;
            const qlonglong key =
                m_values[rowStart(i) + static_cast<std::size_t>(c)].toLongLong(&isNumber);
            if (isNumber) {
                // Rows are visited in order and the first entry for a key stays: with the key 7 in
                // rows 2 and 5, the index holds 2. Values that are not numbers are left out and
                // cannot be found.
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
