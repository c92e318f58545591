#pragma once

// What became of writing, deleting or reloading one row, as data: the window side puts it into
// words (WriteOutcomeText.h).

#include <QString>

namespace tabulon {

// The outcome of writing, deleting or reloading one row.
struct RowWriteResult {
    enum class Action { Update, Insert, Delete, Reload };
    enum class Status {
        Written,         // done (or there was nothing to write)
        InvalidValue,    // a typed value is not a value of its column
        ServerError,     // the server refused the statement
        NoRowMatched,    // the row was changed or deleted by someone else since it was read
        ManyRowsMatched, // the row matches several rows: duplicate rows and no key
        CannotIdentify,  // no key and no column whose values can be compared
        CountUnknown,    // the driver could not tell how many rows were affected
        Locked,          // someone else holds a lock on the table (or the server gave up waiting)
        RowGone,         // reload: the row is no longer on the server; it left the copy
        OutcomeUnknown,  // the answer to the COMMIT was lost and the server could not be asked
                         // afterwards; the edit stays, and is checked on the server before it
                         // is sent again
    };
    // What happened around the COMMIT, beside the status.
    enum class After {
        Nothing,
        ConnectionFailed, // written: the server committed, then the connection failed
        ReadBackFailed,   // written: the server committed, then reading the row back failed
        FoundSaved,    // written: the COMMIT's answer was lost; the server, asked, holds the change
        FoundNotSaved, // refused: the COMMIT's answer was lost; the server, asked, does not hold it
    };
    Action action = Action::Update;
    Status status = Status::Written;
    int column = -1; // InvalidValue: the column
    QString value;   // InvalidValue: the refused text
    QString detail;  // InvalidValue: what is expected; ServerError: the driver's text
    // ServerError: what the row set found itself instead of a driver's refusal (detail empty).
    enum class Found { Nothing, NoAnswer, ColumnsChanged };
    Found found = Found::Nothing;
    qsizetype rows = 0; // rows the statement affected, when known
    After after = After::Nothing;
    QString afterDetail; // the driver's text of the failure around the COMMIT

    bool ok() const { return status == Status::Written; }
};

} // namespace tabulon
