#pragma once

// The benchmark's figures, the ratios against the targets, and their Markdown form (printed
// and written to bench/RESULTS.md).

#include "BenchSupport.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bench {

// One measured size on one engine: every figure by its key, as the measuring process reported
// it. Times end in _s (wall clock, the best repetition) with _cpu beside them (processor time);
// memory and file sizes in bytes:
//   floor (the best bare fetch), floor_default (the bare fetch with the program's own binding),
//   rowset, first (first rows painted), open (whole table read), txt, xml, csv, txtnull,
//   xmlnull, csvnull, xmlwrite, sqlite3, xlsx, xlsxlib, generate (times); floor_peak_added,
//   rss_added, rss_peak_added, rowset_bytes, text_bytes, *_bytes of each file; edit_ms,
//   edit_ms_max, edit_jump_ms, edit_type_ms, edit_enter_ms, edit_leave_ms, edit_floor_ms;
//   errors (message boxes shown). Words: floor_settings (the best bare fetch's), floor_tried.
struct SizeFigures {
    std::int64_t rows = 0;
    std::map<std::string, double> v;
    std::map<std::string, std::string> text;
    bool has(const std::string& key) const { return v.count(key) > 0; }
    double get(const std::string& key) const
    {
        const auto it = v.find(key);
        return it == v.end() ? 0.0 : it->second;
    }
};

// One driver and engine, its sizes ascending.
struct EngineFigures {
    std::string name; // short, for the targets table's heading
    std::string title;
    std::vector<SizeFigures> sizes;
};

struct Run {
    Machine machine;
    std::string date;
    std::string command;
    std::string versions;              // SQLite, drivers, Qt
    std::string loadBefore, loadAfter; // load averages (1, 5, 15 minutes)
    int reps = 0;
    double totalSeconds = 0;
    std::vector<EngineFigures> engines; // SQLite first, then the T-SQL engine when measured
    SizeFigures huge;                   // the very large SQLite table (rows 0: not measured)
    // catalogue_s, catalogue_refill_s, catalogue_items, catalogue_tables, refill_<tables>_s
    std::map<std::string, double> catalogue;
    std::vector<std::string> notes; // problems met while measuring
};

// The figures tables, the targets table and the run's particulars, as Markdown.
std::string renderMarkdown(const Run& run);

// Writes the rendering into `path` between the markers <!-- bench:begin --> and
// <!-- bench:end -->, keeping whatever the file holds outside them (the written analysis).
void writeResults(const std::string& path, const std::string& markdown);

} // namespace bench
