// Keyword edit scripts, read from standard input as white-space-separated tokens:
//   f KEYWORD value to the end of the line        (set, file descriptor block)
//   t FIRST LAST KEYWORD value to the end of line  (set, traces FIRST..LAST, one-based)
//   f KEYWORD / t FIRST LAST KEYWORD               (delete; line ends play no part)
// Any other token is skipped, so a heading line may stand anywhere. Trace numbers are read as
// stream extraction reads an unsigned number (optional '+', digits up to the first non-digit),
// but a minus sign or a value beyond 32 bits refuses the script.
#include "cli/keyword_script.h"

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <streambuf>

#include "ops/trace_range.h"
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

    enum class Number { read, end_of_input, refused };

    // An unsigned 32-bit number as stream extraction reads one, except that a minus sign is
    // refused: white space, an optional '+', one or more decimal digits. The first byte after
    // the digits stays unread. `text` holds what was read (on refusal, the rest of the word too).
    Number number(std::uint32_t& value, std::string& text) {
        text.clear();
        int c = next();
        while (c != EOF && is_white(c)) {
            if (c == '\n') ++line_;
            c = next();
        }
        if (c == EOF) return Number::end_of_input;
        if (c == '+') {
            text.push_back('+');
            c = next();
        }
        std::uint64_t v = 0;
        bool digits = false;
        while (c != EOF && c >= '0' && c <= '9') {
            digits = true;
            text.push_back(static_cast<char>(c));
            if (v <= UINT32_MAX) v = v * 10 + static_cast<unsigned>(c - '0');
            c = next();
        }
        if (digits && v <= UINT32_MAX) {
            if (c != EOF) in_.sungetc();
            value = static_cast<std::uint32_t>(v);
            return Number::read;
        }
        // Refused: the rest of the word goes into the message; the script is not read further.
        while (c != EOF && !is_white(c)) {
            text.push_back(static_cast<char>(c));
            c = next();
        }
        return Number::refused;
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

// The first and the last trace number of a "t" edit.
void read_trace_numbers(Script_Reader& reader, Keyword_Edit& edit) {
    std::string first;
    std::string last;
    Script_Reader::Number got = reader.number(edit.first, first);
    if (got == Script_Reader::Number::read) got = reader.number(edit.last, last);
    else if (!reader.token(last)) last.clear();  // only for the message: the script is refused
    if (got == Script_Reader::Number::read) return;
    if (got == Script_Reader::Number::end_of_input)
        refuse(edit.line, "the \"t\" edit is cut short by the end of input.");
    if (last.empty())
        refuse(edit.line, "the \"t\" edit has the trace number " + first +
                              ", which is not an unsigned decimal number.");
    refuse(edit.line, "the \"t\" edit has trace numbers " + first + " and " + last +
                          ", which are not both unsigned decimal numbers.");
}

// With a trace count, reading stops after the first "t" edit whose range the record refuses:
// that edit is the last one returned, and the rest of the script is left unread.
std::vector<Keyword_Edit> read_script(std::istream& in, bool with_values, std::optional<std::size_t> trace_count) {
    Script_Reader reader(in);
    std::vector<Keyword_Edit> edits;
    std::string token;
    while (reader.token(token)) {
        if (token != "f" && token != "t") continue;
        Keyword_Edit edit;
        edit.traces = token == "t";
        edit.line = reader.token_line();
        if (edit.traces) read_trace_numbers(reader, edit);
        if (!reader.token(edit.keyword))
            refuse(edit.line, "the \"" + token + "\" edit is cut short by the end of input.");
        if (with_values) edit.value = trim_blanks(reader.rest_of_line(), "b");
        const bool refused_range =
            edit.traces && trace_count && !valid_trace_range(edit.first - 1u, edit.last - 1u, *trace_count);
        edits.push_back(std::move(edit));
        if (refused_range) break;
    }
    return edits;
}

}  // namespace

std::vector<Keyword_Edit> read_set_script(std::istream& in) { return read_script(in, true, std::nullopt); }

std::vector<Keyword_Edit> read_set_script(std::istream& in, std::size_t trace_count) {
    return read_script(in, true, trace_count);
}

std::vector<Keyword_Edit> read_delete_script(std::istream& in) { return read_script(in, false, std::nullopt); }

std::vector<Keyword_Edit> read_delete_script(std::istream& in, std::size_t trace_count) {
    return read_script(in, false, trace_count);
}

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
