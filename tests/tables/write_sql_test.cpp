// The statement texts that write one row, checked against exact strings: each case builds one
// statement (or match) from a table's columns, key and values, and states the text and the
// parameters, in order, that reach the driver. Server-specific parts are cases of their own.

#include "odbc/Dialect.h"
#include "tables/WriteSql.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tabulon {
namespace {

namespace sqltype = odbc::sqltype;
using odbc::Value;

// Builds the column description the write functions read: the ODBC type code, the server's type
// name, the value kind and the size. Size defaults to 0, and any field not set here, such as
// autoIncrement, stays as a default-constructed ColumnInfo holds it.
odbc::ColumnInfo column(std::string name, short sqlType, std::string typeName, odbc::Kind kind,
                        std::size_t size = 0)
{
    odbc::ColumnInfo c;
    c.name = std::move(name);
    c.sqlType = sqlType;
    c.typeName = std::move(typeName);
    c.kind = kind;
    c.columnSize = size;
    return c;
}

// [Id] int key, [Name] nvarchar(20), [Price] float, [Notes] ntext (not comparable),
// [Odd]Name] varchar(10) identity-free.
WriteTable orders(std::vector<int> key = {0}, odbc::Dialect dialect = odbc::Dialect::SqlServer)
{
    // The key holds indices into the columns. The default {0} makes Id the key, and orders({})
    // gives a table with no key, which makes the builders fall back to matching on the columns'
    // values.
    WriteTable t;
    t.name = QStringLiteral("Orders");
    // Column order matters: every index in the cases below (key, changed columns, with(), the bool
    // masks) counts from Id as 0 to Odd]Name as 4. The size given here is what each bound
    // parameter reports after the slash.
    t.columns = {column("Id", sqltype::Integer, "int", odbc::Kind::Integer, 10),
                 column("Name", sqltype::WVarChar, "nvarchar", odbc::Kind::Text, 20),
                 column("Price", sqltype::Float, "float", odbc::Kind::Real, 53),
                 column("Notes", sqltype::WLongVarChar, "ntext", odbc::Kind::Text, 1073741823),
                 column("Odd]Name", sqltype::VarChar, "varchar", odbc::Kind::Text, 10)};
    // An empty key vector means the table has no key, not a key of zero columns to match.
    t.key = std::move(key);
    t.dialect = dialect;
    return t;
}

// A row of orders(): 7, 'Bob', 2.5, 'long', NULL.
std::vector<Value> stored()
{
    // Column 4 is NULL, which is why every match that includes Odd]Name ends in "IS NULL" with no
    // parameter for it.
    return {Value::fromInteger(7), Value::fromText("Bob"), Value::fromReal(2.5),
            Value::fromText("long"), Value::null()};
}

// Takes the row by value and returns a changed copy, so stored() itself is never altered between
// cases. c must be a valid column index, because nothing here checks it.
std::vector<Value> with(std::vector<Value> row, int c, Value v)
{
    row[static_cast<std::size_t>(c)] = std::move(v);
    return row;
}

// A parameter as "value:sqlType/size", the value as I7, T'text', R2.5 or NULL.
std::string shown(const odbc::Param& p)
{
    // The sqlType prints as the signed numeric code and the size as columnSize. For example, the
    // Id parameter holding 7 becomes "I7:4/10".
    std::string v;
    switch (p.value.kind) {
    case odbc::Kind::Null:
        v = "NULL";
        break;
    case odbc::Kind::Integer:
        v = "I" + std::to_string(p.value.integer);
        break;
    case odbc::Kind::Real: {
        char buffer[64];
        // %.17g prints enough digits to show the exact double, so the SQLite BETWEEN bounds below
        // can be told apart from 2.5, while 2.5 and 3 still print short.
        std::snprintf(buffer, sizeof buffer, "R%.17g", p.value.real);
        v = buffer;
        break;
    }
    case odbc::Kind::Text:
    case odbc::Kind::Binary:
        // Text and Binary both print their raw bytes between the quotes, with no escaping.
        v = "T'" + p.value.bytes + "'";
        break;
    }
    return v + ":" + std::to_string(p.sqlType) + "/" + std::to_string(p.columnSize);
}

// build returns std::nullopt when no statement can be made, and a null sql in the case says that
// outcome is expected.
struct WriteCase {
    const char* label;
    std::function<std::optional<SqlText>()> build;
    const char* sql; // nullptr: nothing can be built
    std::vector<std::string> params;
};
// Lets gtest name a failing case by its label, instead of dumping the struct with its
// std::function.
void PrintTo(const WriteCase& c, std::ostream* out)
{
    *out << c.label;
}

class WriteSqlCases : public ::testing::TestWithParam<WriteCase> {};

// Checks the SQL text first and then the parameters in binding order, as the shown() strings.
TEST_P(WriteSqlCases, TextAndParameters)
{
    const WriteCase& c = GetParam();
    const std::optional<SqlText> built = c.build();
    if (!c.sql) {
        // gtest evaluates the streamed message only if the expectation fails, so built->sql is
        // read only when a statement exists.
        EXPECT_FALSE(built.has_value()) << built->sql;
        return;
    }
    ASSERT_TRUE(built.has_value());
    EXPECT_EQ(built->sql, c.sql);
    std::vector<std::string> params;
    for (const odbc::Param& p : built->params)
        params.push_back(shown(p));
    EXPECT_EQ(params, c.params);
}

// Suffixes made from the ODBC type codes and the sizes that orders() declares: 4 is SQL_INTEGER,
// -9 is SQL_WVARCHAR, 6 is SQL_FLOAT and 12 is SQL_VARCHAR. They must change together with
// orders().
const std::string kInt = ":4/10", kName = ":-9/20", kFloat = ":6/53", kOdd = ":12/10";

INSTANTIATE_TEST_SUITE_P(
    RowStatements, WriteSqlCases,
    ::testing::Values(
        WriteCase{"update_by_key_matches_key_and_changed_column",
                  [] {
                      // The WHERE clause holds the key plus the changed column's old value
                      // ('Bob'), so a row that someone changed after it was read is not matched.
                      // The parameters come in SET order, then WHERE order.
                      return updateStatement(orders(), {1}, stored(),
                                             with(stored(), 1, Value::fromText("Ann")));
                  },
                  "UPDATE [Orders] SET [Name] = ? WHERE [Id] = ? AND [Name] = ?;",
                  {"T'Ann'" + kName, "I7" + kInt, "T'Bob'" + kName}},
        WriteCase{"update_of_two_columns_sets_both_in_column_order",
                  [] {
                      // Price becomes 3 and Odd]Name becomes "x". The match compares the old Price
                      // 2.5 through a parameter and the old NULL Odd]Name through IS NULL, and
                      // each bracket in the name is doubled.
                      auto after = with(stored(), 2, Value::fromReal(3));
                      after = with(after, 4, Value::fromText("x"));
                      return updateStatement(orders(), {2, 4}, stored(), after);
                  },
                  "UPDATE [Orders] SET [Price] = ?, [Odd]]Name] = ? WHERE [Id] = ? AND [Price] "
                  "= ? AND [Odd]]Name] IS NULL;",
                  {"R3" + kFloat, "T'x'" + kOdd, "I7" + kInt, "R2.5" + kFloat}},
        WriteCase{"update_of_a_column_the_server_cannot_compare_matches_the_key_only",
                  [] {
                      // Notes is ntext, so its old value is left out of the WHERE clause and only
                      // the key identifies the row. The new text binds as -10 (SQL_WLONGVARCHAR)
                      // with the column's declared size.
                      return updateStatement(orders(), {3}, stored(),
                                             with(stored(), 3, Value::fromText("longer")));
                  },
                  "UPDATE [Orders] SET [Notes] = ? WHERE [Id] = ?;",
                  {"T'longer':-10/1073741823", "I7" + kInt}},
        WriteCase{"update_without_key_matches_every_comparable_column",
                  [] {
                      // Without a key, the match uses Id, Name, Price and Odd]Name but skips
                      // Notes. Setting Name to NULL still binds a parameter of the column's type.
                      return updateStatement(orders({}), {1}, stored(),
                                             with(stored(), 1, Value::null()));
                  },
                  "UPDATE [Orders] SET [Name] = ? WHERE [Id] = ? AND [Name] = ? AND [Price] = ? "
                  "AND [Odd]]Name] IS NULL;",
                  {"NULL" + kName, "I7" + kInt, "T'Bob'" + kName, "R2.5" + kFloat}},
        WriteCase{"update_without_key_on_sqlite_matches_a_float_within_its_rounding",
                  [] {
                      // On SQLite the float is matched as a range: the bounds printed here lie
                      // about 2.5e-14 on either side of 2.5, while the other columns stay exact.
                      return updateStatement(orders({}, odbc::Dialect::Sqlite), {1}, stored(),
                                             with(stored(), 1, Value::fromText("Ann")));
                  },
                  "UPDATE [Orders] SET [Name] = ? WHERE [Id] = ? AND [Name] = ? AND [Price] "
                  "BETWEEN ? AND ? AND [Odd]]Name] IS NULL;",
                  {"T'Ann'" + kName, "I7" + kInt, "T'Bob'" + kName, "R2.4999999999999751" + kFloat,
                   "R2.5000000000000249" + kFloat}},
        WriteCase{"update_with_nothing_comparable_is_not_built",
                  [] {
                      // Leaves Notes as the only column, so index 0 now names it. With no key and
                      // nothing comparable, no row can be identified, and no statement is built.
                      WriteTable t = orders({});
                      t.columns = {t.columns[3]};
                      return updateStatement(t, {0}, {Value::fromText("a")},
                                             {Value::fromText("b")});
                  },
                  nullptr,
                  {}},
        WriteCase{"insert_names_the_given_columns_bracketed",
                  [] {
                      // insertStatement returns SqlText directly, not an optional, so it is
                      // wrapped to fit the case's build type. The NULL in column 4 is still bound
                      // as a parameter.
                      return std::optional(insertStatement(orders(), {1, 4}, stored()));
                  },
                  "INSERT INTO [Orders] ([Name], [Odd]]Name]) VALUES (?, ?);",
                  {"T'Bob'" + kName, "NULL" + kOdd}},
        WriteCase{"insert_of_nothing_given_takes_the_defaults",
                  [] { return std::optional(insertStatement(orders(), {}, stored())); },
                  "INSERT INTO [Orders] DEFAULT VALUES;",
                  {}},
        WriteCase{"long_text_is_bound_as_the_long_type",
                  [] {
                      // Name holds 20, but the 4001-character text binds as -10 with size 4001,
                      // the text's own length.
                      const std::string text(4001, 'a');
                      auto s =
                          insertStatement(orders(), {1}, with(stored(), 1, Value::fromText(text)));
                      // Only the value is replaced after the build, so the expected string stays
                      // short. The sqlType and size still come from the real build.
                      s.params.front().value = Value::fromText("a*4001");
                      return std::optional(s);
                  },
                  "INSERT INTO [Orders] ([Name]) VALUES (?);",
                  {"T'a*4001':-10/4001"}},
        WriteCase{"delete_by_the_stored_row_key",
                  [] {
                      // identifyingColumns with no changed columns picks the key, so the stored
                      // row is deleted by Id alone.
                      const auto match =
                          matchClause(orders(), stored(), identifyingColumns(orders(), {}));
                      return std::optional(deleteStatement(orders(), *match));
                  },
                  "DELETE FROM [Orders] WHERE [Id] = ?;",
                  {"I7" + kInt}},
        WriteCase{"select_of_a_table_with_a_bracket_in_its_name",
                  [] {
                      // A ']' in the table name is doubled inside the brackets, as it is for
                      // column names.
                      WriteTable t = orders();
                      t.name = QStringLiteral("Or]ders");
                      const auto match = matchClause(t, stored(), identifyingColumns(t, {}));
                      return std::optional(selectStatement(t, *match));
                  },
                  "SELECT * FROM [Or]]ders] WHERE [Id] = ?;",
                  {"I7" + kInt}},
        WriteCase{"match_of_a_zero_float_on_sqlite_is_exact",
                  [] {
                      // The mask selects Price alone. A stored 0 on SQLite is matched with "="
                      // rather than the BETWEEN range used for 2.5.
                      return matchClause(orders({}, odbc::Dialect::Sqlite),
                                         with(stored(), 2, Value::fromReal(0)),
                                         {false, false, true, false, false});
                  },
                  "[Price] = ?",
                  {"R0" + kFloat}},
        WriteCase{"match_of_a_column_the_server_cannot_compare_is_not_built",
                  [] {
                      // Only Notes is selected, and the server cannot compare it, so no clause
                      // results.
                      return matchClause(orders(), stored(), {false, false, false, true, false});
                  },
                  nullptr,
                  {}}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.label); });

