// Every file the tool opens, maps or writes is reached through files/: a source of the tool
// outside that folder that calls the system or a library with a path fails this test. The rule
// reads the sources themselves, their comments and string literals left out.

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The calls that open, map or change a file by its path, or give a library a path to open.
const std::vector<std::pair<const char*, std::regex>>& forbidden() {
    // Each entry pairs the name shown in a failure with its pattern; being static, the patterns
    // are compiled once. The first two refuse a word character, a dot, '>' or ':' before the call,
    // so out.open(, p->open( and Picture_Library::open( do not match, while the optional (::)
    // still lets ::open( after a space match.
    static const std::vector<std::pair<const char*, std::regex>> calls = {
        {"open", std::regex(R"((^|[^\w.>:])(::)?(open|open64|openat|openat2|creat|fopen|freopen|fdopen|mkstemp|mkostemp|mkdir|unlink|rename|truncate)\s*\()")},
        {"mmap", std::regex(R"((^|[^\w.>:])(::)?mmap(64)?\s*\()")},
        {"file stream", std::regex(R"(\b(std::)?(i|o)?fstream\b|\bfilebuf\b)")},
        {"changing std::filesystem call",
         std::regex(R"(\b(std::filesystem|fs)::(create_directory|create_directories|create_symlink|create_hard_link|copy|copy_file|remove|remove_all|rename|resize_file|permissions|last_write_time)\s*\()")},
        {"segyio open", std::regex(R"(\bsegy_open\s*\()")},
        {"Cairo surface on a file",
         std::regex(R"(\bcairo_(svg|pdf|ps|script)_surface_create\s*\(|\bcairo_surface_write_to_png\s*\(|\bwrite_to_png\b|\bcairo_image_surface_create_from_png\s*\()")},
        {"dlopen of a path", std::regex(R"(\bdlopen\s*\(\s*[^)]*\.c_str\(\))")},
    };
    return calls;
}

// The text without comments and without the contents of string and character literals (raw
// strings included), so that a message or a comment that names a call is no call.
std::string code_of(const std::string& text) {
    // One pass over the text, in which each branch moves i past what it has recognised. A line
    // comment stops before its newline, which the last branch then copies.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "//") == 0) {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (text.compare(i, 2, "/*") == 0) {
            // Only the newlines of a block comment are copied, so that code after it keeps its
            // line number in a finding. A comment that is never closed runs to the end of the
            // text.
            const std::size_t end = text.find("*/", i + 2);
            for (std::size_t j = i; j < (end == std::string::npos ? text.size() : end + 2); ++j)
                if (text[j] == '\n') out.push_back('\n');
            i = end == std::string::npos ? text.size() : end + 2;
        } else if (text[i] == 'R' && i + 1 < text.size() && text[i + 1] == '"' &&
                   (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_'))) {
            // The delimiter stands between the quote and the parenthesis: for R"doc(...)doc" it is
            // doc, so the literal ends at )doc" and not at the first quote inside it. The check
            // before this branch keeps an identifier that merely ends in R from counting as a raw
            // string.
            const std::size_t open = text.find('(', i);
            const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
            const std::size_t end = text.find(close, open);
            for (std::size_t j = i; j < (end == std::string::npos ? text.size() : end); ++j)
                if (text[j] == '\n') out.push_back('\n');
            out += "\"\"";
            i = end == std::string::npos ? text.size() : end + close.size();
        } else if (text[i] == '"' || (text[i] == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1])) &&
                                                            i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))))) {
            // An apostrophe between two hexadecimal digits, as in 1'000, does not get here: it
            // separates digits, and taken as an opening quote it would swallow the code after it.
            const char quote = text[i];
            out.push_back(quote);
            // A backslash skips the character after it, so an escaped quote does not end the
            // literal: fopen(name, "a\"b") becomes fopen(name, "").
            for (++i; i < text.size() && text[i] != quote && text[i] != '\n'; ++i)
                if (text[i] == '\\') ++i;
            out.push_back(quote);
            ++i;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

// where is the name given to findings_in and a line number, as in cli/main.cpp:12; what is the
// entry's name in forbidden().
struct Finding {
    std::string where;
    std::string what;
};

std::vector<Finding> findings_in(const std::string& name, const std::string& text) {
    // The whole text is stripped before it is split, since a comment or raw string can span lines
    // that look like code on their own. A line gives one finding for each kind of call it matches,
    // however often that kind occurs in it.
    std::vector<Finding> found;
    std::istringstream lines(code_of(text));
    std::string line;
    // A member function of that name declared is no call: "bool open(std::string& message);".
    static const std::regex declared(R"(^\s*(bool|void|int)\s+open\s*\()");
    // Lines count from 1, as editors do. The declared pattern wants open right after the type, so
    // "bool open(" is passed over but "int fd = open(" is still checked.
    for (int number = 1; std::getline(lines, line); ++number)
        if (!std::regex_search(line, declared))
            for (const auto& call : forbidden())
            if (std::regex_search(line, call.second)) found.push_back({name + ":" + std::to_string(number), call.first});
    return found;
}

void sources_below(const std::string& folder, std::vector<std::string>& files) {
    // A folder that cannot be opened adds nothing and reports nothing; the caller has to check
    // that enough files were found.
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Following "." would walk the same folder again without end, and ".." would leave the
        // tree.
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (name != "tests") sources_below(path, files);  // python/tests is a test
        } else if (name.size() > 2 && (name.rfind(".cpp") == name.size() - 4 || name.rfind(".h") == name.size() - 2)) {
            files.push_back(path);
        }
    }
    closedir(dir);
}

