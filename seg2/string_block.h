#ifndef QUARRIX_SEG2_STRING_BLOCK_H
#define QUARRIX_SEG2_STRING_BLOCK_H

#include <cstdint>
#include <istream>
#include <map>
#include <ostream>
#include <string>

class Byte_Reader;
class Byte_Writer;

// Removes the leading ("f"), trailing ("e") or both ("b") runs of blank bytes: 0x00-0x20 and
// 0x7F. Bytes from 0x80 up are characters (UTF-8, Latin-1) and are kept. Any other mode
// returns the text unchanged.
std::string trim_blanks(const std::string& text, const std::string& mode);

// How a string sub-block read ended.
enum class String_Read_Status {
    complete,       // the end field (an entry length of 0) was read
    cut_short,      // the input ended before the end field or inside an entry
    bad_length      // an entry length of 1, shorter than its own length field
};

// The keyword strings of a file descriptor block or a trace descriptor block.
//
// On disk: entries of  | 2 bytes length L (this field included) | L-2 bytes text |, then a
// 2-byte end field of 0. The text is keyword, blank, value, terminator; on reading a tab
// also separates keyword and value and the last t bytes are dropped as the terminator.
class String_Block {
public:
    using Map = std::map<std::string, std::string>;

    std::istream& read(std::istream& in, std::int8_t terminator_size);
    String_Read_Status read(Byte_Reader& in, std::int8_t terminator_size);
    // From bytes already in memory; `used` becomes the bytes the sub-block took (end field
    // included) when it is complete.
    String_Read_Status read(const char* bytes, std::size_t size, std::int8_t terminator_size, std::size_t& used);

    std::ostream& write(std::ostream& out, std::int8_t terminator_size, char first_terminator,
                        char second_terminator) const;
    void write(Byte_Writer& out, std::int8_t terminator_size, char first_terminator,
               char second_terminator) const;

    std::ostream& print(std::ostream& out) const;

    void set_keyword(const std::string& keyword, const std::string& value);
    void delete_keyword(const std::string& keyword);
    std::string get_value(const std::string& keyword) const;

    // What the sub-block takes when written with a terminator of this size, without any limit
    // applied: all its bytes (end field included) and the length of its longest entry.
    struct Encoded_Size {
        std::uint64_t total = 2;
        std::uint64_t longest = 0;
        const std::string* longest_keyword = nullptr;
    };
    Encoded_Size measure(std::int8_t terminator_size) const;
    std::uint64_t encoded_size(std::int8_t terminator_size) const { return measure(terminator_size).total; }

    const Map& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    bool has(const std::string& keyword) const { return entries_.count(keyword) != 0; }

private:
    void add_entry(const char* text, std::size_t length, std::int8_t terminator_size);

    Map entries_;
};

#endif
