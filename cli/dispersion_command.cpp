// -dispersion: the dispersion image of a shot (-infile) or the average image of the shots of a
// list (-list), with its fundamental-mode curve, as a picture, a CSV of the curve or a JSON of
// both, by the output's ending. Every record is read and its image made before the output is
// opened: a record that cannot be used refuses the whole run and nothing is written. The
// records of a list are worked on all cores at once; the output is the same as one thread's.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "analysis/dispersion.h"
#include "analysis/dispersion_record.h"
#include "analysis/in_order_pool.h"
#include "cli/command_frame.h"
#include "cli/commands.h"
#include "cli/listed_input.h"
#include "cli/picture_library.h"
#include "cli/record_lists.h"
#include "formats/dispersion_writer.h"
#include "plot/dispersion_picture.h"
#include "plot/plot_input.h"
#include "seg2/seg2record.h"

namespace {

const char command_word[] = "-dispersion";

// The numbers after an option: `count` decimal numbers, e.g. -frequency 3 100. False (with the
// message) when they are missing or not decimal numbers.
bool numbers_option(const Command_Line& cl, const char* option, const char* what, int count, bool& given, double* out) {
    // Element 0 is the program path, so index 0 can stand for "not on the line".
    const int i = find_option(option, cl.argc, cl.argv);
    given = i != 0;
    // An absent option is a success that leaves out untouched; the caller looks at given before it
    // uses the numbers.
    if (!given) return true;
    // The last value stands at i + count. With -frequency at 3 and two values that is 5, so argc
    // must be at least 6.
    if (i + count >= cl.argc) {
        std::cerr << "The option " << option << " of -dispersion needs " << what << ".\n";
        return false;
    }
    // Numbers are stored as they are read, so a bad second one leaves the first in out; callers
    // drop both on false.
    for (int k = 1; k <= count; ++k)
        if (!read_decimal_number(cl.argv[i + k], out[k - 1])) {
            std::cerr << "The value \"" << cl.argv[i + k] << "\" of " << option << " is not a decimal number.\n";
            return false;
        }
    return true;
}

// Fills s from the line and stops at the first fault, with its message printed. An option that is
// absent leaves the default of Dispersion_Settings in place.
bool read_settings(const Command_Line& cl, Dispersion_Settings& s, bool& wavelengths) {
    if (const int i = find_option("-transform", cl.argc, cl.argv)) {
        if (i + 1 >= cl.argc || !parse_dispersion_transform(cl.argv[i + 1], s.transform)) {
            std::cerr << "The option -transform of -dispersion needs phase_shift, fdbf, fk or slant_stack after it.\n";
            return false;
        }
    }
    bool given = false;
    // Shared by the options below in turn; it holds an option's own numbers only while that
    // option's given flag is true.
    double two[2];
    if (!numbers_option(cl, "-frequency", "two numbers, FMIN and FMAX in Hz", 2, given, two)) return false;
    if (given) {
        s.frequency_min = two[0];
        s.frequency_max = two[1];
    }
    if (!numbers_option(cl, "-velocity", "two numbers, VMIN and VMAX", 2, given, two)) return false;
    if (given) {
        s.velocity_min = two[0];
        s.velocity_max = two[1];
    }
    // The setting's own has_window serves as the given flag, so it is set even when the option is
    // absent; -offset does the same with has_offset.
    if (!numbers_option(cl, "-window", "two numbers, TMIN and TMAX in seconds", 2, s.has_window, two)) return false;
    if (s.has_window) {
        s.window_min = two[0];
        s.window_max = two[1];
    }
    if (!numbers_option(cl, "-offset", "two numbers, MIN and MAX", 2, s.has_offset, two)) return false;
    if (s.has_offset) {
        s.offset_min = two[0];
        s.offset_max = two[1];
    }
    if (!numbers_option(cl, "-df", "a number, the frequency step DF in Hz", 1, given, two)) return false;
    if (given) s.frequency_step = two[0];
    if (const int i = find_option("-velocities", cl.argc, cl.argv)) {
        const char* word = i + 1 < cl.argc ? cl.argv[i + 1] : nullptr;
        // The tests run left to right: a missing word is caught before it is read, and the length
        // before the conversion. Seven characters are enough for 1000000 and too few to overflow
        // the long of atol.
        if (!word || !is_whole_number(word) || std::strlen(word) > 7 || std::atol(word) < 2) {
            std::cerr << "The option -velocities of -dispersion needs a whole number N of 2 or more (at most "
                         "1000000) after it.\n";
            return false;
        }
        s.velocities = static_cast<std::size_t>(std::atol(word));
    }
    wavelengths = find_option("-wavelengths", cl.argc, cl.argv) != 0;
    if (!delay_option(cl, s.delay)) return false;
    // Comes last, when the options are all in, so that the settings are judged together and before
    // a record is read.
    if (const auto fault = check_dispersion_settings(s)) {
        std::cerr << fault->message << '\n';
        return false;
    }
    return true;
}

// What making one record's image gives: the image, what is to be told about it (warnings in
// the order they came), or the refusal.
struct Shot_Outcome {
    Dispersion_Image image;
    Dispersion_Title title;
    // Kept here instead of printed, since the threads finish in no fixed order; run_dispersion
    // prints them in list order.
    std::vector<std::string> told;
    // Null on success. When set, image and title may be empty or half filled and must not be used.
    std::exception_ptr error;
};

std::string file_name_of(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Runs on several threads at once, so it writes only to its own outcome and its thread's buffer.
// Exceptions do not leave it; they travel in outcome.error. With alone true a refusal keeps its
// message as it is, without the record's name added.
Shot_Outcome make_image(const Listed_Record& listed, const Dispersion_Settings& settings, bool alone) {
    Shot_Outcome outcome;
    const std::string& name = listed.as_given;
    try {
        // Two levels are needed because a handler's throw is not caught by the handlers beside it:
        // the inner one adds the record's name, the outer one stores whatever results.
        try {
            // One buffer per thread, which outlives the input it is lent to and serves the
            // thread's next record.
            thread_local std::vector<char> bytes;
            seg2record record;
            Listed_Input input(listed, true, &bytes);
            // Warnings go straight into outcome.told, so those that came before a later failure
            // are still printed.
            input.read(record, outcome.told, true);
            const Dispersion_Plan plan = plan_dispersion(record, settings, name);
            for (const std::string& w : plan.warnings) outcome.told.push_back(w);
            outcome.image = record_dispersion(record, plan, settings);
            const Plot_Record facts = plot_record(record, file_name_of(name), settings.delay);
            outcome.title.file = facts.name;
            outcome.title.instrument = facts.instrument;
            outcome.title.when = facts.acquisition_date;
            // The space goes in only between two parts: a time without a date stands alone.
            if (!facts.acquisition_time.empty())
                outcome.title.when += (outcome.title.when.empty() ? "" : " ") + facts.acquisition_time;
            // The first letter decides: "FEET" and "feet" give ft and ft/s; anything else, or no
            // units at all, gives metres.
            const bool feet = !facts.units.empty() && (facts.units[0] == 'F' || facts.units[0] == 'f');
            outcome.title.units = feet ? "ft/s" : "m/s";
            outcome.title.distance = feet ? "ft" : "m";
        } catch (const std::invalid_argument& e) {
            if (!alone) throw std::invalid_argument(std::string(e.what()) + "\nIn the record " + name + ".");
            throw;
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

}  // namespace

// Works in stages: the options, the records, the combined result, then the output. A fault in the
// options returns exit_usage before the records are looked up.
int run_dispersion(const Command_Line& cl, int k) {
    const char* input = nullptr;
    const char* list = nullptr;
    if (!infile_or_list_option(cl, k, input, list)) return exit_usage;
    const char* output = required_option(cl, "-outfile");
    if (!output) return exit_usage;
    Dispersion_Output kind = Dispersion_Output::png;
    if (!dispersion_output_of(output, kind)) {
        std::cerr << "The output " << output << " of -dispersion must end in .png, .svg, .pdf, .csv or .json.\n";
        return exit_usage;
    }
    Dispersion_Settings settings;
    bool wavelengths = false;
    if (!read_settings(cl, settings, wavelengths)) return exit_usage;
    const bool picture = kind == Dispersion_Output::png || kind == Dispersion_Output::svg || kind == Dispersion_Output::pdf;
    if (wavelengths && !picture) {
        std::cerr << "The flag -wavelengths of -dispersion draws on a picture; " << output << " is not one.\n";
        return exit_usage;
    }

    std::vector<Listed_Record> records;
    if (!records_to_read(command_word, input, list, output, {}, records)) return exit_failed;

    // A list's images are summed as they come (only the sum and each record's curve are kept);
    // the record of -infile is kept whole.
    Dispersion_Image single;
    Image_Average average;
    std::vector<std::vector<Curve_Point>> curves;
    std::vector<double> grid_frequencies, grid_velocities;
    Dispersion_Title title;
    // hardware_concurrency may return 0 when the number is unknown, hence the floor of 1. The
    // single record of -infile needs one thread.
    const unsigned threads = list ? pool_threads(std::max(1u, std::thread::hardware_concurrency())) : 1;
    int status = guarded([&] {
        run_in_order<Shot_Outcome>(
            records.size(), threads, 4 * threads,
            [&](std::size_t i) { return make_image(records[i], settings, input != nullptr); },
            [&](std::size_t i, Shot_Outcome& r) {
                // Runs in list order, so the failure reported is that of the earliest failing
                // record in the list, not of the thread that failed first. Its warnings are
                // printed before the error ends the run.
                for (const std::string& line : r.told) std::cerr << line << '\n';
                if (r.error) std::rethrow_exception(r.error);
                // The first record sets the grid and the title; instrument, date and units of a
                // list's title stay those of this record. The grid is copied, not moved, because
                // the image is still needed below.
                if (i == 0) {
                    title = r.title;
                    grid_frequencies = r.image.frequencies;
                    grid_velocities = r.image.velocities;
                } else if (r.image.frequencies != grid_frequencies || r.image.velocities != grid_velocities) {
                    throw std::invalid_argument("The record " + records[i].as_given + " gives other frequencies than " +
                                                records.front().as_given +
                                                " (a sample interval or window of its own); the images of a list "
                                                "must share one grid.");
                }
                // The single image moves out whole and the sum is skipped, so curves stays empty
                // for -infile.
                if (!list) {
                    single = std::move(r.image);
                    return;
                }
                // The curve is moved out first, so average.add gets an image with an empty curve
                // and must not rely on it.
                curves.push_back(std::move(r.image.curve));
                average.add(r.image);
            });
        return exit_ok;
    });
    if (status != exit_ok) return status;

    const bool averaged = list != nullptr;
    const Dispersion_Image result = averaged ? average.result() : std::move(single);
    std::vector<Shot_Spread> spreads;
    if (averaged) {
        // Needs the finished average as well as the shots' own curves, which is why the curves
        // were kept. They are in list order, and so is what is passed on here.
        spreads = shot_spreads(result, curves);
        title.file = file_name_of(list);
        title.records = curves.size();
    }

    // Opened before the output, so a library that cannot be loaded stops the run with no output
    // begun. CSV and JSON do without it.
    Picture_Library library;
    std::string message;
    if (picture && !library.open(message)) {
        std::cerr << message << '\n';
        return exit_failed;
    }
    Atomic_Output out;
    if (!open_output(out, output)) return exit_failed;
    if (kind == Dispersion_Output::csv) {
        // A null pointer, not an empty list, tells the writer that the result is a single record.
        write_dispersion_csv(out.stream(), result, averaged ? &spreads : nullptr);
    } else if (kind == Dispersion_Output::json) {
        // The count is 0 for a single record, since curves is filled for a list alone.
        write_dispersion_json(out.stream(), result, averaged ? &spreads : nullptr, curves.size());
    } else {
        Dispersion_Picture_Settings ps;
        ps.format = kind == Dispersion_Output::png   ? Picture_Format::png
                    : kind == Dispersion_Output::svg ? Picture_Format::svg
                                                     : Picture_Format::pdf;
        ps.wavelengths = wavelengths;
        // Text is measured by the library that later draws it, so the layout fits the letters as
        // drawn. The picture is laid out in full before render writes to the stream.
        const Picture drawn = dispersion_picture(result, title, ps, [&](const std::string& text, double size, bool bold) {
            return library.text_width(text, size, bold);
        });
        // Returning here skips the commit, so a half-drawn picture does not become the file at the
        // output path.
        if (!library.render(drawn, out.stream(), message)) {
            std::cerr << "Cannot draw " << output << ": " << message << '\n';
            return exit_failed;
        }
    }
    // The output takes its place at its path only now, and a failed commit fails the run.
    return commit_output(out, output) ? exit_ok : exit_failed;
}
