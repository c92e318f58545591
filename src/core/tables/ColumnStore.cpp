/*
 * Stores a table's rows column by column, in segments of 65536 rows. Each segment holds one vector
 * for the column's kind and a null bitmap made at the first null; text columns keep one byte
 * buffer with an end offset per value. appendBlock fills the columns through coerce, segmentFor
 * and append, and finishLoading trims slack and starts inserted ids after the loaded ones. cell
 * reads a loaded row from its segment unless replacedBits_ marks it; replaced and inserted rows
 * live whole in replaced_, keyed by id.
 */
#include "ColumnStore.h"

#include "ValueFormat.h"
#include <cstdlib>

namespace tabulon {

namespace {

template <typename V> void shrinkIfSlack(V& v)
{
    // Shrinks only past size plus an eighth plus 64: size 800 allows up to 964, so a capacity of
    // 1024 is trimmed.
    if (v.capacity() > v.size() + v.size() / 8 + 64)
        v.shrink_to_fit();
}

} // namespace

odbc::CellView coerce(odbc::Kind kind, const odbc::CellView& v, std::string& scratch)
{
    if (v.kind == odbc::Kind::Null || v.kind == kind)
        return v;
    odbc::CellView out;
    out.kind = kind;
    switch (kind) {
    case odbc::Kind::Integer:
        // A real is truncated toward zero (2.9 becomes 2). Text goes through strtoll, so "12abc"
        // reads as 12 and text with no leading number reads as 0.
        out.integer = v.kind == odbc::Kind::Real
                          ? static_cast<std::int64_t>(v.real)
                          : std::strtoll(std::string(v.bytes).c_str(), nullptr, 10);
        break;
    case odbc::Kind::Real:
        out.real = v.kind == odbc::Kind::Integer
                       ? static_cast<double>(v.integer)
                       : std::strtod(std::string(v.bytes).c_str(), nullptr);
        break;
    default:
        // The returned view points into scratch, so it lasts only until the next call with the
        // same scratch. std::to_string writes a real with six decimals, 2.5 as "2.500000".
        if (v.kind == odbc::Kind::Integer)
            scratch = std::to_string(v.integer);
        else if (v.kind == odbc::Kind::Real)
            scratch = std::to_string(v.real);
        else
            scratch.assign(v.bytes);
        out.bytes = scratch;
        break;
    }
    return out;
}

void ColumnStore::setKinds(const std::vector<odbc::Kind>& kinds)
{
    columns_.assign(kinds.size(), Column{});
    for (std::size_t c = 0; c < kinds.size(); ++c)
        columns_[c].kind = kinds[c] == odbc::Kind::Null ? odbc::Kind::Text : kinds[c];
}

ColumnStore::Segment& ColumnStore::segmentFor(Column& column, std::size_t row)
{
    // Within a column, appendBlock hands over rows in order, so an existing segment for the row is
    // always the last one.
    const std::size_t segIndex = row >> kSegmentShift;
    if (segIndex < column.segments.size())
        return column.segments.back();
    const std::size_t previousBytes =
        column.segments.empty() ? 0 : column.segments.back().bytes.size();
    if (!column.segments.empty())
        shrinkIfSlack(column.segments.back().bytes);
    Segment& s = column.segments.emplace_back();
    switch (column.kind) {
    case odbc::Kind::Integer:
        s.integers.reserve(kSegmentRows);
        break;
    case odbc::Kind::Real:
        s.reals.reserve(kSegmentRows);
        break;
    default:
        s.ends.reserve(kSegmentRows);
        // Reserves the previous segment's byte count plus a sixteenth: 160000 bytes before gives a
        // reservation of 170000.
        if (previousBytes)
            s.bytes.reserve(previousBytes + previousBytes / 16);
        break;
    }
    return s;
}

void ColumnStore::append(Segment& s, odbc::Kind kind, std::size_t row, const odbc::CellView& v)
{
    // The bitmap holds 1024 words, one bit per row of the segment. A null still pushes a
    // placeholder value below, so positions stay aligned with row numbers.
    if (v.kind == odbc::Kind::Null) {
        if (s.nulls.empty())
            s.nulls.assign(kSegmentRows / 64, 0);
        const std::size_t i = row & (kSegmentRows - 1);
        s.nulls[i >> 6] |= std::uint64_t(1) << (i & 63);
    }
    switch (kind) {
    case odbc::Kind::Integer:
        s.integers.push_back(v.integer);
        break;
    case odbc::Kind::Real:
        s.reals.push_back(v.real);
        break;
    default:
        if (s.bytes.size() + v.bytes.size() > 0xFFFFFFF0u)
            throw StoreFull("The table holds more data than Tabulon can hold.");
        s.bytes.append(v.bytes);
        s.ends.push_back(static_cast<std::uint32_t>(s.bytes.size()));
        break;
    }
}

void ColumnStore::appendBlock(const odbc::ResultSet& rs, std::size_t blockRows)
{
    // Using >= keeps every loaded id below kNoRow, which marks the new-record row.
    if (static_cast<std::uint64_t>(loaded_) + blockRows >= kNoRow)
        throw StoreFull("The table has more rows than Tabulon can hold.");
    std::string scratch;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        Column& column = columns_[c];
        std::size_t row = loaded_;
        // Fills the whole block into one column before the next. scratch can be reused because
        // append copies each value before the next coerce call.
        for (std::size_t r = 0; r < blockRows; ++r, ++row)
            append(segmentFor(column, row), column.kind, row,
                   coerce(column.kind, rs.cell(r, c), scratch));
    }
    loaded_ += static_cast<std::uint32_t>(blockRows);
    // The rows read so far can be shown (and looked up) while the rest is still coming.
    replacedBits_.resize((loaded_ + 63) / 64, 0);
}

