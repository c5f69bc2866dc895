#ifndef QUARRIX_TESTS_SUPPORT_TOOL_RUNNER_H
#define QUARRIX_TESTS_SUPPORT_TOOL_RUNNER_H

// Runs the built quarrix binary and captures everything it does, and gives each test a fresh
// scratch directory.
//
// Example:
//   Scratch_Dir dir;
//   dir.write("in.sg2", builder.bytes());
//   Tool_Result r = run_tool({"-print", "-infile", "in.sg2"}, dir.path());
//   EXPECT_EQ(r.exit_status, 0);
//   EXPECT_EQ(r.err, "");
//   EXPECT_EQ(dir.read("out.sg2"), expected_bytes);

#include <optional>
#include <string>
#include <vector>

#include "support/seg2_builder.h"

namespace seg2test {

struct Tool_Result {
    int exit_status = -1;     // the process exit status; -1 when it did not exit normally
    int signal = 0;           // the signal that ended it, 0 when it exited
    bool timed_out = false;   // killed after the time limit
    std::string out;          // standard output, exact bytes
    std::string err;          // standard error, exact bytes
};

// Path of the binary under test (QUARRIX_TOOL_PATH).
std::string tool_path();

// In a forked child: replaces the process with the tool run with these arguments; exits with
// 127 when it cannot be started.
[[noreturn]] void exec_tool(const std::vector<std::string>& args);

// Runs the tool with these arguments (argv[1..]) in the working directory cwd (empty: the
// test's own). Standard input receives stdin_bytes and is then closed; without them it is
// /dev/null, so the tool never waits for input. A run longer than timeout_seconds is killed.
// memory_limit_mb > 0 caps the tool's address space (RLIMIT_AS), so that an allocation far
// beyond what the input holds fails instead of succeeding lazily; the cap is left off in
// builds with AddressSanitizer, whose shadow memory needs the address space.
Tool_Result run_tool(const std::vector<std::string>& args, const std::string& cwd = "",
                     const std::optional<std::string>& stdin_bytes = std::nullopt,
                     int timeout_seconds = 60, int memory_limit_mb = 0);

// A fresh temporary directory, removed with everything in it when the object goes.
class Scratch_Dir {
public:
    Scratch_Dir();
    ~Scratch_Dir();
    Scratch_Dir(const Scratch_Dir&) = delete;
    Scratch_Dir& operator=(const Scratch_Dir&) = delete;

    const std::string& path() const { return path_; }
    // Absolute path of a name inside the directory.
    std::string file(const std::string& name) const;

    void write(const std::string& name, const Bytes& bytes) const;
    void write(const std::string& name, const std::string& bytes) const;
    // The file's bytes; a test failure (and empty result) when it cannot be read.
    Bytes read(const std::string& name) const;
    std::string read_text(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::string path_;
};

// Whole-file helpers for any path.
void write_file(const std::string& path, const Bytes& bytes);
Bytes read_file(const std::string& path);
bool file_exists(const std::string& path);

}  // namespace seg2test

#endif
