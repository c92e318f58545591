#include "OneRowWrite.h"

namespace tabulon {

RowWriteResult::Status refusalOf(const std::exception& e)
{
    const auto* db = dynamic_cast<const odbc::Error*>(&e);
    return db && odbc::isLockConflict(*db) ? RowWriteResult::Status::Locked
                                           : RowWriteResult::Status::ServerError;
}

QString describe(const std::exception& e)
{
    if (const auto* db = dynamic_cast<const odbc::Error*>(&e))
        return QString::fromStdString(db->description());
    return QString::fromUtf8(e.what());
}

bool OneRowWrite::rollbackQuietly()
{
    // The statement already failed; its message is the one worth showing. A second attempt
    // covers a call that failed once; after that the next write tries again first, so that a
    // refused write can never be committed together with a later one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            connection_.rollback();
            transactionLeftOpen_ = false;
            return true;
        } catch (const std::exception&) {
        }
    }
    transactionLeftOpen_ = true;
    return false;
}

OneRowWrite::Known OneRowWrite::findOut(const std::optional<Check>& check,
                                        std::vector<odbc::Value>* found)
{
    if (!check)
        return Known::Unknown;
    std::vector<odbc::Value> row;
    int count = -1;
    try {
        count = readBack(check->match, row);
    } catch (const std::exception&) {
        return Known::Unknown;
    }
    if (count < 0 || count > 1)
        return Known::Unknown;
    if (count != check->doneWhen)
        return Known::NotDone;
    if (found && count == 1)
        *found = std::move(row);
    return Known::Done;
}

RowWriteResult OneRowWrite::run(RowWriteResult::Action action, const SqlText& statement,
                                std::optional<std::int64_t>* identity, const CheckMaker& check,
                                std::vector<odbc::Value>* found)
{
    RowWriteResult res;
    res.action = action;
    if (transactionLeftOpen_ && !rollbackQuietly()) {
        res.status = RowWriteResult::Status::ServerError;
        res.found = RowWriteResult::Found::NoAnswer;
        return res;
    }
    try {
        connection_.beginTransaction();
    } catch (const std::exception& e) {
        rollbackQuietly(); // autocommit back on, should the server have switched it off
        res.status = refusalOf(e);
        res.detail = describe(e);
        return res;
    }
    long long affected = 0;
    try {
        // The statement's own rows: what triggers on the table write is not counted.
        const odbc::WriteOutcome written =
            connection_.executeWrite(statement.sql, statement.params, identity != nullptr);
        affected = written.rows;
        if (identity)
            *identity = written.identity;
    } catch (const std::exception& e) {
        rollbackQuietly();
        res.status = refusalOf(e);
        res.detail = describe(e);
        return res;
    }
    res.rows = static_cast<qsizetype>(affected);
    if (affected != 1) {
        rollbackQuietly();
        res.status = affected == 0  ? RowWriteResult::Status::NoRowMatched
                     : affected < 0 ? RowWriteResult::Status::CountUnknown
                                    : RowWriteResult::Status::ManyRowsMatched;
        return res;
    }
    try {
        connection_.commit();
    } catch (const odbc::ErrorAfterCommit& e) {
        // The server has the row; only the connection is in doubt now.
        rollbackQuietly();
        res.after = RowWriteResult::After::ConnectionFailed;
        res.afterDetail = describe(e);
    } catch (const std::exception& e) {
        afterFailedCommit(e, res, check, found);
    }
    return res;
}

void OneRowWrite::afterFailedCommit(const std::exception& e, RowWriteResult& res,
                                    const CheckMaker& check, std::vector<odbc::Value>* found)
{
    // The COMMIT may or may not have been carried out (its answer can be lost on the way
    // back). Whatever is still open is rolled back, then the server is asked.
    rollbackQuietly();
    res.detail = describe(e);
    res.afterDetail = res.detail;
    switch (findOut(check ? check() : std::nullopt, found)) {
    case Known::Done:
        res.after = RowWriteResult::After::FoundSaved;
        break;
    case Known::NotDone:
        res.status = refusalOf(e);
        res.after = RowWriteResult::After::FoundNotSaved;
        break;
    case Known::Unknown:
        res.status = RowWriteResult::Status::OutcomeUnknown;
        break;
    }
}

int OneRowWrite::readBack(const SqlText& match, std::vector<odbc::Value>& row)
{
    const SqlText select = selectStatement(table_, match);
    odbc::ResultSet rs = connection_.query(select.sql, select.params);
    const auto& cols = rs.columns();
    if (cols.size() != table_.columns.size())
        return -1;
    for (std::size_t c = 0; c < cols.size(); ++c)
        if (cols[c].name != table_.columns[c].name)
            return -1;
    int count = 0;
    while (count < 2 && rs.fetchBlock()) {
        for (std::size_t r = 0; r < rs.blockRows() && count < 2; ++r, ++count) {
            if (count > 0)
                continue;
            row.clear();
            std::string scratch;
            for (std::size_t c = 0; c < cols.size(); ++c)
                row.push_back(
                    odbc::Value::fromView(coerce(store_.kind(c), rs.cell(r, c), scratch)));
        }
    }
    return count;
}

} // namespace tabulon
