// The document written trace by trace is exactly one dump() of the whole document, whatever the
// traces repeat of each other or change.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "formats/record_json.h"
#include "seg2/byte_reader.h"
#include "seg2/seg2record.h"
#include "support/expectations.h"
#include "support/seg2_builder.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

// The written text and the dump() of the value, each from a fresh read of the bytes.
void expect_text_is_one_dump(const Bytes& bytes) {
    const std::string image(bytes.begin(), bytes.end());
    Stderr_Capture notices;  // not-found notices of traces that lack parameters
    std::istringstream in1(image);
    Byte_Reader reader1(in1);
    seg2record record1;
    record1.read_headers(reader1);
    std::ostringstream text;
    write_record_json(record1, reader1, "in.sg2", text);

    std::istringstream in2(image);
    Byte_Reader reader2(in2);
    seg2record record2;
    record2.read_headers(reader2);
    EXPECT_EQ(text.str(), record_json(record2, reader2, "in.sg2").dump());
}

TEST(RecordJson, TraceByTraceTextIsOneDumpOfTheDocument) {
    // Each trace keeps or changes what the one before had: the same keywords with other values
    // (0 after -0 and back, a Latin-1 value after the same text in UTF-8), keywords added and
    // dropped, a different keyword at the same place, numbers that are not finite.
    Seg2_Builder b;
    b.keyword("UNITS", "m").keyword("NOTE", "a\nb");
    b.add_trace().keyword("DELAY", "-0").keyword("DESCALING_FACTOR", "1").keyword("NAME", "M\xC3\xBCller")
        .keyword("STACK", "1").int16_samples({1, 2});
    b.add_trace().keyword("DELAY", "0").keyword("DESCALING_FACTOR", "1").keyword("NAME", "M\xFCller")
        .keyword("STACK", "1").int16_samples({1, 2});
    b.add_trace().keyword("DELAY", "-0").keyword("DESCALING_FACTOR", "1").keyword("NAME", "M\xFCller")
        .keyword("STACK", "1").keyword("NOTE", "x").int16_samples({1, 2});
    b.add_trace().keyword("DELAY", "nan").keyword("DESCALING_FACTOR", "1").keyword("OTHER", "M\xFCller")
        .keyword("STACK", "1").float64_samples({1.5});
    b.add_trace().keyword("DELAY", "nan").float32_samples({});
    b.add_trace().keyword("DELAY", "1e-7").keyword("DESCALING_FACTOR", "3").keyword("STACK", "2")
        .segd_samples(hex("21 43 01 00 ff ff 00 80 ff 7f"), 4);
    b.add_trace().int32_samples({-2147483647 - 1});
    expect_text_is_one_dump(b.bytes());
}

TEST(RecordJson, FieldRecordsTextIsOneDumpOfTheDocument) {
    for (const char* name : {"geode_24ch_float32.dat", "smartseis_1ch_segd20.seg2", "vipa_3ch_int32.seg2",
                             "summit_60ch_float32.seg2", "radar_233tr_int16.ra1", "strataview_24ch_int32.dat"}) {
        SCOPED_TRACE(name);
        expect_text_is_one_dump(read_file(std::string(QUARRIX_TEST_DATA) + "/" + name));
    }
}

}  // namespace
