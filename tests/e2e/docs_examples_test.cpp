// Every example in README.md, in the manual (docs/**/*.md) and in the manual page made from it in
// the build (quarrix.1) runs and prints what the document shows.
//
// An example block is a ```console fence in a Markdown page, or a display of the manual page (made
// from the Markdown in the build) whose first text line starts with "$ ". In a block, a line "$ COMMAND" is run, together with the
// lines "> MORE" right after it (a here-document, say); the lines after that, up to the next "$ ",
// are what it prints, standard output and standard error together as a terminal shows them. A
// line "..." stands for any number of lines left out. Trailing blanks are not compared: neither
// Markdown nor roff keeps them reliably.
//
// Each document runs with /bin/sh in a fresh directory that holds a copy of examples/ and
// build/quarrix (the binary under test), with that binary first on PATH and standard input from
// /dev/null: the set-up a user has after the README's quick start, at the top of the source tree.
// The examples of a document follow on from each other, in document order, in that one
// directory, so a later command sees the files an earlier one made. The manual's pages run as one
// document: first docs/README.md, then the pages it links in the order it links them, then any
// other page under docs/ in the order of its path.

#include <algorithm>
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
    std::string document;  // the page, as a path from the top of the source tree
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

// The ```console blocks of the Markdown page `document` (a path from the top of the source tree).
std::vector<Example_Block> markdown_blocks(const std::string& document) {
    const std::string path = std::string(QUARRIX_SOURCE_DIR) + "/" + document;
    const std::vector<std::string> lines = read_lines(path);
    std::vector<Example_Block> blocks;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (without_trailing_blanks(lines[i]) != "```console") continue;
        Example_Block block;
        block.document = document;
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
        const bool ex = lines[i].rfind(".EX", 0) == 0;
        if (!ex && lines[i] != ".nf") continue;
        const std::string end = ex ? ".EE" : ".fi";
        Example_Block block;
        block.document = "quarrix.1";
        block.line = i + 1;
        std::vector<std::pair<std::size_t, std::string>> body;
        for (++i; i < lines.size() && lines[i].rfind(end, 0) != 0; ++i) {
            const std::string& text = lines[i];
            if (!text.empty() && (text[0] == '.' || text[0] == '\'')) continue;  // requests, comments
            body.emplace_back(i + 1, roff_text(text));
        }
        EXPECT_LT(i, lines.size()) << path << ":" << block.line << ": a display without " << end;
        while (!body.empty() && body.front().second.empty()) body.erase(body.begin());
        while (!body.empty() && body.back().second.empty()) body.pop_back();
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

void run_blocks(const std::vector<Example_Block>& blocks) {
    seg2test::Scratch_Dir dir;
    fs::copy(fs::path(QUARRIX_SOURCE_DIR) / "examples", fs::path(dir.path()) / "examples",
             fs::copy_options::recursive);
    fs::create_directory(fs::path(dir.path()) / "build");
    fs::create_symlink(fs::absolute(QUARRIX_TOOL_PATH), fs::path(dir.path()) / "build" / "quarrix");
    for (const Example_Block& block : blocks) {
        for (const Example& example : block.examples) {
            const std::vector<std::string> actual = output_lines(run_shell(dir.path(), example.command));
            EXPECT_TRUE(matches(example.expected, 0, actual, 0))
                << block.document << ":" << example.line << ": $ " << example.command << "\n--- shown:\n"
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

const std::string man_page = QUARRIX_MAN_PAGE;  // made from the Markdown manual in the build

// The pages of the manual, as paths from the top of the source tree, in the order they run:
// docs/README.md, the pages it links (a Markdown link to a .md file under docs/, anchors aside)
// in the order of their first link, then the other pages under docs/ by path.
std::vector<std::string> manual_pages() {
    const fs::path source(QUARRIX_SOURCE_DIR);
    std::vector<std::string> pages = {"docs/README.md"};
    const auto listed = [&pages](const std::string& page) {
        for (const std::string& p : pages)
            if (p == page) return true;
        return false;
    };
    for (const std::string& line : read_lines((source / "docs/README.md").string())) {
        for (std::size_t at = line.find("]("); at != std::string::npos; at = line.find("](", at + 2)) {
            const std::size_t end = line.find_first_of(")#", at + 2);
            if (end == std::string::npos) continue;
            const std::string target = line.substr(at + 2, end - at - 2);
            if (target.size() < 3 || target.compare(target.size() - 3, 3, ".md") != 0) continue;
            const fs::path page = (fs::path("docs") / target).lexically_normal();
            if (page.begin()->string() != "docs" || !fs::is_regular_file(source / page)) continue;
            if (!listed(page.generic_string())) pages.push_back(page.generic_string());
        }
    }
    std::vector<std::string> others;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source / "docs"))
        if (entry.is_regular_file() && entry.path().extension() == ".md") {
            const std::string page = entry.path().lexically_relative(source).generic_string();
            if (!listed(page)) others.push_back(page);
        }
    std::sort(others.begin(), others.end());
    pages.insert(pages.end(), others.begin(), others.end());
    return pages;
}

}  // namespace

TEST(DocsExamples, ReadmeExamplesPrintWhatTheyShow) {
    run_blocks(markdown_blocks("README.md"));
}

// The manual's pages, in the order of manual_pages(), one document whose examples follow on.
TEST(DocsExamples, ManualExamplesPrintWhatTheyShow) {
    std::vector<Example_Block> blocks;
    for (const std::string& page : manual_pages()) {
        const std::vector<Example_Block> page_blocks = markdown_blocks(page);
        blocks.insert(blocks.end(), page_blocks.begin(), page_blocks.end());
    }
    expect_every_command("the manual (docs/)", blocks);
    run_blocks(blocks);
}

// The index links the manual's parts, so their examples run in the order it gives.
TEST(DocsExamples, ManualIndexLinksTheManualsParts) {
    const std::vector<std::string> pages = manual_pages();
    ASSERT_GT(pages.size(), 1u) << "docs/README.md links no page";
    for (const char* page : {"docs/command-line.md", "docs/formats.md", "docs/python.md",
                                    "docs/commands/print.md", "docs/commands/delete_traces.md"})
        EXPECT_NE(std::find(pages.begin(), pages.end(), page), pages.end()) << page << " is missing";
}

// The manual page shows the manual's examples as the Markdown does: each of its displays that
// begins as a ```console block of the manual begins is run (other displays, such as a report of
// files the examples lack, are shown and not run there either).
TEST(DocsExamples, ManPageExamplesPrintWhatTheyShow) {
    std::set<std::string> console;
    for (const std::string& page : manual_pages())
        for (const Example_Block& block : markdown_blocks(page))
            if (!block.examples.empty()) console.insert(block.examples.front().command);
    std::vector<Example_Block> blocks;
    for (const Example_Block& block : man_blocks(man_page))
        if (!block.examples.empty() && console.count(block.examples.front().command)) blocks.push_back(block);
    EXPECT_GT(blocks.size() * 2, console.size()) << "the manual page shows few of the manual's examples";
    expect_every_command("quarrix.1", blocks);
    run_blocks(blocks);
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
// The command lines of --help: a line "  -COMMAND ..." with the lines right after it that continue
// it, indented by eight blanks.
std::vector<std::string> help_command_lines(const std::string& help) {
    std::vector<std::string> commands;
    bool continues = false;
    for (const std::string& line : output_lines(help)) {
        if (continues && line.rfind("        ", 0) == 0) {
            commands.back() += " " + line.substr(line.find_first_not_of(' '));
            continue;
        }
        continues = line.rfind("  -", 0) == 0 && line.rfind("  --", 0) != 0;
        if (continues) commands.push_back(line);
    }
    return commands;
}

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
    ASSERT_FALSE(synopsis.empty()) << "no SYNOPSIS in quarrix.1";
    for (std::string& s : synopsis) s = words_of(s);
    std::size_t commands = 0;
    for (const std::string& line : help_command_lines(help.out)) {
        ++commands;
        const std::string expected = "quarrix " + words_of(line);
        bool found = false;
        for (const std::string& s : synopsis) found = found || s == expected;
        EXPECT_TRUE(found) << "quarrix.1 SYNOPSIS lacks: " << expected;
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
    EXPECT_LT(i, lines.size()) << "docs/command-line.md has no table " << header;
    for (i += 2; i < lines.size() && lines[i].rfind("| ", 0) == 0; ++i)
        cells.push_back(lines[i].substr(2, lines[i].find(" |", 2) - 2));
    return cells;
}

// The tables of commands and options of docs/command-line.md list what --help lists, no more and
// no less.
TEST(DocsExamples, CommandLineTablesListTheCommandsAndOptionsOfHelp) {
    const seg2test::Tool_Result help = seg2test::run_tool({"--help"});
    ASSERT_EQ(help.exit_status, 0);
    std::set<std::string> help_commands, help_options;
    for (const std::string& line : help_command_lines(help.out)) {
        const std::string command = line.substr(2, line.find(' ', 2) - 2);
        help_commands.insert(command);
        for (const std::string& word : dash_words(line.substr(2 + command.size()))) help_options.insert(word);
    }
    const std::vector<std::string> page = read_lines(std::string(QUARRIX_SOURCE_DIR) + "/docs/command-line.md");
    std::set<std::string> page_commands, page_options;
    for (const std::string& cell : first_cells(page, "| Command | Arguments | Options | Standard input |"))
        for (const std::string& word : dash_words(cell)) page_commands.insert(word);
    for (const std::string& cell : first_cells(page, "| Option | Value |"))
        for (const std::string& word : dash_words(cell)) page_options.insert(word);
    EXPECT_EQ(page_commands, help_commands);
    EXPECT_EQ(page_options, help_options);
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
    EXPECT_TRUE(found) << "the .TH line of quarrix.1 does not name \"" << name_and_version << "\"";
}

// The manual page formats without a warning of man or groff, at the width of a terminal.
TEST(DocsExamples, ManPageFormatsWithoutWarnings) {
    const std::string warnings =
        run_shell(fs::temp_directory_path().string(),
                  "MANWIDTH=80 man --warnings -l " + quoted(man_page) + " 2>&1 >/dev/null || echo \"man failed: $?\"");
    EXPECT_EQ(warnings, "");
    const std::string text = run_shell(fs::temp_directory_path().string(), "MANWIDTH=80 man -l " + quoted(man_page));
    EXPECT_NE(text.find("COMMANDS"), std::string::npos) << text.substr(0, 2000);
}

// The command lines that a display of a command's section shows first: in the manual page, the
// first display after ".SS -COMMAND"; continuation lines (starting with a blank) joined on.
std::vector<std::string> display_lines(const std::vector<std::string>& lines, std::size_t from) {
    std::vector<std::string> out;
    std::size_t i = from;
    while (i < lines.size() && lines[i] != ".nf" && lines[i].rfind(".SS", 0) != 0) ++i;
    if (i == lines.size() || lines[i] != ".nf") return out;
    for (++i; i < lines.size() && lines[i] != ".fi"; ++i) {
        const std::string text = roff_text(lines[i]);
        if (text.empty()) continue;
        if (text[0] == ' ' && !out.empty()) out.back() += " " + text;
        else out.push_back(text);
    }
    return out;
}

// The synopsis of a command page: its first fenced block whose first line starts with
// "quarrix -"; continuation lines joined on.
std::vector<std::string> page_synopsis(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].rfind("```", 0) != 0 || lines[i + 1].rfind("quarrix -", 0) != 0) continue;
        for (++i; i < lines.size() && lines[i].rfind("```", 0) != 0; ++i) {
            if (lines[i][0] == ' ' && !out.empty()) out.back() += " " + lines[i];
            else out.push_back(lines[i]);
        }
        break;
    }
    return out;
}

