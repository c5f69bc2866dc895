// Format 3 decoding: hand-made groups for the sign and exponent rules, and the real SmartSeis
// record against the values an independent reader decodes from it.

#include <algorithm>
#include <fstream>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "seg2/seg2record.h"
#include "seg2/segd20.h"

namespace {

TEST(Segd20, DecodesExponentsAndOnesComplementMantissas) {
    // Exponent word 0xF310: sample 0 uses 0x0, sample 1 0x1, sample 2 0x3, sample 3 0xF.
    const unsigned char ordered[10] = {0x10, 0xF3, 0x05, 0x00, 0xFE, 0xFF, 0xFF, 0x7F, 0x00, 0x80};
    const std::vector<std::int32_t> v = decode_segd20(ordered, 4);
    EXPECT_EQ(v[0], 5);
    EXPECT_EQ(v[1], -1 * 2);             // 0xFFFE is -2 in two's complement, -1 in one's
    EXPECT_EQ(v[2], 32767 * 8);
    EXPECT_EQ(v[3], -32767 * 32768);     // 0x8000: -32768 + 1
}

TEST(Segd20, IncompleteLastGroupIsZero) {
    const unsigned char bytes[10] = {0, 0, 1, 0, 2, 0, 3, 0, 4, 0};
    std::int32_t out[6] = {9, 9, 9, 9, 9, 9};
    decode_segd20(bytes, 6, out);
    EXPECT_EQ(std::vector<std::int32_t>(out, out + 6), (std::vector<std::int32_t>{1, 2, 3, 4, 0, 0}));
}

TEST(Segd20, SmartSeisRecordDecodesToTheKnownIntegers) {
    std::ifstream in(QUARRIX_TEST_DATA "/smartseis_1ch_segd20.seg2", std::ios::binary);
    seg2record r;
    r.read(in);
    ASSERT_EQ(r.traces.size(), 1u);
    const Trace_Block& t = r.traces[0];
    ASSERT_EQ(t.data_format, 3);
    ASSERT_EQ(t.number_of_samples, 2048u);
    const std::vector<std::int32_t> v = decode_segd20(t.segd_bytes.data(), t.number_of_samples);
    EXPECT_EQ(std::vector<std::int32_t>(v.begin(), v.begin() + 5), (std::vector<std::int32_t>{-20, -22, -27, -32, -38}));
    EXPECT_EQ(std::vector<std::int32_t>(v.begin() + 381, v.begin() + 386),
              (std::vector<std::int32_t>{-387136, -388048, -388384, -388160, -387376}));
    EXPECT_EQ(std::min_element(v.begin(), v.end()) - v.begin(), 383);
    EXPECT_EQ(*std::max_element(v.begin(), v.end()), 325120);
    EXPECT_EQ(std::max_element(v.begin(), v.end()) - v.begin(), 308);
    EXPECT_EQ(std::accumulate(v.begin(), v.end(), std::int64_t{0}), -7848);
}

}  // namespace

namespace {

TEST(Segd20, TraceSamplesAsFloatDecodeEveryGroupThenScale) {
    std::ifstream in(QUARRIX_TEST_DATA "/smartseis_1ch_segd20.seg2", std::ios::binary);
    seg2record r;
    r.read(in);
    const Trace_Block& t = r.traces.at(0);
    const std::vector<std::int32_t> v = decode_segd20(t.segd_bytes.data(), t.number_of_samples);
    std::vector<float> out(t.number_of_samples, 9.0f);
    t.copy_decoded_samples_as_float(out.data(), 0.5f);
    for (std::size_t i = 0; i < v.size(); ++i) ASSERT_EQ(out[i], static_cast<float>(v[i]) * 0.5f) << i;

    // Six samples in 15 bytes: the second group is cut short and gives zeros.
    Trace_Block short_trace;
    short_trace.data_format = 3;
    short_trace.number_of_samples = 6;
    short_trace.segd_bytes = {0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 0, 0, 5, 0, 6};
    std::vector<float> six(6, 9.0f);
    short_trace.copy_decoded_samples_as_float(six.data(), 2.0f);
    EXPECT_EQ(six, (std::vector<float>{2, 4, 6, 8, 0, 0}));
}

}  // namespace
