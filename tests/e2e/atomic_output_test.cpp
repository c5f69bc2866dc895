// Outputs replaced whole or not at all: a failed, interrupted or concurrent command leaves the
// output path with the bytes it held (or absent), and no temporary file behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/expectations.h"
#include "support/seg2_builder.h"
#include "support/small_records.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

// The names in the folder, sorted; a temporary file left behind shows up here.
std::vector<std::string> names_in(const Scratch_Dir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs a shell command line in the folder, with $Q the tool; returns the exit status, or
// 128 + the signal that ended the shell's last command.
int shell(const Scratch_Dir& dir, const std::string& script) {
    const std::string line = "cd '" + dir.path() + "' && Q='" + tool_path() + "' && " + script;
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A run in the background whose standard input stays open until close_input().
class Background_Run {
public:
    // Standard error goes to /dev/null, or to error_file (a path in the folder) when given.
    Background_Run(const Scratch_Dir& dir, const std::vector<std::string>& args, int ignored_signal = 0,
                   const std::string& error_file = "") {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[0], 0);
            close(fds[0]);
            close(fds[1]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            if (chdir(dir.path().c_str()) != 0) _exit(127);
            if (!error_file.empty()) dup2(open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            if (ignored_signal != 0) ::signal(ignored_signal, SIG_IGN);
            const struct rlimit no_core = {0, 0};  // SIGQUIT, SIGXCPU and SIGXFSZ dump no core here
            setrlimit(RLIMIT_CORE, &no_core);
            exec_tool(args);
        }
        close(fds[0]);
        input_ = fds[1];
    }
    ~Background_Run() {
        close_input();
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            wait();
        }
    }
    void close_input() {
        if (input_ >= 0) close(input_);
        input_ = -1;
    }
    void signal(int s) { kill(pid_, s); }
    // The wait status.
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        waited_ = true;
        return status;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    bool waited_ = false;
};

// Waits until a file whose name starts with `prefix` holds at least `bytes` bytes.
bool wait_for_temporary(const Scratch_Dir& dir, const std::string& prefix, std::uintmax_t bytes) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            std::error_code ec;
            if (e.path().filename().string().rfind(prefix, 0) == 0 && e.file_size(ec) >= bytes && !ec) return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// A record of `traces` format 4 traces of `samples` samples each.
Bytes large_record(std::size_t traces, std::size_t samples) {
    Seg2_Builder b;
    b.keyword("UNITS", "m");
    for (std::size_t i = 0; i < traces; ++i)
        b.add_trace()
            .keyword("DELAY", "0").keyword("DESCALING_FACTOR", "1").keyword("SAMPLE_INTERVAL", "0.001")
            .keyword("STACK", "1")
            .float32_samples(std::vector<float>(samples, static_cast<float>(i)));
    return b.bytes();
}

const std::string old_bytes = "the output as it was";

// Runs the tool with standard output and standard error each either a pipe whose reader is
// already gone or /dev/null, standard input from `input` (a file in the folder, or /dev/null);
// returns the wait status.
int run_into_closed_pipes(const Scratch_Dir& dir, const std::vector<std::string>& args, bool out_closed,
                          bool err_closed, const std::string& input = "/dev/null") {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    close(fds[0]);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        const int null = open("/dev/null", O_WRONLY);
        const int in = open(input.c_str(), O_RDONLY);
        dup2(in, 0);
        dup2(out_closed ? fds[1] : null, 1);
        dup2(err_closed ? fds[1] : null, 2);
        ::signal(SIGPIPE, SIG_DFL);
        exec_tool(args);
    }
    close(fds[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

}  // namespace

// Every way of failing keeps an existing output as it was.
TEST(Atomic_Output, a_failed_command_keeps_the_old_output) {
    Scratch_Dir dir;
    dir.write("good.dat", three_trace_record().bytes());
    struct Case {
        const char* name;
        std::string script;
    };
    const Case cases[] = {
        {"missing input", "$Q -zero_traces 1 1 -infile typo.dat -outfile out.dat"},
        {"no descriptor left for the output", "(exec 3>&-; ulimit -n 4; $Q -zero_traces 1 1 -infile good.dat -outfile out.dat)"},
        {"merge list with a word for a number",
         "printf 'No.\\ngood.dat x\\nout.dat 1\\n' | $Q -merge -outfile out.dat"},
        {"merge list without No.", "printf 'good.dat 1\\n' | $Q -merge -outfile out.dat"},
        {"merge list with a number beyond 32 bits",
         "printf 'No.\\ngood.dat 99999999999\\n' | $Q -merge -outfile out.dat"},
        {"range refused", "$Q -delete_traces 2 9 -infile good.dat -outfile out.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("out.dat", old_bytes);
        EXPECT_EQ(shell(dir, c.script + " 2>/dev/null"), 1);
        EXPECT_EQ(dir.read_text("out.dat"), old_bytes);
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"good.dat", "out.dat"}));
    }
}

