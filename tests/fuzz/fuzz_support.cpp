/*
 * Checks that a record survives being written and read again, and ends the process at the first
 * difference. check_round_trip writes to memory, reads the image into a second record and compares
 * the two: descriptor fields and counts first, then the strings and samples of each trace, and
 * last the bytes of a second write. The counts come before the loop because it uses one index for
 * both trace vectors. Differences end in finding, which does not return, so code after a check may
 * rely on that check having held.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <vector>

#include "seg2/seg2record.h"
#include "seg2/string_block.h"
#include "seg2/trace_block.h"

namespace quarrix_fuzz {
namespace {

// Accepts and drops every character, so the stream stays good.
class Null_Buffer : public std::streambuf {
protected:
    // not_eof turns an eof argument into another value; returning eof itself would report failure
    // and make the stream set badbit.
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    // Reporting all n characters as taken makes a bulk insertion succeed in one step, where the
    // inherited version would call overflow for each character.
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Escapes every byte outside printable ASCII, and the backslash too, so that a message stays on
// one line and an escape cannot be confused with text. A newline becomes \x0a and a backslash
// \x5c.
std::string printable(const std::string& s) {
    std::string out;
    // The loop variable must be unsigned: a byte such as 0x80 in a signed char would widen to a
    // negative int and print as ffffff80.
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

// The sizes are compared first so that memcmp stays inside both buffers, and empty vectors skip it
// because their data() may be null. As bytes, 0.0 and -0.0 count as different.
template <typename T>
bool same_bytes(const Sample_Vector<T>& a, const Sample_Vector<T>& b) {
    // Compared as bytes: a NaN sample must come back as the same NaN.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// A value read back from the image is the value set, trimmed as the reader trims every value.
// Only a terminator of one or two bytes is written as it is read; any other size is written
// with two bytes and read by dropping that many, so the values may legitimately change.
void compare_strings(const String_Block& set, const String_Block& read_back, std::int8_t terminator_size,
                     const std::string& where) {
    const bool values_kept = terminator_size == 1 || terminator_size == 2;
    const auto& a = set.entries();
    const auto& b = read_back.entries();
    if (a.size() != b.size()) {
        finding(where + ": " + std::to_string(a.size()) + " keywords written, " + std::to_string(b.size()) +
                " read back");
    }
    // Testing ia alone is enough, since the sizes were found equal above. Entries are paired by
    // position, so a changed order is a finding as well.
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        if (ia->first != ib->first) {
            finding(where + ": keyword \"" + printable(ia->first) + "\" read back as \"" + printable(ib->first) +
                    "\"");
        }
        if (values_kept) {
            const std::string expected = trim_blanks(ia->second, "b");
            if (expected != ib->second) {
                finding(where + ": keyword \"" + printable(ia->first) + "\" value \"" + printable(expected) +
                        "\" read back as \"" + printable(ib->second) + "\"");
            }
        }
    }
}

// True when trimming would change no value, which holds for an empty block too. A value that
// trimming shortens is written differently the second time, so the two images could not be
// compared.
bool all_trimmed(const String_Block& strings) {
    for (const auto& [keyword, value] : strings.entries()) {
        if (trim_blanks(value, "b") != value) return false;
    }
    return true;
}

// Compares header and samples but not the strings, because the callers need different rules for
// those. With the headers known to be equal, the format of a also stands for b in the switch.
void compare_traces(const Trace_Block& a, const Trace_Block& b, const std::string& where) {
    if (a.block_id != b.block_id || a.block_size != b.block_size || a.data_block_size != b.data_block_size ||
        a.number_of_samples != b.number_of_samples || a.data_format != b.data_format || a.reserved != b.reserved) {
        std::ostringstream s;
        // The format is cast to int because a one-byte integer would be streamed as a character.
        s << where << ": header (id, block size, data block size, samples, format) written as " << a.block_id << ' '
          << a.block_size << ' ' << a.data_block_size << ' ' << a.number_of_samples << ' '
          << static_cast<int>(a.data_format) << ", read back as " << b.block_id << ' ' << b.block_size << ' '
          << b.data_block_size << ' ' << b.number_of_samples << ' ' << static_cast<int>(b.data_format)
          << (a.reserved != b.reserved ? " (reserved bytes differ)" : "");
        finding(s.str());
    }
    bool same = true;
    switch (a.data_format) {
    case 1: same = same_bytes(a.samples_int16, b.samples_int16); break;
    case 2: same = same_bytes(a.samples_int32, b.samples_int32); break;
    // Format 3 keeps its length in a field of its own, so that count must match along with the
    // bytes.
    case 3: same = a.segd_byte_count == b.segd_byte_count && same_bytes(a.segd_bytes, b.segd_bytes); break;
    case 4: same = same_bytes(a.samples_float32, b.samples_float32); break;
    case 5: same = same_bytes(a.samples_float64, b.samples_float64); break;
    // Any other format has no sample vector to compare, and the header comparison has to do.
    default: break;
    }
    if (!same) finding(where + ": samples differ after writing and reading back");
}

}  // namespace

void quiet_standard_error() {
    // Never destroyed: the streams are flushed at exit, after function-local statics are gone.
    static Null_Buffer* const sink = new Null_Buffer;
    // Both rdbuf calls run while this static is initialised, so they happen on the first call
    // only.
    static const bool done = (std::cerr.rdbuf(sink), std::clog.rdbuf(sink), true);
    (void)done;
}

void finding(const std::string& what) {
    std::fprintf(stdout, "fuzz finding: %s\n", what.c_str());
    // abort need not flush stdio buffers, so the message could be lost without this.
    std::fflush(stdout);
    std::abort();
}

std::string bytes_of(const std::uint8_t* data, std::size_t size) {
    // An empty input may come with a null pointer, which must not reach the string constructor.
    return size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(data), size);
}

// Keywords and values must be equal as they stand, without the trimming that compare_strings
// allows for.
void check_same_trace(const Trace_Block& expected, const Trace_Block& actual, const std::string& where) {
    compare_traces(expected, actual, where);
    if (expected.strings.entries() != actual.strings.entries()) finding(where + ": keywords differ");
}

std::string check_round_trip(seg2record& record) {
    std::ostringstream out(std::ios::binary);
    try {
        record.write(out);
    } catch (const std::invalid_argument&) {
        // A refusal has to be decided before the first byte goes out; a partial image is a finding
        // although the exception itself is accepted.
        if (!out.str().empty()) finding("a refused write left bytes in the output");
        return std::string();
    }
    std::string image = out.str();
    if (record.traces.empty()) return image;

    std::istringstream in(image, std::ios::binary);
    seg2record copy;
    try {
        copy.read(in);
    } catch (const std::invalid_argument& e) {
        finding(std::string("a written record does not read back: ") + e.what());
    }

    // The record is compared as it stands after write, so a field that write updates is judged by
    // its new value.
    if (copy.block_id != record.block_id || copy.revision_number != record.revision_number ||
        copy.trace_pointer_sub_block_size != record.trace_pointer_sub_block_size ||
        copy.number_of_traces != record.number_of_traces ||
        copy.string_terminator_size != record.string_terminator_size ||
        copy.first_string_terminator != record.first_string_terminator ||
        copy.second_string_terminator != record.second_string_terminator ||
        copy.line_terminator_size != record.line_terminator_size ||
        copy.first_line_terminator != record.first_line_terminator ||
        copy.second_line_terminator != record.second_line_terminator || copy.reserved != record.reserved) {
        finding("file descriptor fixed part differs after writing and reading back");
    }
    if (copy.trace_pointers != record.trace_pointers) finding("trace pointers differ after writing and reading back");
    // This tests the record against itself: the pointer list, the stored count and the trace
    // vector must agree on one number.
    if (record.trace_pointers.size() != record.traces.size() || record.number_of_traces != record.traces.size()) {
        finding("record holds " + std::to_string(record.traces.size()) + " traces, " +
                std::to_string(record.trace_pointers.size()) + " trace pointers and number_of_traces " +
                std::to_string(record.number_of_traces));
    }
    if (copy.traces.size() != record.traces.size()) finding("number of traces differs after reading back");

    compare_strings(record.strings, copy.strings, record.string_terminator_size, "file descriptor strings");
    // One untrimmed value, here or in any trace, is enough to skip the second write.
    bool normalized = all_trimmed(record.strings);
    for (std::size_t i = 0; i < record.traces.size(); ++i) {
        const std::string where = "trace " + std::to_string(i + 1);
        compare_traces(record.traces[i], copy.traces[i], where);
        // The traces have no terminator size of their own here; the one in the file descriptor
        // applies to their strings too.
        compare_strings(record.traces[i].strings, copy.traces[i].strings, record.string_terminator_size,
                        where + " strings");
        normalized = normalized && all_trimmed(record.traces[i].strings);
    }

    // Once the values are trimmed, writing what was read back gives the same bytes again.
    if (normalized && (record.string_terminator_size == 1 || record.string_terminator_size == 2)) {
        std::ostringstream again(std::ios::binary);
        try {
            copy.write(again);
        } catch (const std::invalid_argument& e) {
            finding(std::string("a record read back from a written image cannot be written: ") + e.what());
        }
        // Comparing whole images also covers bytes that none of the field checks above look at.
        if (again.str() != image) finding("writing the record read back gives other bytes than the first write");
    }
    return image;
}

}  // namespace quarrix_fuzz
