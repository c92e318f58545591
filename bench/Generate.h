#pragma once

// The benchmark's databases, written straight through SQLite (not through the program).

#include <cstdint>
#include <string>

namespace bench {

// The table name and its eight columns: integer key, two short texts, a decimal, an integer,
// a date-time, a longer text (NULL in every tenth row) and a bit.
inline constexpr const char* kTable = "t";
// The columns as CREATE TABLE declares them, in types both engines know as SQL Server's.
inline constexpr const char* kTableColumns =
    "[id] int NOT NULL PRIMARY KEY, [code] nvarchar(12) NOT NULL, [name] nvarchar(40) NULL, "
    "[price] decimal(12,2) NULL, [qty] int NULL, [created] datetime NULL, "
    "[note] nvarchar(400) NULL, [active] bit NOT NULL";
// The text the [note] values are cut from (ASCII, no quote).
inline constexpr const char* kFillerText =
    "Delivered to the loading dock at the north gate; signed by the night shift. Two cartons "
    "arrived dented, contents checked and found whole. Invoice follows by mail, payment within "
    "thirty days of receipt as agreed in the framework contract of last spring. Ref. see below.";

// Creates `path` (replacing it) with table `t` of `rows` rows, synced to disk: one INSERT fed by
// a recursive counter, run by the sqlite3 program. Returns seconds taken.
double generateTable(const std::string& path, std::int64_t rows);

// Creates `path` (replacing it) with `tables` small tables of two columns each.
double generateCatalogue(const std::string& path, int tables);

} // namespace bench
