/*
 * A Qt table model over a RowSet, with one extra trailing row where a new record is typed. An
 * optional filter keeps `shown_`, the ascending set rows it lets through, and `setRowOf` and
 * `viewRowOf` translate between view rows and set rows. Typed text is parsed into a value; text
 * the parser rejects is kept as refused text, drawn red and explained. Writing, deleting and
 * reloading go through the row set and then grow or shrink the model by a row. Sorting remaps
 * persistent indexes and `shown_` through row ids, which survive a reordering.
 */
#include "RowSetModel.h"

#include "WriteOutcomeText.h"
#include "tables/ValueFormat.h"

#include <QBrush>
#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <array>

namespace tabulon {

namespace {

// Display of very long values is cut; editing and the exports see the whole value.
constexpr qsizetype kDisplayLimit = 4000;

// The marks in a column's header: a key for the columns that identify a row, a padlock for
// the columns the server fills. Drawn here rather than taken from a font, so that they show
// whatever fonts the system has.
constexpr int kMarkSize = 14;

// A round bow at the top left, with a diagonal shaft and two teeth reaching to the bottom right,
// drawn within the 14-pixel square that starts at x.
void drawKey(QPainter& p, int x)
{
    p.setPen(QPen(QColor(0x8A, 0x6A, 0x00), 1.6));
    p.setBrush(QColor(0xE8, 0xB8, 0x20));
    p.drawEllipse(QRectF(x + 1.0, 1.5, 6.5, 6.5));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(x + 6.5, 6.5), QPointF(x + 12.5, 12.5));
    p.drawLine(QPointF(x + 10.0, 10.0), QPointF(x + 8.0, 12.0));
    p.drawLine(QPointF(x + 12.0, 12.0), QPointF(x + 10.5, 13.5));
}

// A grey shackle over a filled, rounded body, drawn within the 14-pixel square that starts at x.
void drawPadlock(QPainter& p, int x)
{
    p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1.6));
    p.setBrush(Qt::NoBrush);
    QPainterPath shackle;
    shackle.moveTo(x + 4.0, 7.0);
    shackle.lineTo(x + 4.0, 4.5);
    // Starting at 180 degrees with a sweep of -180 runs clockwise over the top, so the shackle is
    // the upper half circle.
    shackle.arcTo(QRectF(x + 4.0, 1.5, 6.0, 6.0), 180, -180);
    shackle.lineTo(x + 10.0, 7.0);
    p.drawPath(shackle);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x70, 0x70, 0x70));
    p.drawRoundedRect(QRectF(x + 2.0, 6.5, 10.0, 7.0), 1.5, 1.5);
}

// key: the column identifies a row; locked: the server fills it.
QIcon headerMark(bool key, bool locked)
{
    // Slot 1 holds the key alone, slot 2 the padlock alone and slot 3 both. Slot 0 is never
    // filled, because a column with no marks gets a null icon. Each pixmap is drawn once and
    // reused for every later header.
    static QIcon cache[4];
    const int which = (key ? 1 : 0) + (locked ? 2 : 0);
    if (which == 0)
        return {};
    if (cache[which].isNull()) {
        // One 14-pixel square per mark: a key column the server fills is 28 by 14, with the key at
        // x 0 and the padlock at x 14.
        const int width = kMarkSize * ((key ? 1 : 0) + (locked ? 1 : 0));
        QPixmap pixmap(width, kMarkSize);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        int x = 0;
        if (key) {
            drawKey(p, x);
            x += kMarkSize;
        }
        if (locked)
            drawPadlock(p, x);
        p.end();
        cache[which] = QIcon(pixmap);
    }
    return cache[which];
}

} // namespace

// Presents the model through the GridSource interface by forwarding each call to it. It holds the
// model by reference, and the model owns it through `source_`.
class RowSetModel::Source : public GridSource {
public:
    explicit Source(const RowSetModel& model) : model_(model) {}
    int columnCount() const override
    {
        return model_.hasTable() ? model_.rowSet()->columnCount() : 0;
    }
    QString caption(int column) const override { return model_.rowSet()->columnName(column); }
    qsizetype rowCount() const override { return model_.dataRowCount(); }
    QString cellText(qsizetype row, int column) const override
    {
        return model_.cellText(row, column);
    }
    void appendCellUtf8(qsizetype row, int column, std::string& out) const override
    {
        model_.appendCellUtf8(row, column, out);
    }

private:
    const RowSetModel& model_;
};

