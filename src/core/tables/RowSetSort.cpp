/*
 * Reorders the row set's row ids by the values of one column, and reads every row first. It sorts
 * positions 0..n-1 into order_ rather than the ids themselves. Per-row data such as collation keys
 * and null flags can then be indexed by position, and the ids are gathered into a new order_ at
 * the end. Text columns compare collation keys built once per row; every other column goes through
 * compareValues.
 */
#include "RowSet.h"

#include "ValueFormat.h"

#include <QCollator>
#include <algorithm>
#include <numeric>

// The order of the row set's rows: sorted by one column, text in the reader's order.

namespace tabulon {

void RowSet::sortBy(int column, bool ascending)
{
    // An order of part of the table would not hold once the rest came.
    readToEnd();
    const odbc::ColumnInfo& col = this->column(column);
    const std::size_t n = order_.size();
    std::vector<std::uint32_t> positions(n);
    // positions[i] starts as i, an index into the current order_, so the comparators can reach
    // both the row id and the per-row vectors.
    std::iota(positions.begin(), positions.end(), 0u);

    if (valueTypeOf(col) == ValueType::Text) {
        // Text in the reader's order: one collation key per row, compared many times.
        QCollator collator;
        // Numeric mode compares runs of digits by their value, so "row2" sorts before "row10".
        collator.setNumericMode(true);
        std::vector<QCollatorSortKey> keys;
        // Null cells still get a key (from their bytes), but the flag decides their place before
        // any key is compared.
        std::vector<char> isNull(n, 0);
        keys.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const odbc::CellView v = storedById(order_[i], column);
            isNull[i] = v.kind == odbc::Kind::Null;
            keys.push_back(collator.sortKey(
                QString::fromUtf8(v.bytes.data(), static_cast<qsizetype>(v.bytes.size()))));
        }
        auto less = [&](std::uint32_t a, std::uint32_t b) {
            // A null sorts before any value and two nulls tie; the descending lambda swaps the
            // arguments, so nulls come last there.
            if (isNull[a] || isNull[b])
                return isNull[a] && !isNull[b];
            const int c = keys[a].compare(keys[b]);
            if (c != 0)
                return c < 0;
            // Texts that the collator finds equal fall back to a comparison of their raw bytes, so
            // distinct texts still get a fixed order.
            const odbc::CellView x = storedById(order_[a], column),
                                 y = storedById(order_[b], column);
            return x.bytes < y.bytes;
        };
        // A stable sort keeps rows with equal values in the order they already had.
        if (ascending)
            std::stable_sort(positions.begin(), positions.end(), less);
        else
            std::stable_sort(positions.begin(), positions.end(),
                             [&](std::uint32_t a, std::uint32_t b) { return less(b, a); });
    } else {
        auto cmp = [&](std::uint32_t a, std::uint32_t b) {
            return compareValues(col, storedById(order_[a], column), storedById(order_[b], column));
        };
        if (ascending)
            std::stable_sort(positions.begin(), positions.end(),
                             [&](std::uint32_t a, std::uint32_t b) { return cmp(a, b) < 0; });
        else
            std::stable_sort(positions.begin(), positions.end(),
                             [&](std::uint32_t a, std::uint32_t b) { return cmp(a, b) > 0; });
    }
    // Example: with order_ {7,3,9} and positions sorted to {2,0,1}, the new order_ is {9,7,3}.
    std::vector<std::uint32_t> sorted(n);
    for (std::size_t i = 0; i < n; ++i)
        sorted[i] = order_[positions[i]];
    order_ = std::move(sorted);
}

} // namespace tabulon
