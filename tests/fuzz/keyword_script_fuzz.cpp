// A keyword edit script against a fixed record of three traces. The first byte chooses the
// grammar ('d': delete script, anything else: set script); the rest is standard input.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "cli/keyword_script.h"
#include "fuzz_support.h"
#include "seg2/seg2record.h"
#include "seg2/trace_parameters.h"

namespace {

// Builds three format 4 traces that share the same four samples and differ in receiver_location.x,
// which is 0, 2 and 4.
seg2record make_record() {
    seg2record record;
    record.set_keyword("UNITS", "METERS");
    record.set_keyword("ACQUISITION_DATE", "07/MAR/2018");
    record.set_keyword("NOTE", "line 1");
    const float samples[4] = {1.0f, -2.0f, 0.5f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        Trace_Parameters p;
        p.format_code = 4;
        p.number_of_samples = 4;
        p.sample_interval = 0.001;
        p.number_of_stacks = 1;
        p.delay = 0.0;
        p.descaling_factor = 1.0;
        p.receiver_location.x = 2.0 * i;
        record.add_trace(p, samples);
    }
    record.set_keyword(0, 2, "CHANNEL_NUMBER", "1");
    return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quarrix_fuzz::quiet_standard_error();
    // Built once and copied for each input below, so that the edits of one script do not carry
    // over into the next run.
    static const seg2record fixture = make_record();
    // The first byte is read next, so an empty input has to leave here. A lone 'd' passes and
    // gives an empty delete script.
    if (size == 0) return 0;
    const bool delete_script = data[0] == 'd';
    std::istringstream script(quarrix_fuzz::bytes_of(data + 1, size - 1));
    seg2record record = fixture;
    try {
        if (delete_script) {
            const std::vector<Keyword_Edit> edits = read_delete_script(script);
            apply_delete_script(record, edits);
        } else {
            const std::vector<Keyword_Edit> edits = read_set_script(script);
            apply_set_script(record, edits);
        }
    } catch (const std::invalid_argument&) {
        // A script may be refused while it is being applied, so the record, perhaps partly edited,
        // is dropped unchecked.
        return 0;
    }
    // Kept outside the try block so that an invalid_argument escaping from the check is not taken
    // for a refused script.
    quarrix_fuzz::check_round_trip(record);
    return 0;
}