// A signal while the output is being written removes the temporary file and ends the process
// by that signal; the output keeps its old bytes.
TEST(Atomic_Output, a_signal_during_a_large_write_keeps_the_old_output) {
    Scratch_Dir dir;
    dir.write("big.sg2", large_record(64, 256 << 10));  // 64 MiB of samples
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXFSZ, SIGXCPU,
                  SIGVTALRM, SIGPROF}) {
        SCOPED_TRACE(strsignal(s));
        dir.write("out.sg2", old_bytes);
        Background_Run run(dir, {"-scale_traces", "2", "-infile", "big.sg2", "-outfile", "out.sg2"});
        ASSERT_TRUE(wait_for_temporary(dir, ".out.sg2.", 4 << 20));
        run.signal(s);
        const int status = run.wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), s);
        EXPECT_EQ(dir.read_text("out.sg2"), old_bytes);
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"big.sg2", "out.sg2"}));
    }
}

// The same for the raw trace file, and for a new path, which stays absent.
TEST(Atomic_Output, a_signal_during_extraction_leaves_no_raw_file) {
    Scratch_Dir dir;
    dir.write("big.sg2", large_record(64, 256 << 10));
    Background_Run run(dir, {"-extract_traces", "-infile", "big.sg2", "-tracefile", "raw.f32"});
    ASSERT_TRUE(wait_for_temporary(dir, ".raw.f32.", 4 << 20));
    run.signal(SIGTERM);
    const int status = run.wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"big.sg2"});
}

// A signal while the command waits for its script: the same, whatever the signal.
TEST(Atomic_Output, a_signal_while_reading_the_script_keeps_the_old_output) {
    Scratch_Dir dir;
    dir.write("in.sg2", three_trace_record().bytes());
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(s));
        dir.write("out.sg2", old_bytes);
        Background_Run run(dir, {"-set_keywords", "-infile", "in.sg2", "-outfile", "out.sg2"});
        ASSERT_TRUE(wait_for_temporary(dir, ".out.sg2.", 0));
        run.signal(s);
        const int status = run.wait();
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), s);
        EXPECT_EQ(dir.read_text("out.sg2"), old_bytes);
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"in.sg2", "out.sg2"}));
    }
}

// A signal ignored when the tool starts (nohup) stays ignored: the command completes.
TEST(Atomic_Output, an_ignored_signal_stays_ignored) {
    Scratch_Dir dir;
    dir.write("in.sg2", three_trace_record().bytes());
    Background_Run run(dir, {"-set_keywords", "-infile", "in.sg2", "-outfile", "out.sg2"}, SIGHUP);
    ASSERT_TRUE(wait_for_temporary(dir, ".out.sg2.", 0));
    run.signal(SIGHUP);
    run.close_input();
    const int status = run.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(dir.read("out.sg2"), three_trace_record().bytes());
}

// The report of -extract_traces is part of its work: when standard output cannot take it, the
// raw trace file is not made.
TEST(Atomic_Output, an_unwritten_report_leaves_no_raw_file) {
    Scratch_Dir dir;
    Seg2_Builder b = numbered_record(2);
    dir.write("in.sg2", b.bytes());
    EXPECT_EQ(shell(dir, "$Q -extract_traces -infile in.sg2 -tracefile raw.f32 > /dev/full 2> err.txt"), 1);
    EXPECT_NE(dir.read_text("err.txt").find("Cannot write the report to standard output: No space left on device\n"),
              std::string::npos);
    EXPECT_FALSE(dir.exists("raw.f32"));
    dir.write("raw.f32", old_bytes);
    EXPECT_EQ(shell(dir, "$Q -extract_traces -infile in.sg2 -tracefile raw.f32 > /dev/full 2> /dev/null"), 1);
    EXPECT_EQ(dir.read_text("raw.f32"), old_bytes);
}

