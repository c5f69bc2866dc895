// -set_geometry end to end: small records and station tables written here, the copies read
// back with the tests' own SEG-2 reader.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/seg2_builder.h"
#include "support/seg2_reference_reader.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

using Keywords = std::vector<std::pair<std::string, std::string>>;

// A record of `traces` traces (CHANNEL_NUMBER 1, 2, ...) with the keywords given for every
// trace, for trace 1, and for the file descriptor.
Bytes record(std::size_t traces, const Keywords& every = {}, const Keywords& first = {}, const Keywords& file = {}) {
    Seg2_Builder b;
    for (const auto& k : file) b.keyword(k.first, k.second);
    for (std::size_t t = 0; t < traces; ++t) {
        // Keywords are gathered in a map before they reach the trace, so a later assignment
        // replaces an earlier one and no keyword is written twice. The order is defaults, then
        // `every`, then `first` for trace 1: a RECEIVER_STATION_NUMBER in `first` touches trace 1
        // alone. Being a map, it also hands the keywords over sorted by name, whatever order the
        // caller listed them in.
        std::map<std::string, std::string> k = {{"CHANNEL_NUMBER", std::to_string(t + 1)}, {"SAMPLE_INTERVAL", "0.001"}};
        for (const auto& kv : every) k[kv.first] = kv.second;
        if (t == 0)
            for (const auto& kv : first) k[kv.first] = kv.second;
        Trace_Desc& trace = b.add_trace();
        for (const auto& kv : k) trace.keyword(kv.first, kv.second);
        // The first sample is the trace's index from 0, so trace 1 holds 0, 7, -7 and trace 3
        // holds 2, 7, -7. Copies with two traces swapped would fail the sample comparison.
        trace.int16_samples({static_cast<std::int16_t>(t), 7, -7});
    }
    return b.bytes();
}

// Station 2 is written as 002 with blanks around its x, and the z values have two decimals or
// none. The tests expect channel 2 to find this row and its position to read "102.0 5 12.75":
// stations match as numbers, coordinates keep their digits and lose only the blanks.
const char* receivers_csv =
    "station,x,y,z\n"
    "1,100.0,5,12.50\n"
    "002, 102.0 ,5,12.75\n"
    "3,104.0,5,13\n";
// The same kind of table without a header line, separated by runs of blanks or by tabs, with an
// empty line and comments. The remark after station 7 must not end up in its z, which the tests
// expect as 12.4.
const char* sources_txt =
    "# shot points, surveyed\n"
    "\n"
    "7   99.5  5.0  12.4   # the first shot\n"
    "8\t105.25\t5.0\t13.1\n";

// Both positions are kept as the keyword's text, not as numbers, so a comparison also catches a
// change of digits such as 5 becoming 5.0.
struct Geometry {
    std::string source, receiver;
};

// Element i belongs to trace i + 1. An absent keyword becomes "-", which equals no position in the
// tables, so a trace left without one fails its comparison instead of throwing from at().
std::vector<Geometry> geometry_of(const Bytes& file) {
    std::vector<Geometry> g;
    for (const Parsed_Trace& t : parse_seg2(file).traces)
        g.push_back({t.strings.keywords.count("SOURCE_LOCATION") ? t.strings.keywords.at("SOURCE_LOCATION") : "-",
                     t.strings.keywords.count("RECEIVER_LOCATION") ? t.strings.keywords.at("RECEIVER_LOCATION") : "-"});
    return g;
}

void tables(const Scratch_Dir& dir) {
    dir.write("receivers.csv", std::string(receivers_csv));
    dir.write("sources.txt", std::string(sources_txt));
}

