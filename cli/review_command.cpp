// -review writes the review page of a record or a line of records (formats/review_page.h): the
// traces from -tmin to -tmax in 16 bits with a scale per trace, the picks (the picker's, or a
// CSV's), each trace's onset candidates, and the CSV fields and SGT positions the page saves
// the picks with. Every record is read and picked before the page is opened for writing.
#include <cctype>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/first_breaks.h"
#include "analysis/in_order_pool.h"
#include "cli/command_frame.h"
#include "cli/commands.h"
#include "cli/listed_input.h"
#include "cli/record_lists.h"
#include "formats/pick_file.h"
#include "formats/review_page.h"
#include "ops/sample_time.h"
#include "seg2/notices.h"
#include "seg2/seg2record.h"

namespace {

// Handed to pool_threads to size the reading pool, and as it stands to review_line through
// span.threads.
constexpr unsigned review_threads = 8;

// Letter case does not count: page.HTML passes as page.html does, because each character of the
// path is lowered before the comparison.
bool ends_with_html(const std::string& path) {
    const std::string ending = ".html";
    // Without this check a path shorter than five characters would make path.size() -
    // ending.size() wrap round and index outside the string.
    if (path.size() < ending.size()) return false;
    for (std::size_t i = 0; i < ending.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(path[path.size() - ending.size() + i])) != ending[i]) return false;
    return true;
}

std::string seconds_text(double value) {
    char text[64];
    // Negative zero compares equal to 0.0 and is replaced by it, so the text is "0" and not "-0".
    std::snprintf(text, sizeof text, "%.6g", value == 0.0 ? 0.0 : value);
    return text;
}

// Filled by run_review before the pool starts, then read by reference in every read_shot call, so
// it must not change while records are being read.
struct Review_Settings {
    bool automatic = true;
    std::string picks_file;
    // Null while automatic is true. Otherwise it points at the Pick_File held by run_review, which
    // has to outlive the pool.
    const Pick_File* picks = nullptr;
    Review_Span span;
    Delay_Reading delay = Delay_Reading::rule;
};

// One record read and picked, or what refuses it, with what is to be told about it.
struct Read_Shot {
    Review_Record record;
    std::string told;
    // Null for a record that was read and picked. When it is set, record was not filled, but told
    // may still hold notices worth showing.
    std::exception_ptr error;
};

// Does the work for one record on a pool thread. Nothing thrown while reading or picking leaves
// the function: it travels in the result, so the caller can show the notices first and report the
// failure at the record's turn. `alone` is true for a record given by -infile, whose messages then
// need no record name.
Read_Shot read_shot(const Listed_Record& listed, const Review_Settings& settings, bool alone) {
    Read_Shot out;
    std::ostringstream told;
    try {
        // The capture ends with the outer try block, before told.str() is taken below, and it is
        // declared after told so that the stream outlives it.
        Notice_Capture capture(told);
        const std::string& name = listed.as_given;
        try {
            // review_record receives this shared pointer, so the record can outlive this call if
            // the result holds on to it.
            const auto kept = std::make_shared<seg2record>();
            seg2record& record = *kept;
            std::vector<std::string> warnings;
            Listed_Input input(listed, true);
            input.read(record, warnings, true);
            for (const std::string& w : warnings) told << w << '\n';
            Pick_Settings pick_settings;
            pick_settings.delay = settings.delay;
            // Made ahead of the choice below, so a record that cannot be picked is refused even
            // when the picks come from a CSV.
            check_pickable(record, pick_settings, name);
            Record_Picks picks;
            if (settings.automatic) {
                try {
                    picks = pick_first_breaks(record, pick_settings);
                } catch (const std::runtime_error& e) {
                    // A std::runtime_error would pass by the handler below, which catches
                    // std::invalid_argument; converting it lets a failed pick gain the record's
                    // name too.
                    throw std::invalid_argument(e.what());
                }
                if (!picks.used_positions && !record.traces.empty()) told << no_positions_warning(name) << '\n';
            } else {
                // One entry per trace, so that traces the CSV does not mention still have a place,
                // left at its default.
                picks.traces.resize(record.traces.size());
                const Pick_Set& set = picks_for_record(*settings.picks, settings.picks_file, name);
                for (const Pick_Line& line : set.lines) {
                    // Trace numbers in the CSV start at 1: line.trace 3 fills picks.traces[2], and
                    // in a record of 24 traces a line for trace 0 or 25 is skipped without a
                    // message. Of two picked lines for one trace the later wins; an unpicked line
                    // does not clear an earlier pick.
                    if (line.trace < 1 || line.trace > record.traces.size() || !line.picked) continue;
                    Trace_Pick& p = picks.traces[line.trace - 1];
                    p.picked = true;
                    p.time = line.time;
                    p.quality = line.quality;
                }
            }
            out.record = review_record(kept, name, picks, settings.delay);
        } catch (const std::invalid_argument& e) {
            if (!alone) throw std::invalid_argument(std::string(e.what()) + "\nIn the record " + name + ".");
            throw;
        }
    } catch (...) {
        out.error = std::current_exception();
    }
    out.told = told.str();
    return out;
}

