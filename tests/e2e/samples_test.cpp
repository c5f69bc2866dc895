// Real field records (tests/data/README.md): each one reads, prints in full and survives a
// read-write round trip with every keyword and every sample byte intact.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "seg2/seg2record.h"
#include "support/expectations.h"
#include "support/seg2_reference_reader.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

struct Sample_File {
    const char* name;
    unsigned traces;
    unsigned format;
    unsigned samples;
    std::vector<double> first_samples;   // trace 1, as stored; empty for format 3
};

const std::vector<Sample_File>& sample_files() {
    static const std::vector<Sample_File> files = {
        {"geode_24ch_float32.dat", 24, 4, 1500,
         {50.18364334106445, 54.15972900390625, 54.73410415649414, 55.41364669799805, 53.17346954345703}},
        {"smartseis_1ch_segd20.seg2", 1, 3, 2048, {}},
        {"vipa_3ch_int32.seg2", 3, 2, 2000, {-11, -13, -22, -18, -11}},
        {"summit_60ch_float32.seg2", 60, 4, 4096,
         {-0.0001906743273139, -0.00021469080820679665, -0.00023273518308997154,
          -0.00024989712983369827, -0.00027004629373550415}},
        {"radar_233tr_int16.ra1", 233, 1, 256, {117, 117, 117, 111, 24}},
        {"strataview_24ch_int32.dat", 24, 2, 2048, {-83, -82, -75, -63, -67}},
    };
    return files;
}

std::string data_path(const std::string& name) { return std::string(QUARRIX_TEST_DATA) + "/" + name; }

double sample_at(const Parsed_Trace& t, std::size_t i) {
    const unsigned char* p = t.samples.data();
    switch (t.data_format) {
        case 1: { std::int16_t v; std::memcpy(&v, p + 2 * i, 2); return v; }
        case 2: { std::int32_t v; std::memcpy(&v, p + 4 * i, 4); return v; }
        case 4: { float v; std::memcpy(&v, p + 4 * i, 4); return v; }
        case 5: { double v; std::memcpy(&v, p + 8 * i, 8); return v; }
        default: return 0;
    }
}

// The RMS line as the trace report gives it, worked out here from the stored samples.
std::string expected_rms_line(const Parsed_Trace& t) {
    double sum = 0;
    for (std::size_t i = 0; i < t.number_of_samples; ++i) sum += sample_at(t, i) * sample_at(t, i);
    auto value_of = [&](const char* k) {
        auto it = t.strings.keywords.find(k);
        return it == t.strings.keywords.end() ? std::string() : it->second;
    };
    // A trace without DESCALING_FACTOR holds its samples in their own units.
    const bool has_factor = t.strings.keywords.count("DESCALING_FACTOR") != 0;
    const double d = has_factor ? std::strtod(value_of("DESCALING_FACTOR").c_str(), nullptr) : 1.0;
    unsigned long k = std::strtoul(value_of("STACK").c_str(), nullptr, 10);
    if (k == 0) k = 1;
    const double rms = t.number_of_samples == 0 ? 0.0 : std::sqrt(sum / t.number_of_samples) * d / double(k);
    char buf[64];
    std::snprintf(buf, sizeof buf, "RMS value of trace = %.2e\n", rms);
    return buf;
}

// What a rewrite must keep: the fixed header fields (reserved bytes included), the keywords as
// the tool reads them, and every sample byte; and what it must change: the layout.
void expect_same_record(const Parsed_Record& in, const Parsed_Record& out) {
    ASSERT_EQ(out.fixed.size(), 32u);
    for (std::size_t i = 0; i < 32; ++i) {
        if (i == 4 || i == 5) continue;  // pointer sub-block size: recomputed
        EXPECT_EQ(in.fixed[i], out.fixed[i]) << "file descriptor byte " << i;
    }
    EXPECT_EQ(out.pointer_sub_block_size, 4u * in.number_of_traces);
    EXPECT_EQ(in.strings.keywords, out.strings.keywords);
    ASSERT_EQ(in.traces.size(), out.traces.size());
    for (std::size_t i = 0; i < in.traces.size(); ++i) {
        SCOPED_TRACE("trace " + std::to_string(i + 1));
        const Parsed_Trace& a = in.traces[i];
        const Parsed_Trace& b = out.traces[i];
        EXPECT_EQ(a.block_id, b.block_id);
        EXPECT_EQ(a.number_of_samples, b.number_of_samples);
        EXPECT_EQ(a.data_format, b.data_format);
        EXPECT_EQ(a.reserved, b.reserved);
        EXPECT_EQ(a.strings.keywords, b.strings.keywords);
        EXPECT_TRUE(same_bytes(a.samples, b.samples));
        EXPECT_EQ(b.offset % 4, 0u);
        EXPECT_EQ(b.block_size % 4, 0u);
        EXPECT_EQ(b.data_block_size % 4, 0u);
        EXPECT_EQ(b.data_block_size, (sample_bytes(b.data_format, b.number_of_samples) + 3) / 4 * 4);
        if (i + 1 < out.traces.size()) {
            EXPECT_EQ(out.traces[i + 1].offset, b.offset + b.block_size + b.data_block_size);
        }
    }
}

