// The standard keyword lists and the keyword edits of a record: the file descriptor block and
// ranges of traces, their warnings, not-found notices and index checks.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/expectations.h"
#include "seg2/seg2record.h"
#include "seg2/standard_keywords.h"

using seg2test::expect_invalid_argument;

namespace {

// Trace indices are unsigned, so 0 less one wraps to the largest 32-bit value. Used as both first
// and last it still satisfies first <= last, so a range check must also compare with the number of
// traces.
constexpr std::uint32_t none = 0xFFFFFFFFu;  // a user's trace number 0, less one

// Both lists are literals of this test, so a keyword dropped or misspelt in the library shows up
// as a failure. NOTE is the one entry the two lists share, and the first test below depends on
// that.
const char* const file_descriptor_list[] = {
    "ACQUISITION_DATE", "ACQUISITION_TIME", "CLIENT",          "COMPANY",         "GENERAL_CONSTANT",
    "INSTRUMENT",       "JOB_ID",           "OBSERVER",        "PROCESSING_DATE", "PROCESSING_TIME",
    "TRACE_SORT",       "UNITS",            "NOTE"};

const char* const trace_list[] = {
    "ALIAS_FILTER",        "AMPLITUDE_RECOVERY",         "BAND_REJECT_FILTER",      "CDP_NUMBER",
    "CDP_TRACE",           "CHANNEL_NUMBER",             "DATUM",                   "DELAY",
    "DESCALING_FACTOR",    "DIGITAL_BAND_REJECT_FILTER", "DIGITAL_HIGH_CUT_FILTER", "DIGITAL_LOW_CUT_FILTER",
    "END_OF_GROUP",        "FIXED_GAIN",                 "HIGH_CUT_FILTER",         "LINE_ID",
    "LOW_CUT_FILTER",      "NOTCH_FREQUENCY",            "POLARITY",                "RAW_RECORD",
    "RECEIVER",            "RECEIVER_GEOMETRY",          "RECEIVER_LOCATION",       "RECEIVER_SPECS",
    "RECEIVER_STATION_NUMBER", "SAMPLE_INTERVAL",        "SHOT_SEQUENCE_NUMBER",    "SKEW",
    "SOURCE",              "SOURCE_GEOMETRY",            "SOURCE_LOCATION",         "SOURCE_STATION_NUMBER",
    "STACK",               "STACK_CORRECTIONS",          "TRACE_TYPE",              "NOTE"};

// The expected text must match the whole captured stderr, newline included. A second warning or a
// stray blank therefore fails the comparison, which is how the tests below prove that a warning
// came exactly once.
std::string fd_warning(const std::string& k) {
    return "WARNING: Keyword " + k + " is not a standard keyword for the file descriptor block.\n";
}
std::string trace_warning(const std::string& k) {
    return "WARNING: Keyword " + k + " is not a standard keyword for the trace descriptor block.\n";
}
// Each missing keyword gives one such two-line notice. Tests that expect several join the results
// in the order in which the deletions run.
std::string not_found(const std::string& k) {
    return "Class String_Block, Function delete_keyword.\nKeyword " + k + " not found in string block.\n";
}

// A record of n traces, each carrying CHANNEL_NUMBER = its one-based number.
seg2record record_of(std::size_t n) {
    seg2record r;
    for (std::size_t i = 0; i < n; ++i) {
        Trace_Block t;
        t.data_format = 1;
        t.strings.set_keyword("CHANNEL_NUMBER", std::to_string(i + 1));
        r.traces.push_back(t);
        // One pointer is added for each trace so that the pointer list stays as long as the trace
        // list; its value 0 is a placeholder, as no file is read or written here.
        r.trace_pointers.push_back(0);
    }
    // The count is kept apart from the vector and must be set by hand after filling it. It has 16
    // bits, so n must not exceed 65535.
    r.number_of_traces = static_cast<std::uint16_t>(n);
    return r;
}

// The maps are copied into the result, so a snapshot taken before an edit keeps the old entries
// and can be compared with the record afterwards.
std::vector<String_Block::Map> trace_maps(const seg2record& r) {
    std::vector<String_Block::Map> maps;
    for (const auto& t : r.traces) maps.push_back(t.strings.entries());
    return maps;
}

}  // namespace

