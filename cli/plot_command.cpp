// -plot draws a record as a picture: SVG, PNG or PDF by the ending of the picture's name; the
// records of a list as one PDF, a page per record.
#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

#include "analysis/first_breaks.h"
#include "formats/pick_file.h"
#include "cli/command_frame.h"
#include "cli/commands.h"
#include "cli/hints.h"
#include "cli/picture_library.h"
#include "cli/record_lists.h"
#include "plot/plot_input.h"
#include "plot/record_picture.h"
#include "ops/shot_number.h"
#include "seg2/byte_reader.h"
#include "seg2/lenient_reading.h"
#include "seg2/seg2record.h"

namespace {

// At most six characters are taken, so the number stays at or below 999999 and fits an int
// whatever was typed; "0000800" is refused for its length alone. The value is stored before its
// range is tested, so it means nothing when false comes back.
bool read_pixels(const char* word, int& value) {
    if (!is_whole_number(word) || std::strlen(word) > 6) return false;
    value = std::atoi(word);
    return value >= min_picture_size && value <= max_picture_size;
}

// The value of an optional option: nullptr when it is absent; `missing` set when it stands
// last without one.
const char* optional_value(const Command_Line& cl, const char* option, bool& missing) {
    const int i = find_option(option, cl.argc, cl.argv);
    if (i == 0) return nullptr;
    // Null is returned here as well as for an absent option; only the flag tells the two apart,
    // which is why read_settings tests it after each option.
    if (i + 1 >= cl.argc) {
        std::cerr << "The option " << option << " of -plot needs a value after it.\n";
        missing = true;
        return nullptr;
    }
    // The next word is taken as it stands, a leading dash included, which leaves room for a
    // negative -tmin.
    return cl.argv[i + 1];
}

// Where the marks of first breaks come from.
struct Picks_Option {
    bool shown = false;
    // Excludes a file: the word auto in any case sets this and leaves the file name empty, any
    // other word is a file name. A file called auto can still be named as ./auto.
    bool automatic = false;
    std::string file;  // a CSV of picks
};

// Stops at the first refused option with its message written, so the settings may be half filled
// on false and must not be used. An option that is absent leaves its default alone.
bool read_settings(const Command_Line& cl, Plot_Settings& settings, Picks_Option& picks) {
    bool missing = false;
    if (const char* gain = optional_value(cl, "-gain", missing)) {
        if (equals_ignoring_case(gain, "trace")) settings.gain = Gain::trace;
        else if (equals_ignoring_case(gain, "record")) settings.gain = Gain::record;
        else if (equals_ignoring_case(gain, "agc")) settings.gain = Gain::agc;
        else {
            std::cerr << "The -gain value \"" << gain << "\" of -plot is not trace, record or agc.\n";
            return false;
        }
    }
    if (missing) return false;
    if (const char* dc = optional_value(cl, "-dc", missing)) {
        if (equals_ignoring_case(dc, "keep")) settings.keep_mean = true;
        else if (equals_ignoring_case(dc, "remove")) settings.keep_mean = false;
        else {
            std::cerr << "The -dc value \"" << dc << "\" of -plot is not keep or remove.\n";
            return false;
        }
    }
    if (missing) return false;
    if (const char* window = optional_value(cl, "-agc_window", missing)) {
        // Written as a negated comparison so that a NaN, which compares false with everything, is
        // refused too; infinity passes that test and needs its own.
        if (!read_decimal_number(window, settings.agc_window) || !(settings.agc_window > 0) ||
            !std::isfinite(settings.agc_window)) {
            std::cerr << "The -agc_window value \"" << window << "\" of -plot is not a number of seconds above 0.\n";
            return false;
        }
        settings.has_agc_window = true;
    }
    if (missing) return false;
    if (const char* tmin = optional_value(cl, "-tmin", missing)) {
        if (!read_decimal_number(tmin, settings.tmin) || !std::isfinite(settings.tmin)) {
            std::cerr << "The -tmin value \"" << tmin << "\" of -plot is not a number of seconds.\n";
            return false;
        }
        settings.has_tmin = true;
    }
    if (missing) return false;
    if (const char* tmax = optional_value(cl, "-tmax", missing)) {
        if (!read_decimal_number(tmax, settings.tmax) || !(settings.tmax > 0) || !std::isfinite(settings.tmax)) {
            std::cerr << "The -tmax value \"" << tmax << "\" of -plot is not a number of seconds above 0.\n";
            return false;
        }
        settings.has_tmax = true;
        // -tmin is read before -tmax so that the pair can be compared here. Equal times are
        // refused as well, since 0.1 to 0.1 leaves no span to draw.
        if (settings.has_tmin && !(settings.tmin < settings.tmax)) {
            // The word of -tmin has gone out of scope, so it is looked up again to show it as
            // typed. The index is valid because has_tmin is set only after a value was found.
            std::cerr << "The -tmin value \"" << cl.argv[find_option("-tmin", cl.argc, cl.argv) + 1]
                      << "\" of -plot is not below its -tmax value \"" << tmax << "\".\n";
            return false;
        }
    }
    if (missing || !delay_option(cl, settings.delay)) return false;
    if (const char* from = optional_value(cl, "-picks", missing)) {
        picks.shown = true;
        picks.automatic = equals_ignoring_case(from, "auto");
        if (!picks.automatic) picks.file = from;
    }
    if (missing) return false;
    for (const char* option : {"-width", "-height"}) {
        if (const char* word = optional_value(cl, option, missing)) {
            // The letter after the dash tells the two options apart, and the reference lets
            // read_pixels store straight into the right setting.
            int& value = option[1] == 'w' ? settings.width : settings.height;
            if (!read_pixels(word, value)) {
                std::cerr << "The " << option << " value \"" << word << "\" of -plot is not a whole number of pixels from "
                          << min_picture_size << " to " << max_picture_size << ".\n";
                return false;
            }
        }
        if (missing) return false;
    }
    // Tested even when only one side was given, against the other's default. The width is widened
    // before the multiplication, which would otherwise be done in int and could overflow.
    if (static_cast<long long>(settings.width) * settings.height > max_picture_pixels) {
        std::cerr << "The picture of " << settings.width << " x " << settings.height
                  << " pixels is larger than the 100 million pixels quarrix draws.\n";
        return false;
    }
    return true;
}

std::string file_name_of(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Draws one record: its headers first, then each trace's samples, loaded in turn and decimated
// to the picture's pixel rows at once (all of them kept, to be picked, with -picks auto).
Picture draw_record(const std::string& name, seg2record& record, const Plot_Settings& settings,
                    const Picks_Option& picks, const Pick_File* pick_file, bool with_shot,
                    const Picture_Library& library) {
    Input_File input_file(name);
    // Thrown rather than printed, so that for a list run_plot can end the document and add the
    // record's name.
    if (!input_file.is_open()) throw std::invalid_argument(input_file.error());
    std::istream& in = input_file.stream();
    // A record that -repair would mend is read as it would be, with a warning.
    Byte_Reader input_reader(in);
    Lenient_Reader lenient(input_reader);
    naming_what_the_input_is(name, [&] { lenient.read_headers(record); });
    if (lenient.was_mended()) std::cerr << mended_warning(name, lenient.mended()) << '\n';
    // Taken after the headers are read. All samples come through this reader rather than
    // input_reader, so lenient has to live until the last trace is loaded.
    Byte_Reader& reader = lenient.samples();
    Plot_Record plot = plot_record(record, file_name_of(name), settings.delay);
    if (with_shot) {
        const std::optional<long long> shot = record_shot_number(record);
        if (shot) plot.shot = std::to_string(*shot);
    }
    const std::size_t n = record.traces.size();
    if (picks.automatic) {
        Pick_Settings pick_settings;
        pick_settings.delay = settings.delay;
        check_pickable(record, pick_settings, name);
        for (std::size_t i = 0; i < n; ++i) {
            // A new block for each trace, because the loaded samples stay in the record until the
            // drawing loop; without -picks auto one block is reused instead.
            Trace_Block fresh;
            record.load_samples(reader, i, record.trace_pointers[i], fresh);
        }
        Record_Picks made;
        try {
            made = pick_first_breaks(record, pick_settings);
        } catch (const std::runtime_error& e) {
            // Changed to the type that run_plot catches in its loop over a list, so that a failed
            // pick also ends the document and names its record.
            throw std::invalid_argument(e.what());
        }
        if (!made.used_positions) std::cerr << no_positions_warning(name) << '\n';
        std::size_t count = 0;
        for (std::size_t i = 0; i < n && i < made.traces.size(); ++i) {
            if (!made.traces[i].picked) continue;
            plot.traces[i].has_pick = true;
            plot.traces[i].pick = made.traces[i].time;
            ++count;
        }
        plot.picks = "first breaks picked: " + std::to_string(count) + " of " + std::to_string(n) +
                     (n == 1 ? " trace" : " traces");
    } else if (pick_file) {
        const Pick_Set& set = picks_for_record(*pick_file, picks.file, name);
        std::size_t count = 0;
        for (const Pick_Line& line : set.lines) {
            // Trace numbers in the file count from 1: with 24 traces, 0 and 25 are passed over, as
            // are lines without a pick.
            if (line.trace < 1 || line.trace > n || !line.picked) continue;
            Plot_Trace& t = plot.traces[line.trace - 1];
            // A trace is counted once however many lines it has, and its last line wins: trace 3
            // at 0.012 and then 0.015 counts as one pick, drawn at 0.015.
            count += t.has_pick ? 0 : 1;
            t.has_pick = true;
            t.pick = line.time;
        }
        plot.picks = "first breaks from " + file_name_of(picks.file) + ": " + std::to_string(count) + " of " +
                     std::to_string(n) + (n == 1 ? " trace" : " traces");
    }
    // Text is measured by the library that will draw it, so the library must be open before any
    // record is drawn.
    Record_Picture builder(settings, plot, [&](const std::string& text, double size, bool bold) {
        return library.text_width(text, size, bold);
    });
    Trace_Block buffers;
    std::vector<float> samples;
    for (std::size_t i = 0; i < n; ++i) {
        if (picks.automatic) {
            // The samples were loaded for picking above, so nothing is read again.
            builder.add_trace(i, record.traces[i], samples);
            continue;
        }
        record.load_samples(reader, i, record.trace_pointers[i], buffers);
        // The samples are decimated as stored, without a copy; format 3 is decoded first.
        builder.add_trace(i, record.traces[i], samples);
        // Hands the storage back for the next load, so that the samples of only one trace are held
        // at a time.
        record.traces[i].swap_samples(buffers);
    }
    input_file.close();
    return builder.finish();
}

}  // namespace

// Arguments are checked first and end in exit_usage; the inputs, the library and the picks file
// follow and end in exit_failed. Only then is a record drawn, by draw_record, as a single picture
// or as the pages of a document.
int run_plot(const Command_Line& cl, int k) {
    const char* input = nullptr;
    const char* list = nullptr;
    if (!infile_or_list_option(cl, k, input, list)) return exit_usage;
    const char* output = required_option(cl, "-outfile");
    if (!output) return exit_usage;
    Plot_Settings settings;
    if (!picture_format_of(output, settings.format)) {
        std::cerr << "The picture " << output << " must end in .svg, .png or .pdf.\n";
        return exit_usage;
    }
    if (list && settings.format != Picture_Format::pdf) {
        std::cerr << "The records of a list are drawn as one PDF, a page per record: quarrix -plot -list LIST "
                     "-outfile PICTURE.pdf; "
                  << output << " is not a PDF.\n";
        return exit_usage;
    }
    Picks_Option picks;
    if (!read_settings(cl, settings, picks)) return exit_usage;

    std::vector<Listed_Record> listed;
    std::vector<std::string> other_inputs;
    // Counted among the inputs so that the picture cannot replace the picks it is drawn from.
    if (!picks.file.empty()) other_inputs.push_back(picks.file);
    if (!records_to_read(cl.argv[k], input, list, output, other_inputs, listed)) return exit_failed;
    std::vector<std::string> names;
    for (const Listed_Record& record : listed) names.push_back(record.path);

    Picture_Library library;
    std::string message;
    // Opened before any record is read or output opened, so a missing library fails at once.
    if (!library.open(message)) {
        std::cerr << message << '\n';
        return exit_failed;
    }
    std::optional<Pick_File> pick_file;
    if (!picks.file.empty()) {
        Input_File file(picks.file, "the picks file");
        if (!file.check_open()) return exit_failed;
        const int status = guarded([&] {
            pick_file = read_pick_file(file.stream(), picks.file);
            return exit_ok;
        });
        if (status != exit_ok) return status;
    }
    // Points into the optional, which must not be changed while records are drawn. Null tells
    // draw_record that no picks file was given.
    const Pick_File* from_file = pick_file ? &*pick_file : nullptr;

    if (input) {
        return guarded([&] {
            const Picture picture = draw_record(input, kept_record(), settings, picks, from_file, false, library);
            // The output is opened only now: a record that cannot be drawn leaves no picture.
            Atomic_Output out;
            if (!open_output(out, output)) return exit_failed;
            if (!library.render(picture, out.stream(), message)) {
                std::cerr << "Cannot draw the picture " << output << ": " << message << '\n';
                return exit_failed;
            }
            return commit_output(out, output) ? exit_ok : exit_failed;
        });
    }

    // A page per record, each drawn and given to the document before the next is read; the
    // document replaces the output only when every page is in it.
    Atomic_Output out;
    if (!open_output(out, output)) return exit_failed;
    return guarded([&] {
        if (!library.begin(settings.format, out.stream(), message)) {
            std::cerr << "Cannot draw the picture " << output << ": " << message << '\n';
            return exit_failed;
        }
        for (const std::string& name : names) {
            Picture picture;
            try {
                // A record of its own for each page, destroyed before the next one is read, so a
                // long list needs no more memory than its largest record.
                seg2record record;
                picture = draw_record(name, record, settings, picks, from_file, true, library);
            } catch (const std::invalid_argument& e) {
                std::string ignored;
                // The document is ended before the error goes on to guarded. What end has to say
                // is dropped, as the record's own error is the one to tell.
                library.end(ignored);
                throw std::invalid_argument(std::string(e.what()) + "\nIn the record " + name + ".");
            }
            if (!library.page(picture, message)) {
                std::string ignored;
                // A separate string keeps end from overwriting the reason the page failed, which
                // is printed next.
                library.end(ignored);
                std::cerr << "Cannot draw the picture " << output << ": " << message << '\n';
                return exit_failed;
            }
        }
        // Ending can fail too, so the output is committed only after it has succeeded; until then
        // an earlier picture of that name stays in place.
        if (!library.end(message)) {
            std::cerr << "Cannot draw the picture " << output << ": " << message << '\n';
            return exit_failed;
        }
        return commit_output(out, output) ? exit_ok : exit_failed;
    });
}
