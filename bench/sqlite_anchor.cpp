// SPDX-License-Identifier: MIT
#include "sqlite_anchor.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace {
// Writes, reads and edits a settings database through the sqlite3 C API. A save builds the whole
// file under a temporary name and replaces the target only by the final rename; a load opens
// read-only and fills the caller's arrays. Both walk the Settings table by the same string of
// column kinds, so that string, the column order here and the arrays of AnchorSettings have to
// change together. The two edit functions share one transaction loop and differ in their SQL and
// bind callback. Each public call opens and closes its own connection.
const char* const kSchema =
    "CREATE TABLE \"ARB_CON4\" (\"Adr\" SMALLINT, \"Value\" SMALLINT);"
    "CREATE TABLE \"ARB_CON16\" (\"Adr\" SMALLINT, \"Value\" SMALLINT);"
    "CREATE TABLE \"ARB4\" (\"Adr\" SMALLINT, \"Value\" SMALLINT);"
    "CREATE TABLE \"ARB16\" (\"Adr\" SMALLINT, \"Value\" SMALLINT);"
    "CREATE TABLE \"Settings\" (\"mAmp\" DOUBLE, \"bmBereich\" TINYINT, \"mFreq\" DOUBLE, "
    "\"mOffset\" DOUBLE, \"tmOffset\" BOOLEAN, \"tmOut\" BOOLEAN, \"tmIntRef\" BOOLEAN, "
    "\"bmWobbel\" TINYINT, \"bmSignal\" TINYINT, \"bmAmpMod\" TINYINT, \"bmFMod\" TINYINT, "
    "\"bmMode\" TINYINT, \"tmVPP\" BOOLEAN, \"bmAmDepth\" TINYINT, \"mcFreq\" DOUBLE, "
    "\"mhFreq\" DOUBLE, \"mPhasea\" DOUBLE, \"mPhaseb\" DOUBLE, \"msWobbel\" DOUBLE, "
    "\"meWobbel\" DOUBLE, \"mtWobbel\" DOUBLE, \"Version\" TINYINT);";

// Column kinds of the Settings table in field order: d double, b byte, t Boolean, n null.
const char* const kSettingsKinds = "dbddttnbbbbbtbdddddddb";

// The array index is the address. In a new table SQLite numbers the rows from 1, so address 0 gets
// rowid 1, the mapping AnchorUpdateValues relies on.
bool InsertPoints(sqlite3* db, const char* sql, const std::int16_t* points, int count)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        return false;
    }
    bool ok = true;
    for (int a = 0; a < count && ok; ++a) {
        sqlite3_bind_int(stmt, 1, a);
        sqlite3_bind_int(stmt, 2, points[a]);
        ok = sqlite3_step(stmt) == SQLITE_DONE;
        // A stepped statement must be reset before it takes new bindings; without this the next
        // binds would fail.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    return ok;
}

bool InsertSettings(sqlite3* db, const AnchorSettings& s)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(
            db, "INSERT INTO \"Settings\" VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1,
            &stmt, nullptr) != SQLITE_OK) {
        return false;
    }
    // One counter for each array, while i is the column: column 4, the first 't', takes
    // booleans[0], and column 12, the third, takes booleans[2].
    int d = 0;
    int b = 0;
    int t = 0;
    for (int i = 0; kSettingsKinds[i] != 0; ++i) {
        switch (kSettingsKinds[i]) {
        case 'd':
            sqlite3_bind_double(stmt, i + 1, s.doubles[d++]);
            break;
        case 'b':
            sqlite3_bind_int(stmt, i + 1, s.bytes[b++]);
            break;
        case 't':
            sqlite3_bind_int(stmt, i + 1, s.booleans[t++]);
            break;
        default:
            sqlite3_bind_null(stmt, i + 1);
        }
    }
    const bool ok = sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_finalize(stmt);
    return ok;
}

// Entries of points that no accepted row addresses keep what the caller put there.
bool ReadPoints(sqlite3* db, const char* sql, std::int16_t* points, int size)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        return false;
    }
    int rc = 0;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // SQLite columns may hold a value of another type than declared. Without this test a NULL
        // address would convert to 0 and overwrite the first point.
        if (sqlite3_column_type(stmt, 0) != SQLITE_INTEGER ||
            sqlite3_column_type(stmt, 1) != SQLITE_INTEGER) {
            continue;
        }
        const sqlite3_int64 a = sqlite3_column_int64(stmt, 0);
        const sqlite3_int64 v = sqlite3_column_int64(stmt, 1);
        if (a >= 0 && a < size && v >= -32768 && v <= 32767) {
            points[a] = static_cast<std::int16_t>(v);
        }
    }
    sqlite3_finalize(stmt);
    // The loop also ends on an error, so only SQLITE_DONE means that the table was read to its
    // end; points stored before an error stay.
    return rc == SQLITE_DONE;
}
} // namespace

