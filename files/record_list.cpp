/*
 * Turns a list of paths, or a folder, into Listed_Record entries for a command to open. Both
 * readers settle everything through stat() and the first bytes before they hand back a vector, and
 * throw std::invalid_argument when the input cannot be used. A list keeps its own order and line
 * numbers, while a folder is sorted with natural_less and numbered afresh. The list reader works
 * in two passes: it first parses the lines one at a time, then compares the FIFOs among the parsed
 * records by device and inode.
 */
#include "files/record_list.h"

#include <dirent.h>

#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "files/seg2_output_guard.h"

namespace {

#ifdef PATH_MAX
constexpr std::size_t longest_path = PATH_MAX;
#else
constexpr std::size_t longest_path = 4096;
#endif

// NUL is not a blank, and neither are bytes from 0x80 up, so UTF-8 names keep all their bytes.
bool is_blank(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 0x01 && u <= 0x20) || u == 0x7F;
}

std::string trimmed(const std::string& line) {
    std::size_t begin = 0, end = line.size();
    while (begin < end && is_blank(line[begin])) ++begin;
    while (end > begin && is_blank(line[end - 1])) --end;
    return line.substr(begin, end - begin);
}

std::string line_of(std::size_t line, const std::string& list_name) {
    return "Line " + std::to_string(line) + " of " + list_description(list_name);
}

// Reads one line (without its LF) into `line`, keeping at most longest_path + 1 bytes; false at
// the end of the input with nothing read. `too_long` tells that the line went past the limit
// (the rest of it is not read).
bool next_line(std::streambuf& in, std::string& line, bool& too_long) {
    // The last line needs no LF: "a\nb" gives "a", then "b", then false. An empty line returns
    // true with `line` empty, so that the caller can still count it.
    line.clear();
    too_long = false;
    bool any = false;
    for (;;) {
        const int c = in.sbumpc();
        if (c == std::char_traits<char>::eof()) return any;
        any = true;
        if (c == '\n') return true;
        line.push_back(static_cast<char>(c));
        if (line.size() > longest_path + 1) {  // room for a CR after a path of PATH_MAX bytes
            too_long = true;
            return true;
        }
    }
}

}  // namespace

// A path that stat() cannot reach gives false, the same answer as for a file.
bool names_a_folder(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A strict order, as std::sort requires: equal names give false both ways. "Rec_2" comes before
// "Rec_10" because "2" has fewer digits than "10", and "a1" before "a01" because the values tie
// and the shorter spelling wins.
bool natural_less(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            // Two runs of digits: by value (leading zeros aside), then the shorter spelling first.
            std::size_t ei = i, ej = j;
            while (ei < a.size() && digit(a[ei])) ++ei;
            while (ej < b.size() && digit(b[ej])) ++ej;
            // The last digit of a run is kept even when it is zero, so "000" is compared as "0".
            std::size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            // The digits are compared as text, so a run too long for any integer type cannot
            // overflow. Without leading zeros, more digits mean a larger value.
            const std::string_view va(a.data() + si, ei - si), vb(b.data() + sj, ej - sj);
            if (va.size() != vb.size()) return va.size() < vb.size();
            if (va != vb) return va < vb;
            if (ei - i != ej - j) return ei - i < ej - j;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // At least one name is used up here, so a name that is a prefix of the other comes first.
    return a.size() - i < b.size() - j;
}

std::vector<Listed_Record> read_record_folder(const std::string& folder, std::size_t& skipped) {
    skipped = 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) throw std::invalid_argument("Cannot read the folder " + folder + ": " + std::strerror(errno));
    std::vector<std::string> names;
    // Each name is copied out, since the next readdir() may overwrite the entry. The entries come
    // in no set order, hence the sort below.
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), natural_less);
    std::vector<Listed_Record> records;
    const std::string prefix = !folder.empty() && folder.back() == '/' ? folder : folder + "/";
    for (const std::string& name : names) {
        const std::string path = prefix + name;
        struct stat info;
        // The order of the tests matters: only a regular file reaches holds_seg2_record, so a FIFO
        // in the folder is never handed to it. A dangling link fails stat() and is counted as
        // skipped.
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !holds_seg2_record(path)) {
            ++skipped;
            continue;
        }
        Listed_Record record;
        record.path = record.as_given = path;
        // The position among the records kept, from 1; skipped entries take no number.
        record.line = records.size() + 1;
        records.push_back(std::move(record));
    }
    return records;
}

std::string list_description(const std::string& list_name) {
    return list_name == standard_input_list ? std::string("the list on standard input") : "the list " + list_name;
}

std::vector<Listed_Record> read_record_list(std::istream& in, const std::string& list_name) {
    std::vector<Listed_Record> records;
    const bool from_file = list_name != standard_input_list;
    // Empty for a list named without a folder, such as day.list; its relative paths then stay as
    // written.
    const std::filesystem::path folder = from_file ? std::filesystem::path(list_name).parent_path() : "";
    std::streambuf* buffer = in.rdbuf();
    std::string line;
    bool too_long = false;
    for (std::size_t number = 1; buffer && next_line(*buffer, line, too_long); ++number) {
        // The CR goes before the length is measured. In a line cut at the limit, the last byte
        // kept is not the line's end, so it stays.
        if (!line.empty() && line.back() == '\r' && !too_long) line.pop_back();
        if (too_long || line.size() > longest_path)
            throw std::invalid_argument(line_of(number, list_name) + " is longer than " + std::to_string(longest_path) +
                                        " bytes, the longest path the system takes.");
        // Tested before comments are skipped, so a NUL is refused in a comment line too.
        if (line.find('\0') != std::string::npos)
            throw std::invalid_argument(line_of(number, list_name) + " holds a NUL byte.");
        std::string path = trimmed(line);
        if (path.empty() || path[0] == '#') continue;
        Listed_Record record;
        record.as_given = path;
        record.line = number;
        const std::filesystem::path p(path);
        record.path = p.is_relative() && !folder.empty() ? (folder / p).string() : path;
        records.push_back(std::move(record));
    }

    // A FIFO named twice would hang the second open: refused before any record is opened.
    std::map<std::pair<dev_t, ino_t>, const Listed_Record*> fifos;
    struct stat list_info;
    const bool list_is_fifo = from_file && ::stat(list_name.c_str(), &list_info) == 0 && S_ISFIFO(list_info.st_mode);
    for (const Listed_Record& record : records) {
        struct stat info;
        // A path that stat() cannot reach is passed over, not refused; it stays in the list
        // returned.
        if (::stat(record.path.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) continue;
        if (list_is_fifo && info.st_dev == list_info.st_dev && info.st_ino == list_info.st_ino)
            throw std::invalid_argument(line_of(record.line, list_name) + " names the list itself, a FIFO, " +
                                        record.as_given + "; it can be read only once.");
        // emplace() leaves an entry already there untouched, so `found` then leads to the earlier
        // line, which the message names first.
        const auto found = fifos.emplace(std::make_pair(info.st_dev, info.st_ino), &record);
        if (found.second) continue;
        const Listed_Record& first = *found.first->second;
        throw std::invalid_argument("Lines " + std::to_string(first.line) + " and " + std::to_string(record.line) +
                                    " of " + list_description(list_name) + " name the same FIFO, " + first.as_given +
                                    "; it can be read only once.");
    }
    return records;
}
