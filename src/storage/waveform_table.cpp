// SPDX-License-Identifier: MIT
#include "storage/waveform_table.h"

#include "core/memory_layout.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include <vector>

namespace {
const QString kAdr = QStringLiteral("Adr");
const QString kValue = QStringLiteral("Value");
} // namespace

QString FileIdentity(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return {};
    }
    return QStringLiteral("%1:%2").arg(st.st_dev).arg(st.st_ino);
#else
    const QFileInfo info(path);
    return info.exists() ? info.birthTime().toString(Qt::ISODateWithMs) : QString();
#endif
}

namespace {
// Adds (address, value) rows to a point table in the table's own field order: a file
// written by another program may hold Value before Adr, or further fields.
bool AddPointRows(Recordset& rs, std::span<const WaveformRow> rows)
{
    const QStringList fields = rs.fieldNames();
    const auto field = [&](QStringView name) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (fields[i].compare(name, Qt::CaseInsensitive) == 0) {
                return i;
            }
        }
        return qsizetype{-1};
    };
    const qsizetype adr = field(kAdr);
    const qsizetype value = field(kValue);
    if (adr < 0 || value < 0) {
        return false;
    }
    std::vector<QVariantList> ordered;
    ordered.reserve(rows.size());
    for (const WaveformRow& row : rows) {
        QVariantList r(fields.size());
        r[adr] = row.adr;
        r[value] = row.value;
        ordered.push_back(std::move(r));
    }
    return rs.addRows(ordered);
}

// A field as QVariant::toDouble() reads the recordset's value of it, without a QVariant for the
// whole numbers that nearly every row holds.
double FieldAsDouble(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return static_cast<double>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_NULL:
        return 0.0;
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
        return QByteArray(bytes, sqlite3_column_bytes(statement, column)).toDouble();
    }
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(statement, column)).toDouble();
    }
    }
}

WaveformTable::ReadStatement PrepareRead(sqlite3* db, bool memory4k)
{
    if (db == nullptr) {
        return {};
    }
    const QByteArray sql = QStringLiteral("select adr, value from %1 order by adr")
                               .arg(WaveformTableName(memory4k))
                               .toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &statement,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return {};
    }
    return WaveformTable::ReadStatement(statement);
}

// Steps through the rows and resets the statement, so that it holds no read lock between
// redraws. As with a query that reads its first row when it runs, a failure at the first
// row fails the read; one further on ends it.
bool ReadAllRows(sqlite3_stmt* statement, const std::function<void(double adr, double value)>& row)
{
    if (statement == nullptr) {
        return false;
    }
    int rc = sqlite3_step(statement);
    const bool ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
    while (rc == SQLITE_ROW) {
        row(FieldAsDouble(statement, 0), FieldAsDouble(statement, 1));
        rc = sqlite3_step(statement);
    }
    sqlite3_reset(statement);
    return ok;
}

// One table of a file in one transaction: all of it or, on a failure, none of it.
bool InTransaction(const QString& path, const QString& table,
                   const std::function<bool(SqlDatabase&)>& work)
{
    SqlDatabase db;
    if (!QFileInfo::exists(path) || !db.open(path) || !db.hasTable(table) ||
        !db.beginTransaction()) {
        return false;
    }
    if (work(db) && db.commit()) {
        return true;
    }
    db.rollback();
    return false;
}
} // namespace

QString WaveformTableName(bool memory4k)
{
    return memory4k ? QString(kArb4Table) : QString(kArb16Table);
}

WaveformTable::~WaveformTable()
{
    close();
}

void WaveformTable::open(const QString& path, bool memory4k)
{
    close();
    m_path = path;
    m_identity = FileIdentity(m_path);
    if (m_path.isEmpty() || !QFileInfo::exists(m_path) || !m_db.open(m_path)) {
        return;
    }
    // The mark before the read: a write that comes between makes the next look read again.
    const std::optional<std::int64_t> version = m_db.dataVersion();
    m_rows = std::make_unique<Recordset>(
        m_db, QStringLiteral("select * from %1 order by adr").arg(WaveformTableName(memory4k)),
        Recordset::Mode::Dynaset);
    keepRowsMark(version);
}

void WaveformTable::keepRowsMark(std::optional<std::int64_t> version)
{
    m_rowsMark.reset();
    if (version && isOpen()) {
        m_rowsMark = FileMark{m_db.serial(), *version};
    }
}

bool WaveformTable::rowsAreTheFiles(const QString& path, bool memory4k) const
{
    return m_rowsMark && mark(path, memory4k) == m_rowsMark;
}

void WaveformTable::close()
{
    m_writing = false;
    m_recorder.forget(); // what it recorded was of this connection
    m_read.reset();      // the statements before the connection they read through
    m_rows.reset();
    m_rowsMark.reset();
    m_db.close();
}

