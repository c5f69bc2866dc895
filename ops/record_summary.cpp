#include <algorithm>
#include <charconv>
#include <cstring>
#include <iomanip>

#include "seg2/seg2record.h"
#include "seg2/segd20.h"

namespace {

const char* const concise_header[3] = {
    "           Data                             Time                    Sample            Receiver Location    "
    "                    Source Location          ",
    "Trace    Format    No. of    No. of        Delay    Descaling     Interval                                    "
    "                                          ",
    "  No.      Code   Samples    Stacks          (s)       Factor          (s)            X            Y         "
    "   Z            X            Y            Z",
};

// to[i] = float(from[i]) x factor; samples the trace does not hold are 0.
template <typename T>
void convert_scaled(const Sample_Vector<T>& from, float* to, std::size_t n, float factor) {
    const std::size_t m = std::min(n, from.size());
    const T* p = from.data();
    for (std::size_t i = 0; i < m; ++i) to[i] = static_cast<float>(p[i]) * factor;
    std::fill(to + m, to + n, 0.0f);
}

}  // namespace

Record_Info seg2record::get_record_info() const {
    Record_Info info;
    info.number_of_traces = number_of_traces;
    info.units = get_units();
    return info;
}

std::ostream& seg2record::print_summary(std::ostream& out) const {
    const Record_Info info = get_record_info();
    out << "Information about the SEG-2 record\n\n";
    out << "Number of traces = " << info.number_of_traces << '\n';
    out << "Spatial units: " << info.units << '\n';
    return out;
}

std::ostream& seg2record::print_concise(std::ostream& out) const {
    out << '\n';
    for (const char* line : concise_header) out << line << '\n';
    for (std::size_t i = 0; i < traces.size(); ++i) {
        // The keyword lookups of a row come before any of it is written, so that their notices
        // on standard error fall between whole lines of the table.
        const Trace_Parameters p = traces[i].get_parameters();
        out << std::setw(5) << static_cast<std::uint16_t>(i + 1);
        Trace_Block::print_concise_row(out, p);
    }
    return out;
}

std::ostream& Trace_Block::print_concise_row(std::ostream& out) const { return print_concise_row(out, get_parameters()); }

std::ostream& Trace_Block::print_concise_row(std::ostream& out, const Trace_Parameters& p) {
    // Right-aligned fields: three counts of width 10, then nine numbers of width 13 in
    // scientific notation with 3 digits after the point, as a stream of precision 3 writes them
    // (printf's %.3e; to_chars gives the same characters). A wider value widens its field.
    char row[256];
    char* end = row;
    auto field = [&](auto value, int width, auto convert) {
        char text[64];
        const char* last = convert(text, text + sizeof text, value);
        const int length = static_cast<int>(last - text);
        for (int i = length; i < width; ++i) *end++ = ' ';
        std::memcpy(end, text, static_cast<std::size_t>(length));
        end += length;
    };
    auto count = [](char* first, char* last, unsigned value) { return std::to_chars(first, last, value).ptr; };
    // Most columns hold the same number trace after trace: each keeps the text of its last
    // value, which serves again for a value of the same bits.
    struct Column {
        std::uint64_t bits = 0;
        char text[32];
        int length = -1;
    };
    thread_local Column columns[9];
    Column* column = columns;
    auto number = [&column](char* first, char* last, double value) {
        Column& c = *column++;
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        if (c.length < 0 || bits != c.bits) {
            const char* end = std::to_chars(c.text, c.text + sizeof c.text, value, std::chars_format::scientific, 3).ptr;
            c.bits = bits;
            c.length = static_cast<int>(end - c.text);
        }
        if (last - first < c.length) return first;
        std::memcpy(first, c.text, static_cast<std::size_t>(c.length));
        return first + c.length;
    };
    field(static_cast<unsigned>(p.format_code), 10, count);
    field(static_cast<unsigned>(p.number_of_samples), 10, count);
    field(static_cast<unsigned>(p.number_of_stacks), 10, count);
    for (const double value : {p.delay, p.descaling_factor, p.sample_interval, p.receiver_location.x,
                               p.receiver_location.y, p.receiver_location.z, p.source_location.x,
                               p.source_location.y, p.source_location.z})
        field(value, 13, number);
    *end++ = '\n';
    out.write(row, end - row);
    // The stream is left out of scientific notation, with its precision as it was.
    out.unsetf(std::ios::floatfield);
    return out;
}

std::vector<float> Trace_Block::get_samples_as_float() const {
    std::vector<float> values(number_of_samples);
    copy_samples_as_float(values.data());
    return values;
}

void Trace_Block::copy_samples_as_float(float* out) const { copy_samples_as_float(out, export_factor()); }

float Trace_Block::export_factor() const {
    const float d = static_cast<float>(get_descaling_factor());
    float s = static_cast<float>(value_as_count(strings.get_value_view("STACK")));
    if (s == 0.0f) s = 1.0f;
    return d / s;
}

void Trace_Block::copy_samples_as_float(float* out, float factor) const {
    const std::size_t n = number_of_samples;
    // Converted and multiplied in one pass; SEG-D samples are not decoded and export as 0.
    switch (data_format) {
    case 1: convert_scaled(samples_int16, out, n, factor); break;
    case 2: convert_scaled(samples_int32, out, n, factor); break;
    case 4: convert_scaled(samples_float32, out, n, factor); break;
    case 5: convert_scaled(samples_float64, out, n, factor); break;
    default: std::fill_n(out, n, 0.0f); break;
    }
}

void Trace_Block::copy_decoded_samples_as_float(float* out, float factor) const {
    if (data_format != 3) {
        copy_samples_as_float(out, factor);
        return;
    }
    // Whole groups of 4 are decoded a block at a time through a small buffer; samples of a last
    // group cut short (or missing bytes) are 0.
    const std::size_t n = number_of_samples;
    const std::size_t decoded = std::min(n / 4, segd_bytes.size() / 10) * 4;
    constexpr std::size_t block = 1024;
    std::int32_t values[block];
    for (std::size_t i = 0; i < decoded; i += block) {
        const std::size_t m = std::min(block, decoded - i);
        decode_segd20(segd_bytes.data() + i / 4 * 10, m, values);
        for (std::size_t j = 0; j < m; ++j) out[i + j] = static_cast<float>(values[j]) * factor;
    }
    std::fill(out + decoded, out + n, 0.0f);
}

void seg2record::copy_samples_as_float(float* buffer) const {
    if (traces.empty()) return;
    const std::size_t m = traces.front().number_of_samples;
    for (std::size_t i = 0; i < traces.size(); ++i) {
        // Every trace has m samples (the caller's check); a longer one is cut to its slot.
        if (traces[i].number_of_samples == m) {
            traces[i].copy_samples_as_float(buffer + i * m);
        } else {
            const std::vector<float> values = traces[i].get_samples_as_float();
            std::copy_n(values.begin(), std::min(m, values.size()), buffer + i * m);
        }
    }
}
