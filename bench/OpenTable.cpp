#include "OpenTable.h"

#include "app/ErrorReport.h"
#include "platform/AppContext.h"
#include "tables/DataGrid.h"
#include "tables/Form3.h"
#include "tables/RowSet.h"
#include "tables/RowSetModel.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

namespace bench {

namespace {

// Sees the grid viewport's first paint that shows data rows. A filter on the viewport runs
// before the view's own painting; to time the end of that paint it paints right there, through
// the view's viewportEvent (what the scroll area's own filter would call next), and takes the
// event as handled.
class FirstRowsPaintedWatch : public QObject {
public:
    FirstRowsPaintedWatch(tabulon::DataGrid& grid, const Clock& clock) : grid_(grid), clock_(clock)
    {
        grid_.viewport()->installEventFilter(this);
    }
    ~FirstRowsPaintedWatch() override { grid_.viewport()->removeEventFilter(this); }

    bool seen() const { return seen_; }
    Timing at() const { return at_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (seen_ || event->type() != QEvent::Paint || watched != grid_.viewport() ||
            grid_.rowSetModel().dataRowCount() == 0)
            return false;
        struct Access : QAbstractScrollArea {
            using QAbstractScrollArea::viewportEvent;
        };
        QAbstractScrollArea& area = grid_;
        (area.*(&Access::viewportEvent))(event);
        at_ = clock_.elapsed();
        seen_ = true;
        return true;
    }

private:
    tabulon::DataGrid& grid_;
    const Clock& clock_;
    bool seen_ = false;
    Timing at_;
};

// "First rows painted after Next >": the time from the start of the open until the grid's
// viewport has painted its first rows of data. The open may already have let that paint happen
// (a grid that shows rows while the rest is still read); else the events are run until it comes.
Timing measureFirstRowsPainted(const FirstRowsPaintedWatch& watch, tabulon::Form3& form)
{
    QElapsedTimer patience;
    patience.start();
    while (!watch.seen() && patience.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!watch.seen())
            form.DataGrid1->viewport()->update();
    }
    return watch.at();
}

// "Whole table read": the time from the start of the open until the row set holds every row of
// the table and the grid, scrolled to the last row, has painted it. The grid shows the first
// rows while the rest is still read between the window's events: those events are run here
// until the last row has come, as they would run under a person's eyes.
Timing measureWholeTableRead(tabulon::Form3& form, const Clock& clock)
{
    tabulon::DataGrid& grid = *form.DataGrid1;
    while (grid.rowSet() && grid.rowSet()->isReading())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    const tabulon::RowSetModel& model = grid.rowSetModel();
    const int last = int(model.dataRowCount()) - 1;
    grid.scrollTo(model.index(std::max(last, 0), 0), QAbstractItemView::PositionAtBottom);
    QCoreApplication::processEvents();
    form.repaint();
    return clock.elapsed();
}

} // namespace

OpenTiming openAsNext(tabulon::Form3& form, tabulon::AppContext& ctx,
                      const tabulon::ConnectionSpec& server)
{
    OpenTiming t;
    Clock clock;
    FirstRowsPaintedWatch watch(*form.DataGrid1, clock);
    tabulon::Handler h(ctx, tabulon::loc::Form2_Next);
    form.openTableConnection(h, server);
    form.readOpenedTable(h);
    t.firstPainted = measureFirstRowsPainted(watch, form);
    t.painted = watch.seen();
    t.wholeRead = measureWholeTableRead(form, clock);
    t.rows = form.DataGrid1->rowSetModel().dataRowCount();
    t.failures = h.failures();
    return t;
}

} // namespace bench
