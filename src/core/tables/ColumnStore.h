#pragma once

// The values of a table's rows as read, column by column: integers, reals and text or bytes each
// in blocks of their own, so that a large table costs little more than its data. A row is known
// by its id (its place in the reading order); a row that was written since, or inserted, is kept
// whole beside the blocks.

#include "odbc/Odbc.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace tabulon {

// A value of the column's kind, whatever the driver handed over; `scratch` holds its text.
odbc::CellView coerce(odbc::Kind kind, const odbc::CellView& v, std::string& scratch);

// What appendBlock() throws when the table is larger than the store can hold; what() is the
// sentence for the person.
class StoreFull : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ColumnStore {
public:
    // The id no row has (the new-record row's).
    static constexpr std::uint32_t kNoRow = 0xFFFFFFFFu;

    // One column of each kind (a column of no kind keeps text).
    void setKinds(const std::vector<odbc::Kind>& kinds);
    odbc::Kind kind(std::size_t column) const { return columns_[column].kind; }
    std::size_t columnCount() const { return columns_.size(); }

    // Appends the first `blockRows` rows of the result's current block; the rows appended so far
    // can be read at once. Throws StoreFull when the table is larger than the store can hold.
    void appendBlock(const odbc::ResultSet& rs, std::size_t blockRows);
    // Hands back what the blocks reserved beyond what they hold, once reading is done (or
    // stopped). Rows are added (inserted) only after it.
    void finishLoading();
    std::uint32_t loadedRows() const { return loaded_; }

    // The value of a row; null for kNoRow. The view stays valid until the store changes.
    odbc::CellView cell(std::uint32_t id, int column) const;
    std::vector<odbc::Value> row(std::uint32_t id) const;
    // Replaces a row's values (as written, or read again).
    void replace(std::uint32_t id, std::vector<odbc::Value> values);
    // Keeps an inserted row under a new id, which it returns.
    std::uint32_t add(std::vector<odbc::Value> values);
    // Drops what a row that left the table holds beside the blocks.
    void forget(std::uint32_t id) { replaced_.erase(id); }

    std::size_t memoryBytes() const;

private:
    struct Segment {
        std::vector<std::uint64_t> nulls;
        std::vector<std::int64_t> integers;
        std::vector<double> reals;
        std::vector<std::uint32_t> ends; // end offset of each value in `bytes`
        std::string bytes;
    };
    struct Column {
        odbc::Kind kind = odbc::Kind::Text;
        std::vector<Segment> segments;
    };
    static constexpr unsigned kSegmentShift = 16;
    static constexpr std::size_t kSegmentRows = std::size_t(1) << kSegmentShift;

    Segment& segmentFor(Column& column, std::size_t row);
    static void append(Segment& s, odbc::Kind kind, std::size_t row, const odbc::CellView& v);

    std::vector<Column> columns_;
    std::uint32_t loaded_ = 0; // rows in the blocks
    std::uint32_t nextId_ = 0; // ids of inserted rows follow the loaded ones
    std::vector<std::uint64_t> replacedBits_;
    std::unordered_map<std::uint32_t, std::vector<odbc::Value>> replaced_;
};

} // namespace tabulon
