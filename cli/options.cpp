#include "cli/options.h"

#include <cstring>
#include <iostream>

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
