/*
 * Turns SEG-2 records into one SEG-Y file in two passes. The first pass, check_record, refuses
 * records that do not fit together and gathers what the whole output depends on: trace 1's values,
 * the coordinate scalar, the trace counts and the conditions to warn about. Then begin reports the
 * warnings, writes the file headers and makes the writer and the buffers, so it has to come after
 * the last check_record and before the first write. The second pass, write_records, cuts the
 * records into groups of traces and sends them through a pipeline that reads, converts and writes,
 * each group keeping one buffer slot on its way.
 */
#include "formats/segy_export.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <segyio/segy.h>

#include "formats/segy_writer.h"
#include "formats/stage_pipeline.h"
#include "ops/number_text.h"
#include "seg2/notices.h"
#include "seg2/seg2record.h"

namespace {

// Indexes count from 0 and messages from 1: index 0 is shown as "trace 1".
std::string trace_in(const std::string& record, std::size_t index) {
    return record + ", trace " + std::to_string(index + 1);
}

// A keyword's value as the record writes it, for messages and the textual header.
std::string shown(const String_Block& strings, const char* keyword) {
    return strings.has(keyword) ? strings.get_value(keyword) : std::string("(none)");
}

// As many buffer slots as pipeline stages, so that one group can be read while another is
// converted and a third written.
constexpr std::size_t slots = 3;
// Stands for "no record yet" or "no group yet"; being the largest std::size_t, it cannot be a real
// index.
constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

}  // namespace

// The buffers and threads of the second pass, made once for the whole output.
class Segy_Export::Conversion {
public:
    // Each slot gets room for a full group here, so the stages index these vectors without
    // resizing them.
    Conversion(std::uint32_t samples, std::size_t group)
        : group(group), buffers(slots, Segy_Writer::Traces(samples, group)), factors(slots, std::vector<float>(group)),
          exact(slots, std::vector<double>(group)), scale_later(slots, std::vector<char>(group)),
          pipeline(slots, 3) {}

    // The most traces in a group; begin works it out from the trace size and the largest record.
    std::size_t group;
    std::vector<Segy_Writer::Traces> buffers;
    // The factors, exact and scale_later vectors are indexed by slot, then by trace within the
    // group. The read stage fills a slot's entries and the convert stage uses them for the same
    // group.
    std::vector<std::vector<float>> factors;
    std::vector<std::vector<double>> exact;
    std::vector<std::vector<char>> scale_later;
    std::vector<float> scratch;  // a trace of another length than the output's
    // Reused from trace to trace by the read stage, for samples that come through a reader and are
    // not read straight into the output buffer.
    Trace_Block loaded;
    Stage_Pipeline pipeline;
};

Segy_Export::Segy_Export(std::string version, Segy_Export_Options options)
    : version_(std::move(version)), options_(options) {}

// Defined here and not in the header because the std::unique_ptr members need the complete
// Segy_Writer and Conversion types to destroy them.
Segy_Export::~Segy_Export() = default;

// Keeps trace 1 of the first record as the reference for the rest of the output. It takes front(),
// so the record must have a trace; check_record makes sure of that before the call.
void Segy_Export::check_first(const seg2record& record, const std::string& name) {
    const Trace_Block& trace = record.traces.front();
    First_Trace& f = first_;
    f.record = name;
    // A sample count given in the options takes the place of trace 1's own, and every later length
    // comparison uses the result.
    f.samples = options_.samples ? *options_.samples : trace.number_of_samples;
    f.interval_text = shown(trace.strings, "SAMPLE_INTERVAL");
    f.delay_text = shown(trace.strings, "DELAY");
    f.interval = value_as_double(segy::value_of(trace.strings, "SAMPLE_INTERVAL"));
    f.line_id = segy::value_of(trace.strings, "LINE_ID");
    f.sort = segy::value_of(record.strings, "TRACE_SORT");
    f.units = segy::length_units(segy::value_of(record.strings, "UNITS"));
    // Copied as strings, because begin uses them after the first pass, when this record may be
    // gone.
    for (const auto& e : record.strings.entries())
        f.file_keywords.emplace_back(std::string(e.first), std::string(e.second));

    f.interval_us = segy::round_scaled(f.interval, 1e6);
    // Written as a negated comparison so that NaN is refused too. An interval of 0.032767 s gives
    // 32767 us and passes; 0.033 s gives 33000 us and is refused.
    if (!(f.interval >= 0.0) || f.interval_us > segy_max_interval_us)
        throw std::invalid_argument(trace_in(name, 0) + ": the sample interval " + f.interval_text +
                                    " s is negative or over 32767 us, the most SEG-Y's 16-bit field holds (readers "
                                    "take it as signed).");
}

