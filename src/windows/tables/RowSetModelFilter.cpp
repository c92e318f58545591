#include "RowSetModel.h"

#include "tables/ValueFormat.h"

#include <QElapsedTimer>
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

// The quick filter of the grid's model: which rows of the row set the view shows while a filter
// is on, and rows that reach the row set later.

namespace tabulon {

// Finds the filter's text in the shown texts of a row. Text of plain ASCII, the common case,
// is looked for in the UTF-8 bytes of each value without making a string of it; other text
// compares the values as strings.
class RowSetModel::Matcher {
public:
    explicit Matcher(const QString& text) : text_(text)
    {
        bool ascii = true;
        for (QChar ch : text)
            ascii = ascii && ch.unicode() < 0x80;
        if (ascii) {
            needle_ = text.toLower().toStdString();
            ascii_ = true;
            prepareSearch();
        }
        // Numbers and binary values are shown with a few characters only: a text with any other
        // character cannot be in them, and they need not be written out to be looked at.
        const QString folded = text.toLower();
        auto onlyOf = [&](const char* chars) {
            const QString allowed = QString::fromLatin1(chars);
            for (QChar ch : folded)
                if (!allowed.contains(ch))
                    return false;
            return true;
        };
        mayBeInteger_ = onlyOf("0123456789-");
        mayBeReal_ = onlyOf("0123456789-+.einfa");
        mayBeBinary_ = onlyOf("0123456789abcdefx");
    }

    bool matches(const RowSet& rows, qsizetype row) const
    {
        for (int c = 0; c < rows.columnCount(); ++c) {
            if (const QString* refused = rows.refusedText(row, c)) {
                if (refused->contains(text_, Qt::CaseInsensitive))
                    return true;
                continue;
            }
            const odbc::CellView v = rows.shown(row, c);
            if (v.kind == odbc::Kind::Null) {
                if (QStringLiteral("NULL").contains(text_, Qt::CaseInsensitive))
                    return true;
                continue;
            }
            if ((v.kind == odbc::Kind::Integer && !mayBeInteger_) ||
                (v.kind == odbc::Kind::Real && !mayBeReal_) ||
                (v.kind == odbc::Kind::Binary && !mayBeBinary_))
                continue;
            if (ascii_) {
                buffer_.clear();
                appendDisplayUtf8(rows.column(c), v, buffer_);
                if (containsAscii(buffer_))
                    return true;
            } else if (displayText(rows.column(c), v).contains(text_, Qt::CaseInsensitive)) {
                return true;
            }
        }
        return false;
    }

private:
    static char lower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch; }
    // Horspool's search, ignoring ASCII case: the table says how far the window may move on
    // from the byte under its last place.
    void prepareSearch()
    {
        const std::size_t n = needle_.size();
        shift_.fill(n == 0 ? 1 : n);
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const char ch = needle_[i];
            shift_[static_cast<unsigned char>(ch)] = n - 1 - i;
            if (ch >= 'a' && ch <= 'z')
                shift_[static_cast<unsigned char>(ch - 32)] = n - 1 - i;
        }
    }
    bool containsAscii(const std::string& hay) const
    {
        const std::size_t n = needle_.size();
        if (n == 0)
            return true;
        const std::size_t size = hay.size();
        const char* h = hay.data();
        for (std::size_t i = 0; i + n <= size;) {
            std::size_t j = n;
            while (j > 0 && lower(h[i + j - 1]) == needle_[j - 1])
                --j;
            if (j == 0)
                return true;
            i += shift_[static_cast<unsigned char>(h[i + n - 1])];
        }
        return false;
    }

    QString text_;
    bool ascii_ = false;
    std::string needle_;
    std::array<std::size_t, 256> shift_{};
    bool mayBeInteger_ = true;
    bool mayBeReal_ = true;
    bool mayBeBinary_ = true;
    mutable std::string buffer_;
};

bool RowSetModel::rowMatches(qsizetype setRow, const QString& text) const
{
    return rows_ && setRow >= 0 && setRow < rows_->rowCount() &&
           Matcher(text).matches(*rows_, setRow);
}

void RowSetModel::rowsAppended(qsizetype first)
{
    if (!rows_)
        return;
    const qsizetype total = rows_->rowCount();
    if (first < 0 || first >= total)
        return;
    std::vector<qsizetype> added;
    if (filtered_) {
        const Matcher matcher(filterText_);
        for (qsizetype r = first; r < total; ++r)
            if (matcher.matches(*rows_, r))
                added.push_back(r);
        if (static_cast<qsizetype>(added.size()) < total - first)
            emit hiddenRowsChanged();
        if (added.empty())
            return;
    }
    const qsizetype known = modelRows_ - 1; // unfiltered: the view's data rows
    if (!filtered_ && known >= total)
        return;
    const int count = filtered_ ? static_cast<int>(added.size()) : static_cast<int>(total - known);
    const int at = modelRows_ - 1;
    appending_ = true;
    beginInsertRows(QModelIndex(), at, at + count - 1);
    shown_.insert(shown_.end(), added.begin(), added.end());
    modelRows_ += count;
    appending_ = false;
    endInsertRows();
}

bool RowSetModel::setFilter(const QString& text, const FilterProgress& progress)
{
    if (!rows_)
        return false;
    if (text.isEmpty()) {
        if (!filtered_)
            return true;
        beginResetModel();
        filtered_ = false;
        filterText_.clear();
        shown_ = {};
        modelRows_ = static_cast<int>(rows_->rowCount()) + 1;
        endResetModel();
        return true;
    }
    const Matcher matcher(text);
    const qsizetype total = rows_->rowCount();
    std::vector<qsizetype> shown;
    constexpr qsizetype kStep = 16384;
    for (qsizetype r = 0; r < total; ++r) {
        if (progress && r % kStep == 0 && r > 0 && !progress(r, total))
            return false;
        if (matcher.matches(*rows_, r))
            shown.push_back(r);
    }
    beginResetModel();
    filtered_ = true;
    filterText_ = text;
    shown_ = std::move(shown);
    modelRows_ = static_cast<int>(shown_.size()) + 1;
    endResetModel();
    return true;
}

} // namespace tabulon