// An output on a full device is reported with the system's reason.
TEST(Atomic_Output, a_full_device_is_reported) {
    Scratch_Dir dir;
    dir.write("in.sg2", numbered_record(3).bytes());
    const Tool_Result r = run_tool({"-scale_traces", "1", "-infile", "in.sg2", "-outfile", "/dev/full"}, dir.path());
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "Cannot write the output file /dev/full: No space left on device\n");
}

// Standard input redirected from the output file: the script is read from the old file, and
// the record then takes its place.
TEST(Atomic_Output, standard_input_from_the_output_is_read_before_it_is_replaced) {
    Scratch_Dir dir;
    dir.write("in.sg2", three_trace_record().bytes());
    dir.write("s.txt", std::string("f COMPANY Quarry\n"));
    EXPECT_EQ(shell(dir, "$Q -set_keywords -infile in.sg2 -outfile s.txt < s.txt"), 0);
    const Tool_Result r = run_tool({"-print", "-infile", "s.txt"}, dir.path());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_NE(r.out.find("COMPANY:  Quarry\n"), std::string::npos);
}

// With standard error closed, a notice goes nowhere rather than into the output record.
TEST(Atomic_Output, closed_standard_descriptors_take_no_file) {
    Scratch_Dir dir;
    Seg2_Builder b;  // no UNITS: -merge looks it up and writes a notice
    for (std::int16_t i = 1; i <= 2; ++i)
        b.add_trace().keyword("DESCALING_FACTOR", "1").keyword("STACK", "1").int16_samples({i, i, i});
    dir.write("a.sg2", b.bytes());
    EXPECT_EQ(shell(dir, "printf 'No.\\na.sg2 1\\na.sg2 2\\n' | $Q -merge -outfile m.sg2 2>&-"), 0);
    EXPECT_EQ(dir.read("m.sg2"), b.bytes());
    // Standard output closed: the report goes nowhere, and the raw file is still written.
    EXPECT_EQ(shell(dir, "$Q -extract_traces -infile a.sg2 -tracefile raw.f32 >&- 2>/dev/null"), 0);
    EXPECT_EQ(dir.read("raw.f32").size(), 2u * 3u * 4u);
    // Standard input closed: the script is empty, the record written unchanged.
    EXPECT_EQ(shell(dir, "$Q -set_keywords -infile a.sg2 -outfile s.sg2 <&-"), 0);
    EXPECT_EQ(dir.read("s.sg2"), b.bytes());
}

// Concurrent writers of one output: the output is one of the whole records, never a mix.
TEST(Atomic_Output, concurrent_writers_leave_one_whole_record) {
    Scratch_Dir dir;
    dir.write("in.sg2", large_record(16, 64 << 10));  // 4 MiB
    std::vector<Bytes> whole;
    for (const char* factor : {"1", "2", "3"}) {
        ASSERT_EQ(run_tool({"-scale_traces", factor, "-infile", "in.sg2", "-outfile", "one.sg2"}, dir.path()).exit_status, 0);
        whole.push_back(dir.read("one.sg2"));
    }
    for (int trial = 0; trial < 5; ++trial) {
        SCOPED_TRACE(trial);
        EXPECT_EQ(shell(dir, "for f in 1 2 3; do $Q -scale_traces $f -infile in.sg2 -outfile out.sg2 & done; wait"), 0);
        const Bytes out = dir.read("out.sg2");
        EXPECT_TRUE(out == whole[0] || out == whole[1] || out == whole[2]) << out.size();
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"in.sg2", "one.sg2", "out.sg2"}));
    }
}

