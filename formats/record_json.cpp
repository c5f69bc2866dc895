#include "formats/record_json.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <vector>

#include "seg2/byte_reader.h"
#include "seg2/seg2record.h"
#include "seg2/segd20.h"

using nlohmann::ordered_json;

namespace {

bool is_ascii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The library's own check: it refuses to write a string that is not valid UTF-8.
bool is_utf8(std::string_view bytes) {
    try {
        (void)ordered_json(std::string(bytes)).dump();
        return true;
    } catch (const ordered_json::type_error&) {
        return false;
    }
}

// Calls f(keyword, value) for every entry of the block in the order it is written: the entries
// as the block keeps them, NOTE last. The views stay valid while the block is not changed.
template <typename F>
void for_each_entry(const String_Block& block, F f) {
    bool has_note = false;
    std::string_view note_value;
    for (const auto& e : block.entries()) {
        const std::string_view keyword(e.first.data(), e.first.size());
        const std::string_view value(e.second.data(), e.second.size());
        if (keyword == "NOTE") {
            has_note = true;
            note_value = value;
        } else {
            f(keyword, value);
        }
    }
    if (has_note) f(std::string_view("NOTE"), note_value);
}

void set_location(ordered_json& array, const Location& l) {
    array[0] = l.x;
    array[1] = l.y;
    array[2] = l.z;
}

}  // namespace

std::string json_text(std::string_view bytes) {
    if (is_ascii(bytes) || is_utf8(bytes)) return std::string(bytes);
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
    // The members go straight to the end of the object: its own insertion looks for the key
    // among every member before it, which makes a block of many keywords cost the square of
    // their count. The keywords of a block differ, but two can have one text (a Latin-1 byte
    // and the UTF-8 pair it becomes): the later value then takes the earlier member's place,
    // as the object's own insertion would do.
    ordered_json keywords = ordered_json::object();
    auto& members = keywords.get_ref<ordered_json::object_t&>();
    using Members = std::vector<ordered_json::object_t::value_type, ordered_json::object_t::allocator_type>;
    Members& list = members;
    std::unordered_map<std::string, std::size_t> converted;  // keys that are not the block's bytes
    for_each_entry(block, [&](std::string_view keyword, std::string_view value) {
        std::string key = json_text(keyword);
        const bool same_bytes = key.size() == keyword.size();
        if (!converted.empty() || !same_bytes) {
            if (converted.empty()) {
                for (std::size_t i = 0; i < list.size(); ++i) converted.emplace(list[i].first, i);
            }
            const auto found = converted.find(key);
            if (found != converted.end()) {
                list[found->second].second = json_text(value);
                return;
            }
            converted.emplace(key, list.size());
        }
        list.emplace_back(std::move(key), json_text(value));
    });
    return keywords;
}

Trace_Numbers::Trace_Numbers() {
    // The members in the document's order; each trace gives them its values.
    object_["trace"] = 0u;
    object_["format"] = 0u;
    object_["samples"] = 0u;
    object_["sample_interval"] = 0.0;
    object_["delay"] = 0.0;
    object_["descaling_factor"] = 0.0;
    object_["stack"] = 0u;
    object_["receiver_location"] = ordered_json::array({0.0, 0.0, 0.0});
    object_["source_location"] = ordered_json::array({0.0, 0.0, 0.0});
    object_["rms"] = 0.0;
}

double Trace_Numbers::rms(const Trace_Block& trace, double descaling_factor, std::uint32_t stack) {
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

Trace_Parameters Trace_Numbers::values(const Trace_Block& trace, double& rms_value, Parameter_Keywords_Found& found) {
    const Trace_Parameters p = trace.get_parameters(found);
    rms_value = rms(trace, p.descaling_factor, p.number_of_stacks);
    return p;
}

const ordered_json& Trace_Numbers::operator()(const Trace_Block& trace, std::size_t index) {
    double rms_value = 0.0;
    Parameter_Keywords_Found found;
    const Trace_Parameters p = values(trace, rms_value, found);
    // The members in the order the constructor made them; a number whose keyword the trace
    // lacks is null.
    auto member = object_.get_ref<ordered_json::object_t&>().begin();
    auto next = [&]() -> ordered_json& { return (member++)->second; };
    auto number_or_null = [](ordered_json& to, bool present, auto value) {
        if (present) to = value;
        else to = nullptr;
    };
    next() = static_cast<std::uint64_t>(index) + 1;
    next() = static_cast<unsigned>(p.format_code);
    next() = p.number_of_samples;
    number_or_null(next(), found.sample_interval, p.sample_interval);
    number_or_null(next(), found.delay, p.delay);
    number_or_null(next(), found.descaling_factor, p.descaling_factor);
    number_or_null(next(), found.stack, p.number_of_stacks);
    for (const auto& l : {std::make_pair(found.receiver_location, &p.receiver_location),
                          std::make_pair(found.source_location, &p.source_location)}) {
        ordered_json& array = next();
        if (l.first) set_location(array, *l.second);
        else array = nullptr;
    }
    next() = rms_value;
    return object_;
}

ordered_json trace_json(Trace_Numbers& numbers, const Trace_Block& trace, std::size_t index) {
    ordered_json object = numbers(trace, index);
    object["keywords"] = keywords_json(trace.strings);
    return object;
}

Trace_Text::Trace_Text() : keywords_key_(ordered_json("keywords").dump()) {
    // The numbers in the order of the object, each with the text that goes before it: the key
    // of its member, or the comma between the coordinates of a location.
    auto key = [](const char* name, bool first = false) {
        return std::string(first ? "{" : ",") + ordered_json(name).dump() + ":";
    };
    const std::string before[] = {
        key("trace", true), key("format"), key("samples"), key("sample_interval"), key("delay"),
        key("descaling_factor"), key("stack"), "[", ",", ",", "[", ",", ",", key("rms"),
    };
    location_keys_[0] = key("receiver_location");
    location_keys_[1] = key("source_location");
    for (const std::string& text : before) {
        numbers_text_.emplace_back();
        numbers_text_.back().before = text;
    }
}

void Trace_Text::put(Number& number, std::uint64_t value) {
    if (!number.known || number.is_double || number.bits != value) {
        number.is_double = false;
        number.bits = value;
        number.text = ordered_json(value).dump();
        number.known = true;
    }
    text_ += number.before;
    text_ += number.text;
}

void Trace_Text::put(Number& number, double value) {
    // Compared by their bits: 0.0 and -0.0 are written differently.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    if (!number.known || !number.is_double || number.bits != bits) {
        number.is_double = true;
        number.bits = bits;
        number.text = ordered_json(value).dump();
        number.known = true;
    }
    text_ += number.before;
    text_ += number.text;
}