void WaveformTable::refresh(bool memory4k)
{
    // Settings and construction files are replaced by renaming a new file over them: a
    // connection to the old one would go on reading what is no longer there.
    if (FileIdentity(m_path) != m_identity || !m_rows ||
        m_rows->table().compare(WaveformTableName(memory4k), Qt::CaseInsensitive) != 0) {
        open(m_path, memory4k);
        return;
    }
    // Nobody else wrote the file since the rows were read, and this table's own writes
    // went into them as well: they are the file's.
    if (rowsAreTheFiles(m_path, memory4k)) {
        return;
    }
    const std::optional<std::int64_t> version = m_db.dataVersion();
    m_rows->requery();
    keepRowsMark(version);
}

void WaveformTable::forEachRow(
    const std::function<void(const QVariant& adr, const QVariant& value)>& visit)
{
    if (!isOpen()) {
        return;
    }
    for (m_rows->moveFirst(); !m_rows->eof(); m_rows->moveNext()) {
        visit(m_rows->value(kAdr), m_rows->value(kValue));
    }
}

bool WaveformTable::find(int adr)
{
    return m_rows && m_rows->findFirst(m_rows->fieldIndex(kAdr), adr);
}

bool WaveformTable::findNearest(int adr)
{
    return find(adr) || find(adr - 1) || find(adr + 1);
}

bool WaveformTable::beginWrite(bool memory4k)
{
    if (FileIdentity(m_path) != m_identity && QFileInfo::exists(m_path)) {
        open(m_path, memory4k);
    }
    const QString identity = FileIdentity(m_path);
    m_boundAreTheFiles = rowsAreTheFiles(m_path, memory4k);
    m_writing = isOpen() && !identity.isEmpty() && identity == m_identity &&
                QFileInfo(m_path).isWritable() && m_db.beginTransaction();
    return m_writing;
}

bool WaveformTable::commitWrite(bool ok)
{
    m_writing = false;
    if (ok && m_db.commit()) {
        return true;
    }
    m_db.rollback();
    m_recorder.forget(); // it recorded rows the rollback took back
    m_rowsMark.reset();  // the bound rows hold them too: read them again
    return false;
}

