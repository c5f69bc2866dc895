// -list FOLDER: the SEG-2 records in a folder, by their first bytes and in natural order of
// their names, for every command that takes a list.

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/record_list.h"
#include "support/seg2_builder.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

Bytes small_record(const std::string& shot) {
    Seg2_Builder b;
    b.keyword("ACQUISITION_DATE", "21/DEC/2026");
    for (int t = 0; t < 3; ++t) {
        Trace_Desc& trace = b.add_trace();
        trace.keyword("SAMPLE_INTERVAL", "0.001");
        trace.keyword("SHOT_SEQUENCE_NUMBER", shot);
        trace.keyword("RECEIVER_LOCATION", std::to_string(2 * t) + " 0 0");
        std::vector<float> s(200);
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>((i * 7919 + t * 31) % 17) - 8.0f;
        trace.float32_samples(s);
    }
    return b.bytes();
}

// A folder of records named without a SEG-2 ending, a text file, a folder and a record with a
// name that sorts first byte by byte but last by number.
void fill_folder(const Scratch_Dir& dir) {
    ::mkdir(dir.file("day").c_str(), 0755);
    ::mkdir(dir.file("day/sub").c_str(), 0755);
    dir.write("day/Rec_10", small_record("10"));
    dir.write("day/Rec_2", small_record("2"));
    dir.write("day/Rec_1.seg2", small_record("1"));
    dir.write("day/notes.txt", std::string("field notes\n"));
}

TEST(RecordFolder, NaturalOrder) {
    const std::vector<std::string> sorted = {"Rec_1.seg2", "Rec_2", "Rec_007", "Rec_10", "Rec_10a", "rec_1"};
    for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
        EXPECT_TRUE(natural_less(sorted[i], sorted[i + 1])) << sorted[i] << " " << sorted[i + 1];
        EXPECT_FALSE(natural_less(sorted[i + 1], sorted[i])) << sorted[i] << " " << sorted[i + 1];
    }
    EXPECT_FALSE(natural_less("Rec_2", "Rec_2"));
    EXPECT_TRUE(natural_less("Rec_2", "Rec_02"));  // the same number: the shorter spelling first
}

TEST(RecordFolder, EveryCommandThatTakesAList) {
    Scratch_Dir dir;
    fill_folder(dir);
    const std::string notice = "Skipped 2 files of the folder day that are not SEG-2 records.\n";

    const Tool_Result survey = run_tool({"-survey", "-list", "day", "-outfile", "day.csv"}, dir.path());
    EXPECT_EQ(survey.exit_status, 0) << survey.err;
    EXPECT_EQ(survey.err, notice);
    const std::string csv = dir.read_text("day.csv");
    const std::size_t one = csv.find("\nday/Rec_1.seg2,1,"), two = csv.find("\nday/Rec_2,2,"),
                      ten = csv.find("\nday/Rec_10,10,");
    ASSERT_NE(one, std::string::npos) << csv;
    EXPECT_LT(one, two) << csv;
    EXPECT_LT(two, ten) << csv;
    EXPECT_EQ(csv.find("notes"), std::string::npos) << csv;

    const Tool_Result picks = run_tool({"-pick_first_breaks", "-list", "day", "-outfile", "picks.csv"}, dir.path());
    EXPECT_EQ(picks.exit_status, 0) << picks.err;
    EXPECT_NE(picks.err.find(notice), std::string::npos) << picks.err;
    const std::string p = dir.read_text("picks.csv");
    EXPECT_LT(p.find("\nday/Rec_2,"), p.find("\nday/Rec_10,")) << p;

    const Tool_Result segy = run_tool({"-export_segy", "-list", "day", "-outfile", "day.sgy"}, dir.path());
    EXPECT_EQ(segy.exit_status, 0) << segy.err;
    EXPECT_NE(segy.err.find(notice), std::string::npos) << segy.err;
    EXPECT_EQ(dir.read("day.sgy").size(), 3600u + 9u * (240u + 200u * 4u));

    // A folder with no record in it names none.
    ::mkdir(dir.file("empty").c_str(), 0755);
    const Tool_Result none = run_tool({"-survey", "-list", "empty"}, dir.path());
    EXPECT_EQ(none.exit_status, 1);
    EXPECT_EQ(none.err, "The list empty names no record; nothing was written.\n");
}

}  // namespace
