// -survey on a real line: the five shots of refrapy_line1 (24 receivers 4 m apart, shots at
// -20, -4, 46, 96 and 112 m, two of them well off the end), as recorded and with one fault
// planted in a copy: a shot's samples shifted, a SOURCE_LOCATION moved, one channel's
// polarity reversed in every shot, one record's STACK changed. Each fault is found with its
// value, and nothing else is.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "seg2/seg2record.h"
#include "support/tool_runner.h"

using namespace seg2test;
using nlohmann::json;

namespace {

const char* const line_files[] = {"2001.dat", "2002.dat", "2003.dat", "2004.dat", "2005.dat"};

std::string line_folder() { return std::string(QUARRIX_SHARED_DIR) + "/picking/refrapy_line1/"; }

seg2record read_line_record(const std::string& name) {
    seg2record r;
    std::ifstream in(line_folder() + name, std::ios::binary);
    r.read(in);
    return r;
}

std::string bytes_of(seg2record& r) {
    std::ostringstream out;
    r.write(out);
    return out.str();
}

using Edit = std::function<void(const std::string& name, seg2record& record)>;

// The line copied into `dir` with `edit` applied to each record, surveyed as JSON.
json survey_line(const Scratch_Dir& dir, const Edit& edit, std::string* text = nullptr) {
    std::string list;
    for (const char* name : line_files) {
        seg2record r = read_line_record(name);
        if (edit) edit(name, r);
        dir.write(name, bytes_of(r));
        list += std::string(name) + "\n";
    }
    dir.write("line.list", list);
    const Tool_Result r = run_tool({"-survey", "-list", "line.list", "-outfile", "report.json"}, dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.err;
    if (text) *text = run_tool({"-survey", "-list", "line.list"}, dir.path()).out;
    return json::parse(dir.read_text("report.json"));
}

// The samples of every trace of one record moved later by `seconds` (earlier when negative):
// what a trigger that fired that much early (late) records. Ahead of the shot the field records
// quiet ground: the room made at the start is filled with the trace's own first 3 ms (before
// any arrival of the line), mirrored back and forth; samples pushed off the end are gone, and
// those taken off the start (a late trigger loses them) leave zeros at the end.
Edit shifted(const std::string& which, double seconds) {
    return [which, seconds](const std::string& name, seg2record& r) {
        if (name != which) return;
        for (Trace_Block& t : r.traces) {
            auto& s = t.samples_float32;
            const std::size_t n = static_cast<std::size_t>(std::lround(std::fabs(seconds) / 0.000125));
            if (seconds > 0) {
                const std::vector<float> quiet(s.begin(), s.begin() + 24);
                std::copy_backward(s.begin(), s.end() - static_cast<long>(n), s.end());
                for (std::size_t i = 0; i < n; ++i) {
                    const std::size_t k = (n - 1 - i) % 48;  // back from the record's first sample
                    s[i] = quiet[k < 24 ? k : 47 - k];
                }
            } else {
                std::copy(s.begin() + static_cast<long>(n), s.end(), s.begin());
                std::fill(s.end() - static_cast<long>(n), s.end(), 0.0f);
            }
        }
    };
}

Edit every_trace_keyword(const std::string& which, const char* keyword, const char* value) {
    return [which, keyword, value](const std::string& name, seg2record& r) {
        if (name != which) return;
        for (Trace_Block& t : r.traces) t.strings.set_keyword(keyword, value);
    };
}

std::string kinds(const json& report) {
    std::string out;
    for (const json& f : report["findings"]) {
        out += f["kind"].get<std::string>();
        if (f["file"].is_string()) out += " " + f["file"].get<std::string>();
        if (f["channel"].is_number()) out += " channel " + std::to_string(f["channel"].get<long long>());
        out += "\n";
    }
    return out;
}

TEST(SurveyLine, TheRecordedLineHasNoFinding) {
    Scratch_Dir dir;
    std::string text;
    const json report = survey_line(dir, nullptr, &text);
    EXPECT_EQ(kinds(report), "") << text;
    EXPECT_EQ(text.rfind("Summary:\n5 records, 120 traces\nno findings\n\nFindings:\nnone\n\nFile ", 0), 0u) << text;
}

// A trigger off by 15 or 60 ms either way on a shot inside the spread, next to an end or well
// off the end: found with its error (negative when the trigger fired early and the arrivals come late). A trigger
// 60 ms late loses the first 60 ms of arrivals: the error is then read from the farther ones.
TEST(SurveyLine, ShiftedShotsAreFoundWithTheirError) {
    const struct {
        const char* file;
        double arrivals_late;
        double tolerance;
    } cases[] = {
        {"2003.dat", 0.015, 0.002},  {"2003.dat", -0.015, 0.002}, {"2003.dat", 0.060, 0.002},
        {"2003.dat", -0.060, 0.005}, {"2002.dat", 0.015, 0.002},  {"2002.dat", -0.015, 0.002},
        {"2004.dat", -0.015, 0.002}, {"2004.dat", 0.015, 0.002},
        // Off the end: only the neighbour's parallel arrivals speak for the shot, and they carry
        // the difference of the ground under the two sources.
        {"2001.dat", 0.015, 0.006},  {"2001.dat", -0.015, 0.006}, {"2001.dat", 0.060, 0.006},
        {"2001.dat", -0.060, 0.006}, {"2005.dat", 0.015, 0.006},  {"2005.dat", 0.060, 0.006},
        {"2005.dat", -0.060, 0.006},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.arrivals_late));
        Scratch_Dir dir;
        std::string text;
        const json report = survey_line(dir, shifted(c.file, c.arrivals_late), &text);
        ASSERT_EQ(kinds(report), std::string("trigger_time ") + c.file + "\n") << text;
        const json& f = report["findings"][0];
        EXPECT_NEAR(f["value"].get<double>(), -c.arrivals_late, c.tolerance) << text;
        EXPECT_EQ(f["threshold"].get<double>(), 0.005);
        EXPECT_TRUE(f["trace"].is_null());
        EXPECT_TRUE(f["channel"].is_null());
    }
}

