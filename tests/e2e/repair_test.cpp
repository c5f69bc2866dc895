// -repair end to end: records that break the layout rules but hold sound data (stored big-endian,
// blocks of sizes that are not multiples of 4 at odd offsets, string sub-blocks without their end
// field), built byte by byte as twins of a sound record, come out as exactly the bytes that
// -delete_keywords with an empty script writes for the sound record.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/expectations.h"
#include "support/seg2_builder.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

const std::string repair_hint = "Run quarrix -repair to write a sound copy.\n";

// One trace in each of the five formats; sample counts that leave data blocks unaligned.
Seg2_Builder five_format_record() {
    Seg2_Builder b;
    b.keyword("ACQUISITION_DATE", "09/Jun/2017").keyword("UNITS", "m").keyword("NOTE", "twin record");
    b.add_trace().keyword("CHANNEL_NUMBER", "1").keyword("DELAY", "0.5").int16_samples({3, -4, 0x1234});
    b.add_trace().keyword("CHANNEL_NUMBER", "2").int32_samples({-70000, 1, 0x01020304});
    Bytes segd;
    for (unsigned char c = 1; c <= 10; ++c) segd.push_back(c);
    b.add_trace().keyword("CHANNEL_NUMBER", "3").segd_samples(segd, 4);
    b.add_trace().keyword("CHANNEL_NUMBER", "4").keyword("STACK", "2").float32_samples({1.5f, -2.25f});
    b.add_trace().keyword("CHANNEL_NUMBER", "5").float64_samples({3.125, -1e10});
    return b;
}

void swap_at(Bytes& b, std::size_t at, std::size_t width) {
    std::reverse(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + width));
}

// The record as a big-endian machine stores it: every field, entry length and sample in the
// other byte order, format 3 as 16-bit words.
Bytes big_endian_twin(const Seg2_Builder& b) {
    const Seg2_Image img = b.build();
    Bytes bytes = img.bytes;
    for (std::size_t at : {0, 2, 4, 6}) swap_at(bytes, at, 2);
    for (std::size_t i = 0; i < b.traces.size(); ++i) swap_at(bytes, 32 + 4 * i, 4);
    for (std::size_t at : img.fd_entry_offsets) swap_at(bytes, at, 2);
    for (std::size_t i = 0; i < b.traces.size(); ++i) {
        const Trace_Layout& t = img.traces[i];
        swap_at(bytes, t.offset, 2);
        swap_at(bytes, t.offset + 2, 2);
        swap_at(bytes, t.offset + 4, 4);
        swap_at(bytes, t.offset + 8, 4);
        for (std::size_t at : t.entry_offsets) swap_at(bytes, at, 2);
        const std::size_t width[] = {1, 2, 4, 2, 4, 8};
        const std::uint8_t format = b.traces[i].data_format;
        const std::size_t w = format <= 5 ? width[format] : 1;
        for (std::size_t at = 0; at < b.traces[i].samples.size(); at += w) swap_at(bytes, t.data_offset + at, w);
    }
    return bytes;
}

// Bytes a trace's string sub-block takes with the one-byte terminator, end field included.
std::size_t strings_size(const Trace_Desc& t) {
    std::size_t n = 2;
    for (const String_List::Item& item : t.strings.items) n += 2 + item.keyword.size() + 1 + item.value.size() + 1;
    return n;
}

// The five-format record with notes that make the unaligned twin's first two descriptor blocks
// 197 and 198 bytes long (the second without its end field).
Seg2_Builder noted_record() {
    Seg2_Builder b = five_format_record();
    const std::size_t note_entry = 2 + 4 + 1 + 1;  // length field, "NOTE", blank, terminator
    b.traces[0].keyword("NOTE", std::string(197 - 32 - strings_size(b.traces[0]) - note_entry, 'x'));
    b.traces[1].keyword("NOTE", std::string(198 - 32 - (strings_size(b.traces[1]) - 2) - note_entry, 'y'));
    return b;
}

// The same content as a program writes it that ignores the alignment rules: descriptor blocks
// just as long as their contents (197, 198, ...) at odd offsets, data blocks as long as their
// samples (or longer, by bytes that belong to nothing), and string sub-blocks of the file
// descriptor block and of traces 2 and 4 without their end field.
Bytes unaligned_twin(Seg2_Builder b) {
    b.strings.end_field = false;
    for (std::size_t i = 0; i < b.traces.size(); ++i) {
        Trace_Desc& t = b.traces[i];
        t.pad_strings = false;
        t.pad_samples = false;
        t.gap_before = i == 0 ? 0 : 2;  // trace 1 follows the file descriptor block's blank fill
    }
    b.traces[1].strings.end_field = false;
    b.traces[3].strings.end_field = false;
    b.traces[4].data_block_size = 19;  // 16 bytes of samples and 3 more
    return b.bytes();
}

