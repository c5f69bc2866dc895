// Files the tool must refuse: the checks of the file descriptor block and of each trace
// descriptor block, in their order, and damaged or hostile files that must neither crash nor
// hang nor allocate more than the file holds.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/expectations.h"
#include "support/seg2_builder.h"
#include "support/small_records.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

struct Refusal {
    std::string name;
    Bytes file;
    std::string message;   // exact stderr, or empty: the message must name `trace`
    std::string trace;     // e.g. "Trace 2"
};

// Refused by -print and by -zero_traces: exit 1, nothing on standard output, the output as it was.
void expect_refused(const Refusal& c) {
    SCOPED_TRACE(c.name);
    Scratch_Dir dir;
    dir.write("in.sg2", c.file);
    dir.write("out.sg2", std::string("previous output"));
    const std::vector<std::vector<std::string>> commands = {
        {"-print", "-infile", "in.sg2"},
        {"-zero_traces", "1", "1", "-infile", "in.sg2", "-outfile", "out.sg2"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0]);
        // 256 MB is far more than the tool needs for these files and far less than the
        // samples or traces they claim.
        const Tool_Result r = run_tool(args, dir.path(), std::nullopt, 20, 256);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "");
        if (!c.message.empty()) {
            EXPECT_EQ(r.err, c.message);
        } else {
            EXPECT_NE(r.err.find(c.trace), std::string::npos) << r.err;
            EXPECT_EQ(r.err.back(), '\n');
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        }
    }
    EXPECT_EQ(dir.read_text("out.sg2"), "previous output");
}

Bytes damaged(const Seg2_Builder& b, const std::function<void(Seg2_Image&)>& damage) {
    Seg2_Image img = b.build();
    damage(img);
    return img.bytes;
}

Seg2_Builder one_trace() {
    Seg2_Builder b;
    b.keyword("UNITS", "m");
    b.add_trace().keyword("DESCALING_FACTOR", "1").keyword("STACK", "1").int16_samples({5, 6, 7, 8});
    return b;
}

Seg2_Builder with_trace(const std::function<void(Trace_Desc&)>& change) {
    Seg2_Builder b = one_trace();
    change(b.traces[0]);
    return b;
}

Seg2_Builder with_file(const std::function<void(Seg2_Builder&)>& change) {
    Seg2_Builder b = one_trace();
    change(b);
    return b;
}

}  // namespace

// The checks of the fixed part, in their order: the first that fails is reported alone.
TEST(Damaged_Input, file_descriptor_checks_in_order) {
    const std::string bad_id = "In the file descriptor block, the block id is incorrect.\n";
    const std::string bad_m = "The size of the trace pointer sub-block is wrong.\n";
    const std::string too_many = "The number of traces is too big for the trace pointer sub-block.\n";
    const std::string none = "The number of traces must be >= 1.\n";
    // The start of a SEG-Y file: an EBCDIC textual header ("C 1 " and blanks), then the binary
    // header with data sample format code 5 (bytes 3225-3226, big-endian), then a trace header.
    Bytes segy_start(3600 + 240, 0);
    for (std::size_t i = 0; i < 3200; ++i) segy_start[i] = 0x40;
    segy_start[0] = 0xC3;
    segy_start[2] = 0xF1;
    segy_start[3225] = 5;
    const std::vector<Refusal> cases = {
        {"block_id_other_byte_order", with_file([](Seg2_Builder& b) { b.block_id = 0x553A; }).bytes(), bad_id, ""},
        {"block_id_and_pointer_size_wrong", with_file([](Seg2_Builder& b) {
             b.block_id = 0x1234;
             b.pointer_sub_block_size = 6;
         }).bytes(), bad_id, ""},
        {"pointer_size_not_multiple_of_4", with_file([](Seg2_Builder& b) { b.pointer_sub_block_size = 6; }).bytes(),
         bad_m, ""},
        {"pointer_size_wrong_and_too_many_traces", with_file([](Seg2_Builder& b) {
             b.pointer_sub_block_size = 6;
             b.number_of_traces = 3;
         }).bytes(), bad_m, ""},
        {"too_many_traces_for_pointer_size", [] {
             Seg2_Builder b = numbered_record(3);
             b.pointer_sub_block_size = 8;
             return b.bytes();
         }(), too_many, ""},
        {"no_traces", with_file([](Seg2_Builder& b) {
             b.traces.clear();
             b.pointer_sub_block_size = 0;
         }).bytes(), none, ""},
        // A file that is no SEG-2 record at all is named with what its first bytes look like.
        {"empty_file", {}, none + "in.sg2 is not a SEG-2 record: it is empty.\n", ""},
        {"text_file", to_bytes("This is not a SEG-2 file, only some text.\n"),
         bad_id + "in.sg2 is not a SEG-2 record: it looks like a text file.\n", ""},
        {"segy_file", segy_start, bad_id + "in.sg2 is not a SEG-2 record: it looks like a SEG-Y file.\n", ""},
        {"png_picture", to_bytes(std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16)),
         bad_id + "in.sg2 is not a SEG-2 record: it looks like a PNG picture.\n", ""},
        {"pdf_document", to_bytes("%PDF-1.5\n%\xe2\xe3\xcf\xd3\n"),
         bad_id + "in.sg2 is not a SEG-2 record: it looks like a PDF document.\n", ""},
        {"zip_archive", to_bytes(std::string("PK\x03\x04\x14\0\0\0\x08\0", 10)),
         bad_id + "in.sg2 is not a SEG-2 record: it looks like a ZIP archive.\n", ""},
        // Binary bytes of no known kind: the message alone.
        {"unknown_bytes", to_bytes(std::string("\x01\x02\x03\x04\0\0\0\0", 8)), bad_id, ""},
    };
    for (const Refusal& c : cases) expect_refused(c);
}