std::optional<FileMark> WaveformTable::mark(const QString& path, bool memory4k) const
{
    if (m_writing || !isOpen() || path.isEmpty() || path != m_path ||
        FileIdentity(path) != m_identity ||
        m_rows->table().compare(WaveformTableName(memory4k), Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> version = m_db.dataVersion();
    if (!version) {
        return std::nullopt;
    }
    return FileMark{m_db.serial(), *version};
}

void WaveformTable::recordChanges(bool oldValues)
{
    m_recorder.forget();
    if (isOpen()) {
        m_recorder.start(m_db.handle(), m_rows->table(), oldValues);
    }
}

std::optional<RowChange> WaveformTable::takeChange(const TableImage* before)
{
    return m_recorder.finish(before);
}

RestoreOutcome WaveformTable::restoreRows(const QString& path, bool memory4k,
                                          const TableImage& expected, const TableImage& target)
{
    const QString table = WaveformTableName(memory4k);
    if (!mark(path, memory4k)) {
        return RestoreTableRows(path, table, expected, target);
    }
    if (!QFileInfo(m_path).isWritable() || !m_db.beginTransaction()) {
        return RestoreOutcome::Failed;
    }
    const RestoreOutcome outcome = RestoreTableRowsOn(m_db.handle(), table, expected, target);
    if (outcome != RestoreOutcome::Written || !m_db.commit()) {
        m_db.rollback();
        return outcome == RestoreOutcome::Written ? RestoreOutcome::Failed : outcome;
    }
    followRestoredRows(expected, target);
    return RestoreOutcome::Written;
}

void WaveformTable::followRestoredRows(const TableImage& expected, const TableImage& target)
{
    // Rows that keep their rowid and address take their new values; a row added, deleted or
    // moved to another address changes the bound rows' order: they are read again.
    const int adr = m_rows->fieldIndex(kAdr);
    std::vector<std::pair<qint64, QVariantList>> rows;
    rows.reserve(target.size());
    bool inPlace = expected.size() == target.size() && adr >= 0;
    for (std::size_t i = 0; inPlace && i < target.size(); ++i) {
        std::optional<QVariantList> was = NumericRowValues(expected.row(i));
        std::optional<QVariantList> becomes = NumericRowValues(target.row(i));
        inPlace = expected.rowid(i) == target.rowid(i) && was && becomes && was->size() > adr &&
                  becomes->size() > adr && (*was)[adr] == (*becomes)[adr];
        if (inPlace) {
            rows.emplace_back(target.rowid(i), std::move(*becomes));
        }
    }
    if (!inPlace || !m_rows->replaceRows(rows)) {
        m_rowsMark.reset();
    }
}

bool WaveformTable::writeValue(int value)
{
    // Only the value: the row's address stays as the file holds it.
    return m_rows->updateField(m_rows->fieldIndex(kValue), value);
}

bool WaveformTable::writeValues(int from, int to, const std::function<int(int adr)>& valueAt)
{
    bool ok = true;
    const int adr = m_rows->fieldIndex(kAdr);
    const int field = m_rows->fieldIndex(kValue);
    for (int a = from; a <= to && ok; ++a) {
        // The table holds every address in order; a row out of place is looked up.
        if (m_rows->eof() || m_rows->value(adr).toInt() != a) {
            if (!find(a)) {
                break;
            }
        }
        ok = m_rows->updateField(field, valueAt(a));
        m_rows->moveNext();
    }
    return ok;
}

bool WaveformTable::setPoint(int adr, int value)
{
    return storePoint(adr, value, false);
}

bool WaveformTable::placePoint(int adr, int value)
{
    return storePoint(adr, value, true);
}

bool WaveformTable::storePoint(int adr, int value, bool addressOnFound)
{
    const bool found = find(adr);
    // A row of the file that holds the address as that whole number already keeps it.
    if (found && (!addressOnFound ||
                  (m_boundAreTheFiles && m_rows->integer(m_rows->fieldIndex(kAdr)) == adr))) {
        return writeValue(value);
    }
    if (found) {
        m_rows->edit();
    } else {
        m_rows->addNew();
    }
    if (!found || addressOnFound) {
        m_rows->setValue(kAdr, adr);
    }
    m_rows->setValue(kValue, value);
    if (!found || addressOnFound) {
        // A row added goes after the others, an address written may move its row: the
        // bound rows are no longer in address order, and a redraw reads the file.
        m_rowsMark.reset();
    }
    return m_rows->update();
}

bool WaveformTable::deleteCurrent()
{
    return m_rows->deleteCurrent();
}

bool WaveformTable::readRows(const QString& path, bool memory4k,
                             const std::function<void(double adr, double value)>& row)
{
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return false;
    }
    SqlDatabase db;
    return db.open(path, true) && ReadAllRows(PrepareRead(db.handle(), memory4k).get(), row);
}

bool WaveformTable::readFileRows(const QString& path, bool memory4k,
                                 const std::function<void(double adr, double value)>& row) const
{
    // The bound rows where they are the file's: opening the editor reads the table once.
    if (rowsAreTheFiles(path, memory4k)) {
        const int adr = m_rows->fieldIndex(kAdr);
        const int value = m_rows->fieldIndex(kValue);
        if (adr >= 0 && value >= 0) {
            // Read where they are: the current row stays the current one.
            for (int r = 0; r < m_rows->recordCount(); ++r) {
                row(m_rows->numberAt(r, adr), m_rows->numberAt(r, value));
            }
            return true;
        }
    }
    // Uncommitted writes are not the file's yet; a replaced file is another file.
    if (m_writing || !m_db.isOpen() || path.isEmpty() || path != m_path ||
        FileIdentity(path) != m_identity || !QFileInfo(path).isReadable()) {
        return readRows(path, memory4k, row);
    }
    // The statement is kept while the file and the size stay the same: a redraw re-steps it.
    if (!m_read || m_readMemory4k != memory4k) {
        m_read = PrepareRead(m_db.handle(), memory4k);
        m_readMemory4k = memory4k;
    }
    return ReadAllRows(m_read.get(), row);
}

std::optional<TableImage> WaveformTable::readImage(const QString& path, bool memory4k) const
{
    if (!m_writing && m_db.isOpen() && !path.isEmpty() && path == m_path &&
        FileIdentity(path) == m_identity) {
        return ReadTableImage(m_db.handle(), WaveformTableName(memory4k));
    }
    SqlDatabase db;
    if (path.isEmpty() || !QFileInfo::exists(path) || !db.open(path, true)) {
        return std::nullopt;
    }
    return ReadTableImage(db.handle(), WaveformTableName(memory4k));
}

bool WaveformTable::rewrite(const QString& path, bool memory4k, std::span<const WaveformRow> rows)
{
    const QString table = WaveformTableName(memory4k);
    return InTransaction(path, table, [&](SqlDatabase& db) {
        if (!db.exec(QStringLiteral("DELETE FROM ") + table)) {
            return false;
        }
        // Opened on the emptied table: nothing to read before the rows go in.
        Recordset rs(db, QStringLiteral("select * from ") + table, Recordset::Mode::Dynaset);
        return rs.isOpen() && AddPointRows(rs, rows);
    });
}

bool WaveformTable::zeroValues(const QString& path, bool memory4k)
{
    const QString table = WaveformTableName(memory4k);
    return InTransaction(path, table, [&](SqlDatabase& db) {
        return db.exec(QStringLiteral("UPDATE %1 SET Value = 0").arg(table));
    });
}

bool WaveformTable::rewriteValues(const QString& path, bool memory4k,
                                  const std::function<int(int k)>& valueAt)
{
    const QString table = WaveformTableName(memory4k);
    return InTransaction(path, table, [&](SqlDatabase& db) {
        Recordset rs(db, QStringLiteral("select * from ") + table, Recordset::Mode::Dynaset);
        bool ok = rs.isOpen();
        int k = 0;
        for (rs.moveFirst(); ok && !rs.eof(); rs.moveNext()) {
            rs.edit();
            rs.setValue(kValue, valueAt(k));
            ++k;
            ok = rs.update();
        }
        return ok;
    });
}
