// Keyword edit scripts, read from standard input as white-space-separated tokens:
//   f KEYWORD value to the end of the line        (set, file descriptor block)
//   t FIRST LAST KEYWORD value to the end of line  (set, traces FIRST..LAST, one-based)
//   f KEYWORD / t FIRST LAST KEYWORD               (delete; line ends play no part)
// Any other token is skipped, so a heading line may stand anywhere.
#include "cli/keyword_script.h"

#include <cstdio>
#include <stdexcept>
#include <streambuf>

#include "seg2/seg2record.h"
#include "seg2/string_block.h"

namespace {

bool is_white(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Tokens as stream extraction reads them, with the line on which each starts.
class Script_Reader {
public:
    explicit Script_Reader(std::istream& in) : in_(*in.rdbuf()) {}

    bool token(std::string& text) {
        text.clear();
        int c = next();
        while (c != EOF && is_white(c)) {
            if (c == '\n') ++line_;
            c = next();
        }
        if (c == EOF) return false;
        token_line_ = line_;
        while (c != EOF && !is_white(c)) {
            text.push_back(static_cast<char>(c));
            c = next();
        }
        // The white space that ends a token stays unread, as with stream extraction.
        if (c != EOF) in_.sungetc();
        return true;
    }

    // The rest of the current line; the newline is consumed and not kept.
    std::string rest_of_line() {
        std::string text;
        int c = next();
        while (c != EOF && c != '\n') {
            text.push_back(static_cast<char>(c));
            c = next();
        }
        if (c == '\n') ++line_;
        return text;
    }

    std::size_t token_line() const { return token_line_; }

private:
    int next() {
        const std::streambuf::int_type c = in_.sbumpc();
        return std::streambuf::traits_type::eq_int_type(c, std::streambuf::traits_type::eof())
                   ? EOF
                   : static_cast<unsigned char>(std::streambuf::traits_type::to_char_type(c));
    }

    std::streambuf& in_;
    std::size_t line_ = 1;
    std::size_t token_line_ = 1;
};

[[noreturn]] void refuse(std::size_t line, const std::string& what) {
    throw std::invalid_argument("Keyword script, line " + std::to_string(line) + ": " + what +
                                " No edit was applied.");
}

bool unsigned_number(const std::string& text, std::uint32_t& value) {
    if (text.empty() || text.size() > 10) return false;
    std::uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > UINT32_MAX) return false;
    value = static_cast<std::uint32_t>(v);
    return true;
}

std::vector<Keyword_Edit> read_script(std::istream& in, bool with_values) {
    Script_Reader reader(in);
    std::vector<Keyword_Edit> edits;
    std::string token;
    while (reader.token(token)) {
        if (token != "f" && token != "t") continue;
        Keyword_Edit edit;
        edit.traces = token == "t";
        edit.line = reader.token_line();
        const std::string kind = "the \"" + token + "\" edit";
        if (edit.traces) {
            std::string first;
            std::string last;
            if (!reader.token(first) || !reader.token(last))
                refuse(edit.line, kind + " is cut short by the end of input.");
            if (!unsigned_number(first, edit.first) || !unsigned_number(last, edit.last))
                refuse(edit.line, kind + " has trace numbers " + first + " and " + last +
                                      ", which are not both unsigned decimal numbers.");
        }
        if (!reader.token(edit.keyword)) refuse(edit.line, kind + " is cut short by the end of input.");
        if (with_values) edit.value = trim_blanks(reader.rest_of_line(), "b");
        edits.push_back(std::move(edit));
    }
    return edits;
}

}  // namespace

std::vector<Keyword_Edit> read_set_script(std::istream& in) { return read_script(in, true); }

std::vector<Keyword_Edit> read_delete_script(std::istream& in) { return read_script(in, false); }

void apply_set_script(seg2record& record, const std::vector<Keyword_Edit>& edits) {
    for (const Keyword_Edit& edit : edits) {
        if (edit.traces) record.set_keyword(edit.first - 1u, edit.last - 1u, edit.keyword, edit.value);
        else record.set_keyword(edit.keyword, edit.value);
    }
}

void apply_delete_script(seg2record& record, const std::vector<Keyword_Edit>& edits) {
    for (const Keyword_Edit& edit : edits) {
        if (edit.traces) record.delete_keyword(edit.first - 1u, edit.last - 1u, edit.keyword);
        else record.delete_keyword(edit.keyword);
    }
}