// The checks of a trace descriptor block, in their order.
TEST(Damaged_Input, trace_descriptor_checks_in_order) {
    // Each message, then the trace it is about.
    const std::string in_trace_1 = "In trace 1.\n";
    const std::string bad_id = "In the trace descriptor block, the block id is incorrect.\n" + in_trace_1;
    const std::string bad_size = "The size of the trace descriptor block is wrong.\n" + in_trace_1;
    const std::string bad_data = "The size of the data block is wrong.\n" + in_trace_1;
    const std::string segd = "SEG-D data: number of samples is not a multiple of 4.\n" + in_trace_1;
    const std::string bad_format = "The format of the data is not recognized.\n";
    // A size refusal of a record that -repair mends points to it; with a second fault it does not.
    const std::string repair_hint = "Run quarrix -repair to write a sound copy.\n";
    const std::vector<Refusal> cases = {
        {"block_id_other_byte_order", with_trace([](Trace_Desc& t) { t.block_id = 0x2244; }).bytes(), bad_id, ""},
        {"block_id_and_size_wrong", with_trace([](Trace_Desc& t) {
             t.block_id = 0;
             t.block_size = 34;
         }).bytes(), bad_id, ""},
        {"block_size_34", with_trace([](Trace_Desc& t) { t.block_size = 34; }).bytes(), bad_size + repair_hint, ""},
        {"block_size_and_format_wrong", with_trace([](Trace_Desc& t) {
             t.block_size = 34;
             t.data_format = 0x20;
         }).bytes(), bad_size, ""},
        {"data_block_size_6", with_trace([](Trace_Desc& t) { t.data_block_size = 6; }).bytes(), bad_data + repair_hint,
         ""},
        {"data_block_size_and_format_wrong", with_trace([](Trace_Desc& t) {
             t.data_block_size = 6;
             t.data_format = 9;
         }).bytes(), bad_data, ""},
        {"segd_6_samples", with_trace([](Trace_Desc& t) { t.segd_samples(Bytes(15, 1), 6); }).bytes(), segd, ""},
        {"format_0", with_trace([](Trace_Desc& t) { t.data_format = 0; }).bytes(), bad_format + in_trace_1, ""},
        {"format_6", with_trace([](Trace_Desc& t) { t.data_format = 6; }).bytes(), bad_format + in_trace_1, ""},
        {"format_blank", with_trace([](Trace_Desc& t) { t.data_format = 0x20; }).bytes(), bad_format + in_trace_1,
         ""},
        {"second_trace_wrong", [] {
             Seg2_Builder b = numbered_record(2);
             b.traces[1].data_format = 7;
             return b.bytes();
         }(), bad_format + "In trace 2.\n", ""},
    };
    for (const Refusal& c : cases) expect_refused(c);
}

