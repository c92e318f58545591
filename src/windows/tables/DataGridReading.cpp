// The grid over a table still being read: the rows come in slices between the window's events,
// so that the first rows show at once and the window answers while the rest arrives; work that
// needs the whole table reads the rest first, saying so.

#include "DataGrid.h"

#include "DataGridInternals.h"
#include "ReadProgress.h"
#include "RowSetModel.h"
#include "app/ErrorReport.h"
#include "platform/AppContext.h"

#include <QApplication>
#include <QTimer>
#include <chrono>

namespace tabulon {

namespace {

// One slice of reading between the window's events: short enough that typing and scrolling
// stay smooth, long enough that the events' own cost stays small beside the reading.
constexpr std::chrono::milliseconds kSlice{40};

} // namespace

void DataGrid::readSomeRows()
{
    RowSet* rows = rowSet();
    if (!rows || !rows->isReading()) {
        readTimer_->stop();
        return;
    }
    // While a box or a menu is open, or work holds the rows, the rows wait; so does a filter
    // being applied, which counts the rows as it goes.
    if (readHold_ > 0 || QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        readTimer_->setInterval(50);
        return;
    }
    readTimer_->setInterval(0);
    const qsizetype before = rows->rowCount();
    QString failure;
    bool more = false;
    try {
        more = rows->readMore(kSlice);
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    model_->rowsAppended(before);
    if (more)
        return;
    readingEnded();
    if (!failure.isEmpty())
        readingFailed(failure);
}

void DataGrid::readingFailed(const QString& failure)
{
    Message m;
    m.text = QStringLiteral("The reading of the table stopped after %L1 rows: %2\n\nThe grid "
                            "shows the rows read; they are not the whole table. Press F5 to "
                            "read it again.")
                 .arg(qlonglong(rowSet() ? rowSet()->rowCount() : 0))
                 .arg(failure);
    m.title = ctx_.appTitle;
    m.icon = MessageIcon::Warning;
    m.buttons = MessageButtons::Ok;
    ctx_.prompter.show(m);
}

bool DataGrid::readAllRows(const QString& purpose)
{
    RowSet* rows = rowSet();
    if (!rows || !rows->isReading())
        return true;
    gridwork::HoldReading hold(readHold_);
    qsizetype told = rows->rowCount();
    auto showArrived = [&] {
        model_->rowsAppended(told);
        told = rows->rowCount();
    };
    bool done = false;
    QString failure;
    {
        gridwork::WaitCursor wait;
        ReadProgress progress(
            window(),
            [&](std::size_t n) {
                return QStringLiteral("Reading the rest of the table before %1: %L2 rows so far")
                    .arg(purpose)
                    .arg(qulonglong(n));
            },
            showArrived);
        try {
            done = rows->readToEnd([&](std::size_t n) { return progress(n); });
        } catch (...) {
            failure = describeException(std::current_exception());
        }
    }
    showArrived();
    if (!rows->isReading())
        readingEnded();
    if (!failure.isEmpty()) {
        readingFailed(failure);
        return false;
    }
    return done;
}

void DataGrid::stopReading()
{
    RowSet* rows = rowSet();
    if (!rows || !rows->isReading())
        return;
    rows->stopReading();
    readingEnded();
}

void DataGrid::readingEnded()
{
    readTimer_->stop();
    fitRowNumbers();
    emit readingChanged();
}

} // namespace tabulon
