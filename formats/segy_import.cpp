/*
 * Reads a SEG-Y file and turns its traces into SEG-2 records. The constructor checks the file's
 * layout with its own reads before segyio opens it, keeps every trace header in memory, then
 * settles the sample intervals and warns about doubtful geometry. From there ensembles() cuts the
 * traces into runs, make_record() builds a record of keywords without samples for one run, and
 * write() or load_samples() fills in the samples of that same run. Samples come in two steps,
 * fetch_trace() for the raw bytes and then decode_trace() for native numbers; write() gives each
 * step a thread of its own through Read_Ahead. Decoding also counts the samples that
 * warn_about_samples() reports, so that call belongs after the samples have been read.
 */
#include "formats/segy_import.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>

#include <segyio/segy.h>

#include "files/input_descriptor.h"
#include "files/segy_input.h"
#include "formats/ibm_float.h"
#include "formats/segy_headers.h"
#include "ops/number_text.h"
#include "seg2/notices.h"
#include "seg2/seg2record.h"

namespace {

// The 3200 bytes of the textual header and the 400 of the binary header; trace headers start here
// when there are no extended textual headers.
constexpr std::size_t file_headers = 3600;
// A SEG-2 file descriptor holds a 4-byte pointer for each trace in a block whose size is a 16-bit
// number: 65535 / 4 gives 16383. ensembles() enforces it.
constexpr std::size_t most_record_traces = 16383;

// The bytes a sample takes in each format read here; 0 for the others.
int sample_size(int format) {
    // The constructor refuses a format that gives 0, so the branches on format_ further down meet
    // only these five, and a new format added here needs a branch in fetch_trace, decode_trace and
    // make_record too.
    switch (format) {
    case SEGY_IBM_FLOAT_4_BYTE:
    case SEGY_SIGNED_INTEGER_4_BYTE:
    case SEGY_IEEE_FLOAT_4_BYTE: return 4;
    case SEGY_SIGNED_SHORT_2_BYTE: return 2;
    case SEGY_SIGNED_CHAR_1_BYTE: return 1;
    default: return 0;
    }
}

// A coordinate scalar applied, in one operation: 0 counts as 1, a negative scalar divides.
double scaled(std::int32_t value, std::int32_t scalar) {
    // One division rounds once: 12345 at -100 is 12345 / 100.0 = 123.45, while multiplying by 0.01
    // would round the factor and then the product.
    if (scalar == 0 || scalar == 1) return value;
    return scalar < 0 ? value / static_cast<double>(-scalar) : value * static_cast<double>(scalar);
}

// Indexes count from 0 in the code and from 1 in the messages.
std::string trace_of(const std::string& name, std::size_t index) {
    return name + ", trace " + std::to_string(index + 1);
}

// True when the file begins as a Seismic Unix trace does: a 240-byte trace header whose count of
// samples (bytes 115-116, in either byte order) makes the file a whole number of traces of
// 4-byte samples.
bool looks_like_seismic_unix(const unsigned char* head, std::size_t have, std::uint64_t size) {
    // The count of samples is read below from bytes 114 and 115, so a head shorter than one trace
    // header cannot be tested.
    if (have < 240) return false;
    for (const bool little : {true, false}) {
        const std::uint32_t n = little ? std::uint32_t{head[114]} | std::uint32_t{head[115]} << 8
                                       : std::uint32_t{head[114]} << 8 | head[115];
        // With n = 1000 a trace takes 240 + 4000 = 4240 bytes, and a file of 42400 bytes passes as
        // ten traces. A count of 0 is left out, or a zeroed header would match whenever the size
        // is a multiple of 240.
        const std::uint64_t stride = 240 + 4 * std::uint64_t{n};
        if (n > 0 && size % stride == 0) return true;
    }
    return false;
}

std::string seismic_unix_message(const std::string& name) {
    return name + " looks like a Seismic Unix file (traces without SEG-Y file headers); convert it with "
                  "segyhdrs/segywrite first.";
}

// The name of a coordinate unit (bytes 89-90) that is not a length, or nothing.
const char* angle_unit_name(std::int32_t code) {
    // The codes not listed give a null pointer, which callers take as "the coordinates can be
    // treated as lengths".
    switch (code) {
    case 2: return "seconds of arc";
    case 3: return "decimal degrees";
    case 4: return "degrees, minutes and seconds";
    default: return nullptr;
    }
}

// A sample interval in microseconds as seconds, from the microseconds: 100 us is 0.0001.
std::string interval_text(double us) { return number_text(us / 1e6); }

}  // namespace

// Depends on little_endian_, so it gives the right value only once the constructor has settled the
// byte order; the format code before that is put together by hand in both orders.
std::uint32_t Segy_Import::field16(const unsigned char* p) const {
    return little_endian_ ? std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 : std::uint32_t{p[0]} << 8 | p[1];
}

