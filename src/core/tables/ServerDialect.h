#pragma once

// What the server's own catalogue says about the columns of a table, where the driver's column
// metadata cannot be trusted: which columns the server fills itself (identity, rowversion,
// computed). SQL Server's drivers report an identity column as an ordinary one, so its
// catalogue is asked instead. Every catalogue statement that depends on the kind of server
// lives here, chosen by the connection's dialect (connection/odbc/Dialect.h, which holds every
// other difference between the servers).

#include "odbc/Odbc.h"

#include <QString>
#include <string>
#include <vector>

namespace tabulon {

// The connection's dialect; for Other no catalogue of its own is asked and the driver's
// metadata stands.
using ServerDialect = odbc::Dialect;
using odbc::dialectOf;

// Why the server fills a column itself.
enum class Generated { No, Identity, RowVersion, Computed };

// One column of the table as the server's catalogue describes it.
struct CatalogueColumn {
    std::string name;
    Generated generated = Generated::No;
};

// The statement that lists the table's columns with what the server fills itself, one row per
// column: its name, whether it is an identity column, whether it is computed, and its type
// name (SQL Server); or its name and its "hidden" mark (SQLite). The table's name travels as
// a parameter, never inside the statement text. Empty text for a dialect without one.
struct CatalogueStatement {
    std::string sql;
    std::vector<odbc::Param> params;
};
CatalogueStatement generatedColumnsStatement(ServerDialect dialect, const QString& table);

// Runs that statement. Empty for a dialect without one, or when the catalogue does not know
// the table. Throws odbc::Error when the server refuses the statement.
std::vector<CatalogueColumn> catalogueColumns(odbc::Connection& connection, const QString& table);

// The index of the column of that name: the exact name first, else the same name in another
// case (some catalogues lower-case what they list). -1 when there is none.
int findColumn(const std::vector<odbc::ColumnInfo>& columns, const std::string& name);

// Marks the columns the server fills itself as its own catalogue names them: the drivers do not
// say so reliably (an identity column on SQL Server comes as an ordinary int). What the driver
// did say stands; the catalogue only adds to it, and a catalogue that cannot be read adds
// nothing.
void markGeneratedColumns(std::vector<odbc::ColumnInfo>& columns, odbc::Connection& connection,
                          const QString& table);
// The same with the catalogue's list already read (before the table's rows were).
void markGeneratedColumns(std::vector<odbc::ColumnInfo>& columns,
                          const std::vector<CatalogueColumn>& listed);

} // namespace tabulon