// Which columns find a just inserted row again.
TEST(WriteSql, InsertedRowIsFoundByKeyElseIdentityElseEverythingKnown)
{
    // The masks mark which columns the insert gave values to. With a key, the key column alone
    // finds the row if it was given; otherwise the given columns are used.
    const std::vector<bool> nameAndId = {true, true, false, false, false};
    const std::vector<bool> nameOnly = {false, true, false, false, false};
    EXPECT_EQ(insertedRowColumns(orders(), nameAndId),
              (std::vector<bool>{true, false, false, false, false}));
    EXPECT_EQ(insertedRowColumns(orders(), nameOnly), nameOnly);
    WriteTable identity = orders({});
    // A keyless table whose Id is auto-increment. The expectations show that Id alone is used when
    // it was given, and Name alone when only Name was.
    identity.columns[0].autoIncrement = true;
    EXPECT_EQ(insertedRowColumns(identity, nameAndId),
              (std::vector<bool>{true, false, false, false, false}));
    EXPECT_EQ(insertedRowColumns(identity, nameOnly), nameOnly);
}

// The parts of a write that differ by server.
struct DialectCase {
    // build returns the server-specific text, and text is the exact string it must equal.
    const char* label;
    std::function<std::string()> build;
    const char* text;
};
void PrintTo(const DialectCase& c, std::ostream* out)
{
    *out << c.label;
}

