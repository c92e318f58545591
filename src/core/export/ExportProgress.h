#pragma once

#include <QString>
#include <QtGlobal>

namespace tabulon {

// How a writer reports its progress between blocks of rows, and learns that the person has
// cancelled.
class ExportProgress {
public:
    virtual ~ExportProgress() = default;
    // `rowsDone` rows are finished. Returns false when the export is to stop (cancelled).
    virtual bool advance(qsizetype rowsDone) = 0;
    // All rows are done; what is left (writing the file) cannot be cancelled. `mayTakeLong`
    // says the rest may take as long as the rows did (a workbook being compressed).
    virtual void finishing(const QString& /*what*/, bool /*mayTakeLong*/ = false) {}
};

} // namespace tabulon
