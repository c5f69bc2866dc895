#include "formats/segy_import.h"

#include <algorithm>
#include <charconv>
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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <segyio/segy.h>

#include "files/checked_open.h"
#include "files/segy_input.h"
#include "formats/segy_headers.h"
#include "seg2/seg2record.h"

namespace {

constexpr std::size_t file_headers = 3600;

// The bytes a sample takes in each format read here; 0 for the others.
int sample_size(int format) {
    switch (format) {
    case SEGY_IBM_FLOAT_4_BYTE:
    case SEGY_SIGNED_INTEGER_4_BYTE:
    case SEGY_IEEE_FLOAT_4_BYTE: return 4;
    case SEGY_SIGNED_SHORT_2_BYTE: return 2;
    case SEGY_SIGNED_CHAR_1_BYTE: return 1;
    default: return 0;
    }
}

// The shortest text that reads back as the same double.
std::string number_text(double value) {
    // As printf's %.*g writes it, at the first precision that reads back the same.
    char text[40];
    char* end = text;
    for (int precision = 1; precision <= 17; ++precision) {
        end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, precision).ptr;
        double back = 0;
        if (std::from_chars(text, end, back).ptr == end && back == value) break;
    }
    return std::string(text, end);
}

// A coordinate scalar applied: 0 counts as 1, a negative scalar divides.
double scaled(std::int32_t value, std::int32_t scalar) {
    if (scalar == 0 || scalar == 1) return value;
    return scalar < 0 ? value / static_cast<double>(-scalar) : value * static_cast<double>(scalar);
}

std::string trace_of(const std::string& name, std::size_t index) {
    return name + ", trace " + std::to_string(index + 1);
}