void ColumnStore::finishLoading()
{
    for (Column& column : columns_) {
        if (column.segments.empty())
            continue;
        // Earlier segments are full and had their bytes trimmed in segmentFor, so only the last
        // segment is trimmed here.
        Segment& s = column.segments.back();
        shrinkIfSlack(s.integers);
        shrinkIfSlack(s.reals);
        shrinkIfSlack(s.ends);
        shrinkIfSlack(s.bytes);
    }
    // Inserted rows take ids from loaded_ upward, so an id at or above loaded_ is never in the
    // segments.
    nextId_ = loaded_;
    replacedBits_.resize((loaded_ + 63) / 64, 0);
    replacedBits_.shrink_to_fit();
}

odbc::CellView ColumnStore::cell(std::uint32_t id, int column) const
{
    if (id == kNoRow)
        return {};
    // Ids at or above loaded_ are inserted rows and are looked up in replaced_ directly, since the
    // bitmap has no bit for them; at() throws std::out_of_range for an id kept nowhere.
    if (id >= loaded_ || (replacedBits_[id >> 6] >> (id & 63) & 1)) {
        const auto& values = replaced_.at(id);
        return viewOf(values[static_cast<std::size_t>(column)]);
    }
    const Column& cs = columns_[static_cast<std::size_t>(column)];
    const Segment& s = cs.segments[id >> kSegmentShift];
    const std::size_t i = id & (kSegmentRows - 1);
    odbc::CellView v;
    if (!s.nulls.empty() && (s.nulls[i >> 6] >> (i & 63) & 1))
        return v;
    v.kind = cs.kind;
    switch (cs.kind) {
    case odbc::Kind::Integer:
        v.integer = s.integers[i];
        break;
    case odbc::Kind::Real:
        v.real = s.reals[i];
        break;
    default: {
        // Value i spans from the previous end to its own end: ends {3, 3, 8} give bytes 0..3, then
        // an empty value, then bytes 3..8.
        const std::uint32_t begin = i == 0 ? 0 : s.ends[i - 1];
        v.bytes = std::string_view(s.bytes.data() + begin, s.ends[i] - begin);
        break;
    }
    }
    return v;
}

std::vector<odbc::Value> ColumnStore::row(std::uint32_t id) const
{
    std::vector<odbc::Value> values;
    values.reserve(columns_.size());
    for (std::size_t c = 0; c < columns_.size(); ++c)
        values.push_back(odbc::Value::fromView(cell(id, static_cast<int>(c))));
    return values;
}

void ColumnStore::replace(std::uint32_t id, std::vector<odbc::Value> values)
{
    // Only loaded ids need the bit; inserted ids are found in replaced_ because they are at or
    // above loaded_.
    if (id < loaded_)
        replacedBits_[id >> 6] |= std::uint64_t(1) << (id & 63);
    replaced_[id] = std::move(values);
}

std::uint32_t ColumnStore::add(std::vector<odbc::Value> values)
{
    const std::uint32_t id = nextId_++;
    replace(id, std::move(values));
    return id;
}

std::size_t ColumnStore::memoryBytes() const
{
    std::size_t total = replacedBits_.capacity() * 8;
    for (const Column& column : columns_)
        for (const Segment& s : column.segments)
            total += s.nulls.capacity() * 8 + s.integers.capacity() * 8 + s.reals.capacity() * 8 +
                     s.ends.capacity() * 4 + s.bytes.capacity();
    for (const auto& [id, values] : replaced_)
        for (const odbc::Value& v : values)
            total += sizeof(odbc::Value) + v.bytes.capacity();
    return total;
}

} // namespace tabulon