// For each command: the command lines of `quarrix -COMMAND --help`, the synopsis of its page
// docs/commands/COMMAND.md and the first display of its section in the manual page are the same
// words, so they name the same options.
TEST(DocsExamples, EachCommandsHelpPageAndManPageAgree) {
    const seg2test::Tool_Result help = seg2test::run_tool({"--help"});
    ASSERT_EQ(help.exit_status, 0);
    const std::vector<std::string> man = read_lines(man_page);
    std::size_t commands = 0;
    for (const std::string& line : help_command_lines(help.out)) {
        const std::string command = line.substr(2, line.find(' ', 2) - 2);
        ++commands;
        const seg2test::Tool_Result own = seg2test::run_tool({command, "--help"});
        EXPECT_EQ(own.exit_status, 0) << command;
        std::vector<std::string> expected;
        for (const std::string& l : help_command_lines(own.out)) expected.push_back("quarrix " + words_of(l));
        EXPECT_FALSE(expected.empty()) << command << " --help shows no command line";

        const std::string page = "docs/commands/" + command.substr(1) + ".md";
        std::vector<std::string> synopsis;
        for (const std::string& s : page_synopsis(read_lines(std::string(QUARRIX_SOURCE_DIR) + "/" + page)))
            synopsis.push_back(words_of(s));
        EXPECT_EQ(synopsis, expected) << page << ": its synopsis is not what " << command << " --help shows";

        std::vector<std::string> shown;
        for (std::size_t i = 0; i < man.size(); ++i)
            if (man[i] == ".SS " + command)
                for (const std::string& s : display_lines(man, i + 1)) shown.push_back(words_of(s));
        EXPECT_EQ(shown, expected) << "quarrix.1: the section " << command << " does not show what --help shows";
        for (const std::string& option : dash_words(words_of(line.substr(2 + command.size()))))
            EXPECT_NE(joined(synopsis).find(option), std::string::npos) << page << " lacks " << option;
    }
    EXPECT_GT(commands, 10u) << "--help lists too few command lines";
}