RowSetModel::RowSetModel(QObject* parent)
    : QAbstractTableModel(parent), source_(std::make_unique<Source>(*this))
{
    // Null cells are drawn in italic; `setBaseFont` keeps this font in step with the grid's font.
    nullFont_.setItalic(true);
}

RowSetModel::~RowSetModel() = default;

const GridSource& RowSetModel::gridSource() const
{
    return *source_;
}

// One model row beyond the data is the new-record row, so a set of 10 rows gives 11 model rows,
// and no set gives 0. A new set always starts unfiltered.
void RowSetModel::setRowSet(std::unique_ptr<RowSet> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    modelRows_ = rows_ ? static_cast<int>(rows_->rowCount()) + 1 : 0;
    filtered_ = false;
    filterText_.clear();
    shown_.clear();
    endResetModel();
}

// Returns the set row for a view row, `rowCount()` for the new-record row, or -1 when none
// applies.
qsizetype RowSetModel::setRowOf(int viewRow) const
{
    if (!rows_ || viewRow < 0)
        return -1;
    // While `appending_` is set, the last model row is the new-record row, whatever the filter.
    if (appending_ && viewRow == modelRows_ - 1)
        return rows_->rowCount();
    qsizetype r = -1;
    if (!filtered_)
        r = viewRow;
    else if (viewRow < static_cast<int>(shown_.size()))
        r = shown_[static_cast<std::size_t>(viewRow)];
    else
        return viewRow == newRecordRow() ? rows_->rowCount() : -1;
    // While a removed row is still counted by the view, view rows refer to the old numbering. With
    // `droppedRow_` = 5, r 5 gives -1 and r 7 gives 6.
    if (droppedRow_ >= 0 && r >= droppedRow_)
        return r == droppedRow_ ? -1 : r - 1;
    return r;
}

// The inverse of `setRowOf`: a row hidden by the filter, or past the new-record row, gives -1.
int RowSetModel::viewRowOf(qsizetype setRow) const
{
    if (!rows_ || setRow < 0)
        return -1;
    if (setRow >= rows_->rowCount())
        return setRow == rows_->rowCount() ? newRecordRow() : -1;
    if (!filtered_)
        return static_cast<int>(setRow);
    // The binary search relies on `shown_` being ascending, which `sort`, `writeRow` and
    // `rowMayHaveLeft` all preserve.
    const auto it = std::lower_bound(shown_.begin(), shown_.end(), setRow);
    return it != shown_.end() && *it == setRow ? static_cast<int>(it - shown_.begin()) : -1;
}

void RowSetModel::setBaseFont(const QFont& font)
{
    nullFont_ = font;
    nullFont_.setItalic(true);
}

int RowSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : modelRows_;
}

int RowSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !rows_ ? 0 : rows_->columnCount();
}

bool RowSetModel::isNull(qsizetype row, int column) const
{
    return rows_->shown(row, column).kind == odbc::Kind::Null;
}

QString RowSetModel::cellText(qsizetype row, int column) const
{
    return displayText(rows_->column(column), rows_->shown(row, column));
}

void RowSetModel::appendCellUtf8(qsizetype row, int column, std::string& out) const
{
    appendDisplayUtf8(rows_->column(column), rows_->shown(row, column), out);
}