void PrintTo(const Sample_File& f, std::ostream* os) { *os << f.name; }

class Sample_Record : public ::testing::TestWithParam<Sample_File> {};

std::string param_name(const ::testing::TestParamInfo<Sample_File>& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

}  // namespace

// The copies in tests/data are the records their README describes.
TEST_P(Sample_Record, holds_the_documented_traces) {
    const Sample_File& f = GetParam();
    const Parsed_Record r = parse_seg2(read_file(data_path(f.name)));
    ASSERT_EQ(r.traces.size(), f.traces);
    for (const Parsed_Trace& t : r.traces) {
        EXPECT_EQ(t.data_format, f.format);
        EXPECT_EQ(t.number_of_samples, f.samples);
    }
    for (std::size_t i = 0; i < f.first_samples.size(); ++i)
        EXPECT_EQ(sample_at(r.traces[0], i), f.first_samples[i]) << "sample " << i;
}

TEST_P(Sample_Record, prints_in_full) {
    const Sample_File& f = GetParam();
    const Parsed_Record r = parse_seg2(read_file(data_path(f.name)));
    const Tool_Result res = run_tool({"-print", "-infile", data_path(f.name)});
    EXPECT_EQ(res.exit_status, 0);
    EXPECT_EQ(res.out.rfind("File descriptor block id: 0x3a55\nRevision number: 1\n", 0), 0u);
    EXPECT_NE(res.out.find("Number of traces = " + std::to_string(f.traces) + "\n"), std::string::npos);

    // Each trace: its heading after an empty line, its sample count, and for formats other than
    // 3 an RMS line computed here from the samples.
    std::size_t pos = 0;
    for (std::size_t i = 0; i < r.traces.size(); ++i) {
        SCOPED_TRACE("trace " + std::to_string(i + 1));
        const std::string heading = "\n\nTrace " + std::to_string(i + 1) + "\nTrace descriptor block id: 0x4422\n";
        pos = res.out.find(heading, pos);
        ASSERT_NE(pos, std::string::npos);
        const std::size_t next = res.out.find("\n\nTrace " + std::to_string(i + 2) + "\n", pos);
        const std::string report = res.out.substr(pos, next == std::string::npos ? std::string::npos : next + 1 - pos);
        EXPECT_NE(report.find("\nNumber of samples = " + std::to_string(f.samples) + "\n"), std::string::npos);
        if (f.format == 3) {
            EXPECT_EQ(report.find("RMS value"), std::string::npos);
        } else {
            const std::string rms = expected_rms_line(r.traces[i]);
            ASSERT_GE(report.size(), rms.size());
            EXPECT_EQ(report.substr(report.size() - rms.size()), rms);
        }
        pos += heading.size();
    }

    // The only notices allowed: keywords the RMS line looks up and the trace lacks.
    const std::regex notice("Class: String_Block   Function: get_value   Error: Keyword "
                            "(DESCALING_FACTOR|STACK) not found\\.");
    std::istringstream err(res.err);
    for (std::string line; std::getline(err, line);)
        EXPECT_TRUE(std::regex_match(line, notice)) << line;
}

// Read and written again by the record model: every header field, keyword and sample kept; the
// layout is the tool's own, and a file the tool wrote is written again byte for byte.
TEST_P(Sample_Record, survives_read_and_write) {
    const Sample_File& f = GetParam();
    Scratch_Dir dir;
    const Bytes original = read_file(data_path(f.name));
    auto rewrite = [&](const std::string& from, const std::string& to) {
        seg2record r;
        std::ifstream in(from, std::ios::binary);
        r.read(in);
        std::ofstream out(to, std::ios::binary);
        r.write(out);
    };
    ASSERT_NO_THROW(rewrite(data_path(f.name), dir.file("once.sg2")));
    const Bytes once = dir.read("once.sg2");
    expect_same_record(parse_seg2(original), parse_seg2(once));
    ASSERT_NO_THROW(rewrite(dir.file("once.sg2"), dir.file("twice.sg2")));
    EXPECT_TRUE(same_bytes(once, dir.read("twice.sg2")));
}

// The same through the command line: an empty keyword script rewrites the record unchanged.
TEST_P(Sample_Record, survives_an_empty_keyword_script) {
    const Sample_File& f = GetParam();
    Scratch_Dir dir;
    const Tool_Result res =
        run_tool({"-set_keywords", "-infile", data_path(f.name), "-outfile", "out.sg2"}, dir.path(), std::string());
    EXPECT_EQ(res.exit_status, 0) << res.err;
    EXPECT_EQ(res.out, "");
    const Bytes out = dir.read("out.sg2");
    ASSERT_FALSE(out.empty());
    expect_same_record(parse_seg2(read_file(data_path(f.name))), parse_seg2(out));
}

INSTANTIATE_TEST_SUITE_P(Field_Records, Sample_Record, ::testing::ValuesIn(sample_files()), param_name);

// The example record of the README's quick start is the first field record.
TEST(Example_Record, is_the_geode_record) {
    EXPECT_TRUE(same_bytes(read_file(data_path("geode_24ch_float32.dat")),
                           read_file(std::string(QUARRIX_SOURCE_DIR) + "/examples/geode_24ch_float32.dat")));
}
