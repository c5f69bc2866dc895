#include <charconv>
#include <cstdlib>

#include "ops/keyword_numbers.h"
#include "seg2/seg2record.h"

namespace {

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A number as a default-formatted output stream writes it: printf's %g, 6 significant digits,
// which to_chars in general notation with precision 6 gives character for character.
std::string formatted(double value) {
    char text[64];
    char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr;
    return std::string(text, end);
}

std::string formatted(std::uint32_t value) { return std::to_string(value); }

// The keywords of a trace's parameters, in byte order (the order of a block).
const std::string_view parameter_keywords[6] = {"DELAY",           "DESCALING_FACTOR", "RECEIVER_LOCATION",
                                                "SAMPLE_INTERVAL", "SOURCE_LOCATION",  "STACK"};

std::string formatted(const Location& l) { return formatted(l.x) + ' ' + formatted(l.y) + ' ' + formatted(l.z); }

}  // namespace

std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_white(text[i])) ++i;
        if (i == text.size()) break;
        const std::size_t start = i;
        while (i < text.size() && !is_white(text[i])) ++i;
        words.push_back(text.substr(start, i - start));
    }
    return words;
}

Location Trace_Block::get_location(const std::string& keyword) const { return location_of(strings.get_value_view(keyword)); }

Location Trace_Block::get_receiver_location() const { return get_location("RECEIVER_LOCATION"); }

Location Trace_Block::get_source_location() const { return get_location("SOURCE_LOCATION"); }

double Trace_Block::get_descaling_factor() const {
    return descaling_factor_of(strings.get_value_view("DESCALING_FACTOR"));
}

Trace_Parameters Trace_Block::get_parameters() const {
    Parameter_Keywords_Found found;
    return get_parameters(found);
}

Trace_Parameters Trace_Block::get_parameters(Parameter_Keywords_Found& found) const {
    // The six keywords in one pass over the block (in byte order there); the notices for those
    // missing follow in the order the values are taken.
    const std::string_view* const wanted = parameter_keywords;
    String_Block::Text values[6];
    strings.find_sorted(wanted, 6, values);
    auto value = [&](int k) {
        if (!values[k].data()) String_Block::notice_missing(wanted[k]);
        return values[k];
    };
    // delay, descaling factor, sample interval, then three words of each location
    thread_local Number_Memo numbers[9];
    Trace_Parameters p;
    p.format_code = data_format;
    p.delay = numbers[0](value(0));
    const String_Block::Text descaling = value(1);
    p.descaling_factor = descaling.data() ? numbers[1](descaling) : descaling_factor_of(descaling);
    p.sample_interval = numbers[2](value(3));
    p.number_of_samples = number_of_samples;
    p.number_of_stacks = value_as_count(value(5));
    p.receiver_location = location_of(value(2), numbers + 3);
    p.source_location = location_of(value(4), numbers + 6);
    found.delay = values[0].data() != nullptr;
    found.descaling_factor = values[1].data() != nullptr;
    found.receiver_location = values[2].data() != nullptr;
    found.sample_interval = values[3].data() != nullptr;
    found.source_location = values[4].data() != nullptr;
    found.stack = values[5].data() != nullptr;
    return p;
}

Trace_Block::Trace_Block(const Trace_Parameters& p, const float* samples) {
    block_id = 0x4422;
    block_size = 0;
    number_of_samples = p.number_of_samples;
    data_format = 4;
    data_block_size = static_cast<std::uint32_t>(4u * p.number_of_samples);
    reserved.fill(0x20);
    // The six keywords in their order, the block made once.
    const std::string values[6] = {formatted(p.delay),           formatted(p.descaling_factor),
                                   formatted(p.receiver_location), formatted(p.sample_interval),
                                   formatted(p.source_location),   formatted(p.number_of_stacks)};
    String_Block::Entry entries[6];
    for (int i = 0; i < 6; ++i)
        entries[i] = String_Block::Entry(String_Block::Text(parameter_keywords[i]), String_Block::Text(values[i]));
    strings.assign_entries(entries, 6);
    // Without samples the trace is built for a writer that puts them in place later.
    if (samples && p.number_of_samples != 0) samples_float32.assign(samples, samples + p.number_of_samples);
}

std::vector<Trace_Parameters> seg2record::get_trace_parameters() const {
    std::vector<Trace_Parameters> list;
    list.reserve(traces.size());
    for (const Trace_Block& trace : traces) list.push_back(trace.get_parameters());
    return list;
}

void seg2record::add_trace(Trace_Parameters p, const float* samples) { append_trace_block(Trace_Block(p, samples)); }
