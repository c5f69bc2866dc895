// The two keyword edit script grammars read from a stream, and applying the edits in order.

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/expectations.h"
#include "cli/keyword_script.h"
#include "seg2/seg2record.h"

using seg2test::expect_invalid_argument;

namespace {

// One expected edit of a script, to be compared with the Keyword_Edit a reader returns. It has no
// line number, since the grammar tables don't check lines; line_of_each_edit does that. For a file
// descriptor edit `traces` is false and the two trace numbers are 0.
struct Edit {
    bool traces;
    std::uint32_t first, last;
    std::string keyword;
    std::string value;
};

// Short builders named after the letters of the grammar, so that a table row reads like its
// script. The value defaults to empty, which serves both set edits without a value and delete
// edits, which have none.
Edit f(const std::string& keyword, const std::string& value = "") { return {false, 0, 0, keyword, value}; }
Edit t(std::uint32_t first, std::uint32_t last, const std::string& keyword, const std::string& value = "") {
    return {true, first, last, keyword, value};
}

// The brackets make blanks at the ends of a keyword or value visible in a failure: t(2, 3,
// "DELAY", "0.5") becomes `t 2 3 [DELAY] [0.5]`, and an empty value shows as `[]`.
std::string describe(const Edit& e) {
    std::ostringstream s;
    if (e.traces) {
        s << "t " << e.first << ' ' << e.last << ' ';
    } else {
        s << "f ";
    }
    s << '[' << e.keyword << "] [" << e.value << ']';
    return s.str();
}

// Brings edits from a reader into the same text as the expected ones. With `with_values` false the
// value is blanked, so whatever a delete edit holds there is not compared.
std::vector<std::string> describe(const std::vector<Keyword_Edit>& edits, bool with_values) {
    std::vector<std::string> out;
    for (const auto& e : edits) {
        Edit d{e.traces, e.traces ? e.first : 0, e.traces ? e.last : 0, e.keyword, with_values ? e.value : ""};
        out.push_back(describe(d));
    }
    return out;
}

std::vector<std::string> describe(const std::vector<Edit>& edits) {
    std::vector<std::string> out;
    for (const auto& e : edits) out.push_back(describe(e));
    return out;
}

// One row of the two grammar tests: `script` is the whole input stream and `edits` all that must
// come out, in order. Later tests declare a local Case with other fields, which hides this one.
struct Case {
    const char* name;
    std::string script;
    std::vector<Edit> edits;
};

// A record of n traces without samples, enough to hold keywords. The trace list, the pointer list
// and the count are filled by hand and must agree; the count is cast to 16 bits, so n must not
// exceed 65535.
seg2record record_of(std::size_t n) {
    seg2record r;
    for (std::size_t i = 0; i < n; ++i) {
        Trace_Block tb;
        tb.data_format = 1;
        r.traces.push_back(tb);
        r.trace_pointers.push_back(0);
    }
    r.number_of_traces = static_cast<std::uint16_t>(n);
    return r;
}

}  // namespace

