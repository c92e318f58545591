/*
 * Turns the RowWriteResult that the row set reports into the sentences the grid shows.
 * describeRefusal builds its sentence from two parts: a head chosen by the action and a body
 * chosen by the status. It adds the advice about kept changes only when the caller is not leaving
 * the row. describeWritten speaks only for results that succeeded and whose after-state needs a
 * word. refusalDetail chooses between the row set's own finding and the driver's text. The
 * functions share no state: each reads only its arguments.
 */
#include "WriteOutcomeText.h"

#include "tables/ValueFormat.h"

namespace tabulon {

namespace {

// The text after "the server refused it": the driver's, or what the row set found itself.
QString refusalDetail(const RowWriteResult& result)
{
    // For Found::Nothing the switch falls through to the driver's text. For NoAnswer and
    // ColumnsChanged a fixed sentence is returned instead, and the driver's detail is not shown at
    // all.
    switch (result.found) {
    case RowWriteResult::Found::Nothing:
        break;
    case RowWriteResult::Found::NoAnswer:
        return QStringLiteral("The connection to the server no longer answers.");
    case RowWriteResult::Found::ColumnsChanged:
        return QStringLiteral("The columns of the table have changed since it was opened.");
    }
    // Reached for Found::Nothing and for any found value the switch does not list; this text may
    // be empty.
    return result.detail;
}

} // namespace

QString describeRefusedValue(const RowSet& rows, int column, const QString& text,
                             const QString& problem)
{
    // The multi-argument arg() fills every placeholder in one pass, so a "%1" inside the typed
    // text or the column name is not substituted again.
    return QStringLiteral("The value \"%1\" cannot be stored in the column \"%2\" (%3): %4")
        .arg(text, rows.columnName(column), typeDescription(rows.column(column)), problem);
}

QString describeWritten(const RowSet&, const RowWriteResult& result)
{
    using A = RowWriteResult::Action;
    // A result that is not ok gets nothing here; describeRefusal speaks for it.
    if (!result.ok())
        return {};
    // Insert and Delete each get their own phrase; every other action, Reload included, reads "The
    // row was saved".
    const bool isDelete = result.action == A::Delete;
    const QString done = result.action == A::Insert ? QStringLiteral("The new row was saved")
                         : isDelete                 ? QStringLiteral("The row was deleted")
                                                    : QStringLiteral("The row was saved");
    // Nothing means the write met no trouble afterwards. FoundNotSaved also yields empty text
    // here; describeRefusal's ServerError case has a sentence for it.
    switch (result.after) {
    case RowWriteResult::After::Nothing:
    case RowWriteResult::After::FoundNotSaved:
        return {};
    case RowWriteResult::After::ConnectionFailed:
        return done +
               QStringLiteral(
                   " on the server, but the connection failed right afterwards.\n\nThe driver "
                   "said: ") +
               result.afterDetail +
               QStringLiteral(
                   "\n\nIf the next change is refused as well, go back and open the table again.");
    case RowWriteResult::After::ReadBackFailed:
        return done +
               QStringLiteral(
                   " on the server, but reading it back afterwards failed, so the row shows the "
                   "values as typed. Open the table again to see the values the server gave "
                   "it.\n\nThe driver said: ") +
               result.afterDetail;
    // The phrase is lower-cased at its first letter to sit mid-sentence. For an insert it reads
    // "the new row was saved, once (it was not sent again)". For a delete it reads just "the row
    // was deleted".
    case RowWriteResult::After::FoundSaved:
        return QStringLiteral("The connection failed while the server was confirming the change. "
                              "Tabulon asked the "
                              "server afterwards: %1%2.\n\nThe driver said: ")
                   .arg(done.at(0).toLower() + done.mid(1),
                        isDelete ? QString() : QStringLiteral(", once (it was not sent again)")) +
               result.afterDetail;
    }
    // Reached only for an after value the switch does not list.
    return {};
}

// (Long: one case per status, kept together so that the sentences read as one set.)
QString describeRefusal(const RowSet& rows, const RowWriteResult& result, bool leaving)
{
    using S = RowWriteResult::Status;
    using A = RowWriteResult::Action;
    // head stays empty if the action is none of the four listed.
    QString head;
    switch (result.action) {
    case A::Update:
        head = QStringLiteral("The row was not saved");
        break;
    case A::Insert:
        head = QStringLiteral("The new row was not saved");
        break;
    case A::Delete:
        head = QStringLiteral("The row was not deleted");
        break;
    case A::Reload:
        head = QStringLiteral("The row could not be read again from the server");
        break;
    }
    // Only an update or an insert leaves typed values in the row. A delete or a reload, or a
    // caller that is leaving the row, gets no advice about correcting it.
    const bool keeps = result.action == A::Update || result.action == A::Insert;
    const QString kept =
        keeps && !leaving
            ? QStringLiteral("\n\nYour changes are kept in the row: correct them, or press Esc "
                             "to drop them.")
            : QString();
    switch (result.status) {
    // A written row is no refusal, so nothing is said.
    case S::Written:
        return {};
    case S::InvalidValue:
        return head + QStringLiteral(": ") +
               describeRefusedValue(rows, result.column, result.value, result.detail) + kept;
    case S::ServerError:
        // The connection failed at the commit, but the follow-up question found the change absent.
        // The driver's detail is used directly rather than through refusalDetail.
        if (result.after == RowWriteResult::After::FoundNotSaved)
            return head +
                   QStringLiteral(
                       ": the connection failed while the server was confirming the change, and "
                       "the server, asked afterwards, does not hold it. Nothing was changed.\n\n"
                       "The driver said: ") +
                   result.detail + kept;
        return head + QStringLiteral(" because the server refused it:\n\n") +
               refusalDetail(result) + kept;
    // This case does not use head; the sentence opens with the uncertainty instead. Update and
    // Reload share the phrase "the row was saved".
    case S::OutcomeUnknown: {
        const QString what = result.action == A::Insert   ? QStringLiteral("the new row was saved")
                             : result.action == A::Delete ? QStringLiteral("the row was deleted")
                                                          : QStringLiteral("the row was saved");
        QString text =
            QStringLiteral(
                "It is not known whether %1: the connection failed while the server was "
                "confirming the change, and the server could not be asked afterwards.\n\n"
                "The driver said: ")
                .arg(what) +
            result.detail;
        // A delete returns here, so it never gets the retry explanation or the kept-changes
        // advice.
        if (result.action == A::Delete)
            return text + QStringLiteral(
                              "\n\nOpen the table again to see whether the row is still there.");
        // When leaving, kept is empty too, so the caller gets only the uncertainty and the
        // driver's text.
        if (!leaving)
            text += result.action == A::Insert
                        ? QStringLiteral("\n\nWhen you leave the row again, Tabulon first asks the "
                                         "server whether it holds "
                                         "the new row, and inserts it only if it does not.")
                        : QStringLiteral("\n\nWhen you leave the row again, Tabulon first asks the "
                                         "server whether it holds "
                                         "your changes, and writes them only if it does not.");
        return text + kept;
    }
    // The same status reads three ways. An insert was reported as inserting nothing. A reload
    // could not find the row, and since keeps is false it has no advice. Any other action is
    // treated as a row changed by someone else.
    case S::NoRowMatched:
        if (result.action == A::Insert)
            return head +
                   QStringLiteral(
                       ": the server reported that no row was inserted. Nothing was changed.") +
                   kept;
        if (result.action == A::Reload)
            return head +
                   QStringLiteral(
                       ": no row on the server holds the values that were read, and the table "
                       "has no key to find it by, so it was changed or deleted by someone "
                       "else. Open the table again to see the server's rows.");
        return head +
               QStringLiteral(": it was changed or deleted by someone else since it was read. "
                              "Nothing was changed.") +
               kept;
    case S::ManyRowsMatched:
        return head +
               QStringLiteral(": it matches more than one row of the table, because the table has "
                              "duplicate rows and no key. Nothing was changed.") +
               kept;
    case S::CannotIdentify:
        return head +
               QStringLiteral(
                   ": the table has no key and no column whose values can be compared, so "
                   "this row cannot be told apart from the others. Nothing was changed.") +
               kept;
    // The retry hint depends only on the action, while kept also depends on leaving. An update
    // that is not leaving gets both; an update that is leaving gets only the hint.
    case S::Locked:
        return head +
               QStringLiteral(
                   ": the table is locked by another user or program that is changing it "
                   "at this moment, and the lock was not released in time. Nothing was "
                   "changed.%1\n\nThe server said: ")
                   .arg(keeps ? QStringLiteral(" Leave the row again to try once more.")
                              : QString()) +
               result.detail + kept;
    case S::CountUnknown:
        return head +
               QStringLiteral(
                   ": the driver could not tell how many rows the statement affected, so it "
                   "was undone. Nothing was changed.") +
               kept;
    // head and kept are ignored: the row is already out of the grid, so nothing is left to
    // correct.
    case S::RowGone:
        return QStringLiteral(
            "The row was deleted by someone else; it has been removed from the grid.");
    }
    // Reached only for a status the switch does not list.
    return head;
}

} // namespace tabulon
