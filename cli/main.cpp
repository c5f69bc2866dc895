#include <iostream>
#include <new>
#include <stdexcept>

#include "cli/command_frame.h"
#include "cli/command_table.h"

int main(int argc, char** argv) {
    // Reports go through a buffer; standard error stays tied to standard output, so the two
    // come out in the order they were written.
    std::ios::sync_with_stdio(false);
    try {
        return dispatch(Command_Line{argc, argv});
    } catch (const std::bad_alloc&) {
        std::cout.flush();
        std::cerr << "Not enough memory to complete the command.\n";
    } catch (const std::length_error& e) {
        std::cout.flush();
        std::cerr << "A size is too large to handle: " << e.what() << '\n';
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "The command failed: " << e.what() << '\n';
    }
    return exit_failed;
}