// Each byte is widened to 32 unsigned bits before its shift: a plain byte would become a signed
// int, and one of 0x80 or more shifted by 24 would not fit it. Callers that need a signed field
// cast the result.
std::uint32_t Segy_Import::field32(const unsigned char* p) const {
    return little_endian_ ? std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                std::uint32_t{p[3]} << 24
                          : std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Throws std::invalid_argument for a file it cannot take. The order of the steps matters: the byte
// order comes first, then the sample count and the trace stride, then each trace header, and only
// then the segyio handle whose calls rely on those numbers.
Segy_Import::Segy_Import(const std::string& path, const std::string& name) : name_(name) {
    Input_Descriptor d;
    if (!d.open(path, name)) throw std::invalid_argument(d.message());
    const std::uint64_t size = d.size();
    unsigned char head[file_headers];
    const std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(size, file_headers));
    d.read_at(head, have, 0);
    // A small Seismic Unix file can be shorter than the SEG-Y headers, for example one trace of
    // 500 samples at 240 + 2000 = 2240 bytes, so that is tested before the general refusal.
    if (size < file_headers) {
        if (looks_like_seismic_unix(head, have, size)) throw std::invalid_argument(seismic_unix_message(name));
        throw std::invalid_argument(name + " is not a SEG-Y file: it holds " + std::to_string(size) +
                                    " bytes, fewer than the 3600 of the textual and binary headers.");
    }

    // The format code tells the byte order: the codes 1 to 16 in one order or the other.
    const unsigned char* binary = head + 3200;
    // The two readings cannot both lie in 1 to 16. Format 5 stored as 00 05 reads as 5 in
    // big-endian and 0x0500 = 1280 in little-endian order; stored as 05 00 it is the other way
    // round.
    const std::uint32_t big = std::uint32_t{binary[24]} << 8 | binary[25];
    const std::uint32_t little = std::uint32_t{binary[25]} << 8 | binary[24];
    if (big < 1 || big > 16) {
        if (little >= 1 && little <= 16) little_endian_ = true;
    }
    format_ = static_cast<int>(little_endian_ ? little : big);
    if (sample_size(format_) == 0) {
        // The Seismic Unix hint is given only when neither order yields a code from 1 to 16. A
        // code in that range that is merely not read here, such as 4, gets the message about
        // formats instead.
        if ((big < 1 || big > 16) && (little < 1 || little > 16) && looks_like_seismic_unix(head, have, size))
            throw std::invalid_argument(seismic_unix_message(name));
        // When neither order gave a valid code, the number shown is the big-endian reading.
        throw std::invalid_argument(name + ": the sample format code (bytes 3225-3226) is " + std::to_string(format_) +
                                    "; quarrix reads 1 (IBM float), 2 (32-bit integers), 3 (16-bit integers), 5 "
                                    "(IEEE float) and 8 (8-bit integers).");
    }
    // SEG-Y rev 2 (bytes 3501-3502 0x0200 and on) adds the extended sample count and interval.
    const bool revision2 = (field16(binary + 300) >> 8) >= 2;
    const bool fixed_length = field16(binary + 302) == 1;
    std::uint64_t samples = field16(binary + 20);
    bool extended_count = false;
    // The 32-bit count is looked at only when the 16-bit one is 0. If it is zero or negative,
    // samples stays 0 and the file is refused below.
    if (samples == 0 && revision2) {
        const auto extended = static_cast<std::int32_t>(field32(binary + 68));
        if (extended > 0) {
            samples = static_cast<std::uint64_t>(extended);
            extended_count = true;
        }
    }
    // A count from the 16-bit field is read as unsigned, so one with its top bit set shows up as
    // 32768 or more. A count from the extended field may be that large, hence the flag.
    if (samples >= 32768 && !extended_count)
        throw std::invalid_argument(name + ": the samples per trace (bytes 3221-3222) are " + std::to_string(samples) +
                                    "; SEG-Y rev 1 holds at most 32767.");
    if (samples == 0)
        throw std::invalid_argument(name + ": the samples per trace (bytes 3221-3222) are 0.");
    interval_us_ = static_cast<int>(field16(binary + 16));
    if (revision2) {
        std::uint64_t bits = std::uint64_t{field32(binary + 72)} << 32 | field32(binary + 76);
        // field32 turns the bytes within each half, but in a little-endian file the low half of
        // the double also comes first, so the halves change places as well.
        if (little_endian_) bits = std::uint64_t{field32(binary + 76)} << 32 | field32(binary + 72);
        double extended = 0;
        std::memcpy(&extended, &bits, sizeof extended);
        // Arbitrary bytes can form any double, so only a finite, positive interval below 1e9
        // microseconds (1000 seconds) is taken; otherwise read_intervals() works from the 16-bit
        // interval.
        if (std::isfinite(extended) && extended > 0 && extended < 1e9) extended_interval_us_ = extended;
    }
    // Read as signed, so that 0xFFFF is -1, a count that is not stated, rather than 65535 headers.
    const auto extended = static_cast<std::int16_t>(field16(binary + 304));
    if (extended < 0)
        throw std::invalid_argument(name + ": the number of extended textual headers (bytes 3505-3506) is " +
                                    std::to_string(extended) + "; quarrix reads files that give their number.");
    // Each extended textual header takes 3200 bytes: with two of them the first trace starts at
    // 3600 + 6400 = 10000.
    trace0_ = static_cast<long>(file_headers + 3200 * static_cast<std::uint64_t>(extended));
    const std::uint64_t stride = 240 + samples * static_cast<std::uint64_t>(sample_size(format_));
    // Tested before the subtraction below, which is unsigned and would wrap to a huge trace space.
    if (static_cast<std::uint64_t>(trace0_) > size)
        throw std::invalid_argument(name + ": its " + std::to_string(extended) +
                                    " extended textual headers (bytes 3505-3506) go beyond the file's " +
                                    std::to_string(size) + " bytes.");
    const std::uint64_t trace_space = size - static_cast<std::uint64_t>(trace0_);
    const std::string count_field = extended_count ? "bytes 3269-3272" : "bytes 3221-3222";
    // Three conditions later code relies on: there is at least one trace, the file ends exactly at
    // the end of a trace, and the bytes of one trace's samples fit the int that trace_bytes_ is.
    // For 1000 samples of 4 bytes the stride is 4240.
    if (trace_space == 0 || trace_space % stride != 0 || stride - 240 > 0x7FFFFFFF)
        throw std::invalid_argument(name + ": the " + std::to_string(trace_space) +
                                    " bytes after the file headers are not a whole number of traces of " +
                                    std::to_string(stride) + " bytes (240 of header and " + std::to_string(samples) +
                                    " samples, " + count_field + ", of format " + std::to_string(format_) +
                                    ", bytes 3225-3226).");
    samples_ = static_cast<int>(samples);
    trace_bytes_ = static_cast<int>(stride - 240);  // segyio's trace size: the samples alone
    traces_ = static_cast<std::size_t>(trace_space / stride);

    // Every trace header's own count, before segyio reads it. The headers are read whole: in a
    // big-endian file they are the bytes segyio would give, kept as they are (a little-endian
    // file's headers are read again by segyio, which turns them).
    headers_.resize(traces_ * SEGY_TRACE_HEADER_SIZE);
    // Keeps the warning to the first trace whose count differs; later ones in a fixed-length file
    // are passed over silently.
    bool told_length = false;
    for (std::size_t i = 0; i < traces_; ++i) {
        unsigned char* header = reinterpret_cast<unsigned char*>(headers_.data()) + i * SEGY_TRACE_HEADER_SIZE;
        d.read_at(header, SEGY_TRACE_HEADER_SIZE, static_cast<std::uint64_t>(trace0_) + i * stride);
        const std::uint32_t n = field16(header + 114);
        // A count of 0 means the header does not say, and above 65535 samples the 16-bit field
        // cannot hold the true count, so neither is compared.
        if (n == 0 || n == samples || samples > 65535) continue;
        if (fixed_length) {
            // SEG-Y rev 1: with the fixed-length flag the binary header's count holds for every trace.
            if (!told_length)
                notices() << "Warning: " << name << ": trace " << i + 1 << "'s header says " << n
                          << " samples; the file is fixed-length with " << samples << ", as read.\n";
            told_length = true;
            continue;
        }
        // A count with its top bit set gets a message of its own, ahead of the one about a plain
        // mismatch.
        if (n >= 32768)
            throw std::invalid_argument(trace_of(name, i) + ": the number of samples (bytes 115-116) is " +
                                        std::to_string(n) + "; SEG-Y rev 1 holds at most 32767.");
        throw std::invalid_argument(trace_of(name, i) + ": the number of samples (bytes 115-116) is " +
                                    std::to_string(n) + " and the binary header's (" + count_field + ") " +
                                    std::to_string(samples) + "; quarrix reads fixed-length traces.");
    }

    // The textual header's cards that hold more than their "C nn" label.
    const std::string text = segy::from_ebcdic(reinterpret_cast<const char*>(head), 3200);
    // The 3200 characters are 40 cards of 80. They are joined by line breaks, without one at the
    // end.
    for (std::size_t c = 0; c < 40; ++c) {
        std::string card = text.substr(c * 80, 80);
        const std::size_t last = card.find_last_not_of(' ');
        if (last == std::string::npos) continue;
        card.resize(last + 1);
        // After trimming, a bare label such as "C12" or "C 1" has at most four characters and is
        // dropped. A short card that does not begin with C is kept as text.
        if (card.size() <= 4 && card[0] == 'C') continue;
        note_ += (note_.empty() ? "" : "\n") + card;
    }

    // segyio reads the file checked here, through its descriptor.
    file_ = open_segy_for_reading(d);
    // The reason is taken from errno before d is closed, since another system call could change
    // it.
    if (!file_) throw std::invalid_argument("Cannot open the input file " + name + ": " + std::strerror(errno));
    d.close();
    // The byte order has to be set before the header calls below, because segyio turns a
    // little-endian file's headers as it reads them.
    segy_set_format(file_, format_ | (little_endian_ ? SEGY_LSB : 0));
    binary_.resize(SEGY_BINARY_HEADER_SIZE);
    if (segy_binheader(file_, binary_.data()) != SEGY_OK)
        throw std::invalid_argument("The input " + name + " changed while it was being read.");
    // For a big-endian file the condition is false at once and nothing is read again. After this
    // loop headers_ holds big-endian bytes in both cases, the form segy_get_field expects in
    // trace_field(), so the two checks that follow must stay behind it.
    for (std::size_t i = 0; little_endian_ && i < traces_; ++i)
        if (segy_traceheader(file_, static_cast<int>(i), headers_.data() + i * SEGY_TRACE_HEADER_SIZE, trace0_,
                             trace_bytes_) != SEGY_OK)
            throw std::invalid_argument("The input " + name + " changed while it was being read.");
    read_intervals();
    check_geometry();
}