void read_at(int fd, void* to, std::size_t size, std::uint64_t offset, const std::string& name) {
    auto* p = static_cast<char*>(to);
    while (size > 0) {
        const ssize_t n = pread(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::invalid_argument("The input " + name + " changed while it was being read.");
        p += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
}

}  // namespace

std::uint32_t Segy_Import::field16(const unsigned char* p) const {
    return little_endian_ ? std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 : std::uint32_t{p[0]} << 8 | p[1];
}

std::uint32_t Segy_Import::field32(const unsigned char* p) const {
    return little_endian_ ? std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                std::uint32_t{p[3]} << 24
                          : std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

Segy_Import::Segy_Import(const std::string& path, const std::string& name) : name_(name) {
    Regular_Input d;
    if (!d.open(path)) {
        if (d.error_number() == ENODEV)
            throw std::invalid_argument("Cannot open the input file " + name + ": a device, not a file.");
        if (d.not_regular() && d.error_number() != EISDIR)
            throw std::invalid_argument("Cannot open the input file " + name +
                                        ": it is not a regular file (a SEG-Y file is read from a file on disk).");
        throw std::invalid_argument("Cannot open the input file " + name + ": " + std::strerror(d.error_number()));
    }
    const std::uint64_t size = d.size();
    if (size < file_headers)
        throw std::invalid_argument(name + " is not a SEG-Y file: it holds " + std::to_string(size) +
                                    " bytes, fewer than the 3600 of the textual and binary headers.");
    unsigned char head[file_headers];
    read_at(d.fd(), head, sizeof head, 0, name);

    // The format code tells the byte order: the codes 1 to 16 in one order or the other.
    const unsigned char* binary = head + 3200;
    const std::uint32_t big = std::uint32_t{binary[24]} << 8 | binary[25];
    const std::uint32_t little = std::uint32_t{binary[25]} << 8 | binary[24];
    if (big < 1 || big > 16) {
        if (little >= 1 && little <= 16) little_endian_ = true;
    }
    format_ = static_cast<int>(little_endian_ ? little : big);
    if (sample_size(format_) == 0)
        throw std::invalid_argument(name + ": the sample format code (bytes 3225-3226) is " + std::to_string(format_) +
                                    "; quarrix reads 1 (IBM float), 2 (32-bit integers), 3 (16-bit integers), 5 "
                                    "(IEEE float) and 8 (8-bit integers).");
    const std::uint32_t samples = field16(binary + 20);
    if (samples >= 32768)
        throw std::invalid_argument(name + ": the samples per trace (bytes 3221-3222) are " + std::to_string(samples) +
                                    "; SEG-Y rev 1 holds at most 32767.");
    if (samples == 0)
        throw std::invalid_argument(name + ": the samples per trace (bytes 3221-3222) are 0.");
    samples_ = static_cast<int>(samples);
    interval_us_ = static_cast<int>(field16(binary + 16));
    const auto extended = static_cast<std::int16_t>(field16(binary + 304));
    if (extended < 0)
        throw std::invalid_argument(name + ": the number of extended textual headers (bytes 3505-3506) is " +
                                    std::to_string(extended) + "; quarrix reads files that give their number.");
    trace0_ = static_cast<long>(file_headers + 3200 * static_cast<std::uint64_t>(extended));
    trace_bytes_ = samples_ * sample_size(format_);  // segyio's trace size: the samples alone
    const std::uint64_t stride = 240 + static_cast<std::uint64_t>(trace_bytes_);
    if (static_cast<std::uint64_t>(trace0_) > size)
        throw std::invalid_argument(name + ": its " + std::to_string(extended) +
                                    " extended textual headers (bytes 3505-3506) go beyond the file's " +
                                    std::to_string(size) + " bytes.");
    const std::uint64_t trace_space = size - static_cast<std::uint64_t>(trace0_);
    if (trace_space == 0 || trace_space % stride != 0)
        throw std::invalid_argument(name + ": the " + std::to_string(trace_space) +
                                    " bytes after the file headers are not a whole number of traces of " +
                                    std::to_string(stride) + " bytes (240 of header and " +
                                    std::to_string(samples_) + " samples, bytes 3221-3222, of format " +
                                    std::to_string(format_) + ", bytes 3225-3226).");
    traces_ = static_cast<std::size_t>(trace_space / stride);
    if (traces_ > 65535)
        throw std::invalid_argument(name + " holds " + std::to_string(traces_) +
                                    " traces; a SEG-2 record holds at most 16383.");

    // Every trace header's own count, before segyio reads it. The headers are read whole: in a
    // big-endian file they are the bytes segyio would give, kept as they are (a little-endian
    // file's headers are read again by segyio, which turns them).
    headers_.resize(traces_ * SEGY_TRACE_HEADER_SIZE);
    for (std::size_t i = 0; i < traces_; ++i) {
        unsigned char* header = reinterpret_cast<unsigned char*>(headers_.data()) + i * SEGY_TRACE_HEADER_SIZE;
        read_at(d.fd(), header, SEGY_TRACE_HEADER_SIZE, static_cast<std::uint64_t>(trace0_) + i * stride, name);
        const std::uint32_t n = field16(header + 114);
        if (n >= 32768)
            throw std::invalid_argument(trace_of(name, i) + ": the number of samples (bytes 115-116) is " +
                                        std::to_string(n) + "; SEG-Y rev 1 holds at most 32767.");
        if (n != 0 && n != samples)
            throw std::invalid_argument(trace_of(name, i) + ": the number of samples (bytes 115-116) is " +
                                        std::to_string(n) + " and the binary header's (bytes 3221-3222) " +
                                        std::to_string(samples) + "; quarrix reads fixed-length traces.");
    }

    // The textual header's cards that hold more than their "C nn" label.
    const std::string text = segy::from_ebcdic(reinterpret_cast<const char*>(head), 3200);
    for (std::size_t c = 0; c < 40; ++c) {
        std::string card = text.substr(c * 80, 80);
        const std::size_t last = card.find_last_not_of(' ');
        if (last == std::string::npos) continue;
        card.resize(last + 1);
        if (card.size() <= 4 && card[0] == 'C') continue;
        note_ += (note_.empty() ? "" : "\n") + card;
    }

    // segyio reads the file checked above, through its descriptor.
    file_ = open_segy_input(d);
    if (!file_) throw std::invalid_argument("Cannot open the input file " + name + ": " + std::strerror(errno));
    segy_set_format(file_, format_ | (little_endian_ ? SEGY_LSB : 0));
    binary_.resize(SEGY_BINARY_HEADER_SIZE);
    if (segy_binheader(file_, binary_.data()) != SEGY_OK)
        throw std::invalid_argument("The input " + name + " changed while it was being read.");
    for (std::size_t i = 0; little_endian_ && i < traces_; ++i)
        if (segy_traceheader(file_, static_cast<int>(i), headers_.data() + i * SEGY_TRACE_HEADER_SIZE, trace0_,
                             trace_bytes_) != SEGY_OK)
            throw std::invalid_argument("The input " + name + " changed while it was being read.");
}

Segy_Import::~Segy_Import() {
    if (file_) segy_close(file_);
}

std::int32_t Segy_Import::trace_field(std::size_t trace, int field) const {
    std::int32_t value = 0;
    segy_get_field(headers_.data() + trace * SEGY_TRACE_HEADER_SIZE, field, &value);
    return value;
}

std::vector<Segy_Import::Ensemble> Segy_Import::ensembles(bool split) const {
    std::vector<Ensemble> list;
    if (!split) {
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
        if (!seen.insert(number).second)
            throw std::invalid_argument(trace_of(name_, i) + ": the field record number (bytes 9-12) " +
                                        std::to_string(number) + " comes back after " +
                                        std::to_string(list.back().number) +
                                        "; -split writes one record for each number.");
        list.push_back({number, i, 1});
    }
    return list;
}

void Segy_Import::make_record(const Ensemble& ensemble, seg2record& record) const {
    std::int32_t line = 0;
    segy_get_bfield(binary_.data(), SEGY_BIN_LINE_NUMBER, &line);
    std::int32_t system = 0;
    segy_get_bfield(binary_.data(), SEGY_BIN_MEASUREMENT_SYSTEM, &system);
    std::int32_t sorting = 0;
    segy_get_bfield(binary_.data(), SEGY_BIN_SORTING_CODE, &sorting);

    std::map<std::string, std::string> file;
    if (system == 1) file["UNITS"] = "METERS";
    if (system == 2) file["UNITS"] = "FEET";
    const std::string sort = segy::trace_sort_of(sorting);
    if (!sort.empty()) file["TRACE_SORT"] = sort;
    if (!note_.empty()) file["NOTE"] = note_;
    auto assign = [](String_Block& block, const std::map<std::string, std::string>& keywords) {
        std::vector<String_Block::Entry> entries;
        entries.reserve(keywords.size());
        for (const auto& k : keywords) entries.emplace_back(String_Block::Text(k.first), String_Block::Text(k.second));
        block.assign_entries(entries.data(), entries.size());
    };
    assign(record.strings, file);

    const std::uint8_t seg2_format =
        format_ == SEGY_SIGNED_SHORT_2_BYTE ? 1 : format_ == SEGY_SIGNED_INTEGER_4_BYTE ? 2 : 4;
    int first_interval = 0;
    std::map<std::string, std::string> k;
    for (std::size_t n = 0; n < ensemble.count; ++n) {
        const std::size_t i = ensemble.first + n;
        auto f = [&](int field) { return trace_field(i, field); };
        int interval = f(SEGY_TR_SAMPLE_INTER) & 0xFFFF;
        if (interval == 0) interval = interval_us_;
        if (n == 0) first_interval = interval;
        if (interval != first_interval)
            throw std::invalid_argument(trace_of(name_, i) + ": the sample interval (bytes 117-118) is " +
                                        std::to_string(interval) + " microseconds and that of trace " +
                                        std::to_string(ensemble.first + 1) + ", the first of its record, " +
                                        std::to_string(first_interval) +
                                        "; the traces of one record share their sample interval.");
        k.clear();
        k["SAMPLE_INTERVAL"] = number_text(interval * 1e-6);
        std::int32_t time_scalar = f(SEGY_TR_SCALAR_TRACE_HEADER);
        k["DELAY"] = number_text(scaled(f(SEGY_TR_DELAY_REC_TIME), time_scalar) / 1000.0);
        k["CHANNEL_NUMBER"] = std::to_string(f(SEGY_TR_NUMBER_ORIG_FIELD));
        k["SHOT_SEQUENCE_NUMBER"] = std::to_string(f(SEGY_TR_FIELD_RECORD));
        if (const std::int32_t v = f(SEGY_TR_ENERGY_SOURCE_POINT)) k["SOURCE_STATION_NUMBER"] = std::to_string(v);
        if (const std::int32_t v = f(SEGY_TR_ENSEMBLE)) k["CDP_NUMBER"] = std::to_string(v);
        if (const std::int32_t v = f(SEGY_TR_NUM_IN_ENSEMBLE)) k["CDP_TRACE"] = std::to_string(v);
        const std::string type = segy::trace_type_of(f(SEGY_TR_TRACE_ID), f(SEGY_TR_DATA_USE));
        if (!type.empty()) k["TRACE_TYPE"] = type;
        std::int32_t stack = f(SEGY_TR_SUMMED_TRACES);
        if (stack < 1) stack = 1;
        // The export's samples are already divided by STACK: a reader that divides again by
        // the STACK written here, and multiplies by the same DESCALING_FACTOR, gets them back.
        k["STACK"] = std::to_string(stack);
        k["DESCALING_FACTOR"] = std::to_string(stack);
        const std::int32_t coordinate = f(SEGY_TR_SOURCE_GROUP_SCALAR);
        const std::int32_t elevation = f(SEGY_TR_ELEV_SCALAR);
        k["RECEIVER_LOCATION"] = number_text(scaled(f(SEGY_TR_GROUP_X), coordinate)) + " " +
                                 number_text(scaled(f(SEGY_TR_GROUP_Y), coordinate)) + " " +
                                 number_text(scaled(f(SEGY_TR_RECV_GROUP_ELEV), elevation));
        k["SOURCE_LOCATION"] = number_text(scaled(f(SEGY_TR_SOURCE_X), coordinate)) + " " +
                               number_text(scaled(f(SEGY_TR_SOURCE_Y), coordinate)) + " " +
                               number_text(scaled(f(SEGY_TR_SOURCE_SURF_ELEV), elevation));
        if (const std::int32_t v = f(SEGY_TR_RECV_DATUM_ELEV)) k["DATUM"] = number_text(scaled(v, elevation));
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
        if (year >= 0 && year < 100) year += year >= 50 ? 1900 : 2000;  // a two-digit year
        const std::string date = segy::seg2_date(year, f(SEGY_TR_DAY_OF_YEAR));
        if (!date.empty()) {
            k["ACQUISITION_DATE"] = date;
            const std::string time =
                segy::seg2_time(f(SEGY_TR_HOUR_OF_DAY), f(SEGY_TR_MIN_OF_HOUR), f(SEGY_TR_SEC_OF_MIN));
            if (!time.empty()) k["ACQUISITION_TIME"] = time;
        }
        const std::int32_t basis = f(SEGY_TR_TIME_BASE_CODE);
        if (basis == 4) k["TIME_ZONE"] = "UTC";
        if (basis == 2) k["TIME_ZONE"] = "GMT";
        if (line != 0) k["LINE_ID"] = std::to_string(line);

        Trace_Block trace;
        trace.data_format = seg2_format;
        trace.number_of_samples = static_cast<std::uint32_t>(samples_);
        assign(trace.strings, k);
        record.append_trace_block(std::move(trace));
    }
    record.check_writable();
}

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
        to = trace.samples_float32.data();
    }
    if (segy_readtrace(file_, static_cast<int>(number), to, trace0_, trace_bytes_) != SEGY_OK)
        throw std::invalid_argument("The input " + name_ + " changed while it was being read.");
}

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
        for (std::size_t j = n; j-- > 0;) f[j] = static_cast<float>(bytes[j]);
    } else {
        segy_to_native(format_, static_cast<long long>(n), trace.samples_float32.data());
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

    Read_Ahead(std::size_t count, std::size_t trace_bytes, Step fetch, Step decode)
        : count_(count), group_(std::max<std::size_t>(1, (std::size_t{1} << 20) / std::max<std::size_t>(1, trace_bytes))),
          groups_((count + group_ - 1) / group_), fetch_(std::move(fetch)), decode_(std::move(decode)) {
        for (auto& slot : slots_) slot.resize(std::min(group_, count_));
        reader_ = std::thread([this] { work(fetch_, released_, slots, fetched_); });
        try {
            decoder_ = std::thread([this] { work(decode_, fetched_, 0, decoded_); });
        } catch (...) {
            stop();
            reader_.join();
            throw;
        }
    }
    ~Read_Ahead() {
        stop();
        reader_.join();
        decoder_.join();
    }

    // Trace `index` (taken in order from 0) into `trace`; `previous`, the trace taken before it,
    // gives its buffers back.
    void take(std::size_t index, Trace_Block& trace, Trace_Block* previous) {
        if (previous) give_back(index - 1, *previous);
        const std::size_t g = index / group_;
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return error_ || decoded_ > g; });
        if (error_) std::rethrow_exception(error_);
        lock.unlock();
        trace.swap_samples(slots_[g % slots][index % group_]);
    }
    // True when trace `index` is the first of its group: taking it gives the group before back.
    bool starts_group(std::size_t index) const { return index % group_ == 0; }
    void finish(Trace_Block& last) {
        if (count_ > 0) give_back(count_ - 1, last);
    }

