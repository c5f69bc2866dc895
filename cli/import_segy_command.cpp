// -import_segy: a SEG-Y file back into SEG-2, one record, or with -split one record per
// ensemble (field record number) named PREFIX_NNNN.seg2. The file and every trace header are
// checked, and every record's headers made, before the first output is opened.
#include <cstdio>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/command_frame.h"
#include "cli/commands.h"
#include "formats/segy_import.h"
#include "ops/sample_time.h"
#include "seg2/seg2record.h"

namespace {

std::string split_name(const std::string& prefix, std::int64_t number) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%04lld", static_cast<long long>(number));
    return prefix + "_" + digits + ".seg2";
}

}  // namespace

int run_import_segy(const Command_Line& cl, int k) {
    (void)k;
    const char* input = required_option(cl, "-infile");
    if (!input) return exit_usage;
    const char* output = required_option(cl, "-outfile");
    if (!output) return exit_usage;
    // -delay is taken for the symmetry of a round trip: the record holds the time of its first
    // sample as DELAY, the SEG-2 reading, and names no instrument the rule would turn.
    Delay_Reading reading = Delay_Reading::rule;
    if (!delay_option(cl, reading)) return exit_usage;
    const bool split = find_option("-split", cl.argc, cl.argv) != 0;

    std::vector<std::string> written;
    int status = guarded([&] {
        Segy_Import segy(input, input);
        const std::vector<Segy_Import::Ensemble> ensembles = segy.ensembles(split);
        std::vector<std::string> names;
        for (const Segy_Import::Ensemble& e : ensembles) names.push_back(split ? split_name(output, e.number) : output);
        for (const std::string& name : names)
            if (!check_not_same_file({input}, name)) return exit_failed;
        std::vector<std::unique_ptr<seg2record>> records;
        for (const Segy_Import::Ensemble& e : ensembles) {
            records.push_back(std::make_unique<seg2record>());
            segy.make_record(e, *records.back());
        }
        for (std::size_t n = 0; n < ensembles.size(); ++n) {
            Atomic_Output out;
            bool ok = open_output(out, names[n]);
            if (ok) {
                // Each trace's samples go out from the import's own buffers, uncopied: it
                // flushes the stream before it reads over them. Nothing else is kept.
                const char* samples = nullptr;
                std::size_t size = 0;
                out.keep_blocks([&](const char* block, std::size_t bytes) { return block == samples && bytes == size; });
                try {
                    segy.write(*records[n], ensembles[n], out.stream(), [&](const char* at, std::size_t bytes) {
                        samples = at;
                        size = bytes;
                    });
                } catch (const std::invalid_argument& e) {
                    std::cerr << e.what() << '\n';
                    ok = false;
                }
                out.keep_blocks(nullptr);
                ok = ok && commit_output(out, names[n]);
            }
            records[n].reset();
            if (!ok) {
                if (!written.empty())
                    std::cerr << "The records written before it are kept: " << kept_records_text(written) << ".\n";
                return exit_failed;
            }
            written.push_back(names[n]);
        }
        segy.warn_about_samples();
        return exit_ok;
    });
    return status;
}