Segy_Import::~Segy_Import() {
    if (file_) segy_close(file_);
}

// The field argument is segyio's name for a header position. The value starts at 0, and the result
// of the segyio call is not looked at, so callers must pass a valid field and a trace below
// traces_.
std::int32_t Segy_Import::trace_field(std::size_t trace, int field) const {
    std::int32_t value = 0;
    segy_get_field(headers_.data() + trace * SEGY_TRACE_HEADER_SIZE, field, &value);
    return value;
}

// Gives each trace one interval in microseconds, from its own header where that is usable and from
// the binary header otherwise. It may stay 0, which is warned about but not refused.
void Segy_Import::read_intervals() {
    intervals_us_.resize(traces_);
    const double binary = extended_interval_us_ > 0 ? extended_interval_us_ : interval_us_;
    // traces_ is one past the last index, so here and in negative it stands for "none found";
    // otherwise each holds the first such trace, for the message.
    std::size_t missing = traces_;
    std::size_t negative = traces_;
    for (std::size_t i = 0; i < traces_; ++i) {
        // Masking and casting gives the same signed value whether segyio extends the sign of the
        // field or not. The unsigned reading is kept beside it: bytes 9C 40 are -25536 as signed
        // and 40000 as unsigned.
        const auto own = static_cast<std::int16_t>(trace_field(i, SEGY_TR_SAMPLE_INTER) & 0xFFFF);
        double us = static_cast<std::uint16_t>(own);
        // The field is ambiguous from 32768 up. With 2000 in the binary header a stored 40000 is
        // taken as negative and becomes 2000; with 40000 in the binary header too, or 0 there, it
        // stays 40000.
        if (own < 0 && interval_us_ > 0 && interval_us_ < 32768) {
            // A negative interval (as segyio and most readers take the field) with a positive one
            // in the binary header: the binary header's.
            if (negative == traces_) negative = i;
            us = binary;
        } else if (us == 0) {
            us = binary;
        } else if (extended_interval_us_ > 0 && std::fabs(us - extended_interval_us_) < 1) {
            us = extended_interval_us_;  // the extended interval rounded (62.5 as 62 or 63)
        }
        if (us == 0 && missing == traces_) missing = i;
        intervals_us_[i] = us;
    }
    if (negative != traces_)
        notices() << "Warning: " << trace_of(name_, negative) << ": the sample interval (bytes 117-118) is "
                  << static_cast<std::int16_t>(trace_field(negative, SEGY_TR_SAMPLE_INTER) & 0xFFFF)
                  << "; the binary header's " << number_text(binary)
                  << " microseconds is used (here and in any later such trace).\n";
    if (missing != traces_)
        notices() << "Warning: " << trace_of(name_, missing)
                  << " has no sample interval (bytes 117-118 and 3217-3218 hold 0); SAMPLE_INTERVAL is 0.\n";
}

