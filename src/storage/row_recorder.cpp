// SPDX-License-Identifier: MIT
// The engine's hook before each row it changes; Debian's SQLite is built with it. Where the
// library has none (TG5740_SQLITE_PREUPDATE_HOOK unset), nothing is recorded and the editor
// compares the table before and after instead.
#if defined(TG5740_SQLITE_PREUPDATE_HOOK)
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#endif
#include "storage/row_recorder.h"

#include "storage/sqlite_statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace sqlite_statement;

namespace {
#if defined(TG5740_SQLITE_PREUPDATE_HOOK)
template <typename T> void Put(std::string& out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// A value as ReadTableImage encodes a column: the type, then its bytes. A whole number in
// a field of REAL affinity is kept in the file as an integer and read back as a real.
void EncodeValue(std::string& out, sqlite3_value* value, bool real)
{
    int type = sqlite3_value_type(value);
    if (type == SQLITE_INTEGER && real) {
        type = SQLITE_FLOAT;
    }
    out.push_back(static_cast<char>(type));
    switch (type) {
    case SQLITE_INTEGER:
        Put<std::int64_t>(out, sqlite3_value_int64(value));
        break;
    case SQLITE_FLOAT:
        Put<double>(out, sqlite3_value_double(value));
        break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const void* data = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(value))
                                               : sqlite3_value_blob(value);
        const auto length = static_cast<std::uint32_t>(sqlite3_value_bytes(value));
        Put<std::uint32_t>(out, length);
        out.append(static_cast<const char*>(data), length);
        break;
    }
    default:
        break;
    }
}

// The old or new row of the change the hook tells; nothing where the engine gave no value.
std::optional<std::string> HookRow(sqlite3* db, bool old, const std::vector<bool>& real)
{
    std::string row;
    const int count = sqlite3_preupdate_count(db);
    if (static_cast<std::size_t>(count) != real.size()) {
        return std::nullopt;
    }
    for (int i = 0; i < count; ++i) {
        sqlite3_value* value = nullptr;
        const int rc =
            old ? sqlite3_preupdate_old(db, i, &value) : sqlite3_preupdate_new(db, i, &value);
        if (rc != SQLITE_OK || value == nullptr) {
            return std::nullopt;
        }
        EncodeValue(row, value, real[static_cast<std::size_t>(i)]);
    }
    return row;
}

// Whether a field declared so has REAL affinity, by the engine's rules in their order.
bool RealAffinity(const QString& declared)
{
    const QString d = declared.toUpper();
    if (d.contains(QLatin1String("INT")) || d.contains(QLatin1String("CHAR")) ||
        d.contains(QLatin1String("CLOB")) || d.contains(QLatin1String("TEXT")) ||
        d.contains(QLatin1String("BLOB")) || d.isEmpty()) {
        return false;
    }
    return d.contains(QLatin1String("REAL")) || d.contains(QLatin1String("FLOA")) ||
           d.contains(QLatin1String("DOUB"));
}
#endif
} // namespace

RowRecorder::~RowRecorder()
{
    stop();
}

bool RowRecorder::Available()
{
#if defined(TG5740_SQLITE_PREUPDATE_HOOK)
    return true;
#else
    return false;
#endif
}

bool RowRecorder::start(sqlite3* db, const QString& table)
{
    forget();
#if defined(TG5740_SQLITE_PREUPDATE_HOOK)
    // The fields as ReadTableImage names them, so that the record and an image compare.
    const Statement select = Prepare(db, QStringLiteral("SELECT * FROM %1").arg(Quoted(table)));
    if (!select) {
        return false;
    }
    for (int c = 0; c < sqlite3_column_count(select.get()); ++c) {
        m_columns << QString::fromUtf8(sqlite3_column_name(select.get(), c));
    }
    const Statement info = Prepare(db, QStringLiteral("PRAGMA table_info(%1)").arg(Quoted(table)));
    if (!info) {
        m_columns.clear();
        return false;
    }
    while (sqlite3_step(info.get()) == SQLITE_ROW) {
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 2));
        m_real.push_back(RealAffinity(QString::fromUtf8(type)));
    }
    if (m_real.size() != static_cast<std::size_t>(m_columns.size())) {
        forget();
        return false;
    }
    m_db = db;
    m_table = table.toUtf8();
    sqlite3_preupdate_hook(db, &RowRecorder::Changed, this);
    return true;
#else
    Q_UNUSED(db);
    Q_UNUSED(table);
    return false;
#endif
}

void RowRecorder::stop()
{
#if defined(TG5740_SQLITE_PREUPDATE_HOOK)
    if (m_db != nullptr) {
        sqlite3_preupdate_hook(m_db, nullptr, nullptr);
    }
#endif
    m_db = nullptr;
}

void RowRecorder::forget()
{
    stop();
    m_rows.clear();
    m_columns.clear();
    m_real.clear();
}

void RowRecorder::Changed(void* self, sqlite3* db, int op, const char* database, const char* table,
                          long long oldKey, long long newKey)
{
    auto* recorder = static_cast<RowRecorder*>(self);
    if (db == recorder->m_db && qstrcmp(database, "main") == 0 &&
        recorder->m_table.compare(table, Qt::CaseInsensitive) == 0) {
        recorder->changed(op, oldKey, newKey);
    }
}

void RowRecorder::changed(int op, std::int64_t oldKey, std::int64_t newKey)
{
#if defined(TG5740_SQLITE_PREUPDATE_HOOK)
    // A row seen for the first time keeps what it was; every change sets what it became.
    if (op == SQLITE_UPDATE || op == SQLITE_DELETE) {
        const auto [row, first] = m_rows.try_emplace(oldKey);
        if (first) {
            row->second.before = HookRow(m_db, true, m_real);
            if (!row->second.before) {
                m_rows.erase(row);
                forget(); // a row not told is a record not to trust
                return;
            }
        }
        row->second.after.reset(); // an update to another rowid leaves this one empty
    }
    if (op == SQLITE_UPDATE || op == SQLITE_INSERT) {
        Row& row = m_rows[newKey]; // an insert of a row not there keeps no `before`
        row.after = HookRow(m_db, false, m_real);
        if (!row.after) {
            forget();
        }
    }
#else
    Q_UNUSED(op);
    Q_UNUSED(oldKey);
    Q_UNUSED(newKey);
#endif
}

std::optional<RowChange> RowRecorder::finish()
{
    if (m_db == nullptr) {
        return std::nullopt;
    }
    stop();
    std::vector<std::int64_t> keys;
    keys.reserve(m_rows.size());
    for (const auto& [key, row] : m_rows) {
        if (row.before != row.after) {
            keys.push_back(key);
        }
    }
    std::sort(keys.begin(), keys.end());
    RowChange change;
    change.before.columns = m_columns;
    change.after.columns = m_columns;
    for (const std::int64_t key : keys) {
        const Row& row = m_rows[key];
        if (row.before) {
            change.before.append(key, *row.before);
        }
        if (row.after) {
            change.after.append(key, *row.after);
        }
    }
    change.before.shrink();
    change.after.shrink();
    m_rows.clear();
    m_columns.clear();
    m_real.clear();
    return change;
}
