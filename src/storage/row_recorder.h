// SPDX-License-Identifier: MIT
#pragma once

#include "storage/table_image.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;

// Records, as the engine makes them, the changes of one table through one connection: each
// row changed once as it was before the first change and as the last one left it, in the
// encoding of TableImage. What an edit changed, without reading the table before and after.
class RowRecorder final
{
public:
    RowRecorder() = default;
    ~RowRecorder();
    RowRecorder(const RowRecorder&) = delete;
    RowRecorder& operator=(const RowRecorder&) = delete;

    // Whether the engine this program runs on tells the rows it changes.
    static bool Available();

    // Starts recording `table` on the connection; false where it cannot be recorded. Without
    // `oldValues` only which rows changed is kept of what they were: finish() then takes
    // their old fields from the table as it was at the start.
    bool start(sqlite3* db, const QString& table, bool oldValues = true);
    // The rows changed since start, the changes written or not; a failed write makes the
    // record worthless: forget() it.
    bool recording() const { return m_db != nullptr; }
    // Stops; the rows that differ from what they were at start. Nothing where not recording,
    // or where recorded without old values and a row changed is not in `before`.
    std::optional<RowChange> finish(const TableImage* before = nullptr);
    // Stops and forgets what was recorded.
    void forget();

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFU;
    // A row changed: where its bytes before the first change and after the last one lie in
    // m_bytes; kNone where it was not there (added, deleted).
    struct Row
    {
        std::int64_t key = 0;
        std::uint32_t before = kNone;
        std::uint32_t beforeLength = 0;
        std::uint32_t after = kNone;
        std::uint32_t afterLength = 0;
        bool existed = false; // there before the first change (its old fields not kept)
    };
    static void Changed(void* self, sqlite3* db, int op, const char* database, const char* table,
                        long long oldKey, long long newKey); // sqlite3_int64
    void changed(int op, std::int64_t oldKey, std::int64_t newKey);
    void stop();
    // The row of that rowid, added where it is not there yet.
    Row& rowFor(std::int64_t key, bool& first);
    // The old or new row the hook tells, appended to m_bytes; false where it told none.
    bool keep(bool old, std::uint32_t& at, std::uint32_t& length);
    std::string_view bytes(std::uint32_t at, std::uint32_t length) const;

    sqlite3* m_db = nullptr;
    QByteArray m_table;
    QStringList m_columns;
    std::vector<bool> m_real; // the fields of REAL affinity
    bool m_oldValues = true;
    // The rows in the order first changed: a line or a paste changes them in rowid order,
    // so they are found by halving; rows out of order are found through m_index.
    std::vector<Row> m_rows;
    bool m_ordered = true;
    std::unordered_map<std::int64_t, std::size_t> m_index;
    std::string m_bytes; // every row's encoding, one after another
};