// Only warns; nothing is changed here. make_record() repeats the test for traces without
// coordinates and places those receivers itself.
void Segy_Import::check_geometry() const {
    // The horizontal distance from source to receiver of a trace, its coordinate scalar applied.
    auto distance = [&](std::size_t i) {
        // One scalar serves all four coordinates of a trace. With x values 1000 and 4000 at -10,
        // source and receiver stand at 100 and 400, a distance of 300.
        const std::int32_t scalar = trace_field(i, SEGY_TR_SOURCE_GROUP_SCALAR);
        return std::hypot(scaled(trace_field(i, SEGY_TR_GROUP_X), scalar) - scaled(trace_field(i, SEGY_TR_SOURCE_X), scalar),
                          scaled(trace_field(i, SEGY_TR_GROUP_Y), scalar) - scaled(trace_field(i, SEGY_TR_SOURCE_Y), scalar));
    };
    bool offsets_only = false;
    // The count is raised inside the comparison below, after its && test, so it grows only for
    // traces that disagree, and first is set while the count was still 0.
    std::size_t disagreeing = 0;
    std::size_t first = 0;
    std::set<std::int32_t> angles;
    for (std::size_t i = 0; i < traces_; ++i) {
        auto f = [&](int field) { return trace_field(i, field); };
        const std::int32_t units = f(SEGY_TR_COORD_UNITS);
        if (angle_unit_name(units)) angles.insert(units);
        const std::int32_t offset = f(SEGY_TR_OFFSET);
        // An offset of 0 is taken as not filled in, so it is never compared with the coordinates.
        if (offset == 0) continue;
        if (f(SEGY_TR_SOURCE_X) == 0 && f(SEGY_TR_SOURCE_Y) == 0 && f(SEGY_TR_GROUP_X) == 0 && f(SEGY_TR_GROUP_Y) == 0) {
            offsets_only = true;
            continue;
        }
        if (angle_unit_name(units)) continue;  // no distance to compare
        // The magnitudes compared: the offset's sign is the receiver's side.
        if (std::fabs(std::fabs(static_cast<double>(offset)) - distance(i)) > 1 && disagreeing++ == 0) first = i;
    }
    if (offsets_only)
        notices() << "Warning: " << name_
                  << ": the traces have offsets but no coordinates; receivers placed at x = offset from a source at "
                     "x = 0.\n";
    if (disagreeing > 0)
        notices() << "Warning: " << trace_of(name_, first) << ": the offset (bytes 37-40) is "
                  << trace_field(first, SEGY_TR_OFFSET) << " and the coordinates put the receiver "
                  << number_text(distance(first)) << " from the source; " << disagreeing
                  << (disagreeing == 1 ? " trace disagrees" : " traces disagree")
                  << " by more than a unit, and the coordinates are kept.\n";
    if (!angles.empty()) {
        // The set hands over each code once and in rising order, so the message does not depend on
        // the order of the traces.
        std::string names;
        for (const std::int32_t code : angles)
            names += std::string(names.empty() ? "" : ", ") + angle_unit_name(code) + " (" + std::to_string(code) + ")";
        notices() << "Warning: " << name_ << ": the coordinate units (bytes 89-90) are " << names
                  << ", not a length; the locations are written as stored and UNITS is NONE.\n";
    }
}

// The counters are atomic because decode_trace() raises them on the decoder thread during write().
// They add up over all traces decoded by this object, so a trace decoded twice is counted twice.
void Segy_Import::warn_about_samples() const {
    if (const std::size_t n = clamped_.load())
        notices() << "Warning: " << name_ << ": " << n << (n == 1 ? " IBM sample is" : " IBM samples are")
                  << " beyond single precision; the nearest value it holds (+-3.40282e+38) is written.\n";
    if (const std::size_t n = non_finite_.load())
        notices() << "Warning: " << name_ << ": " << n << (n == 1 ? " IEEE sample is" : " IEEE samples are")
                  << " infinite or NaN; kept as read.\n";
}

