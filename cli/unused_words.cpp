/*
 * Decides which words of a command line the running command consumes, and reports the others on
 * standard error with a guess at the word that was meant. used_words turns the line into one flag
 * per position; check_words and warn_unused_words walk those flags and name each position left
 * false. Both get their guess from suggestion_for, which ranks the words of command_table() and
 * help_words() by edit_distance. command_word_meant applies the same distance to command words
 * alone and needs no command entry.
 */
#include "cli/unused_words.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>
#include <limits>

#include "cli/command_table.h"

namespace {

// The commands that name the words they do not use and run all the same.
const char* const tolerant_commands[] = {
    "-delete_traces", "-zero_traces", "-print", "-set_keywords", "-delete_keywords",
    "-extract_traces", "-create_seg2", "-merge", "-scale_traces", "-stack_traces",
};

// The options followed by two values (a range: -velocity VMIN VMAX, -window TMIN TMAX,
// -frequency FMIN FMAX, -offset MIN MAX).
bool takes_two_values(const char* option) {
    return std::strcmp(option, "-velocity") == 0 || std::strcmp(option, "-window") == 0 ||
           std::strcmp(option, "-frequency") == 0 || std::strcmp(option, "-offset") == 0;
}

// Positions outside the line are dropped, so callers may mark the places after a word without
// checking that the line goes on: for an option that is the last word, i + 1 equals argc and
// nothing happens. Position 0 is never marked.
void mark(std::vector<bool>& used, int i) {
    if (i > 0 && i < static_cast<int>(used.size())) used[static_cast<std::size_t>(i)] = true;
}

// Edits between two words: insertions, deletions, changed characters and swaps of two
// neighbours, each counting one.
std::size_t edit_distance(const std::string& a, const std::string& b) {
    const std::size_t n = a.size(), m = b.size();
    // d[i][j] is the distance between the first i characters of a and the first j of b; against an
    // empty prefix it is the length of the other one.
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // Two swapped neighbours continue from the prefixes before both: "-widht" against
            // "-width" takes d[4][4] + 1 = 1, where two changed letters would cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

// The same dash and the same first two letters: -input, -output and -conc begin like -infile,
// -outfile and -concise.
bool begins_alike(const std::string& word, const std::string& known) {
    // The prefix compared is the known word's dashes plus two letters, so 3 characters for
    // "-infile" and 4 for a known word with two dashes.
    const std::size_t dashes = known.compare(0, 2, "--") == 0 ? 2 : 1;
    const std::size_t n = dashes + 2;
    if (word.size() < n || known.size() < n) return false;
    for (std::size_t i = dashes; i < n; ++i)
        if (!std::isalpha(static_cast<unsigned char>(word[i]))) return false;
    return word.compare(0, n, known, 0, n) == 0;
}

}  // namespace

std::vector<bool> used_words(const Command_Line& cl, const Command_Entry* command, int k, bool other_commands) {
    std::vector<bool> used(static_cast<std::size_t>(cl.argc > 0 ? cl.argc : 0), false);
    if (!command) return used;
    mark(used, k);
    // Arguments are marked by position alone, whatever they look like: an option standing where an
    // argument belongs counts as used.
    for (std::size_t a = 0; a < command->arguments.size(); ++a) mark(used, k + 1 + static_cast<int>(a));
    for (const char* option : command->options) {
        // One position is looked up per option, 0 standing for absent, so a repeated option stays
        // unmarked and is reported.
        const int i = find_option(option, cl.argc, cl.argv);
        if (i != 0) {
            mark(used, i);
            mark(used, i + 1);
            if (takes_two_values(option)) mark(used, i + 2);
        }
    }
    for (const char* flag : command->flags)
        for (int i = 1; i < cl.argc; ++i)
            if (std::strcmp(cl.argv[i], flag) == 0) mark(used, i);
    // Command words of lower rank are ignored without a word, and so are the arguments they
    // would take.
    if (!other_commands) return used;
    for (const Command_Entry& other : command_table()) {
        // The running command is recognised by its address, so the pointer has to lead into the
        // table itself. Skipping it leaves a second occurrence of its own word unmarked.
        if (&other == command) continue;
        for (int i = 1; i < cl.argc; ++i) {
            if (std::strcmp(cl.argv[i], other.word) != 0) continue;
            mark(used, i);
            for (std::size_t a = 0; a < other.arguments.size(); ++a) mark(used, i + 1 + static_cast<int>(a));
        }
    }
    return used;
}

std::string suggestion_for(const std::string& word, const Command_Entry* command) {
    // Words without a leading dash, such as file names, get no suggestion. The length test also
    // makes word[1] readable below.
    if (word.size() < 2 || word[0] != '-') return "";
    // A negative number is no mistyped option.
    if (std::isdigit(static_cast<unsigned char>(word[1])) || word[1] == '.') return "";
    std::string best;
    std::size_t best_distance = std::numeric_limits<std::size_t>::max();
    bool known_word = false;
    auto is = [&](const char* known) { known_word = known_word || word == known; };
    for (const Command_Entry& entry : command_table()) {
        is(entry.word);
        for (const char* option : entry.options) is(option);
        for (const char* flag : entry.flags) is(flag);
    }
    for (const char* known : help_words()) is(known);
    auto consider = [&](const char* known) {
        const std::string k = known;
        if (k.size() < 4 || k == word) return;  // -h is too short to be told from a typing slip
        const std::size_t distance = edit_distance(word, k);
        // A word that begins alike passes at any distance: "-input" is 4 edits from "-infile" and
        // still qualifies, but loses to a closer candidate.
        if (distance > 2 && !begins_alike(word, k)) return;
        // Only a smaller distance replaces the best, so the first of equals stays. The order of
        // the consider calls therefore decides ties, and the command's own words must come first.
        if (distance < best_distance) {
            best = k;
            best_distance = distance;
        }
    };
    if (command) {
        for (const char* option : command->options) consider(option);
        for (const char* flag : command->flags) consider(flag);
    }
    // A word that some other command uses may still stand for one of this command's own.
    if (known_word) return best;
    // This pass meets the command's own words again without effect, since an equal distance
    // replaces nothing.
    for (const Command_Entry& entry : command_table()) {
        consider(entry.word);
        for (const char* option : entry.options) consider(option);
        for (const char* flag : entry.flags) consider(flag);
    }
    for (const char* known : help_words()) consider(known);
    return best;
}

void warn_unused_words(const Command_Line& cl, const Command_Entry* command, int k) {
    // Other command words and their arguments count as used here, by the default of
    // other_commands. With a null command nothing is marked, and every word after the program name
    // is reported.
    const std::vector<bool> used = used_words(cl, command, k);
    for (int i = 1; i < cl.argc; ++i) {
        if (used[static_cast<std::size_t>(i)]) continue;
        std::cerr << "Ignored: " << cl.argv[i];
        const std::string meant = suggestion_for(cl.argv[i], command);
        if (!meant.empty()) std::cerr << " (did you mean " << meant << "?)";
        std::cerr << '\n';
    }
}

// A command is strict unless it is listed, so a new table entry refuses unused words until its
// word is added to tolerant_commands.
bool is_strict(const Command_Entry& command) {
    for (const char* word : tolerant_commands)
        if (std::strcmp(word, command.word) == 0) return false;
    return true;
}

bool check_words(const Command_Line& cl, const Command_Entry& command, int k) {
    if (!is_strict(command)) {
        warn_unused_words(cl, &command, k);
        return true;
    }
    // With other_commands false, a second command word and its arguments are reported too.
    const std::vector<bool> used = used_words(cl, &command, k, false);
    bool clean = true;
    for (int i = 1; i < cl.argc; ++i) {
        if (used[static_cast<std::size_t>(i)]) continue;
        std::cerr << "The command " << command.word << " does not use the word " << cl.argv[i];
        const std::string meant = suggestion_for(cl.argv[i], &command);
        if (!meant.empty()) std::cerr << " (did you mean " << meant << "?)";
        std::cerr << ".\n";
        // The loop goes on after the first unused word, so one run names them all.
        clean = false;
    }
    return clean;
}

std::string command_word_meant(const Command_Line& cl) {
    auto is_option = [](const char* word) {
        for (const Command_Entry& entry : command_table()) {
            for (const char* option : entry.options)
                if (std::strcmp(option, word) == 0) return true;
            for (const char* flag : entry.flags)
                if (std::strcmp(flag, word) == 0) return true;
        }
        return false;
    };
    for (int i = 1; i < cl.argc; ++i) {
        if (is_option(cl.argv[i])) continue;  // -split is no slip of -plot
        std::string word = cl.argv[i];
        std::size_t dashes = 0;
        while (dashes < 2 && dashes < word.size() && word[dashes] == '-') ++dashes;
        word.erase(0, dashes);
        std::size_t letters = 0;
        for (char& c : word) {
            // Lowering the case here lets "-Print" match at distance 0, provided the table's words
            // are in lower case.
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c >= 'a' && c <= 'z') ++letters;
        }
        if (letters < 3) continue;  // too short to be told from a slip, or a number
        std::string best;
        // Starting at 3 with a strict comparison admits distances 0 to 2.
        std::size_t best_distance = 3;
        for (const Command_Entry& entry : command_table()) {
            // The + 1 steps over the command word's single leading dash, as the typed word has
            // lost its own; "--print" is compared as "print" with "print".
            const std::size_t distance = edit_distance(word, entry.word + 1);
            if (distance < best_distance) {
                best = entry.word;
                best_distance = distance;
            }
        }
        // The first word with a near command decides, even if a later word would match more
        // closely.
        if (!best.empty()) return best;
    }
    return "";
}
