#pragma once

// What the grid's source files share: the guards they take around the model's work, and the
// selection model through which every move of the current row goes.

#include "DataGrid.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QTimer>

namespace tabulon {

namespace gridwork {

// The wait pointer over the whole application while the grid works.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Marks the grid as moving its current row itself (see DataGrid::quiet_).
struct Quiet {
    explicit Quiet(int& n) : n_(n) { ++n_; }
    ~Quiet() { --n_; }
    int& n_;
};

// Holds the reading of a table still coming while work keeps row numbers across the window's
// events (see DataGrid::readHold_).
struct HoldReading {
    explicit HoldReading(int& n) : n_(n) { ++n_; }
    ~HoldReading() { --n_; }
    int& n_;
};

} // namespace gridwork

// Moves of the current row go through here: leaving a row writes it first, and a refused
// write keeps the current row (and the selection) where it is for the rest of that event.
class DataGridSelectionModel : public QItemSelectionModel {
public:
    DataGridSelectionModel(QAbstractItemModel* model, DataGrid* grid)
        : QItemSelectionModel(model, grid), grid_(grid)
    {
    }

    void setCurrentIndex(const QModelIndex& index,
                         QItemSelectionModel::SelectionFlags command) override
    {
        const bool otherRow =
            index.isValid() && currentIndex().isValid() && index.row() != currentIndex().row();
        if (otherRow && blocked_ && grid_->quiet_ == 0)
            return;
        if (!grid_->mayMoveTo(index)) {
            block();
            return;
        }
        QItemSelectionModel::setCurrentIndex(index, command);
    }
    void select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override
    {
        if (blocked_ && grid_->quiet_ == 0)
            return;
        QItemSelectionModel::select(index, command);
    }
    void select(const QItemSelection& selection,
                QItemSelectionModel::SelectionFlags command) override
    {
        if (blocked_ && grid_->quiet_ == 0)
            return;
        QItemSelectionModel::select(selection, command);
    }
    void unblock() { blocked_ = false; }

private:
    void block()
    {
        blocked_ = true;
        QTimer::singleShot(0, this, [this] { blocked_ = false; });
    }

    DataGrid* grid_;
    bool blocked_ = false;
};

} // namespace tabulon
