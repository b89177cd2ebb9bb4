// SPDX-License-Identifier: MIT
#pragma once

#include "storage/table_image.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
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

    // Starts recording `table` on the connection; false where it cannot be recorded.
    bool start(sqlite3* db, const QString& table);
    // The rows changed since start, the changes written or not; a failed write makes the
    // record worthless: forget() it.
    bool recording() const { return m_db != nullptr; }
    // Stops; the rows that differ from what they were at start. Nothing where not recording.
    std::optional<RowChange> finish();
    // Stops and forgets what was recorded.
    void forget();

private:
    struct Row
    {
        std::optional<std::string> before;
        std::optional<std::string> after;
    };
    static void Changed(void* self, sqlite3* db, int op, const char* database, const char* table,
                        long long oldKey, long long newKey); // sqlite3_int64
    void changed(int op, std::int64_t oldKey, std::int64_t newKey);
    void stop();

    sqlite3* m_db = nullptr;
    QByteArray m_table;
    QStringList m_columns;
    std::vector<bool> m_real; // the fields of REAL affinity
    std::unordered_map<std::int64_t, Row> m_rows;
};
