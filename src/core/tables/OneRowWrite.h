#pragma once

// One row's INSERT, UPDATE or DELETE on the server: in a transaction of its own, kept only when
// the statement itself affected exactly one row, rolled back otherwise; and, when the answer to
// the COMMIT is lost, the server asked afterwards whether the write took effect.

#include "ColumnStore.h"
#include "RowWriteResult.h"
#include "WriteSql.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tabulon {

class OneRowWrite {
public:
    // Writes through `connection` to `table`, whose values are kept in the kinds of `store`.
    // All three must outlive the write.
    OneRowWrite(odbc::Connection& connection, const WriteTable& table, const ColumnStore& store)
        : connection_(connection), table_(table), store_(store)
    {
    }

    // How to find out from the server whether a write whose COMMIT went unanswered took effect:
    // the rows `match` finds are counted, and the write is done when `doneWhen` (0 or 1) of
    // them are found; any other count leaves it unknown.
    struct Check {
        SqlText match;
        int doneWhen = 1;
    };
    enum class Known { Done, NotDone, Unknown };
    using CheckMaker = std::function<std::optional<Check>()>;

    // Runs the statement as the one write of a transaction. With `identity`, also the identity
    // value an INSERT generated. When the COMMIT's answer is lost, `check` says how to ask the
    // server, and `found` receives the row the server holds when it holds the change.
    RowWriteResult run(RowWriteResult::Action action, const SqlText& statement,
                       std::optional<std::int64_t>* identity = nullptr,
                       const CheckMaker& check = {}, std::vector<odbc::Value>* found = nullptr);
    // Asks the server as `check` says; `found` receives the row when one was to be found.
    Known findOut(const std::optional<Check>& check, std::vector<odbc::Value>* found);
    // Reads the rows `match` finds; returns how many there were (counting stops at 2), -1 when
    // the table's columns are no longer those read, and the first row in `row`.
    int readBack(const SqlText& match, std::vector<odbc::Value>& row);

private:
    // Ends a transaction that failed; false when the connection would not even do that (the
    // next write tries again before anything else).
    bool rollbackQuietly();
    // The outcome of a COMMIT that failed: its answer may have been lost after the server did it.
    void afterFailedCommit(const std::exception& e, RowWriteResult& res, const CheckMaker& check,
                           std::vector<odbc::Value>* found);

    odbc::Connection& connection_;
    const WriteTable& table_;
    const ColumnStore& store_;
    bool transactionLeftOpen_ = false;
};

// Whether a refusal came from someone else's lock, as the result's status.
RowWriteResult::Status refusalOf(const std::exception& e);
// The driver's text of a failure.
QString describe(const std::exception& e);

} // namespace tabulon
