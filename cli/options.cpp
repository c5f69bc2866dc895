/*
 * Finds options by their exact word anywhere after the program name, takes the word after an
 * option as its value, and checks the words after a command against the kinds its table entry
 * gives. Number words must be numbers from their first character to their last. The functions that
 * take a Command_Line write the reason to standard error before they return false or null, so the
 * caller can stop without a message of its own.
 */
#include "cli/options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "cli/command_table.h"

// The search starts after the program name, which leaves 0 free to mean not found. Of an option
// given twice, the first counts.
int find_option(const char* word, int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], word) == 0) return i;
    return 0;
}

const char* missing_option_message(const char* option) {
    if (std::strcmp(option, "-infile") == 0) return "An input file was not specified.";
    if (std::strcmp(option, "-outfile") == 0) return "An output file was not specified.";
    if (std::strcmp(option, "-tracefile") == 0) return "An trace file was not specified.";
    if (std::strcmp(option, "-infile1") == 0) return "First input file was not specified.";
    if (std::strcmp(option, "-infile2") == 0) return "Second input file was not specified.";
    return "An option was not specified.";
}

const char* required_option(const Command_Line& cl, const char* option) {
    const int i = find_option(option, cl.argc, cl.argv);
    // An option standing last has no value: it counts as missing.
    if (i == 0 || i + 1 >= cl.argc) {
        std::cerr << missing_option_message(option) << '\n';
        return nullptr;
    }
    return cl.argv[i + 1];
}

namespace {

// Unlike std::isdigit, this does not depend on the locale and is defined for negative char values.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits from p on; returns the first character after them.
const char* skip_digits(const char* p) {
    while (is_digit(*p)) ++p;
    return p;
}

}  // namespace

bool is_whole_number(const char* word) {
    const char* p = word;
    if (*p == '+' || *p == '-') ++p;
    const char* end = skip_digits(p);
    // The first test refuses an empty word or a bare sign, the second anything after the digits,
    // as in "12a".
    return end != p && *end == '\0';
}

// Turns a one-based number into a zero-based index: "3" gives 2. Zero, negative and too large
// numbers also return true, with index_beyond_every_record; false means that the word is no whole
// number, and index is then left as it was.
bool read_trace_number(const char* word, std::uint32_t& index) {
    if (!is_whole_number(word)) return false;
    const char* p = word;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    std::uint64_t value = 0;
    for (; *p != '\0'; ++p) {
        value = value * 10 + static_cast<std::uint64_t>(*p - '0');
        if (value > max_trace_number) break;  // beyond every record, however many digits follow
    }
    if (negative || value == 0 || value > max_trace_number) index = index_beyond_every_record;
    else index = static_cast<std::uint32_t>(value - 1);
    return true;
}

// Checks the grammar by hand because strtod would also take leading spaces, hexadecimal, "inf" and
// "nan". A refused word leaves value unchanged.
bool read_decimal_number(const char* word, double& value) {
    const char* p = word;
    if (*p == '+' || *p == '-') ++p;
    const char* integer_end = skip_digits(p);
    bool digits = integer_end != p;
    p = integer_end;
    if (*p == '.') {
        const char* fraction_end = skip_digits(p + 1);
        // Digits on one side of the point are enough: "5." and ".5" pass, "." does not.
        digits = digits || fraction_end != p + 1;
        p = fraction_end;
    }
    if (!digits) return false;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        const char* exponent_end = skip_digits(q);
        if (exponent_end == q) return false;
        p = exponent_end;
    }
    if (*p != '\0') return false;
    // The whole word is a decimal number, which strtod reads the same way in the C locale.
    const double v = std::strtod(word, nullptr);
    // A word such as "1e999" fits the grammar but overflows to infinity, and is refused here.
    if (!std::isfinite(v)) return false;
    value = v;
    return true;
}

bool check_arguments(const Command_Line& cl, int k) {
    const Command_Entry* command = find_command(cl.argv[k]);
    // A word that is no command passes, as there is no entry to check it against.
    if (!command) return true;
    for (std::size_t a = 0; a < command->arguments.size(); ++a) {
        const int i = k + 1 + static_cast<int>(a);
        // Missing arguments are not reported here; the words that are present have been checked.
        if (i >= cl.argc) break;
        const char* word = cl.argv[i];
        switch (command->arguments[a]) {
        case Argument_Kind::trace_number:
            if (is_whole_number(word)) continue;
            std::cerr << "The trace number \"" << word << "\" of " << command->word << " is not a whole number.\n";
            return false;
        case Argument_Kind::decimal_number: {
            double value = 0.0;
            if (read_decimal_number(word, value)) continue;
            std::cerr << "The factor \"" << word << "\" of " << command->word << " is not a decimal number.\n";
            return false;
        }
        case Argument_Kind::word:
            continue;
        }
    }
    return true;
}

namespace {

// ASCII letters only, whatever the locale: a value is a word of the command line's grammar.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool equals_ignoring_case(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (ascii_lower(*a) != ascii_lower(*b)) return false;
    // The loop stops at the end of the shorter word, so this holds only if both end together:
    // "rul" does not equal "rule".
    return *a == *b;
}

// Returns the zero-based position of the first choice that matches, or -1 if none does.
int choice_index(const char* value, std::initializer_list<const char*> choices) {
    int index = 0;
    for (const char* choice : choices) {
        if (equals_ignoring_case(value, choice)) return index;
        ++index;
    }
    return -1;
}

// On success exactly one of infile and list is set; on refusal both are null.
bool infile_or_list_option(const Command_Line& cl, int k, const char*& infile, const char*& list) {
    const char* command = cl.argv[k];
    const int infile_at = find_option("-infile", cl.argc, cl.argv);
    const int list_at = find_option("-list", cl.argc, cl.argv);
    infile = list = nullptr;
    if (infile_at != 0 && list_at != 0) {
        std::cerr << "The command " << command << " needs -infile or -list, not both.\n";
        return false;
    }
    if (infile_at == 0 && list_at == 0) {
        std::cerr << "The command " << command << " needs either -infile or -list.\n";
        return false;
    }
    // required_option writes the message itself when -infile stands last.
    if (infile_at != 0) return (infile = required_option(cl, "-infile")) != nullptr;
    if (list_at + 1 >= cl.argc) {
        std::cerr << "The command " << command << " needs the name of a list file after -list.\n";
        return false;
    }
    list = cl.argv[list_at + 1];
    return true;
}

const char* list_option(const Command_Line& cl, int k) {
    const char* command = cl.argv[k];
    const int list_at = find_option("-list", cl.argc, cl.argv);
    if (list_at == 0) {
        std::cerr << "The command " << command << " needs -list LIST.\n";
        return nullptr;
    }
    if (list_at + 1 >= cl.argc) {
        std::cerr << "The command " << command << " needs the name of a list file after -list.\n";
        return nullptr;
    }
    return cl.argv[list_at + 1];
}

// Without -delay the reading stays Delay_Reading::rule and the call succeeds. An option standing
// last is refused like an unknown value.
bool delay_option(const Command_Line& cl, Delay_Reading& reading) {
    reading = Delay_Reading::rule;
    const int delay = find_option("-delay", cl.argc, cl.argv);
    if (delay == 0) return true;
    if (delay + 1 < cl.argc && parse_delay_reading(cl.argv[delay + 1], reading)) return true;
    std::cerr << "The option -delay needs rule or as_written after it.\n";
    return false;
}