// The replaced output keeps its mode; a new one gets the umask's; a symbolic link stays a link
// and its target is replaced.
TEST(Atomic_Output, mode_and_links_are_kept) {
    Scratch_Dir dir;
    const Bytes record = numbered_record(3).bytes();
    dir.write("in.sg2", record);
    dir.write("out.sg2", old_bytes);
    chmod(dir.file("out.sg2").c_str(), 0604);
    EXPECT_EQ(shell(dir, "umask 077 && $Q -zero_traces 1 1 -infile in.sg2 -outfile out.sg2"), 0);
    struct stat st;
    ASSERT_EQ(stat(dir.file("out.sg2").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);

    EXPECT_EQ(shell(dir, "umask 027 && $Q -zero_traces 1 1 -infile in.sg2 -outfile new.sg2"), 0);
    ASSERT_EQ(stat(dir.file("new.sg2").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    std::filesystem::create_directory(dir.file("sub"));
    dir.write("sub/target.sg2", old_bytes);
    std::filesystem::create_symlink("sub/target.sg2", dir.file("link.sg2"));
    EXPECT_EQ(shell(dir, "$Q -scale_traces 1 -infile in.sg2 -outfile link.sg2"), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.sg2")));
    EXPECT_EQ(dir.read("sub/target.sg2"), record);
    // A link to a file that does not exist yet: the file is made where it points.
    std::filesystem::create_symlink("sub/later.sg2", dir.file("dangling.sg2"));
    EXPECT_EQ(shell(dir, "$Q -scale_traces 1 -infile in.sg2 -outfile dangling.sg2"), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("dangling.sg2")));
    EXPECT_EQ(dir.read("sub/later.sg2"), record);
}

// A file the user may not write is not replaced, even in a folder they may write.
TEST(Atomic_Output, a_read_only_output_is_not_replaced) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
    Scratch_Dir dir;
    dir.write("in.sg2", numbered_record(3).bytes());
    dir.write("out.sg2", old_bytes);
    chmod(dir.file("out.sg2").c_str(), 0444);
    const Tool_Result r = run_tool({"-scale_traces", "1", "-infile", "in.sg2", "-outfile", "out.sg2"}, dir.path());
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "Cannot create the output file out.sg2: Permission denied\n");
    EXPECT_EQ(dir.read_text("out.sg2"), old_bytes);
}

// A record is written in one forward pass, so it can go to a pipe, and a pipe can be read.
TEST(Atomic_Output, records_go_through_pipes_and_fifos) {
    Scratch_Dir dir;
    const Bytes big = large_record(8, 64 << 10);  // 2 MiB, far more than a pipe holds
    dir.write("big.sg2", big);
    EXPECT_EQ(shell(dir, "$Q -scale_traces 1 -infile big.sg2 -outfile /dev/stdout | cat > piped.sg2"), 0);
    EXPECT_TRUE(same_bytes(big, dir.read("piped.sg2")));
    EXPECT_EQ(shell(dir, "$Q -zero_traces 1 1 -infile big.sg2 -outfile /dev/stdout | "
                         "$Q -print -concise -infile /dev/stdin > report.txt"),
              0);
    EXPECT_NE(dir.read_text("report.txt").find("Number of traces = 8\n"), std::string::npos);
    // A FIFO is written where it is; the raw trace file too.
    EXPECT_EQ(shell(dir, "mkfifo fifo && { cat fifo > from_fifo.sg2 & "
                         "$Q -scale_traces 1 -infile big.sg2 -outfile fifo; wait; }"),
              0);
    EXPECT_TRUE(same_bytes(big, dir.read("from_fifo.sg2")));
    EXPECT_EQ(shell(dir, "mkfifo raw && { cat raw > raw.f32 & "
                         "$Q -extract_traces -infile big.sg2 -tracefile raw > /dev/null; wait; }"),
              0);
    EXPECT_EQ(dir.read("raw.f32").size(), 8u * (64u << 10) * 4u);
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_fifo(dir.file("fifo"), ec));
    // /dev/stdout redirected to a file is that file, written in place.
    EXPECT_EQ(shell(dir, "$Q -scale_traces 1 -infile big.sg2 -outfile /dev/stdout > direct.sg2"), 0);
    EXPECT_TRUE(same_bytes(big, dir.read("direct.sg2")));
}

