#pragma once

// How far the reading of a big table has come, in a box that shows only when the reading takes
// long, and that can be cancelled.

#include <QElapsedTimer>
#include <QProgressDialog>
#include <QString>
#include <cstddef>
#include <functional>
#include <optional>

namespace tabulon {

class ReadProgress {
public:
    // `label` says what is read, given the rows read so far. `beforeRepaint` runs each time the
    // box is brought up to date, before the window's events are let through.
    using Label = std::function<QString(std::size_t rows)>;
    ReadProgress(QWidget* parent, Label label, std::function<void()> beforeRepaint = {});

    // Told after each block; false once the person has cancelled.
    bool operator()(std::size_t rows);

private:
    QWidget* parent_;
    Label label_;
    std::function<void()> beforeRepaint_;
    QElapsedTimer clock_;
    qint64 lastUpdate_ = 0;
    std::optional<QProgressDialog> dialog_;
};

} // namespace tabulon
