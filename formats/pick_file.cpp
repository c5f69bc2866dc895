/*
 * Parses first-break picks out of CSV text and finds the ones that belong to a given record.
 * read_pick_file goes through the stream once: the first non-blank line fixes the column numbers,
 * and each later non-blank line is split, checked and appended to the set of its file. A line that
 * fails a check throws, so no partial Pick_File reaches the caller. picks_for_record then searches
 * the sets, by identity on disk before base name, and returns a reference into the Pick_File,
 * which must outlive it.
 */
#include "formats/pick_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "ops/text_lines.h"

namespace {

// The fields of one CSV line; false when a quoted field does not end.
bool split_fields(const std::string& line, std::vector<std::string>& fields) {
    // A quote switches quoting on wherever it stands in a field, and a comma inside quotes is
    // plain text: the line "a,b",3 gives the two fields a,b and 3.
    fields.clear();
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // The doubled quote is tested before the single one, otherwise its first half would
            // end the quoted part; the extra step of i passes over the second half.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // No comma follows the last field, so it is stored here; a line ending in a comma gets an
    // empty last field.
    fields.push_back(field);
    return !quoted;
}

std::string trimmed(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return std::string();
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    // A path that stat cannot reach matches nothing.
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Pick_File read_pick_file(std::istream& in, const std::string& name) {
    Pick_File result;
    std::string line;
    std::vector<std::string> fields;
    std::size_t number = 0;
    long file_column = -1, trace_column = -1, time_column = -1, quality_column = -1;
    auto refuse = [&](const std::string& what) {
        throw std::invalid_argument("The picks file " + name + ", line " + std::to_string(number) + ": " + what);
    };
    for (Line_Read got; (got = read_text_line(in, line, number == 0)) != Line_Read::end;) {
        // Blank lines are counted too, so that the number in a message is the line's place in the
        // file.
        ++number;
        if (got == Line_Read::too_long) refuse("the line is longer than " + std::to_string(longest_text_line) + " bytes.");
        if (line.find('\0') != std::string::npos) refuse("the line holds a NUL byte.");
        if (trimmed(line).empty()) continue;
        if (!split_fields(line, fields)) refuse("a quoted field does not end.");
        // A negative file_column marks that the header has not been read yet.
        if (file_column < 0) {
            for (std::size_t k = 0; k < fields.size(); ++k) {
                const std::string f = trimmed(fields[k]);
                if (f == "file") file_column = static_cast<long>(k);
                if (f == "trace") trace_column = static_cast<long>(k);
                if (f == "time") time_column = static_cast<long>(k);
                if (f == "quality") quality_column = static_cast<long>(k);
            }
            if (file_column < 0 || trace_column < 0 || time_column < 0)
                refuse("the header line does not name the columns file, trace and time.");
            continue;
        }
        // The quality column is left out of this check: a line that stops before it is accepted
        // and keeps the default quality of 1.
        const long most = std::max(file_column, std::max(trace_column, time_column));
        if (static_cast<long>(fields.size()) <= most) refuse("the line has too few fields.");
        Pick_Line pick;
        const std::string trace = trimmed(fields[trace_column]);
        char* end = nullptr;
        errno = 0;
        const unsigned long long t = std::strtoull(trace.c_str(), &end, 10);
        // strtoull accepts a minus sign and wraps the value, so "-1" would come out as a huge
        // trace number without the sign test. The end test refuses "12a", and errno, cleared
        // before the call, tells an overflow.
        if (trace.empty() || *end != '\0' || trace[0] == '-' || t == 0 || errno == ERANGE)
            refuse("the trace \"" + echoed(trace) + "\" is not a trace number.");
        pick.trace = static_cast<std::size_t>(t);
        const std::string time = trimmed(fields[time_column]);
        // A line without a time is still stored, as an unpicked trace, and its quality is not
        // read.
        if (!time.empty()) {
            const double v = std::strtod(time.c_str(), &end);
            // The finite test refuses numbers too large for a double, such as 1e999, which strtod
            // returns as infinity.
            if (!is_decimal_number(time) || !std::isfinite(v))
                refuse("the time \"" + echoed(time) + "\" is not a number of seconds.");
            pick.picked = true;
            pick.time = v;
            const std::string quality = quality_column >= 0 && static_cast<long>(fields.size()) > quality_column
                                            ? trimmed(fields[quality_column])
                                            : std::string();
            if (!quality.empty()) {
                const double q = std::strtod(quality.c_str(), &end);
                if (*end != '\0' || !std::isfinite(q)) refuse("the quality \"" + quality + "\" is not a number.");
                pick.quality = q;
            }
        }
        // Unlike the other fields, the file name is not trimmed: spaces in it count when names are
        // compared.
        const std::string& file = fields[file_column];
        // A search is needed only where the file differs from the last set's: for lines of files
        // A, B, A the third joins the first set instead of opening another.
        if (result.sets.empty() || result.sets.back().file != file) {
            Pick_Set* found = nullptr;
            for (Pick_Set& set : result.sets)
                if (set.file == file) found = &set;
            if (!found) {
                result.sets.push_back(Pick_Set{file, {}});
                // Taken after the push_back, which may move the sets in memory.
                found = &result.sets.back();
            }
            found->lines.push_back(pick);
            continue;
        }
        result.sets.back().lines.push_back(pick);
    }
    // Reached when the stream had no lines or only blank ones.
    if (file_column < 0) {
        number = 0;
        throw std::invalid_argument("The picks file " + name + " is empty: it has no header line.");
    }
    return result;
}

const Pick_Set& picks_for_record(const Pick_File& picks, const std::string& picks_name, const std::string& record) {
    const std::string folder = std::filesystem::path(picks_name).parent_path().string();
    // Identity is tried on all sets before any name is compared, so a set that is the record
    // itself wins over others sharing its base name.
    for (const Pick_Set& set : picks.sets) {
        if (set.file.empty()) continue;
        if (same_file(set.file, record)) return set;
        if (set.file[0] != '/' && !folder.empty() && same_file(folder + "/" + set.file, record)) return set;
    }
    // The count decides here: a single set with the record's base name is taken, while two, such
    // as a/1.sg2 and b/1.sg2, are ambiguous and refused.
    const Pick_Set* by_name = nullptr;
    std::size_t count = 0;
    for (const Pick_Set& set : picks.sets) {
        if (base_name(set.file) != base_name(record)) continue;
        by_name = &set;
        ++count;
    }
    if (count == 1) return *by_name;
    if (count > 1)
        throw std::invalid_argument("The picks file " + picks_name + " has picks of more than one record named " +
                                    base_name(record) + ", none of them the record " + record + ".");
    throw std::invalid_argument("The picks file " + picks_name + " has no picks of the record " + record + ".");
}
