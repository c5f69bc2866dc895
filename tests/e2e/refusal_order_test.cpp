// When two things are wrong, the one met first in the tool's reading order is reported, and
// what came before it (warnings, notices) is still said.
#include <gtest/gtest.h>

#include "support/seg2_builder.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

Seg2_Builder two_traces() {
    Seg2_Builder b;
    b.keyword("UNITS", "m");
    for (int i = 0; i < 2; ++i)
        b.add_trace().keyword("DESCALING_FACTOR", "1").keyword("STACK", "1").int16_samples({1, 2, 3, 4});
    return b;
}

}  // namespace

// A bad header and damaged strings in one trace: the header's check is reported.
TEST(Refusal_Order, trace_header_checks_come_before_damaged_strings) {
    Scratch_Dir dir;
    Seg2_Image img = two_traces().build();
    img.set_le16(img.traces[1].offset, 0x2244);                         // block id in the other order
    img.set_entry_length(1, 0, 1);                                       // and an entry length of 1
    dir.write("a.sg2", img.bytes);
    const Tool_Result r = run_tool({"-print", "-infile", "a.sg2"}, dir.path());
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "In the trace descriptor block, the block id is incorrect.\nIn trace 2.\n");
}

// A trace without samples needs no data block, wherever its descriptor block size points.
TEST(Refusal_Order, a_trace_without_samples_reads_whatever_its_block_size) {
    Scratch_Dir dir;
    Seg2_Builder b;
    b.add_trace().keyword("DESCALING_FACTOR", "1").keyword("STACK", "1").float32_samples({});
    Seg2_Image img = b.build();
    img.set_trace_block_size(0, 4000);  // past the end of the file
    dir.write("a.sg2", img.bytes);
    const Tool_Result r = run_tool({"-print", "-infile", "a.sg2"}, dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find("Size of trace descriptor block (in bytes) = 4000\n"), std::string::npos);
    EXPECT_NE(r.out.find("RMS value of trace = 0.00e+00\n"), std::string::npos);
}

// The keyword pairs are set (and warned about) before a broken table is refused, and a trace
// line that the raw file cannot fill is refused before a later line that breaks the grammar.
TEST(Refusal_Order, create_refuses_a_table_where_it_breaks) {
    struct Case {
        const char* name;
        const char* table;
        const char* err;
    };
    const Case cases[] = {
        {"raw file short before a broken line", "FOO x UNITS m Z\n1 8 0 0.001 0 0 0\n2 4 0\n",
         "WARNING: Keyword FOO is not a standard keyword for the file descriptor block.\n"
         "Trace 1 of the trace table needs 32 bytes from offset 0 of the raw trace file, which holds 16 "
         "bytes. No record was written.\n"},
        {"no Z after the pairs", "FOO x UNITS m\n1 4 0",
         "WARNING: Keyword FOO is not a standard keyword for the file descriptor block.\n"
         "The trace table ends before the token \"Z\" that closes its heading. No record was written.\n"},
        {"second pair cut short", "FOO x UNITS",
         "WARNING: Keyword FOO is not a standard keyword for the file descriptor block.\n"
         "The trace table ends before its two keyword pairs are complete. No record was written.\n"},
        {"empty input: the one refusal, no keyword warnings", "",
         "The trace table ends before its two keyword pairs are complete. No record was written.\n"},
        {"broken line after good ones", "UNITS m COMPANY c Z\n1 2 0 0.001 0 0 0\n2 2 0 0.001 0 0\n",
         "Trace line 2 of the trace table is cut short or holds a value that is not a number. No record was "
         "written.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch_Dir dir;
        dir.write("raw", Bytes(16, 0));
        const Tool_Result r = run_tool({"-create_seg2", "-tracefile", "raw", "-outfile", "out.sg2"}, dir.path(),
                                       std::string(c.table));
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(dir.exists("out.sg2"));
    }
}

// The export factors are looked up for every trace before the raw file is opened, so their
// notices all come before a failure to create it.
TEST(Refusal_Order, extract_looks_up_every_factor_before_opening_the_raw_file) {
    Scratch_Dir dir;
    Seg2_Builder b;
    b.keyword("UNITS", "m");
    for (int i = 0; i < 2; ++i)
        b.add_trace().keyword("DELAY", "0").keyword("SAMPLE_INTERVAL", "0.001").keyword("STACK", "1")
            .keyword("RECEIVER_LOCATION", "0").keyword("SOURCE_LOCATION", "0").int16_samples({1, 2});
    dir.write("a.sg2", b.bytes());
    const Tool_Result r = run_tool({"-extract_traces", "-infile", "a.sg2", "-tracefile", "nodir/x.raw"}, dir.path());
    EXPECT_EQ(r.exit_status, 1);
    const std::string notice = "Class: String_Block   Function: get_value   Error: Keyword DESCALING_FACTOR not found.\n";
    EXPECT_EQ(r.err, notice + notice + notice + notice +
                         "Cannot create the output file nodir/x.raw: No such file or directory\n");
}

// Repeated trace pointers give a trace each, up to 16 times the file's bytes counted once for
// each pointer.
TEST(Refusal_Order, repeated_pointers_are_reported_in_full_by_the_concise_table) {
    Scratch_Dir dir;
    Seg2_Builder b;
    b.keyword("UNITS", "m");
    b.add_trace().keyword("DESCALING_FACTOR", "1").keyword("STACK", "1").float32_samples(std::vector<float>(65536, 1.0f));
    b.number_of_traces = 16;
    b.pointer_sub_block_size = 64;
    Seg2_Image img = b.build();
    for (std::size_t i = 1; i < 16; ++i) img.set_trace_pointer(i, static_cast<std::uint32_t>(img.traces[0].offset));
    dir.write("a.sg2", img.bytes);
    const Tool_Result r = run_tool({"-print", "-concise", "-infile", "a.sg2"}, dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.err.substr(0, 300);
    EXPECT_NE(r.out.find("\n   16         4     65536"), std::string::npos);
}

// The concise table reads each trace's parameters in one order; the notices for the keywords a
// trace lacks follow that order whatever the trace holds.
TEST(Refusal_Order, concise_notices_follow_the_order_of_the_parameters) {
    Scratch_Dir dir;
    Seg2_Builder b;
    b.keyword("UNITS", "m");
    b.add_trace().float32_samples({1.0f});
    b.add_trace().keyword("DESCALING_FACTOR", "1").keyword("SOURCE_LOCATION", "1 2 3").float32_samples({1.0f});
    dir.write("a.sg2", b.bytes());
    const Tool_Result r = run_tool({"-print", "-concise", "-infile", "a.sg2"}, dir.path());
    EXPECT_EQ(r.exit_status, 0);
    auto notice = [](const char* k) {
        return std::string("Class: String_Block   Function: get_value   Error: Keyword ") + k + " not found.\n";
    };
    EXPECT_EQ(r.err, notice("DELAY") + notice("DESCALING_FACTOR") + notice("SAMPLE_INTERVAL") + notice("STACK") +
                         notice("RECEIVER_LOCATION") + notice("SOURCE_LOCATION") + notice("DELAY") +
                         notice("SAMPLE_INTERVAL") + notice("STACK") + notice("RECEIVER_LOCATION"));
    EXPECT_NE(r.out.find("1.000e+00    2.000e+00    3.000e+00\n"), std::string::npos) << r.out;
}
