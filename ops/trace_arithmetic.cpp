/*
 * Scales, compares and adds trace samples in place, for single traces and for whole records.
 * Integer formats work in unsigned arithmetic and wrap around instead of saturating, while
 * floating-point formats use plain arithmetic. Stacking a record first runs the compatibility
 * checks, which write a notice for each difference they find, and changes samples only if they
 * pass. Subtraction is built from the other two operations: negate the other record, then stack
 * it.
 */
#include <cmath>
#include <stdexcept>

#include "seg2/notices.h"
#include "ops/keyword_numbers.h"
#include "seg2/seg2record.h"

namespace {

// The integer multiplier of a fixed-point trace: the factor truncated toward zero, reduced
// modulo 2^32. Products are reduced to 16 or 32 bits anyway, so this gives exactly the
// wrapped-around product of the sample and the whole truncated factor, for any finite factor.
// NaN and the infinities have no integer part and multiply by 0.
std::uint32_t integer_multiplier(double factor) {
    if (!std::isfinite(factor)) return 0;
    // fmod is exact and keeps the sign, so negatives are shifted up by 2^32. The result then lies
    // in the range of uint32_t, outside which the cast would be undefined. A factor of -2.5
    // becomes -2, then 4294967294.
    double m = std::fmod(std::trunc(factor), 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return static_cast<std::uint32_t>(m);
}

// Keeps the low 16 bits and reads them as signed: 32767 + 1 is 32768, which becomes -32768.
std::int16_t wrap16(std::uint32_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }
std::int32_t wrap32(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// The comparison is exact, with no tolerance; a NaN coordinate makes a location differ even from
// itself.
bool same_location(const Location& a, const Location& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

void Trace_Block::scale(double factor) {
    switch (data_format) {
    case 1: {
        const std::uint32_t t = integer_multiplier(factor);
        // Unsigned operands avoid signed overflow. For a factor of -1 the multiplier is
        // 4294967295; a sample of 5 gives 4294967291, whose low 16 bits are 65531, read as -5. A
        // factor of 2.9 multiplies by 2.
        for (std::int16_t& s : samples_int16) s = wrap16(static_cast<std::uint16_t>(s) * t);
        break;
    }
    case 2: {
        const std::uint32_t t = integer_multiplier(factor);
        for (std::int32_t& s : samples_int32) s = wrap32(static_cast<std::uint32_t>(s) * t);
        break;
    }
    case 3:
        throw std::invalid_argument("Scaling is not implemented for data in SEG-D format.");
    case 4: {
        // The factor is rounded to float once, so the products are formed from two floats.
        const float f = static_cast<float>(factor);
        for (float& s : samples_float32) s = s * f;
        break;
    }
    case 5:
        for (double& s : samples_float64) s = s * factor;
        break;
    default:
        break;
    }
}

// Adds this trace to the destination and leaves this one unchanged. The destination's format alone
// picks the sample vectors, so formats must be compared beforehand, as stack_traces does through
// is_compatible. Samples past the shorter vector's end stay as they are.
void Trace_Block::stack_onto(Trace_Block& destination) const {
    auto add = [](auto& to, const auto& from, auto combine) {
        const std::size_t n = std::min(to.size(), from.size());
        for (std::size_t i = 0; i < n; ++i) to[i] = combine(to[i], from[i]);
    };
    switch (destination.data_format) {
    case 1:
        add(destination.samples_int16, samples_int16, [](std::int16_t a, std::int16_t b) {
            return wrap16(static_cast<std::uint32_t>(static_cast<std::uint16_t>(a)) + static_cast<std::uint16_t>(b));
        });
        break;
    case 2:
        add(destination.samples_int32, samples_int32, [](std::int32_t a, std::int32_t b) {
            return wrap32(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
        });
        break;
    case 3:
        throw std::invalid_argument("Stacking is not implemented for data in SEG-D format.");
    case 4:
        add(destination.samples_float32, samples_float32, [](float a, float b) { return a + b; });
        break;
    case 5:
        add(destination.samples_float64, samples_float64, [](double a, double b) { return a + b; });
        break;
    default:
        break;
    }
}

namespace {

// What is compared of two traces, and where they may differ.
struct Compared {
    Location receiver[2];
    Location source[2];
    double delay[2];
    double descaling[2];
    double interval[2];
};

}  // namespace

bool Trace_Block::is_compatible(const Trace_Block& other) const {
    // Both traces' keywords in one pass each when both have all five, which is the rule; else
    // one lookup after the other, whose notices for missing keywords then come in this order.
    static const std::string_view wanted[] = {"DELAY", "DESCALING_FACTOR", "RECEIVER_LOCATION", "SAMPLE_INTERVAL",
                                              "SOURCE_LOCATION"};
    String_Block::Text values[2][5];
    strings.find_sorted(wanted, 5, values[0]);
    other.strings.find_sorted(wanted, 5, values[1]);
    // A null data pointer marks a missing keyword; a single one, on either side, sends both traces
    // down the slower path.
    bool all = true;
    for (const auto& side : values)
        for (const String_Block::Text& v : side)
            if (!v.data()) all = false;
    Compared c;
    if (all) {
        // One row per trace and one slot per number: delay, descaling factor and interval take
        // slots 0 to 2, the receiver's coordinates 3 to 5 and the source's 6 to 8. The value
        // indices follow the order of `wanted`, hence 3 for the interval.
        thread_local Number_Memo numbers[2][9];
        for (int k = 0; k < 2; ++k) {
            Number_Memo* memo = numbers[k];
            c.delay[k] = memo[0](values[k][0]);
            c.descaling[k] = memo[1](values[k][1]);
            c.interval[k] = memo[2](values[k][3]);
            c.receiver[k] = location_of(values[k][2], memo + 3);
            c.source[k] = location_of(values[k][4], memo + 6);
        }
    }
    bool compatible = true;
    // The slow lookups are spread between the comparisons, not gathered here, so that
    // missing-keyword notices stay interleaved with the difference notices. Moving them together
    // would change the output order.
    if (!all) {
        c.receiver[0] = get_receiver_location();
        c.receiver[1] = other.get_receiver_location();
    }
    // Differing locations only warn and leave `compatible` true, so traces from different
    // positions can still be stacked.
    if (!same_location(c.receiver[0], c.receiver[1])) notices() << "WARNING: The receiver locations do not match.\n";
    if (!all) {
        c.source[0] = get_source_location();
        c.source[1] = other.get_source_location();
    }
    if (!same_location(c.source[0], c.source[1])) notices() << "WARNING: The source locations do not match.\n";
    if (number_of_samples != other.number_of_samples) {
        notices() << "The number of samples differ.\n";
        compatible = false;
    }
    if (data_format != other.data_format) {
        notices() << "The data formats differ.\n";
        compatible = false;
    }
    if (!all) {
        c.delay[0] = value_as_double(strings.get_value_view("DELAY"));
        c.delay[1] = value_as_double(other.strings.get_value_view("DELAY"));
    }
    // Written as a negated equality, so a NaN on either side counts as a difference. The two tests
    // below do the same.
    if (!(c.delay[0] == c.delay[1])) {
        notices() << "The time delays differ.\n";
        compatible = false;
    }
    if (!all) {
        c.descaling[0] = get_descaling_factor();
        c.descaling[1] = other.get_descaling_factor();
    }
    if (!(c.descaling[0] == c.descaling[1])) {
        notices() << "The descaling factors differ.\n";
        compatible = false;
    }
    if (!all) {
        c.interval[0] = value_as_double(strings.get_value_view("SAMPLE_INTERVAL"));
        c.interval[1] = value_as_double(other.strings.get_value_view("SAMPLE_INTERVAL"));
    }
    if (!(c.interval[0] == c.interval[1])) {
        notices() << "The sample intervals differ.\n";
        compatible = false;
    }
    return compatible;
}

bool File_Descriptor::is_compatible(const File_Descriptor& other) const {
    bool compatible = true;
    if (number_of_traces != other.number_of_traces) {
        notices() << "The numbers of traces do not match.\n";
        compatible = false;
    }
    const std::string other_units = other.get_units();
    if (other_units != get_units()) {
        notices() << "The units do not match.\n";
        compatible = false;
    }
    return compatible;
}

void seg2record::scale_traces(double factor) {
    for (Trace_Block& trace : traces) trace.scale(factor);
}

bool seg2record::is_compatible(const seg2record& other) const {
    // Differing descriptors end the check at once, before any trace is compared. Past this point
    // the loop goes through all the pairs, so each incompatible trace gets its notice, numbered
    // from 1.
    if (!File_Descriptor::is_compatible(other)) {
        notices() << "The file descriptor blocks of this and the other record are not compatible.\n";
        return false;
    }
    bool compatible = true;
    const std::size_t n = std::min(traces.size(), other.traces.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (!traces[i].is_compatible(other.traces[i])) {
            notices() << "Trace: " << i + 1 << " of this and the other record are not compatible.\n";
            compatible = false;
        }
    }
    return compatible;
}

void seg2record::stack_traces(const seg2record& other) {
    // The check covers the traces before the first sample changes, so an incompatible record
    // leaves this one untouched.
    if (!is_compatible(other)) throw std::invalid_argument("Cannot stack records.");
    for (std::size_t i = 0; i < traces.size() && i < other.traces.size(); ++i) other.traces[i].stack_onto(traces[i]);
}

// Works through the other record itself, with no copy: its samples are negated and stay so after
// the call, also when stack_traces throws. In integer formats the lowest value, such as -32768,
// wraps to itself when negated.
void seg2record::subtract_traces(seg2record& other) {
    other.scale_traces(-1.0);
    stack_traces(other);
}