// Gathers the values shared by the trace headers of one record. The scalar exponent takes in the
// locations of every checked record, so this is for the second pass, once the first has ended.
segy::Trace_Frame Segy_Export::frame_of(const seg2record& record) const {
    segy::Trace_Frame frame;
    frame.scalar_exponent = scalar_.exponent();
    // Brings this record's lengths to the first record's unit, since the file has a single
    // measurement system.
    frame.length_factor =
        segy::length_factor(segy::length_units(segy::value_of(record.strings, "UNITS")), first_.units.system);
    frame.pretrigger_delay =
        options_.delay == Delay_Reading::rule && instrument_writes_pretrigger_delay(record);
    frame.samples = first_.samples;
    frame.interval_us = first_.interval_us;
    return frame;
}

// Checks one record and adds it to the totals. The counters at the end are reached only when all
// of its traces passed, but the coordinate scalar and the warning flags are updated along the way,
// so an export that has thrown here should not be carried on.
void Segy_Export::check_record(const seg2record& record, const std::string& name) {
    if (record.traces.empty())
        throw std::invalid_argument(name + " has no traces; a SEG-Y ensemble needs at least one.");
    // records_ is still 0 only for the first record, whose trace 1 must be stored before the
    // comparisons below use it.
    if (records_ == 0) check_first(record, name);
    const segy::Length_Units units = segy::length_units(segy::value_of(record.strings, "UNITS"));
    // Unknown units do not refuse the record. The set holds each distinct text once, and begin
    // lists them all in one warning.
    if (!units.known && unknown_units_.insert(segy::value_of(record.strings, "UNITS")).second &&
        unknown_units_record_.empty())
        unknown_units_record_ = name;
    const double factor = segy::length_factor(units, first_.units.system);
    // The same condition as in frame_of. The two have to agree, or the time scalar warning would
    // be decided from other times than the headers are filled with.
    const bool pretrigger = options_.delay == Delay_Reading::rule && instrument_writes_pretrigger_delay(record);
    for (std::size_t i = 0; i < record.traces.size(); ++i) {
        const Trace_Block& trace = record.traces[i];
        // Applies only without a sample count in the options, since with one a longer trace is cut
        // and its own length does not matter. It comes before the comparison with trace 1 so that
        // an overlong trace gets the message about the limit.
        if (!options_.samples && trace.number_of_samples > segy_max_samples)
            throw std::invalid_argument("SEG-Y rev 1 holds at most 32767 samples a trace; trace " +
                                        std::to_string(i + 1) + " of " + name + " has " +
                                        std::to_string(trace.number_of_samples) + ".");
        if (options_.samples) {
            // With 2000 samples asked for, traces of 1500 and of 3000 both count here, and one of
            // 2000 does not.
            if (trace.number_of_samples != first_.samples) ++resized_traces_;
        } else if (trace.number_of_samples != first_.samples) {
            throw std::invalid_argument(trace_in(name, i) + " has " + std::to_string(trace.number_of_samples) +
                                        " samples and trace 1 of " + first_.record + " has " +
                                        std::to_string(first_.samples) +
                                        "; the traces of a SEG-Y file have one length (-samples N pads or cuts "
                                        "every trace to N samples).");
        }
        const double interval = value_as_double(segy::value_of(trace.strings, "SAMPLE_INTERVAL"));
        // Rounding lets tiny differences in the written numbers pass: 0.00025 and 0.0002500000001
        // both round to 250000 ns, while 0.0000625 and 0.000062 differ by 500 ns and are refused.
        if (round_to_nanosecond(interval) != round_to_nanosecond(first_.interval))
            throw std::invalid_argument(trace_in(name, i) + " has the sample interval " +
                                        shown(trace.strings, "SAMPLE_INTERVAL") + " and trace 1 of " +
                                        first_.record + " has " + first_.interval_text +
                                        "; the traces of a SEG-Y file have one sample interval.");
        segy::add_coordinates(scalar_, trace, record, factor);
        // The time is turned from seconds into milliseconds for the test. One trace that needs a
        // scalar is enough for the warning, so later traces skip the work.
        if (!scaled_times_ && segy::time_exponent(sample_time(trace, pretrigger).first * 1000.0) != 0)
            scaled_times_ = true;
    }
    ++records_;
    names_.push_back(name);
    // The second pass plans its groups from these counts and compares each reopened record with
    // them.
    record_traces_.push_back(record.traces.size());
    traces_ += record.traces.size();
    // Becomes the traces per ensemble in the binary header and also limits the size of a group.
    largest_record_ = std::max<std::uint64_t>(largest_record_, record.traces.size());
    last_record_ = name;
}