class DialectCases : public ::testing::TestWithParam<DialectCase> {};

TEST_P(DialectCases, Text)
{
    EXPECT_EQ(GetParam().build(), GetParam().text);
}

// ownCountBatch gives no batch when the driver's row count is to be used. The marker string lets
// that case compare as text too.
std::string batchOf(odbc::Dialect d, const char* sql)
{
    return odbc::ownCountBatch(d, sql).value_or("(the driver's count)");
}

INSTANTIATE_TEST_SUITE_P(
    ByServer, DialectCases,
    ::testing::Values(
        DialectCase{"sqlserver_write_reports_its_own_count_and_identity",
                    [] {
                        // The trailing "; \n" is trimmed to a single ';' before the count and
                        // identity SELECT is added on its own line.
                        return batchOf(odbc::Dialect::SqlServer,
                                       "UPDATE [t] SET [a] = ? WHERE [k] = ?; \n");
                    },
                    "UPDATE [t] SET [a] = ? WHERE [k] = ?;\nSELECT @@ROWCOUNT AS [own_rows], "
                    "SCOPE_IDENTITY() AS [own_identity];"},
        DialectCase{"sqlite_write_takes_the_driver_count",
                    [] { return batchOf(odbc::Dialect::Sqlite, "DELETE FROM [t];"); },
                    "(the driver's count)"},
        DialectCase{"other_write_takes_the_driver_count",
                    [] { return batchOf(odbc::Dialect::Other, "DELETE FROM [t];"); },
                    "(the driver's count)"},
        DialectCase{"sqlserver_lock_wait",
                    [] { return odbc::lockTimeoutStatement(odbc::Dialect::SqlServer, 8000); },
                    "SET LOCK_TIMEOUT 8000;"},
        DialectCase{"sqlite_has_no_lock_wait_statement",
                    [] { return odbc::lockTimeoutStatement(odbc::Dialect::Sqlite, 8000); }, ""},
        DialectCase{"sqlserver_last_identity",
                    [] { return odbc::lastIdentityQuery(odbc::Dialect::SqlServer); },
                    "SELECT @@IDENTITY;"},
        DialectCase{"sqlite_last_identity",
                    [] { return odbc::lastIdentityQuery(odbc::Dialect::Sqlite); },
                    "SELECT last_insert_rowid();"},
        DialectCase{"other_has_no_identity_query",
                    [] { return odbc::lastIdentityQuery(odbc::Dialect::Other); }, ""},
        DialectCase{"sqlite_catches_up_with_schema_changes_through_its_catalogue",
                    [] { return odbc::schemaCatchUpTable(odbc::Dialect::Sqlite); },
                    "sqlite_master"},
        DialectCase{"sqlserver_needs_no_schema_catch_up",
                    [] { return odbc::schemaCatchUpTable(odbc::Dialect::SqlServer); }, ""}),
    [](const ::testing::TestParamInfo<DialectCase>& info) {
        // The label becomes the test's name, so each label must be unique and usable as a gtest
        // name.
        return std::string(info.param.label);
    });

