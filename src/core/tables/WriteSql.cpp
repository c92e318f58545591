/*
 * Builds parameterised SQL that writes one row. paramFor binds each value, identifyingColumns and
 * insertedRowColumns choose which columns find a row, and matchClause turns those columns into a
 * WHERE clause that the statement builders wrap. Column numbers in changed, given and key index
 * both table.columns and the value vectors. Each SqlText keeps its params in the order of its "?"
 * marks.
 */
#include "WriteSql.h"

#include "ValueFormat.h"
#include "connection/SqlNames.h"

#include <algorithm>
#include <cmath>

namespace tabulon {

namespace {

std::string bracketed(const QString& name)
{
    return bracketName(name).toStdString();
}

std::string bracketed(const std::string& name)
{
    return bracketed(QString::fromStdString(name));
}

const odbc::ColumnInfo& columnOf(const WriteTable& table, int c)
{
    // c must be a valid column number, since operator[] does no bounds check.
    return table.columns[static_cast<std::size_t>(c)];
}

} // namespace

odbc::Param paramFor(const odbc::ColumnInfo& column, const odbc::Value& value)
{
    odbc::Param p;
    p.value = value;
    p.sqlType = bindTypeOf(column, value);
    p.columnSize = column.columnSize;
    p.decimalDigits = column.decimalDigits;
    // For text and binary, the declared size is raised to the value's byte count: a 10-byte value
    // in a column of size 4 binds with size 10.
    if (value.kind == odbc::Kind::Text || value.kind == odbc::Kind::Binary)
        p.columnSize = std::max(p.columnSize, value.bytes.size());
    return p;
}

std::vector<bool> identifyingColumns(const WriteTable& table, const std::vector<int>& changed)
{
    std::vector<bool> use(table.columns.size(), false);
    // Without a key, every comparable column is used, so a row is found only if it still holds all
    // the values read.
    if (table.key.empty()) {
        for (std::size_t c = 0; c < table.columns.size(); ++c)
            use[c] = isComparable(table.columns[c]);
        return use;
    }
    // Changed columns join the key, so an update matches only while they still hold their old
    // values; columns the server cannot compare are left out.
    for (int c : changed)
        use[static_cast<std::size_t>(c)] = isComparable(columnOf(table, c));
    for (int c : table.key)
        use[static_cast<std::size_t>(c)] = true;
    return use;
}

std::vector<bool> insertedRowColumns(const WriteTable& table, const std::vector<bool>& known)
{
    std::vector<bool> use(table.columns.size(), false);
    // An empty key counts as unknown, because all_of over no columns would be true.
    const bool keyKnown = !table.key.empty() &&
                          std::all_of(table.key.begin(), table.key.end(),
                                      [&](int c) { return known[static_cast<std::size_t>(c)]; });
    if (keyKnown) {
        for (int c : table.key)
            use[static_cast<std::size_t>(c)] = true;
        return use;
    }
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        // Only the first identity column whose value is known is used, and alone.
        if (table.columns[c].autoIncrement && known[c]) {
            use[c] = true;
            return use;
        }
    }
    // Falls back to every known column; matchClause drops those the server cannot compare.
    return known;
}

std::optional<SqlText> matchClause(const WriteTable& table, const std::vector<odbc::Value>& values,
                                   const std::vector<bool>& use)
{
    const double margin = odbc::realMatchMargin(table.dialect);
    SqlText match;
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        const odbc::ColumnInfo& column = table.columns[c];
        if (!use[c] || !isComparable(column))
            continue;
        if (!match.sql.empty())
            match.sql += " AND ";
        const odbc::Value& v = values[c];
        match.sql += bracketed(column.name);
        // NULL is matched with IS NULL, since = NULL is never true in SQL.
        if (v.isNull()) {
            match.sql += " IS NULL";
        } else if (v.kind == odbc::Kind::Real && margin > 0 && v.real != 0) {
            const double within = std::fabs(v.real) * margin;
            match.sql += " BETWEEN ? AND ?";
            match.params.push_back(paramFor(column, odbc::Value::fromReal(v.real - within)));
            match.params.push_back(paramFor(column, odbc::Value::fromReal(v.real + within)));
        } else {
            match.sql += " = ?";
            match.params.push_back(paramFor(column, v));
        }
    }
    // With no usable column there is no clause at all, rather than a WHERE that could match every
    // row.
    if (match.sql.empty())
        return std::nullopt;
    return match;
}

std::optional<SqlText> updateStatement(const WriteTable& table, const std::vector<int>& changed,
                                       const std::vector<odbc::Value>& before,
                                       const std::vector<odbc::Value>& after)
{
    SqlText s;
    s.sql = "UPDATE " + bracketed(table.name) + " SET ";
    for (std::size_t i = 0; i < changed.size(); ++i) {
        const int c = changed[i];
        s.sql += (i ? ", " : "") + bracketed(columnOf(table, c).name) + " = ?";
        s.params.push_back(paramFor(columnOf(table, c), after[static_cast<std::size_t>(c)]));
    }
    std::optional<SqlText> match = matchClause(table, before, identifyingColumns(table, changed));
    if (!match)
        return std::nullopt;
    s.sql += " WHERE " + match->sql + ";";
    // The WHERE parameters follow the SET ones, matching the order of the "?" marks in the text.
    s.params.insert(s.params.end(), match->params.begin(), match->params.end());
    return s;
}

SqlText insertStatement(const WriteTable& table, const std::vector<int>& given,
                        const std::vector<odbc::Value>& values)
{
    SqlText s;
    s.sql = "INSERT INTO " + bracketed(table.name);
    if (given.empty()) {
        // DEFAULT VALUES lets every column take its default when no column is given.
        s.sql += " DEFAULT VALUES;";
        return s;
    }
    std::string names, marks;
    for (std::size_t i = 0; i < given.size(); ++i) {
        const int c = given[i];
        names += (i ? ", " : "") + bracketed(columnOf(table, c).name);
        marks += i ? ", ?" : "?";
        s.params.push_back(paramFor(columnOf(table, c), values[static_cast<std::size_t>(c)]));
    }
    s.sql += " (" + names + ") VALUES (" + marks + ");";
    return s;
}

SqlText deleteStatement(const WriteTable& table, const SqlText& match)
{
    // match.sql must be non-empty, as matchClause's result is; its parameters are copied
    // unchanged.
    return {"DELETE FROM " + bracketed(table.name) + " WHERE " + match.sql + ";", match.params};
}

SqlText selectStatement(const WriteTable& table, const SqlText& match)
{
    return {"SELECT * FROM " + bracketed(table.name) + " WHERE " + match.sql + ";", match.params};
}

} // namespace tabulon