// Sizes that cannot be: a descriptor block smaller than its 32-byte fixed part, a data block
// smaller than its samples (which would be read from the header or from the next trace).
TEST(Damaged_Input, impossible_sizes_are_refused) {
    Seg2_Builder two;
    two.keyword("UNITS", "m");
    two.add_trace().keyword("DESCALING_FACTOR", "1").keyword("STACK", "1").int16_samples(std::vector<std::int16_t>(40, 3));
    two.add_trace().keyword("DESCALING_FACTOR", "1").keyword("STACK", "1").int16_samples({1});
    two.traces[0].data_block_size = 16;
    const std::vector<Refusal> cases = {
        {"block_size_0", with_trace([](Trace_Desc& t) { t.block_size = 0; }).bytes(),
         "Trace 1: the trace descriptor block size is 0 bytes, less than its 32-byte fixed part.\n", ""},
        {"block_size_8", with_trace([](Trace_Desc& t) { t.block_size = 8; }).bytes(),
         "Trace 1: the trace descriptor block size is 8 bytes, less than its 32-byte fixed part.\n", ""},
        {"block_size_28", with_trace([](Trace_Desc& t) { t.block_size = 28; }).bytes(),
         "Trace 1: the trace descriptor block size is 28 bytes, less than its 32-byte fixed part.\n", ""},
        {"data_block_size_0", with_trace([](Trace_Desc& t) { t.data_block_size = 0; }).bytes(),
         "Trace 1: the data block size is 0 bytes, less than the 8 bytes of its 4 samples.\n", ""},
        {"data_block_size_4", with_trace([](Trace_Desc& t) { t.data_block_size = 4; }).bytes(),
         "Trace 1: the data block size is 4 bytes, less than the 8 bytes of its 4 samples.\n", ""},
        {"data_block_reaching_into_the_next_trace", two.bytes(),
         "Trace 1: the data block size is 16 bytes, less than the 80 bytes of its 40 samples.\n", ""},
    };
    for (const Refusal& c : cases) expect_refused(c);
}

