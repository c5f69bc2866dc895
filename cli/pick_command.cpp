// -pick_first_breaks: the first break of every trace of one record (-infile) or of the records
// of a list (-list), written as CSV (standard output without -outfile), SGT or JSON. Every
// record is read and picked before the output is opened: a record that cannot be read, or has
// no sample interval, refuses the whole run and nothing is written. The records of a list are
// picked on a few threads at once; the output is the same as one thread's.
#include <sys/stat.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "analysis/first_breaks.h"
#include "analysis/in_order_pool.h"
#include "analysis/line_picks.h"
#include "cli/command_frame.h"
#include "cli/commands.h"
#include "files/checked_open.h"
#include "cli/record_lists.h"
#include "formats/picks_writer.h"
#include "ops/sample_time.h"
#include "seg2/byte_reader.h"
#include "seg2/lenient_reading.h"
#include "seg2/notices.h"
#include "seg2/seg2record.h"

namespace {

// The two numbers after a range option, e.g. -velocity 100 8000. False (with the message) when
// they are missing or not decimal numbers.
bool range_option(const Command_Line& cl, const char* option, const char* what, bool& given, double& a, double& b) {
    const int i = find_option(option, cl.argc, cl.argv);
    given = i != 0;
    if (!given) return true;
    if (i + 2 >= cl.argc) {
        std::cerr << "The option " << option << " needs two numbers, " << what << ".\n";
        return false;
    }
    for (int k = 1; k <= 2; ++k) {
        double& v = k == 1 ? a : b;
        if (!read_decimal_number(cl.argv[i + k], v)) {
            std::cerr << "The value \"" << cl.argv[i + k] << "\" of " << option << " is not a decimal number.\n";
            return false;
        }
    }
    return true;
}

// The ending of a path's last component, from its last dot ("" for none).
std::string ending_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot);
}

// The threads that pick the records of a list, at most (one per core up to this): each holds
// one record and the picker's working arrays at a time.
constexpr unsigned picking_threads = 8;

// The picker's working arrays (a record's traces as doubles and their running sums, about six
// times the record) are taken afresh for every record; the allocator grows each thread's heap
// by this much at a time rather than by a few pages, so that the threads do not queue on the
// address space's lock to grow it hundreds of times per record, nor give the memory back
// between records. Untouched, the room costs no memory.
constexpr int heap_step = 64 << 20;

// What picking one record gives: its picks, what is to be told about it on standard error
// (the record model's notices and the warnings, in the order they came), or the refusal.
struct Record_Outcome {
    Picked_Record picked;
    std::string told;
    std::exception_ptr error;
    bool has_source_estimate = false;  // where the arrivals put the source (x)
    double source_estimate = 0.0;
};

// Reads a listed record whole (headers, then every trace's samples).
void read_listed(const Listed_Record& listed, seg2record& record, std::ostream& told, const Pick_Settings& settings) {
    Input_File file(listed.path);
    if (!file.is_open()) throw std::invalid_argument(file.error());
    Byte_Reader reader(file.stream());
    Lenient_Reader lenient(reader);
    lenient.read_headers(record);
    if (lenient.was_mended()) told << mended_warning(listed.as_given, lenient.mended()) << '\n';
    check_pickable(record, settings, listed.as_given);
    for (std::size_t i = 0; i < record.traces.size(); ++i) {
        Trace_Block buffers;
        record.load_samples(lenient.samples(), i, record.trace_pointers[i], buffers);
    }
}

