/*
 * Reports progress while a table is read, as a callable told the row count after each block. The
 * clock starts at construction, and no dialog appears until a call comes after 500 ms. From then
 * on, a call at least 50 ms after the last update runs `beforeRepaint`, relabels the dialog, lets
 * events through and reports whether Cancel was pressed.
 */
#include "ReadProgress.h"

#include <QCoreApplication>

namespace tabulon {

ReadProgress::ReadProgress(QWidget* parent, Label label, std::function<void()> beforeRepaint)
    : parent_(parent), label_(std::move(label)), beforeRepaint_(std::move(beforeRepaint))
{
    clock_.start();
}

bool ReadProgress::operator()(std::size_t rows)
{
    if (!dialog_ && clock_.elapsed() > 500) {
        dialog_.emplace(parent_);
        dialog_->setWindowTitle(QStringLiteral("Tabulon"));
        dialog_->setCancelButtonText(QStringLiteral("Cancel"));
        // A range of 0 to 0 makes Qt show a busy bar, because no total is known.
        dialog_->setRange(0, 0);
        dialog_->setMinimumDuration(0);
        dialog_->setWindowModality(Qt::ApplicationModal);
        dialog_->setLabelText(label_(rows));
        dialog_->adjustSize();
        dialog_->move(parent_->frameGeometry().center() - dialog_->rect().center());
        dialog_->show();
    }
    // Repaint and look for Cancel about twenty times a second, not at every block.
    if (dialog_ && clock_.elapsed() - lastUpdate_ >= 50) {
        lastUpdate_ = clock_.elapsed();
        if (beforeRepaint_)
            beforeRepaint_();
        dialog_->setLabelText(label_(rows));
        QCoreApplication::processEvents();
        return !dialog_->wasCanceled();
    }
    // Between updates no events are processed, but a Cancel already seen still ends the reading.
    return !(dialog_ && dialog_->wasCanceled());
}

} // namespace tabulon
