/*
 * Writes SEG-2 records as one SEG-Y file in two passes. The first pass, check_record, compares
 * every trace with the first one and collects the counts and the range of coordinates; begin turns
 * these into the file headers and creates the writer; write_record then sends the traces through a
 * three-stage pipeline. The order is binding: the headers need totals from all the records, and
 * write_traces uses the writer without testing that it exists. Values shared by the passes live in
 * first_, scalar_ and the counters.
 */
#include "export/segy_export.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <segyio/segy.h>

#include "export/segy_writer.h"
#include "export/stage_pipeline.h"
#include "seg2/notices.h"
#include "seg2/seg2record.h"

namespace {

std::string trace_in(const std::string& record, std::size_t index) {
    return record + ", trace " + std::to_string(index + 1);
}

// A keyword's value as the record writes it, for messages and the textual header.
std::string shown(const String_Block& strings, const char* keyword) {
    return strings.has(keyword) ? strings.get_value(keyword) : std::string("(none)");
}

}  // namespace

Segy_Export::Segy_Export(std::string version) : version_(std::move(version)) {}

Segy_Export::~Segy_Export() = default;

// Takes trace 1 of the output as the reference for all others. The caller makes sure there is a
// trace, since front() needs one. Texts are copied, so begin does not need the record any more.
void Segy_Export::check_first(const seg2record& record, const std::string& name) {
    const Trace_Block& trace = record.traces.front();
    First_Trace& f = first_;
    f.record = name;
    f.samples = trace.number_of_samples;
    f.interval_text = shown(trace.strings, "SAMPLE_INTERVAL");
    f.delay_text = shown(trace.strings, "DELAY");
    f.interval = value_as_double(segy::value_of(trace.strings, "SAMPLE_INTERVAL"));
    f.record_traces = record.number_of_traces;
    f.line_id = segy::value_of(trace.strings, "LINE_ID");
    f.units = segy::value_of(record.strings, "UNITS");
    for (const auto& e : record.strings.entries())
        f.file_keywords.emplace_back(std::string(e.first), std::string(e.second));

    if (f.samples > 65535)
        throw std::invalid_argument(trace_in(name, 0) + ": " + std::to_string(f.samples) +
                                    " samples; a SEG-Y trace holds at most 65535.");
    f.interval_us = segy::round_scaled(f.interval, 1e6);
    // Written as a negated comparison so that NaN is refused too. An interval of 0.00025 s becomes
    // 250 microseconds; the limit is what an unsigned 16-bit field holds.
    if (!(f.interval >= 0.0) || f.interval_us > 65535)
        throw std::invalid_argument(trace_in(name, 0) + ": the sample interval " + f.interval_text +
                                    " s is negative or over 65535 microseconds; SEG-Y cannot hold it.");
}

void Segy_Export::check_record(const seg2record& record, const std::string& name) {
    if (records_ == 0 && !record.traces.empty()) check_first(record, name);
    for (std::size_t i = 0; i < record.traces.size(); ++i) {
        const Trace_Block& trace = record.traces[i];
        if (trace.number_of_samples != first_.samples)
            throw std::invalid_argument(trace_in(name, i) + " has " + std::to_string(trace.number_of_samples) +
                                        " samples and trace 1 of " + first_.record + " has " +
                                        std::to_string(first_.samples) +
                                        "; the traces of a SEG-Y file have one length.");
        const double interval = value_as_double(segy::value_of(trace.strings, "SAMPLE_INTERVAL"));
        // The numbers are compared, not the texts, so "0.00025" and "0.000250" agree. The
        // comparison is exact: two intervals that differ but round to the same microsecond are
        // refused.
        if (interval != first_.interval)
            throw std::invalid_argument(trace_in(name, i) + " has the sample interval " +
                                        shown(trace.strings, "SAMPLE_INTERVAL") + " and trace 1 of " +
                                        first_.record + " has " + first_.interval_text +
                                        "; the traces of a SEG-Y file have one sample interval.");
        // All traces share one coordinate exponent, so each location must be seen before the first
        // trace header is written.
        segy::add_coordinates(scalar_, trace);
    }
    ++records_;
    traces_ += record.traces.size();
    last_record_ = name;
}

