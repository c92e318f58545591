/*
 * Builds the benchmark's SQLite database files. generateTable passes one script to the sqlite3
 * command-line program. The script creates table t from kTableColumns and fills it from a
 * recursive counter in one transaction. generateCatalogue opens the file through the SQLite
 * library via Db and creates numbered two-column tables in one transaction. Both functions delete
 * the file first, sync it to disk at the end, and return the seconds taken including the sync.
 */
#include "Generate.h"

#include "BenchSupport.h"

#include <sqlite3.h>

#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace bench {

namespace {

// Owns one SQLite connection from open to close. Copying is deleted so the handle is closed
// exactly once.
class Db {
public:
    explicit Db(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK) {
            // A null db_ here is reported as out of memory. A handle that failed to open is still
            // passed to sqlite3_close_v2.
            const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close_v2(db_);
            throw std::runtime_error("cannot open " + path + ": " + message);
        }
        // A locked database is retried for up to 10 seconds before a statement fails as busy.
        sqlite3_busy_timeout(db_, 10000);
    }
    ~Db() { sqlite3_close_v2(db_); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    void exec(const std::string& sql)
    {
        char* error = nullptr;
        // sqlite3_exec runs each statement of the string in turn and stops at the first error. The
        // error text it allocated is freed before the throw.
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : sqlite3_errmsg(db_);
            sqlite3_free(error);
            throw std::runtime_error("SQLite refused: " + message);
        }
    }

private:
    sqlite3* db_ = nullptr;
};

} // namespace

namespace {
// The generator writes without syncing; the file is put on disk before anything is measured, so
// that the first write the program makes does not pay for the generator's.
void syncFile(const std::string& path)
{
    // Opening read-only is enough for fsync; a file that cannot be opened is skipped.
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
} // namespace

double generateTable(const std::string& path, std::int64_t rows)
{
    Stopwatch clock;
    // Removing the file first means the script's CREATE TABLE never meets an existing table.
    removeFile(path);
    // One statement: a recursive counter feeds the rows straight into the table.
    char insert[2048];
    // Each row's values depend only on its counter i, so the same row count gives the same data.
    // Every 50th name has non-ASCII letters, the substr column is NULL when i is divisible by 10,
    // and the last column is 0 when i is divisible by 3. A "%%" becomes one "%" for SQL.
    std::snprintf(insert, sizeof insert,
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %lld) "
                  "INSERT INTO [t] SELECT i, "
                  "printf('C%%07d', i), "
                  "CASE WHEN i %% 50 = 0 THEN 'Zoë Ångström-Müller ' || i "
                  "     ELSE 'Customer ' || ((i * 7919) %% 100003) END, "
                  "round(((i * 37) %% 1000000) / 100.0, 2), "
                  "(i * 13) %% 1000, "
                  "datetime(1577836800 + i * 61, 'unixepoch'), "
                  "CASE WHEN i %% 10 = 0 THEN NULL "
                  "     ELSE substr('%s', 1 + (i * 7) %% 60, 40 + (i * 11) %% 100) END, "
                  "CASE WHEN i %% 3 = 0 THEN 0 ELSE 1 END "
                  "FROM n;",
                  static_cast<long long>(rows), kFillerText);
    // Journal and synchronous off skip the rollback journal and syncs during the load. The single
    // BEGIN…COMMIT makes the whole insert one transaction.
    const std::string script =
        "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -262144; "
        "CREATE TABLE [t] (" +
        std::string(kTableColumns) + "); BEGIN; " + insert + " COMMIT;";
    // The sqlite3 program is found on PATH and receives the whole script as one argument. Its
    // output is discarded and only its exit code is checked.
    const int rc = runToFile({"sqlite3", path, script}, "/dev/null");
    if (rc != 0)
        throw std::runtime_error("sqlite3 could not generate " + path + " (exit code " +
                                 std::to_string(rc) + ")");
    syncFile(path);
    return clock.seconds();
}

double generateCatalogue(const std::string& path, int tables)
{
    Stopwatch clock;
    removeFile(path);
    Db db(path);
    db.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;");
    std::string script = "BEGIN;";
    char line[256];
    // Names are zero-padded to five digits, Table_00001 through Table_01000 for 1000 tables. All
    // the CREATE statements go into one transaction sent in a single exec, and a count of 0 or
    // less leaves just BEGIN;COMMIT;.
    for (int k = 1; k <= tables; ++k) {
        std::snprintf(
            line, sizeof line,
            "CREATE TABLE [Table_%05d] ([id] int NOT NULL PRIMARY KEY, [name] nvarchar(40) NULL);",
            k);
        script += line;
    }
    script += "COMMIT;";
    db.exec(script);
    syncFile(path);
    return clock.seconds();
}

} // namespace bench