// Each ensemble is a number, the index of its first trace and a count of consecutive traces.
// Records numbered 5 5 5 6 6 give {5, 0, 3} and {6, 3, 2}.
std::vector<Segy_Import::Ensemble> Segy_Import::ensembles(bool split) const {
    std::vector<Ensemble> list;
    if (!split) {
        if (traces_ > most_record_traces)
            throw std::invalid_argument(name_ + " holds " + std::to_string(traces_) +
                                        " traces; a SEG-2 record holds at most 16383 (-split writes a record for "
                                        "each field record number).");
        // Without splitting there is a single ensemble with number 0, a number that splitting
        // refuses and so cannot produce.
        list.push_back({0, 0, traces_});
        return list;
    }
    std::set<std::int64_t> seen;
    for (std::size_t i = 0; i < traces_; ++i) {
        const std::int64_t number = trace_field(i, SEGY_TR_FIELD_RECORD);
        if (!list.empty() && list.back().number == number) {
            ++list.back().count;
            continue;
        }
        if (number < 1)
            throw std::invalid_argument(trace_of(name_, i) + ": the field record number (bytes 9-12) is " +
                                        std::to_string(number) +
                                        "; -split names each record by its number, which starts at 1.");
        // A number already seen that is not the current run's has come back, as the last one in 5
        // 5 6 5. An ensemble is one unbroken range of traces, so such a file cannot be described.
        // The list is never empty at this point, which makes list.back() valid in the message.
        if (!seen.insert(number).second)
            throw std::invalid_argument(trace_of(name_, i) + ": the field record number (bytes 9-12) " +
                                        std::to_string(number) + " comes back after " +
                                        std::to_string(list.back().number) +
                                        "; -split writes one record for each number.");
        list.push_back({number, i, 1});
    }
    // Checked once the runs are complete, so that the message can give the full count.
    for (const Ensemble& e : list)
        if (e.count > most_record_traces)
            throw std::invalid_argument(name_ + ": the field record " + std::to_string(e.number) +
                                        " (bytes 9-12) has " + std::to_string(e.count) + " traces, from trace " +
                                        std::to_string(e.first + 1) + "; a SEG-2 record holds at most 16383.");
    return list;
}

