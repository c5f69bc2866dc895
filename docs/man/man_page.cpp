// Builds the manual page from the Markdown manual, in two steps around go-md2man:
//
//   man_page markdown FRAME DOCS VERSION DATE OUT   writes the page's Markdown: FRAME with its
//       directives replaced by the pages of DOCS (the docs/ folder);
//   man_page roff IN OUT                            mends what go-md2man leaves for roff to
//       misread: a line that starts with a dot or an apostrophe but is no request.
//
// The directives of FRAME, each alone on a line:
//   @SYNOPSIS@       the synopsis of every command page, in one block;
//   @COMMANDS@       every command page, a subsection each;
//   @SECTIONS PAGE@  PAGE (a path under DOCS), its title and each "##" heading a section;
//   @SECTION PAGE@   PAGE, its title a section and its "##" headings subsections.
// "@VERSION@" and "@DATE@" stand for the version and the date anywhere in FRAME.
//
// The command pages are those docs/README.md links under commands/, in the order it links them,
// then the others of docs/commands/ by name. A page's synopsis is its first fenced block whose
// first line starts with "quarrix -". Outside fenced blocks, links become their text and
// pictures are left out: a manual page has neither.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> read_lines(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

bool is_fence(const std::string& line) {
    const std::size_t first = line.find_first_not_of(' ');
    return first != std::string::npos && line.compare(first, 3, "```") == 0;
}

// The text of a Markdown line with its links turned into their text and its pictures dropped;
// code spans are kept as they are.
std::string without_links(const std::string& line) {
    std::string out;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == '`') {
            std::size_t run = i;
            while (run < line.size() && line[run] == '`') ++run;
            const std::string ticks = line.substr(i, run - i);
            const std::size_t close = line.find(ticks, run);
            const std::size_t end = close == std::string::npos ? line.size() : close + ticks.size();
            out += line.substr(i, end - i);
            i = end;
            continue;
        }
        const bool picture = line[i] == '!' && i + 1 < line.size() && line[i + 1] == '[';
        if (line[i] == '[' || picture) {
            const std::size_t open = picture ? i + 1 : i;
            const std::size_t text_end = line.find("](", open);
            const std::size_t target_end = text_end == std::string::npos ? text_end : line.find(')', text_end);
            if (target_end != std::string::npos && line.find('[', open + 1) > text_end &&
                line.find(' ', text_end) > target_end) {
                if (!picture) out += without_links(line.substr(open + 1, text_end - open - 1));
                i = target_end + 1;
                continue;
            }
        }
        out += line[i++];
    }
    return out;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The heading level of a Markdown line (0 when it is none) and its text.
int heading(const std::string& line, std::string& text) {
    std::size_t level = 0;
    while (level < line.size() && line[level] == '#') ++level;
    if (level == 0 || level >= line.size() || line[level] != ' ') return 0;
    text = line.substr(level + 1);
    return static_cast<int>(level);
}

// The cells of a Markdown table row ("| a | b |"), "\\|" read as "|".
std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> out;
    std::string cell;
    for (std::size_t i = 1; i < row.size(); ++i) {
        if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (row[i] == '|') {
            const std::size_t first = cell.find_first_not_of(' ');
            out.push_back(first == std::string::npos ? "" : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    return out;
}

bool is_table_row(const std::string& line) { return starts_with(line, "|") && line.size() > 1; }

// A Markdown table as a list, one item a row: its first cell, then the others, each named by its
// column's heading when there are more than two. tbl sets a table of long cells no wider than
// the page only with widths chosen by hand; a list needs none.
std::vector<std::string> table_as_list(const std::vector<std::string>& rows) {
    const std::vector<std::string> head = cells(rows[0]);
    std::vector<std::string> out;
    for (std::size_t r = 2; r < rows.size(); ++r) {
        const std::vector<std::string> row = cells(rows[r]);
        std::string item = "- " + (row.empty() ? std::string() : row[0]);
        std::string rest;
        for (std::size_t c = 1; c < row.size(); ++c) {
            if (row[c].empty()) continue;
            if (!rest.empty()) rest += "; ";
            rest += (head.size() > 2 && c < head.size() ? head[c] + ": " : std::string()) + row[c];
        }
        out.push_back(without_links(rest.empty() ? item : item + ": " + rest));
    }
    return out;
}

// A page with its headings set for the manual page: go-md2man makes "#" and "##" a section
// (.SH), "###" a subsection (.SS). `levels[n]` is what a heading of level n + 1 becomes:
// 1 a section, 3 a subsection, 0 a paragraph in bold.
std::vector<std::string> placed(const std::vector<std::string>& lines, const std::vector<int>& levels) {
    std::vector<std::string> out;
    bool fenced = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (!fenced && is_table_row(line) && i + 1 < lines.size() && starts_with(lines[i + 1], "|---")) {
            std::vector<std::string> rows;
            while (i < lines.size() && is_table_row(lines[i])) rows.push_back(lines[i++]);
            --i;
            for (const std::string& item : table_as_list(rows)) out.push_back(item);
            continue;
        }
        if (is_fence(line)) fenced = !fenced;
        std::string text;
        const int level = fenced || is_fence(line) ? 0 : heading(line, text);
        if (fenced || is_fence(line)) {
            out.push_back(line);
        } else if (level == 0) {
            out.push_back(without_links(line));
        } else {
            const int to = levels[std::min<std::size_t>(static_cast<std::size_t>(level), levels.size()) - 1];
            text = without_links(text);
            if (to == 1) out.push_back("# " + upper(text));
            else if (to == 3) out.push_back("### " + text);
            else out.push_back("**" + text + "**");
        }
    }
    return out;
}

std::vector<std::string> command_pages(const fs::path& docs) {
    std::vector<std::string> pages;
    for (const std::string& line : read_lines(docs / "README.md")) {
        for (std::size_t at = line.find("](commands/"); at != std::string::npos; at = line.find("](commands/", at + 2)) {
            const std::size_t end = line.find_first_of(")#", at + 2);
            const std::string page = line.substr(at + 2, end - at - 2);
            if (fs::is_regular_file(docs / page) && std::find(pages.begin(), pages.end(), page) == pages.end())
                pages.push_back(page);
        }
    }
    std::vector<std::string> others;
    for (const fs::directory_entry& entry : fs::directory_iterator(docs / "commands")) {
        const std::string page = "commands/" + entry.path().filename().string();
        if (entry.path().extension() == ".md" && std::find(pages.begin(), pages.end(), page) == pages.end())
            others.push_back(page);
    }
    std::sort(others.begin(), others.end());
    pages.insert(pages.end(), others.begin(), others.end());
    return pages;
}

std::vector<std::string> synopsis(const std::vector<std::string>& page) {
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (!is_fence(page[i]) || i + 1 >= page.size() || !starts_with(page[i + 1], "quarrix -")) continue;
        std::vector<std::string> lines;
        for (++i; i < page.size() && !is_fence(page[i]); ++i) lines.push_back(page[i]);
        return lines;
    }
    return {};
}

