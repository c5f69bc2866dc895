// Arbitrary bytes as a SEG-2 file: read, report in every form, write and read back, then run
// what the other commands do with a record they read (trace parameters, the float export of
// -extract_traces, stacking with itself, scaling, zeroing, deleting). A record that the strict
// reader refuses goes to the lenient reader of -repair, whose image must read as sound.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "fuzz_support.h"
#include "seg2/byte_reader.h"
#include "seg2/memory_input.h"
#include "seg2/record_repair.h"
#include "seg2/seg2record.h"
#include "seg2/trace_parameters.h"

namespace {

void export_as_float(const seg2record& record) {
    // -extract_traces exports only records whose traces share these; SEG-D is refused.
    const std::vector<Trace_Parameters> parameters = record.get_trace_parameters();
    if (parameters.size() != record.traces.size()) quarrix_fuzz::finding("one parameter set per trace expected");
    for (const Trace_Parameters& p : parameters) {
        if (p.number_of_samples != parameters[0].number_of_samples ||
            !(p.sample_interval == parameters[0].sample_interval) || !(p.delay == parameters[0].delay)) {
            return;
        }
    }
    if (parameters.empty() || parameters[0].format_code == 3) return;
    std::vector<float> buffer(parameters.size() * std::size_t(parameters[0].number_of_samples));
    record.copy_samples_as_float(buffer.data());
}

void edit_copies(const seg2record& record) {
    try {
        seg2record sum = record;
        if (sum.is_compatible(record)) {
            sum.stack_traces(record);
            seg2record other = record;
            sum.subtract_traces(other);
        }
    } catch (const std::invalid_argument&) {
    }
    const std::uint32_t last = static_cast<std::uint32_t>(record.traces.size() - 1);
    try {
        seg2record scaled = record;
        scaled.scale_traces(-2.5);
        scaled.zero_traces(0, last);
    } catch (const std::invalid_argument&) {
    }
    try {
        seg2record fewer = record;
        fewer.delete_traces(last, last);
        fewer.append_trace_block(record.get_trace_block(0));
    } catch (const std::invalid_argument&) {
    }
}

void check_repair(const std::string& bytes) {
    std::istringstream in(bytes, std::ios::binary);
    Byte_Reader reader(in);
    Record_Repair repair;
    try {
        repair = repair_record(reader, true);
    } catch (const std::invalid_argument&) {
        return;
    }
    if (repair.repairs.empty()) quarrix_fuzz::finding("the lenient reader read a refused record without a repair");
    Memory_Input buffer(repair.image.data(), repair.image.size());
    std::istream image(&buffer);
    seg2record record;
    try {
        record.read(image);
    } catch (const std::invalid_argument& e) {
        quarrix_fuzz::finding(std::string("the repaired image is refused: ") + e.what());
    }
    quarrix_fuzz::check_round_trip(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quarrix_fuzz::quiet_standard_error();
    const std::string bytes = quarrix_fuzz::bytes_of(data, size);
    std::istringstream in(bytes, std::ios::binary);
    seg2record record;
    try {
        record.read(in);
    } catch (const std::invalid_argument&) {
        check_repair(bytes);
        return 0;
    }
    if (record.traces.empty()) quarrix_fuzz::finding("a record without traces was read");

    std::ostringstream report;
    try {
        record.print(report);
    } catch (const std::invalid_argument&) {
    }
    try {
        record.print_summary(report);
        record.print_concise(report);
    } catch (const std::invalid_argument&) {
    }
    quarrix_fuzz::check_round_trip(record);

    try {
        export_as_float(record);
    } catch (const std::invalid_argument&) {
    }
    edit_copies(record);
    return 0;
}