TEST(FileAccessRule, NoSourceOutsideFilesOpensMapsOrWritesAPathItself) {
    const std::string root = QUARRIX_SOURCE_DIR;
    std::vector<std::string> files;
    for (const char* folder : {"cli", "python", "formats", "plot", "analysis", "ops", "seg2"})
        sources_below(root + "/" + folder, files);
    // Without this a wrong root would give an empty list, and the rule would pass without having
    // read a single source.
    ASSERT_GT(files.size(), 50u) << "the sources were not found under " << root;
    std::vector<Finding> found;
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // Cuts the root and the slash after it, so that a finding names the file relative to the
        // source folder.
        for (Finding& f : findings_in(file.substr(root.size() + 1), text.str())) found.push_back(f);
    }
    std::string told;
    // The findings are gathered into one message, so a single run shows every place to change.
    for (const Finding& f : found) told += "  " + f.where + ": " + f.what + " outside files/\n";
    EXPECT_TRUE(found.empty()) << "Open, map and write files through files/ (checked_open.h, record_input.h, "
                                  "atomic_output.h):\n"
                               << told;
}

// The rule catches each kind of call, however it is spelled, and lets what only names one be.
TEST(FileAccessRule, CatchesEachKindOfCallAndNoMention) {
    // Each line is checked as a source of its own. A pattern that stopped matching would otherwise
    // go unnoticed, as the test above passes when nothing is found.
    const char* caught[] = {
        "int fd = ::open(path.c_str(), O_RDONLY);",
        "int fd = open(name, O_RDONLY);",
        "int fd = openat(dir, name, O_RDONLY);",
        "int fd = creat(name, 0666);",
        "FILE* f = fopen(name, \"rb\");",
        "void* p = mmap(nullptr, n, PROT_READ, MAP_PRIVATE, fd, 0);",
        "std::ofstream out(name);",
        "std::ifstream in(name);",
        "std::fstream both(name);",
        "fs::create_directory(folder, ec);",
        "std::filesystem::remove(path);",
        "std::filesystem::rename(a, b);",
        "segy_file* f = segy_open(path.c_str(), \"rb\");",
        "cairo_surface_t* s = cairo_svg_surface_create(name, w, h);",
        "cairo_surface_write_to_png(surface, name);",
        "::mkdir(path.c_str(), 0777);",
        "unlink(name.c_str());",
    };
    for (const char* line : caught) EXPECT_FALSE(findings_in("planted.cpp", line).empty()) << line;
    // These pass for different reasons: code_of empties the comment and the literals, a dot or
    // colon before open marks a member, and cairo_svg_surface_create_for_stream has more name
    // where the pattern wants the parenthesis. is_directory only asks about a path and is not in
    // the table.
    const char* let_be[] = {
        "// open(path) is done in files/",
        "throw std::invalid_argument(\"Cannot open the input file\");",
        "if (!out.open(name)) return false;",
        "if (!input.open(path)) return false;",
        "Regular_Input module; module.open(path);",
        "cairo_svg_surface_create_for_stream(write, &sink, w, h);",
        "cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);",
        "std::filesystem::is_directory(folder, ec);",
        "const char* text = R\"doc(fopen(name) in a docstring)doc\";",
        "std::istream& in = file.stream();",
        "int rc = library.open(message);",
        "bool Picture_Library::open(std::string& message) {",
        "    bool open(std::string& message);",
    };
    for (const char* line : let_be) EXPECT_TRUE(findings_in("planted.cpp", line).empty()) << line;
}

}  // namespace
