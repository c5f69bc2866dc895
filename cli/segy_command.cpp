// -export_segy: one record (-infile) or the records of a list (-list), one ensemble each, into
// one SEG-Y file. Every record's headers are read and checked before the output is opened;
// then each record is read again and its traces converted and written group by group.
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "cli/command_frame.h"
#include "cli/commands.h"
#include "cli/hints.h"
#include "cli/record_lists.h"
#include "formats/segy_export.h"
#include "seg2/byte_reader.h"
#include "files/mapped_input.h"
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

// -delay rule|as_written, -samples N and -revision 1|2; false (with the message written) for a value that is
// not one of them.
bool segy_export_options(const Command_Line& cl, Segy_Export_Options& options) {
    if (!delay_option(cl, options.delay)) return false;
    const int samples = find_option("-samples", cl.argc, cl.argv);
    if (samples != 0) {
        const char* word = samples + 1 < cl.argc ? cl.argv[samples + 1] : "";
        unsigned long n = 0;
        bool digits = *word != '\0' && std::strlen(word) <= 6;
        for (const char* p = word; digits && *p; ++p) {
            if (*p < '0' || *p > '9') digits = false;
            else n = n * 10 + static_cast<unsigned long>(*p - '0');
        }
        if (!digits || n < 1 || n > segy_max_samples) {
            std::cerr << "The option -samples needs a number of samples from 1 to 32767 after it (SEG-Y rev 1 "
                         "holds at most 32767 samples a trace).\n";
            return false;
        }
        options.samples = static_cast<std::uint32_t>(n);
    }
    const int revision = find_option("-revision", cl.argc, cl.argv);
    if (revision != 0) {
        const char* word = revision + 1 < cl.argc ? cl.argv[revision + 1] : "";
        if (std::strcmp(word, "1") != 0 && std::strcmp(word, "2") != 0) {
            std::cerr << "The option -revision needs 1 (SEG-Y rev 1) or 2 (SEG-Y rev 2.0) after it.\n";
            return false;
        }
        options.revision = word[0] - '0';
    }
    return true;
}

// A listed record's bytes: a small regular file (most records of a line) is mapped and read in
// place, so that neither pass copies it or reads it in pieces; anything else through its
// Input_File (a large record of short traces is mapped there already).
class Record_Bytes {
public:
    Record_Bytes(Input_File& file, const std::string& name) {
        std::istream& in = file.stream();
        Byte_Reader probe(in);
        std::error_code ec;
        if (!probe.in_memory() && probe.size() > 0 && probe.size() <= mapped_limit &&
            std::filesystem::is_regular_file(name, ec) && mapped_.map_any(name) && mapped_.size() == probe.size())
            stream_ = std::make_unique<std::istream>(&mapped_);
        in.clear();
        in.seekg(0);
        reader_ = std::make_unique<Byte_Reader>(stream_ ? *stream_ : static_cast<std::istream&>(in));
    }
    Byte_Reader& reader() { return *reader_; }

private:
    static constexpr std::uint64_t mapped_limit = std::uint64_t(16) << 20;
    Mapped_Input mapped_;
    std::unique_ptr<std::istream> stream_;
    std::unique_ptr<Byte_Reader> reader_;
};

}  // namespace

int run_export_segy(const Command_Line& cl, int k) {
    const char* input = nullptr;
    const char* list = nullptr;
    if (!infile_or_list_option(cl, k, input, list)) return exit_usage;
    const char* output = required_option(cl, "-outfile");
    if (!output) return exit_usage;
    Segy_Export_Options options;
    if (!segy_export_options(cl, options)) return exit_usage;

    // The whole list is read before anything is opened for writing, so that every record it
    // names is protected from the output.
    std::vector<Listed_Record> listed;
    if (!records_to_read(cl.argv[k], input, list, output, {}, listed)) return exit_failed;
    std::vector<std::string> names;
    for (const Listed_Record& record : listed) names.push_back(record.path);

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

    Segy_Export segy(QUARRIX_VERSION, options);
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
                Record_Bytes bytes(*file, name);
                Lenient_Reader listed(bytes.reader());
                seg2record record;
                read_record(record, listed, name, true);
                segy.check_record(record, name);
                std::error_code ec;
                if (!std::filesystem::is_regular_file(name, ec)) kept_inputs[n] = std::move(file);
            }
        }

        if (!open_output(out, output)) return exit_failed;
        segy.begin(out.stream(), output);
        if (single) {
            segy.write_record(kept, single_lenient->samples(), names.front());
        } else {
            // One record in hand at a time, opened again as the conversion reaches it.
            std::unique_ptr<Input_File> file;
            std::unique_ptr<Record_Bytes> bytes;
            std::unique_ptr<Lenient_Reader> lenient;
            seg2record record;
            segy.write_records([&](std::size_t n) {
                const std::string& name = names[n];
                lenient.reset();
                bytes.reset();
                file = std::move(kept_inputs[n]);
                if (file) file->stream().clear();
                else file = open_listed(name);
                bytes = std::make_unique<Record_Bytes>(*file, name);
                lenient = std::make_unique<Lenient_Reader>(bytes->reader());
                read_record(record, *lenient, name, false);
                return Segy_Export::Second_Pass{&record, &lenient->samples()};
            });
        }
        return exit_ok;
    });
    if (status != exit_failed && !commit_output(out, output)) status = exit_failed;
    return status;
}
