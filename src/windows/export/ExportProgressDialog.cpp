/*
 * Reports an export's progress in a modal QProgressDialog that is created only when it is first
 * needed. For the first kShowAfterMs milliseconds after construction, advance() returns true
 * without showing anything. After that, advance() or finishing() calls show(), and advance()
 * updates the bar and runs the event loop at most once per kEventIntervalMs. A cancel seen through
 * the dialog is latched in cancelled_, and every later advance() returns false. Row counts are
 * divided by scale_ so that they fit the dialog's int range.
 */
#include "ExportProgressDialog.h"

#include <QApplication>
#include <QProgressDialog>
#include <limits>

namespace tabulon {

namespace {
// How often the event loop runs while the dialog is up.
constexpr qint64 kEventIntervalMs = 40;
} // namespace

DialogProgress::DialogProgress(QString title, QString label, qsizetype rowCount, bool cancellable,
                               QWidget* parent)
    : title_(std::move(title)), label_(std::move(label)), rows_(rowCount),
      cancellable_(cancellable), parent_(parent)
{
    // Doubles scale_ until rows_ / scale_ is at most half of int's maximum. For example,
    // 5,000,000,000 rows gives 2.5e9, then 1.25e9, then 625e6, so scale_ ends at 8.
    while (rows_ / scale_ > std::numeric_limits<int>::max() / 2)
        scale_ *= 2;
    // advance() and finishing() measure the delay and the event interval from this start.
    started_.start();
}

DialogProgress::~DialogProgress()
{
    if (dialog_)
        dialog_->close();
}

void DialogProgress::show()
{
    // The maximum uses the same scale_ that advance() divides rowsDone by. With no parent, the
    // dialog hangs off whichever window is active.
    dialog_ =
        std::make_unique<QProgressDialog>(label_, QObject::tr("Cancel"), 0, int(rows_ / scale_),
                                          parent_ ? parent_ : QApplication::activeWindow());
    dialog_->setWindowTitle(title_);
    if (!cancellable_)
        dialog_->setCancelButton(nullptr);
    dialog_->setWindowModality(Qt::ApplicationModal);
    // Turning off auto reset and auto close keeps the dialog showing when the value reaches the
    // maximum, which finishing() sets on purpose.
    dialog_->setAutoReset(false);
    dialog_->setAutoClose(false);
    // The show delay is handled by kShowAfterMs, so the dialog itself must not wait again.
    dialog_->setMinimumDuration(0);
    dialog_->setMinimumWidth(360);
    dialog_->show();
    // Runs the event loop once so the dialog paints before the caller's next block of rows.
    QCoreApplication::processEvents();
}

bool DialogProgress::advance(qsizetype rowsDone)
{
    if (cancelled_)
        return false;
    const qint64 now = started_.elapsed();
    if (!dialog_) {
        if (now < kShowAfterMs)
            return true;
        show();
    }
    // With calls every 10 ms, only about every fourth call moves the bar and runs events.
    // wasCanceled() below can only change after events have run.
    if (now - lastEvents_ >= kEventIntervalMs) {
        lastEvents_ = now;
        dialog_->setValue(int(rowsDone / scale_));
        QCoreApplication::processEvents();
    }
    if (dialog_->wasCanceled())
        cancelled_ = true;
    return !cancelled_;
}

void DialogProgress::finishing(const QString& what, bool mayTakeLong)
{
    if (!dialog_) {
        // Shows a late dialog only for a long final step that starts at least 250 ms in. A quick
        // export stays silent.
        if (!mayTakeLong || started_.elapsed() < kShowAfterMs / 2)
            return;
        show();
    }
    // Once the final step begins, the Cancel button is removed, so it cannot be cancelled.
    dialog_->setCancelButton(nullptr);
    dialog_->setLabelText(what);
    dialog_->setValue(dialog_->maximum());
    QCoreApplication::processEvents();
}

} // namespace tabulon
