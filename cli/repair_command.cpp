// -repair: a record that breaks the layout rules but holds sound data, read with the lenient
// reader and written with the normal writer, so that the copy is what -delete_keywords with an
// empty script writes for a sound record of the same content. A record the strict reader
// accepts is written that way at once.
#include <iostream>
#include <istream>
#include <stdexcept>
#include <string>

#include "cli/command_frame.h"
#include "cli/commands.h"
#include "seg2/byte_reader.h"
#include "seg2/memory_input.h"
#include "seg2/record_kind.h"
#include "seg2/record_repair.h"
#include "seg2/seg2record.h"

namespace {

void write_record(seg2record& record, std::ostream& out, Byte_Reader& source) {
    const std::vector<std::uint32_t> sources = record.trace_pointers;
    write_streamed(record, out, source, sources, nullptr);
}

}  // namespace

int run_repair(const Command_Line& cl, int) {
    const char* input = required_option(cl, "-infile");
    if (!input) return exit_usage;
    const char* output = required_option(cl, "-outfile");
    if (!output) return exit_usage;
    if (!check_not_same_file({input}, output)) return exit_failed;

    Input_File input_file(input);
    if (!input_file.check_open()) return exit_failed;
    std::istream& in = input_file.stream();
    Atomic_Output out;
    if (!open_output(out, output)) return exit_failed;
    int status = guarded([&] {
        Byte_Reader reader(in);
        seg2record& record = kept_record();
        bool sound = true;
        try {
            record.read_headers(reader);
        } catch (const std::invalid_argument&) {
            sound = false;
        }
        if (sound) {
            std::cerr << "Nothing to repair.\n";
            write_record(record, out.stream(), reader);
            return exit_ok;
        }
        // A record that even the lenient reader cannot read is refused in the usual words.
        Record_Repair repair;
        try {
            repair = repair_record(reader, true);
        } catch (const std::invalid_argument& e) {
            // A file that is no SEG-2 record at all: say what it looks like.
            const std::string looks = looks_of(reader);
            if (looks.empty()) throw;
            throw std::invalid_argument(std::string(e.what()) + "\n" + not_seg2_line(input, looks));
        }
        if (repair.repairs.empty()) record.read_headers(reader);  // the strict refusal again
        for (const std::string& line : repair.repairs) std::cerr << line << '\n';
        Memory_Input image(repair.image.data(), repair.image.size());
        std::istream image_in(&image);
        Byte_Reader image_reader(image_in);
        record.read_headers(image_reader);
        write_record(record, out.stream(), image_reader);
        return exit_ok;
    });
    input_file.close();
    if (status != exit_failed && !commit_output(out, output)) status = exit_failed;
    return status;
}
