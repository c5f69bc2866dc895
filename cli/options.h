#ifndef QUARRIX_CLI_OPTIONS_H
#define QUARRIX_CLI_OPTIONS_H

// The command line as the platform delivers it; element 0 is the program path.
struct Command_Line {
    int argc = 0;
    char** argv = nullptr;
};

// Index of the first element 1..argc-1 equal to the word, or 0 when it is absent.
int find_option(const char* word, int argc, char** argv);

// The value after an option, or nullptr when the option is absent or stands last with no
// value after it; in both cases the option's message has been written to standard error.
const char* required_option(const Command_Line& cl, const char* option);

// The message written when an option is missing.
const char* missing_option_message(const char* option);

#endif