// What -delete_keywords with an empty script writes for the record.
Bytes rewrite(const Bytes& record) {
    Scratch_Dir dir;
    dir.write("in.sg2", record);
    const Tool_Result r = run_tool({"-delete_keywords", "-infile", "in.sg2", "-outfile", "out.sg2"}, dir.path(), "");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    return dir.read("out.sg2");
}

struct Repaired {
    Tool_Result result;
    Bytes output;
    bool output_written = false;
};

Repaired run_repair(const Bytes& record) {
    Scratch_Dir dir;
    dir.write("in.sg2", record);
    Repaired r;
    r.result = run_tool({"-repair", "-infile", "in.sg2", "-outfile", "fixed.sg2"}, dir.path());
    r.output_written = dir.exists("fixed.sg2") && !dir.read("fixed.sg2").empty();
    if (r.output_written) r.output = dir.read("fixed.sg2");
    return r;
}

std::string print_errors(const Bytes& record) {
    Scratch_Dir dir;
    dir.write("in.sg2", record);
    return run_tool({"-print", "-concise", "-infile", "in.sg2"}, dir.path()).err;
}

}  // namespace

TEST(Repair, big_endian_twin_comes_out_as_the_little_endian_rewrite) {
    const Seg2_Builder sound = five_format_record();
    const Bytes twin = big_endian_twin(sound);
    EXPECT_EQ(print_errors(twin), "In the file descriptor block, the block id is incorrect.\n" + repair_hint);

    const Repaired r = run_repair(twin);
    EXPECT_EQ(r.result.exit_status, 0);
    EXPECT_EQ(r.result.out, "");
    EXPECT_EQ(r.result.err, "Repaired: the record was stored big-endian.\n");
    EXPECT_TRUE(same_bytes(rewrite(sound.bytes()), r.output));
}

TEST(Repair, unaligned_twin_comes_out_as_the_aligned_rewrite) {
    const Seg2_Builder sound = noted_record();
    const Bytes twin = unaligned_twin(sound);
    ASSERT_EQ(get_le16(twin, get_le32(twin, 32) + 2), 197);
    ASSERT_EQ(get_le16(twin, get_le32(twin, 36) + 2), 198);
    ASSERT_EQ(get_le32(twin, 36) % 2, 1u);

    const Repaired r = run_repair(twin);
    EXPECT_EQ(r.result.exit_status, 0);
    EXPECT_EQ(r.result.err,
              "Repaired: trace descriptor block sizes that are not a multiple of 4 (5 traces, first trace 1).\n"
              "Repaired: data block sizes that are not a multiple of 4 (3 traces, first trace 1).\n"
              "Repaired: string sub-blocks that end without their end field (3 blocks, first in the file "
              "descriptor block).\n");
    EXPECT_TRUE(same_bytes(rewrite(sound.bytes()), r.output));
    // Trace blocks without their end field only: the count starts at the trace.
    Seg2_Builder fd_ended = sound;
    fd_ended.strings.end_field = true;
    fd_ended.traces[1].strings.end_field = false;
    fd_ended.traces[1].pad_strings = false;
    EXPECT_EQ(run_repair(fd_ended.bytes()).result.err,
              "Repaired: trace descriptor block sizes that are not a multiple of 4 (1 traces, first trace 2).\n"
              "Repaired: string sub-blocks that end without their end field (1 blocks, first trace 2).\n");
}

TEST(Repair, both_at_once_and_a_sound_record) {
    // Big-endian and unaligned: one line each.
    const Seg2_Builder sound = five_format_record();
    Seg2_Builder unaligned = sound;
    unaligned.traces[2].pad_samples = false;
    EXPECT_EQ(print_errors(unaligned.bytes()), "The size of the data block is wrong.\nIn trace 3.\n" + repair_hint);
    const Repaired both = run_repair(big_endian_twin(unaligned));
    EXPECT_EQ(both.result.exit_status, 0);
    EXPECT_EQ(both.result.err,
              "Repaired: the record was stored big-endian.\n"
              "Repaired: data block sizes that are not a multiple of 4 (1 traces, first trace 3).\n");
    EXPECT_TRUE(same_bytes(rewrite(sound.bytes()), both.output));

    // A record written by this tool is written again unchanged.
    const Repaired unchanged = run_repair(sound.bytes());
    EXPECT_EQ(unchanged.result.exit_status, 0);
    EXPECT_EQ(unchanged.result.err, "Nothing to repair.\n");
    EXPECT_TRUE(same_bytes(sound.bytes(), unchanged.output));
}