bool AnchorSave(const char* target, const std::int16_t* arb4, int count4, const std::int16_t* arb16,
                int count16, const AnchorSettings& settings)
{
    const std::string temporary = std::string(target) + ".anchor.tmp";
    // A file left under this name by an earlier run would make the CREATE TABLE statements fail.
    std::remove(temporary.c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(temporary.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        // A failed open usually still hands back a connection, which has to be closed; closing a
        // null one does nothing.
        sqlite3_close(db);
        return false;
    }
    // The chain stops at the first step that fails, so COMMIT is reached only when every insert
    // went through.
    bool ok =
        sqlite3_exec(db, "PRAGMA journal_mode = OFF", nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK &&
        InsertPoints(db, "INSERT INTO \"ARB4\" (\"Adr\",\"Value\") VALUES (?,?)", arb4, count4) &&
        InsertPoints(db, "INSERT INTO \"ARB16\" (\"Adr\",\"Value\") VALUES (?,?)", arb16,
                     count16) &&
        InsertSettings(db, settings) &&
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    // The close stands first so that it runs after a failure too, and the file is closed before it
    // is renamed.
    ok = sqlite3_close(db) == SQLITE_OK && ok;
    return ok && std::rename(temporary.c_str(), target) == 0;
}

bool AnchorLoad(const char* path, std::int16_t* arb4, int size4, std::int16_t* arb16, int size16,
                AnchorSettings& settings)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    bool ok = false;
    sqlite3_stmt* stmt = nullptr;
    // Table names ignore case in SQLite, so this finds "Settings". Only the first row is used, and
    // an empty table makes the load fail.
    if (sqlite3_prepare_v2(db, "SELECT * FROM settings", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        int d = 0;
        int b = 0;
        int t = 0;
        for (int i = 0; kSettingsKinds[i] != 0; ++i) {
            switch (kSettingsKinds[i]) {
            case 'd':
                settings.doubles[d++] = sqlite3_column_double(stmt, i);
                break;
            case 'b':
                settings.bytes[b++] = sqlite3_column_int(stmt, i);
                break;
            case 't':
                settings.booleans[t++] = sqlite3_column_int(stmt, i);
                break;
            // The 'n' column is skipped, but i still counts it, so the columns after it stay
            // aligned.
            default:
                break;
            }
        }
        ok = true;
    }
    sqlite3_finalize(stmt);
    ok = ok && ReadPoints(db, "SELECT * FROM ARB4", arb4, size4) &&
         ReadPoints(db, "SELECT * FROM ARB16", arb16, size16);
    sqlite3_close(db);
    return ok;
}

namespace {
// Runs sql count times in one transaction, after clear if that is not empty. The callback is a
// plain function pointer, so what it needs comes through data, which must stay valid until the
// return.
bool InTransaction(const char* path, const std::string& clear, const std::string& sql, int count,
                   void (*bind)(sqlite3_stmt*, int k, const void*), const void* data)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* stmt = nullptr;
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
              (clear.empty() ||
               sqlite3_exec(db, clear.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) &&
              sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK;
    for (int k = 0; k < count && ok; ++k) {
        bind(stmt, k, data);
        ok = sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    // Closing with the transaction still open rolls it back, so after a failed step the clear and
    // the earlier rows are undone.
    sqlite3_close(db);
    return ok;
}
} // namespace

bool AnchorUpdateValues(const char* path, const char* table, int from, int count)
{
    return InTransaction(
        path, {}, std::string("UPDATE ") + table + " SET Value = ? WHERE rowid = ?", count,
        [](sqlite3_stmt* stmt, int k, const void* start) {
            // With from = 1005, k = 0 writes 5 to rowid 1006. An UPDATE that matches no row still
            // ends in SQLITE_DONE, so missing rows do not fail the call.
            const int a = *static_cast<const int*>(start) + k;
            sqlite3_bind_int(stmt, 1, a % 1000);
            sqlite3_bind_int(stmt, 2, a + 1);
        },
        &from);
}

bool AnchorRewrite(const char* path, const char* table, const std::int16_t* points, int count)
{
    // The DELETE empties the table, so rowids start from 1 again and address a is back at rowid a
    // + 1.
    return InTransaction(
        path, std::string("DELETE FROM ") + table,
        std::string("INSERT INTO ") + table + " (Adr, Value) VALUES (?, ?)", count,
        [](sqlite3_stmt* stmt, int k, const void* values) {
            sqlite3_bind_int(stmt, 1, k);
            sqlite3_bind_int(stmt, 2, static_cast<const std::int16_t*>(values)[k]);
        },
        points);
}