TEST(SetGeometry, PositionsFromTheTablesAsTheyWriteThem) {
    Scratch_Dir dir;
    tables(dir);
    // The shot station by SOURCE_STATION_NUMBER, by trace 1's SHOT_SEQUENCE_NUMBER, by the file
    // descriptor's; the receiver station by RECEIVER_STATION_NUMBER where a trace has one.
    dir.write("a.dat", record(3, {{"SOURCE_STATION_NUMBER", "7"}}));
    // The shot number stands on trace 1 only, yet both traces must get station 8, and 0008 must
    // match the table's 8. Trace 1 has receiver station 3 and so takes 104.0 in spite of its
    // channel 1; trace 2 falls back to its channel and takes 102.0.
    dir.write("b.dat", record(2, {}, {{"SHOT_SEQUENCE_NUMBER", "0008"}, {"RECEIVER_STATION_NUMBER", "3"}}));
    // This record already has a SOURCE_LOCATION; the expected 99.5 further down shows that the
    // table's position replaces it.
    dir.write("c.dat", record(1, {{"SOURCE_LOCATION", "0 0 0"}}, {}, {{"SHOT_SEQUENCE_NUMBER", "7"}}));
    dir.write("list.txt", std::string("a.dat\nb.dat\n# not this one\nc.dat\n"));
    const Tool_Result r = run_tool({"-set_geometry", "-list", "list.txt", "-sources", "sources.txt", "-receivers",
                                    "receivers.csv", "-outdir", "located"},
                                   dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // a.dat and c.dat name one shot station: told, naming both.
    EXPECT_EQ(r.err, "Warning: the records a.dat and c.dat both have the shot station 7 by their keywords; a "
                     "-stations line tells them apart.\n");
    const std::string s7 = "99.5 5.0 12.4", s8 = "105.25 5.0 13.1";
    const std::vector<Geometry> a = geometry_of(dir.read("located/a.dat"));
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].source, s7);
    EXPECT_EQ(a[0].receiver, "100.0 5 12.50");
    EXPECT_EQ(a[1].receiver, "102.0 5 12.75");
    EXPECT_EQ(a[2].receiver, "104.0 5 13");
    const std::vector<Geometry> b = geometry_of(dir.read("located/b.dat"));
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].source, s8);
    EXPECT_EQ(b[1].source, s8);
    EXPECT_EQ(b[0].receiver, "104.0 5 13");
    EXPECT_EQ(b[1].receiver, "102.0 5 12.75");
    const std::vector<Geometry> c = geometry_of(dir.read("located/c.dat"));
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].source, s7);
    // Every copy's SOURCE_STATION_NUMBER is the station it was placed by.
    EXPECT_EQ(parse_seg2(dir.read("located/b.dat")).traces[1].strings.keywords.at("SOURCE_STATION_NUMBER"), "8");
    EXPECT_EQ(parse_seg2(dir.read("located/c.dat")).traces[0].strings.keywords.at("SOURCE_STATION_NUMBER"), "7");
    // Everything else as it was: the copy is the input with the three keywords set.
    const Parsed_Record in = parse_seg2(dir.read("a.dat")), out = parse_seg2(dir.read("located/a.dat"));
    for (std::size_t t = 0; t < 3; ++t) {
        EXPECT_EQ(in.traces[t].samples, out.traces[t].samples);
        auto k = out.traces[t].strings.keywords;
        // Only the two locations are taken out before comparing. The input traces already have
        // SOURCE_STATION_NUMBER 7, and the station written into the copy must be that same text,
        // so it stays in the comparison.
        k.erase("SOURCE_LOCATION");
        k.erase("RECEIVER_LOCATION");
        EXPECT_EQ(k, in.traces[t].strings.keywords);
    }
}

