/*
 * Turns a Run of measured figures into Markdown and splices it into a results file. renderMarkdown
 * writes the run's particulars, then a figures table for each engine that has sizes, built from
 * the rows figureLines returns, then the targets table judged at the largest size, then the
 * huge-table and catalogue sections and the notes. Each figure row pairs a cell formatter with an
 * optional numeric value that feeds both the growth column and the growth target. Formatters print
 * "n/a" where a key is absent. writeResults rewrites only the text between the two markers and
 * keeps the rest of the file.
 */
#include "Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace bench {

namespace {

// writeResults looks for these exact strings in the existing file, so changing them makes every
// older results file look as if it had no markers.
const char* const kBegin = "<!-- bench:begin -->";
const char* const kEnd = "<!-- bench:end -->";

// Formats into a 64-byte buffer; snprintf cuts longer output short, so the formats passed here
// stay brief.
std::string printf1(const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Puts a comma before each group of three digits counted from the right: for 1234567 there are 7
// digits, and a comma goes before indexes 1 and 4, giving "1,234,567".
std::string count(std::int64_t n)
{
    std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

// Picks the unit by size: 0.004 → "4.00 ms", 0.25 → "250 ms", 3.456 → "3.46 s".
std::string seconds(double s)
{
    if (s < 0.01)
        return printf1("%.2f ms", s * 1000);
    if (s < 1)
        return printf1("%.0f ms", s * 1000);
    return printf1("%.2f s", s);
}

// 2,500,000 → "2.50 M", 45,300 → "45 k", 812 → "812".
std::string perSecond(double n)
{
    if (n >= 1e6)
        return printf1("%.2f M", n / 1e6);
    if (n >= 1e3)
        return printf1("%.0f k", n / 1e3);
    return printf1("%.0f", n);
}

// Whole megabytes from 10^8 bytes up: 250,000,000 → "250 MB", 12,345,678 → "12.3 MB".
std::string megabytes(double bytes)
{
    return printf1(bytes >= 1e8 ? "%.0f MB" : "%.1f MB", bytes / 1e6);
}
std::string ratio(double r)
{
    return printf1("%.2f", r);
}

// A time with the rows and bytes per second it stands for.
std::string throughput(const SizeFigures& f, const std::string& key, const std::string& bytesKey)
{
    // A zero time prints the time alone, so there is no division by zero. With 1,000,000 rows and
    // s = 2 the result is "2.00 s · 500 k rows/s". An empty bytesKey is normally absent from the
    // map, so only rows/s is added.
    if (!f.has(key))
        return "n/a";
    const double s = f.get(key);
    std::string out = seconds(s);
    if (s > 0) {
        out += " · " + perSecond(double(f.rows) / s) + " rows/s";
        if (f.has(bytesKey))
            out += " · " + printf1("%.0f MB/s", f.get(bytesKey) / s / 1e6);
    }
    return out;
}

// One row of an engine's figures table. cell renders each size's column. When judged is false, the
// row's growth is shown but never marked MISS, and it is not counted by the worst-growth target.
struct Line {
    std::string label;
    std::function<std::string(const SizeFigures&)> cell;
    std::function<double(const SizeFigures&)> value; // for the growth column; null: none
    bool judged = true; // the growth target applies (the program's figures, not the baselines)
};

std::string bytesCell(const SizeFigures& f, const std::string& key)
{
    return f.has(key) ? megabytes(f.get(key)) : std::string("n/a");
}

// The stored value is already in milliseconds, so it is not passed through seconds().
std::string msCell(const SizeFigures& f, const std::string& key)
{
    return f.has(key) ? printf1("%.1f ms", f.get(key)) : std::string("n/a");
}

// Each helper captures its keys by value, so the returned lambdas stay valid after this call.
// renderEngine and renderTargets both call this function. A row added here with a value and judged
// left true therefore shows up in the table and also counts toward the growth target.
std::vector<Line> figureLines()
{
    auto time = [](const std::string& key) {
        return [key](const SizeFigures& f) {
            return f.has(key) ? seconds(f.get(key)) : std::string("n/a");
        };
    };
    // get yields 0 for an absent key, and both growth paths treat a non-positive value as n/a.
    auto value = [](const std::string& key) {
        return [key](const SizeFigures& f) { return f.get(key); };
    };
    // Gives n/a when either key is absent or the divisor is not positive. For example, open_s 3
    // and floor_s 2.5 give "1.20".
    auto quotient = [](const std::string& a, const std::string& b) {
        return [a, b](const SizeFigures& f) {
            return f.has(a) && f.has(b) && f.get(b) > 0 ? ratio(f.get(a) / f.get(b))
                                                        : std::string("n/a");
        };
    };
    auto through = [](const std::string& key, const std::string& bytes) {
        return [key, bytes](const SizeFigures& f) { return throughput(f, key, bytes); };
    };
    auto bytes = [](const std::string& key) {
        return [key](const SizeFigures& f) { return bytesCell(f, key); };
    };
    auto ms = [](const std::string& key) {
        return [key](const SizeFigures& f) { return msCell(f, key); };
    };
    // Row order here is the table's row order. A fourth field left out means judged, which applies
    // to the program's own figures.
    return {
        {"Fetch floor: best bare block fetch of this driver (settings below)",
         through("floor_s", ""), value("floor_s"), false},
        {"Bare block fetch with the program's own binding (WCHAR text, SBIGINT numbers, 1,024 "
         "rows, default cursor)",
         time("floor_default_s"), nullptr, false},
        {"Row set read alone, once (no grid; for locating costs)", time("rowset_s"),
         value("rowset_s"), false},
        {"**First rows painted** after \"Next >\"", time("first_s"), value("first_s")},
        {"**Whole table read**: row set + grid shown, scrolled to the last row",
         through("open_s", ""), value("open_s")},
        {"Whole table read ÷ fetch floor", quotient("open_s", "floor_s"), nullptr},
        {"**Memory** added by the open table (resident)", bytes("rss_added"), value("rss_added")},
        {"Peak resident memory added while opening", bytes("rss_peak_added"), nullptr},
        {"Peak resident memory added by the fetch floor (the driver's own)",
         bytes("floor_peak_added"), nullptr},
        {"Row set's own count of its bytes", bytes("rowset_bytes"), nullptr},
        {"Table text bytes (size of the TXT export)", bytes("text_bytes"), value("text_bytes"),
         false},
        {"Memory ÷ text bytes", quotient("rss_added", "text_bytes"), nullptr},
        {"**Edit** last row until the server has it (median; max)",
         [](const SizeFigures& f) {
             // The median followed by the maximum in parentheses, e.g. "12.3 ms (20.1)"; an absent
             // edit_ms_max prints as 0.
             return f.has("edit_ms") ? printf1("%.1f ms", f.get("edit_ms")) +
                                           printf1(" (%.1f)", f.get("edit_ms_max"))
                                     : std::string("n/a");
         },
         value("edit_ms")},
        {"  of which leaving the row: UPDATE, read-back, commit, repaint", ms("edit_leave_ms"),
         nullptr},
        {"Edit floor: one UPDATE by key + commit, ODBC C API alone (median)", ms("edit_floor_ms"),
         nullptr},
        {"**TXT** export", through("txt_s", "txt_bytes"), value("txt_s")},
        {"**XML** export", through("xml_s", "xml_bytes"), value("xml_s")},
        {"**CSV** export", through("csv_s", "csv_bytes"), value("csv_s")},
        {"Writing the XML's bytes to a new file, the system alone",
         through("xmlwrite_s", "xml_bytes"), nullptr},
        {"TXT / XML / CSV export into /dev/null (the export's own work)",
         [](const SizeFigures& f) {
             // Only txtnull_s decides whether the whole cell is n/a; the XML and CSV times are
             // read through get.
             if (!f.has("txtnull_s"))
                 return std::string("n/a");
             return seconds(f.get("txtnull_s")) + " / " + seconds(f.get("xmlnull_s")) + " / " +
                    seconds(f.get("csvnull_s"));
         },
         nullptr},
        {"`sqlite3 -separator TAB` baseline (the same rows, from the SQLite file)",
         through("sqlite3_s", "sqlite3_bytes"), value("sqlite3_s"), false},
        {"TXT ÷ sqlite3", quotient("txt_s", "sqlite3_s"), nullptr},
        {"XML ÷ sqlite3", quotient("xml_s", "sqlite3_s"), nullptr},
        {"CSV ÷ sqlite3", quotient("csv_s", "sqlite3_s"), nullptr},
        {"**Workbook** (XLS action; MB/s of text)", through("xlsx_s", "text_bytes"),
         value("xlsx_s")},
        {"libxlsxwriter alone, same strings", through("xlsxlib_s", "text_bytes"),
         value("xlsxlib_s"), false},
        {"Workbook ÷ libxlsxwriter alone", quotient("xlsx_s", "xlsxlib_s"), nullptr},
        {"Generating the table (kept out of every figure)", time("generate_s"), nullptr, false},
    };
}

// The highest ratio of the largest size's value to the next size's value that the growth column
// and the growth target accept.
constexpr double kGrowthLimit = 12;
constexpr double kFirstPaintedGrowth = 2; // "not growing with the table"

// The figures of one engine, a column per size and the growth between the two largest.
void renderEngine(std::ostringstream& md, const EngineFigures& engine)
{
    // Sizes are ascending, so back() is the largest size and [size()-2] is the next smaller one.
    // Both the growth column and the Growth target compare exactly these two.
    const auto& sizes = engine.sizes;
    const std::vector<Line> lines = figureLines();
    const bool growth = sizes.size() >= 2;
    // Header example with sizes 100,000 and 1,000,000: "| Figure | 100,000 rows | 1,000,000 rows |
    // 1,000,000 ÷ 100,000 (≤ 12) |".
    md << "#### " << engine.title << "\n\n| Figure |";
    for (const auto& s : sizes)
        md << " " << count(s.rows) << " rows |";
    if (growth)
        md << " " << count(sizes.back().rows) << " ÷ " << count(sizes[sizes.size() - 2].rows)
           << " (≤ " << printf1("%g", kGrowthLimit) << ") |";
    md << "\n|---|";
    // One separator per size plus one for the growth column; this count must match the header's
    // column count, or the Markdown table breaks.
    for (std::size_t i = 0; i < sizes.size() + (growth ? 1 : 0); ++i)
        md << "---|";
    md << "\n";
    for (const Line& line : lines) {
        md << "| " << line.label << " |";
        for (const auto& s : sizes)
            md << " " << line.cell(s) << " |";
        if (growth) {
            // Values 0.5 and 4.8 give "9.6"; 0.5 and 6.5 give "13.0 **MISS**" unless the row is a
            // baseline. A non-positive value on either side gives n/a, and a row without value
            // gets an empty cell.
            const double a = line.value ? line.value(sizes[sizes.size() - 2]) : 0;
            const double b = line.value ? line.value(sizes.back()) : 0;
            if (!line.value)
                md << " |";
            else if (a > 0 && b > 0)
                md << " " << printf1("%.1f", b / a)
                   << (b / a <= kGrowthLimit || !line.judged ? "" : " **MISS**") << " |";
            else
                md << " n/a |";
        }
        md << "\n";
    }
    // floor_settings and floor_tried arrive as text figures, not numbers, so they are printed
    // after the table, one entry per size.
    md << "\nBest bare fetch:";
    for (const auto& s : sizes) {
        const auto it = s.text.find("floor_settings");
        md << " " << count(s.rows)
           << " rows: " << (it == s.text.end() ? std::string("n/a") : it->second) << ";";
    }
    md << " settings tried (best time of each):";
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const auto tried = sizes[i].text.find("floor_tried");
        // When there are several sizes, the largest is described as trying the three best settings
        // of the size below plus the program's own; every other size is described as trying one
        // setting at a time.
        md << (i ? "; at " : " at ") << count(sizes[i].rows) << " rows"
           << (i + 1 == sizes.size() && i > 0
                   ? " (the three best of the size below and the program's own)"
                   : " (one setting at a time)")
           << ": " << (tried == sizes[i].text.end() ? std::string("n/a") : tried->second);
    }
    md << ".\n\n";
}

// A target's cell for one engine: the measured value, its share of the limit, met or missed.
struct Verdict {
    double measured = 0; // 0: not measured
    std::string text;
    // Empty when no processor-time ratio was measured; verdictCell then leaves the cpu part out.
    std::string cpu; // the same ratio in processor time, when there is one
};

// A measured 0.15 against 0.2, with text "150 ms", gives "150 ms (0.75 of the limit) met". A
// measured value of zero or less is n/a, so a missing figure can never count as met.
std::string verdictCell(const Verdict& v, double limit)
{
    if (v.measured <= 0)
        return "n/a";
    std::string cell = v.text + " (" + ratio(v.measured / limit) + " of the limit";
    if (!v.cpu.empty())
        cell += "; cpu " + v.cpu;
    return cell + ") " + (v.measured <= limit ? "met" : "**missed**");
}

void renderTargets(std::ostringstream& md, const Run& run)
{
    // The heading takes its row count from the first engine's largest size, which renderMarkdown
    // checks exists before calling. Other engines with no sizes print n/a per cell.
    md << "### Targets at " << count(run.engines[0].sizes.back().rows) << " rows\n\n"
       << "| Target | Limit |";
    for (const EngineFigures& e : run.engines)
        md << " " << e.name << " |";
    md << "\n|---|---|";
    for (std::size_t i = 0; i < run.engines.size(); ++i)
        md << "---|";
    md << "\n";
    // Returns 0 when a key is absent or the divisor is not positive, which verdictCell turns into
    // n/a.
    auto q = [](const SizeFigures& f, const std::string& a, const std::string& b) {
        return f.has(a) && f.has(b) && f.get(b) > 0 ? f.get(a) / f.get(b) : 0.0;
    };
    auto row = [&](const std::string& name, const std::string& limitText, double limit,
                   const std::function<Verdict(const EngineFigures&)>& verdict) {
        md << "| " << name << " | " << limitText << " |";
        for (const EngineFigures& e : run.engines)
            md << " " << (e.sizes.empty() ? "n/a" : verdictCell(verdict(e), limit)) << " |";
        md << "\n";
    };
    // The wall ratio comes from the _s keys and the processor ratio from the _cpu keys, and only
    // the wall ratio is judged. Example: open_s 3 and floor_s 2.5 give 1.20 ×, which is 0.96 of a
    // 1.25 limit and so met.
    auto both = [&](const std::string& a, const std::string& b) {
        return [=](const EngineFigures& e) {
            const SizeFigures& f = e.sizes.back();
            const double wall = q(f, a + "_s", b + "_s"), cpu = q(f, a + "_cpu", b + "_cpu");
            return Verdict{wall, ratio(wall) + " ×", cpu > 0 ? ratio(cpu) + " ×" : ""};
        };
    };
    // 0, and thus n/a, when there is only one size or the smaller size's value is not positive.
    auto growthOf = [](const EngineFigures& e, const std::string& key) {
        if (e.sizes.size() < 2)
            return 0.0;
        const double a = e.sizes[e.sizes.size() - 2].get(key), b = e.sizes.back().get(key);
        return a > 0 ? b / a : 0.0;
    };
    row("First rows painted after \"Next >\" ≤ 0.2 s", "0.2 s", 0.2, [](const EngineFigures& e) {
        // get yields 0 for an absent first_s, so that cell reads n/a rather than met.
        const double s = e.sizes.back().get("first_s");
        return Verdict{s, seconds(s), ""};
    });
    row("First rows painted, not growing with the table (largest ÷ next size)",
        printf1("%g", kFirstPaintedGrowth), kFirstPaintedGrowth, [&](const EngineFigures& e) {
            const double g = growthOf(e, "first_s");
            return Verdict{g, printf1("%.1f ×", g), ""};
        });
    row("Whole table read ≤ 1.25 × best bare fetch", "1.25", 1.25, both("open", "floor"));
    row("Memory ≤ 1.5 × TXT bytes", "1.5", 1.5, [&](const EngineFigures& e) {
        const double r = q(e.sizes.back(), "rss_added", "text_bytes");
        return Verdict{r, ratio(r) + " ×", ""};
    });
    row("Edit of the last row ≤ 50 ms", "50 ms", 50, [](const EngineFigures& e) {
        const double ms = e.sizes.back().get("edit_ms");
        return Verdict{ms, printf1("%.1f ms", ms), ""};
    });
    row("TXT ≤ 0.5 × sqlite3", "0.5", 0.5, both("txt", "sqlite3"));
    row("XML ≤ 0.5 × sqlite3", "0.5", 0.5, both("xml", "sqlite3"));
    row("CSV ≤ 0.5 × sqlite3", "0.5", 0.5, both("csv", "sqlite3"));
    row("Workbook ≤ 1.5 × libxlsxwriter alone", "1.5", 1.5, both("xlsx", "xlsxlib"));
    // Uses the same rows and the same two sizes as renderEngine's growth column, and names the
    // line with the largest ratio. If no row qualifies, worst stays 0 and the cell is n/a.
    row("Growth ≤ 12 × for every figure of the program (worst named)", "12", kGrowthLimit,
        [&](const EngineFigures& e) {
            std::string worstName;
            double worst = 0;
            for (const Line& line : figureLines()) {
                if (!line.value || !line.judged || e.sizes.size() < 2)
                    continue;
                const double a = line.value(e.sizes[e.sizes.size() - 2]);
                const double b = line.value(e.sizes.back());
                if (a > 0 && b > 0 && b / a > worst) {
                    worst = b / a;
                    worstName = line.label;
                }
            }
            return Verdict{worst, printf1("%.1f ×", worst) + " (" + worstName + ")", ""};
        });
}

void renderCatalogue(std::ostringstream& md, const Run& run)
{
    // Absent catalogue keys read as 0, which the row helper shows as n/a.
    const auto get = [&](const std::string& k) {
        return run.catalogue.count(k) ? run.catalogue.at(k) : 0.0;
    };
    const double tables = get("catalogue_tables");
    // Every catalogue row is judged against a fixed limit of 1 second.
    auto line = [&](const std::string& name, double measured, const std::string& text) {
        md << "| " << name << " | 1 s | " << text << " | " << ratio(measured) << " | "
           << (measured <= 0   ? "n/a"
               : measured <= 1 ? "met"
                               : "**missed**")
           << " |\n";
    };
    md << "\n| Target (SQLite) | Limit | Measured | Measured ÷ limit | |\n|---|---|---|---|---|\n";
    line("Catalogue of " + count(std::int64_t(tables)) +
             " tables ≤ 1 s (chooser filled, then shown)",
         get("catalogue_s"), seconds(get("catalogue_s")));
    if (run.catalogue.count("catalogue_refill_s")) {
        line("Catalogue of " + count(std::int64_t(tables)) +
                 " tables refilled while the chooser shows (after Create New Table) ≤ 1 s",
             get("catalogue_refill_s"), seconds(get("catalogue_refill_s")));
    } else {
        // Not measured on the full catalogue: carried over from the smaller one, at worst
        // quadratic.
        for (const auto& [key, value] : run.catalogue) {
            // Keys look like "refill_500_s"; substr(7) skips "refill_" and stoi stops at the "_".
            // Example: 500 tables took 0.1 s and the catalogue has 5,000, so the projection is 0.1
            // × 10 × 10 = 10 s, which is missed.
            if (key.rfind("refill_", 0) != 0 || tables <= 0)
                continue;
            const int n = std::stoi(key.substr(7));
            const double projected = value * (tables / double(n)) * (tables / double(n));
            line("Catalogue refilled while the chooser shows: " + count(n) + " tables took " +
                     seconds(value) + "; " + count(std::int64_t(tables)) +
                     " tables not measured, projected as the square",
                 projected, "≈ " + seconds(projected));
        }
    }
    // catalogue_items is the number of tables the chooser listed; it is set against
    // catalogue_tables so that a short listing shows up.
    md << "\nCatalogue: " << count(std::int64_t(get("catalogue_items"))) << " of "
       << count(std::int64_t(tables)) << " tables listed";
    for (const auto& [key, value] : run.catalogue)
        if (key.rfind("refill_", 0) == 0)
            md << "; " << count(std::stoi(key.substr(7))) << " tables refilled while shown in "
               << seconds(value);
    md << ".\n";
}

void renderHuge(std::ostringstream& md, const SizeFigures& f)
{
    // The memory ratio is computed only when text_bytes is positive; otherwise the cell is n/a and
    // the target is marked missed.
    const double memory = f.get("rss_added"), text = f.get("text_bytes");
    // The grid row count is met only when it equals the generated rows exactly and an open_s time
    // was recorded.
    md << "\n### " << count(f.rows) << " rows on SQLite, opened and scrolled to its end\n\n"
       << "| Figure | Measured | Target |\n|---|---|---|\n"
       << "| Opened: rows in the grid | " << count(std::int64_t(f.get("grid_rows"))) << " | "
       << (f.get("grid_rows") == double(f.rows) && f.has("open_s") ? "met" : "**missed**") << " |\n"
       << "| First rows painted after \"Next >\" | " << seconds(f.get("first_s")) << " | "
       << (f.get("first_s") <= 0.2 ? "≤ 0.2 s met" : "≤ 0.2 s **missed**") << " |\n"
       << "| Whole table read, scrolled to the last row and painted | "
       << throughput(f, "open_s", "") << " | |\n"
       << "| Memory added (resident); peak while opening | " << bytesCell(f, "rss_added") << "; "
       << bytesCell(f, "rss_peak_added") << " | |\n"
       << "| Memory ÷ TXT bytes (" << bytesCell(f, "text_bytes") << ") | "
       << (text > 0 ? ratio(memory / text) : std::string("n/a")) << " | "
       << (text > 0 && memory / text <= 1.5 ? "≤ 1.5 met" : "≤ 1.5 **missed**") << " |\n"
       << "| Generating the table (sqlite3, kept out of the figures) | "
       << seconds(f.get("generate_s")) << " | |\n";
}

} // namespace

std::string renderMarkdown(const Run& run)
{
    std::ostringstream md;
    // The repetition counts are printed from reps (at the largest size) and reps + 2 (below it);
    // the other counts in this sentence are fixed text.
    md << "Measured " << run.date << " on " << run.machine.cpus << " CPUs (" << run.machine.cpuModel
       << "), " << printf1("%.1f GB", double(run.machine.memoryBytes) / 1e9) << " memory, "
       << run.machine.kernel << "; load average " << run.loadBefore << " at the start, "
       << run.loadAfter << " at the end.\n"
       << run.versions << "\n\n"
       << "Command: `" << run.command << "` (" << run.reps
       << " repetitions per figure at the largest size and " << run.reps + 2
       << " below it, two more for the file exports and one fewer for the workbook, measured in "
          "turns "
       << "with their baselines, the best kept; the row set alone once; the edit is the median of "
       << "5; whole run " << printf1("%.0f s", run.totalSeconds) << ").\n\n";
    // Engines without any size get no table at all, not even an empty one.
    for (const EngineFigures& e : run.engines)
        if (!e.sizes.empty())
            renderEngine(md, e);
    md << "MB = 10^6 bytes. Export MB/s count the bytes of the file written (the workbook: the "
          "table's text bytes, since the file is compressed). The growth limit is held against "
          "the program's figures; the floors, the row set read alone and the baselines are shown "
          "beside them for comparison. The T-SQL half's exports are held against the same "
          "sqlite3 baseline of the same rows (read from the SQLite file).\n\n";
    // renderTargets reads run.engines[0].sizes.back(), so it runs only when the first engine has
    // at least one size.
    if (!run.engines.empty() && !run.engines[0].sizes.empty())
        renderTargets(md, run);
    if (run.huge.rows > 0)
        renderHuge(md, run.huge);
    if (!run.catalogue.empty())
        renderCatalogue(md, run);
    if (!run.notes.empty()) {
        md << "\nProblems met while measuring:\n\n";
        for (const std::string& n : run.notes)
            md << "- " << n << "\n";
    }
    return md.str();
}

void writeResults(const std::string& path, const std::string& markdown)
{
    // The default header is used when the file is missing, unreadable, or has no usable markers.
    std::string before =
        "# Big-table benchmark results\n\nWritten by `tabulon-bench`; the text between the "
        "markers is replaced by each run, the rest is kept.\n\n";
    std::string after = "\n";
    {
        std::ifstream in(path);
        if (in) {
            std::stringstream ss;
            ss << in.rdbuf();
            const std::string old = ss.str();
            // Both markers must be present, with the end after the begin. The header before the
            // begin marker and everything after the end marker are kept exactly. A file without
            // them is kept whole below the new block instead, so nothing is lost.
            const auto b = old.find(kBegin), e = old.find(kEnd);
            if (b != std::string::npos && e != std::string::npos && e > b) {
                before = old.substr(0, b);
                after = old.substr(e + std::string(kEnd).size());
            } else if (!old.empty()) {
                after = "\n" + old; // keep what was there, below the new figures
            }
        }
    }
    // The file is truncated and rewritten in one go; the stream is checked only after writing, and
    // a failure throws runtime_error naming the path.
    std::ofstream out(path, std::ios::trunc);
    out << before << kBegin << "\n" << markdown << kEnd << after;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

} // namespace bench