// The README's table of commands has a row for every command of --help, no more, each linking the
// command's page of the manual, so that any page is one click from the front page.
TEST(DocsExamples, ReadmeLinksEveryCommandsPage) {
    const seg2test::Tool_Result help = seg2test::run_tool({"--help"});
    ASSERT_EQ(help.exit_status, 0);
    std::set<std::string> help_commands;
    for (const std::string& line : help_command_lines(help.out)) help_commands.insert(line.substr(2, line.find(' ', 2) - 2));
    std::set<std::string> rows;
    for (const std::string& cell : first_cells(read_lines(std::string(QUARRIX_SOURCE_DIR) + "/README.md"),
                                               "| Command | What it does |")) {
        const std::size_t close = cell.find("](");
        ASSERT_TRUE(cell.size() > 2 && cell[0] == '[' && close != std::string::npos) << "not a link: " << cell;
        const std::string command = cell.substr(1, close - 1);
        rows.insert(command);
        EXPECT_EQ(cell.substr(close + 2), "docs/commands/" + command.substr(1) + ".md)") << cell;
        EXPECT_TRUE(fs::is_regular_file(fs::path(QUARRIX_SOURCE_DIR) / "docs/commands" / (command.substr(1) + ".md")))
            << "no page for " << command;
    }
    EXPECT_EQ(rows, help_commands);
}