// A copy placed by a -stations line carries that station: placed again without the line, it
// lands where it did, and the two records no longer share a station.
TEST(SetGeometry, CopiesArePlacedTheSameAgain) {
    Scratch_Dir dir;
    tables(dir);
    dir.write("a.dat", record(2, {{"SOURCE_STATION_NUMBER", "7"}}));
    dir.write("b.dat", record(2, {{"SOURCE_STATION_NUMBER", "7"}}));
    dir.write("list.txt", std::string("a.dat\nb.dat\n"));
    // Both records say station 7 in their keywords. The line for b.dat moves it to 8, which is
    // also why no warning about a shared station is expected.
    dir.write("shots.csv", std::string("file,station\nb.dat,8\n"));
    const Tool_Result first = run_tool({"-set_geometry", "-list", "list.txt", "-sources", "sources.txt", "-receivers",
                                        "receivers.csv", "-stations", "shots.csv", "-outdir", "once"},
                                       dir.path());
    ASSERT_EQ(first.exit_status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    // The list lies beside the copies and gives bare names, while the tool runs one folder up,
    // where the originals have the same names. If the names were taken from the working folder,
    // both originals would be read at station 7 and the warning would break the check for empty
    // error output.
    dir.write("once/list.txt", std::string("a.dat\nb.dat\n"));
    const Tool_Result again = run_tool({"-set_geometry", "-list", "once/list.txt", "-sources", "sources.txt",
                                        "-receivers", "receivers.csv", "-outdir", "twice"},
                                       dir.path());
    ASSERT_EQ(again.exit_status, 0) << again.err;
    EXPECT_EQ(again.err, "");
    for (const char* name : {"a.dat", "b.dat"})
        EXPECT_EQ(dir.read(std::string("twice/") + name), dir.read(std::string("once/") + name)) << name;
    // Equal files alone could both be wrong; this pins b.dat to station 8, where its original
    // keyword would give 99.5.
    EXPECT_EQ(geometry_of(dir.read("twice/b.dat"))[0].source, "105.25 5.0 13.1");
}

TEST(SetGeometry, StationsTableForRecordsWhoseKeywordsAreWrong) {
    Scratch_Dir dir;
    tables(dir);
    // Station 99 is in neither table, so the run succeeds only if the -stations line takes
    // precedence over the keyword. b.dat has no such line and must still be placed by its keyword.
    dir.write("a.dat", record(2, {{"SOURCE_STATION_NUMBER", "99"}}));
    dir.write("b.dat", record(2, {{"SOURCE_STATION_NUMBER", "7"}}));
    dir.write("list.txt", std::string("a.dat\nb.dat\n"));
    // The folder somewhere does not exist here: a line of the stations table is matched by file
    // name, without its folder.
    dir.write("shots.csv", std::string("file,station\nsomewhere/a.dat,8\n"));
    const Tool_Result r = run_tool({"-set_geometry", "-list", "list.txt", "-sources", "sources.txt", "-receivers",
                                    "receivers.csv", "-stations", "shots.csv", "-outdir", "out"},
                                   dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(geometry_of(dir.read("out/a.dat"))[1].source, "105.25 5.0 13.1");
    EXPECT_EQ(geometry_of(dir.read("out/b.dat"))[1].source, "99.5 5.0 12.4");
}

TEST(SetGeometry, RefusalsBeforeAnyOutput) {
    Scratch_Dir dir;
    tables(dir);
    dir.write("a.dat", record(3, {{"SOURCE_STATION_NUMBER", "7"}}));
    // The fourth trace has channel 4, one more than the three stations of receivers.csv.
    dir.write("four.dat", record(4, {{"SOURCE_STATION_NUMBER", "7"}}));
    dir.write("noshot.dat", record(1));
    std::filesystem::create_directory(dir.file("sub"));
    dir.write("sub/a.dat", record(1, {{"SOURCE_STATION_NUMBER", "8"}}));
    dir.write("bad.csv", std::string("station,x,y,z\n1,2,3,4\n2,2,3\n"));
    // 01 and 1 are one station, so the second row repeats the first.
    dir.write("twice.csv", std::string("1 0 0 0\n01 1 1 1\n"));
    // `options` holds just what differs from the usual arguments, which the loop fills in.
    // `message` is the whole error output, compared exactly, so any additional warning fails the
    // case.
    struct Case {
        const char* what;
        std::string list;
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {"a receiver station missing from its table", "a.dat\nfour.dat\n", {},
         "four.dat, trace 4: the receiver station 4 is not in the receiver table.\n"},
        {"no shot station", "a.dat\nnoshot.dat\n", {},
         "noshot.dat, trace 1: no SOURCE_STATION_NUMBER or SHOT_SEQUENCE_NUMBER gives its shot station "
         "(-stations can give it).\n"},
        {"the output folder holds a listed record", "a.dat\nout/x.dat\n", {"-outdir", "."},
         "The output folder . holds the listed record a.dat; choose another folder.\n"},
        {"two records of one name", "a.dat\nsub/a.dat\n", {},
         "The listed records a.dat and sub/a.dat have the same file name; their copies in out would be one file.\n"},
        {"a table line short of a coordinate", "a.dat\n", {"-receivers", "bad.csv"},
         "The table bad.csv, line 3: expected station, x, y and z, found 3 words.\n"},
        {"a station given twice", "a.dat\n", {"-receivers", "twice.csv"},
         "The table twice.csv, line 2: station 1 is given again (first on line 1).\n"},
        {"a listed record that is missing", "a.dat\nnone.dat\n", {},
         "Cannot open the input file none.dat: No such file or directory\nIn the record none.dat.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("list.txt", c.list);
        std::vector<std::string> args = {"-set_geometry", "-list", "list.txt"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // A default is added only when the case does not set that option itself: with -outdir
        // given as ".", just -sources and -receivers are appended.
        for (const auto& d : std::vector<std::pair<std::string, std::string>>{
                 {"-sources", "sources.txt"}, {"-receivers", "receivers.csv"}, {"-outdir", "out"}})
            if (std::find(c.options.begin(), c.options.end(), d.first) == c.options.end()) {
                args.push_back(d.first);
                args.push_back(d.second);
            }
        const Tool_Result r = run_tool(args, dir.path());
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
        // No case may leave the output folder behind, not even when an earlier record in the list
        // could have been copied. A folder left by one case would also fail the cases after it, so
        // the first failure is the one to look at.
        EXPECT_FALSE(dir.exists("out"));
    }
    // The list of the last case is still in place and names a missing record, which gives status
    // 1. Status 2 shows that the absent -receivers and -outdir are refused first, as an error of
    // usage.
    const Tool_Result r = run_tool({"-set_geometry", "-list", "list.txt", "-sources", "sources.txt"}, dir.path());
    EXPECT_EQ(r.exit_status, 2);
}

// A listed record read from a FIFO is read once: the second pass reads it from memory.
TEST(SetGeometry, ListedRecordFromAFifoIsReadOnce) {
    Scratch_Dir dir;
    tables(dir);
    const Bytes bytes = record(2, {{"SOURCE_STATION_NUMBER", "8"}});
    ASSERT_EQ(mkfifo(dir.file("pipe.dat").c_str(), 0600), 0);
    dir.write("list.txt", std::string("pipe.dat\n"));
    // Should the tool close the pipe early, write() then returns an error and the loop ends,
    // instead of the signal killing the test process.
    std::signal(SIGPIPE, SIG_IGN);
    // One writer, once; it gives up after a while rather than wait for a reader that never comes.
    std::thread writer([&] {
        int fd = -1;
        // Opening a FIFO for writing without blocking fails until a reader has it open, so the
        // open is retried every 10 ms, 2000 times at most: about 20 seconds.
        for (int tries = 0; tries < 2000 && fd < 0; ++tries) {
            fd = open(dir.file("pipe.dat").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (fd < 0) return;
        // Back to blocking mode: a write to a full pipe now waits for the reader. Left
        // non-blocking it would fail, and the loop below would stop with the record cut short.
        fcntl(fd, F_SETFL, 0);
        std::size_t at = 0;
        while (at < bytes.size()) {
            const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        // Closing the only write end gives the reader its end of file. Nobody opens the pipe for
        // writing again, so a tool that opened it a second time would wait until the time limit.
        close(fd);
    });
    const Tool_Result r = run_tool({"-set_geometry", "-list", "list.txt", "-sources", "sources.txt", "-receivers",
                                    "receivers.csv", "-outdir", "out"},
                                   dir.path(), std::nullopt, 20);
    // The join has to come before the assertions: a failed ASSERT returns from the test, and
    // destroying a thread that is still joinable ends the whole process. The writer also uses
    // `bytes` and `dir` by reference.
    writer.join();
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(geometry_of(dir.read("out/pipe.dat"))[1].receiver, "102.0 5 12.75");
}

// The shared records, with tables for their channels and shots, then surveyed: every trace has
// its receiver position, and the positions are the tables'.
TEST(SetGeometry, SharedRecordsThenSurveyed) {
    Scratch_Dir dir;
    std::string receivers = "station x y z\n";
    // Station s lies at x = 2s, so channel 60 of the largest record is expected at 120.0. No two
    // stations share a position, which the check for repeated positions at the end relies on.
    for (int s = 1; s <= 60; ++s) receivers += std::to_string(s) + " " + std::to_string(2 * s) + ".0 0 0\n";
    dir.write("receivers.txt", receivers);
    // The three shot stations have different x values, so each expected source below tells which
    // station a record was given: 10 for the Geode record, 1 for the Summit record, 2 for the
    // StrataView record.
    dir.write("sources.txt", std::string("10 -3.0 0 0\n1 -1.0 0 0\n2 0.5 0 0\n"));
    // The StrataView record names no shot: the stations table gives it one.
    dir.write("shots.txt", std::string("strataview_24ch_int32.dat 2\n"));
    std::string list;
    for (const char* name : {"geode_24ch_float32.dat", "summit_60ch_float32.seg2", "strataview_24ch_int32.dat"})
        list += std::string(QUARRIX_TEST_DATA) + "/" + name + "\n";
    dir.write("list.txt", list);
    const Tool_Result r = run_tool({"-set_geometry", "-list", "list.txt", "-sources", "sources.txt", "-receivers",
                                    "receivers.txt", "-stations", "shots.txt", "-outdir", "day"},
                                   dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::vector<Geometry> summit = geometry_of(dir.read("day/summit_60ch_float32.seg2"));
    ASSERT_EQ(summit.size(), 60u);
    EXPECT_EQ(summit[59].receiver, "120.0 0 0");
    EXPECT_EQ(summit[0].source, "-1.0 0 0");
    EXPECT_EQ(geometry_of(dir.read("day/geode_24ch_float32.dat"))[0].source, "-3.0 0 0");
    EXPECT_EQ(geometry_of(dir.read("day/strataview_24ch_int32.dat"))[23].source, "0.5 0 0");
    // The samples are the records' own.
    const Parsed_Record in = parse_seg2(read_file(std::string(QUARRIX_TEST_DATA) + "/summit_60ch_float32.seg2"));
    const Parsed_Record out = parse_seg2(dir.read("day/summit_60ch_float32.seg2"));
    for (std::size_t t = 0; t < 60; ++t) EXPECT_EQ(in.traces[t].samples, out.traces[t].samples);

    dir.write("located.txt", std::string("day/geode_24ch_float32.dat\nday/summit_60ch_float32.seg2\n"
                                         "day/strataview_24ch_int32.dat\n"));
    const Tool_Result survey = run_tool({"-survey", "-list", "located.txt", "-outfile", "day.csv"}, dir.path());
    ASSERT_EQ(survey.exit_status, 0) << survey.err;
    const std::string csv = dir.read_text("day.csv");
    // The survey reads the positions as numbers: the source written as "-1.0 0 0" appears in the
    // table as -1,0,0.
    EXPECT_NE(csv.find("day/summit_60ch_float32.seg2,1,17/10/2021,14:26:29,-1,0,0,60,"), std::string::npos) << csv;
    const Tool_Result text = run_tool({"-survey", "-list", "located.txt"}, dir.path());
    EXPECT_EQ(text.out.find("missing_receiver_position"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("repeated_receiver_position"), std::string::npos) << text.out;
}

}  // namespace
