#ifndef QUARRIX_FORMATS_RECORD_JSON_H
#define QUARRIX_FORMATS_RECORD_JSON_H

// A record as one JSON document, for scripts:
//
//   {"file":NAME,"revision":R,"number_of_traces":N,"keywords":{KEYWORD:VALUE,...},
//    "traces":[{"trace":1,"format":F,"samples":S,"sample_interval":I,"delay":D,
//               "descaling_factor":C,"stack":K,"receiver_location":[X,Y,Z],
//               "source_location":[X,Y,Z],"rms":R,"keywords":{...}},...]}
//
// Keywords come in the order the block is written in (NOTE last), every value as text: a value
// that is valid UTF-8 as it is, any other with each byte taken as a Latin-1 character. The numbers
// of a trace are those of its concise table row, and "rms" the value of its RMS line (for SEG-D
// traces computed on the decoded samples); a number whose keyword the trace lacks (a location: the
// whole array) is null, and so is a number that is not finite. The text is the
// compact dump() of nlohmann::ordered_json.

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "seg2/trace_block.h"

class Byte_Reader;
class seg2record;
class String_Block;

// Text for JSON: the bytes themselves when they are valid UTF-8, otherwise each byte as the
// Latin-1 character of that code.
std::string json_text(std::string_view bytes);

// Every entry of a block, keyword to value, in the order the block is written.
nlohmann::ordered_json keywords_json(const String_Block& block);

// The members of a trace's object before "keywords", one trace after another. The keyword
// lookups (and their not-found notices) are those of the concise table row, in its order; the
// trace's samples must be in memory. The members are given each trace's values in place.
class Trace_Numbers {
public:
    Trace_Numbers();
    // The object stays valid until the next call.
    const nlohmann::ordered_json& operator()(const Trace_Block& trace, std::size_t index);

    // The values themselves: the parameters of the concise table row and the RMS value.
    Trace_Parameters values(const Trace_Block& trace, double& rms_value, Parameter_Keywords_Found& found);

private:
    double rms(const Trace_Block& trace, double descaling_factor, std::uint32_t stack);

    nlohmann::ordered_json object_;
    Trace_Block decoded_;  // a SEG-D trace's samples as 32-bit integers
};

// A trace's whole object: its numbers, then "keywords".
nlohmann::ordered_json trace_json(Trace_Numbers& numbers, const Trace_Block& trace, std::size_t index);

// Writes trace objects as text, exactly as dump() writes them. The traces of a record mostly repeat
// their keywords and many of their values, so the text of each member is kept from the trace
// before and written again when the trace has the same keyword and value at that place; only
// what changes is dumped anew.
class Trace_Text {
public:
    Trace_Text();
    void write(const Trace_Block& trace, std::size_t index, std::ostream& out);

private:
    // One number of the object: the member's key text (with the text before it), the value
    // (unsigned, or the bits of a double) and its text.
    struct Number {
        std::string before;    // e.g. ,"delay":  or  ,  inside a location
        bool is_double = false;
        std::uint64_t bits = 0;
        std::string text;
        bool known = false;
    };
    void put(Number& number, std::uint64_t value);
    void put(Number& number, double value);
    // The same, or null when the keyword behind the number is missing.
    void put(Number& number, bool present, std::uint64_t value);
    void put(Number& number, bool present, double value);
    struct Keyword {
        std::string keyword;   // the bytes of the block
        std::string key_text;
        std::string value;
        std::string value_text;
        bool known = false;
    };

    Trace_Numbers numbers_;
    std::vector<Number> numbers_text_;
    std::string location_keys_[2];  // ,"receiver_location":  and  ,"source_location":
    std::string keywords_key_;
    std::vector<Keyword> keyword_texts_;
    std::string text_;
};

// The document without its traces: "traces" holds an empty array.
nlohmann::ordered_json record_head_json(const seg2record& record, const std::string& file);

// Writes the document's text, exactly the dump() of the whole document (without a line end), for
// a record read with read_headers from `samples`: each trace's samples are loaded in turn and
// given back before the next, and each trace is written as soon as it is worked out.
void write_record_json(seg2record& record, Byte_Reader& samples, const std::string& file, std::ostream& out);
// The same for a record whose samples are in memory.
void write_record_json(seg2record& record, const std::string& file, std::ostream& out);

// The whole document as one value, loaded the same way.
nlohmann::ordered_json record_json(seg2record& record, Byte_Reader& samples, const std::string& file);

#endif
