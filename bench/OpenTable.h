#pragma once

// The editor's opening of a table as the chooser's "Next >" does it, and its two figures:
// the first rows painted, and the whole table read. Each figure is taken in one function below,
// the only places that know how the grid and the row set tell that they are there.

#include "BenchSupport.h"

#include "connection/ConnectionSpec.h"

#include <cstdint>

namespace tabulon {
struct AppContext;
class Form3;
} // namespace tabulon

namespace bench {

struct OpenTiming {
    Timing firstPainted;  // from the start of the open to the first paint that shows data rows
    Timing wholeRead;     // from the start of the open to every row read, the last one painted
    bool painted = false; // a paint with data rows was seen at all
    std::int64_t rows = 0;
    int failures = 0; // steps of the open that reported an error
};

// Opens ctx.currentTable in `form` (which is shown) from `server`: Form3::openTableConnection
// and Form3::readOpenedTable, the two halves "Next >" runs; then waits for both figures.
OpenTiming openAsNext(tabulon::Form3& form, tabulon::AppContext& ctx,
                      const tabulon::ConnectionSpec& server);

} // namespace bench
