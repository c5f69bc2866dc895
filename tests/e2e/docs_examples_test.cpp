// Every example in README.md and docs/quarrix.1 runs and prints what the document shows.
//
// An example block is a ```console fence in README.md, or an .EX/.EE display of the manual page
// whose first text line starts with "$ ". In a block, a line "$ COMMAND" is run, together with the
// lines "> MORE" right after it (a here-document, say); the lines after that, up to the next "$ ",
// are what it prints, standard output and standard error together as a terminal shows them. A
// line "..." stands for any number of lines left out. Trailing blanks are not compared: neither
// Markdown nor roff keeps them reliably.
//
// Each document runs with /bin/sh in a fresh directory that holds a copy of examples/ and
// build/quarrix (the binary under test), with that binary first on PATH and standard input from
// /dev/null: the set-up a user has after the README's quick start, at the top of the source tree.
// The examples of a document follow on from each other, in document order, in that one
// directory, so a later command sees the files an earlier one made.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/tool_runner.h"

namespace fs = std::filesystem;

namespace {

struct Example {
    std::size_t line = 0;  // line of the document where the command stands
    std::string command;
    std::vector<std::string> expected;
};

struct Example_Block {
    std::size_t line = 0;
    std::vector<Example> examples;
};

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::string without_trailing_blanks(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    return s;
}

// Splits the lines of one block (paired with their document line numbers) into examples.
// Returns false when text stands before the first command.
bool parse_block(const std::vector<std::pair<std::size_t, std::string>>& lines, Example_Block& block) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& text = lines[i].second;
        if (text.rfind("$ ", 0) == 0) {
            Example example;
            example.line = lines[i].first;
            example.command = text.substr(2);
            while (i + 1 < lines.size() && lines[i + 1].second.rfind("> ", 0) == 0)
                example.command += "\n" + lines[++i].second.substr(2);
            block.examples.push_back(example);
        } else if (block.examples.empty()) {
            return false;
        } else {
            block.examples.back().expected.push_back(without_trailing_blanks(text));
        }
    }
    return true;
}

std::vector<Example_Block> readme_blocks(const std::string& path) {
    const std::vector<std::string> lines = read_lines(path);
    std::vector<Example_Block> blocks;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (without_trailing_blanks(lines[i]) != "```console") continue;
        Example_Block block;
        block.line = i + 1;
        std::vector<std::pair<std::size_t, std::string>> body;
        for (++i; i < lines.size() && without_trailing_blanks(lines[i]) != "```"; ++i)
            body.emplace_back(i + 1, lines[i]);
        EXPECT_LT(i, lines.size()) << path << ":" << block.line << ": console block not closed";
        EXPECT_TRUE(parse_block(body, block)) << path << ":" << block.line << ": output before any command";
        blocks.push_back(block);
    }
    return blocks;
}

// The text of one roff line as it prints in a display: the escapes the manual page uses.
std::string roff_text(const std::string& line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\' || i + 1 == line.size()) {
            out += line[i];
            continue;
        }
        const char c = line[++i];
        if (c == '-' || c == ' ') out += c;
        else if (c == 'e' || c == '\\') out += '\\';
        else if (c == '&') continue;
        else if (c == 'f' && i + 1 < line.size()) ++i;  // font change \fB \fI \fR \fP
        else if (c == '(' && i + 2 < line.size()) {
            const std::string name = line.substr(i + 1, 2);
            i += 2;
            if (name == "aq") out += '\'';
            else if (name == "dq") out += '"';
            else if (name == "ti") out += '~';
            else if (name == "ha") out += '^';
            else if (name == "ga") out += '`';
            else if (name == "rs") out += '\\';
            else ADD_FAILURE() << "roff escape \\(" << name << " is not known to this test";
        } else {
            ADD_FAILURE() << "roff escape \\" << c << " is not known to this test";
        }
    }
    return out;
}

std::vector<Example_Block> man_blocks(const std::string& path) {
    const std::vector<std::string> lines = read_lines(path);
    std::vector<Example_Block> blocks;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(".EX", 0) != 0) continue;
        Example_Block block;
        block.line = i + 1;
        std::vector<std::pair<std::size_t, std::string>> body;
        for (++i; i < lines.size() && lines[i].rfind(".EE", 0) != 0; ++i) {
            const std::string& text = lines[i];
            if (!text.empty() && (text[0] == '.' || text[0] == '\'')) continue;  // requests, comments
            body.emplace_back(i + 1, roff_text(text));
        }
        EXPECT_LT(i, lines.size()) << path << ":" << block.line << ": .EX without .EE";
        // Displays of scripts and tables are not examples.
        if (body.empty() || body.front().second.rfind("$ ", 0) != 0) continue;
        EXPECT_TRUE(parse_block(body, block));
        blocks.push_back(block);
    }
    return blocks;
}

