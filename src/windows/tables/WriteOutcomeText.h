#pragma once

// The sentences the grid shows a person about writing a row: a refusal, a write that met a
// failure around its COMMIT, a typed value that does not fit its column. The row set reports
// these as data (RowWriteResult); the words are the window side's.

#include "tables/RowSet.h"

#include <QString>

namespace tabulon {

// What the grid says when a write is refused: the reason in plain words and the driver's text.
// With `leaving`, without the advice to correct the row (the caller asks what to do instead).
QString describeRefusal(const RowSet& rows, const RowWriteResult& result, bool leaving = false);
// What the grid says about a write that was done but met a failure around its COMMIT (the
// connection failing right afterwards, or the answer lost and the server asked); empty when
// there is nothing to say.
QString describeWritten(const RowSet& rows, const RowWriteResult& result);
// What the grid says when typed text is not a value of its column.
QString describeRefusedValue(const RowSet& rows, int column, const QString& text,
                             const QString& problem);

} // namespace tabulon
