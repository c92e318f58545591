#pragma once

// The text of the statements that write one row, and their parameters, from the table's columns,
// its key and the row's values: the match (WHERE) that finds a row, UPDATE, INSERT, DELETE and
// the SELECT that reads a row back. Pure functions: nothing here talks to a server.

#include "odbc/Odbc.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace tabulon {

// The table a statement writes to, as the row set read it.
struct WriteTable {
    QString name;
    std::vector<odbc::ColumnInfo> columns;
    std::vector<int> key; // the columns that identify a row; empty when the table has no key
    odbc::Dialect dialect = odbc::Dialect::Other;
};

// A statement, or a WHERE clause, with its parameters in the order of its "?".
struct SqlText {
    std::string sql;
    std::vector<odbc::Param> params;
};

// A value as a parameter bound to its column's type (or the type that carries the value whole).
odbc::Param paramFor(const odbc::ColumnInfo& column, const odbc::Value& value);

// The columns by which a row is found: the key and those of `changed` the server can compare;
// without a key every column it can compare.
std::vector<bool> identifyingColumns(const WriteTable& table, const std::vector<int>& changed);

// The columns by which a just inserted row is found again: the key when all of it is `known`,
// else an identity column whose value is known, else every known column.
std::vector<bool> insertedRowColumns(const WriteTable& table, const std::vector<bool>& known);

// The WHERE clause (without "WHERE") that finds the row holding `values` in the columns of
// `use` that the server can compare; nullopt when no such column is left. A floating-point
// value is matched within the dialect's rounding margin.
std::optional<SqlText> matchClause(const WriteTable& table, const std::vector<odbc::Value>& values,
                                   const std::vector<bool>& use);

// UPDATE of the `changed` columns to their values in `after`, of the row holding `before` (found
// by identifyingColumns(changed)); nullopt when nothing can identify the row.
std::optional<SqlText> updateStatement(const WriteTable& table, const std::vector<int>& changed,
                                       const std::vector<odbc::Value>& before,
                                       const std::vector<odbc::Value>& after);

// INSERT of the `given` columns with their values in `values`; DEFAULT VALUES when none is given.
SqlText insertStatement(const WriteTable& table, const std::vector<int>& given,
                        const std::vector<odbc::Value>& values);

// DELETE of the rows `match` finds.
SqlText deleteStatement(const WriteTable& table, const SqlText& match);

// SELECT * of the rows `match` finds.
SqlText selectStatement(const WriteTable& table, const SqlText& match);

} // namespace tabulon
