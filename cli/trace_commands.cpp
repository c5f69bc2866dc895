// The commands whose work is one record operation: -delete_traces, -zero_traces, -print,
// -scale_traces and -stack_traces.
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "cli/command_frame.h"
#include "cli/commands.h"
#include "cli/hints.h"
#include "cli/report_buffer.h"
#include "formats/record_json.h"
#include "seg2/byte_reader.h"
#include "seg2/seg2record.h"

namespace {

// A one-based trace number typed by the user, made zero-based; the command line has been
// checked, so the word is a whole number. 0, a negative number or one beyond every record
// becomes an index that every range check refuses.
std::uint32_t trace_index(const char* word) {
    std::uint32_t index = index_beyond_every_record;
    read_trace_number(word, index);
    return index;
}

const char* const two_trace_numbers = "the first and the last trace number after it";

}  // namespace

int run_delete_traces(const Command_Line& cl, int k) {
    return edit_record(cl, k, 2, two_trace_numbers, [&](seg2record& record) {
        with_trace_range_hint(record.traces.size(), [&] {
            record.delete_traces(trace_index(cl.argv[k + 1]), trace_index(cl.argv[k + 2]));
        });
        return exit_ok;
    });
}

int run_zero_traces(const Command_Line& cl, int k) {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    return edit_record(
        cl, k, 2, two_trace_numbers,
        [&](seg2record& record) {
            first = trace_index(cl.argv[k + 1]);
            last = trace_index(cl.argv[k + 2]);
            // The range check; the samples follow as they are written.
            with_trace_range_hint(record.traces.size(), [&] { record.zero_traces(first, last); });
            return exit_ok;
        },
        [&](std::size_t, Trace_Block& trace) { trace.zero_samples(); },
        [&](std::size_t i) { return i >= first && i <= last; });
}

int run_scale_traces(const Command_Line& cl, int k) {
    double factor = 0.0;
    return edit_record(
        cl, k, 1, "a scale factor after it",
        [&](seg2record& record) {
            read_decimal_number(cl.argv[k + 1], factor);  // checked with the command line
            // A SEG-D trace is refused at its turn, before a byte of the output is written.
            for (const Trace_Block& trace : record.traces)
                if (trace.data_format == 3) Trace_Block(trace).scale(factor);
            return exit_ok;
        },
        [&](std::size_t, Trace_Block& trace) { trace.scale(factor); });
}

int run_print(const Command_Line& cl, int) {
    const char* input = required_option(cl, "-infile");
    if (!input) return exit_usage;
    const bool concise = find_option("-concise", cl.argc, cl.argv) != 0;
    const bool json = find_option("-json", cl.argc, cl.argv) != 0;
    if (concise && json) {
        std::cerr << "The options -concise and -json of -print cannot be used together: -concise prints "
                     "the table for reading, -json the record as JSON.\n";
        return exit_usage;
    }
    Input_File input_file(input);
    if (!input_file.check_open()) return exit_failed;
    std::istream& in = input_file.stream();
    // The JSON document is held back until it is complete, so that a failure writes nothing.
    Report_Buffer document;
    const int status = guarded([&] {
        // The report needs one trace's samples at a time (none for the concise table), so only
        // the headers stay in memory; every check of a full read is still made first.
        Byte_Reader reader(in);
        seg2record& record = kept_record();
        naming_what_the_input_is(input, [&] { record.read_headers(reader); });
        if (json) {
            std::ostream text(&document);
            write_record_json(record, reader, input, text);
            text.put('\n');
        } else if (concise) {
            record.print_summary(std::cout);
            record.print_concise(std::cout);
        } else {
            record.print(std::cout, reader);
        }
        return exit_ok;
    });
    if (json && status == exit_ok) document.write_to(std::cout);
    if (!check_report_written()) return exit_failed;
    return status;
}

namespace {

// The checks of stacking, in its order, made before anything is written: the compatibility
// report, then a SEG-D trace at its turn. The sums themselves are made trace by trace as the
// record is written.
void check_stack(const seg2record& record, const seg2record& other) {
    if (!record.is_compatible(other)) throw std::invalid_argument("Cannot stack records.");
    for (const Trace_Block& trace : record.traces)
        if (trace.data_format == 3) throw std::invalid_argument("Stacking is not implemented for data in SEG-D format.");
}

}  // namespace

int run_stack_traces(const Command_Line& cl, int k) {
    const char* first = required_option(cl, "-infile1");
    if (!first) return exit_usage;
    const char* second = required_option(cl, "-infile2");
    if (!second) return exit_usage;
    const char* output = required_option(cl, "-outfile");
    if (!output) return exit_usage;
    if (!has_arguments(cl, k, 1, "the operation add or subtract after it")) return exit_usage;
    if (!check_not_same_file({first, second}, output)) return exit_failed;

    Input_File input1(first);
    if (!input1.check_open()) return exit_failed;
    Input_File input2(second);
    if (!input2.check_open()) return exit_failed;
    std::istream& in1 = input1.stream();
    std::istream& in2 = input2.stream();
    Atomic_Output out;
    if (!open_output(out, output)) return exit_failed;
    const char* operation = cl.argv[k + 1];
    int status = guarded([&] {
        // Both records are read with every check but without their samples (short ones aside).
        // The operation's checks come first, in its order, before anything is written; the sums
        // follow trace by trace as the record is written.
        Byte_Reader reader1(in1);
        Byte_Reader reader2(in2);
        seg2record& record = kept_record();
        seg2record& other = kept_record();
        naming_what_the_input_is(first, [&] { record.read_headers(reader1); });
        naming_what_the_input_is(second, [&] { other.read_headers(reader2); });
        const std::vector<std::uint32_t> sources = record.trace_pointers;
        const std::vector<std::uint32_t> other_sources = other.trace_pointers;
        int result = exit_ok;
        const bool add = std::strcmp(operation, "add") == 0;
        const bool subtract = std::strcmp(operation, "subtract") == 0;
        if (add) {
            check_stack(record, other);
        } else if (subtract) {
            // The other record is negated first: a SEG-D trace there is refused by the scaling.
            for (const Trace_Block& trace : other.traces)
                if (trace.data_format == 3) throw std::invalid_argument("Scaling is not implemented for data in SEG-D format.");
            check_stack(record, other);
        } else {
            // A wrong word still writes the first record unchanged.
            std::cerr << "Operation stack. Error in the command line.\n";
            result = exit_usage;
        }
        Trace_Block buffers;
        write_streamed(record, out.stream(), reader1, sources, [&](std::size_t i, Trace_Block& trace) {
            if (!add && !subtract) return;
            other.load_samples(reader2, i, other_sources[i], buffers);
            Trace_Block& source = other.traces[i];
            if (subtract) source.scale(-1.0);
            source.stack_onto(trace);
            source.swap_samples(buffers);
        });
        return result;
    });
    input1.close();
    input2.close();
    if (status != exit_failed && !commit_output(out, output)) status = exit_failed;
    return status;
}