TEST(Standard_Keywords, every_listed_keyword_passes_its_own_list_only) {
    for (const char* k : file_descriptor_list) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(is_file_descriptor_keyword(k));
        // Every listed keyword is also put to the other list, where NOTE alone may pass. An entry
        // that landed in both lists, or began with an entry of the other one, would fail here.
        EXPECT_EQ(is_trace_keyword(k), std::string(k) == "NOTE");
    }
    for (const char* k : trace_list) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(is_trace_keyword(k));
        EXPECT_EQ(is_file_descriptor_keyword(k), std::string(k) == "NOTE");
    }
}

// A keyword passes when some listed keyword is its beginning, with letter case and leading blanks
// significant. NOTES_2 begins with NOTE and so passes both lists, while UNIT is shorter than UNITS
// and passes neither. The empty keyword begins with no listed word and is refused.
TEST(Standard_Keywords, prefix_rule) {
    struct Case {
        const char* keyword;
        bool file_descriptor;
        bool trace;
    };
    const Case cases[] = {
        {"UNITS", true, false},
        {"DELAY", false, true},
        {"units", false, false},
        {"Delay", false, false},
        {"NOTE", true, true},
        {"NOTES_2", true, true},
        {"UNITSX", true, false},       // extends a listed keyword
        {"CLIENT NAME", true, false},
        {"UNIT", false, false},        // a proper prefix of a listed keyword
        {"ACQUISITION", false, false},
        {"SOURCE_X", false, true},
        {"RECEIVERS", false, true},
        {"STACKED", false, true},
        {"STAC", false, false},
        {"TRACE_SORTED", true, false},
        {"TRACE_TYPES", false, true},
        {"", false, false},
        {" UNITS", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("keyword '") + c.keyword + "'");
        EXPECT_EQ(is_file_descriptor_keyword(c.keyword), c.file_descriptor);
        EXPECT_EQ(is_trace_keyword(c.keyword), c.trace);
    }
}

// A non-standard keyword is stored all the same; the warning is advice and not a refusal. A slip
// in letter case or a missing last letter also draws a suggestion, whereas DELAY, which is
// standard for traces, gets the plain warning.
TEST(Keyword_Edits, file_descriptor_set_warns_only_for_non_standard_keywords) {
    struct Case {
        const char* keyword;
        std::string warning;
    };
    const Case cases[] = {
        {"UNITS", ""},
        {"UNITS_OF_DEPTH", ""},
        {"NOTE", ""},
        {"DELAY", fd_warning("DELAY")},
        // After the warning, the listed keyword a slip stands for.
        {"units", fd_warning("units") + "Did you mean UNITS? The keyword units was set as written.\n"},
        {"UNIT", fd_warning("UNIT") + "Did you mean UNITS? The keyword UNIT was set as written.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        seg2record r = record_of(2);
        // The snapshot shows that the two-argument set_keyword edits the file descriptor block
        // alone and leaves the traces as they were.
        const auto before = trace_maps(r);
        testing::internal::CaptureStderr();
        r.set_keyword(c.keyword, "value 1");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
        // The keyword is stored as written, so "units" becomes an entry of its own and is not
        // turned into UNITS.
        EXPECT_EQ(r.strings.entries(), (String_Block::Map{{c.keyword, "value 1"}}));
        EXPECT_EQ(trace_maps(r), before);
    }
}

// Setting a keyword twice leaves one entry with the later value. Blanks and tabs around the value
// are kept, and an empty value still makes an entry, which differs from a keyword that is absent.
TEST(Keyword_Edits, file_descriptor_set_replaces_and_stores_value_as_given) {
    seg2record r = record_of(1);
    r.set_keyword("CLIENT", "first");
    r.set_keyword("CLIENT", "  second \t");
    r.set_keyword("COMPANY", "");
    EXPECT_EQ(r.strings.entries(), (String_Block::Map{{"CLIENT", "  second \t"}, {"COMPANY", ""}}));
}

TEST(Keyword_Edits, block_level_set_keyword) {
    // The file descriptor block warns by itself; a trace block never warns.
    File_Descriptor fd;
    testing::internal::CaptureStderr();
    fd.set_keyword("MY_KEY", "1");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), fd_warning("MY_KEY"));
    EXPECT_EQ(fd.strings.get_value("MY_KEY"), "1");

    Trace_Block t;
    // One capture spans both calls on the trace block. Since the expected text holds nothing but
    // the notice of the deletion, it also proves that setting MY_KEY was silent; the warning for
    // traces comes from the record's set_keyword.
    testing::internal::CaptureStderr();
    t.set_keyword("MY_KEY", "2");
    t.delete_keyword("CHANNEL_NUMBER");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), not_found("CHANNEL_NUMBER"));
    EXPECT_EQ(t.strings.entries(), (String_Block::Map{{"MY_KEY", "2"}}));
}