// Appends one trace block for each trace of the ensemble, in order, without samples. write() and
// load_samples() match record.traces[i] with trace ensemble.first + i, so the record must come in
// without traces and later be used with the same ensemble.
void Segy_Import::make_record(const Ensemble& ensemble, seg2record& record) const {
    std::int32_t line = 0;
    segy_get_bfield(binary_.data(), SEGY_BIN_LINE_NUMBER, &line);
    std::int32_t system = 0;
    segy_get_bfield(binary_.data(), SEGY_BIN_MEASUREMENT_SYSTEM, &system);
    std::int32_t sorting = 0;
    segy_get_bfield(binary_.data(), SEGY_BIN_SORTING_CODE, &sorting);

    // One trace with an angular unit is enough to mark the whole record, because UNITS is a
    // keyword of the file and not of a trace.
    bool angles = false;
    for (std::size_t n = 0; n < ensemble.count && !angles; ++n)
        angles = angle_unit_name(trace_field(ensemble.first + n, SEGY_TR_COORD_UNITS)) != nullptr;
    std::map<std::string, std::string> file;
    if (system == 1) file["UNITS"] = "METERS";
    if (system == 2) file["UNITS"] = "FEET";
    // Comes after the two lines above so that it replaces the binary header's length unit.
    if (angles) file["UNITS"] = "NONE";
    const std::string sort = segy::trace_sort_of(sorting);
    if (!sort.empty()) file["TRACE_SORT"] = sort;
    if (!note_.empty()) file["NOTE"] = note_;
    // The map hands over its keywords sorted and each one once.
    auto assign = [](String_Block& block, const std::map<std::string, std::string>& keywords) {
        std::vector<String_Block::Entry> entries;
        entries.reserve(keywords.size());
        for (const auto& k : keywords) entries.emplace_back(String_Block::Text(k.first), String_Block::Text(k.second));
        block.assign_entries(entries.data(), entries.size());
    };
    assign(record.strings, file);

    // IBM floats, IEEE floats and 8-bit integers all become 32-bit floats, code 4. fetch_trace()
    // and sample_bytes_of() choose their buffers by the same division, so the three must change
    // together.
    const std::uint8_t seg2_format =
        format_ == SEGY_SIGNED_SHORT_2_BYTE ? 1 : format_ == SEGY_SIGNED_INTEGER_4_BYTE ? 2 : 4;
    std::map<std::string, std::string> k;
    for (std::size_t n = 0; n < ensemble.count; ++n) {
        const std::size_t i = ensemble.first + n;
        auto f = [&](int field) { return trace_field(i, field); };
        const double interval = intervals_us_[i];
        const double first_interval = intervals_us_[ensemble.first];
        // An exact comparison is enough: read_intervals() has already replaced headers of 62 and
        // 63 by the same 62.5 when the extended interval says so.
        if (interval != first_interval)
            throw std::invalid_argument(trace_of(name_, i) + ": the sample interval (bytes 117-118) is " +
                                        number_text(interval) + " microseconds and that of trace " +
                                        std::to_string(ensemble.first + 1) + ", the first of its record, " +
                                        number_text(first_interval) +
                                        "; the traces of one record share their sample interval.");
        k.clear();
        k["SAMPLE_INTERVAL"] = interval_text(interval);
        // The time in milliseconds with its scalar, in one division (-125 at -10 is -0.0125 s).
        const std::int32_t time_scalar = f(SEGY_TR_SCALAR_TRACE_HEADER);
        const double delay_ms = f(SEGY_TR_DELAY_REC_TIME);
        // Scalars of 0 and 1 both leave the time as it is. A delay of 200 at a scalar of 10 is 200
        // * 10 / 1000 = 2 seconds.
        k["DELAY"] = number_text(time_scalar < 0   ? delay_ms / (1000.0 * -static_cast<double>(time_scalar))
                                 : time_scalar > 1 ? delay_ms * time_scalar / 1000.0
                                                   : delay_ms / 1000.0);
        k["CHANNEL_NUMBER"] = std::to_string(f(SEGY_TR_NUMBER_ORIG_FIELD));
        k["SHOT_SEQUENCE_NUMBER"] = std::to_string(f(SEGY_TR_FIELD_RECORD));
        if (const std::int32_t v = f(SEGY_TR_ENERGY_SOURCE_POINT)) k["SOURCE_STATION_NUMBER"] = std::to_string(v);
        if (const std::int32_t v = f(SEGY_TR_ENSEMBLE)) k["CDP_NUMBER"] = std::to_string(v);
        if (const std::int32_t v = f(SEGY_TR_NUM_IN_ENSEMBLE)) k["CDP_TRACE"] = std::to_string(v);
        const std::string type = segy::trace_type_of(f(SEGY_TR_TRACE_ID), f(SEGY_TR_DATA_USE));
        if (!type.empty()) k["TRACE_TYPE"] = type;
        std::int32_t stack = f(SEGY_TR_SUMMED_TRACES);
        // A sum of zero or fewer traces counts as a single one, which also keeps a reader from
        // dividing by 0.
        if (stack < 1) stack = 1;
        // The export's samples are already divided by STACK: a reader that divides again by
        // the STACK written here, and multiplies by the same DESCALING_FACTOR, gets them back.
        k["STACK"] = std::to_string(stack);
        k["DESCALING_FACTOR"] = std::to_string(stack);
        // SEG-Y scales horizontal coordinates and elevations separately, so x and y below take one
        // scalar, and the elevations and datum the other.
        const std::int32_t coordinate = f(SEGY_TR_SOURCE_GROUP_SCALAR);
        const std::int32_t elevation = f(SEGY_TR_ELEV_SCALAR);
        double gx = scaled(f(SEGY_TR_GROUP_X), coordinate);
        // The offset has no scalar: 150 places the receiver at 150 even when the coordinate scalar
        // is -10. check_geometry() compares it unscaled in the same way.
        const std::int32_t offset = f(SEGY_TR_OFFSET);
        // Only an offset (as Seismic Unix writes a line without coordinates): the geometry
        // carries it, the receiver at x = offset from a source at x = 0.
        if (offset != 0 && f(SEGY_TR_GROUP_X) == 0 && f(SEGY_TR_GROUP_Y) == 0 && f(SEGY_TR_SOURCE_X) == 0 &&
            f(SEGY_TR_SOURCE_Y) == 0)
            gx = offset;
        k["RECEIVER_LOCATION"] = number_text(gx) + " " + number_text(scaled(f(SEGY_TR_GROUP_Y), coordinate)) + " " +
                                 number_text(scaled(f(SEGY_TR_RECV_GROUP_ELEV), elevation));
        k["SOURCE_LOCATION"] = number_text(scaled(f(SEGY_TR_SOURCE_X), coordinate)) + " " +
                               number_text(scaled(f(SEGY_TR_SOURCE_Y), coordinate)) + " " +
                               number_text(scaled(f(SEGY_TR_SOURCE_SURF_ELEV), elevation));
        if (const std::int32_t v = f(SEGY_TR_RECV_DATUM_ELEV)) k["DATUM"] = number_text(scaled(v, elevation));
        // A frequency of 0 leaves the keyword out. Passing 0 as the slope field means there is no
        // slope to write, so 250 Hz with a slope of 72 gives "250 72" and a notch at 60 gives
        // "60".
        auto filter = [&](const char* keyword, int frequency, int slope) {
            const std::int32_t hz = f(frequency);
            if (hz == 0) return;
            k[keyword] = std::to_string(hz) + (slope ? " " + std::to_string(f(slope)) : std::string());
        };
        filter("ALIAS_FILTER", SEGY_TR_ALIAS_FILT_FREQ, SEGY_TR_ALIAS_FILT_SLOPE);
        filter("NOTCH_FREQUENCY", SEGY_TR_NOTCH_FILT_FREQ, 0);
        filter("LOW_CUT_FILTER", SEGY_TR_LOW_CUT_FREQ, SEGY_TR_LOW_CUT_SLOPE);
        filter("HIGH_CUT_FILTER", SEGY_TR_HIGH_CUT_FREQ, SEGY_TR_HIGH_CUT_SLOPE);
        if (f(SEGY_TR_GAIN_TYPE) == 1) k["FIXED_GAIN"] = std::to_string(f(SEGY_TR_INSTR_GAIN_CONST));
        int year = f(SEGY_TR_YEAR_DATA_REC);
        // 85 becomes 1985 and 12 becomes 2012; the years 50 to 99 belong to the 1900s and 0 to 49
        // to the 2000s. A year of 100 or more is kept.
        if (year >= 0 && year < 100) year += year >= 50 ? 1900 : 2000;  // a two-digit year
        const std::string date = segy::seg2_date(year, f(SEGY_TR_DAY_OF_YEAR));
        // A time of day is written only beside a date.
        if (!date.empty()) {
            k["ACQUISITION_DATE"] = date;
            const std::string time =
                segy::seg2_time(f(SEGY_TR_HOUR_OF_DAY), f(SEGY_TR_MIN_OF_HOUR), f(SEGY_TR_SEC_OF_MIN));
            if (!time.empty()) k["ACQUISITION_TIME"] = time;
        }
        const std::int32_t basis = f(SEGY_TR_TIME_BASE_CODE);
        // The other codes name no zone that could be written, so they leave TIME_ZONE out.
        if (basis == 4) k["TIME_ZONE"] = "UTC";
        if (basis == 2) k["TIME_ZONE"] = "GMT";
        if (line != 0) k["LINE_ID"] = std::to_string(line);

        Trace_Block trace;
        trace.data_format = seg2_format;
        // The count is set while the sample buffers stay empty; fetch_trace() sizes them when the
        // samples are wanted.
        trace.number_of_samples = static_cast<std::uint32_t>(samples_);
        assign(trace.strings, k);
        record.append_trace_block(std::move(trace));
    }
    record.check_writable();
}

