// Record creation: the input up to its first NUL byte is the trace table read from standard
// input, the bytes after it are the raw trace file.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

#include "cli/trace_table.h"
#include "fuzz_support.h"
#include "seg2/byte_reader.h"
#include "seg2/seg2record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quarrix_fuzz::quiet_standard_error();
    const std::string input = quarrix_fuzz::bytes_of(data, size);
    const std::size_t nul = input.find('\0');
    std::istringstream table_text(input.substr(0, nul));
    const std::string raw = nul == std::string::npos ? std::string() : input.substr(nul + 1);
    std::istringstream raw_file(raw, std::ios::binary);

    seg2record record;
    try {
        const Trace_Table table = read_trace_table(table_text);
        Byte_Reader reader(raw_file);
        create_record(record, table, reader);

        // The traces hold the raw file's floats, in table order.
        if (record.traces.size() != table.lines.size()) quarrix_fuzz::finding("one trace per table line expected");
        std::size_t at = 0;
        for (std::size_t i = 0; i < record.traces.size(); ++i) {
            const Trace_Block& t = record.traces[i];
            const std::size_t bytes = t.samples_float32.size() * 4;
            if (t.data_format != 4 || t.number_of_samples != table.lines[i].number_of_samples ||
                t.samples_float32.size() != t.number_of_samples || bytes > raw.size() - at ||
                (bytes != 0 && std::memcmp(t.samples_float32.data(), raw.data() + at, bytes) != 0)) {
                quarrix_fuzz::finding("trace " + std::to_string(i + 1) + " does not hold its raw samples");
            }
            at += bytes;
        }
    } catch (const std::invalid_argument&) {
        return 0;
    }
    quarrix_fuzz::check_round_trip(record);
    return 0;
}