// The README's table of folders names every top-level folder of the source tree (hidden ones and
// build folders aside), and no other.
TEST(DocsExamples, ReadmeLayoutTableIsTheTree) {
    std::set<std::string> folders;
    for (const fs::directory_entry& entry : fs::directory_iterator(QUARRIX_SOURCE_DIR)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory() && name[0] != '.' && name.rfind("build", 0) != 0) folders.insert(name + "/");
    }
    std::set<std::string> table;
    for (const std::string& cell : first_cells(read_lines(std::string(QUARRIX_SOURCE_DIR) + "/README.md"),
                                               "| Folder | Holds |"))
        table.insert(cell.size() > 2 && cell.front() == '`' ? cell.substr(1, cell.size() - 2) : cell);
    EXPECT_EQ(table, folders);
}

// The anchor GitHub gives a heading: lower case, blanks as '-', other punctuation than '-' and
// '_' dropped.
std::string anchor_of(const std::string& heading) {
    std::string out;
    for (const char c : heading) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '_') out += static_cast<char>(std::tolower(u));
        else if (c == ' ') out += '-';
    }
    return out;
}

std::set<std::string> anchors(const fs::path& page) {
    std::set<std::string> out;
    bool fenced = false;
    for (const std::string& line : read_lines(page.string())) {
        if (line.rfind("```", 0) == 0) fenced = !fenced;
        const std::size_t level = line.find_first_not_of('#');
        if (!fenced && level > 0 && level != std::string::npos && line[level] == ' ')
            out.insert(anchor_of(line.substr(level + 1)));
    }
    return out;
}

// Every link of the README and of the manual to a file of the tree leads to a file that is there,
// and one to a heading (page#anchor) to a heading of that page.
TEST(DocsExamples, MarkdownLinksLeadSomewhere) {
    const fs::path source(QUARRIX_SOURCE_DIR);
    std::vector<fs::path> pages = {source / "README.md", source / "examples/README.md",
                                   source / "examples/refrapy_line1/README.md", source / "bench/README.md"};
    for (const std::string& page : manual_pages()) pages.push_back(source / page);
    std::size_t links = 0;
    for (const fs::path& page : pages) {
        bool fenced = false;
        const std::vector<std::string> lines = read_lines(page.string());
        for (std::size_t n = 0; n < lines.size(); ++n) {
            const std::string& line = lines[n];
            if (line.rfind("```", 0) == 0) fenced = !fenced;
            if (fenced) continue;
            for (std::size_t at = line.find("]("); at != std::string::npos; at = line.find("](", at + 2)) {
                const std::size_t end = line.find(')', at + 2);
                if (end == std::string::npos) continue;
                const std::string target = line.substr(at + 2, end - at - 2);
                if (target.empty() || target.find("://") != std::string::npos || target.find(' ') != std::string::npos)
                    continue;
                ++links;
                const std::size_t hash = target.find('#');
                const fs::path file = hash == 0 ? page : page.parent_path() / target.substr(0, hash);
                const std::string where = page.lexically_relative(source).string() + ":" + std::to_string(n + 1);
                EXPECT_TRUE(fs::exists(file)) << where << ": " << target << " leads nowhere";
                if (hash != std::string::npos && fs::is_regular_file(file)) {
                    EXPECT_TRUE(anchors(file).count(target.substr(hash + 1)))
                        << where << ": " << target << " names no heading of " << file.filename();
                }
            }
        }
    }
    EXPECT_GT(links, 40u) << "too few links found: the test reads them wrong";
}
