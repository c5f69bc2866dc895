// The data block: samples of the trace's format, stored little-endian and copied without
// conversion, then blanks to a multiple of 4.
//
// | code | sample                         | bytes        |
// |    1 | signed 16-bit integer          | 2 n          |
// |    2 | signed 32-bit integer          | 4 n          |
// |    3 | 20-bit SEG-D, 4 samples packed | 5 n / 2      |
// |    4 | IEEE single                    | 4 n          |
// |    5 | IEEE double                    | 8 n          |
#include <cmath>
#include <stdexcept>

#include "seg2/byte_reader.h"
#include "seg2/byte_writer.h"
#include "seg2/damaged_input.h"
#include "seg2/trace_block.h"

namespace {

const char* const data_cut_short = "the file ends inside the data block.";

template <typename T>
void read_array(Byte_Reader& in, Sample_Vector<T>& samples, std::uint64_t count) {
    // Checked against the bytes that are there before the array is sized.
    if (count > in.remaining() / sizeof(T)) throw Damaged_Input(data_cut_short);
    // Buffers handed on from a trace of the same length are read over as they are.
    if (samples.size() != count) {
        samples.clear();
        samples.resize(static_cast<std::size_t>(count));
    }
    if (count != 0) in.read_exact(samples.data(), static_cast<std::size_t>(count) * sizeof(T), data_cut_short);
}

template <typename T>
void write_array(Byte_Writer& out, const Sample_Vector<T>& samples, std::uint64_t count) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, samples.size()));
    if (n != 0) out.write(samples.data(), n * sizeof(T));
    // The sizes in the header were worked out from the count: samples the arrays lack are 0.
    static const char zeros[4096] = {};
    for (std::uint64_t left = (count - n) * sizeof(T); left > 0;) {
        const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof zeros));
        out.write(zeros, k);
        left -= k;
    }
}

template <typename T>
double sum_of_squares(const Sample_Vector<T>& samples, std::uint32_t count) {
    const std::size_t n = std::min<std::size_t>(count, samples.size());
    const T* const p = samples.data();
    // The squares are added one after the other, in the order of the samples, so that the sum
    // is the same to the last bit whatever the machine. Only the chain of additions is serial:
    // the squares of eight samples are worked out side by side ahead of it, which keeps the
    // loop's own instructions off the critical path.
    double sum = 0.0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        double q[8];
        for (int j = 0; j < 8; ++j) {
            const double v = static_cast<double>(p[i + j]);
            q[j] = v * v;
        }
        sum += q[0];
        sum += q[1];
        sum += q[2];
        sum += q[3];
        sum += q[4];
        sum += q[5];
        sum += q[6];
        sum += q[7];
    }
    for (; i < n; ++i) {
        const double v = static_cast<double>(p[i]);
        sum += v * v;
    }
    return sum;
}

// 16-bit samples: each square is an integer of at most 2^30 and, for up to 2^23 samples, every
// partial sum is an integer below 2^53, which a double holds exactly. The sum in the order of
// the samples is then the exact integer sum, which integer arithmetic finds in any order (and
// many samples at a time).
double sum_of_squares(const Sample_Vector<std::int16_t>& samples, std::uint32_t count) {
    const std::size_t n = std::min<std::size_t>(count, samples.size());
    if (n > (std::size_t(1) << 23)) return sum_of_squares<std::int16_t>(samples, count);
    const std::int16_t* const p = samples.data();
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t v = p[i];
        sum += static_cast<std::uint32_t>(v * v);
    }
    return static_cast<double>(sum);
}

}  // namespace

static_assert(sizeof(float) == 4 && sizeof(double) == 8, "IEEE single and double samples");

std::uint64_t Trace_Block::sample_bytes() const {
    const std::uint64_t n = number_of_samples;
    switch (data_format) {
    case 1: return 2 * n;
    case 2: return 4 * n;
    case 3: return n * 20 / 8;
    case 4: return 4 * n;
    case 5: return 8 * n;
    default: return 0;
    }
}

void Trace_Block::check_data(const Byte_Reader& in, std::uint32_t offset) const {
    const std::uint64_t start = static_cast<std::uint64_t>(offset) + block_size;
    const std::uint64_t bytes = sample_bytes();
    if (bytes != 0 && (start > in.size() || bytes > in.size() - start)) throw Damaged_Input(data_cut_short);
}

