#include "seg2/string_block.h"

#include <cstring>
#include <tuple>
#include <vector>

#include "seg2/byte_reader.h"
#include "seg2/byte_writer.h"
#include "seg2/notices.h"

namespace {

bool is_blank(unsigned char c) { return c <= 0x20 || c == 0x7F; }

std::string terminator_text(std::int8_t size, char first, char second) {
    std::string t(1, first);
    if (size != 1) t.push_back(second);
    return t;
}

const std::string note_keyword = "NOTE";

}  // namespace

std::string trim_blanks(const std::string& text, const std::string& mode) {
    const bool front = mode == "f" || mode == "b";
    const bool back = mode == "e" || mode == "b";
    std::size_t begin = 0;
    std::size_t end = text.size();
    if (front)
        while (begin < end && is_blank(static_cast<unsigned char>(text[begin]))) ++begin;
    if (back)
        while (end > begin && is_blank(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

void String_Block::add_entry(const char* text, std::size_t length, std::int8_t terminator_size) {
    // The keyword ends at the first tab or blank. Without either, the whole text less its
    // terminator is the keyword and the value is empty.
    std::size_t k = length;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == '\t' || text[i] == ' ') {
            k = i;
            break;
        }
    }
    // The last t bytes are the terminator, whatever they hold; a negative size drops none.
    const std::size_t dropped =
        terminator_size > 0 ? std::min<std::size_t>(static_cast<std::size_t>(terminator_size), length) : 0;
    const std::size_t text_end = length - dropped;
    const std::size_t keyword_length = k == length ? text_end : k;
    // The value, trimmed at both ends, as a range of the text.
    std::size_t begin = k + 1;
    std::size_t end = text_end;
    if (k == length || begin > end) begin = end = 0;
    while (begin < end && is_blank(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && is_blank(static_cast<unsigned char>(text[end - 1]))) --end;
    // Files mostly hold their keywords in order, so the end is the usual place; the first
    // occurrence of a keyword wins.
    entries_.emplace_hint(entries_.end(), std::piecewise_construct, std::forward_as_tuple(text, keyword_length),
                          std::forward_as_tuple(text + begin, end - begin));
}

String_Read_Status String_Block::read(Byte_Reader& in, std::int8_t terminator_size) {
    entries_.clear();
    std::vector<char> text;
    for (;;) {
        unsigned char field[2];
        if (in.read_some(field, 2) != 2) return String_Read_Status::cut_short;
        const std::uint16_t length = le16(field);
        if (length == 0) return String_Read_Status::complete;  // the end field
        if (length < 2) return String_Read_Status::bad_length;
        const std::size_t n = length - 2u;
        if (n > in.remaining()) return String_Read_Status::cut_short;
        text.resize(n);
        if (in.read_some(text.data(), n) != n) return String_Read_Status::cut_short;
        add_entry(text.data(), n, terminator_size);
    }
}

String_Read_Status String_Block::read(const char* bytes, std::size_t size, std::int8_t terminator_size,
                                      std::size_t& used) {
    entries_.clear();
    std::size_t at = 0;
    for (;;) {
        if (size - at < 2) return String_Read_Status::cut_short;
        const std::uint16_t length = le16(reinterpret_cast<const unsigned char*>(bytes + at));
        at += 2;
        if (length == 0) {  // the end field
            used = at;
            return String_Read_Status::complete;
        }
        if (length < 2) return String_Read_Status::bad_length;
        const std::size_t n = length - 2u;
        if (n > size - at) return String_Read_Status::cut_short;
        add_entry(bytes + at, n, terminator_size);
        at += n;
    }
}

std::istream& String_Block::read(std::istream& in, std::int8_t terminator_size) {
    // From the stream's position on; an entry is at most 65533 bytes, so no length from the
    // stream can ask for more than that. The stream is left just after the end field.
    entries_.clear();
    std::vector<char> text;
    for (;;) {
        unsigned char field[2];
        in.read(reinterpret_cast<char*>(field), 2);
        if (in.gcount() != 2) break;
        const std::uint16_t length = le16(field);
        if (length < 2) break;
        text.resize(length - 2u);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        if (static_cast<std::size_t>(in.gcount()) != text.size()) break;
        add_entry(text.data(), text.size(), terminator_size);
    }
    return in;
}

void String_Block::write(Byte_Writer& out, std::int8_t terminator_size, char first_terminator,
                         char second_terminator) const {
    const std::string terminator = terminator_text(terminator_size, first_terminator, second_terminator);
    // The whole sub-block is put together first and goes out in one write.
    thread_local std::string bytes;
    bytes.clear();
    auto add_entry_bytes = [&](const std::string& keyword, const std::string& value) {
        const std::size_t length = 2 + keyword.size() + 1 + value.size() + terminator.size();
        bytes.push_back(static_cast<char>(length & 0xFF));
        bytes.push_back(static_cast<char>((length >> 8) & 0xFF));
        bytes += keyword;
        bytes.push_back(' ');
        bytes += value;
        bytes += terminator;
    };
    const auto note = entries_.find(note_keyword);
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it != note) add_entry_bytes(it->first, it->second);
    if (note != entries_.end()) add_entry_bytes(note->first, note->second);
    bytes.push_back('\0');
    bytes.push_back('\0');  // the end field
    out.write(bytes.data(), bytes.size());
}

std::ostream& String_Block::write(std::ostream& out, std::int8_t terminator_size, char first_terminator,
                                  char second_terminator) const {
    Byte_Writer writer(out);
    write(writer, terminator_size, first_terminator, second_terminator);
    writer.flush();
    return out;
}

std::ostream& String_Block::print(std::ostream& out) const {
    for (const auto& [keyword, value] : entries_)
        if (keyword != note_keyword) out << keyword << ":  " << value << '\n';
    const auto note = entries_.find(note_keyword);
    if (note != entries_.end()) out << note->first << ":  " << note->second << '\n';
    return out;
}

void String_Block::set_keyword(const std::string& keyword, const std::string& value) {
    entries_[keyword] = value;
}

void String_Block::delete_keyword(const std::string& keyword) {
    if (entries_.erase(keyword) == 0) {
        notices() << "Class String_Block, Function delete_keyword.\n"
                  << "Keyword " << keyword << " not found in string block.\n";
    }
}

std::string String_Block::get_value(const std::string& keyword) const {
    const auto it = entries_.find(keyword);
    if (it != entries_.end()) return it->second;
    notices() << "Class: String_Block   Function: get_value   Error: Keyword " << keyword << " not found.\n";
    return std::string();
}

String_Block::Encoded_Size String_Block::measure(std::int8_t terminator_size) const {
    const std::uint64_t terminator = terminator_size == 1 ? 1 : 2;
    Encoded_Size size;
    for (const auto& [keyword, value] : entries_) {
        const std::uint64_t length = 2 + keyword.size() + 1 + value.size() + terminator;
        size.total += length;
        if (length > size.longest) {
            size.longest = length;
            size.longest_keyword = &keyword;
        }
    }
    return size;
}
