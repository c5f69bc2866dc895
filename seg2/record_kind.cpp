#include "seg2/record_kind.h"

#include <cstdint>
#include <cstring>

#include "seg2/byte_reader.h"

namespace {

bool begins_with(const unsigned char* b, std::size_t n, const char* magic, std::size_t m) {
    return n >= m && std::memcmp(b, magic, m) == 0;
}

// A SEG-Y file: a textual header of 40 cards beginning "C" (EBCDIC 0xC3 or ASCII), then the
// binary header, whose data sample format code (bytes 3225-3226) is one of the codes SEG-Y
// defines, in either byte order.
bool is_segy(const unsigned char* b, std::size_t n) {
    if (n < 3600 || (b[0] != 0xC3 && b[0] != 'C')) return false;
    const unsigned big = static_cast<unsigned>(b[3224] << 8 | b[3225]);
    const unsigned little = static_cast<unsigned>(b[3225] << 8 | b[3224]);
    auto known = [](unsigned code) { return code >= 1 && code <= 16; };
    return known(big) || known(little);
}

// Text: printable ASCII, tabs, line ends and the bytes of UTF-8 or Latin-1 letters, nothing else.
bool is_text(const unsigned char* b, std::size_t n) {
    if (n == 0) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = b[i];
        if (c >= 0x20 && c != 0x7F) continue;
        if (c == '\t' || c == '\n' || c == '\r' || c == '\f') continue;
        return false;
    }
    return true;
}

}  // namespace

std::string looks_of(Byte_Reader& in) {
    if (in.size() == 0) return "it is empty.";
    unsigned char b[3600];
    in.seek(0);
    const std::size_t n = in.read_some(b, sizeof b);
    if (n >= 2 && ((b[0] == 0x55 && b[1] == 0x3A) || (b[0] == 0x3A && b[1] == 0x55))) return "";
    const char* kind = nullptr;
    if (is_segy(b, n)) kind = "a SEG-Y file";
    else if (begins_with(b, n, "\x89PNG\r\n\x1a\n", 8)) kind = "a PNG picture";
    else if (begins_with(b, n, "%PDF-", 5)) kind = "a PDF document";
    else if (begins_with(b, n, "PK\x03\x04", 4) || begins_with(b, n, "PK\x05\x06", 4)) kind = "a ZIP archive";
    else if (is_text(b, n < 512 ? n : 512)) kind = "a text file";
    return kind ? std::string("it looks like ") + kind + "." : "";
}

std::string not_seg2_line(const std::string& file, const std::string& looks) {
    return file + " is not a SEG-2 record: " + looks;
}
