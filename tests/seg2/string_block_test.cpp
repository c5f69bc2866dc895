// trim_blanks and String_Block: reading, writing, printing and the keyword operations.

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "seg2/byte_reader.h"
#include "seg2/string_block.h"
#include "support/expectations.h"
#include "support/seg2_builder.h"

using namespace seg2test;

namespace {

// A string sub-block from entry texts, each with its length field, then the end field.
std::string sub_block(const std::vector<std::string>& entries) {
    // The empty terminator argument means that nothing is added to the texts. Each entry brings
    // its own terminator, so a test can give it a wrong one or none.
    String_List list;
    for (const auto& e : entries) list.raw(e);
    return to_string(encode_strings(list, ""));
}

// t is the size of the string terminator, which the file descriptor block gives in a real record.
String_Block read_block(const std::string& bytes, std::int8_t t = 1) {
    std::istringstream in(bytes);
    String_Block s;
    s.read(in, t);
    return s;
}

std::string written(const String_Block& s, std::int8_t t = 1, char first = '\0', char second = ' ') {
    std::ostringstream out;
    s.write(out, t, first, second);
    return out.str();
}

std::string printed(const String_Block& s) {
    std::ostringstream out;
    s.print(out);
    return out.str();
}

// Goes through the Byte_Reader form of read, which reports how the read ended. The block is passed
// in so that the caller keeps whatever was read.
String_Read_Status read_status(const std::string& bytes, String_Block& s) {
    std::istringstream in(bytes);
    Byte_Reader r(in);
    return s.read(r, 1);
}

}  // namespace