// Uses the totals of the first pass, so at least one record must have been checked and none may be
// added afterwards. The headers go out here, ahead of any trace.
void Segy_Export::begin(std::ostream& out, const std::string& output) {
    output_ = output;
    const First_Trace& f = first_;
    if (f.interval_us == 0) {
        // An interval that is missing, 0 or rounds to 0 us is only warned about, not refused.
        notices() << "Warning: " << trace_in(f.record, 0)
                  << " has no sample interval (SAMPLE_INTERVAL missing or 0); the SEG-Y headers hold 0.\n";
    } else if (std::fabs(f.interval * 1e6 - static_cast<double>(f.interval_us)) > 1e-6 && options_.revision != 2) {
        notices() << "Warning: the sample interval " << f.interval_text << " s of " << f.record
                  << " is not a whole number of microseconds; the SEG-Y headers hold " << f.interval_us
                  << " (the textual header keeps " << f.interval_text << ").\n";
    }
    if (!unknown_units_.empty()) {
        std::string names;
        for (const std::string& u : unknown_units_) names += (names.empty() ? "" : ", ") + u;
        notices() << "Warning: " << output << ": the UNITS " << names
                  << " are not a length SEG-Y knows; the measurement system (bytes 3255-3256) holds 0 and the "
                     "lengths are written as the records hold them.\n";
    }
    if (resized_traces_ > 0)
        notices() << "Warning: " << output << ": " << resized_traces_ << (resized_traces_ == 1 ? " trace" : " traces")
                  << " padded with zeros or cut to " << f.samples << " samples.\n";
    if (scaled_times_)
        notices() << "Warning: " << output
                  << ": times are written with the time scalar of bytes 215-216, which some readers ignore.\n";

    std::vector<std::string> cards;
    cards.push_back(segy::first_card(version_, f.record, last_record_, records_, options_.revision));
    cards.push_back("TRACES " + std::to_string(traces_) + " SAMPLES " + std::to_string(f.samples) +
                    " SAMPLE_INTERVAL " + f.interval_text + " DELAY " + f.delay_text);
    for (const auto& keyword : f.file_keywords) {
        // Two cards are already in place, so at most 36 file keywords are kept and the rest are
        // dropped. SEG-Y's textual header has 40 lines, which leaves two that are not filled from
        // here.
        if (cards.size() == 38) break;
        cards.push_back(keyword.first + " " + keyword.second);
    }

    segy::Binary_Header_Values values;
    values.traces_per_ensemble = static_cast<std::int64_t>(largest_record_);
    values.interval_us = f.interval_us;
    values.samples = f.samples;
    values.measurement_system = f.units.system;
    values.sorting = segy::trace_sorting(f.sort);
    values.line_number = segy::whole_number(f.line_id);
    values.revision = options_.revision;
    // The exact interval, on a grid of 1e-6 us, so that 0.0000625 s gives 62.5.
    values.extended_interval_us = std::round(f.interval * 1e12) / 1e6;
    char binary[SEGY_BINARY_HEADER_SIZE];
    segy::fill_binary_header(binary, values);

    writer_ = std::make_unique<Segy_Writer>(out, f.samples);
    writer_->write_file_headers(segy::textual_header(cards, options_.revision), binary);
    // Traces go in groups of about 1 MiB; a group holds at most the largest record.
    const std::size_t trace_bytes = 240 + 4 * std::size_t{f.samples};
    // With 2000 samples a trace takes 8240 bytes, so 1048576 / 8240 gives 127 traces. If the
    // largest record has 48 traces, the group shrinks to 48, as a group never spans two records.
    // The inner limit of 1 covers traces longer than 1 MiB.
    const std::size_t group = std::min<std::size_t>(std::max<std::size_t>(1, (std::size_t{1} << 20) / trace_bytes),
                                                    std::max<std::uint64_t>(1, largest_record_));
    conversion_ = std::make_unique<Conversion>(f.samples, group);
}

