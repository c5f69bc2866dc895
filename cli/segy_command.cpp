// -export_segy: one record (-infile) or the records of a list (-list), one ensemble each, into
// one SEG-Y file. Every record's headers are read and checked before the output is opened;
// then each record is read again and its traces converted and written group by group.
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "cli/command_frame.h"
#include "cli/command_table.h"
#include "cli/hints.h"
#include "cli/record_lists.h"
#include "export/segy_export.h"
#include "seg2/byte_reader.h"
#include "seg2/lenient_reading.h"
#include "seg2/seg2record.h"

namespace {

// Opens a record named by the command line or a list; one that cannot be opened is refused with
// the system's reason.
std::unique_ptr<Input_File> open_record(const std::string& name) {
    auto file = std::make_unique<Input_File>(name);
    if (!file->is_open()) throw std::invalid_argument(file->error());
    return file;
}

}  // namespace

int run_export_segy(const Command_Line& cl, int k) {
    const char* command = cl.argv[k];
    const int infile = find_option("-infile", cl.argc, cl.argv);
    const int list = find_option("-list", cl.argc, cl.argv);
    if (infile != 0 && list != 0) {
        std::cerr << "The command " << command << " needs -infile or -list, not both.\n";
        return exit_usage;
    }
    if (infile == 0 && list == 0) {
        std::cerr << "The command " << command << " needs either -infile or -list.\n";
        return exit_usage;
    }
    const char* input = nullptr;
    if (infile != 0 && !(input = required_option(cl, "-infile"))) return exit_usage;
    if (list != 0 && list + 1 >= cl.argc) {
        std::cerr << "The command " << command << " needs the name of a list file after -list.\n";
        return exit_usage;
    }
    const char* output = required_option(cl, "-outfile");
    if (!output) return exit_usage;

    // The whole list is read before anything is opened for writing, so that every record it
    // names is protected from the output.
    std::vector<std::string> names;
    std::vector<std::string> inputs;
    std::string list_name;
    if (input) {
        names.push_back(input);
    } else {
        list_name = cl.argv[list + 1];
        std::vector<Listed_Record> listed;
        if (!read_list_option(list_name, listed)) return exit_failed;
        for (const Listed_Record& record : listed) names.push_back(record.path);
        if (list_name != standard_input_list) inputs.push_back(list_name);
    }
    inputs.insert(inputs.end(), names.begin(), names.end());
    if (!check_not_same_file(inputs, output)) return exit_failed;
    if (names.empty()) {
        std::string list_text = list_description(list_name);
        list_text[0] = 'T';
        std::cerr << list_text << " names no record; nothing was written.\n";
        return exit_failed;
    }

    // A record that cannot be read gives the reader's message; from a list, a line naming the
    // record follows it. A record that -repair would mend is read as it would be, with a warning
    // the first time.
    auto read_record = [&](seg2record& record, Lenient_Reader& reader, const std::string& name, bool first_pass) {
        try {
            naming_what_the_input_is(name, [&] { reader.read_headers(record); });
            if (first_pass && reader.was_mended()) std::cerr << mended_warning(name, reader.mended()) << '\n';
        } catch (const std::invalid_argument& e) {
            if (!input) throw std::invalid_argument(std::string(e.what()) + "\nIn the record " + name + ".");
            throw;
        }
    };
    auto open_listed = [&](const std::string& name) {
        try {
            return open_record(name);
        } catch (const std::invalid_argument& e) {
            if (!input) throw std::invalid_argument(std::string(e.what()) + "\nIn the record " + name + ".");
            throw;
        }
    };

    Segy_Export segy(QUARRIX_VERSION);
    Atomic_Output out;  // an output not yet opened, or not committed, is left as it is
    int status = guarded([&] {
        // First pass: headers only, one record at a time. A lone record stays in memory for
        // the second pass; so does the input of a listed record that was read from a pipe or
        // FIFO (its bytes are in memory already, and it cannot be opened again).
        std::unique_ptr<Input_File> single;
        std::unique_ptr<Byte_Reader> single_reader;
        std::unique_ptr<Lenient_Reader> single_lenient;
        std::vector<std::unique_ptr<Input_File>> kept_inputs(names.size());
        seg2record& kept = kept_record();
        for (std::size_t n = 0; n < names.size(); ++n) {
            const std::string& name = names[n];
            std::unique_ptr<Input_File> file = open_listed(name);
            auto reader = std::make_unique<Byte_Reader>(file->stream());
            auto lenient = std::make_unique<Lenient_Reader>(*reader);
            if (names.size() == 1) {
                read_record(kept, *lenient, name, true);
                segy.check_record(kept, name);
                single = std::move(file);
                single_reader = std::move(reader);
                single_lenient = std::move(lenient);
            } else {
                seg2record record;
                read_record(record, *lenient, name, true);
                segy.check_record(record, name);
                std::error_code ec;
                if (!std::filesystem::is_regular_file(name, ec)) kept_inputs[n] = std::move(file);
            }
        }

        if (!open_output(out, output)) return exit_failed;
        segy.begin(out.stream());
        if (single) {
            segy.write_record(kept, single_lenient->samples(), names.front());
        } else {
            for (std::size_t n = 0; n < names.size() && segy.good(); ++n) {
                const std::string& name = names[n];
                std::unique_ptr<Input_File> file = std::move(kept_inputs[n]);
                if (file) file->stream().clear();
                else file = open_listed(name);
                Byte_Reader reader(file->stream());
                Lenient_Reader lenient(reader);
                seg2record record;
                read_record(record, lenient, name, false);
                segy.write_record(record, lenient.samples(), name);
            }
        }
        return exit_ok;
    });
    if (status != exit_failed && !commit_output(out, output)) status = exit_failed;
    return status;
}
