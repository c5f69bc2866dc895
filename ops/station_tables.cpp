/*
 * Reads station tables from a stream, line by line, into maps keyed by station or by file name.
 * read_lines does what both tables share: it splits each line into words, skips the empty ones and
 * a header, checks the number of words and hands them to the table's own lambda. The first bad
 * line ends the reading with an exception naming the table and the line, so a caller never gets a
 * partly filled table.
 */
#include "ops/station_tables.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "ops/text_lines.h"

namespace {

// Without the cast, bytes from 0x80 up would be negative where char is signed and count as blanks,
// cutting accented names apart.
bool is_blank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// The words of a line without its comment: separated by blanks, or by commas (blanks around
// them dropped, so "7, 1.0" is two words and an empty field is a word of its own).
std::vector<std::string> line_words(std::string_view line) {
    const std::size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    line = trim(line);
    std::vector<std::string> words;
    if (line.empty()) return words;
    // One comma anywhere makes commas the only separators of the line: "my shot.dat, 12" gives "my
    // shot.dat" and "12", and "7,,1.0" gives three words, the middle one empty.
    if (line.find(',') != std::string_view::npos) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = line.find(',', start);
            words.emplace_back(trim(line.substr(start, comma == std::string_view::npos ? comma : comma - start)));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        return words;
    }
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) ++i;
        std::size_t end = i;
        while (end < line.size() && !is_blank(line[end])) ++end;
        if (end > i) words.emplace_back(line.substr(i, end - i));
        i = end;
    }
    return words;
}

[[noreturn]] void refuse(const std::string& name, std::size_t line, const std::string& what) {
    throw std::invalid_argument("The table " + name + ", line " + std::to_string(line) + ": " + what);
}

// Calls take(words, line) for every line that holds words, after the header.
template <typename Take>
void read_lines(std::istream& in, const std::string& name, std::size_t columns, const char* shape, Take take) {
    std::string text;
    std::size_t line = 0;
    bool first = true;
    for (Line_Read got; (got = read_text_line(in, text, line == 0)) != Line_Read::end;) {
        ++line;
        if (got == Line_Read::too_long)
            refuse(name, line, "the line is longer than " + std::to_string(longest_text_line) + " bytes.");
        // Tested before the split, since is_blank would take a NUL for a separator.
        if (text.find('\0') != std::string::npos) refuse(name, line, "the line holds a NUL byte.");
        const std::vector<std::string> words = line_words(text);
        if (words.empty()) continue;
        // Only the first line holding words can be a header, and only if neither end word is a
        // station number. "7 1.5 2 3.25" is data by its first word, "shot.dat 12" by its last.
        // Comment lines above the header do not use up the chance.
        const bool header = first && !station_number(words.back()) && !station_number(words.front());
        first = false;
        if (header) continue;
        if (words.size() != columns)
            refuse(name, line, "expected " + std::string(shape) + ", found " + std::to_string(words.size()) +
                                   (words.size() == 1 ? " word." : " words."));
        // The word count has been checked here, so the lambdas index their words without testing
        // the size.
        take(words, line);
    }
    if (in.bad()) throw std::invalid_argument("Cannot read the table " + name + ".");
}

}  // namespace

std::string_view file_name_part(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Reads an optional sign, digits, then a point followed by zeros only: "-12.00" gives -12 and
// "12." gives 12, while "12.5", "." and an empty text give nothing.
std::optional<long long> station_number(std::string_view text) {
    text = trim(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t digits = i;
    long long n = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Checked before the multiplication, so that n * 10 plus a digit cannot overflow a long
        // long.
        if (n > 99999999999999999LL) return std::nullopt;
        n = n * 10 + (text[i++] - '0');
    }
    if (i == digits) return std::nullopt;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] == '0') ++i;
    }
    if (i != text.size()) return std::nullopt;
    return negative ? -n : n;
}

Station_Table read_station_table(std::istream& in, const std::string& name) {
    Station_Table table;
    read_lines(in, name, 4, "station, x, y and z", [&](const std::vector<std::string>& w, std::size_t line) {
        const std::optional<long long> station = station_number(w[0]);
        if (!station) refuse(name, line, "the station \"" + echoed(w[0]) + "\" is not a whole number.");
        for (std::size_t k = 1; k < 4; ++k)
            if (!is_decimal_number(w[k]))
                refuse(name, line, "the coordinate \"" + echoed(w[k]) + "\" is not a number.");
        // The coordinates stay as the words of the table, checked but not converted, so their
        // digits are kept exactly. The line number is stored for the message about a repeated
        // station.
        Station_Position position{w[1], w[2], w[3], line};
        // emplace leaves an existing entry alone, so on a repeat `at` is the earlier row and gives
        // its line.
        const auto [at, added] = table.emplace(*station, std::move(position));
        if (!added)
            refuse(name, line, "station " + std::to_string(*station) + " is given again (first on line " +
                                   std::to_string(at->second.line) + ").");
    });
    return table;
}

Shot_Station_Table read_shot_station_table(std::istream& in, const std::string& name) {
    Shot_Station_Table table;
    std::map<std::string, std::size_t> lines;
    read_lines(in, name, 2, "a file and its station", [&](const std::vector<std::string>& w, std::size_t line) {
        const std::optional<long long> station = station_number(w[1]);
        if (!station) refuse(name, line, "the station \"" + echoed(w[1]) + "\" is not a whole number.");
        // Folders are dropped from the key, so "a/1.dat" and "b/1.dat" count as the same file and
        // the second is refused.
        const std::string file(file_name_part(w[0]));
        const auto [at, added] = lines.emplace(file, line);
        if (!added)
            refuse(name, line, "the file " + echoed(file) + " is given again (first on line " + std::to_string(at->second) + ").");
        table[file] = *station;
    });
    return table;
}