// Called while trace headers are filled. The set is keyed by the field's text, so each field warns
// once for the whole output, naming the first trace where it happened.
void Segy_Export::clamped(const char* field, const std::string& name, std::size_t trace) {
    if (!clamp_warnings_.insert(field).second) return;
    notices() << "Warning: " << trace_in(name, trace) << ": the " << field
              << " is beyond the field; the nearest value it holds is written (here and in any later trace).\n";
}

void Segy_Export::write_record(seg2record& record, Byte_Reader& samples, const std::string& name) {
    (void)name;  // the first pass's
    // The opener ignores the index and hands back the same record each time, so this fits only an
    // output whose first pass saw exactly one record.
    write_records([&](std::size_t) { return Second_Pass{&record, &samples}; });
}

void Segy_Export::write_record(seg2record& record, const std::string& name) {
    (void)name;
    // The null reader tells the read stage that the samples are already in memory.
    write_records([&](std::size_t) { return Second_Pass{&record, nullptr}; });
}

namespace {

// Samples beyond single precision (a product with a large factor, or a double sample) as the
// nearest value it holds; NaN stays. True when one was changed. The first pass only looks for
// an exponent of all ones (infinity or NaN), branch-free so that it is vectorised.
bool clamp_to_float(float* p, std::size_t n) {
    std::uint32_t special = 0;
    for (std::size_t j = 0; j < n; ++j) {
        std::uint32_t u;
        // Copying the bytes is the well-defined way to look at a float's bits; a pointer cast
        // would break the aliasing rules.
        std::memcpy(&u, p + j, sizeof u);
        special |= static_cast<std::uint32_t>((u & 0x7F800000u) == 0x7F800000u);
    }
    if (!special) return false;
    bool changed = false;
    for (std::size_t j = 0; j < n; ++j) {
        if (std::isinf(p[j])) {
            p[j] = p[j] > 0 ? FLT_MAX : -FLT_MAX;
            changed = true;
        }
    }
    return changed;
}

}  // namespace