// An output that names one of the process's descriptors is written through it: appended where
// the shell put it, never reopened and emptied.
TEST(Atomic_Output, an_output_naming_a_descriptor_is_written_through_it) {
    Scratch_Dir dir;
    const Bytes record = numbered_record(3).bytes();
    dir.write("in.sg2", record);
    struct Case {
        const char* name;
        const char* script;
    };
    const Case cases[] = {
        {"/dev/stdout appended", "$Q -scale_traces 1 -infile in.sg2 -outfile /dev/stdout >> log.txt"},
        {"/dev/stderr appended", "$Q -scale_traces 1 -infile in.sg2 -outfile /dev/stderr 2>> log.txt"},
        {"/dev/fd/3", "$Q -scale_traces 1 -infile in.sg2 -outfile /dev/fd/3 3>> log.txt"},
        {"/proc/self/fd/1", "$Q -scale_traces 1 -infile in.sg2 -outfile /proc/self/fd/1 >> log.txt"},
        {"a link to /dev/stdout", "ln -sf /dev/stdout out.lnk && $Q -scale_traces 1 -infile in.sg2 -outfile out.lnk >> log.txt"},
        {"after the shell's own lines", "{ $Q -scale_traces 1 -infile in.sg2 -outfile /dev/stdout; } > log.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool emptied = std::string(c.name) == "after the shell's own lines";
        dir.write("log.txt", std::string("line 1\n"));
        EXPECT_EQ(shell(dir, c.script), 0);
        Bytes expected;
        if (!emptied) expected = Bytes{'l', 'i', 'n', 'e', ' ', '1', '\n'};
        expected.insert(expected.end(), record.begin(), record.end());
        EXPECT_TRUE(same_bytes(expected, dir.read("log.txt")));
    }
    // A descriptor the process does not hold, or holds for reading only.
    EXPECT_EQ(shell(dir, "$Q -scale_traces 1 -infile in.sg2 -outfile /dev/fd/7 2> err.txt"), 1);
    EXPECT_EQ(dir.read_text("err.txt"), "Cannot create the output file /dev/fd/7: Bad file descriptor\n");
    EXPECT_EQ(shell(dir, "$Q -scale_traces 1 -infile in.sg2 -outfile /dev/fd/3 3< log.txt 2> err.txt"), 1);
    EXPECT_EQ(dir.read_text("err.txt"), "Cannot create the output file /dev/fd/3: Bad file descriptor\n");
}

// A command that fails after it began writing through a descriptor: a regular file is cut back
// to the length it had (so >> leaves it as it was); a pipe keeps what it got, and the status
// tells the failure.
TEST(Atomic_Output, a_failure_through_a_descriptor_cuts_the_file_back) {
    Scratch_Dir dir;
    const Bytes big = large_record(8, 64 << 10);  // 2 MiB
    dir.write("big.sg2", big);
    // The raw trace file is written whole, then the report fails (a full device).
    dir.write("log.txt", std::string("line 1\n"));
    EXPECT_EQ(shell(dir, "$Q -extract_traces -infile big.sg2 -tracefile /dev/fd/3 3>> log.txt > /dev/full 2> err.txt"), 1);
    EXPECT_NE(dir.read_text("err.txt").find("Cannot write the report to standard output: No space left on device\n"),
              std::string::npos);
    EXPECT_EQ(dir.read_text("log.txt"), "line 1\n");
    // Ended by a signal (a file size limit) while writing: the same.
    EXPECT_EQ(shell(dir, "(ulimit -f 200; exec $Q -scale_traces 2 -infile big.sg2 -outfile /dev/stdout >> log.txt)"
                         " 2> /dev/null; echo $? > status.txt"),
              0);
    EXPECT_EQ(dir.read_text("status.txt"), std::to_string(128 + SIGXFSZ) + "\n");
    EXPECT_EQ(dir.read_text("log.txt"), "line 1\n");
    // A pipe keeps what it was given.
    EXPECT_EQ(shell(dir, "{ $Q -extract_traces -infile big.sg2 -tracefile /dev/fd/3 3>&1 > /dev/full 2> /dev/null; "
                         "echo $? > status.txt; } | wc -c > count.txt"),
              0);
    EXPECT_EQ(dir.read_text("status.txt"), "1\n");
    EXPECT_EQ(std::stoul(dir.read_text("count.txt")), 8ul * (64ul << 10) * 4ul);
}

// Links: a loop is refused as the shell refuses it, and the link stays; in a sticky folder that
// everyone may write, a link that belongs neither to the folder's owner nor to the user is not
// followed, even by root.
TEST(Atomic_Output, links_that_are_not_followed) {
    Scratch_Dir dir;
    dir.write("in.sg2", numbered_record(3).bytes());
    std::filesystem::create_symlink("self.sg2", dir.file("self.sg2"));
    Tool_Result r = run_tool({"-scale_traces", "1", "-infile", "in.sg2", "-outfile", "self.sg2"}, dir.path());
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "Cannot create the output file self.sg2: Too many levels of symbolic links\n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("self.sg2")));

    if (geteuid() != 0) GTEST_SKIP() << "a link owned by another user needs root to make";
    std::filesystem::create_directory(dir.file("shared"));
    chmod(dir.file("shared").c_str(), 01777);
    dir.write("target.sg2", old_bytes);
    struct Case {
        const char* name;
        uid_t link_owner;
        mode_t folder_mode;
        bool followed;
    };
    const Case cases[] = {
        {"another user's link in a sticky shared folder", 4321, 01777, false},
        {"the user's own link", 0, 01777, true},
        {"not sticky", 4321, 0777, true},
        {"sticky but not written by all", 4321, 01775, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chmod(dir.file("shared").c_str(), c.folder_mode);
        std::filesystem::remove(dir.file("shared/out.sg2"));
        std::filesystem::create_symlink(dir.file("target.sg2"), dir.file("shared/out.sg2"));
        ASSERT_EQ(lchown(dir.file("shared/out.sg2").c_str(), c.link_owner, c.link_owner), 0);
        dir.write("target.sg2", old_bytes);
        r = run_tool({"-scale_traces", "1", "-infile", "in.sg2", "-outfile", "shared/out.sg2"}, dir.path());
        if (c.followed) {
            EXPECT_EQ(r.exit_status, 0);
            EXPECT_EQ(dir.read("target.sg2"), numbered_record(3).bytes());
        } else {
            EXPECT_EQ(r.exit_status, 1);
            EXPECT_EQ(r.err, "The output shared/out.sg2 is a symbolic link in a shared folder, owned by another user; "
                             "quarrix will not write through it.\n");
            EXPECT_EQ(dir.read_text("target.sg2"), old_bytes);
        }
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file("shared/out.sg2")));
    }
}