void Trace_Text::put(Number& number, bool present, std::uint64_t value) {
    if (present) {
        put(number, value);
    } else {
        text_ += number.before;
        text_ += "null";
    }
}

void Trace_Text::put(Number& number, bool present, double value) {
    if (present) {
        put(number, value);
    } else {
        text_ += number.before;
        text_ += "null";
    }
}

void Trace_Text::write(const Trace_Block& trace, std::size_t index, std::ostream& out) {
    // {"trace":T,...,"receiver_location":[X,Y,Z],...,"rms":R,"keywords":{"K":"V",...}}: the
    // members and elements joined as dump() joins them.
    std::string& text = text_;
    text.clear();
    double rms = 0.0;
    Parameter_Keywords_Found found;
    const Trace_Parameters p = numbers_.values(trace, rms, found);
    Number* n = numbers_text_.data();
    put(*n++, static_cast<std::uint64_t>(index) + 1);
    put(*n++, static_cast<std::uint64_t>(p.format_code));
    put(*n++, static_cast<std::uint64_t>(p.number_of_samples));
    put(*n++, found.sample_interval, p.sample_interval);
    put(*n++, found.delay, p.delay);
    put(*n++, found.descaling_factor, p.descaling_factor);
    put(*n++, found.stack, static_cast<std::uint64_t>(p.number_of_stacks));
    const bool location_found[2] = {found.receiver_location, found.source_location};
    const Location* locations[2] = {&p.receiver_location, &p.source_location};
    for (int k = 0; k < 2; ++k) {
        text += location_keys_[k];
        if (!location_found[k]) {
            text += "null";
            n += 3;
            continue;
        }
        put(*n++, locations[k]->x);
        put(*n++, locations[k]->y);
        put(*n++, locations[k]->z);
        text += ']';
    }
    put(*n++, rms);
    text += ',';
    text += keywords_key_;
    text += ":{";
    std::size_t i = 0;
    for_each_entry(trace.strings, [&](std::string_view keyword, std::string_view value) {
        if (i == keyword_texts_.size()) keyword_texts_.emplace_back();
        Keyword& entry = keyword_texts_[i];
        if (!entry.known || entry.keyword != keyword) {
            entry.keyword.assign(keyword.data(), keyword.size());
            entry.key_text = ordered_json(json_text(keyword)).dump();
            entry.known = false;
        }
        if (!entry.known || entry.value != value) {
            entry.value.assign(value.data(), value.size());
            entry.value_text = ordered_json(json_text(value)).dump();
            entry.known = true;
        }
        if (i != 0) text += ',';
        text += entry.key_text;
        text += ':';
        text += entry.value_text;
        ++i;
    });
    text += "}}";
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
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

// Calls take(trace, index) for each trace in turn, its samples loaded just for it (when they are
// not in memory already: samples is null).
void for_each_trace(seg2record& record, Byte_Reader* samples,
                    const std::function<void(const Trace_Block&, std::size_t)>& take) {
    Trace_Block buffers;
    for (std::size_t i = 0; i < record.traces.size(); ++i) {
        if (samples) record.load_samples(*samples, i, record.trace_pointers[i], buffers);
        take(record.traces[i], i);
        if (samples) record.traces[i].swap_samples(buffers);
    }
}

void write_document(seg2record& record, Byte_Reader* samples, const std::string& file, std::ostream& out) {
    // The head ends with the empty array of traces and the closing brace, "[]}"; the traces go
    // between the brackets, separated by commas, as dump() writes an array.
    std::string head = record_head_json(record, file).dump();
    head.resize(head.size() - 2);
    out << head;
    Trace_Text text;
    for_each_trace(record, samples, [&](const Trace_Block& trace, std::size_t i) {
        if (i != 0) out.put(',');
        text.write(trace, i, out);
    });
    out << "]}";
}

}  // namespace

void write_record_json(seg2record& record, Byte_Reader& samples, const std::string& file, std::ostream& out) {
    write_document(record, &samples, file, out);
}

void write_record_json(seg2record& record, const std::string& file, std::ostream& out) {
    write_document(record, nullptr, file, out);
}

ordered_json record_json(seg2record& record, Byte_Reader& samples, const std::string& file) {
    ordered_json document = record_head_json(record, file);
    ordered_json& traces = document["traces"];
    Trace_Numbers numbers;
    for_each_trace(record, &samples, [&](const Trace_Block& trace, std::size_t i) {
        traces.push_back(trace_json(numbers, trace, i));
    });
    return document;
}
