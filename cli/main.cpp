#include <cerrno>
#include <iostream>
#include <new>
#include <stdexcept>

#include "cli/command_frame.h"
#include "cli/dispatch.h"
#include "files/checked_open.h"
#include "files/temporary_files.h"

int main(int argc, char** argv) {
    open_closed_standard_descriptors();
    remove_temporary_files_on_signals();
    // Reports go through a buffer; standard error stays tied to standard output, so the two
    // come out in the order they were written.
    std::ios::sync_with_stdio(false);
    use_report_buffer();
    use_notice_buffer();
    try {
        const int status = dispatch(Command_Line{argc, argv});
        // A report made from an input that changed meanwhile does not count as done.
        if (status != exit_failed && report_changed_input()) return exit_failed;
        return status;
    } catch (const std::bad_alloc&) {
        std::cout.flush();
        std::cerr << "Not enough memory to complete the command.\n";
    } catch (const std::length_error& e) {
        std::cout.flush();
        std::cerr << "A size is too large to handle: " << e.what() << '\n';
    } catch (const std::exception& e) {
        std::cout.flush();
        if (!report_changed_input()) std::cerr << "The command failed: " << e.what() << '\n';
    }
    return exit_failed;
}