TEST(Keyword_Edits, file_descriptor_delete) {
    seg2record r = record_of(1);
    r.strings.set_keyword("UNITS", "m");
    r.strings.set_keyword("CLIENT", "x");

    testing::internal::CaptureStderr();
    r.delete_keyword("UNITS");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(r.strings.entries(), (String_Block::Map{{"CLIENT", "x"}}));

    // The second capture covers a keyword already deleted and one that differs from a stored
    // keyword in letter case. Both count as not found, neither throws, and CLIENT survives the
    // attempt to delete "client".
    testing::internal::CaptureStderr();
    r.delete_keyword("UNITS");
    r.delete_keyword("client");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), not_found("UNITS") + not_found("client"));
    EXPECT_EQ(r.strings.entries(), (String_Block::Map{{"CLIENT", "x"}}));
}

// First and last are zero-based and both belong to the range. With 4 traces and the range 1 to 2,
// the traces whose CHANNEL_NUMBER is 2 and 3 gain the keyword. The warning is tied to the call, so
// five edited traces still give one warning.
TEST(Keyword_Edits, trace_set_edits_exactly_the_range_and_warns_once_per_call) {
    struct Case {
        const char* name;
        std::size_t traces;
        std::uint32_t first, last;
        const char* keyword;
        std::string warning;
    };
    const Case cases[] = {
        {"non-standard keyword on all five traces", 5, 0, 4, "MY_KEY", trace_warning("MY_KEY")},
        {"standard keyword on the middle traces", 4, 1, 2, "DELAY", ""},
        {"first equal to last", 3, 1, 1, "SAMPLE_INTERVAL", ""},
        {"last trace only", 3, 2, 2, "lower_case", trace_warning("lower_case")},
        {"keyword extending STACK", 3, 0, 2, "STACK_COUNT", ""},
        {"file descriptor keyword on traces", 2, 0, 1, "UNITS", trace_warning("UNITS")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seg2record r = record_of(c.traces);
        testing::internal::CaptureStderr();
        r.set_keyword(c.first, c.last, c.keyword, " v ");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
        for (std::size_t i = 0; i < c.traces; ++i) {
            SCOPED_TRACE("trace index " + std::to_string(i));
            // The expected map starts from what record_of put into the trace, so the comparison
            // catches a lost CHANNEL_NUMBER as well as an edit outside the range.
            String_Block::Map expected{{"CHANNEL_NUMBER", std::to_string(i + 1)}};
            if (i >= c.first && i <= c.last) expected[c.keyword] = " v ";
            EXPECT_EQ(r.traces[i].strings.entries(), expected);
        }
        // The range form of set_keyword must not reach the file descriptor block, even for UNITS,
        // which is standard there.
        EXPECT_TRUE(r.strings.empty());
    }
}

TEST(Keyword_Edits, trace_set_replaces_an_existing_value) {
    seg2record r = record_of(2);
    r.set_keyword(0, 1, "CHANNEL_NUMBER", "9");
    for (const auto& t : r.traces) {
        EXPECT_EQ(t.strings.entries(), (String_Block::Map{{"CHANNEL_NUMBER", "9"}}));
    }
}

// Unlike the warning on setting, the notice on deletion is given for each trace. In the range 0 to
// 4 the keyword sits on traces 1 and 3, so traces 0, 2 and 4 give three notices, and the gaps do
// not stop the later deletions.
TEST(Keyword_Edits, trace_delete_reports_each_trace_that_lacks_the_keyword) {
    seg2record r = record_of(6);
    r.traces[1].strings.set_keyword("DATUM", "1");
    r.traces[3].strings.set_keyword("DATUM", "3");
    r.traces[5].strings.set_keyword("DATUM", "5");  // outside the range: kept
    testing::internal::CaptureStderr();
    r.delete_keyword(0, 4, "DATUM");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              not_found("DATUM") + not_found("DATUM") + not_found("DATUM"));
    for (std::size_t i = 0; i < 5; ++i) EXPECT_FALSE(r.traces[i].strings.has("DATUM")) << i;
    EXPECT_EQ(r.traces[5].strings.get_value("DATUM"), "5");
    EXPECT_TRUE(r.traces[0].strings.has("CHANNEL_NUMBER"));
}

