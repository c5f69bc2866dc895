#ifndef QUARRIX_FORMATS_SEGY_EXPORT_H
#define QUARRIX_FORMATS_SEGY_EXPORT_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "formats/segy_headers.h"
#include "ops/sample_time.h"

class Byte_Reader;
class seg2record;
class Segy_Writer;
class Stage_Pipeline;

struct Segy_Export_Options {
    // How DELAY gives the delay recording time (ops/sample_time.h).
    Delay_Reading delay = Delay_Reading::rule;
    // Every trace padded with zeros or cut to this many samples; without it every trace of the
    // output must have trace 1's number of samples.
    std::optional<std::uint32_t> samples;
    // 1: SEG-Y rev 1, the sample interval in whole microseconds; 2: SEG-Y rev 2.0, the same and
    // the exact interval in the extended sample interval (bytes 3273-3280).
    int revision = 1;
};

// SEG-Y rev 1 holds at most this many samples a trace (a signed 16-bit count), and a sample
// interval of at most this many microseconds (readers take the 16-bit field as signed).
constexpr std::uint32_t segy_max_samples = 32767;
constexpr std::int64_t segy_max_interval_us = 32767;

// One SEG-Y file (revision 1 or 2.0, fixed-length traces, IEEE floats) from one or more SEG-2 records,
// each record one ensemble, in two passes over the same records in the same order:
//
//   check_record    each record's headers: every trace of the output must share trace 1's
//                   number of samples (unless the options give one) and sample interval (as
//                   numbers, to the nanosecond: what SEG-Y's fixed-length traces need), and
//                   every location is measured for the coordinate scalar;
//   begin           the textual and binary headers, and the warnings the first pass found;
//   write_record    each record's traces, converted and written group by group through three
//                   threads that serve the whole output.
//
// Refusals are std::invalid_argument with a message that names the record and the trace;
// warnings go to notices() (standard error), each at most once per output.
class Segy_Export {
public:
    explicit Segy_Export(std::string version, Segy_Export_Options options = {});
    ~Segy_Export();

    void check_record(const seg2record& record, const std::string& name);
    std::size_t records() const { return records_; }

    // `output` names the file in warnings.
    void begin(std::ostream& out, const std::string& output);

    // The records of the first pass again, in its order: open(n, samples) gives record n (from
    // 0), read again, and sets `samples` to the reader of its samples (null for samples in
    // memory); the record and the reader stay valid until open is called again. One run of the
    // pipeline serves every record, so a line of small records overlaps its reading,
    // conversion and writing as a large record does.
    struct Second_Pass {
        seg2record* record = nullptr;
        Byte_Reader* samples = nullptr;
    };
    using Record_Opener = std::function<Second_Pass(std::size_t n)>;
    void write_records(const Record_Opener& open);
    // A lone record.
    void write_record(seg2record& record, Byte_Reader& samples, const std::string& name);
    // The same for a record whose samples are in memory.
    void write_record(seg2record& record, const std::string& name);
    // False when the output stream has failed.
    bool good() const;

private:
    struct First_Trace {
        std::string record;
        std::uint32_t samples = 0;  // of the output's traces
        double interval = 0.0;
        std::string interval_text;
        std::string delay_text;
        std::int64_t interval_us = 0;
        std::string line_id;
        std::string sort;
        segy::Length_Units units;
        std::vector<std::pair<std::string, std::string>> file_keywords;
    };
    class Conversion;

    void check_first(const seg2record& record, const std::string& name);

    void clamped(const char* field, const std::string& name, std::size_t trace);
    segy::Trace_Frame frame_of(const seg2record& record) const;

    std::string version_;
    Segy_Export_Options options_;
    First_Trace first_;
    std::size_t records_ = 0;
    std::uint64_t traces_ = 0;
    std::uint64_t largest_record_ = 0;
    std::uint64_t resized_traces_ = 0;
    bool scaled_times_ = false;
    std::set<std::string> unknown_units_;
    std::string unknown_units_record_;
    std::string last_record_;
    std::vector<std::string> names_;            // of the first pass, in order
    std::vector<std::size_t> record_traces_;
    segy::Coordinate_Scalar scalar_;

    // The second pass.
    std::string output_;
    std::unique_ptr<Segy_Writer> writer_;
    std::unique_ptr<Conversion> conversion_;
    std::set<std::string> clamp_warnings_;
    bool unscaled_warning_ = false;
    bool overflow_warning_ = false;
};

#endif
