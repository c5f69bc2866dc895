// A merge list against four records served from memory by name: a.sg2, b.sg2 and c.sg2 of
// 1, 3 and 5 traces in mixed sample formats, and d.sg2, which is cut short inside its data.
// Any other name reads as an empty stream, like a file that cannot be opened.

#include <cstddef>
#include <cstdint>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/merge_list.h"
#include "fuzz_support.h"
#include "seg2/seg2record.h"
#include "seg2/trace_block.h"

namespace {

// The seed goes into the samples and into CHANNEL_NUMBER, so that two traces of the same format
// still differ and a merge that picks the wrong one is noticed.
Trace_Block make_trace(int format, int seed) {
    Trace_Block t;
    t.data_format = static_cast<std::uint8_t>(format);
    switch (format) {
    case 1: t.samples_int16 = {static_cast<std::int16_t>(seed), -3, 7}; t.number_of_samples = 3; break;
    case 2: t.samples_int32 = {seed * 1000, -70000}; t.number_of_samples = 2; break;
    case 3:
        t.segd_bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, static_cast<unsigned char>(seed)};
        // The byte count is set separately because ten bytes do not follow from the four samples
        // declared.
        t.segd_byte_count = 10;
        t.number_of_samples = 4;
        break;
    case 4: t.samples_float32 = {0.25f * seed, -1.5f}; t.number_of_samples = 2; break;
    default: t.samples_float64 = {1e-3 * seed}; t.number_of_samples = 1; break;
    }
    t.strings.set_keyword("CHANNEL_NUMBER", std::to_string(seed));
    t.strings.set_keyword("SAMPLE_INTERVAL", "0.001");
    return t;
}

// Trace i gets the seed first_seed + i. With the calls below, a.sg2 uses 1, b.sg2 uses 10 to 12
// and c.sg2 uses 20 to 24, so no seed occurs twice among them.
std::string image_of(const std::string& units, const std::vector<int>& formats, int first_seed) {
    seg2record r;
    r.set_keyword("UNITS", units);
    r.set_keyword("NOTE", "merge source");
    for (std::size_t i = 0; i < formats.size(); ++i) r.append_trace_block(make_trace(formats[i], first_seed + int(i)));
    std::ostringstream out(std::ios::binary);
    r.write(out);
    return out.str();
}

// Keeps each source twice: the image that load parses during a merge, and the record read from it
// beforehand, which serves as the expected result.
struct Fixtures {
    std::map<std::string, std::string> images;
    std::map<std::string, seg2record> records;   // as read back from the images

    Fixtures() {
        images["a.sg2"] = image_of("METERS", {1}, 1);
        images["b.sg2"] = image_of("FEET", {2, 4, 5}, 10);
        images["c.sg2"] = image_of("METERS", {4, 3, 1, 5, 2}, 20);
        const std::string c = images["c.sg2"];
        // The last trace of c.sg2 holds two 32-bit samples, 8 bytes, which is more than the 6
        // removed.
        images["d.sg2"] = c.substr(0, c.size() - 6);
        // An image that the reader refuses gets no entry in records, and the target relies on that
        // to recognise a pair that should not have been merged.
        for (const auto& [name, image] : images) {
            std::istringstream in(image, std::ios::binary);
            seg2record r;
            try {
                r.read(in);
                records.emplace(name, r);
            } catch (const std::invalid_argument&) {
            }
        }
    }
};

const Fixtures& fixtures() {
    static const Fixtures f;
    return f;
}

// Passed to merge_traces as its way to open a file. An unknown name is not reported here; the
// reader gets an empty stream and decides.
void load(const std::string& file, seg2record& into) {
    const auto& images = fixtures().images;
    const auto it = images.find(file);
    std::istringstream in(it == images.end() ? std::string() : it->second, std::ios::binary);
    into.read(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quarrix_fuzz::quiet_standard_error();
    // Fetched before the try block, so that an exception while building the fixtures is not
    // mistaken for a refused list.
    const Fixtures& f = fixtures();
    std::istringstream list(quarrix_fuzz::bytes_of(data, size));
    seg2record result;
    std::vector<Merge_Pair> pairs;
    try {
        pairs = read_merge_list(list);
        merge_traces(result, pairs, load);
    } catch (const std::invalid_argument&) {
        return 0;
    }

    // One trace per pair, each the listed trace of its file, under the first file's keywords.
    if (pairs.empty() || result.traces.size() != pairs.size()) {
        quarrix_fuzz::finding("merge of " + std::to_string(pairs.size()) + " pairs gave " +
                              std::to_string(result.traces.size()) + " traces");
    }
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto source = f.records.find(pairs[i].file);
        // Trace numbers in a list start at 1, so 0 is ruled out before 1 is subtracted below. For
        // c.sg2, 5 is the last valid number.
        if (source == f.records.end() || pairs[i].trace == 0 || pairs[i].trace > source->second.traces.size()) {
            quarrix_fuzz::finding("pair " + std::to_string(i + 1) + " was merged but names no trace");
        }
        quarrix_fuzz::check_same_trace(source->second.traces[pairs[i].trace - 1], result.traces[i],
                                       "merged trace " + std::to_string(i + 1));
    }
    // at() finds its entry, because pairs is not empty and the loop has looked up every file name.
    // UNITS tells b.sg2 apart from a.sg2 and c.sg2.
    if (result.strings.entries() != f.records.at(pairs[0].file).strings.entries()) {
        quarrix_fuzz::finding("merged record does not carry the first file's keywords");
    }
    // The result can mix sample formats from several files, so it must also survive being written
    // and read.
    quarrix_fuzz::check_round_trip(result);
    return 0;
}