QVariant RowSetModel::data(const QModelIndex& index, int role) const
{
    if (!rows_ || !index.isValid() || index.row() >= modelRows_ ||
        index.column() >= rows_->columnCount())
        return {};
    const qsizetype r = setRowOf(index.row());
    const int c = index.column();
    // r equal to `rowCount()` is the new-record row, which has cells too.
    if (r < 0 || r > rows_->rowCount())
        return {};
    // Text the parser rejected stays in the cell in place of the stored value until it is
    // corrected or dropped.
    const QString* refused = rows_->refusedText(r, c);
    const bool newRow = r == rows_->rowCount();
    switch (role) {
    case Qt::DisplayRole: {
        if (refused)
            return *refused;
        const odbc::CellView v = rows_->shown(r, c);
        if (v.kind == odbc::Kind::Null)
            return newRow && !rows_->isCellEdited(r, c) ? QString() : QStringLiteral("NULL");
        QString text = displayText(rows_->column(c), v);
        // A 5000-character value shows its first 4000 characters and an ellipsis; the edit role
        // below returns it whole.
        if (text.size() > kDisplayLimit)
            text = text.left(kDisplayLimit) + QChar(0x2026);
        return text;
    }
    case Qt::EditRole:
        if (refused)
            return *refused;
        return cellText(r, c);
    case Qt::ForegroundRole:
        if (refused)
            return QBrush(QColor(0xC0, 0x00, 0x00));
        if (rows_->shown(r, c).kind == odbc::Kind::Null)
            return QBrush(QColor(0x90, 0x90, 0x90));
        return {};
    case Qt::FontRole:
        if (!refused && rows_->shown(r, c).kind == odbc::Kind::Null)
            return nullFont_;
        return {};
    case Qt::BackgroundRole:
        // Cells changed but not yet written are tinted pale yellow.
        if (rows_->isCellEdited(r, c))
            return QBrush(QColor(0xFF, 0xF6, 0xC8));
        return {};
    case Qt::TextAlignmentRole:
        return isNumeric(rows_->column(c)) ? int(Qt::AlignRight | Qt::AlignVCenter)
                                           : int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ToolTipRole:
        // A refused cell's tip explains the problem; every other cell shares the model-wide
        // `toolTip_`.
        if (const QString* problem = rows_->refusedProblem(r, c))
            return describeRefusedValue(*rows_, c, *refused, *problem);
        return toolTip_.isEmpty() ? QVariant() : QVariant(toolTip_);
    default:
        return {};
    }
}