// Standard error as a closed pipe: the notices go nowhere and the command does its work. A
// report on a closed standard output ends the command by SIGPIPE, its temporary file removed
// and nothing said.
TEST(Atomic_Output, closed_pipes_on_the_standard_streams) {
    Scratch_Dir dir;
    dir.write("in.sg2", numbered_record(2).bytes());
    std::string script;
    for (int i = 0; i < 2000; ++i) script += "f NOT_THERE_" + std::to_string(i) + "\n";
    dir.write("script.txt", script);
    int status = run_into_closed_pipes(dir, {"-delete_keywords", "-infile", "in.sg2", "-outfile", "out.sg2"}, false,
                                       true, "script.txt");
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(dir.read("out.sg2"), numbered_record(2).bytes());
    // The shell's form of it: the first notice is shown, and the command completes.
    EXPECT_EQ(shell(dir, "bash -c \"$Q -delete_keywords -infile in.sg2 -outfile out2.sg2 < script.txt 2>&1 | head -n 1 "
                         "> first.txt; echo \\${PIPESTATUS[0]} > status.txt\""),
              0);
    EXPECT_EQ(dir.read_text("status.txt"), "0\n");
    EXPECT_EQ(dir.read_text("first.txt").rfind("Class String_Block", 0), 0u) << dir.read_text("first.txt");
    EXPECT_TRUE(dir.exists("out2.sg2"));

    status = run_into_closed_pipes(dir, {"-extract_traces", "-infile", "in.sg2", "-tracefile", "raw.f32"}, true, false);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"first.txt", "in.sg2", "out.sg2", "out2.sg2", "script.txt",
                                                       "status.txt"}));
    // Both closed: the report still ends it, quietly.
    status = run_into_closed_pipes(dir, {"-print", "-infile", "in.sg2"}, true, true);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
}

