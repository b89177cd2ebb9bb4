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

// The old or new row of the change the hook tells, appended to `out`; false where the
// engine gave no value.
bool HookRow(sqlite3* db, bool old, const std::vector<bool>& real, std::string& out)
{
    const int count = sqlite3_preupdate_count(db);
    if (static_cast<std::size_t>(count) != real.size()) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        sqlite3_value* value = nullptr;
        const int rc =
            old ? sqlite3_preupdate_old(db, i, &value) : sqlite3_preupdate_new(db, i, &value);
        if (rc != SQLITE_OK || value == nullptr) {
            return false;
        }
        EncodeValue(out, value, real[static_cast<std::size_t>(i)]);
    }
    return true;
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

bool RowRecorder::start(sqlite3* db, const QString& table, bool oldValues)
{
    forget();
    m_oldValues = oldValues;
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
    m_oldValues = oldValues;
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
    m_index.clear();
    m_ordered = true;
    m_bytes.clear();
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

RowRecorder::Row& RowRecorder::rowFor(std::int64_t key, bool& first)
{
    first = false;
    if (m_ordered) {
        if (m_rows.empty() || m_rows.back().key < key) {
            first = true;
            m_rows.push_back(Row{key});
            return m_rows.back();
        }
        const auto found =
            std::lower_bound(m_rows.begin(), m_rows.end(), key,
                             [](const Row& row, std::int64_t wanted) { return row.key < wanted; });
        if (found->key == key) {
            return *found;
        }
        // A row before the last one: from now on the rows are found through the index.
        m_ordered = false;
        m_index.reserve(m_rows.size() * 2);
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            m_index.emplace(m_rows[i].key, i);
        }
    }
    const auto [at, added] = m_index.try_emplace(key, m_rows.size());
    if (added) {
        first = true;
        m_rows.push_back(Row{key});
    }
    return m_rows[at->second];
}

bool RowRecorder::keep(bool old, std::uint32_t& at, std::uint32_t& length)
{
#if defined(TG5740_SQLITE_PREUPDATE_HOOK)
    const std::size_t start = m_bytes.size();
    if (!HookRow(m_db, old, m_real, m_bytes) || m_bytes.size() >= kNone) {
        m_bytes.resize(start);
        return false;
    }
    at = static_cast<std::uint32_t>(start);
    length = static_cast<std::uint32_t>(m_bytes.size() - start);
    return true;
#else
    Q_UNUSED(old);
    Q_UNUSED(at);
    Q_UNUSED(length);
    return false;
#endif
}

std::string_view RowRecorder::bytes(std::uint32_t at, std::uint32_t length) const
{
    return std::string_view(m_bytes).substr(at, length);
}

void RowRecorder::changed(int op, std::int64_t oldKey, std::int64_t newKey)
{
#if defined(TG5740_SQLITE_PREUPDATE_HOOK)
    // A row seen for the first time keeps what it was; every change sets what it became.
    bool first = false;
    if (op == SQLITE_UPDATE || op == SQLITE_DELETE) {
        Row& row = rowFor(oldKey, first);
        if (first && !m_oldValues) {
            row.existed = true;
        } else if (first && !keep(true, row.before, row.beforeLength)) {
            forget(); // a row not told is a record not to trust
            return;
        }
        row.after = kNone; // an update to another rowid leaves this one empty
    }
    if (op == SQLITE_UPDATE || op == SQLITE_INSERT) {
        Row& row = rowFor(newKey, first); // an insert of a row not there keeps no `before`
        if (!keep(false, row.after, row.afterLength)) {
            forget();
        }
    }
#else
    Q_UNUSED(op);
    Q_UNUSED(oldKey);
    Q_UNUSED(newKey);
#endif
}

std::optional<RowChange> RowRecorder::finish(const TableImage* before)
{
    if (m_db == nullptr) {
        return std::nullopt;
    }
    stop();
    // Each row as it was and became; a row the table before does not hold spoils the record.
    struct Seen
    {
        const Row* row;
        std::optional<std::string_view> before;
        std::optional<std::string_view> after;
    };
    std::vector<Seen> changed;
    changed.reserve(m_rows.size());
    std::size_t beforeBytes = 0;
    std::size_t afterBytes = 0;
    bool known = true;
    for (const Row& row : m_rows) {
        Seen seen{&row, std::nullopt, std::nullopt};
        if (row.existed) {
            const std::optional<std::size_t> i =
                before != nullptr ? before->find(row.key) : std::nullopt;
            if (!i) {
                known = false;
                break;
            }
            seen.before = before->row(*i);
        } else if (row.before != kNone) {
            seen.before = bytes(row.before, row.beforeLength);
        }
        if (row.after != kNone) {
            seen.after = bytes(row.after, row.afterLength);
        }
        if (seen.before != seen.after) {
            beforeBytes += seen.before ? seen.before->size() : 0;
            afterBytes += seen.after ? seen.after->size() : 0;
            changed.push_back(seen);
        }
    }
    if (!known) {
        forget();
        return std::nullopt;
    }
    if (!m_ordered) {
        std::sort(changed.begin(), changed.end(),
                  [](const Seen& a, const Seen& b) { return a.row->key < b.row->key; });
    }
    RowChange change;
    change.before.columns = m_columns;
    change.after.columns = m_columns;
    change.before.reserve(changed.size(), beforeBytes);
    change.after.reserve(changed.size(), afterBytes);
    for (const Seen& seen : changed) {
        if (seen.before) {
            change.before.append(seen.row->key, *seen.before);
        }
        if (seen.after) {
            change.after.append(seen.row->key, *seen.after);
        }
    }
    change.before.shrink();
    change.after.shrink();
    forget();
    return change;
}
