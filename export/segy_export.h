#ifndef QUARRIX_EXPORT_SEGY_EXPORT_H
#define QUARRIX_EXPORT_SEGY_EXPORT_H

#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "export/segy_headers.h"

class Byte_Reader;
class seg2record;
class Segy_Writer;

// One SEG-Y file (revision 1, fixed-length traces, IEEE floats) from one or more SEG-2 records,
// each record one ensemble, in two passes over the same records in the same order:
//
//   check_record    each record's headers: every trace of the output must share trace 1's
//                   number of samples and sample interval (what SEG-Y's fixed-length traces
//                   need), and every location is measured for the coordinate scalar;
//   begin           the textual and binary headers;
//   write_record    each record's traces, the samples loaded one trace at a time.
//
// Refusals are std::invalid_argument with a message that names the record and the trace;
// warnings go to notices() (standard error), each at most once per output.
class Segy_Export {
public:
    explicit Segy_Export(std::string version);
    ~Segy_Export();

    void check_record(const seg2record& record, const std::string& name);
    std::size_t records() const { return records_; }

    void begin(std::ostream& out);
    void write_record(seg2record& record, Byte_Reader& samples, const std::string& name);
    // The same for a record whose samples are in memory.
    void write_record(seg2record& record, const std::string& name);
    // False when the output stream has failed.
    bool good() const;

private:
    struct First_Trace {
        std::string record;
        std::uint32_t samples = 0;
        double interval = 0.0;
        std::string interval_text;
        std::string delay_text;
        std::int64_t interval_us = 0;
        std::uint16_t record_traces = 0;
        std::string line_id;
        std::string units;
        std::vector<std::pair<std::string, std::string>> file_keywords;
    };

    void check_first(const seg2record& record, const std::string& name);
    void write_traces(seg2record& record, Byte_Reader* samples, const std::string& name);
    void clamped(const char* field, const std::string& name, std::size_t trace);

    std::string version_;
    First_Trace first_;
    std::size_t records_ = 0;
    std::uint64_t traces_ = 0;
    std::string last_record_;
    segy::Coordinate_Scalar scalar_;

    // The second pass.
    std::unique_ptr<Segy_Writer> writer_;
    std::size_t written_records_ = 0;
    std::int64_t sequence_ = 0;
    std::set<std::string> clamp_warnings_;
    bool unscaled_warning_ = false;
};

#endif