TEST(SurveyLine, MovedSourceIsFoundWhereTheArrivalsPutIt) {
    Scratch_Dir dir;
    std::string text;
    const json report = survey_line(dir, every_trace_keyword("2003.dat", "SOURCE_LOCATION", "66.00"), &text);
    ASSERT_EQ(kinds(report), "source_position 2003.dat\n") << text;
    const json& f = report["findings"][0];
    EXPECT_NEAR(f["value"][0].get<double>(), 46.0, 2.0) << text;
    EXPECT_EQ(f["value"][1].get<double>(), 0.0);
    EXPECT_EQ(f["threshold"], json::array({66.0, 0.0, 0.0}));
    EXPECT_NE(text.find("source_position 2003.dat: apex at x = 4"), std::string::npos) << text;
    EXPECT_NE(text.find(" m, recorded 66 m\n"), std::string::npos) << text;
}

TEST(SurveyLine, ReversedChannelIsOneFindingForTheLine) {
    Scratch_Dir dir;
    std::string text;
    const json report = survey_line(dir, [](const std::string&, seg2record& r) {
        for (float& v : r.traces[6].samples_float32) v = -v;
    }, &text);
    ASSERT_EQ(kinds(report), "reversed_polarity channel 7\n") << text;
    const json& f = report["findings"][0];
    EXPECT_TRUE(f["file"].is_null());
    EXPECT_TRUE(f["trace"].is_null());
    EXPECT_EQ(f["value"], 5);
    EXPECT_EQ(f["threshold"], 5);
    EXPECT_NE(text.find("reversed_polarity channel 7: reversed against its neighbours in 5 of 5 shots\n"),
              std::string::npos)
        << text;
}

TEST(SurveyLine, ChangedStackIsASettingChanged) {
    Scratch_Dir dir;
    std::string text;
    const json report = survey_line(dir, every_trace_keyword("2004.dat", "STACK", "8"), &text);
    ASSERT_EQ(kinds(report), "settings_changed 2004.dat\n") << text;
    const json& f = report["findings"][0];
    EXPECT_EQ(f["keyword"], "STACK");
    EXPECT_EQ(f["value"], "8");
    EXPECT_EQ(f["threshold"], "15");
    EXPECT_NE(text.find("settings_changed 2004.dat: STACK 8 (the line's 15)\n"), std::string::npos) << text;
}

}  // namespace

namespace {

// The limit of two receiver spacings (8 m here) held from both sides: a source recorded 12 m
// from where the arrivals put it is found, one recorded 4 m away is not.
TEST(SurveyLine, SourcePositionLimit) {
    for (const char* recorded : {"58.00", "34.00", "50.00", "42.00"}) {
        SCOPED_TRACE(recorded);
        Scratch_Dir dir;
        std::string text;
        const json report = survey_line(dir, every_trace_keyword("2003.dat", "SOURCE_LOCATION", recorded), &text);
        const bool far = std::fabs(std::stod(recorded) - 46.0) > 8.0;
        EXPECT_EQ(kinds(report), far ? "source_position 2003.dat\n" : "") << text;
    }
}

}  // namespace

namespace {

// The manual's reports of the shared lines are the tool's: every line of such a block (a
// "..." line standing for lines left out) is a line of the report, in order.
TEST(SurveyLine, TheManualShowsTheToolsReports) {
    std::ifstream page(std::string(QUARRIX_SOURCE_DIR) + "/docs/commands/survey.md");
    std::vector<std::string> lines;
    for (std::string line; std::getline(page, line);) lines.push_back(line);
    std::size_t shown = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string prompt = "$ quarrix -survey -list ../shared/";
        if (lines[i].rfind(prompt, 0) != 0) continue;
        const std::string folder = lines[i].substr(std::string("$ quarrix -survey -list ").size());
        const Tool_Result r = run_tool({"-survey", "-list", folder}, QUARRIX_SOURCE_DIR);
        ASSERT_EQ(r.exit_status, 0) << r.err;
        std::istringstream out(r.err + r.out);
        std::vector<std::string> got;
        for (std::string line; std::getline(out, line);) got.push_back(line);
        std::size_t at = 0;
        for (std::size_t k = i + 1; k < lines.size() && lines[k] != "```"; ++k) {
            if (lines[k] == "...") continue;
            while (at < got.size() && got[at] != lines[k]) ++at;
            EXPECT_LT(at, got.size()) << "docs/commands/survey.md:" << k + 1 << ": " << lines[k] << "\n" << r.err << r.out;
            if (at == got.size()) break;
            ++at;
        }
        ++shown;
    }
    EXPECT_EQ(shown, 2u);
}

}  // namespace
