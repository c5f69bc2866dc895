#ifndef QUARRIX_CLI_COMMAND_LINE_H
#define QUARRIX_CLI_COMMAND_LINE_H

// The command line as the platform delivers it; element 0 is the program path.
struct Command_Line {
    int argc = 0;
    char** argv = nullptr;
};

#endif
