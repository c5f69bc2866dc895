// -print -json end to end: the whole document of a small record, how keyword bytes and numbers
// become JSON, the refusals, and the field records read back by two JSON readers and checked
// against the concise table and the RMS lines of the full report.

#include <algorithm>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/report_texts.h"
#include "support/seg2_builder.h"
#include "support/tool_runner.h"

using namespace seg2test;
using nlohmann::ordered_json;

namespace {

// Trace 1: format 1, samples 3 and -4, every parameter. Trace 2: format 3, one group of four
// samples (exponents 0, 1, 0, 0; mantissas 100, 0xFFFE, 7, 0x8000 in one's complement, so
// 100, -2, 7, -32767), STACK 2, no SOURCE_LOCATION.
Bytes two_trace_record() {
    Seg2_Builder b;
    b.keyword("ACQUISITION_DATE", "10/Jul/2018").keyword("UNITS", "m").keyword("NOTE", "shot 10");
    b.add_trace()
        .keyword("CHANNEL_NUMBER", "1")
        .keyword("DELAY", "-0.5")
        .keyword("DESCALING_FACTOR", "2")
        .keyword("RECEIVER_LOCATION", "1.5 0 0")
        .keyword("SAMPLE_INTERVAL", "0.001")
        .keyword("SOURCE_LOCATION", "-5")
        .keyword("STACK", "1")
        .int16_samples({3, -4});
    b.add_trace()
        .keyword("CHANNEL_NUMBER", "2")
        .keyword("DELAY", "0")
        .keyword("DESCALING_FACTOR", "1")
        .keyword("RECEIVER_LOCATION", "3 0 0")
        .keyword("SAMPLE_INTERVAL", "0.00025")
        .keyword("STACK", "2")
        .segd_samples(hex("10 00 64 00 fe ff 07 00 00 80"), 4);
    return b.bytes();
}

TEST(PrintJson, WritesTheWholeDocumentOfASmallRecord) {
    Scratch_Dir dir;
    dir.write("shot.sg2", two_trace_record());
    const Tool_Result r = run_tool({"-print", "-json", "-infile", "shot.sg2"}, dir.path());
    EXPECT_EQ(r.exit_status, 0);
    // RMS: sqrt((9 + 16) / 2) x 2 / 1, and sqrt((100^2 + 2^2 + 7^2 + 32767^2) / 4) x 1 / 2.
    EXPECT_EQ(r.out,
              "{\"file\":\"shot.sg2\",\"revision\":1,\"number_of_traces\":2,"
              "\"keywords\":{\"ACQUISITION_DATE\":\"10/Jul/2018\",\"UNITS\":\"m\",\"NOTE\":\"shot 10\"},"
              "\"traces\":["
              "{\"trace\":1,\"format\":1,\"samples\":2,\"sample_interval\":0.001,\"delay\":-0.5,"
              "\"descaling_factor\":2.0,\"stack\":1,\"receiver_location\":[1.5,0.0,0.0],"
              "\"source_location\":[-5.0,0.0,0.0],\"rms\":7.0710678118654755,"
              "\"keywords\":{\"CHANNEL_NUMBER\":\"1\",\"DELAY\":\"-0.5\",\"DESCALING_FACTOR\":\"2\","
              "\"RECEIVER_LOCATION\":\"1.5 0 0\",\"SAMPLE_INTERVAL\":\"0.001\",\"SOURCE_LOCATION\":\"-5\","
              "\"STACK\":\"1\"}},"
              "{\"trace\":2,\"format\":3,\"samples\":4,\"sample_interval\":0.00025,\"delay\":0.0,"
              "\"descaling_factor\":1.0,\"stack\":2,\"receiver_location\":[3.0,0.0,0.0],"
              "\"source_location\":null,\"rms\":8191.788350232201,"
              "\"keywords\":{\"CHANNEL_NUMBER\":\"2\",\"DELAY\":\"0\",\"DESCALING_FACTOR\":\"1\","
              "\"RECEIVER_LOCATION\":\"3 0 0\",\"SAMPLE_INTERVAL\":\"0.00025\",\"STACK\":\"2\"}}"
              "]}\n");
    EXPECT_EQ(r.err, not_found_notice("SOURCE_LOCATION"));
}

// Keyword bytes as JSON text: a file descriptor keyword per case, the NOTE, a keyword whose name
// is Latin-1, and a file name that is not UTF-8 either.
TEST(PrintJson, KeywordBytesBecomeUtf8TextWithTheLibrarysEscapes) {
    struct Case {
        const char* keyword;
        std::string value;     // the bytes in the file
        std::string expected;  // the JSON text of the value
    };
    const std::vector<Case> cases = {
        {"UTF8", "M\xC3\xBCller \xE2\x82\xAC", "\"M\xC3\xBCller \xE2\x82\xAC\""},
        {"LATIN1", "M\xFCller", "\"M\xC3\xBCller\""},
        {"CUT_SEQUENCE", "caf\xC3 x", "\"caf\xC3\x83 x\""},     // a lead byte without its follower
        {"OVERLONG", "\xC0\xAF", "\"\xC3\x80\xC2\xAF\""},       // "/" in two bytes is not UTF-8
        {"CONTROL", "a\x01" "b\tc\x1f" "d\x7f" "e", "\"a\\u0001b\\tc\\u001fd\x7f" "e\""},
        {"QUOTES", "say \"hi\" \\ now", "\"say \\\"hi\\\" \\\\ now\""},
        {"EMPTY", "", "\"\""},
        {"NOTE", "line 1\nline 2\r\nline 3", "\"line 1\\nline 2\\r\\nline 3\""},
    };
    Seg2_Builder b;
    for (const Case& c : cases) b.keyword(c.keyword, c.value);
    b.keyword("STATION_\xC9", "1");
    b.add_trace().keyword("DESCALING_FACTOR", "1").float32_samples({1.0f});
    Scratch_Dir dir;
    dir.write("sh\xF6t.sg2", b.bytes());
    const Tool_Result r = run_tool({"-print", "-json", "-infile", "sh\xF6t.sg2"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    for (const Case& c : cases) {
        const std::string member = std::string("\"") + c.keyword + "\":" + c.expected;
        const std::size_t at = r.out.find(member);
        ASSERT_NE(at, std::string::npos) << c.keyword << " in " << r.out;
        EXPECT_TRUE(r.out[at + member.size()] == ',' || r.out[at + member.size()] == '}') << c.keyword;
    }
    EXPECT_EQ(r.out.rfind("{\"file\":\"sh\xC3\xB6t.sg2\",", 0), 0u);
    EXPECT_NE(r.out.find("\"STATION_\xC3\x89\":\"1\""), std::string::npos);
    // NOTE is the block's last entry, wherever it sorts.
    EXPECT_NE(r.out.find("\"NOTE\":" + cases.back().expected + "},\"traces\""), std::string::npos);
    const ordered_json document = ordered_json::parse(r.out);
    EXPECT_EQ(document["keywords"]["LATIN1"], "M\xC3\xBCller");
    EXPECT_EQ(document["keywords"]["CONTROL"], "a\x01" "b\tc\x1f" "d\x7f" "e");
}

// A block of many keywords keeps their order; two keywords of one text (UTF-8 bytes, and the
// Latin-1 byte that becomes them) make one member, the later value in the earlier place.
TEST(PrintJson, ManyKeywordsKeepTheirOrderAndOneTextIsOneMember) {
    Seg2_Builder b;
    std::vector<std::string> keys;
    for (int i = 0; i < 500; ++i) keys.push_back("K" + std::to_string(10000 + i));
    keys.push_back("CAF\xC3\x89");
    keys.push_back("CAF\xC9");
    keys.push_back("ZULU");
    std::sort(keys.begin(), keys.end());
    for (const std::string& k : keys) b.keyword(k, "value of " + k);
    b.add_trace().keyword("DESCALING_FACTOR", "1").float32_samples({1.0f});
    Scratch_Dir dir;
    dir.write("many.sg2", b.bytes());
    const Tool_Result r = run_tool({"-print", "-json", "-infile", "many.sg2"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const ordered_json document = ordered_json::parse(r.out);
    std::vector<std::string> members;
    for (const auto& m : document["keywords"].items()) members.push_back(m.key());
    std::vector<std::string> expected;
    for (const std::string& k : keys)
        if (k != "CAF\xC9") expected.push_back(k);
    EXPECT_EQ(members, expected);
    EXPECT_EQ(document["keywords"]["CAF\xC3\x89"], "value of CAF\xC3\x89");
    EXPECT_EQ(document["keywords"]["K10499"], "value of K10499");
}

// The numbers of a trace as the concise table reads them: a number whose keyword is missing is
// null (a location: the whole array), with the table's notices, and "rms" takes a missing
// DESCALING_FACTOR as 1 and a missing STACK as 1; strtod's readings stand (nan, inf, -0,
// hexadecimal, a written 0), STACK reads as strtoul does, and a number that is not finite is null.
TEST(PrintJson, TraceNumbersFollowTheConciseTableAndNotFiniteIsNull) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> keywords;
        std::string numbers;  // the members from "sample_interval" to "rms"
        std::string notices;
    };
    const std::vector<Case> cases = {
        {{},
         "\"sample_interval\":null,\"delay\":null,\"descaling_factor\":null,\"stack\":null,"
         "\"receiver_location\":null,\"source_location\":null,\"rms\":1.0",
         not_found_notice("DELAY") + not_found_notice("DESCALING_FACTOR") + not_found_notice("SAMPLE_INTERVAL") +
             not_found_notice("STACK") + not_found_notice("RECEIVER_LOCATION") +
             not_found_notice("SOURCE_LOCATION")},
        {{{"DELAY", "0"}, {"DESCALING_FACTOR", "0"}, {"SAMPLE_INTERVAL", "0"}, {"STACK", "0"}},
         "\"sample_interval\":0.0,\"delay\":0.0,\"descaling_factor\":0.0,\"stack\":0,"
         "\"receiver_location\":null,\"source_location\":null,\"rms\":0.0",
         not_found_notice("RECEIVER_LOCATION") + not_found_notice("SOURCE_LOCATION")},
        {{{"DESCALING_FACTOR", ""}, {"RECEIVER_LOCATION", ""}, {"SOURCE_LOCATION", "2"}, {"STACK", "2"}},
         "\"sample_interval\":null,\"delay\":null,\"descaling_factor\":0.0,\"stack\":2,"
         "\"receiver_location\":[0.0,0.0,0.0],\"source_location\":[2.0,0.0,0.0],\"rms\":0.0",
         not_found_notice("DELAY") + not_found_notice("SAMPLE_INTERVAL")},
        {{{"DELAY", "nan"},
          {"DESCALING_FACTOR", "1"},
          {"RECEIVER_LOCATION", "1 -inf 2"},
          {"SAMPLE_INTERVAL", "-0"},
          {"SOURCE_LOCATION", "0x10 1e400"},
          {"STACK", "-1"}},
         "\"sample_interval\":-0.0,\"delay\":null,\"descaling_factor\":1.0,\"stack\":4294967295,"
         "\"receiver_location\":[1.0,null,2.0],\"source_location\":[16.0,null,0.0],"
         "\"rms\":2.3283064370807974e-10",
         ""},
        {{{"DELAY", "0"},
          {"DESCALING_FACTOR", "inf"},
          {"RECEIVER_LOCATION", "0"},
          {"SAMPLE_INTERVAL", "0"},
          {"SOURCE_LOCATION", "0"},
          {"STACK", "12abc"}},
         "\"sample_interval\":0.0,\"delay\":0.0,\"descaling_factor\":null,\"stack\":12,"
         "\"receiver_location\":[0.0,0.0,0.0],\"source_location\":[0.0,0.0,0.0],\"rms\":null",
         ""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        Seg2_Builder b;
        b.keyword("UNITS", "m");
        Trace_Desc& t = b.add_trace();
        for (const auto& [keyword, value] : cases[i].keywords) t.keyword(keyword, value);
        t.float32_samples({1.0f, -1.0f});
        Scratch_Dir dir;
        dir.write("in.sg2", b.bytes());
        const Tool_Result r = run_tool({"-print", "-json", "-infile", "in.sg2"}, dir.path());
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_NE(r.out.find("{\"trace\":1,\"format\":4,\"samples\":2," + cases[i].numbers + ",\"keywords\":"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.err, cases[i].notices);
    }
}

TEST(PrintJson, RefusesConciseWithJsonAndWritesNothingWhenTheRecordFails) {
    Scratch_Dir dir;
    const Bytes record = two_trace_record();
    dir.write("shot.sg2", record);
    Tool_Result r = run_tool({"-print", "-concise", "-json", "-infile", "shot.sg2"}, dir.path());
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "The options -concise and -json of -print cannot be used together: -concise prints the table "
              "for reading, -json the record as JSON.\n");

    r = run_tool({"-print", "-json"}, dir.path());
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, "An input file was not specified.\n");

    // Cut inside the data block of the last trace: refused, and not a byte of the document.
    dir.write("cut.sg2", Bytes(record.begin(), record.end() - 4));
    r = run_tool({"-print", "-json", "-infile", "cut.sg2"}, dir.path());
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Trace 2: the file ends inside the data block.\n");
}

std::string data_path(const std::string& name) { return std::string(QUARRIX_TEST_DATA) + "/" + name; }

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string scientific(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", digits, value);
    return text;
}

// Python's json module reads the document and writes it back, compact and unescaped, to the same
// bytes: an independent reader agrees on every value.
std::string python_round_trip(const std::string& path) {
    const std::string script =
        "import json,sys; t=open(sys.argv[1],encoding='utf-8').read(); "
        "sys.stdout.write(json.dumps(json.loads(t),separators=(',',':'),ensure_ascii=False)+'\\n')";
    const std::string command = "python3 -c \"" + script + "\" '" + path + "'";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) != 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// Every field record: the document parses (with the library and with Python), holds every trace,
// and its numbers are those of the concise table and of the RMS lines, at full precision.
TEST(PrintJson, FieldRecordsAgreeWithTheConciseTableAndTheRmsLines) {
    const bool have_python = std::system("python3 -c 'import json' >/dev/null 2>&1") == 0;
    for (const char* name : {"geode_24ch_float32.dat", "smartseis_1ch_segd20.seg2", "vipa_3ch_int32.seg2",
                             "summit_60ch_float32.seg2", "radar_233tr_int16.ra1", "strataview_24ch_int32.dat"}) {
        SCOPED_TRACE(name);
        const std::string path = data_path(name);
        const Tool_Result json = run_tool({"-print", "-json", "-infile", path});
        const Tool_Result concise = run_tool({"-print", "-concise", "-infile", path});
        const Tool_Result full = run_tool({"-print", "-infile", path});
        ASSERT_EQ(json.exit_status, 0);
        EXPECT_EQ(json.err, concise.err);  // the same lookups, in the same order

        const ordered_json document = ordered_json::parse(json.out);
        EXPECT_EQ(document["file"], path);
        const ordered_json& traces = document["traces"];
        ASSERT_EQ(traces.size(), document["number_of_traces"].get<std::size_t>());

        // The concise rows follow the summary (4 lines) and the empty line and heading (4 lines).
        const std::vector<std::string> rows = lines_of(concise.out);
        ASSERT_EQ(rows.size(), 8 + traces.size());
        std::vector<std::string> rms_lines;
        for (const std::string& line : lines_of(full.out))
            if (line.rfind("RMS value of trace = ", 0) == 0) rms_lines.push_back(line.substr(21));
        for (std::size_t i = 0; i < traces.size(); ++i) {
            const ordered_json& t = traces[i];
            std::istringstream row(rows[8 + i]);
            std::vector<std::string> columns;
            for (std::string word; row >> word;) columns.push_back(word);
            ASSERT_EQ(columns.size(), 13u);
            EXPECT_EQ(t["trace"].get<std::size_t>(), i + 1);
            EXPECT_EQ(std::to_string(t["trace"].get<unsigned>()), columns[0]);
            EXPECT_EQ(std::to_string(t["format"].get<unsigned>()), columns[1]);
            EXPECT_EQ(std::to_string(t["samples"].get<unsigned>()), columns[2]);
            // A null stands for a missing keyword, which the table shows as 0, and as 1 for the
            // descaling factor.
            auto number = [](const ordered_json& v, double missing) { return v.is_null() ? missing : v.get<double>(); };
            auto location = [&](const ordered_json& v, int k) { return v.is_null() ? 0.0 : number(v[k], 0.0); };
            EXPECT_EQ(std::to_string(t["stack"].is_null() ? 0u : t["stack"].get<unsigned>()), columns[3]);
            const double numbers[9] = {number(t["delay"], 0.0),  number(t["descaling_factor"], 1.0),
                                       number(t["sample_interval"], 0.0),
                                       location(t["receiver_location"], 0), location(t["receiver_location"], 1),
                                       location(t["receiver_location"], 2), location(t["source_location"], 0),
                                       location(t["source_location"], 1), location(t["source_location"], 2)};
            for (int k = 0; k < 9; ++k) EXPECT_EQ(scientific(numbers[k], 3), columns[4 + k]) << "column " << 4 + k;
            EXPECT_FALSE(t["keywords"].empty());
        }
        // The RMS lines of the full report (none for SEG-D traces) in trace order.
        std::size_t line = 0;
        for (const ordered_json& t : traces) {
            if (t["format"] == 3) continue;
            ASSERT_LT(line, rms_lines.size());
            EXPECT_EQ(scientific(t["rms"].get<double>(), 2), rms_lines[line++]);
        }
        EXPECT_EQ(line, rms_lines.size());

        if (have_python) {
            Scratch_Dir dir;
            dir.write("document.json", json.out);
            EXPECT_EQ(python_round_trip(dir.file("document.json")), json.out);
        }
    }
}

// The SmartSeis trace's RMS on its decoded samples, as a separate decoder of the 20-bit groups
// (Python, from the format's description) computes it: sqrt(sum of squares / 2048) x 0.001199 / 8.
TEST(PrintJson, SegdTraceRmsIsComputedOnTheDecodedSamples) {
    const Tool_Result r = run_tool({"-print", "-json", "-infile", data_path("smartseis_1ch_segd20.seg2")});
    ASSERT_EQ(r.exit_status, 0);
    EXPECT_NE(r.out.find("\"format\":3,\"samples\":2048,"), std::string::npos);
    EXPECT_NE(r.out.find(",\"rms\":12.837320843030495,"), std::string::npos);
}

}  // namespace