// Reads and picks one record; `alone` for the record of -infile, whose refusals do not name it
// as one of a list.
Record_Outcome pick_listed(const Listed_Record& listed, const Pick_Settings& settings, bool alone) {
    Record_Outcome outcome;
    std::ostringstream told;
    try {
        Notice_Capture capture(told);
        const std::string& name = listed.as_given;
        try {
            seg2record record;
            read_listed(listed, record, told, settings);
            const Record_Picks picks = pick_first_breaks(record, settings);
            outcome.has_source_estimate = picks.has_source_estimate;
            outcome.source_estimate = picks.source_estimate;
            if (!picks.used_positions && !record.traces.empty() && picks.warnings.empty())
                told << no_positions_warning(name) << '\n';
            for (const std::string& w : picks.warnings) told << name << ": " << w << '\n';
            outcome.picked = picked_record(name, record, picks);
        } catch (const std::invalid_argument& e) {
            if (!alone) throw std::invalid_argument(std::string(e.what()) + "\nIn the record " + name + ".");
            throw;
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    outcome.told = told.str();
    return outcome;
}

// The order to begin the records in: within each run of `run` records of the list, the largest
// first, then those whose size is not known (not a regular file, or missing), each kind in list
// order.
std::vector<std::size_t> largest_first(const std::vector<Listed_Record>& records, std::size_t run) {
    std::vector<std::pair<long long, std::size_t>> sizes;
    for (std::size_t i = 0; i < records.size(); ++i) {
        struct stat st;
        const bool regular = ::stat(records[i].path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        sizes.emplace_back(regular ? static_cast<long long>(st.st_size) : -1, i);
    }
    for (std::size_t a = 0; a < sizes.size(); a += run) {
        const auto b = sizes.begin() + static_cast<long>(std::min(sizes.size(), a + run));
        std::stable_sort(sizes.begin() + static_cast<long>(a), b,
                         [](const auto& x, const auto& y) { return x.first > y.first; });
    }
    std::vector<std::size_t> order;
    for (const auto& s : sizes) order.push_back(s.second);
    return order;
}

// A picked record as a shot of a line: its source (SOURCE_LOCATION, else where its arrivals put
// it), its receivers and picks.
Line_Shot line_shot(const Record_Outcome& r) {
    Line_Shot shot;
    for (const Pick_Row& row : r.picked.rows) {
        if (!shot.source && row.source[0]) shot.source = *row.source[0];
        shot.receiver.push_back(row.receiver[0]);
        shot.picks.push_back(row.pick);
    }
    if (!shot.source && r.has_source_estimate) shot.source = r.source_estimate;
    return shot;
}

// The records of a list that share receiver positions form a line, picked as a whole: a pick
// that disagrees with its reciprocal pick by more than the error of a pick (2 ms) and lies off
// its own shot's neighbours is picked again near the reciprocal time (the record read again);
// where no clear onset is there, it keeps its time at a lower quality. Then each record's
// reciprocity within its line.
void pick_as_lines(const std::vector<Listed_Record>& records, const Pick_Settings& settings,
                   std::vector<Line_Shot>& shots, std::vector<Picked_Record>& picked) {
    constexpr double pick_error = 0.002;
    const std::vector<std::vector<std::size_t>> lines = lines_of(shots);
    for (const std::vector<std::size_t>& line : lines) {
        if (line.size() < 2) continue;
        std::vector<Line_Repick> repicks = line_outliers(shots, line, pick_error);
        std::stable_sort(repicks.begin(), repicks.end(),
                         [](const Line_Repick& a, const Line_Repick& b) { return a.shot < b.shot; });
        for (std::size_t k = 0; k < repicks.size();) {
            const std::size_t shot = repicks[k].shot;
            seg2record record;
            std::ostringstream ignored;
            Notice_Capture capture(ignored);
            read_listed(records[shot], record, ignored, settings);
            for (; k < repicks.size() && repicks[k].shot == shot; ++k) {
                Trace_Pick& p = shots[shot].picks[repicks[k].trace];
                const Trace_Pick again = pick_near(record, settings, repicks[k].trace, repicks[k].time, pick_error);
                if (again.picked) p = again;
                else p.quality = std::round(500.0 * p.quality) / 1000.0;
                picked[shot].rows[repicks[k].trace].pick = p;
            }
        }
    }
    for (const std::vector<std::size_t>& line : lines)
        for (std::size_t shot : line) {
            picked[shot].in_list = true;
            if (line.size() > 1) picked[shot].reciprocity = reciprocity_of(shots, line, shot);
        }
}

}  // namespace

int run_pick_first_breaks(const Command_Line& cl, int k) {
    const char* command = cl.argv[k];
    const char* input = nullptr;
    const char* list = nullptr;
    if (!infile_or_list_option(cl, k, input, list)) return exit_usage;
    const char* output = nullptr;
    if (find_option("-outfile", cl.argc, cl.argv) != 0 && !(output = required_option(cl, "-outfile")))
        return exit_usage;

    Pick_Settings settings;
    bool given = false;
    if (!range_option(cl, "-velocity", "VMIN and VMAX", given, settings.velocity_min, settings.velocity_max))
        return exit_usage;
    if (given && !(settings.velocity_min > 0.0 && settings.velocity_min < settings.velocity_max)) {
        std::cerr << "The velocities of -velocity must be above 0, VMIN below VMAX.\n";
        return exit_usage;
    }
    if (!range_option(cl, "-window", "TMIN and TMAX in seconds", settings.has_window, settings.window_min,
                      settings.window_max))
        return exit_usage;
    if (settings.has_window && !(settings.window_min < settings.window_max)) {
        std::cerr << "The window of -window must have TMIN below TMAX.\n";
        return exit_usage;
    }
    if (!delay_option(cl, settings.delay)) return exit_usage;
    Picks_Format format = Picks_Format::csv;
    if (output && !ending_of(output).empty() && !picks_format_of(output, format)) {
        std::cerr << "The picks file " << output << " must end in .csv, .sgt or .json.\n";
        return exit_usage;
    }

    // The whole list is read before anything is opened for writing, so that every record it
    // names is protected from the output.
    std::vector<Listed_Record> records;
    if (!records_to_read(command, input, list, output, {}, records)) return exit_failed;

    // The records are read and picked on a pool of threads, each holding one record at a time;
    // their picks and what is told about them (a mended record, one without positions) are
    // taken in list order, and a record that cannot be read refuses the run in its turn.
    // Within runs of a few records the largest are begun first, so that no thread is left with
    // a long one at the end; what is not a regular file (a FIFO) comes last, in list order. The
    // picks are copied when taken: the threads' own memory holds one record's work at a time.
#if defined(__GLIBC__)
    mallopt(M_TOP_PAD, heap_step);
#endif
    std::vector<Picked_Record> picked;
    std::vector<Line_Shot> shots;
    std::vector<std::string> paths;
    for (const Listed_Record& r : records) paths.push_back(r.path);
    const unsigned threads = record_threads(largest_file_size(paths), picking_threads);
    const std::size_t ahead = 8 * threads;
    const std::vector<std::size_t> begin_order = largest_first(records, ahead);
    int status = guarded([&] {
        run_in_order<Record_Outcome>(
            records.size(), threads, ahead,
            [&](std::size_t i) { return pick_listed(records[i], settings, input != nullptr); },
            [&](std::size_t, Record_Outcome& r) {
                std::cerr << r.told;
                if (r.error) std::rethrow_exception(r.error);
                picked.push_back(r.picked);
                if (!input) shots.push_back(line_shot(r));
            },
            begin_order);
        return exit_ok;
    });
    if (status != exit_ok) return status;
    if (!input) {
        status = guarded([&] {
            pick_as_lines(records, settings, shots, picked);
            return exit_ok;
        });
        if (status != exit_ok) return status;
    }

    if (!output) {
        write_picks(std::cout, picked, format);
        return check_report_written() ? exit_ok : exit_failed;
    }
    Atomic_Output out;
    if (!open_output(out, output)) return exit_failed;
    write_picks(out.stream(), picked, format);
    return commit_output(out, output) ? exit_ok : exit_failed;
}