// The letter, trace numbers and keyword are tokens that white space of any kind separates,
// newlines included, but the value runs only to the end of the keyword's line and loses the blanks
// at its ends. So "t\n1\n  2\n\tDELAY  3 \n" is one edit with value "3", while "f COMPANY\nf
// CLIENT x\n" is two, the first with an empty value. Words met where an edit could start are
// skipped unless they are exactly f or t.
TEST(Set_Script, grammar) {
    const Case cases[] = {
        {"one file descriptor edit", "f UNITS m\n", {f("UNITS", "m")}},
        {"outer blanks removed, inner blanks kept", "f CLIENT    Acme   Survey  Co   \n",
         {f("CLIENT", "Acme   Survey  Co")}},
        {"keyword followed directly by the newline", "f COMPANY\nf CLIENT x\n", {f("COMPANY"), f("CLIENT", "x")}},
        {"blanks only after the keyword", "f COMPANY   \t \n", {f("COMPANY")}},
        {"carriage return before the newline", "f CLIENT Acme\r\nf UNITS m\r\n", {f("CLIENT", "Acme"), f("UNITS", "m")}},
        {"control bytes and DEL at the ends are blank", "f CLIENT \x01\t x \x7f\x1f\n", {f("CLIENT", "x")}},
        {"bytes 0x80-0xFF at the ends are kept", "f CLIENT \xC3\xA9t\xC3\xA9 \xA0\n",
         {f("CLIENT", "\xC3\xA9t\xC3\xA9 \xA0")}},
        {"a lone high byte is a value", "f CLIENT \xFF\n", {f("CLIENT", "\xFF")}},
        {"trace edit", "t 2 3 DELAY 0.5\n", {t(2, 3, "DELAY", "0.5")}},
        {"trace edit with empty value", "t 1 1 SKEW\n", {t(1, 1, "SKEW")}},
        {"trace numbers 0 and reversed are read as typed", "t 0 1 A x\nt 3 2 B y\n",
         {t(0, 1, "A", "x"), t(3, 2, "B", "y")}},
        {"largest trace number", "t 4294967295 4294967295 A x\n", {t(4294967295u, 4294967295u, "A", "x")}},
        {"plus sign and leading zeros", "t +2 00003 A x\n", {t(2, 3, "A", "x")}},
        {"many leading zeros before a large number", "t 0000000000004294967295 1 A x\n", {t(4294967295u, 1, "A", "x")}},
        {"a number ends at its first non-digit", "t 2 3KEY value\n", {t(2, 3, "KEY", "value")}},
        {"value is the rest of the line, not tokens", "f NOTE f t 1 2\n", {f("NOTE", "f t 1 2")}},
        {"tokens may be split over lines", "t\n1\n  2\n\tDELAY  3 \n", {t(1, 2, "DELAY", "3")}},
        {"tabs separate tokens", "f\tUNITS\tft\n", {f("UNITS", "ft")}},
        {"heading words are skipped", "Keyword edits for line 7: set these\nf UNITS m\n", {f("UNITS", "m")}},
        {"words that only contain f or t are skipped", "ft tf F T ff\nf UNITS m\n", {f("UNITS", "m")}},
        {"a stray t starts a trace edit", "Edit t 1 1 DELAY 2\n", {t(1, 1, "DELAY", "2")}},
        {"last line without newline", "f A x\nf B   y  ", {f("A", "x"), f("B", "y")}},
        {"same keyword twice is kept twice, in order", "f UNITS a\nf UNITS b\n", {f("UNITS", "a"), f("UNITS", "b")}},
        {"empty script", "", {}},
        {"blank lines only", "\n\n  \r\n", {}},
        {"heading only", "no edits here\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.script);
        std::vector<Keyword_Edit> edits;
        // The list is declared outside the macro so that it outlives the checked statement. A
        // throw ends the whole test here, as there would be no edits to compare.
        ASSERT_NO_THROW(edits = read_set_script(in));
        EXPECT_EQ(describe(edits, true), describe(c.edits));
    }
}

TEST(Set_Script, line_of_each_edit) {
    std::istringstream in("heading\nf A 1\n\nt 1 2\nB 2\nf C 3\nt\n\n1\n2\nD 4\nf E 5");
    const auto edits = read_set_script(in);
    ASSERT_EQ(edits.size(), 5u);
    EXPECT_EQ(edits[0].line, 2u);
    EXPECT_EQ(edits[1].line, 4u);
    EXPECT_EQ(edits[1].value, "2");
    EXPECT_EQ(edits[2].line, 6u);
    EXPECT_EQ(edits[3].line, 7u);
    EXPECT_EQ(edits[3].value, "4");
    EXPECT_EQ(edits[4].line, 12u);
}

// A delete edit ends at its keyword, so the rest of the line is searched for the next f or t
// instead of being a value. "f UNITS t 1 2 DELAY" is therefore two edits here, where the set
// grammar would read one with the value "t 1 2 DELAY".
TEST(Delete_Script, grammar) {
    const Case cases[] = {
        {"one of each", "f UNITS\nt 1 2 DELAY\n", {f("UNITS"), t(1, 2, "DELAY")}},
        {"an f and a t edit on one line", "f UNITS t 1 2 DELAY\n", {f("UNITS"), t(1, 2, "DELAY")}},
        {"words after the keyword are skipped unless f or t", "t 1 2 DELAY extra words f CLIENT\n",
         {t(1, 2, "DELAY"), f("CLIENT")}},
        {"heading words are skipped", "Delete these keywords\nf NOTE\n", {f("NOTE")}},
        {"a stray t starts a trace edit", "Delete from t 3 3 SKEW\n", {t(3, 3, "SKEW")}},
        {"plus sign, leading zeros, a number ending at a letter", "t +1 02SKEW f UNITS\n",
         {t(1, 2, "SKEW"), f("UNITS")}},
        {"carriage returns are white space", "f UNITS\r\nt 1 1 SKEW\r\n", {f("UNITS"), t(1, 1, "SKEW")}},
        {"keyword is one token", "f CLIENT NAME\n", {f("CLIENT")}},
        {"no newline at the end", "f UNITS", {f("UNITS")}},
        {"empty script", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.script);
        std::vector<Keyword_Edit> edits;
        ASSERT_NO_THROW(edits = read_delete_script(in));
        // Only letters, trace numbers and keywords are compared, since the expected edits carry no
        // values.
        EXPECT_EQ(describe(edits, false), describe(c.edits));
    }
}

// An edit cut short by the end of input, or trace numbers that are no unsigned decimal
// numbers, refuse the whole script; the message names the edit and its line.
TEST(Keyword_Scripts, broken_edits_refuse_the_script) {
    struct Broken {
        const char* name;
        std::string script;
        std::size_t line;
    };
    const Broken cases[] = {
        {"f at the end of input", "f UNITS m\nf", 2},
        {"f at the end of input after blanks", "f UNITS m\nf \n\n", 2},
        {"t at the end of input", "t", 1},
        {"t with one number", "heading\nt 1", 2},
        {"t with two numbers", "f UNITS m\n\nt 1 2\n", 3},
        {"first number is a word", "t x 2 DELAY 1\n", 1},
        {"last number is a word", "f A 1\nt 1 y DELAY 1\n", 2},
        {"negative trace number", "t -1 2 DELAY 1\n", 1},
        {"negative last trace number", "t 1 -2 DELAY 1\n", 1},
        {"minus after a plus", "t +-1 2 DELAY 1\n", 1},
        {"plus without digits", "t + 1 2 DELAY 1\n", 1},
        {"trace number beyond 32 bits", "t 4294967296 1 DELAY 1\n", 1},
        {"last number beyond 32 bits after newlines", "f A 1\nt\n1\n\n99999999999999999999 DELAY 1\n", 2},
        {"decimal fraction as first number", "t 1.5 2 DELAY 1\n", 1},
        {"last number missing after newlines", "t\n1\n\n", 1},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.name);
        // Both readers must refuse every row. This works with one table because the words after a
        // keyword, a value to the set reader, are skipped by the delete reader. Each pass needs
        // its own stream, as reading uses it up.
        for (int set = 1; set >= 0; --set) {
            SCOPED_TRACE(set ? "set script" : "delete script");
            std::istringstream in(c.script);
            try {
                if (set) {
                    read_set_script(in);
                } else {
                    read_delete_script(in);
                }
                // Reached only when the reader returns without throwing. An exception of another
                // type is not caught below and fails the test as well.
                ADD_FAILURE() << "script accepted";
            } catch (const std::invalid_argument& e) {
                const std::string message = e.what();
                EXPECT_NE(message.find("line " + std::to_string(c.line)), std::string::npos) << message;
                // The message must fit on one line even when the edit it describes was spread over
                // several, as "t\n1\n\n" is.
                EXPECT_EQ(message.find('\n'), std::string::npos) << message;
            }
        }
    }
}