// A pipe is read whole before the record is read: past 64 MB into a temporary file in $TMPDIR,
// which leaves the folder at once; the record reads the same either way.
TEST(Atomic_Output, a_long_pipe_goes_to_a_temporary_file) {
    Scratch_Dir dir;
    std::filesystem::create_directory(dir.file("tmp"));
    dir.write("small.sg2", large_record(4, 1 << 10));
    dir.write("long.sg2", large_record(17, 1 << 20));  // 68 MiB
    const std::string concise = "$Q -print -concise -infile /dev/stdin";
    EXPECT_EQ(shell(dir, "cat long.sg2 | TMPDIR=tmp " + concise + " > piped.txt"), 0);
    EXPECT_EQ(shell(dir, concise + " < long.sg2 > direct.txt"), 0);
    EXPECT_EQ(dir.read_text("piped.txt"), dir.read_text("direct.txt"));
    EXPECT_NE(dir.read_text("piped.txt").find("Number of traces = 17\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("tmp")));
    // Where no temporary file can be made, only the long pipe is refused.
    EXPECT_EQ(shell(dir, "cat small.sg2 | TMPDIR=no/such " + concise + " > /dev/null"), 0);
    EXPECT_EQ(shell(dir, "cat long.sg2 | TMPDIR=no/such " + concise + " > /dev/null 2> err.txt"), 1);
    EXPECT_EQ(dir.read_text("err.txt"), "Cannot open the input file /dev/stdin: No such file or directory\n");
}

// An input cut short by another program while it is mapped: the fault is the error "The input
// FILE changed while it was being read.", exit 1, and the output keeps its old bytes.
TEST(Atomic_Output, an_input_cut_short_while_it_is_read) {
    Scratch_Dir dir;
    const Bytes record = large_record(2000, 256);  // 2 MB of short traces: read through a mapping
    for (const char* command : {"-set_keywords", "-delete_keywords"}) {
        SCOPED_TRACE(command);
        dir.write("in.sg2", record);
        dir.write("out.sg2", old_bytes);
        Background_Run run(dir, {command, "-infile", "in.sg2", "-outfile", "out.sg2"}, 0, "err.txt");
        // The record is open and mapped while the script is read.
        ASSERT_TRUE(wait_for_temporary(dir, ".out.sg2.", 0));
        ASSERT_EQ(truncate(dir.file("in.sg2").c_str(), 100000), 0);
        run.close_input();
        const int status = run.wait();
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status << " signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(dir.read_text("err.txt"), "The input in.sg2 changed while it was being read.\n");
        EXPECT_EQ(dir.read_text("out.sg2"), old_bytes);
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"err.txt", "in.sg2", "out.sg2"}));
    }
}

// The same for the commands that read a mapped record while they write to standard output: the
// first byte out shows that the record is open; the file is then cut short, and what is left
// to read faults. The pipe keeps what it was given; the status and the message tell the change.
TEST(Atomic_Output, an_input_cut_short_while_a_report_or_a_record_goes_out) {
    Scratch_Dir dir;
    const Bytes record = large_record(4000, 1000);  // 16 MB of short traces
    const std::vector<std::vector<std::string>> commands = {
        {"-print", "-json", "-infile", "in.sg2"},
        {"-scale_traces", "2", "-infile", "in.sg2", "-outfile", "/dev/stdout"},
        {"-export_segy", "-infile", "in.sg2", "-outfile", "/dev/stdout"},
    };
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[0]);
        dir.write("in.sg2", record);
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.path().c_str()) != 0) _exit(127);
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            dup2(open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            exec_tool(args);
        }
        close(out[1]);
        char first = 0;
        ASSERT_EQ(read(out[0], &first, 1), 1);
        ASSERT_EQ(truncate(dir.file("in.sg2").c_str(), 100000), 0);
        char block[65536];
        while (read(out[0], block, sizeof block) > 0) {
        }
        close(out[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string err = dir.read_text("err.txt");
        EXPECT_NE(err.find("The input in.sg2 changed while it was being read.\n"), std::string::npos) << err;
    }
}
