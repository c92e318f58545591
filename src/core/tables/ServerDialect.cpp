/*
 * Asks the server's own catalogue which columns of a table the server fills itself, and marks
 * those columns in the driver's column list. generatedColumnsStatement picks a statement by
 * dialect, and catalogueColumns runs it and turns each result row into a name and a Generated
 * kind. markGeneratedColumns then matches each listed name to a column through findColumn and sets
 * that column's flags. Cells are read through textOf and isSet, so a flag works whether the driver
 * returns it as a number or as text.
 */
#include "ServerDialect.h"

#include "connection/SqlNames.h"

#include <algorithm>
#include <cctype>

namespace tabulon {

namespace {

std::string lower(std::string s)
{
    // Each char is passed through unsigned char, because std::tolower on a negative char value is
    // undefined; only single bytes are lowered, never multi-byte characters.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string textOf(const odbc::CellView& v)
{
    // Integers are formatted in decimal; a cell of any other kind yields its bytes as they stand.
    if (v.kind == odbc::Kind::Integer)
        return std::to_string(v.integer);
    return std::string(v.bytes);
}

// A flag may arrive as an integer, a real or text. Null, zero, empty text, "0" and "false" in any
// case are unset, so "False" gives false and "1" or "yes" gives true.
bool isSet(const odbc::CellView& v)
{
    if (v.kind == odbc::Kind::Null)
        return false;
    if (v.kind == odbc::Kind::Integer)
        return v.integer != 0;
    if (v.kind == odbc::Kind::Real)
        return v.real != 0;
    const std::string t = lower(textOf(v));
    return !t.empty() && t != "0" && t != "false";
}

odbc::Param textParam(const QString& text)
{
    odbc::Param p;
    p.value = odbc::Value::fromText(text.toStdString());
    // The parameter's bound size is the text's byte length, never less than 1.
    p.columnSize = std::max<std::size_t>(p.value.bytes.size(), 1);
    return p;
}

} // namespace

CatalogueStatement generatedColumnsStatement(ServerDialect dialect, const QString& table)
{
    CatalogueStatement s;
    switch (dialect) {
    case ServerDialect::SqlServer:
        // The one-part bracketed name resolves through the same default schema as the
        // "SELECT * FROM [t];" that read the rows. rowversion is listed under its older type
        // name, timestamp.
        s.sql = "SELECT c.[name], c.[is_identity], c.[is_computed], t.[name] "
                "FROM sys.columns AS c JOIN sys.types AS t ON t.[user_type_id] = c.[user_type_id] "
                "WHERE c.[object_id] = OBJECT_ID(?) ORDER BY c.[column_id];";
        // OBJECT_ID receives the table's bracketed name, so a name with spaces or dots still
        // resolves as one part.
        s.params.push_back(textParam(bracketName(table)));
        break;
    case ServerDialect::Sqlite:
        // hidden: 2 for a generated (computed) column kept virtual, 3 for one that is stored.
        s.sql = "SELECT name, hidden FROM pragma_table_xinfo(?);";
        s.params.push_back(textParam(table));
        break;
    case ServerDialect::Other:
        // The sql stays empty, which tells catalogueColumns to run nothing and return no columns.
        break;
    }
    return s;
}

std::vector<CatalogueColumn> catalogueColumns(odbc::Connection& connection, const QString& table)
{
    const ServerDialect dialect = connection.dialect();
    const CatalogueStatement statement = generatedColumnsStatement(dialect, table);
    std::vector<CatalogueColumn> columns;
    if (statement.sql.empty())
        return columns;
    odbc::ResultSet rs = connection.query(statement.sql, statement.params);
    // The column count is checked before cells 1 to 3 are read, so a narrower result only yields
    // names with Generated::No.
    const std::size_t width = rs.columns().size();
    while (rs.fetchBlock()) {
        for (std::size_t r = 0; r < rs.blockRows(); ++r) {
            CatalogueColumn column;
            column.name = textOf(rs.cell(r, 0));
            // The checks run in order: identity wins over computed, and computed wins over a
            // rowversion type name.
            if (dialect == ServerDialect::SqlServer && width >= 4) {
                const std::string type = lower(textOf(rs.cell(r, 3)));
                if (isSet(rs.cell(r, 1)))
                    column.generated = Generated::Identity;
                else if (isSet(rs.cell(r, 2)))
                    column.generated = Generated::Computed;
                else if (type == "timestamp" || type == "rowversion")
                    column.generated = Generated::RowVersion;
            } else if (dialect == ServerDialect::Sqlite && width >= 2) {
                const odbc::CellView hidden = rs.cell(r, 1);
                // The hidden mark may come back as an integer or as text; text that is not a
                // number parses as 0 and leaves the column unmarked.
                const std::int64_t mark = hidden.kind == odbc::Kind::Integer
                                              ? hidden.integer
                                              : std::atoll(textOf(hidden).c_str());
                if (mark == 2 || mark == 3)
                    column.generated = Generated::Computed;
            }
            // Every catalogue row becomes an entry, including those with Generated::No.
            columns.push_back(std::move(column));
        }
    }
    return columns;
}

int findColumn(const std::vector<odbc::ColumnInfo>& columns, const std::string& name)
{
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (columns[c].name == name)
            return static_cast<int>(c);
    // The case-insensitive pass runs only after no exact match is found, so when two columns
    // differ only in case the exact one is returned.
    const QString wanted = QString::fromStdString(name);
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (QString::fromStdString(columns[c].name).compare(wanted, Qt::CaseInsensitive) == 0)
            return static_cast<int>(c);
    return -1;
}

void markGeneratedColumns(std::vector<odbc::ColumnInfo>& columns, odbc::Connection& connection,
                          const QString& table)
{
    std::vector<CatalogueColumn> listed;
    try {
        listed = catalogueColumns(connection, table);
    } catch (const odbc::Error&) {
        // Only odbc::Error is caught; any other exception passes to the caller.
        return; // the driver's metadata stands; the server still refuses what it fills itself
    }
    markGeneratedColumns(columns, listed);
}

void markGeneratedColumns(std::vector<odbc::ColumnInfo>& columns,
                          const std::vector<CatalogueColumn>& listed)
{
    // Names the driver's list does not hold are skipped, and Generated::No changes nothing. The
    // flags are only ever set, never cleared, which is why the catalogue can only add to what the
    // driver said.
    for (const CatalogueColumn& entry : listed) {
        const int c = findColumn(columns, entry.name);
        if (c < 0)
            continue;
        odbc::ColumnInfo& info = columns[static_cast<std::size_t>(c)];
        switch (entry.generated) {
        case Generated::No:
            break;
        case Generated::Identity:
            info.autoIncrement = true;
            break;
        case Generated::RowVersion:
            // A rowversion column is also made non-updatable, so isGenerated and generatedReason
            // see it even when the driver reported it as writable.
            info.rowVersion = true;
            info.updatable = false;
            break;
        case Generated::Computed:
            info.updatable = false;
            break;
        }
    }
}

} // namespace tabulon