// The keyword "my key" is on neither standard list, yet deleting it writes nothing, because
// deletion asks only whether the trace has it. This lets a user remove keywords that would draw a
// warning when set.
TEST(Keyword_Edits, trace_delete_does_not_consult_the_standard_lists) {
    seg2record r = record_of(2);
    r.traces[0].strings.set_keyword("my key", "1");
    r.traces[1].strings.set_keyword("my key", "2");
    testing::internal::CaptureStderr();
    r.delete_keyword(0, 1, "my key");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(r.traces[0].strings.has("my key"));
    EXPECT_FALSE(r.traces[1].strings.has("my key"));
}

// The whole range is checked before the first trace is touched. In the case 0 to 100 trace 0
// exists, so an edit that ran until it met the missing index would leave "new" behind or delete
// the old entry.
TEST(Keyword_Edits, bad_trace_range_is_refused_before_any_warning_or_change) {
    struct Case {
        const char* name;
        std::size_t traces;
        std::uint32_t first, last;
    };
    const Case cases[] = {
        {"last equal to the number of traces", 3, 1, 3},
        {"last far beyond", 3, 0, 100},
        {"first greater than last", 3, 2, 1},
        {"first from trace number 0", 3, none, 1},
        {"last from trace number 0", 3, 0, none},
        {"both from trace number 0", 3, none, none},
        {"record without traces", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seg2record r = record_of(c.traces);
        // An existing MY_KEY on trace 0 makes both kinds of partial edit visible. The record
        // without traces has no trace 0 to prepare, hence the condition.
        if (c.traces > 0) r.traces[0].strings.set_keyword("MY_KEY", "old");
        const auto before = trace_maps(r);

        // The capture encloses both refused calls. MY_KEY is non-standard, so an empty stderr
        // shows that the index check comes before the look at the standard list.
        testing::internal::CaptureStderr();
        expect_invalid_argument([&] { r.set_keyword(c.first, c.last, "MY_KEY", "new"); },
                                "Class: seg2record. Function: set_keyword. Error in trace indices.");
        expect_invalid_argument([&] { r.delete_keyword(c.first, c.last, "MY_KEY"); },
                                "Class: seg2record. Function: delete_keyword. Error in trace indices.");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(trace_maps(r), before);
    }
}

// With three traces the highest valid index is 2, one below the count. The range 2 to 2 then
// deletes from the last trace alone, and trace 1 keeps the value set just before.
TEST(Keyword_Edits, last_trace_is_accepted) {
    seg2record r = record_of(3);
    testing::internal::CaptureStderr();
    r.set_keyword(0, 2, "DATUM", "7");
    r.delete_keyword(2, 2, "DATUM");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(r.traces[1].strings.get_value("DATUM"), "7");
    EXPECT_FALSE(r.traces[2].strings.has("DATUM"));
}