// What the lenient reader cannot mend is refused as every command refuses it, and then no
// command points to -repair.
TEST(Repair, refuses_what_it_cannot_mend) {
    const Seg2_Builder sound = five_format_record();
    struct Case {
        const char* name;
        Bytes record;
        std::string message;
    };
    Bytes cut_short = big_endian_twin(sound);
    cut_short.resize(cut_short.size() - 9);
    Seg2_Builder tiny_block = sound;
    tiny_block.traces[1].block_size = 30;
    Seg2_Builder bad_format = sound;
    bad_format.traces[4].data_format = 6;
    Bytes foreign_id = sound.bytes();
    foreign_id[0] = 0x55;
    foreign_id[1] = 0x55;
    // A trace's string sub-block without its end field, whose blank fill holds one other byte:
    // no longer fill that may end the entries, so the block is not read as ended.
    Seg2_Builder unended = sound;
    unended.traces[1].strings.end_field = false;
    unended.traces[1].keyword("NOTE", "f");
    Seg2_Image soiled = unended.build();
    while (soiled.traces[1].offset + soiled.traces[1].block_size - soiled.traces[1].end_field_offset != 3) {
        unended.traces[1].strings.items.back().value += "f";
        soiled = unended.build();
    }
    const std::size_t fill_end = soiled.traces[1].offset + soiled.traces[1].block_size;
    EXPECT_EQ(soiled.bytes[fill_end - 1], ' ');
    soiled.bytes[fill_end - 1] = 'x';
    ASSERT_EQ(run_repair(unended.bytes()).result.exit_status, 0);  // with blank fill, it is mended
    const std::vector<Case> cases = {
        {"fill_with_a_non_blank_byte", soiled.bytes,
         "Trace 2: the file ends inside the string sub-block of the trace descriptor block.\n"},
        {"big_endian_cut_short", cut_short, "Trace 5: the file ends inside the data block.\n"},
        {"block_size_under_32", tiny_block.bytes(), "The size of the trace descriptor block is wrong.\nIn trace 2.\n"},
        {"big_endian_bad_format", big_endian_twin(bad_format),
         "The format of the data is not recognized.\nIn trace 5.\n"},
        {"foreign_block_id", foreign_id, "In the file descriptor block, the block id is incorrect.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Repaired r = run_repair(c.record);
        EXPECT_EQ(r.result.exit_status, 1);
        EXPECT_EQ(r.result.err, c.message);
        EXPECT_FALSE(r.output_written);
        const std::string strict = print_errors(c.record);
        EXPECT_EQ(strict.find(repair_hint), std::string::npos) << strict;
    }
}

// The commands that convert and draw records read what -repair mends, with one warning naming
// the record and what was mended, and give what they give for the sound record; the commands
// that edit records keep their refusal and its hint.
TEST(Repair, new_commands_read_what_it_mends) {
    Seg2_Builder sound;
    sound.keyword("NOTE", "read leniently");
    for (int i = 0; i < 3; ++i)
        sound.add_trace()
            .keyword("SAMPLE_INTERVAL", "0.001")
            .keyword("DESCALING_FACTOR", "1")
            .keyword("SOURCE_LOCATION", "0")
            .keyword("RECEIVER_LOCATION", std::to_string(5 + i))
            .int16_samples({static_cast<std::int16_t>(i), 7, -7});
    Seg2_Builder unaligned = sound;
    unaligned.traces[1].pad_samples = false;  // 6 bytes of samples: the data block of 6 bytes
    struct Case {
        const char* what;
        Bytes record;
        std::string mended;
    };
    const std::vector<Case> cases = {
        {"big-endian", big_endian_twin(sound), "the record was stored big-endian"},
        {"big-endian and unaligned", big_endian_twin(unaligned),
         "the record was stored big-endian; data block sizes that are not a multiple of 4 (1 traces, first trace 2)"},
    };
    Scratch_Dir sound_dir;
    sound_dir.write("shot.sg2", sound.bytes());
    const std::vector<std::vector<std::string>> commands = {
        {"-export_segy", "-infile", "shot.sg2", "-outfile", "out.sgy"},
        {"-plot", "-infile", "shot.sg2", "-outfile", "out.svg"},
        {"-review", "-infile", "shot.sg2", "-outfile", "out.html"},
        {"-dispersion", "-infile", "shot.sg2", "-outfile", "out.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch_Dir dir;
        dir.write("shot.sg2", c.record);
        for (const auto& args : commands) {
            SCOPED_TRACE(args[0]);
            const Tool_Result expected = run_tool(args, sound_dir.path());
            ASSERT_EQ(expected.exit_status, 0) << expected.err;
            const Tool_Result r = run_tool(args, dir.path());
            EXPECT_EQ(r.exit_status, 0);
            EXPECT_EQ(r.err, "Warning: shot.sg2: read as -repair would: " + c.mended + ".\n" + expected.err);
            EXPECT_TRUE(same_bytes(sound_dir.read(args[4]), dir.read(args[4])));
        }
        // From a list too, the warning naming the listed record.
        dir.write("shots.list", std::string("shot.sg2\nshot.sg2\n"));
        const Tool_Result listed = run_tool({"-export_segy", "-list", "shots.list", "-outfile", "l.sgy"}, dir.path());
        EXPECT_EQ(listed.exit_status, 0);
        const std::string warning = "Warning: shot.sg2: read as -repair would: " + c.mended + ".\n";
        EXPECT_EQ(listed.err, warning + warning);
        const Tool_Result strict = run_tool({"-zero_traces", "1", "1", "-infile", "shot.sg2", "-outfile", "z.sg2"}, dir.path());
        EXPECT_EQ(strict.exit_status, 1);
        EXPECT_NE(strict.err.find(repair_hint), std::string::npos) << strict.err;
        EXPECT_FALSE(dir.exists("z.sg2"));
    }
}

TEST(Repair, command_line) {
    Scratch_Dir dir;
    dir.write("in.sg2", five_format_record().bytes());
    Tool_Result r = run_tool({"-repair", "-outfile", "fixed.sg2"}, dir.path());
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, "An input file was not specified.\n");
    r = run_tool({"-repair", "-infile", "in.sg2"}, dir.path());
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, "An output file was not specified.\n");
    const Bytes before = dir.read("in.sg2");
    r = run_tool({"-repair", "-infile", "in.sg2", "-outfile", "./in.sg2"}, dir.path());
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(same_bytes(before, dir.read("in.sg2")));
    EXPECT_FALSE(dir.exists("fixed.sg2"));
}