QVariant RowSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!rows_)
        return {};
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= rows_->columnCount())
            return {};
        if (role == Qt::DisplayRole)
            return rows_->columnName(section);
        // The header marks and tip both come from the key list and from whether the column can be
        // edited.
        const bool key = isKeyColumn(section);
        const bool locked = !rows_->isEditable(section);
        if (role == Qt::DecorationRole) {
            const QIcon mark = headerMark(key, locked);
            return mark.isNull() ? QVariant() : QVariant(mark);
        }
        if (role == Qt::ToolTipRole) {
            QString tip = rows_->columnName(section) + QStringLiteral(" (") +
                          typeDescription(rows_->column(section)) + QLatin1Char(')');
            if (key)
                tip += QStringLiteral("\nKey: this column identifies each row.");
            if (locked)
                tip += QStringLiteral("\nNot editable: ") +
                       generatedReason(rows_->column(section)) + QLatin1Char('.');
            return tip;
        }
        return {};
    }
    if (section < 0 || section >= modelRows_)
        return {};
    // A row is numbered by its place in the table, also while the filter hides rows above it.
    const qsizetype row = setRowOf(section);
    if (row < 0)
        return {};
    const bool newRow = row >= rows_->rowCount();
    // The `<= rowCount()` bound keeps `hasPendingEdit` within the data rows and the new-record
    // row.
    const bool inEdit = row <= rows_->rowCount() && rows_->hasPendingEdit(row);
    switch (role) {
    case Qt::DisplayRole:
        // The new-record row is numbered "*" and data rows from 1 (set row 0 shows "1"). A pencil
        // marks the row with unwritten changes.
        if (newRow)
            return inEdit ? QStringLiteral("\u270E *") : QStringLiteral("*");
        return inEdit ? QStringLiteral("\u270E %1").arg(row + 1) : QString::number(row + 1);
    case Qt::ToolTipRole:
        if (inEdit)
            return QStringLiteral(
                "Row in edit: written when you leave the row; Esc drops the changes.");
        if (newRow)
            return QStringLiteral("New row: type here to add a row to the table.");
        return {};
    case Qt::TextAlignmentRole:
        return int(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

// Editability depends on the column alone, so columns the server fills never open an editor;
// `setData` still checks on its own.
Qt::ItemFlags RowSetModel::flags(const QModelIndex& index) const
{
    if (!rows_ || !index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (rows_->isEditable(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool RowSetModel::isKeyColumn(int column) const
{
    if (!rows_)
        return false;
    const std::vector<int>& key = rows_->keyColumns();
    return std::find(key.begin(), key.end(), column) != key.end();
}

QString RowSetModel::readOnlyMessage(int column) const
{
    if (!rows_ || column < 0 || column >= rows_->columnCount() || rows_->isEditable(column))
        return {};
    return QStringLiteral("The column \"%1\" (%2) cannot be typed into: %3. Its value is filled in "
                          "by the server "
                          "when the row is saved; nothing was changed.")
        .arg(rows_->columnName(column), typeDescription(rows_->column(column)),
             generatedReason(rows_->column(column)));
}

// Repaints the whole row and its header number, which carries the in-edit pencil.
void RowSetModel::rowChanged(int row)
{
    if (!rows_ || row < 0 || row >= modelRows_)
        return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, row, row);
}

// True when nothing changed or the parsed value was stored. False when the parse fails, with
// `problem` filled and nothing stored.
bool RowSetModel::setText(const QModelIndex& index, const QString& text, QString* problem)
{
    if (!rows_ || !index.isValid() || !rows_->isEditable(index.column()))
        return false;
    const qsizetype r = setRowOf(index.row());
    const int c = index.column();
    if (r < 0)
        return false;
    // Leaving a cell as it was is no change, whatever its exact stored form.
    if (!rows_->refusedText(r, c) && text == cellText(r, c) &&
        !(text.isEmpty() && rows_->shown(r, c).kind != odbc::Kind::Null))
        return true;
    ParsedValue parsed = parseValue(rows_->column(c), text);
    if (!parsed.ok) {
        if (problem)
            *problem = parsed.problem;
        return false;
    }
    rows_->setCell(r, c, std::move(parsed.value));
    rowChanged(index.row());
    return true;
}

// A rejected text still returns true: it is kept as refused text and `valueRefused` explains it,
// so the cell shows the red text instead of losing it. False is returned only for read-only
// columns and invalid indexes.
bool RowSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !rows_ || !index.isValid())
        return false;
    if (!rows_->isEditable(index.column())) {
        // Refused before anything is kept or sent, in the same words the grid uses.
        emit valueRefused(index, readOnlyMessage(index.column()));
        return false;
    }
    const QString text = value.toString();
    QString problem;
    if (setText(index, text, &problem))
        return true;
    const qsizetype r = setRowOf(index.row());
    if (r < 0)
        return false;
    rows_->setRefusedText(r, index.column(), text, problem);
    rowChanged(index.row());
    emit valueRefused(index, describeRefusedValue(*rows_, index.column(), text, problem));
    return true;
}

// Stores a finished value, with no text parsing and no refused-text handling.
bool RowSetModel::setValue(const QModelIndex& index, odbc::Value value)
{
    if (!rows_ || !index.isValid() || !rows_->isEditable(index.column()) ||
        setRowOf(index.row()) < 0)
        return false;
    // `setRowOf` is called again here, and the check above has already shown that it is not
    // negative.
    rows_->setCell(setRowOf(index.row()), index.column(), std::move(value));
    rowChanged(index.row());
    return true;
}

void RowSetModel::dropEdit(int row)
{
    if (!rows_ || setRowOf(row) < 0)
        return;
    rows_->dropEdit(setRowOf(row));
    rowChanged(row);
}

// A row-set row count that grows shows that the new-record row was written as a new row. The model
// then adds one row at its end: 10 rows and 11 model rows become 11 and 12.
RowWriteResult RowSetModel::writeRow(int row)
{
    const qsizetype setRow = setRowOf(row);
    if (!rows_ || setRow < 0)
        return {};
    const qsizetype before = rows_->rowCount();
    const RowWriteResult res = rows_->writeRow(setRow);
    if (res.ok() && rows_->rowCount() > before) {
        // The new-record row became a data row (shown, filter or not); a fresh one opens below.
        if (filtered_)
            shown_.push_back(rows_->rowCount() - 1);
        beginInsertRows(QModelIndex(), modelRows_, modelRows_);
        ++modelRows_;
        endInsertRows();
    }
    rowChanged(row);
    return res;
}

RowWriteResult RowSetModel::deleteRow(int row)
{
    const qsizetype setRow = setRowOf(row);
    if (!rows_ || setRow < 0)
        return {};
    const qsizetype before = rows_->rowCount();
    const RowWriteResult res = rows_->deleteRow(setRow);
    // The third argument is true when the row set lost a row, whether by deletion or because a
    // reload no longer found it.
    rowMayHaveLeft(row, setRow, rows_->rowCount() < before);
    return res;
}

RowWriteResult RowSetModel::reloadRow(int row)
{
    const qsizetype setRow = setRowOf(row);
    if (!rows_ || setRow < 0)
        return {};
    const qsizetype before = rows_->rowCount();
    const RowWriteResult res = rows_->reloadRow(setRow);
    rowMayHaveLeft(row, setRow, rows_->rowCount() < before);
    return res;
}

// `droppedRow_` is set only between `beginRemoveRows` and the bookkeeping. This lets `setRowOf`
// answer queries made during the removal while `shown_` and `modelRows_` still count the old row.
void RowSetModel::rowMayHaveLeft(int row, qsizetype setRow, bool left)
{
    if (left) {
        droppedRow_ = setRow;
        beginRemoveRows(QModelIndex(), row, row);
        if (filtered_) {
            // The rows below it move up one place in the row set.
            const auto at = shown_.begin() + row;
            // With `shown_` {2, 5, 9} and view row 1 (set row 5) removed, it becomes {2, 8}.
            for (auto it = shown_.erase(at); it != shown_.end(); ++it)
                --*it;
        }
        --modelRows_;
        droppedRow_ = -1;
        endRemoveRows();
    } else {
        rowChanged(row);
    }
}

// Persistent indexes and filtered rows are first recorded as row ids and found again after the
// reorder. The new-record row takes the `kNewRow` id, which always maps back to `rowCount()`.
void RowSetModel::sort(int column, Qt::SortOrder order)
{
    if (!rows_ || column < 0 || column >= rows_->columnCount())
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    constexpr std::uint32_t kNewRow = 0xFFFFFFFFu;
    auto idOfView = [&](int viewRow) {
        const qsizetype r = setRowOf(viewRow);
        return r >= 0 && r < rows_->rowCount() ? rows_->rowId(r) : kNewRow;
    };
    std::vector<std::uint32_t> ids;
    ids.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& i : before)
        ids.push_back(idOfView(i.row()));
    std::vector<std::uint32_t> shownIds;
    if (filtered_) {
        shownIds.reserve(shown_.size());
        for (qsizetype r : shown_)
            shownIds.push_back(rows_->rowId(r));
    }
    rows_->sortBy(column, order == Qt::AscendingOrder);
    // Where each row went: one pass over the new order.
    std::vector<qsizetype> placeOfId;
    auto placeOf = [&](std::uint32_t id) -> qsizetype {
        if (id == kNewRow)
            return rows_->rowCount();
        return id < placeOfId.size() ? placeOfId[id] : -1;
    };
    // A table from id to place is built when the filter needs every shown row mapped, or when
    // there are more than 64 indexes. Otherwise each index is found with `rowOfId`. The table's
    // size follows the largest id.
    if (filtered_ || before.size() > 64) {
        std::uint32_t maxId = 0;
        for (qsizetype r = 0; r < rows_->rowCount(); ++r)
            maxId = std::max(maxId, rows_->rowId(r));
        placeOfId.assign(std::size_t(maxId) + 1, -1);
        for (qsizetype r = 0; r < rows_->rowCount(); ++r)
            placeOfId[rows_->rowId(r)] = r;
    }
    if (filtered_) {
        for (std::size_t k = 0; k < shownIds.size(); ++k)
            shown_[k] = placeOf(shownIds[k]);
        // Re-sorted so that `shown_` stays ascending for `viewRowOf`, for example after a
        // descending sort.
        std::sort(shown_.begin(), shown_.end());
    }
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype k = 0; k < before.size(); ++k) {
        const std::uint32_t id = ids[static_cast<std::size_t>(k)];
        const qsizetype r = placeOfId.empty() ? rows_->rowOfId(id) : placeOf(id);
        // A row that maps to no view row gives an invalid index, so that persistent index is
        // dropped.
        after.push_back(index(viewRowOf(r), before[k].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace tabulon
