#pragma once

// The fetch floor: "SELECT * FROM [t];" read through the ODBC C API alone, in blocks bound
// column-wise, the data thrown away. What is bound and how is a setting: the C types of text
// and of numbers, the rows per block, the cursor attributes and, for the SQLite driver, its
// StepAPI option. The search tries the settings one at a time and keeps what is fastest, so
// the program is held against the best a bare fetch gets out of each driver.

#include "BenchSupport.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct FetchSettings {
    bool wideText = true;       // text (and decimals, dates) as SQL_C_WCHAR, else SQL_C_CHAR
    bool numbersAsText = false; // integers and floats as SQL_C_CHAR, else SBIGINT / DOUBLE
    std::uint64_t blockRows = 1024;
    bool cursorAttributes = false; // forward-only and read-only set on the statement
    bool stepApi = false;          // SQLite driver: "StepAPI=1" in the connection string
    // "WCHAR text, SBIGINT numbers, 1024 rows, cursor default, StepAPI=0"
    std::string describe(bool sqliteDriver) const;
    // The settings as a short word ("wn1024dr"), and back.
    std::string key() const;
    static FetchSettings fromKey(const std::string& key);
};

struct FetchFloorResult {
    double seconds = 0; // connect, execute, every block fetched, disconnect
    double cpu = 0;     // processor time of the same
    std::int64_t rows = 0;
    std::int64_t overflowed = 0; // values longer than their buffer (should be none)
};

FetchFloorResult measureFetchFloor(const std::string& connectionString, const std::string& table,
                                   const FetchSettings& settings = {});

// One setting changed at a time, starting from what the program's own layer binds (UTF-16 text,
// 64-bit integers, 1,024 rows, the driver's default cursor): every choice of that setting is
// measured `reps` times in turns, the fastest kept before the next setting is tried. With
// `only` given, just those settings are measured, `reps` times in turns.
struct FloorSearch {
    FetchSettings best;
    double bestSeconds = 0;
    double bestCpu = 0;
    std::int64_t rows = 0;
    struct Tried {
        FetchSettings settings;
        double seconds = 0;
        double cpu = 0;
    };
    std::vector<Tried> tried; // every setting measured, its best time
};
FloorSearch searchFetchFloor(const std::string& connectionString, const std::string& table,
                             bool sqliteDriver, int reps, const std::vector<FetchSettings>& only,
                             const std::function<void(const std::string&)>& log);

// The edit floor: one UPDATE of one row found by its key, and its commit, through the ODBC C API
// alone on a connection opened beforehand with autocommit off. Runs `times` updates that add
// and take away one in turn (an even count leaves the row as it was); returns each one's
// seconds.
std::vector<double> measureUpdateFloor(const std::string& connectionString,
                                       const std::string& table, const std::string& column,
                                       long long id, int times);

} // namespace bench