// False means a bad command line with the message already written. An absent option is no error:
// the result is true, with has false and value untouched.
bool time_option(const Command_Line& cl, const char* option, bool& has, double& value) {
    const int i = find_option(option, cl.argc, cl.argv);
    has = i != 0;
    if (!has) return true;
    if (i + 1 >= cl.argc) {
        std::cerr << "The option " << option << " of -review needs a value after it.\n";
        return false;
    }
    if (!read_decimal_number(cl.argv[i + 1], value)) {
        std::cerr << "The " << option << " value \"" << cl.argv[i + 1] << "\" of -review is not a number of seconds.\n";
        return false;
    }
    return true;
}

}  // namespace

int run_review(const Command_Line& cl, int k) {
    const char* command = cl.argv[k];
    const char* input = nullptr;
    const char* list = nullptr;
    if (!infile_or_list_option(cl, k, input, list)) return exit_usage;
    const char* output = required_option(cl, "-outfile");
    if (!output) return exit_usage;
    if (!ends_with_html(output)) {
        std::cerr << "The review page " << output << " must end in .html.\n";
        return exit_usage;
    }
    Review_Settings settings;
    if (const int i = find_option("-picks", cl.argc, cl.argv)) {
        if (i + 1 >= cl.argc) {
            std::cerr << "The option -picks of -review needs a value after it: auto or a CSV of picks.\n";
            return exit_usage;
        }
        // The word auto is taken in either case, so a CSV with exactly that name has to be given
        // with a folder, as in ./auto.
        settings.automatic = equals_ignoring_case(cl.argv[i + 1], "auto");
        if (!settings.automatic) settings.picks_file = cl.argv[i + 1];
    }
    Review_Span& span = settings.span;
    if (!time_option(cl, "-tmin", span.has_tmin, span.tmin)) return exit_usage;
    if (!time_option(cl, "-tmax", span.has_tmax, span.tmax)) return exit_usage;
    // Written as a negated "greater than" so that equal times are refused too: -tmin 0.05 with
    // -tmax 0.05 fails. Without -tmin, -tmax must be above 0.
    if (span.has_tmax && !(span.tmax > (span.has_tmin ? span.tmin : 0.0))) {
        std::cerr << "The -tmax value \"" << cl.argv[find_option("-tmax", cl.argc, cl.argv) + 1]
                  << "\" of -review is not above its -tmin (" << seconds_text(span.tmin) << " s).\n";
        return exit_usage;
    }
    if (!delay_option(cl, settings.delay)) return exit_usage;

    std::vector<Listed_Record> records;
    std::vector<std::string> other_inputs;
    if (!settings.picks_file.empty()) other_inputs.push_back(settings.picks_file);
    if (!records_to_read(command, input, list, output, other_inputs, records)) return exit_failed;

    // Declared outside the guarded call because settings.picks points into it until the last
    // record has been picked.
    std::optional<Pick_File> pick_file;
    if (!settings.picks_file.empty()) {
        Input_File file(settings.picks_file, "the picks file");
        if (!file.check_open()) return exit_failed;
        const int status = guarded([&] {
            pick_file = read_pick_file(file.stream(), settings.picks_file);
            return exit_ok;
        });
        if (status != exit_ok) return status;
        settings.picks = &*pick_file;
    }

    // The records are read and picked on a pool of threads, taken in list order; what is told
    // about each comes in its turn, and one that cannot be read refuses the run.
    std::vector<Review_Record> shots;
    const unsigned threads = pool_threads(review_threads);
    const int status = guarded([&] {
        run_in_order<Read_Shot>(
            records.size(), threads, 2 * threads,
            [&](std::size_t i) { return read_shot(records[i], settings, input != nullptr); },
            [&](std::size_t, Read_Shot& r) {
                // The notices go out before the rethrow, so a refused record still shows what was
                // noticed about it. No lock guards shots, so this callback relies on being run for
                // one record at a time.
                std::cerr << r.told;
                if (r.error) std::rethrow_exception(r.error);
                shots.push_back(std::move(r.record));
            });
        return exit_ok;
    });
    if (status != exit_ok) return status;

    Review_Line line;
    line.picks_from = settings.automatic ? "auto" : settings.picks_file;
    span.threads = review_threads;
    // On false the message below takes its times from line, not span, so review_line has to set
    // them in that case too.
    if (!review_line(shots, span, line)) {
        std::cerr << "The records of " << (input ? input : list) << " hold no samples from "
                  << seconds_text(line.tmin) << " to " << seconds_text(line.tmax) << " s; nothing to review.\n";
        return exit_failed;
    }
    // Opened only now, so that no earlier refusal touches an existing page.
    Atomic_Output out;
    if (!open_output(out, output)) return exit_failed;
    write_review_page(out.stream(), line);
    return commit_output(out, output) ? exit_ok : exit_failed;
}