TEST(Dialect, ChosenFromTheServerName)
{
    EXPECT_EQ(odbc::dialectOf("Microsoft SQL Server"), odbc::Dialect::SqlServer);
    EXPECT_EQ(odbc::dialectOf("SQLite"), odbc::Dialect::Sqlite);
    EXPECT_EQ(odbc::dialectOf("PostgreSQL"), odbc::Dialect::Other);
    // SQL Server matches floats exactly, and only SQLite has a margin, which is what gives the
    // BETWEEN case above.
    EXPECT_EQ(odbc::realMatchMargin(odbc::Dialect::SqlServer), 0.0);
    EXPECT_GT(odbc::realMatchMargin(odbc::Dialect::Sqlite), 0.0);
}

// The lock and deadlock codes of both servers, and what is not a lock.
TEST(Dialect, LockConflictsOfEitherServer)
{
    // Builds an error whose one diagnostic record repeats its SQLSTATE, native code and message.
    auto error = [](std::string state, int native, std::string message) {
        return odbc::Error(message, state, native, {{state, native, message}});
    };
    EXPECT_TRUE(
        odbc::isLockConflict(error("HY000", 1222, "Lock request time out period exceeded.")));
    EXPECT_TRUE(odbc::isLockConflict(error("40001", 1205, "chosen as the deadlock victim")));
    EXPECT_TRUE(odbc::isLockConflict(error("HYT00", 0, "Timeout expired")));
    EXPECT_TRUE(odbc::isLockConflict(error("HY000", 5, "database is locked")));
    EXPECT_TRUE(odbc::isLockConflict(error("HY000", 6, "database table is locked")));
    EXPECT_TRUE(
        odbc::isLockConflict(error("HY000", 33557097, "canceling statement due to lock timeout")));
    EXPECT_FALSE(odbc::isLockConflict(error("23000", 2627, "Violation of PRIMARY KEY constraint")));
    // Native code 5 with a different message is not a lock, so the message decides as well as the
    // code.
    EXPECT_FALSE(odbc::isLockConflict(error("HY000", 5, "disk I/O error")));
}

} // namespace
} // namespace tabulon