private:
    static constexpr std::size_t slots = 3;

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
    }

    void give_back(std::size_t index, Trace_Block& trace) {
        const std::size_t g = index / group_;
        trace.swap_samples(slots_[g % slots][index % group_]);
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
        for (std::size_t g = 0; g < groups_; ++g) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || error_ || g < before + ahead; });
                if (stop_ || error_) return;
            }
            try {
                std::vector<Trace_Block>& slot = slots_[g % slots];
                for (std::size_t k = 0; k < group_ && g * group_ + k < count_; ++k) step(g * group_ + k, slot[k]);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!error_) error_ = std::current_exception();
                changed_.notify_all();
                return;
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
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
    if (trace.data_format == 1) return reinterpret_cast<const char*>(trace.samples_int16.data());
    if (trace.data_format == 2) return reinterpret_cast<const char*>(trace.samples_int32.data());
    return reinterpret_cast<const char*>(trace.samples_float32.data());
}

}  // namespace

void Segy_Import::write(seg2record& record, const Ensemble& ensemble, std::ostream& out,
                        const Samples_At& samples) const {
    Read_Ahead ahead(
        record.traces.size(), static_cast<std::size_t>(trace_bytes_),
        [&](std::size_t index, Trace_Block& into) { fetch_trace(ensemble.first + index, into); },
        [&](std::size_t, Trace_Block& into) { decode_trace(into); });
    // The stream is flushed before the samples of a group go back to be read over: an output
    // that keeps large blocks by reference, not copied, writes them while they are there.
    record.write(out, [&](std::size_t index, Trace_Block& trace) {
        if (index > 0 && ahead.starts_group(index)) out.flush();
        ahead.take(index, trace, index > 0 ? &record.traces[index - 1] : nullptr);
        if (samples) samples(sample_bytes_of(trace), static_cast<std::size_t>(trace.sample_bytes()));
    });
    out.flush();
    if (!record.traces.empty()) ahead.finish(record.traces.back());
}

void Segy_Import::load_samples(seg2record& record, const Ensemble& ensemble) const {
    for (std::size_t i = 0; i < record.traces.size(); ++i) {
        fetch_trace(ensemble.first + i, record.traces[i]);
        decode_trace(record.traces[i]);
    }
}