// Strings that run on past their descriptor block size are read on from the file; the samples
// start where the block size says.
TEST(Damaged_Input, strings_past_the_block_size_are_read) {
    struct Case {
        const char* name;
        Seg2_Builder record;
        std::vector<std::int16_t> samples;   // as read, format 1
    };
    const std::vector<Case> cases = {
        // The samples start in the middle of the first keyword.
        {"strings_past_block_size_36", with_trace([](Trace_Desc& t) { t.block_size = 36; }),
         {0x4353, 0x4C41, 0x4E49, 0x5F47}},
        {"strings_past_block_size_40", with_trace([](Trace_Desc& t) { t.block_size = 40; }),
         {0x4E49, 0x5F47, 0x4146, 0x5443}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch_Dir dir;
        Seg2_Image img = c.record.build();
        dir.write("in.sg2", img.bytes);
        const Tool_Result r = run_tool({"-zero_traces", "1", "1", "-infile", "in.sg2", "-outfile", "out.sg2"},
                                       dir.path());
        EXPECT_EQ(r.exit_status, 0) << r.err;
        // The rewritten trace has the tool's sizes and zeroed samples.
        Seg2_Builder expected = one_trace();
        expected.traces[0].int16_samples({0, 0, 0, 0});
        EXPECT_TRUE(same_bytes(expected.bytes(), dir.read("out.sg2")));

        // -print shows the sizes as read.
        const Tool_Result p = run_tool({"-print", "-infile", "in.sg2"}, dir.path());
        EXPECT_EQ(p.exit_status, 0) << p.err;
        EXPECT_NE(p.out.find("Size of trace descriptor block (in bytes) = " +
                             std::to_string(get_le16(img.bytes, img.traces[0].offset + 2)) + "\n"),
                  std::string::npos);
        // The samples read, seen through the RMS line (DESCALING_FACTOR 1, STACK 1).
        double sum = 0;
        for (auto s : c.samples) sum += double(s) * s;
        char line[64];
        std::snprintf(line, sizeof line, "RMS value of trace = %.2e\n", std::sqrt(sum / c.samples.size()));
        EXPECT_NE(p.out.find(line), std::string::npos) << p.out;
    }
}

// Damage inside the second trace: refused with a message naming it.
TEST(Damaged_Input, damaged_trace_is_named) {
    const Seg2_Builder two = numbered_record(2);
    const Seg2_Image img = two.build();
    const Trace_Layout& t2 = img.traces[1];
    const std::string name = "Trace 2";
    auto cut = [&](std::size_t size) { return damaged(two, [size](Seg2_Image& i) { i.truncate(size); }); };
    const std::vector<Refusal> cases = {
        {"trace_pointer_past_end", damaged(two, [](Seg2_Image& i) {
             i.set_trace_pointer(1, static_cast<std::uint32_t>(i.bytes.size() + 4));
         }), "", name},
        {"trace_pointer_at_end", damaged(two, [](Seg2_Image& i) {
             i.set_trace_pointer(1, static_cast<std::uint32_t>(i.bytes.size()));
         }), "", name},
        {"trace_pointer_near_4_GiB", damaged(two, [](Seg2_Image& i) { i.set_trace_pointer(1, 0xFFFFFFF0u); }), "",
         name},
        {"descriptor_cut_short", cut(t2.offset + 20), "", name},
        {"descriptor_cut_in_reserved_bytes", cut(t2.offset + 31), "", name},
        {"string_sub_block_missing", cut(t2.offset + 32), "", name},
        {"string_sub_block_cut_in_entry", cut(t2.entry_offsets[0] + 5), "", name},
        {"string_sub_block_cut_in_length_field", cut(t2.entry_offsets[1] + 1), "", name},
        {"string_sub_block_cut_before_end_field", cut(t2.end_field_offset), "", name},
        {"string_sub_block_cut_in_end_field", cut(t2.end_field_offset + 1), "", name},
        {"data_block_missing", cut(t2.data_offset), "", name},
        {"data_block_cut_short", cut(t2.data_offset + 3), "", name},
        {"string_entry_length_one", damaged(two, [](Seg2_Image& i) { i.set_entry_length(1, 0, 1); }), "", name},
        {"string_entry_length_past_end", damaged(two, [](Seg2_Image& i) { i.set_entry_length(1, 2, 0xFFFF); }), "",
         name},
        {"block_size_past_end", damaged(two, [](Seg2_Image& i) { i.set_trace_block_size(1, 65532); }), "", name},
        {"sample_count_past_end", damaged(two, [](Seg2_Image& i) { i.set_trace_number_of_samples(1, 5); }), "",
         name},
        {"strings_past_block_of_36_and_past_end", damaged(two, [&](Seg2_Image& i) {
             i.set_trace_block_size(1, 36);
             i.truncate(t2.entry_offsets[1] + 3);
         }), "", name},
        {"format_5_data_cut_short", [] {
             Seg2_Builder b = one_trace();
             b.traces[0].float64_samples({1.5, -2.5, 3.5});
             Seg2_Image i = b.build();
             i.truncate(i.traces[0].data_offset + 12);
             return i.bytes;
         }(), "", "Trace 1: "},
    };
    for (const Refusal& c : cases) expect_refused(c);
}

// A sample count of 4 000 000 000 in a file of 100 bytes is refused before anything is allocated,
// in every format.
TEST(Damaged_Input, huge_sample_count_in_a_small_file) {
    for (std::uint8_t format : {1, 2, 3, 4, 5}) {
        Seg2_Builder b;
        b.keyword("UNITS", "m");
        b.add_trace().keyword("STACK", "1").raw_samples(format, Bytes(8, 0), 0);
        Seg2_Image img = b.build();
        img.set_trace_number_of_samples(0, 4000000000u);
        ASSERT_LE(img.bytes.size(), 100u);
        expect_refused({"format " + std::to_string(format), img.bytes, "", "Trace 1"});
    }
}

// Damage in the file descriptor block's own strings or pointers: refused, no trace to name.
TEST(Damaged_Input, damaged_file_descriptor_block) {
    const Seg2_Builder two = numbered_record(2);
    const Seg2_Image img = two.build();
    struct Case {
        const char* name;
        Bytes file;
    };
    const std::vector<Case> cases = {
        {"string_entry_length_one", damaged(two, [](Seg2_Image& i) { i.set_entry_length(Seg2_Image::fd, 0, 1); })},
        {"string_entry_length_past_end",
         damaged(two, [](Seg2_Image& i) { i.set_entry_length(Seg2_Image::fd, 0, 0xFFF0); })},
        {"string_sub_block_cut_short", damaged(two, [&](Seg2_Image& i) { i.truncate(img.fd_entry_offsets[0] + 4); })},
        {"fixed_part_cut_short", damaged(two, [](Seg2_Image& i) { i.truncate(8); })},
        {"pointers_cut_short", damaged(two, [](Seg2_Image& i) { i.truncate(36); })},
        {"many_traces_in_a_short_file", [] {
             Seg2_Builder b = one_trace();
             b.pointer_sub_block_size = 65532;
             b.number_of_traces = 16383;
             Seg2_Image i = b.build();
             i.truncate(200);
             return i.bytes;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch_Dir dir;
        dir.write("in.sg2", c.file);
        const Tool_Result r = run_tool({"-zero_traces", "1", "1", "-infile", "in.sg2", "-outfile", "out.sg2"},
                                       dir.path(), std::nullopt, 20, 256);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_FALSE(r.err.empty());
        EXPECT_FALSE(dir.exists("out.sg2"));
    }
}

// Trace pointers that lead to the same blocks again and again multiply the work: refused at
// the first trace, quickly and in little memory, by every command (-merge included).
TEST(Damaged_Input, repeated_pointers_that_multiply_the_work_are_refused) {
    auto repeated = [](Seg2_Builder b) {
        b.number_of_traces = 16383;
        b.pointer_sub_block_size = 65532;
        Seg2_Image img = b.build();
        for (std::size_t i = 1; i < 16383; ++i) img.set_trace_pointer(i, static_cast<std::uint32_t>(img.traces[0].offset));
        return img.bytes;
    };
    Seg2_Builder one_big;  // one trace of 1 MB
    one_big.keyword("UNITS", "m");
    one_big.add_trace().keyword("DESCALING_FACTOR", "1").keyword("STACK", "1").float32_samples(
        std::vector<float>(1 << 18, 1.0f));
    Seg2_Builder tiny_keywords;  // every two-character keyword once, 44 KB of entries
    tiny_keywords.keyword("UNITS", "m");
    Trace_Desc& t = tiny_keywords.add_trace();
    for (char a = '!'; a <= '~'; ++a)
        for (char b = '!'; b <= '~'; ++b) t.raw_entry(std::string{a, b, '\0'});
    t.int16_samples({1});

    const std::string blocks =
        "Trace 1: the trace pointers lead to blocks that, counted once for each pointer, add up to more than 16 "
        "times the size of the file.\n";
    const std::string keywords =
        "Trace 1: the keywords of the traces, counted once for each trace pointer, would take more than 4 times "
        "the size of the file plus 16 MB of memory.\n";
    struct Case {
        const char* name;
        Bytes file;
        std::uintmax_t padded_to;  // 0: as built
        std::string err;
    };
    const Case cases[] = {
        {"one 1 MB trace", repeated(one_big), 0, blocks},
        {"tiny keywords", repeated(tiny_keywords), 0, blocks},
        {"tiny keywords in a file padded to 100 MB", repeated(tiny_keywords), 100u << 20, keywords},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch_Dir dir;
        dir.write("in.sg2", c.file);
        if (c.padded_to) std::filesystem::resize_file(dir.file("in.sg2"), c.padded_to);  // sparse
        const std::vector<std::vector<std::string>> commands = {
            {"-print", "-infile", "in.sg2"},
            {"-print", "-concise", "-infile", "in.sg2"},
            {"-extract_traces", "-infile", "in.sg2", "-tracefile", "raw.f32"},
            {"-scale_traces", "2", "-infile", "in.sg2", "-outfile", "out.sg2"},
        };
        for (const auto& args : commands) {
            SCOPED_TRACE(args[0] + " " + args[1]);
            const auto start = std::chrono::steady_clock::now();
            const Tool_Result r = run_tool(args, dir.path(), std::nullopt, 20, 128);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_EQ(r.exit_status, 1);
            EXPECT_EQ(r.err, c.err);
            EXPECT_LT(seconds, 2.0);
        }
        const Tool_Result m = run_tool({"-merge", "-outfile", "out.sg2"}, dir.path(), std::string("No.\nin.sg2 1\n"), 20, 128);
        EXPECT_EQ(m.exit_status, 1);
        EXPECT_NE(m.err.find(c.err.substr(9)), std::string::npos) << m.err;
        EXPECT_FALSE(dir.exists("out.sg2"));
        EXPECT_FALSE(dir.exists("raw.f32"));
    }
}
