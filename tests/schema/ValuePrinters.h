/*
 * Gives googletest readable values in failure messages: a QString prints as its text in double
 * quotes, and a FieldRow prints as a brace list of its five quoted texts.
 */
#pragma once

#include "schema/SchemaSql.h"

#include <QString>
#include <ostream>

// Readable values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace tabulon {
inline void PrintTo(const FieldRow& row, std::ostream* out)
{
    *out << "{\"" << row.fieldName.toStdString() << "\", \"" << row.dataType.toStdString()
         << "\", \"" << row.precision.toStdString() << "\", \"" << row.autoincrement.toStdString()
         << "\", \"" << row.defaultValue.toStdString() << "\"}";
}
} // namespace tabulon