void Segy_Export::begin(std::ostream& out) {
    const First_Trace& f = first_;
    // The small tolerance absorbs floating-point error in the product. An interval of 0.0000625 s
    // is 62.5 microseconds, differs from its rounded value by half a microsecond and gets the
    // second warning.
    if (f.interval == 0.0) {
        notices() << "Warning: " << trace_in(f.record, 0)
                  << " has no sample interval (SAMPLE_INTERVAL missing or 0); the SEG-Y headers hold 0.\n";
    } else if (std::fabs(f.interval * 1e6 - static_cast<double>(f.interval_us)) > 1e-6) {
        notices() << "Warning: the sample interval " << f.interval_text << " s of " << f.record
                  << " is not a whole number of microseconds; the SEG-Y headers hold " << f.interval_us
                  << " (the textual header keeps " << f.interval_text << ").\n";
    }

    std::vector<std::string> cards;
    std::string source = f.record;
    if (records_ > 1) source = f.record + " to " + last_record_ + " (" + std::to_string(records_) + " records)";
    cards.push_back("quarrix " + version_ + " SEG-Y rev 1 from " + source);
    cards.push_back("TRACES " + std::to_string(traces_) + " SAMPLES " + std::to_string(f.samples) +
                    " SAMPLE_INTERVAL " + f.interval_text + " DELAY " + f.delay_text);
    for (const auto& keyword : f.file_keywords) {
        // Card 40 is kept for the end mark. Two cards are filled already, so at most 37 file
        // keywords fit and the rest are left out.
        if (cards.size() == 39) break;
        cards.push_back(keyword.first + " " + keyword.second);
    }

    segy::Binary_Header_Values values;
    // Taken from the first record alone; later records may have another number of traces.
    values.traces_per_ensemble = f.record_traces;
    values.interval_us = f.interval_us;
    values.samples = f.samples;
    values.measurement_system = segy::measurement_system(f.units);
    values.line_number = segy::whole_number(f.line_id);
    char binary[SEGY_BINARY_HEADER_SIZE];
    segy::fill_binary_header(binary, values);

    writer_ = std::make_unique<Segy_Writer>(out, f.samples);
    writer_->write_file_headers(segy::textual_header(cards), binary);
}

void Segy_Export::clamped(const char* field, const std::string& name, std::size_t trace) {
    // insert reports false for a name that is already in the set, so each field warns once over
    // all records, not once per record.
    if (!clamp_warnings_.insert(field).second) return;
    notices() << "Warning: " << trace_in(name, trace) << ": the " << field
              << " is beyond the field; the nearest value it holds is written (here and in any later trace).\n";
}

void Segy_Export::write_record(seg2record& record, Byte_Reader& samples, const std::string& name) {
    write_traces(record, &samples, name);
}

void Segy_Export::write_record(seg2record& record, const std::string& name) { write_traces(record, nullptr, name); }