// Expected lines, where "..." matches any run of lines (none included), against actual lines.
bool matches(const std::vector<std::string>& expected, std::size_t e, const std::vector<std::string>& actual,
             std::size_t a) {
    if (e == expected.size()) return a == actual.size();
    if (expected[e] == "...") {
        for (std::size_t skip = a; skip <= actual.size(); ++skip)
            if (matches(expected, e + 1, actual, skip)) return true;
        return false;
    }
    return a < actual.size() && expected[e] == actual[a] && matches(expected, e + 1, actual, a + 1);
}

std::vector<std::string> output_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(without_trailing_blanks(line));
    return lines;
}

std::string quoted(const std::string& path) {
    std::string q = "'";
    for (const char c : path) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs one command with /bin/sh in dir; standard output and standard error together.
std::string run_shell(const std::string& dir, const std::string& command) {
    const std::string script = "cd " + quoted(dir) + " || exit 99\n" +
                               "PATH=" + quoted(dir + "/build") + ":\"$PATH\"; export PATH\n" +
                               "LC_ALL=C; export LC_ALL\n" + "ulimit -t 60\n" + "exec </dev/null 2>&1\n" +
                               command + "\n";
    std::string output;
    FILE* pipe = popen(script.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "popen failed";
        return output;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    return output;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

void run_blocks(const std::string& document, const std::vector<Example_Block>& blocks) {
    seg2test::Scratch_Dir dir;
    fs::copy(fs::path(QUARRIX_SOURCE_DIR) / "examples", fs::path(dir.path()) / "examples",
             fs::copy_options::recursive);
    fs::create_directory(fs::path(dir.path()) / "build");
    fs::create_symlink(fs::absolute(QUARRIX_TOOL_PATH), fs::path(dir.path()) / "build" / "quarrix");
    for (const Example_Block& block : blocks) {
        for (const Example& example : block.examples) {
            const std::vector<std::string> actual = output_lines(run_shell(dir.path(), example.command));
            EXPECT_TRUE(matches(example.expected, 0, actual, 0))
                << document << ":" << example.line << ": $ " << example.command << "\n--- shown:\n"
                << joined(example.expected) << "--- printed:\n"
                << joined(actual);
        }
    }
}

// Every command word is shown at work in the document.
void expect_every_command(const std::string& document, const std::vector<Example_Block>& blocks) {
    const char* const words[] = {"-delete_traces", "-zero_traces",   "-print",       "-set_keywords",
                                 "-delete_keywords", "-extract_traces", "-create_seg2", "-merge",
                                 "-scale_traces",  "-stack_traces",  "-plot"};
    for (const char* word : words) {
        bool shown = false;
        for (const Example_Block& block : blocks)
            for (const Example& example : block.examples)
                if ((" " + example.command + " ").find(std::string(" ") + word + " ") != std::string::npos)
                    shown = true;
        EXPECT_TRUE(shown) << document << " has no example of " << word;
    }
}

const std::string readme = std::string(QUARRIX_SOURCE_DIR) + "/README.md";
const std::string man_page = std::string(QUARRIX_SOURCE_DIR) + "/docs/quarrix.1";

}  // namespace

TEST(DocsExamples, ReadmeExamplesPrintWhatTheyShow) {
    const std::vector<Example_Block> blocks = readme_blocks(readme);
    expect_every_command("README.md", blocks);
    run_blocks("README.md", blocks);
}

TEST(DocsExamples, ManPageExamplesPrintWhatTheyShow) {
    const std::vector<Example_Block> blocks = man_blocks(man_page);
    expect_every_command("docs/quarrix.1", blocks);
    run_blocks("docs/quarrix.1", blocks);
}

// Blanks collapsed to one, none at the ends.
std::string words_of(const std::string& text) {
    std::istringstream in(text);
    std::string word, out;
    while (in >> word) out += (out.empty() ? "" : " ") + word;
    return out;
}

// The command lines of --help stand, word for word, in the SYNOPSIS of the manual page (where a
// line that starts with a blank goes on with the line before).
TEST(DocsExamples, HelpCommandLinesAreTheManPageSynopsis) {
    const seg2test::Tool_Result help = seg2test::run_tool({"--help"});
    ASSERT_EQ(help.exit_status, 0);
    std::vector<std::string> synopsis;
    bool in_synopsis = false;
    for (const std::string& line : read_lines(man_page)) {
        if (line.rfind(".SH", 0) == 0) {
            in_synopsis = line.find("SYNOPSIS") != std::string::npos;
        } else if (in_synopsis && !line.empty() && line[0] != '.') {
            if (line[0] == ' ' && !synopsis.empty()) synopsis.back() += roff_text(line);
            else synopsis.push_back(roff_text(line));
        }
    }
    ASSERT_FALSE(synopsis.empty()) << "no SYNOPSIS in docs/quarrix.1";
    for (std::string& s : synopsis) s = words_of(s);
    std::size_t commands = 0;
    for (const std::string& line : output_lines(help.out)) {
        if (line.rfind("  -", 0) != 0 || line.rfind("  --", 0) == 0) continue;
        ++commands;
        const std::string expected = "quarrix " + words_of(line);
        bool found = false;
        for (const std::string& s : synopsis) found = found || s == expected;
        EXPECT_TRUE(found) << "docs/quarrix.1 SYNOPSIS lacks: " << expected;
    }
    EXPECT_GT(commands, 0u) << "--help lists no command line";
}

// The words of a text that are command words or options: a dash and a lower-case letter, then
// letters, digits and underscores, standing after a blank, "[", "|", "`" or at the start.
std::set<std::string> dash_words(const std::string& text) {
    std::set<std::string> words;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const bool starts = i == 0 || std::strchr(" [|`(", text[i - 1]) != nullptr;
        if (!starts || text[i] != '-' || !std::islower(static_cast<unsigned char>(text[i + 1]))) continue;
        std::size_t end = i + 1;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
        words.insert(text.substr(i, end - i));
        i = end;
    }
    return words;
}

// The first cells of the rows of the README table whose header line is `header`.
std::vector<std::string> first_cells(const std::vector<std::string>& lines, const std::string& header) {
    std::vector<std::string> cells;
    std::size_t i = 0;
    while (i < lines.size() && lines[i] != header) ++i;
    EXPECT_LT(i, lines.size()) << "README.md has no table " << header;
    for (i += 2; i < lines.size() && lines[i].rfind("| ", 0) == 0; ++i)
        cells.push_back(lines[i].substr(2, lines[i].find(" |", 2) - 2));
    return cells;
}

// The README's tables of commands and options list what --help lists, no more and no less.
TEST(DocsExamples, ReadmeTablesListTheCommandsAndOptionsOfHelp) {
    const seg2test::Tool_Result help = seg2test::run_tool({"--help"});
    ASSERT_EQ(help.exit_status, 0);
    std::set<std::string> help_commands, help_options;
    for (const std::string& line : output_lines(help.out)) {
        if (line.rfind("  -", 0) != 0 || line.rfind("  --", 0) == 0) continue;
        const std::string command = line.substr(2, line.find(' ', 2) - 2);
        help_commands.insert(command);
        for (const std::string& word : dash_words(line.substr(2 + command.size()))) help_options.insert(word);
    }
    const std::vector<std::string> readme = read_lines(std::string(QUARRIX_SOURCE_DIR) + "/README.md");
    std::set<std::string> readme_commands, readme_options;
    for (const std::string& cell : first_cells(readme, "| Command | Arguments | Options | Standard input |"))
        for (const std::string& word : dash_words(cell)) readme_commands.insert(word);
    for (const std::string& cell : first_cells(readme, "| Option | Value |"))
        for (const std::string& word : dash_words(cell)) readme_options.insert(word);
    EXPECT_EQ(readme_commands, help_commands);
    EXPECT_EQ(readme_options, help_options);
    EXPECT_TRUE(help_options.count("-list")) << "the options of --help were not found";
}

// The title line of the manual page names the version that --version prints.
TEST(DocsExamples, ManPageTitleCarriesTheVersion) {
    const seg2test::Tool_Result version = seg2test::run_tool({"--version"});
    ASSERT_EQ(version.exit_status, 0);
    const std::string name_and_version = words_of(version.out);
    bool found = false;
    for (const std::string& line : read_lines(man_page))
        if (line.rfind(".TH ", 0) == 0) found = line.find("\"" + name_and_version + "\"") != std::string::npos;
    EXPECT_TRUE(found) << "the .TH line of docs/quarrix.1 does not name \"" << name_and_version << "\"";
}
