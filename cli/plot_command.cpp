// -plot draws a record as a picture: SVG, PNG or PDF by the ending of the picture's name.
#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "cli/command_frame.h"
#include "cli/command_table.h"
#include "cli/hints.h"
#include "cli/picture_library.h"
#include "export/plot/plot_input.h"
#include "export/plot/record_picture.h"
#include "seg2/byte_reader.h"
#include "seg2/lenient_reading.h"
#include "seg2/seg2record.h"

namespace {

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
    if (i + 1 >= cl.argc) {
        std::cerr << "The option " << option << " of -plot needs a value after it.\n";
        missing = true;
        return nullptr;
    }
    return cl.argv[i + 1];
}

bool read_settings(const Command_Line& cl, Plot_Settings& settings) {
    bool missing = false;
    if (const char* gain = optional_value(cl, "-gain", missing)) {
        if (std::strcmp(gain, "trace") == 0) settings.gain = Gain::trace;
        else if (std::strcmp(gain, "record") == 0) settings.gain = Gain::record;
        else if (std::strcmp(gain, "agc") == 0) settings.gain = Gain::agc;
        else {
            std::cerr << "The -gain value \"" << gain << "\" of -plot is not trace, record or agc.\n";
            return false;
        }
    }
    if (missing) return false;
    if (const char* tmax = optional_value(cl, "-tmax", missing)) {
        if (!read_decimal_number(tmax, settings.tmax) || !(settings.tmax > 0)) {
            std::cerr << "The -tmax value \"" << tmax << "\" of -plot is not a number of seconds above 0.\n";
            return false;
        }
        settings.has_tmax = true;
    }
    if (missing) return false;
    for (const char* option : {"-width", "-height"}) {
        if (const char* word = optional_value(cl, option, missing)) {
            int& value = option[1] == 'w' ? settings.width : settings.height;
            if (!read_pixels(word, value)) {
                std::cerr << "The " << option << " value \"" << word << "\" of -plot is not a whole number of pixels from "
                          << min_picture_size << " to " << max_picture_size << ".\n";
                return false;
            }
        }
        if (missing) return false;
    }
    return true;
}

}  // namespace

int run_plot(const Command_Line& cl, int) {
    const char* input = required_option(cl, "-infile");
    if (!input) return exit_usage;
    const char* output = required_option(cl, "-outfile");
    if (!output) return exit_usage;
    Plot_Settings settings;
    if (!picture_format_of(output, settings.format)) {
        std::cerr << "The picture " << output << " must end in .svg, .png or .pdf.\n";
        return exit_usage;
    }
    if (!read_settings(cl, settings)) return exit_usage;
    if (!check_not_same_file({input}, output)) return exit_failed;

    Picture_Library library;
    std::string message;
    if (!library.open(message)) {
        std::cerr << message << '\n';
        return exit_failed;
    }

    Input_File input_file(input);
    if (!input_file.check_open()) return exit_failed;
    std::ifstream& in = input_file.stream();
    return guarded([&] {
        // Only the headers stay in memory; each trace's samples are loaded in turn and
        // decimated to the picture's pixel rows at once.
        Byte_Reader input_reader(in);
        Lenient_Reader lenient(input_reader);
        seg2record& record = kept_record();
        naming_what_the_input_is(input, [&] { lenient.read_headers(record); });
        if (lenient.was_mended()) std::cerr << mended_warning(input, lenient.mended()) << '\n';
        Byte_Reader& reader = lenient.samples();
        const Plot_Record plot = plot_record(record, std::filesystem::path(input).filename().string());
        Record_Picture builder(settings, plot, [&](const std::string& text, double size, bool bold) {
            return library.text_width(text, size, bold);
        });
        Trace_Block buffers;
        std::vector<float> samples;
        for (std::size_t i = 0; i < record.traces.size(); ++i) {
            record.load_samples(reader, i, record.trace_pointers[i], buffers);
            // The samples are decimated as stored, without a copy; format 3 is decoded first.
            builder.add_trace(i, record.traces[i], samples);
            record.traces[i].swap_samples(buffers);
        }
        in.close();
        const Picture picture = builder.finish();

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
