#include "export/record_json.h"

#include <algorithm>

#include "seg2/byte_reader.h"
#include "seg2/seg2record.h"
#include "seg2/segd20.h"

using nlohmann::ordered_json;

namespace {

bool is_ascii(const std::string& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The library's own check: it refuses to write a string that is not valid UTF-8.
bool is_utf8(const std::string& bytes) {
    try {
        (void)ordered_json(bytes).dump();
        return true;
    } catch (const ordered_json::type_error&) {
        return false;
    }
}

ordered_json location_json(const Location& l) { return ordered_json::array({l.x, l.y, l.z}); }

}  // namespace

std::string json_text(const std::string& bytes) {
    if (is_ascii(bytes) || is_utf8(bytes)) return bytes;
    // Latin-1: byte b is the character U+00bb, two bytes of UTF-8 from 0x80 up.
    std::string text;
    text.reserve(2 * bytes.size());
    for (const char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            text.push_back(c);
        } else {
            text.push_back(static_cast<char>(0xC0 | (b >> 6)));
            text.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return text;
}

ordered_json keywords_json(const String_Block& block) {
    // The order of the writer: the keywords as the block keeps them, NOTE last.
    static const std::string note = "NOTE";
    ordered_json keywords = ordered_json::object();
    for (const auto& e : block.entries()) {
        const std::string keyword(e.first);
        if (keyword != note) keywords[json_text(keyword)] = json_text(std::string(e.second));
    }
    if (block.has(note)) keywords[note] = json_text(block.get_value(note));
    return keywords;
}

double Trace_Json::rms(const Trace_Block& trace, double descaling_factor, std::uint32_t stack) {
    if (trace.data_format != 3) return trace.rms_value(descaling_factor, stack);
    // SEG-D samples are decoded to integers and summed as a trace of 32-bit integers is.
    const std::size_t n = trace.number_of_samples;
    const std::size_t whole = std::min(n, trace.segd_bytes.size() / 10 * 4);
    decoded_.data_format = 2;
    decoded_.number_of_samples = trace.number_of_samples;
    decoded_.samples_int32.assign(n, 0);
    if (whole != 0) decode_segd20(trace.segd_bytes.data(), whole, decoded_.samples_int32.data());
    return decoded_.rms_value(descaling_factor, stack);
}

ordered_json Trace_Json::operator()(const Trace_Block& trace, std::size_t index) {
    const Trace_Parameters p = trace.get_parameters();
    ordered_json t = ordered_json::object();
    t["trace"] = static_cast<std::uint64_t>(index) + 1;
    t["format"] = static_cast<unsigned>(p.format_code);
    t["samples"] = p.number_of_samples;
    t["sample_interval"] = p.sample_interval;
    t["delay"] = p.delay;
    t["descaling_factor"] = p.descaling_factor;
    t["stack"] = p.number_of_stacks;
    t["receiver_location"] = location_json(p.receiver_location);
    t["source_location"] = location_json(p.source_location);
    t["rms"] = rms(trace, p.descaling_factor, p.number_of_stacks);
    t["keywords"] = keywords_json(trace.strings);
    return t;
}

ordered_json record_head_json(const seg2record& record, const std::string& file) {
    ordered_json head = ordered_json::object();
    head["file"] = json_text(file);
    head["revision"] = record.revision_number;
    head["number_of_traces"] = record.number_of_traces;
    head["keywords"] = keywords_json(record.strings);
    head["traces"] = ordered_json::array();
    return head;
}

namespace {

// Each trace's object in turn, its samples loaded just for it.
void for_each_trace(seg2record& record, Byte_Reader& samples,
                    const std::function<void(ordered_json&& trace)>& take) {
    Trace_Json trace_json;
    Trace_Block buffers;
    for (std::size_t i = 0; i < record.traces.size(); ++i) {
        record.load_samples(samples, i, record.trace_pointers[i], buffers);
        ordered_json trace = trace_json(record.traces[i], i);
        record.traces[i].swap_samples(buffers);
        take(std::move(trace));
    }
}

}  // namespace

void dump_record_json(seg2record& record, Byte_Reader& samples, const std::string& file,
                      const std::function<void(const std::string& piece)>& piece) {
    // The head ends with the empty array of traces and the closing brace, "[]}"; the traces
    // go between its brackets, separated by commas, as one dump() writes an array.
    std::string head = record_head_json(record, file).dump();
    head.resize(head.size() - 2);
    piece(head);
    static const std::string comma = ",";
    bool first = true;
    for_each_trace(record, samples, [&](ordered_json&& trace) {
        if (!first) piece(comma);
        first = false;
        piece(trace.dump());
    });
    piece("]}");
}

ordered_json record_json(seg2record& record, Byte_Reader& samples, const std::string& file) {
    ordered_json document = record_head_json(record, file);
    ordered_json& traces = document["traces"];
    for_each_trace(record, samples, [&](ordered_json&& trace) { traces.push_back(std::move(trace)); });
    return document;
}
