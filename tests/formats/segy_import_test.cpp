// Segy_Import reads the very file it checked: a file renamed over the input's name between the
// check of the headers and the reading of the samples is not read.

#include "formats/segy_import.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/input_descriptor.h"
#include "seg2/seg2record.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

// A big-endian SEG-Y file of IEEE floats, one trace of `samples` copies of `value`.
Bytes one_trace_file(int samples, float value) {
    Bytes bytes(3600 + 240 + 4 * static_cast<std::size_t>(samples), 0);
    for (std::size_t i = 0; i < 3200; ++i) bytes[i] = 0x40;
    bytes[3200 + 16] = 0x03, bytes[3200 + 17] = 0xE8;  // 1000 us
    bytes[3200 + 20] = static_cast<unsigned char>(samples >> 8), bytes[3200 + 21] = static_cast<unsigned char>(samples);
    bytes[3200 + 25] = 5;
    std::uint32_t u = 0;
    std::memcpy(&u, &value, 4);
    for (int j = 0; j < samples; ++j)
        for (int b = 0; b < 4; ++b)
            bytes[3600 + 240 + 4 * static_cast<std::size_t>(j) + static_cast<std::size_t>(b)] =
                static_cast<unsigned char>(u >> (8 * (3 - b)));
    return bytes;
}

TEST(SegyImportFile, ReadsTheFileItChecked) {
    Scratch_Dir dir;
    dir.write("in.sgy", one_trace_file(8, 1.0f));
    dir.write("other.sgy", one_trace_file(8, 2.0f));
    Segy_Import segy(dir.file("in.sgy"), "in.sgy");
    // Another file takes the input's name once the headers are checked.
    ASSERT_EQ(std::rename(dir.file("other.sgy").c_str(), dir.file("in.sgy").c_str()), 0);
    const std::vector<Segy_Import::Ensemble> ensembles = segy.ensembles(false);
    seg2record record;
    segy.make_record(ensembles.front(), record);
    segy.load_samples(record, ensembles.front());
    ASSERT_EQ(record.traces.size(), 1u);
    EXPECT_EQ(record.traces[0].samples_float32, std::vector<float>(8, 1.0f));
}

// The path segyio is given opens the checked file, not what its name now holds.
TEST(SegyImportFile, TheReopenPathIsTheCheckedFile) {
    Scratch_Dir dir;
    dir.write("in.sgy", std::string("checked"));
    dir.write("other.sgy", std::string("renamed over it"));
    Input_Descriptor d;
    ASSERT_TRUE(d.open(dir.file("in.sgy"), "in.sgy")) << d.message();
    ASSERT_EQ(std::rename(dir.file("other.sgy").c_str(), dir.file("in.sgy").c_str()), 0);
    const Bytes checked = {'c', 'h', 'e', 'c', 'k', 'e', 'd'};
    EXPECT_TRUE(read_file(d.reopen_path()) == checked);
    EXPECT_FALSE(read_file(dir.file("in.sgy")) == checked);
    EXPECT_EQ(d.size(), 7u);
}

}  // namespace