void Trace_Block::swap_samples(Trace_Block& other) noexcept {
    samples_int16.swap(other.samples_int16);
    samples_int32.swap(other.samples_int32);
    segd_bytes.swap(other.segd_bytes);
    std::swap(segd_byte_count, other.segd_byte_count);
    std::swap(samples_in_input, other.samples_in_input);
    samples_float32.swap(other.samples_float32);
    samples_float64.swap(other.samples_float64);
}

void Trace_Block::view_data(Byte_Reader& in, std::uint32_t offset) {
    if (in.in_memory() && data_format >= 1 && data_format <= 5) {
        check_data(in, offset);
        in.seek(static_cast<std::uint64_t>(offset) + block_size);
        const std::uint64_t bytes = sample_bytes();
        if (const char* p = in.take(static_cast<std::size_t>(bytes))) {
            samples_in_input = p;
            if (data_format == 3) segd_byte_count = static_cast<std::uint32_t>(bytes);
            return;
        }
    }
    read_data(in, offset);
}

void Trace_Block::read_data(Byte_Reader& in, std::uint32_t offset) {
    samples_in_input = nullptr;
    check_data(in, offset);
    in.seek(static_cast<std::uint64_t>(offset) + block_size);
    switch (data_format) {
    case 1: read_array(in, samples_int16, number_of_samples); break;
    case 2: read_array(in, samples_int32, number_of_samples); break;
    case 3: {
        const std::uint64_t bytes = static_cast<std::uint64_t>(number_of_samples) * 20 / 8;
        read_array(in, segd_bytes, bytes);
        segd_byte_count = static_cast<std::uint32_t>(bytes);
        break;
    }
    case 4: read_array(in, samples_float32, number_of_samples); break;
    case 5: read_array(in, samples_float64, number_of_samples); break;
    default: break;
    }
}

void Trace_Block::read_float32_into(Byte_Reader& in, std::uint32_t offset, float* out) const {
    if (data_format != 4) throw std::logic_error("read_float32_into reads format 4 traces only.");
    check_data(in, offset);
    in.seek(static_cast<std::uint64_t>(offset) + block_size);
    if (number_of_samples != 0)
        in.read_exact(out, static_cast<std::size_t>(number_of_samples) * sizeof(float), data_cut_short);
}

std::istream& Trace_Block::read_data(std::istream& in, std::uint32_t offset) {
    Byte_Reader reader(in);
    read_data(reader, offset);
    return in;
}

void Trace_Block::write_samples(Byte_Writer& out) const {
    if (samples_in_input) {
        const std::uint64_t bytes = sample_bytes();
        if (bytes != 0) out.write(samples_in_input, static_cast<std::size_t>(bytes));
        return;
    }
    switch (data_format) {
    case 1: write_array(out, samples_int16, number_of_samples); break;
    case 2: write_array(out, samples_int32, number_of_samples); break;
    case 3: write_array(out, segd_bytes, sample_bytes()); break;
    case 4: write_array(out, samples_float32, number_of_samples); break;
    case 5: write_array(out, samples_float64, number_of_samples); break;
    default: break;
    }
}

double Trace_Block::rms_value() const {
    // The keywords first, so that the running sum stays in a register through the loop.
    const double d = descaling_factor_of(strings.get_value_view("DESCALING_FACTOR"));
    return rms_value(d, value_as_count(strings.get_value_view("STACK")));
}

double Trace_Block::rms_value(double descaling_factor, std::uint32_t stack) const {
    const double d = descaling_factor;
    const std::uint32_t k = stack == 0 ? 1 : stack;
    double sum = 0.0;
    switch (data_format) {
    case 1: sum = sum_of_squares(samples_int16, number_of_samples); break;
    case 2: sum = sum_of_squares(samples_int32, number_of_samples); break;
    case 4: sum = sum_of_squares(samples_float32, number_of_samples); break;
    case 5: sum = sum_of_squares(samples_float64, number_of_samples); break;
    default: break;
    }
    // A trace without samples has no mean square; its value is 0.
    if (number_of_samples == 0) return 0.0;
    return std::sqrt(sum / static_cast<double>(number_of_samples)) * d / static_cast<double>(k);
}