// Pointers that lead to one large trace again and again are refused before the copy would take
// far more memory than the file holds, in the strict reader's words, and no command points to
// -repair.
TEST(Repair, repeated_pointers_are_refused_within_the_memory_bound) {
    Seg2_Builder b;
    b.add_trace().int16_samples(std::vector<std::int16_t>(32768, 7));
    b.number_of_traces = 16383;
    b.pointer_sub_block_size = 4 * 16383;
    Bytes twin = big_endian_twin(b);
    const std::uint32_t trace = get_le32(b.bytes(), 32);
    for (std::size_t i = 0; i < 16383; ++i) {
        put_le32(twin, 32 + 4 * i, trace);
        swap_at(twin, 32 + 4 * i, 4);
    }
    Scratch_Dir dir;
    dir.write("in.sg2", twin);
    const Tool_Result r = run_tool({"-repair", "-infile", "in.sg2", "-outfile", "fixed.sg2"}, dir.path(),
                                   std::nullopt, 60, 256);
    EXPECT_EQ(r.exit_status, 1);
    const std::string tail = ": the trace pointers lead to the same blocks so often that the record would take far "
                             "more memory than the file holds.\n";
    EXPECT_EQ(r.err.rfind("Trace ", 0), 0u) << r.err;
    EXPECT_TRUE(r.err.size() > tail.size() && r.err.compare(r.err.size() - tail.size(), tail.size(), tail) == 0)
        << r.err;
    EXPECT_FALSE(dir.exists("fixed.sg2") && !dir.read("fixed.sg2").empty());
    EXPECT_EQ(print_errors(twin), "In the file descriptor block, the block id is incorrect.\n");
}