TEST(Trim_Blanks, modes) {
    struct Case {
        std::string text;
        std::string f, e, b;
    };
    // Bytes up to 0x20 and 0x7F count as blanks, so control characters and NUL are trimmed too,
    // but only at the ends. The literals are split after \x1F because the letter a that follows is
    // a hexadecimal digit and would be taken into the escape.
    const std::vector<Case> cases = {
        {"  two words  ", "two words  ", "  two words", "two words"},
        {"abc  ", "abc  ", "abc", "abc"},
        {"abc", "abc", "abc", "abc"},
        {"", "", "", ""},
        {" \t\r\n\x01\x7F ", "", "", ""},
        {std::string("\0\x1F" "a b\x7F\0", 7), std::string("a b\x7F\0", 5), std::string("\0\x1F" "a b", 5), "a b"},
        // Bytes 0x80-0xFF are characters, not blanks.
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {" \xFF\x80 ", "\xFF\x80 ", " \xFF\x80", "\xFF\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(trim_blanks(c.text, "f"), c.f);
        EXPECT_EQ(trim_blanks(c.text, "e"), c.e);
        EXPECT_EQ(trim_blanks(c.text, "b"), c.b);
        // Only the exact modes f, e and b trim. Any other text, even the combination "fb", returns
        // the input unchanged.
        EXPECT_EQ(trim_blanks(c.text, "x"), c.text);
        EXPECT_EQ(trim_blanks(c.text, ""), c.text);
        EXPECT_EQ(trim_blanks(c.text, "fb"), c.text);
    }
}

TEST(String_Block, reads_entries_as_keyword_and_trimmed_value) {
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        std::int8_t t;
        String_Block::Map expected;
    };
    // The terminator is cut off by its size first, without looking at it, and the value is trimmed
    // afterwards. With two NULs and size 1, one is dropped and the other trimmed as a blank. The
    // cut stops at the start of the value: "X y" with size 3 gives an empty value and keeps X.
    // Without a separator it eats into the keyword, so "AB" with size 3 leaves nothing. Repeated
    // keywords keep the first value.
    const std::vector<Case> cases = {
        {"end field alone", {}, 1, {}},
        {"tab separator", {std::string("UNITS\tm\0", 8)}, 1, {{"UNITS", "m"}}},
        {"blanks before the value, NUL fill after the terminator", {std::string("DELAY   -0.5\0\0", 14)}, 1,
         {{"DELAY", "-0.5"}}},
        {"the first of two equal keywords wins", {std::string("UNITS m\0", 8), std::string("UNITS ft\0", 9)}, 1,
         {{"UNITS", "m"}}},
        {"the terminator is dropped whatever it holds", {"UNITS mx"}, 1, {{"UNITS", "m"}}},
        {"inner blanks and tabs kept", {std::string("NOTE a \t b\0", 11)}, 1, {{"NOTE", "a \t b"}}},
        {"lines of a note kept inside", {std::string("NOTE \n one \n two \n\0", 19)}, 1, {{"NOTE", "one \n two"}}},
        {"blank before a tab ends the keyword", {std::string("K \tv\0", 5)}, 1, {{"K", "v"}}},
        {"empty value", {std::string("CLIENT \0", 8)}, 1, {{"CLIENT", ""}}},
        {"no separator", {std::string("FLAG\0", 5)}, 1, {{"FLAG", ""}}},
        {"no separator, terminator size 0", {"FLAG"}, 0, {{"FLAG", ""}}},
        {"terminator size 2", {"UNITS m\r\n"}, 2, {{"UNITS", "m"}}},
        {"terminator size 3 longer than what follows the blank", {"X y"}, 3, {{"X", ""}}},
        {"terminator size 3 longer than the entry", {"AB"}, 3, {{"", ""}}},
        {"negative terminator size drops nothing", {"UNITS m"}, -1, {{"UNITS", "m"}}},
        {"empty entry", {""}, 1, {{"", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_block(sub_block(c.entries), c.t).entries(), c.expected);
    }
}

TEST(String_Block, read_starts_from_nothing_and_stops_after_the_end_field) {
    String_Block s;
    // A keyword from before the read, which must be gone afterwards.
    s.set_keyword("OLD", "1");
    // The text right behind the end field checks the stream position: read must not take a byte
    // beyond the two zeros.
    std::istringstream in(sub_block({std::string("UNITS m\0", 8)}) + "rest");
    s.read(in, 1);
    EXPECT_EQ(s.entries(), (String_Block::Map{{"UNITS", "m"}}));
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "rest");
}

// The reader stops at the end of its input and at an entry length of 1.
TEST(String_Block, damaged_sub_blocks_end_the_read) {
    struct Case {
        const char* name;
        std::string bytes;
        String_Read_Status status;
    };
    // 12 bytes: a length field of 10, eight bytes of text and the end field. The cuts at 6 and 10
    // therefore fall inside the text and just before the end field. A block whose entries are all
    // whole still counts as cut short without its end field. A length counts its own two bytes, so
    // 2 is an empty entry, 0 is the end and 1 is impossible.
    const std::string good = sub_block({std::string("UNITS m\0", 8)});
    const std::vector<Case> cases = {
        {"complete", good, String_Read_Status::complete},
        {"nothing", "", String_Read_Status::cut_short},
        {"half a length field", std::string("\x0A", 1), String_Read_Status::cut_short},
        {"cut inside an entry", good.substr(0, 6), String_Read_Status::cut_short},
        {"no end field", good.substr(0, 10), String_Read_Status::cut_short},
        {"length past the end", std::string("\xFF\xFFUNITS m\0", 10), String_Read_Status::cut_short},
        {"length one", std::string("\x01\x00UNITS", 7), String_Read_Status::bad_length},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        String_Block s;
        EXPECT_EQ(read_status(c.bytes, s), c.status);
    }
}

TEST(String_Block, writes_sorted_with_note_last) {
    String_Block s;
    s.set_keyword("NOTE", "n");
    s.set_keyword("UNITS", "m");
    s.set_keyword("ACQUISITION_DATE", "d");
    // Keywords are case sensitive: note is an ordinary keyword, and only NOTE is moved to the end.
    s.set_keyword("note", "lower");
    s.set_keyword("\xC3\x89TAT", "e");
    // The order is by unsigned byte value: capitals, then small letters, then bytes from 0x80 up.
    // With signed characters the keyword starting with 0xC3 would come first.
    const std::string expected = sub_block({std::string("ACQUISITION_DATE d\0", 19), std::string("UNITS m\0", 8),
                                            std::string("note lower\0", 11), std::string("\xC3\x89TAT e\0", 8),
                                            std::string("NOTE n\0", 7)});
    EXPECT_EQ(written(s), expected);
    EXPECT_EQ(printed(s), "ACQUISITION_DATE:  d\nUNITS:  m\nnote:  lower\n\xC3\x89TAT:  e\nNOTE:  n\n");
}

TEST(String_Block, write_forms_each_entry_with_the_terminator) {
    String_Block s;
    // An empty block still writes its end field, since a reader needs it to know where to stop.
    EXPECT_EQ(written(s), std::string("\0\0", 2));
    EXPECT_EQ(printed(s), "");

    // Read with a tab, written with one blank: length 10, then the eight text bytes.
    s = read_block(sub_block({std::string("UNITS\tm\0", 8)}));
    EXPECT_EQ(written(s), std::string("\x0A\x00UNITS m\0\0\0", 12));

    // Any size but 1 writes both characters.
    for (std::int8_t t : {2, 0, 3, -1}) {
        SCOPED_TRACE(int(t));
        // The length is 11: 2 for itself, 7 for the text and 2 for the terminator. Sizes 0, 3 and
        // -1 give the same bytes as 2, so the size given and the bytes written can differ.
        EXPECT_EQ(written(s, t, '\r', '\n'), std::string("\x0B\x00UNITS m\r\n\0\0", 13));
    }
    EXPECT_EQ(written(s, 1, '\r', '\n'), std::string("\x0A\x00UNITS m\r\0\0", 12));
    EXPECT_EQ(read_block(written(s, 2, '\r', '\n'), 2).entries(), s.entries());
}

TEST(String_Block, set_keyword_stores_the_value_as_given) {
    String_Block s;
    s.set_keyword("UNITS", "m");
    // The blanks stay in memory and in the output. They are trimmed only when the written block is
    // read again.
    s.set_keyword("UNITS", "  feet  ");
    EXPECT_EQ(s.entries(), (String_Block::Map{{"UNITS", "  feet  "}}));
    s.set_keyword("CLIENT", "");
    // Three blanks stand before feet: the separator and the two that belong to the value. An empty
    // value keeps its separator, so the entry is CLIENT, one blank and the terminator.
    EXPECT_EQ(written(s), sub_block({std::string("CLIENT \0", 8), std::string("UNITS   feet  \0", 15)}));
    EXPECT_EQ(read_block(written(s)).get_value("CLIENT"), "");
}

TEST(String_Block, missing_keywords_are_reported_and_change_nothing) {
    String_Block s;
    s.set_keyword("UNITS", "m");
    {
        // Each capture has a scope of its own, so the text it holds comes from the calls beside it
        // alone. The keyword units does not match UNITS, and the block stays as it is.
        Stderr_Capture err;
        s.delete_keyword("units");
        EXPECT_EQ(err.text(), "Class String_Block, Function delete_keyword.\nKeyword units not found in string block.\n");
    }
    {
        Stderr_Capture err;
        EXPECT_EQ(s.get_value("DELAY"), "");
        EXPECT_EQ(err.text(), "Class: String_Block   Function: get_value   Error: Keyword DELAY not found.\n");
    }
    {
        Stderr_Capture err;
        EXPECT_EQ(s.get_value("UNITS"), "m");
        // A deletion that finds its keyword prints nothing, and it leaves the block empty.
        s.delete_keyword("UNITS");
        EXPECT_EQ(err.text(), "");
    }
    EXPECT_TRUE(s.empty());
}

// A block read in the writer's form goes out as the bytes it came in; any other block is formed
// again from its entries. Either way the bytes written are those formed from the entries, in
// keyword order with NOTE last, one blank, the value and the terminator written.
TEST(String_Block, writes_the_bytes_formed_from_its_entries_whatever_form_it_was_read_in) {
    // The expected bytes are built only from what entries() returns, independent of any bytes the
    // block may have kept from reading. This makes the function a reference for both ways of
    // writing.
    auto formed = [](const String_Block& s, std::int8_t t, char first, char second) {
        std::string out;
        std::string note;
        for (const auto& e : s.entries()) {
            std::string text = std::string(e.first) + " " + std::string(e.second) + first;
            if (t != 1) text += second;
            // sub_block adds an end field after each entry. Taking the text size plus the 2 length
            // bytes cuts it off, so that one end field can close the whole.
            const std::string entry = sub_block({text}).substr(0, text.size() + 2);
            (std::string(e.first) == "NOTE" ? note : out) += entry;
        }
        return out + note + std::string("\0\0", 2);
    };
    // A NUL with an explicit length; built from the plain literal the string would be empty and
    // the entries would lose their terminators.
    const std::string z("\0", 1);
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        std::int8_t t;
    };
    // The first case has exactly the form that is written. Many of the others depart from it in
    // one respect, such as order, a repeated keyword, the place of NOTE, the separator, blanks
    // around the value or the terminator, where passing on the bytes read would give a wrong
    // result.
    const Case cases[] = {
        {"writer_form", {"A 1" + z, "B 2" + z, "NOTE n" + z}, 1},
        {"writer_form_empty_value", {"A " + z, "B 2" + z}, 1},
        {"writer_form_empty_keyword", {" v" + z, "B 2" + z}, 1},
        {"unsorted", {"B 2" + z, "A 1" + z}, 1},
        {"repeated_keyword", {"A 1" + z, "A 2" + z}, 1},
        {"note_not_last", {"NOTE n" + z, "A 1" + z}, 1},
        {"two_notes", {"A 1" + z, "NOTE n" + z, "NOTE m" + z}, 1},
        {"note_in_its_place", {"A 1" + z, "NOTE n" + z, "Z 2" + z}, 1},
        {"tab", {"A\t1" + z}, 1},
        {"two_blanks", {"A  1" + z}, 1},
        {"trailing_blank", {"A 1 " + z}, 1},
        {"no_separator", {"A" + z}, 1},
        {"other_terminator", {"A 1\n"}, 1},
        {"terminators_differ", {"A 1" + z, "B 2\n"}, 1},
        {"two_byte_terminator", {"A 1" + z + " ", "B 2" + z + " "}, 2},
        {"two_byte_terminator_other", {"A 1\r\n"}, 2},
        {"terminator_of_three", {"A 1" + z + z + z}, 3},
        {"terminator_none", {"A 1"}, 0},
        {"blank_in_terminator", {"A" + z + " "}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const String_Block s = read_block(sub_block(c.entries), c.t);
        for (std::int8_t t : {std::int8_t(1), std::int8_t(2)}) {
            // Each block is written with terminators it was not read with as well as its own, so
            // bytes kept from reading may be reused only when size and characters match. The pairs
            // need the explicit length 2 below because one of them starts with NUL.
            for (const char* term : {"\0 ", "\n ", "\r\n"}) {
                SCOPED_TRACE(int(t));
                SCOPED_TRACE(::testing::PrintToString(std::string(term, 2)));
                EXPECT_EQ(written(s, t, term[0], term[1]), formed(s, t, term[0], term[1]));
                // The size must be exact without writing. It depends on the terminator size but
                // not on the characters, so only t is passed.
                EXPECT_EQ(s.encoded_size(t), formed(s, t, term[0], term[1]).size());
            }
        }
        // An edit keeps the bytes formed from the entries.
        String_Block edited = s;
        // No case uses the keyword M, so adding and deleting it brings back the same entries,
        // while the block has been through two edits.
        edited.set_keyword("M", "x");
        EXPECT_EQ(written(edited), formed(edited, 1, '\0', ' '));
        edited.delete_keyword("M");
        EXPECT_EQ(edited.entries(), s.entries());
        EXPECT_EQ(written(edited, 2, '\r', '\n'), formed(edited, 2, '\r', '\n'));
    }
}

TEST(String_Store, blocks_of_every_size_keep_their_entries_after_the_store_is_gone) {
    // Sizes around the first chunk, the chunks after it and the limit for a buffer of its own.
    std::vector<String_Block> blocks;
    std::vector<std::string> values;
    {
        // The store lives only in this inner scope. The blocks are checked after it is destroyed,
        // so they must keep the memory they use alive themselves.
        String_Store store;
        for (std::size_t size : {1, 7, 100, 8000, 16000, 17000, 40000, 65000, 3, 65000, 65000, 65000, 65000, 5}) {
            // Each block gets a letter of its own, so a value that overlaps or points into the
            // memory of another block would be noticed.
            const std::string value(size, static_cast<char>('a' + blocks.size() % 26));
            // This buffer ends with each pass of the loop, so a block may not go on pointing into
            // it after read.
            const std::string bytes = sub_block({"K " + value + std::string("\0", 1)});
            String_Block s;
            std::size_t used = 0;
            ASSERT_EQ(s.read(bytes.data(), bytes.size(), 1, used, &store), String_Read_Status::complete);
            // used tells the caller how many bytes the sub-block took, end field included; here
            // that is the whole buffer.
            EXPECT_EQ(used, bytes.size());
            blocks.push_back(s);   // a copy shares the buffer
            values.push_back(value);
        }
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        std::size_t length = 0;
        // find gives a pointer and a length. The text is compared by that length, not as a string
        // that ends at a NUL.
        const char* value = blocks[i].find("K", length);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(std::string(value, length), values[i]);
        // An edit of a copy leaves the block it was copied from as it was.
        String_Block edited = blocks[i];
        edited.set_keyword("K", "changed");
        EXPECT_EQ(std::string(blocks[i].find("K", length), length), values[i]);
    }
}

// A block of many keywords keeps its edits aside and puts them in when it is next listed: what
// every reader sees is what the edits, made one by one, give. A copy keeps its own edits.
TEST(String_Block, edits_of_a_block_of_many_keywords_read_as_made_one_by_one) {
    // The model receives the same edits one at a time and serves as the expected result.
    String_Block::Map model;
    String_Block s;
    std::vector<String_Block::Entry> start;
    std::vector<std::string> keys;
    // Even numbers only, so that KEY100001 is new and falls between two existing keys. All have
    // six digits, which makes the text order the same as the number order.
    for (int i = 0; i < 1000; ++i) keys.push_back("KEY" + std::to_string(100000 + 2 * i));
    for (const std::string& k : keys) model[k] = "v" + k;
    std::vector<String_Block::Entry> entries;
    for (const auto& kv : model) entries.emplace_back(String_Block::Text(kv.first), String_Block::Text(kv.second));
    // Fills the block in one call, from entries listed in keyword order, so that it is already
    // large when the edits begin.
    s.assign_entries(entries.data(), entries.size());
    struct Edit {
        bool set;
        std::string key, value;
    };
    // The order matters: KEY100002 is deleted and then set again, and KEY100001 is added and then
    // deleted, so a later edit must replace an earlier one for the same key. The rest touch both
    // ends of the list, NOTE, the last original key and an empty value.
    const std::vector<Edit> edits = {
        {true, "KEY100000", "first replaced"}, {true, "KEY100001", "new between"}, {false, "KEY100002", ""},
        {true, "KEY100002", "set again after its deletion"}, {false, "KEY100001", ""},
        {true, "AAA", "before every other"}, {true, "ZZZ", "after every other"}, {true, "NOTE", "a note, written last"},
        {false, "KEY101998", ""}, {true, "KEY100500", ""},
    };
    for (const Edit& e : edits) {
        if (e.set) {
            s.set_keyword(e.key, e.value);
            model[e.key] = e.value;
        } else {
            s.delete_keyword(e.key);
            model.erase(e.key);
        }
        // Lookups see each edit at once.
        EXPECT_EQ(s.has(e.key), model.count(e.key) == 1) << e.key;
    }
    // Copied before anything has listed the block, so edits still set aside must go along with the
    // copy. The next edit belongs to the original alone, and the copy must keep the old value of
    // KEY100004.
    const String_Block copy = s;
    s.set_keyword("KEY100004", "only in the original");
    model["KEY100004"] = "only in the original";
    // A lookup ahead of entries(), so it has to find the value while the edits may still be apart
    // from the list.
    EXPECT_EQ(s.get_value("KEY100002"), "set again after its deletion");
    EXPECT_EQ(s.entries(), model);
    EXPECT_EQ(copy.get_value("KEY100004"), "vKEY100004");
    {
        Stderr_Capture err;
        // This key was added and removed by the edits, so a second deletion must report it as
        // missing like one that never existed.
        s.delete_keyword("KEY100001");
        EXPECT_EQ(err.text(), "Class String_Block, Function delete_keyword.\nKeyword KEY100001 not found in string block.\n");
    }
    // Written as a block made from the final entries at once.
    String_Block direct;
    // Built again from the final model, this block has no edits behind it. Equal bytes, print and
    // size show that the history of a block leaves no trace in its output.
    entries.clear();
    for (const auto& kv : model) entries.emplace_back(String_Block::Text(kv.first), String_Block::Text(kv.second));
    direct.assign_entries(entries.data(), entries.size());
    EXPECT_EQ(written(s), written(direct));
    EXPECT_EQ(printed(s), printed(direct));
    EXPECT_EQ(s.encoded_size(1), written(direct).size());
}