std::string replaced(std::string line, const std::string& key, const std::string& value) {
    for (std::size_t at = line.find(key); at != std::string::npos; at = line.find(key, at + value.size()))
        line.replace(at, key.size(), value);
    return line;
}

int markdown(const fs::path& frame, const fs::path& docs, const std::string& version, const std::string& date,
             const fs::path& out_path) {
    const std::vector<std::string> pages = command_pages(docs);
    std::vector<std::string> out;
    const auto append = [&out](const std::vector<std::string>& lines) {
        out.insert(out.end(), lines.begin(), lines.end());
        out.push_back("");
    };
    for (const std::string& line : read_lines(frame)) {
        if (line == "@SYNOPSIS@") {
            std::vector<std::string> block = {"```"};
            for (const std::string& page : pages) {
                // A page without one is left out here (tests/e2e/docs_examples_test.cpp names it).
                const std::vector<std::string> lines = synopsis(read_lines(docs / page));
                block.insert(block.end(), lines.begin(), lines.end());
            }
            block.push_back("```");
            append(block);
        } else if (line == "@COMMANDS@") {
            for (const std::string& page : pages) append(placed(read_lines(docs / page), {3, 0, 0, 0, 0, 0}));
        } else if (starts_with(line, "@SECTIONS ") && line.back() == '@') {
            append(placed(read_lines(docs / line.substr(10, line.size() - 11)), {1, 1, 3, 0, 0, 0}));
        } else if (starts_with(line, "@SECTION ") && line.back() == '@') {
            append(placed(read_lines(docs / line.substr(9, line.size() - 10)), {1, 3, 0, 0, 0, 0}));
        } else {
            out.push_back(replaced(replaced(line, "@VERSION@", version), "@DATE@", date));
        }
    }
    std::ofstream file(out_path, std::ios::binary);
    for (const std::string& line : out) file << line << '\n';
    file.close();
    if (!file) throw std::runtime_error("cannot write " + out_path.string());
    return 0;
}

bool is_request(const std::string& line) {
    static const char* const requests[] = {"TH", "SH", "SS", "PP", "LP", "IP", "TP", "RS", "RE", "nf",
                                           "fi", "nh", "ad", "br", "sp", "TS", "TE", "B", "I"};
    if (!starts_with(line, ".")) return false;
    const std::string name = line.substr(1, line.find(' ') == std::string::npos ? std::string::npos : line.find(' ') - 1);
    for (const char* r : requests)
        if (name == r) return true;
    return false;
}

// Mends what go-md2man leaves for roff to misread: the lines of a code block are written as they
// are, so a line "..." (lines left out) would read as a request "..", and a line that starts with
// an apostrophe as a control line. Text is set ragged right, as manual pages are.
int roff(const fs::path& in_path, const fs::path& out_path) {
    std::vector<std::string> out;
    for (const std::string& line : read_lines(in_path)) {
        out.push_back(((starts_with(line, ".") && !is_request(line)) || starts_with(line, "'") ? "\\&" : "") + line);
        if (starts_with(line, ".TH ")) {  // .TH sets adjusting and hyphenation anew
            out.push_back(".ad l");
            out.push_back(".nh");
        }
    }
    std::ofstream file(out_path, std::ios::binary);
    for (const std::string& line : out) file << line << '\n';
    file.close();
    if (!file) throw std::runtime_error("cannot write " + out_path.string());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 6 && args[0] == "markdown") return markdown(args[1], args[2], args[3], args[4], args[5]);
        if (args.size() == 3 && args[0] == "roff") return roff(args[1], args[2]);
        std::cerr << "usage: man_page markdown FRAME DOCS VERSION DATE OUT | roff IN OUT\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "man_page: " << e.what() << '\n';
        return 1;
    }
}