// The full wording, which depends on how far the edit could be read. With two tokens after the t
// both are quoted, so a forgotten last number shows the keyword in its place ("2 and LINE_ID").
// With one token, a bad number is reported as such ("t x"), and only a good one ("t 1") gives the
// cut short message.
TEST(Keyword_Scripts, refusal_messages) {
    const std::pair<std::string, std::string> cases[] = {
        {"f A 1\nt 2 LINE_ID 7\n",
         "Keyword script, line 2: the \"t\" edit has trace numbers 2 and LINE_ID, which are not both unsigned "
         "decimal numbers. No edit was applied."},
        {"\nt -1 2 DATUM 1\n",
         "Keyword script, line 2: the \"t\" edit has trace numbers -1 and 2, which are not both unsigned decimal "
         "numbers. No edit was applied."},
        {"t 1 4294967296 DATUM 1\n",
         "Keyword script, line 1: the \"t\" edit has trace numbers 1 and 4294967296, which are not both unsigned "
         "decimal numbers. No edit was applied."},
        {"t x",
         "Keyword script, line 1: the \"t\" edit has the trace number x, which is not an unsigned decimal number. "
         "No edit was applied."},
        {"f A 1\nt 1\n",
         "Keyword script, line 2: the \"t\" edit is cut short by the end of input. No edit was applied."},
        {"f A 1\nf\n", "Keyword script, line 2: the \"f\" edit is cut short by the end of input. No edit was applied."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        std::istringstream in(c.first);
        expect_invalid_argument([&] { read_set_script(in); }, c.second);
    }
}

// With the record's trace count, reading stops right after the first "t" edit whose range the
// record refuses; a grammar error before it still refuses the whole script.
TEST(Keyword_Scripts, reading_stops_at_a_refused_range) {
    struct Case {
        const char* name;
        std::string script;
        // Passed to the readers as the record's number of traces. The tests that leave it out get
        // no range check while reading, which is why the set grammar accepts "t 0 1" and "t 3 2"
        // as typed.
        std::size_t trace_count;
        std::size_t edits;  // read, the last one being the refused edit when fewer than all
    };
    const Case cases[] = {
        {"ranges that fit are all read", "t 1 3 A x\nt 3 3 B y\nf C z\n", 3, 3},
        {"last beyond the record; a broken edit after it is not read", "f A 1\nt 5 6 B 1\nt 1\n", 3, 2},
        {"first number 0", "t 0 1 A x\nf B y\n", 3, 1},
        {"first greater than last", "f A x\nt 3 2 B y\nt x y\n", 3, 2},
        {"largest trace numbers", "t 4294967295 4294967295 A x\nf B\n", 3, 1},
        {"no trace at all", "f A x\nt 1 1 B y\nf C\n", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int set = 1; set >= 0; --set) {
            SCOPED_TRACE(set ? "set script" : "delete script");
            std::istringstream in(c.script);
            std::vector<Keyword_Edit> edits;
            // The refused edit is kept as the last one. With 3 traces, "f A 1\nt 5 6 B 1\nt 1\n"
            // gives the f edit and the t 5 6 edit, and the cut short "t 1" would throw if it were
            // reached.
            ASSERT_NO_THROW(edits = set ? read_set_script(in, c.trace_count) : read_delete_script(in, c.trace_count));
            EXPECT_EQ(edits.size(), c.edits);
        }
    }
    // Here the malformed "t 1 x" comes before the range 5 to 6 that would stop the reading, so it
    // is still met and throws.
    std::istringstream broken_first("f A 1\nt 1 x B 1\nt 5 6 C 1\n");
    EXPECT_THROW(read_set_script(broken_first, 3), std::invalid_argument);
    // The range 5 to 6 is beyond 3 traces, but the keyword is missing too. The grammar error wins:
    // an edit must be complete before its range can stop the reading.
    std::istringstream broken_same_line("t 5 6\n");
    EXPECT_THROW(read_delete_script(broken_same_line, 3), std::invalid_argument);
}

// Later edits override earlier ones on the same keyword: UNITS ends as b, and DATUM, set to 1 on
// traces 1 to 3, ends as 2 on trace 2 alone. The delete script then takes SKEW off trace 1.
TEST(Keyword_Scripts, edits_apply_in_order) {
    seg2record r = record_of(3);
    std::istringstream set_in(
        "f UNITS a\n"
        "f UNITS b\n"
        "t 1 3 DATUM 1\n"
        "t 2 2 DATUM 2\n"
        "t 1 1 SKEW 0\n");
    // Capturing starts before the set script is applied, so the comparison below also shows that
    // setting keywords writes nothing to standard error.
    testing::internal::CaptureStderr();
    apply_set_script(r, read_set_script(set_in));
    std::istringstream delete_in("t 1 1 SKEW f CLIENT\n");
    apply_delete_script(r, read_delete_script(delete_in));
    // Deleting a keyword that is not there, CLIENT, gives a notice and no exception.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Class String_Block, Function delete_keyword.\nKeyword CLIENT not found in string block.\n");
    // The outer parentheses are needed: the preprocessor does not group by braces and would split
    // the macro's arguments at the comma.
    EXPECT_EQ(r.strings.entries(), (String_Block::Map{{"UNITS", "b"}}));
    EXPECT_EQ(r.traces[0].strings.entries(), (String_Block::Map{{"DATUM", "1"}}));
    EXPECT_EQ(r.traces[1].strings.entries(), (String_Block::Map{{"DATUM", "2"}}));
    EXPECT_EQ(r.traces[2].strings.entries(), (String_Block::Map{{"DATUM", "1"}}));
}

// Applying is not all or nothing: the edits before a refused range stay in the record and those
// after it are not made. Each script is therefore put between two file descriptor edits that show
// how far the work went.
TEST(Keyword_Scripts, index_error_stops_at_its_edit) {
    struct Case {
        const char* name;
        std::string script;
    };
    const Case cases[] = {
        {"last beyond the record", "t 2 4 DATUM 1\n"},
        {"first number 0", "t 0 1 DATUM 1\n"},
        {"first greater than last", "t 3 2 DATUM 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            seg2record r = record_of(3);
            std::istringstream in("f CLIENT a\n" + c.script + "f COMPANY b\n");
            // No trace count is given to the reader, so the bad range passes the reading and is
            // refused by the record itself.
            expect_invalid_argument([&] { apply_set_script(r, read_set_script(in)); },
                                    "Class: seg2record. Function: set_keyword. Error in trace indices.");
            EXPECT_EQ(r.strings.entries(), (String_Block::Map{{"CLIENT", "a"}}));
            // No trace is touched, not even for the range 2 to 4, where traces 2 and 3 exist: the
            // range is checked before the first trace is changed.
            for (const auto& tb : r.traces) EXPECT_TRUE(tb.strings.empty());
        }
        {
            seg2record r = record_of(3);
            // Both keywords are present at the start, so the one left at the end tells which
            // deletion was not reached.
            r.strings.set_keyword("CLIENT", "a");
            r.strings.set_keyword("COMPANY", "b");
            // The same rows serve as delete edits, because the 1 after DATUM is skipped as a word
            // that is neither f nor t.
            std::istringstream in("f CLIENT\n" + c.script + "f COMPANY\n");
            expect_invalid_argument([&] { apply_delete_script(r, read_delete_script(in)); },
                                    "Class: seg2record. Function: delete_keyword. Error in trace indices.");
            EXPECT_EQ(r.strings.entries(), (String_Block::Map{{"COMPANY", "b"}}));
        }
    }
}

// Trace 3 of 3 in the script is traces[2] in the record, and its neighbours stay empty.
TEST(Keyword_Scripts, trace_numbers_are_one_based) {
    seg2record r = record_of(3);
    std::istringstream in("t 3 3 DATUM x\n");
    apply_set_script(r, read_set_script(in));
    EXPECT_TRUE(r.traces[0].strings.empty());
    EXPECT_TRUE(r.traces[1].strings.empty());
    EXPECT_EQ(r.traces[2].strings.get_value("DATUM"), "x");
}
