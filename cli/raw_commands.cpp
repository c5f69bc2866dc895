// -extract_traces writes every sample of a record as 32-bit floats, trace after trace, with no
// header (the raw trace file); -create_seg2 builds a record from such a file and a trace table.
#include <iostream>

#include "cli/command_frame.h"
#include "cli/commands.h"
#include "cli/hints.h"
#include "cli/terminal_input.h"
#include "cli/trace_table.h"
#include "seg2/byte_reader.h"
#include "seg2/byte_writer.h"
#include "seg2/seg2record.h"

namespace {

// Traces can be laid out as one block when they share these three.
bool uniform(const Trace_Parameters& a, const Trace_Parameters& b) {
    return a.number_of_samples == b.number_of_samples && a.sample_interval == b.sample_interval &&
           a.delay == b.delay;
}

}  // namespace

int run_extract_traces(const Command_Line& cl, int k) {
    const char* input = required_option(cl, "-infile");
    if (!input) return exit_usage;
    const char* raw_name = required_option(cl, "-tracefile");
    if (!raw_name) return exit_usage;
    if (same_file(input, raw_name)) {
        std::cerr << "The input file " << input << " and the trace file " << raw_name
                  << " are the same file; nothing was written.\n";
        return exit_failed;
    }
    // A raw file of samples does not replace a field record by a mistyped name.
    if (!check_not_seg2_output(cl.argv[k], raw_name)) return exit_failed;

    Input_File input_file(input);
    if (!input_file.check_open()) return exit_failed;
    std::istream& in = input_file.stream();
    Atomic_Output raw;  // replaces the raw trace file only once the report is out too
    const int status = guarded([&] {
        // Only the headers stay in memory; each trace's samples are loaded in turn and go
        // straight into the float buffer.
        Byte_Reader reader(in);
        seg2record& record = kept_record();
        naming_what_the_input_is(input, [&] { record.read_headers(reader); });
        const Record_Info info = record.get_record_info();
        std::cout << "Information about the SEG-2 record\n\n"
                  << "Number of traces = " << info.number_of_traces << '\n'
                  << "Spatial units: " << info.units << '\n';
        const std::vector<Trace_Parameters> parameters = record.get_trace_parameters();
        for (std::size_t i = 1; i < parameters.size(); ++i) {
            if (!uniform(parameters[0], parameters[i])) {
                std::cout << "Trace " << i + 1 << " differs from trace 1." << std::endl;
                return exit_failed;
            }
        }
        const Trace_Parameters& first = parameters.front();
        if (first.format_code == 3) {
            std::cout << "Error: Traces are stored in SEG-D format -- \n"
                      << "The conversion to type float has not been implemented yet." << std::endl;
            return exit_failed;
        }
        // The raw file holds floats only: a SEG-D trace anywhere else is refused as well.
        for (std::size_t i = 1; i < parameters.size(); ++i) {
            if (parameters[i].format_code == 3) {
                std::cout << "Trace " << i + 1 << " is stored in the SEG-D format." << std::endl;
                return exit_failed;
            }
        }
        std::cout << "\nThe following parameters are identical in all traces.\n"
                  << "Number of samples = " << first.number_of_samples << '\n'
                  << "Sample interval = " << first.sample_interval << '\n'
                  << "Delay = " << first.delay << std::endl;

        // The factors first, as converting the whole record would look them up, so that their
        // notices come before anything about the raw file.
        std::vector<float> factors;
        factors.reserve(record.traces.size());
        for (const Trace_Block& trace : record.traces) factors.push_back(trace.export_factor());

        // Opened only now, after both checks have passed. Each trace's floats are converted
        // into one buffer, reused from trace to trace, and written in one piece; the file is
        // N x S x 4 bytes in the end, the same as one write of the whole block would give.
        if (!open_output(raw, raw_name)) return exit_failed;
        std::vector<float> floats(first.number_of_samples);
        Trace_Block buffers;
        {
            Byte_Writer writer(raw.stream());  // gathers short traces into large writes
            for (std::size_t i = 0; i < record.traces.size() && raw.stream(); ++i) {
                record.load_samples(reader, i, record.trace_pointers[i], buffers);
                Trace_Block& trace = record.traces[i];
                // Single-precision samples are scaled where they were read (one buffer through
                // the caches instead of two); the others are converted into the float buffer.
                Sample_Vector<float>& own = trace.samples_float32;
                const bool in_place = trace.data_format == 4 && own.size() == floats.size();
                float* const out = in_place ? own.data() : floats.data();
                trace.copy_samples_as_float(out, factors[i]);
                writer.write(out, floats.size() * sizeof(float));
                trace.swap_samples(buffers);
            }
        }
        return exit_ok;
    });
    if (!check_report_written()) return exit_failed;
    if (status == exit_ok && !commit_output(raw, raw_name)) return exit_failed;
    return status;
}

int run_create_seg2(const Command_Line& cl, int) {
    const char* raw_name = required_option(cl, "-tracefile");
    if (!raw_name) return exit_usage;
    const char* output = required_option(cl, "-outfile");
    if (!output) return exit_usage;
    if (!check_not_same_file({raw_name}, output)) return exit_failed;

    Input_File raw_input(raw_name, "the raw trace file");
    if (!raw_input.check_open()) return exit_failed;
    std::istream& raw_file = raw_input.stream();
    Atomic_Output out;
    if (!open_output(out, output)) return exit_failed;
    int status = guarded([&] {
        // The traces are built without their samples, which go from the raw file to the output
        // trace by trace as the record is written.
        tell_when_reading_a_terminal("the trace table");
        const Trace_Table table = read_trace_table_in_part(std::cin);
        Byte_Reader raw(raw_file);
        seg2record& record = kept_record();
        std::vector<std::uint64_t> offsets;
        create_record_headers(record, table, raw.size(), offsets);
        write_filled(record, out.stream(),
                     [&](std::size_t i, Trace_Block& trace) { view_raw_samples(trace, raw, offsets[i]); });
        return exit_ok;
    });
    raw_input.close();
    if (status != exit_failed && !commit_output(out, output)) status = exit_failed;
    return status;
}