// Plans all groups from the first pass's counts, then runs them through the pipeline. It needs
// begin to have made conversion_ and writer_, and it reopens a record only when the groups move on
// to the next one.
void Segy_Export::write_records(const Record_Opener& reopen) {
    Conversion& c = *conversion_;
    const std::uint32_t length = first_.samples;
    // The items of the pipeline: groups of traces of about 1 MiB, a group within one record.
    struct Group {
        std::size_t record;
        std::size_t first;  // trace index in the record
        std::size_t count;
        std::int64_t sequence;  // of the group's first trace in the output, from 0
    };
    std::vector<Group> groups;
    std::int64_t sequence = 0;
    for (std::size_t r = 0; r < record_traces_.size(); ++r) {
        // With groups of 127, a record of 300 traces gives groups of 127, 127 and 46 that start at
        // traces 0, 127 and 254; the next record's sequence then starts at 300.
        for (std::size_t first = 0; first < record_traces_[r]; first += c.group)
            groups.push_back({r, first, std::min(c.group, record_traces_[r] - first),
                              sequence + static_cast<std::int64_t>(first)});
        sequence += static_cast<std::int64_t>(record_traces_[r]);
    }
    // The record in hand (the read stage's, on this thread: the record and the warnings are
    // touched here only).
    std::size_t current = none;
    Second_Pass pass;
    segy::Trace_Frame frame;
    // The first trace whose samples went beyond single precision (the convert stage's).
    std::size_t overflow_group = none;
    std::size_t overflow_trace = 0;

    // Three stages that overlap: reading a group's samples and filling its headers, scaling
    // the group before it and converting it to big-endian, and writing the one before that in
    // one piece.
    auto read = [&](std::size_t g, std::size_t slot) {
        const Group& group = groups[g];
        const std::string& name = names_[group.record];
        // Groups are in record order, so a record is opened once for all its groups. Opening the
        // next one ends the life of the previous record and reader, which is why both are fetched
        // again through pass below.
        if (group.record != current) {
            pass = reopen(group.record);
            current = group.record;
            frame = frame_of(*pass.record);
            // The file was checked in the first pass; one that changed since is refused, not cut.
            if (pass.record->traces.size() != record_traces_[group.record])
                throw std::invalid_argument(name + " changed while it was converted.");
        }
        seg2record& record = *pass.record;
        Byte_Reader* samples = pass.samples;
        Segy_Writer::Traces& out = c.buffers[slot];
        for (std::size_t k = 0; k < group.count; ++k) {
            const std::size_t i = group.first + k;
            Trace_Block& trace = record.traces[i];
            // The buffer has room for exactly `length` samples a trace. With a sample count in the
            // options any length is accepted, because the padding and cutting below deals with it.
            if (!options_.samples && trace.number_of_samples != length)
                throw std::invalid_argument(trace_in(name, i) + " changed while it was converted.");
            segy::Trace_Place place;
            // Header numbers count from 1: in a group whose sequence is 127, the third trace (k =
            // 2) gets 130.
            place.sequence_number = group.sequence + static_cast<std::int64_t>(k) + 1;
            place.record_position = static_cast<std::int64_t>(group.record + 1);
            place.trace_number = static_cast<std::int64_t>(i + 1);
            segy::fill_trace_header(out.header(k), trace, record, place, frame,
                                    [&](const char* field) { clamped(field, name, i); });
            bool unscaled = false;
            double exact = 1.0;
            // The factor comes in single precision, with the same value in double precision in
            // `exact` for when the single one overflows to infinity.
            const float factor = segy::sample_factor(trace, unscaled, exact);
            if (unscaled && !unscaled_warning_) {
                unscaled_warning_ = true;
                notices() << "Warning: " << trace_in(name, i)
                          << ": DESCALING_FACTOR is not a number or 0; its samples, and those of any "
                             "later such trace, are written with the factor 1.\n";
            }
            // Format 4 samples of the output's length are read straight into the buffer and
            // scaled by the conversion stage; other traces are converted as they are read, and
            // scaled then unless the factor is beyond single precision.
            const bool finite = std::isfinite(factor);
            c.factors[slot][k] = factor;
            c.exact[slot][k] = exact;
            float* to = out.samples(k);
            if (samples && trace.data_format == 4 && trace.number_of_samples == length) {
                c.scale_later[slot][k] = 1;
                trace.read_float32_into(*samples, record.trace_pointers[i], to);
                continue;
            }
            // A factor that is not finite in single precision is put off: the samples are copied
            // with 1 here, and the convert stage multiplies them by the exact factor.
            c.scale_later[slot][k] = !finite;
            // The samples have to be copied out between this call and swap_samples at the end of
            // the loop. Both are skipped for samples in memory, which need no loading.
            if (samples) record.load_samples(*samples, i, record.trace_pointers[i], c.loaded);
            const float applied = finite ? factor : 1.0f;
            if (trace.number_of_samples == length) {
                trace.copy_decoded_samples_as_float(to, applied);
            } else {
                // A longer trace would run past its place in the output buffer, so it is decoded
                // here first. For an output of 1000 samples, a trace of 1500 keeps its first 1000,
                // and one of 600 is followed by 400 zeros.
                c.scratch.resize(trace.number_of_samples);
                trace.copy_decoded_samples_as_float(c.scratch.data(), applied);
                const std::size_t kept = std::min<std::size_t>(length, trace.number_of_samples);
                std::copy_n(c.scratch.begin(), kept, to);
                std::fill(to + kept, to + length, 0.0f);
            }
            if (samples) trace.swap_samples(c.loaded);
        }
        return true;
    };
    auto convert = [&](std::size_t g, std::size_t slot) {
        Segy_Writer::Traces& out = c.buffers[slot];
        for (std::size_t k = 0; k < groups[g].count; ++k) {
            float* p = out.samples(k);
            bool beyond = false;
            if (c.scale_later[slot][k]) {
                const float factor = c.factors[slot][k];
                if (std::isfinite(factor)) {
                    // The same single-precision product as the float conversion of -extract_traces.
                    for (std::size_t j = 0; j < length; ++j) p[j] = p[j] * factor;
                } else {
                    // The product is formed in double precision because the result may fit where
                    // the factor does not: 0.001 times 1e39 is 1e36 and is kept, while 1 times
                    // 1e39 becomes FLT_MAX.
                    const double exact = c.exact[slot][k];
                    for (std::size_t j = 0; j < length; ++j) {
                        const double v = static_cast<double>(p[j]) * exact;
                        // Remembered separately, because the value is clamped on the next line and
                        // clamp_to_float would then find nothing to change.
                        beyond = beyond || std::fabs(v) > FLT_MAX;
                        p[j] = v > FLT_MAX ? FLT_MAX : v < -FLT_MAX ? -FLT_MAX : static_cast<float>(v);
                    }
                }
            }
            // clamp_to_float stands first so that it runs on every trace. Behind the
            // overflow_group test it would be skipped after the first overflow, and later
            // infinities would reach the file.
            if ((clamp_to_float(p, length) || beyond) && overflow_group == none) {
                overflow_group = g;
                overflow_trace = groups[g].first + k;
            }
        }
        // Must follow the scaling and clamping, which work on native floats; after this the
        // samples are big-endian.
        out.convert(groups[g].count);
        return true;
    };
    auto write = [&](std::size_t g, std::size_t slot) { return writer_->write(c.buffers[slot], groups[g].count); };
    c.pipeline.run(groups.size(), {read, convert, write});
    // The convert stage only records where the overflow happened; the warning waits until the
    // pipeline has finished, so that notices are written from this thread alone.
    if (overflow_group != none && !overflow_warning_) {
        overflow_warning_ = true;
        notices() << "Warning: " << trace_in(names_[groups[overflow_group].record], overflow_trace)
                  << ": samples times DESCALING_FACTOR / STACK go beyond single precision; the nearest value it "
                     "holds (+-3.40282e+38) is written (here and in any later trace).\n";
    }
}

// Before begin there is no writer, and so nothing that can have failed.
bool Segy_Export::good() const { return !writer_ || writer_->good(); }