// A null samples pointer means that the samples are already in memory. The first pass must have
// seen all records before this runs, because the exponent is read from the finished scalar_.
void Segy_Export::write_traces(seg2record& record, Byte_Reader* samples, const std::string& name) {
    ++written_records_;
    const int exponent = scalar_.exponent();
    // A fixed starting point for the numbering in this record; sequence_ itself moves only after
    // the pipeline has finished. After a first record of 24 traces, the second starts at 25.
    const std::int64_t first_sequence = sequence_;
    // Traces go in groups of about 1 MiB, three groups in memory, through three stages that
    // overlap: reading a group's samples and filling its headers (this thread: the record and
    // the warnings are touched here only), scaling the group before it and converting it to
    // big-endian, and writing the one before that in one piece.
    const std::size_t trace_bytes = 240 + 4 * std::size_t{first_.samples};
    // With 1000 samples a trace takes 4240 bytes and a group holds 247 traces; with 65535 samples
    // it holds 3.
    const std::size_t group = std::max<std::size_t>(1, (std::size_t{1} << 20) / trace_bytes);
    const std::size_t total = record.traces.size();
    // Rounded up, so the remainder gets a group of its own: 500 traces in groups of 247 make 3
    // groups, the last with 6 traces.
    const std::size_t groups = (total + group - 1) / group;
    constexpr std::size_t slots = 3;
    std::vector<Segy_Writer::Traces> buffers(slots, Segy_Writer::Traces(first_.samples, std::min(group, total)));
    // Format 4 samples are read straight into the buffer and scaled by the conversion stage
    // (the factor of each trace); other formats are converted and scaled as they are read
    // (no factor left).
    std::vector<std::vector<float>> factors(slots, std::vector<float>(std::min(group, total)));
    // Like the factors, these flags are kept per slot, so the reading stage can fill one group
    // while the conversion stage works on another.
    std::vector<std::vector<char>> scale_later(slots, std::vector<char>(std::min(group, total)));
    Trace_Block loaded;
    auto count_of = [&](std::size_t g) { return std::min(group, total - g * group); };
    auto read = [&](std::size_t g, std::size_t slot) {
        Segy_Writer::Traces& out = buffers[slot];
        for (std::size_t k = 0; k < count_of(g); ++k) {
            const std::size_t i = g * group + k;
            Trace_Block& trace = record.traces[i];
            // The file was checked in the first pass; one that changed since is refused, not cut.
            if (trace.number_of_samples != first_.samples)
                throw std::invalid_argument(trace_in(name, i) + " changed while it was converted.");
            segy::Trace_Place place;
            // This number runs on through the whole file, while trace_number starts at 1 again in
            // each record.
            place.sequence_number = first_sequence + static_cast<std::int64_t>(i) + 1;
            place.record_position = static_cast<std::int64_t>(written_records_);
            place.trace_number = static_cast<std::int64_t>(i + 1);
            segy::fill_trace_header(out.header(k), trace, record, place, exponent, first_.samples,
                                    first_.interval_us, [&](const char* field) { clamped(field, name, i); });
            bool unscaled = false;
            const float factor = segy::sample_factor(trace, unscaled);
            if (unscaled && !unscaled_warning_) {
                unscaled_warning_ = true;
                notices() << "Warning: " << trace_in(name, i)
                          << ": DESCALING_FACTOR is missing, not a number or 0; its samples, and those of any "
                             "later such trace, are written with the factor 1.\n";
            }
            factors[slot][k] = factor;
            // Only format 4 samples that come from a reader take the direct way; those already in
            // memory are scaled by the copy below.
            scale_later[slot][k] = samples && trace.data_format == 4;
            if (scale_later[slot][k]) {
                trace.read_float32_into(*samples, record.trace_pointers[i], out.samples(k));
            } else {
                if (samples) record.load_samples(*samples, i, record.trace_pointers[i], loaded);
                trace.copy_decoded_samples_as_float(out.samples(k), factor);
                // Hands the samples back to the shared buffer, so a record read by headers does
                // not pile up the samples of all its traces.
                if (samples) trace.swap_samples(loaded);
            }
        }
        return true;
    };
    auto convert = [&](std::size_t g, std::size_t slot) {
        Segy_Writer::Traces& out = buffers[slot];
        for (std::size_t k = 0; k < count_of(g); ++k) {
            // These samples already carry their factor; multiplying again would apply it twice.
            if (!scale_later[slot][k]) continue;
            // The same single-precision product as the float conversion of -extract_traces.
            float* p = out.samples(k);
            const float factor = factors[slot][k];
            for (std::size_t j = 0; j < first_.samples; ++j) p[j] = p[j] * factor;
        }
        // Must follow the scaling: once the bytes are big-endian, the values can no longer be
        // multiplied as floats.
        out.convert(count_of(g));
        return true;
    };
    auto write = [&](std::size_t g, std::size_t slot) { return writer_->write(buffers[slot], count_of(g)); };
    // The list gives the order each group passes through, and the slot count matches the number of
    // buffers, so the stages can each hold a different group.
    Stage_Pipeline pipeline(slots, {read, convert, write});
    pipeline.run(groups);
    sequence_ += static_cast<std::int64_t>(record.traces.size());
}

// Before begin there is no writer, and so nothing that could have failed.
bool Segy_Export::good() const { return !writer_ || writer_->good(); }
