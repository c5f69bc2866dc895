#ifndef QUARRIX_EXPORT_RECORD_JSON_H
#define QUARRIX_EXPORT_RECORD_JSON_H

// A record as one JSON document, for scripts:
//
//   {"file":NAME,"revision":R,"number_of_traces":N,"keywords":{KEYWORD:VALUE,...},
//    "traces":[{"trace":1,"format":F,"samples":S,"sample_interval":I,"delay":D,
//               "descaling_factor":C,"stack":K,"receiver_location":[X,Y,Z],
//               "source_location":[X,Y,Z],"rms":R,"keywords":{...}},...]}
//
// Keywords come in the order the record is written in (NOTE last), every value as text: a value
// that is valid UTF-8 as it is, any other with each byte taken as a Latin-1 character. The numbers
// of a trace are those of its concise table row, and "rms" the value of its RMS line (for SEG-D
// traces computed on the decoded samples); a number that is not finite is null. The text is the
// compact dump() of nlohmann::ordered_json.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "seg2/trace_block.h"

class Byte_Reader;
class seg2record;
class String_Block;

// A keyword value or a file name as JSON text: itself when it is valid UTF-8, otherwise each byte
// as the Latin-1 character of that code.
std::string json_text(const std::string& bytes);

// Every entry of a block, keyword to value, in the order the block is written.
nlohmann::ordered_json keywords_json(const String_Block& block);

// Works out trace objects; keeps the buffer of decoded SEG-D samples from trace to trace.
class Trace_Json {
public:
    // The trace's samples must be in memory. The keyword lookups (and their not-found notices)
    // are those of the concise table row, in its order.
    nlohmann::ordered_json operator()(const Trace_Block& trace, std::size_t index);

private:
    double rms(const Trace_Block& trace, double descaling_factor, std::uint32_t stack);

    Trace_Block decoded_;  // a SEG-D trace's samples as 32-bit integers
};

// The document without its traces: "traces" holds an empty array.
nlohmann::ordered_json record_head_json(const seg2record& record, const std::string& file);

// The document's text, piece after piece, for a record read with read_headers from `samples`:
// each trace's samples are loaded in turn and given back before the next. Joined, the pieces are
// exactly the dump() of the whole document (without a line end), while only one trace's object
// is in memory at a time.
void dump_record_json(seg2record& record, Byte_Reader& samples, const std::string& file,
                      const std::function<void(const std::string& piece)>& piece);

// The whole document as one value, loaded the same way.
nlohmann::ordered_json record_json(seg2record& record, Byte_Reader& samples, const std::string& file);

#endif