// Reads the raw samples of one trace, counted from 0 in the whole file, into the buffer that suits
// its format. They are not usable numbers until decode_trace() has run, once. The calls share the
// file handle, so they must not run at the same time; write() keeps them on one thread.
void Segy_Import::fetch_trace(std::size_t number, Trace_Block& trace) const {
    const std::size_t n = static_cast<std::size_t>(samples_);
    void* to = nullptr;
    if (format_ == SEGY_SIGNED_INTEGER_4_BYTE) {
        trace.samples_int32.resize(n);
        to = trace.samples_int32.data();
    } else if (format_ == SEGY_SIGNED_SHORT_2_BYTE) {
        trace.samples_int16.resize(n);
        to = trace.samples_int16.data();
    } else {
        // IBM and IEEE floats in place; 8-bit integers at the front, widened by decode_trace.
        trace.samples_float32.resize(n);
        // The buffer has 4 bytes for each sample. The 8-bit format fills only the first quarter of
        // it, since trace_bytes_ is then just n.
        to = trace.samples_float32.data();
    }
    if (segy_readtrace(file_, static_cast<int>(number), to, trace0_, trace_bytes_) != SEGY_OK)
        throw std::invalid_argument("The input " + name_ + " changed while it was being read.");
}

// Works on the given trace alone and never touches the file, which lets it run while fetch_trace()
// fills another trace. A second call on the same samples would convert them again and spoil them.
void Segy_Import::decode_trace(Trace_Block& trace) const {
    const std::size_t n = static_cast<std::size_t>(samples_);
    if (format_ == SEGY_SIGNED_INTEGER_4_BYTE) {
        segy_to_native(format_, static_cast<long long>(n), trace.samples_int32.data());
    } else if (format_ == SEGY_SIGNED_SHORT_2_BYTE) {
        segy_to_native(format_, static_cast<long long>(n), trace.samples_int16.data());
    } else if (format_ == SEGY_SIGNED_CHAR_1_BYTE) {
        // Widened from the last byte down, so that no byte is overwritten before it is read.
        float* f = trace.samples_float32.data();
        const auto* bytes = reinterpret_cast<const signed char*>(f);
        // f[j] covers bytes 4j to 4j + 3, all of them at or after byte j. With n = 4, f[3] lands
        // on bytes 12 to 15 and f[0] on 0 to 3 once those are read; going upwards, f[0] would wipe
        // out bytes 1 to 3 first.
        for (std::size_t j = n; j-- > 0;) f[j] = static_cast<float>(bytes[j]);
    } else if (format_ == SEGY_IBM_FLOAT_4_BYTE) {
        // Converted here, not by segyio, exactly for every word (formats/ibm_float.h).
        if (const std::size_t beyond = ibm_to_float(trace.samples_float32.data(), n)) clamped_ += beyond;
    } else {
        segy_to_native(format_, static_cast<long long>(n), trace.samples_float32.data());
        if (const std::size_t special = non_finite_count(trace.samples_float32.data(), n)) non_finite_ += special;
    }
}

namespace {

// Traces read ahead of the writer in groups of about 1 MiB, three groups in memory, on two
// threads of their own: one reads a group from the file, the other converts the group before
// it, while the writer writes the one before that. The writer takes trace i with take(i),
// which exchanges the samples into the record's trace; the buffers go back to their group when
// the writer moves on.
class Read_Ahead {
public:
    using Step = std::function<void(std::size_t index, Trace_Block& trace)>;

    // Traces of 4000 bytes give groups of 1048576 / 4000 = 262, and 600 of them make (600 + 261) /
    // 262 = 3 groups. A trace above 1 MiB forms a group by itself. These members are initialized
    // in the order they are declared, which matters because groups_ is worked out from count_ and
    // group_.
    Read_Ahead(std::size_t count, std::size_t trace_bytes, Step fetch, Step decode)
        : count_(count), group_(std::max<std::size_t>(1, (std::size_t{1} << 20) / std::max<std::size_t>(1, trace_bytes))),
          groups_((count + group_ - 1) / group_), fetch_(std::move(fetch)), decode_(std::move(decode)) {
        for (auto& slot : slots_) slot.resize(std::min(group_, count_));
        // The reader may start group g once g < released_ + 3, that is, when the group that last
        // used its slot has been given back. The decoder, with nothing added, waits until the
        // group has been fetched.
        reader_ = std::thread([this] { work(fetch_, released_, slots, fetched_); });
        try {
            decoder_ = std::thread([this] { work(decode_, fetched_, 0, decoded_); });
        } catch (...) {
            // The destructor does not run when the constructor throws, and destroying a thread
            // that is still joinable ends the program, so the reader is stopped and joined here.
            stop();
            reader_.join();
            throw;
        }
    }
    ~Read_Ahead() {
        // Also reached when take() or the writer throws midway: the threads may be waiting for
        // groups that will not be released, and they must end before the slots and the mutex go.
        stop();
        reader_.join();
        decoder_.join();
    }

