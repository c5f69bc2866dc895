// A command that reads standard input tells a user at a terminal what it waits for; the tool runs
// here with a pseudo-terminal as its standard input, as a user's shell would start it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/seg2_builder.h"
#include "support/small_records.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

// Runs the tool with a pseudo-terminal as standard input, types `typed` at it and then Ctrl-D;
// standard output and standard error are pipes, read whole.
Tool_Result run_at_terminal(const std::vector<std::string>& args, const std::string& cwd, const std::string& typed) {
    Tool_Result result;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return result;
    }
    const std::string terminal = ptsname(master);
    const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY);
    int out[2], err[2];
    if (slave < 0 || pipe(out) != 0 || pipe(err) != 0) {
        ADD_FAILURE() << "no terminal or pipes";
        return result;
    }
    std::vector<std::string> words = {tool_path()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        dup2(slave, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {slave, master, out[0], out[1], err[0], err[1]}) close(fd);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    const std::string keys = typed + "\x04";  // Ctrl-D at the start of a line: the end of input
    if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) ADD_FAILURE() << "write";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int fds[2] = {out[0], err[0]};
    std::string* into[2] = {&result.out, &result.err};
    char buf[4096];
    while (fds[0] >= 0 || fds[1] >= 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd p[3] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}, {master, POLLIN, 0}};
        if (poll(p, 3, 100) <= 0) continue;
        if (p[2].revents & POLLIN) (void)!read(master, buf, sizeof buf);  // the terminal's echo
        for (int i = 0; i < 2; ++i) {
            if (fds[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(fds[i], buf, sizeof buf);
            if (n > 0) {
                into[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                close(fds[i]);
                fds[i] = -1;
            }
        }
    }
    for (int fd : fds)
        if (fd >= 0) close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    close(slave);
    close(master);
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

std::string hint(const std::string& what) {
    return "Reading " + what + " from standard input (end it with Ctrl-D).\n";
}

}  // namespace

TEST(Terminal_Input, a_command_reading_a_terminal_says_what_it_waits_for) {
    Scratch_Dir dir;
    dir.write("a", numbered_record(3).bytes());
    dir.write("raw", std::string(8, '\0'));
    struct Case {
        std::vector<std::string> args;
        std::string what;
    };
    const std::vector<Case> cases = {
        {{"-set_keywords", "-infile", "a", "-outfile", "b"}, "the edit script"},
        {{"-delete_keywords", "-infile", "a", "-outfile", "b"}, "the edit script"},
        {{"-create_seg2", "-tracefile", "raw", "-outfile", "b"}, "the trace table"},
        {{"-merge", "-outfile", "b"}, "the merge list"},
        {{"-export_segy", "-list", "-", "-outfile", "b"}, "the list of records"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        // Nothing typed: the hint comes first, then what the command says of an empty input;
        // through a pipe the command says the same without the hint.
        const Tool_Result r = run_at_terminal(c.args, dir.path(), "");
        ASSERT_FALSE(r.timed_out);
        const Tool_Result piped = run_tool(c.args, dir.path(), std::string());
        EXPECT_EQ(r.exit_status, piped.exit_status);
        EXPECT_EQ(r.err, hint(c.what) + piped.err);
        EXPECT_EQ(r.out, piped.out);
        std::remove(dir.file("b").c_str());
    }
    // What is typed is read as a script.
    const Tool_Result typed = run_at_terminal({"-set_keywords", "-infile", "a", "-outfile", "b"}, dir.path(),
                                              "f NOTE typed at a terminal\n");
    EXPECT_EQ(typed.exit_status, 0);
    EXPECT_EQ(typed.err, hint("the edit script"));
    const Bytes out = dir.read("b");
    EXPECT_NE(std::string(out.begin(), out.end()).find("NOTE typed at a terminal"), std::string::npos);
}