    // Trace `index` (taken in order from 0) into `trace`; `previous`, the trace taken before it,
    // gives its buffers back.
    void take(std::size_t index, Trace_Block& trace, Trace_Block* previous) {
        // Done before the wait, so that a finished group is free for the reader while the writer
        // is held up.
        if (previous) give_back(index - 1, *previous);
        // With groups of 262, trace 300 is number 38 of group 1, in slot 1; group 3 uses slot 0
        // again.
        const std::size_t g = index / group_;
        std::unique_lock<std::mutex> lock(mutex_);
        // A failure in either thread ends the wait too and is thrown here, in the writer's thread,
        // even if this group had already been converted.
        changed_.wait(lock, [&] { return error_ || decoded_ > g; });
        if (error_) std::rethrow_exception(error_);
        // The swap needs no lock: from decoded_ > g until give_back() moves released_ past g,
        // neither thread touches this slot.
        lock.unlock();
        trace.swap_samples(slots_[g % slots][index % group_]);
    }
    // True when trace `index` is the first of its group: taking it gives the group before back.
    bool starts_group(std::size_t index) const { return index % group_ == 0; }
    void finish(Trace_Block& last) {
        // The last trace has no following take() to return it. The test keeps count_ - 1 from
        // wrapping when there are no traces.
        if (count_ > 0) give_back(count_ - 1, last);
    }

private:
    static constexpr std::size_t slots = 3;

    void stop() {
        {
            // Set under the mutex, so that a thread between testing its condition and going to
            // sleep cannot miss the notification.
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
    }

    void give_back(std::size_t index, Trace_Block& trace) {
        const std::size_t g = index / group_;
        // The second exchange undoes the one in take(): the slot has its sized buffer again for
        // the next group, and the record's trace has what it held before.
        trace.swap_samples(slots_[g % slots][index % group_]);
        // The last group may be short, hence the second test. With 600 traces in groups of 262, a
        // release follows traces 261, 523 and 599.
        if (index % group_ == group_ - 1 || index + 1 == count_) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                released_ = g + 1;
            }
            changed_.notify_all();
        }
    }

    // Does `step` on each group once `before` (plus `ahead`) passes it, and counts it in `done`.
    void work(const Step& step, const std::size_t& before, std::size_t ahead, std::size_t& done) {
        // Each stage is one thread going through the groups in order, so a plain count tells the
        // next stage how far it may go.
        for (std::size_t g = 0; g < groups_; ++g) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // before is a reference to a counter that another thread moves, so it is read only
                // here, with the mutex held.
                changed_.wait(lock, [&] { return stop_ || error_ || g < before + ahead; });
                if (stop_ || error_) return;
            }
            try {
                std::vector<Trace_Block>& slot = slots_[g % slots];
                for (std::size_t k = 0; k < group_ && g * group_ + k < count_; ++k) step(g * group_ + k, slot[k]);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex_);
                // The first failure is kept. done is not advanced for the failed group, and both
                // threads leave at their next wait.
                if (!error_) error_ = std::current_exception();
                changed_.notify_all();
                return;
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Counted only after the whole group is done. Taking the mutex here is also what
                // makes the samples visible to the thread that sees the new count.
                done = g + 1;
            }
            changed_.notify_all();
        }
    }

    std::size_t count_;
    std::size_t group_;
    std::size_t groups_;
    Step fetch_;
    Step decode_;
    // Group g lives in slots_[g % 3]. The contents are guarded by the three counters and not by
    // the mutex, which covers only the counters, stop_ and error_.
    std::vector<Trace_Block> slots_[slots];
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t fetched_ = 0;   // groups read from the file
    std::size_t decoded_ = 0;   // groups converted
    std::size_t released_ = 0;  // groups the writer is done with
    bool stop_ = false;
    std::exception_ptr error_;
    std::thread reader_;
    std::thread decoder_;
};

}  // namespace

namespace {

// Where the samples of a trace the import made lie.
const char* sample_bytes_of(const Trace_Block& trace) {
    // The codes are those make_record() sets: 1 for 16-bit and 2 for 32-bit integers, the rest
    // 32-bit floats.
    if (trace.data_format == 1) return reinterpret_cast<const char*>(trace.samples_int16.data());
    if (trace.data_format == 2) return reinterpret_cast<const char*>(trace.samples_int32.data());
    return reinterpret_cast<const char*>(trace.samples_float32.data());
}

}  // namespace

void Segy_Import::write(seg2record& record, const Ensemble& ensemble, std::ostream& out,
                        const Samples_At& samples) const {
    // Trace numbers here start at 0 within the record, so the ensemble's first trace is added to
    // reach the place in the file. fetch_trace runs on the reader thread and decode_trace on the
    // decoder thread.
    Read_Ahead ahead(
        record.traces.size(), static_cast<std::size_t>(trace_bytes_),
        [&](std::size_t index, Trace_Block& into) { fetch_trace(ensemble.first + index, into); },
        [&](std::size_t, Trace_Block& into) { decode_trace(into); });
    // The stream is flushed before the samples of a group go back to be read over: an output
    // that keeps large blocks by reference, not copied, writes them while they are there.
    record.write(out, [&](std::size_t index, Trace_Block& trace) {
        if (index > 0 && ahead.starts_group(index)) out.flush();
        // The samples of the trace before leave the record in the same call, so at most one trace
        // of the record holds samples at a time, however large the file.
        ahead.take(index, trace, index > 0 ? &record.traces[index - 1] : nullptr);
        // The pointer holds only until the next trace is taken, when the buffer returns to its
        // slot, so the callback must use the bytes during the call.
        if (samples) samples(sample_bytes_of(trace), static_cast<std::size_t>(trace.sample_bytes()));
    });
    // Comes before finish() for the same reason as the flush between groups: the last samples go
    // back to a slot that is destroyed when this method returns.
    out.flush();
    if (!record.traces.empty()) ahead.finish(record.traces.back());
}

// Runs the two steps in turn on the caller's thread and leaves all samples in the record, so
// memory grows with the ensemble, unlike write(). The record must be the one make_record() built
// for this ensemble.
void Segy_Import::load_samples(seg2record& record, const Ensemble& ensemble) const {
    for (std::size_t i = 0; i < record.traces.size(); ++i) {
        fetch_trace(ensemble.first + i, record.traces[i]);
        decode_trace(record.traces[i]);
    }
}
