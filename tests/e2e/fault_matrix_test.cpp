// Every command against every fault: the table of commands below times the table of faults,
// run as their product through the built binary.
//
// To cover a new command, add its row to `commands()`: its words, with these placeholders for
// the files the matrix lays out (every fault then finds what it needs in them):
//   IN, IN2    a SEG-2 record (in.sg2, in2.sg2) with positions, stations and clear first breaks
//   LIST       a list of records naming in.sg2 (list.txt)
//   SRC, RCV   station tables of the record's shot and receivers (sources.txt, receivers.txt)
//   STATIONS   a table of shot stations by file name (stations.csv)
//   PICKS      a picks CSV of in.sg2 (picks.csv)
//   RAW        the raw samples of in.sg2, as -extract_traces writes them (raw.f32)
//   SEGY       in.sg2 as a SEG-Y file (in.sgy)
//   OUT        the output file; OUTDIR the output folder
// with the kind of its output (a SEG-2 record, another kind, a folder of records, or only
// standard output), the ending its output takes, its standard input (IN is replaced there too),
// and, for a command that also reads a list of records, the same command with -list LIST.
// A fault that does not apply to a command (a list fault for a command without a list, an
// output fault for -print) passes it by.

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/seg2_builder.h"
#include "support/tool_runner.h"

using namespace seg2test;
namespace fs = std::filesystem;

namespace {

enum class Output { seg2, other, folder, none };

struct Command {
    const char* word;
    std::vector<std::string> args;
    Output output;
    const char* ending;               // of OUT
    std::string stdin_text;           // IN replaced as in the arguments
    std::vector<std::string> list_args;  // the same with -list LIST; empty when it takes none
};

const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"-delete_traces", {"-delete_traces", "1", "1", "-infile", "IN", "-outfile", "OUT"}, Output::seg2, ".sg2", "", {}},
        {"-zero_traces", {"-zero_traces", "1", "2", "-infile", "IN", "-outfile", "OUT"}, Output::seg2, ".sg2", "", {}},
        {"-print", {"-print", "-infile", "IN"}, Output::none, "", "", {}},
        {"-set_keywords", {"-set_keywords", "-infile", "IN", "-outfile", "OUT"}, Output::seg2, ".sg2", "", {}},
        {"-delete_keywords", {"-delete_keywords", "-infile", "IN", "-outfile", "OUT"}, Output::seg2, ".sg2", "", {}},
        {"-extract_traces", {"-extract_traces", "-infile", "IN", "-tracefile", "OUT"}, Output::other, ".f32", "", {}},
        {"-create_seg2", {"-create_seg2", "-tracefile", "RAW", "-outfile", "OUT"}, Output::seg2, ".sg2", "TABLE", {}},
        {"-merge", {"-merge", "-outfile", "OUT"}, Output::seg2, ".sg2", "File Trace No.\nIN 1\nIN 2\n", {}},
        {"-scale_traces", {"-scale_traces", "2", "-infile", "IN", "-outfile", "OUT"}, Output::seg2, ".sg2", "", {}},
        {"-stack_traces", {"-stack_traces", "add", "-infile1", "IN", "-infile2", "IN2", "-outfile", "OUT"}, Output::seg2,
         ".sg2", "", {}},
        {"-export_segy", {"-export_segy", "-infile", "IN", "-outfile", "OUT"}, Output::other, ".sgy", "",
         {"-export_segy", "-list", "LIST", "-outfile", "OUT"}},
        {"-plot", {"-plot", "-infile", "IN", "-picks", "PICKS", "-outfile", "OUT"}, Output::other, ".png", "", {}},
        {"-plot -list", {"-plot", "-list", "LIST", "-outfile", "OUT"}, Output::other, ".pdf", "",
         {"-plot", "-list", "LIST", "-outfile", "OUT"}},
        {"-repair", {"-repair", "-infile", "IN", "-outfile", "OUT"}, Output::seg2, ".sg2", "", {}},
        {"-pick_first_breaks", {"-pick_first_breaks", "-infile", "IN", "-outfile", "OUT"}, Output::other, ".csv", "",
         {"-pick_first_breaks", "-list", "LIST", "-outfile", "OUT"}},
        {"-import_segy", {"-import_segy", "-infile", "SEGY", "-outfile", "OUT"}, Output::seg2, ".sg2", "", {}},
        {"-survey", {"-survey", "-list", "LIST", "-outfile", "OUT"}, Output::other, ".txt", "",
         {"-survey", "-list", "LIST", "-outfile", "OUT"}},
        {"-set_geometry",
         {"-set_geometry", "-list", "LIST", "-sources", "SRC", "-receivers", "RCV", "-stations", "STATIONS", "-outdir",
          "OUTDIR"},
         Output::folder, "", "",
         {"-set_geometry", "-list", "LIST", "-sources", "SRC", "-receivers", "RCV", "-stations", "STATIONS", "-outdir",
          "OUTDIR"}},
        {"-review", {"-review", "-infile", "IN", "-picks", "PICKS", "-outfile", "OUT"}, Output::other, ".html", "",
         {"-review", "-list", "LIST", "-outfile", "OUT"}},
        {"-dispersion", {"-dispersion", "-infile", "IN", "-outfile", "OUT"}, Output::other, ".csv", "",
         {"-dispersion", "-list", "LIST", "-outfile", "OUT"}},
    };
    return table;
}

const std::map<std::string, std::string> default_files = {
    {"IN", "in.sg2"},          {"IN2", "in2.sg2"},         {"LIST", "list.txt"},   {"SRC", "sources.txt"},
    {"RCV", "receivers.txt"},  {"STATIONS", "stations.csv"}, {"PICKS", "picks.csv"}, {"RAW", "raw.f32"},
    {"SEGY", "in.sgy"},
};
const char* const record_inputs[] = {"IN", "IN2", "RAW", "SEGY"};
const char* const text_inputs[] = {"LIST", "SRC", "RCV", "STATIONS", "PICKS"};

bool uses(const std::vector<std::string>& args, const std::string& placeholder) {
    return std::find(args.begin(), args.end(), placeholder) != args.end();
}

// Whether the command in this form reads the file: named in its words, or for in.sg2 also
// through the list or its standard input.
bool reads(const Command& c, const std::vector<std::string>& args, const std::string& placeholder) {
    if (uses(args, placeholder)) return true;
    return placeholder == "IN" && (uses(args, "LIST") || c.stdin_text.find("IN") != std::string::npos);
}

bool reads(const Command& c, const std::string& placeholder) { return reads(c, c.args, placeholder); }

// The command's forms: its words, and the same with -list LIST when it has that form.
std::vector<const std::vector<std::string>*> forms(const Command& c) {
    std::vector<const std::vector<std::string>*> all = {&c.args};
    if (!c.list_args.empty() && c.list_args != c.args) all.push_back(&c.list_args);
    return all;
}

// ---- the files the matrix lays out -------------------------------------------------------

struct Layout {
    std::size_t traces, samples;
};
const Layout small_layout{12, 200};
const Layout big_layout{600, 1000};  // 2.4 MB of short traces: read through a mapping

Bytes record_bytes(const Layout& l) {
    Seg2_Builder b;
    b.keyword("UNITS", "m");
    for (std::size_t t = 1; t <= l.traces; ++t) {
        Trace_Desc& trace = b.add_trace();
        trace.keyword("CHANNEL_NUMBER", std::to_string(t));
        trace.keyword("DELAY", "0");
        trace.keyword("DESCALING_FACTOR", "1");
        trace.keyword("RECEIVER_LOCATION", std::to_string(2 * t) + " 0 0");
        trace.keyword("RECEIVER_STATION_NUMBER", std::to_string(t));
        trace.keyword("SAMPLE_INTERVAL", "0.0005");
        trace.keyword("SOURCE_LOCATION", "0 0 0");
        trace.keyword("SOURCE_STATION_NUMBER", "7");
        trace.keyword("STACK", "1");
        std::vector<float> v(l.samples);
        const std::size_t arrival = std::min(l.samples - 1, 20 + 2 * t % (l.samples / 2));
        for (std::size_t i = 0; i < l.samples; ++i)
            v[i] = i < arrival ? 0.001f * static_cast<float>((i * 7919 + t) % 13) - 0.006f
                               : (i % 8 < 4 ? 1.0f : -1.0f) * 100.0f;
        trace.float32_samples(v);
    }
    return b.bytes();
}

const Bytes& cached_record(const Layout& l) {
    static std::map<std::size_t, Bytes> made;
    auto it = made.find(l.traces);
    if (it == made.end()) it = made.emplace(l.traces, record_bytes(l)).first;
    return it->second;
}

std::string receivers_text(const Layout& l) {
    std::string text = "station x y z\n";
    for (std::size_t t = 1; t <= l.traces; ++t) text += std::to_string(t) + " " + std::to_string(2 * t) + " 0 0\n";
    return text;
}

std::string trace_table(const Layout& l) {
    std::string text = "UNITS m COMPANY quarrix Z\n";
    for (std::size_t t = 1; t <= l.traces; ++t)
        text += std::to_string(t) + " " + std::to_string(l.samples) + " 0 0.0005 " + std::to_string(2 * t) + " 0 0\n";
    return text;
}

Bytes raw_samples(const Layout& l) {
    // The raw file -create_seg2 reads: every trace's samples as 32-bit floats.
    Bytes raw;
    raw.reserve(l.traces * l.samples * 4);
    for (std::size_t t = 1; t <= l.traces; ++t)
        for (std::size_t i = 0; i < l.samples; ++i) append(raw, float_bytes(i % 8 < 4 ? 1.0f : -1.0f));
    return raw;
}

void lay_out(const Scratch_Dir& dir, const Layout& l, bool segy) {
    dir.write("in.sg2", cached_record(l));
    dir.write("in2.sg2", cached_record(l));
    dir.write("list.txt", std::string("in.sg2\n"));
    dir.write("sources.txt", std::string("station x y z\n7 0 0 0\n"));
    dir.write("receivers.txt", receivers_text(l));
    dir.write("stations.csv", std::string("file,station\nin.sg2,7\n"));
    dir.write("picks.csv", std::string("file,trace,time\nin.sg2,1,0.01\nin.sg2,2,0.011\n"));
    dir.write("raw.f32", raw_samples(l));
    if (segy) {
        const Tool_Result r = run_tool({"-export_segy", "-infile", "in.sg2", "-outfile", "in.sgy"}, dir.path());
        ASSERT_EQ(r.exit_status, 0) << r.err;
    }
}

// Every file below the folder with its bytes (links as "-> target"), to tell what a run changed.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = fs::relative(it->path(), folder).string();
        if (it->is_symlink()) {
            files[name] = "-> " + fs::read_symlink(it->path()).string();
            it.disable_recursion_pending();
        } else if (it->is_regular_file()) {
            files[name] = to_string(read_file(it->path().string()));
        } else if (it->is_directory()) {
            files[name] = "<folder>";
            if (fs::exists(it->path() / ".mounted")) it.disable_recursion_pending();
        } else {
            files[name] = "<other>";
        }
    }
    return files;
}

// The names that a run added to or changed in the folder.
std::vector<std::string> changes(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
    std::vector<std::string> changed;
    for (const auto& [name, bytes] : after) {
        const auto it = before.find(name);
        if (it == before.end()) changed.push_back("+" + name);
        else if (it->second != bytes) changed.push_back("~" + name);
    }
    for (const auto& [name, bytes] : before)
        if (!after.count(name)) changed.push_back("-" + name);
    return changed;
}

bool is_temporary(const std::string& name) { return name.find(".quarrix") != std::string::npos; }

// ---- running the tool --------------------------------------------------------------------

struct Run {
    int exit_status = -1;
    int signal = 0;
    bool timed_out = false;
    std::string out, err;
    long peak_kb = -1;  // with Run_Options::watch_memory
};

// The peak of the process's resident memory since its exec, in kB (VmHWM), or -1.
long peak_memory_kb(pid_t pid) {
    const std::string status = to_string(read_file("/proc/" + std::to_string(pid) + "/status"));
    const std::size_t at = status.find("VmHWM:");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

struct Run_Options {
    std::string stdin_text;
    int timeout_seconds = 60;
    rlim_t open_files = 0;  // RLIMIT_NOFILE for the tool, when not 0
    // Runs in the test while the tool runs; gets its process id.
    std::function<void(pid_t)> meanwhile;
    // Watches the tool's peak memory (Run::peak_kb) while it runs, when there is no `meanwhile`.
    bool watch_memory = false;
};

Run_Options timeout(int seconds) {
    Run_Options o;
    o.timeout_seconds = seconds;
    return o;
}

Run run_in(const Scratch_Dir& dir, const std::vector<std::string>& args, const Run_Options& o) {
    Scratch_Dir io;  // standard streams and the pipes' temporary files, outside the folder watched
    io.write("stdin", o.stdin_text);
    const std::string tmp = io.file("tmp");
    fs::create_directory(tmp);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        setenv("TMPDIR", tmp.c_str(), 1);
        dup2(::open(io.file("stdin").c_str(), O_RDONLY), 0);
        dup2(::open(io.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(::open(io.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        if (o.open_files) {
            struct rlimit limit = {o.open_files, o.open_files};
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        exec_tool(args);
    }
    Run run;
    if (o.meanwhile) o.meanwhile(pid);
    else if (o.watch_memory)
        // The fork's memory before the exec (the test's own) is not the tool's: VmHWM starts
        // again at the exec, where the rusage's peak does not.
        for (;;) {
            siginfo_t info;
            std::memset(&info, 0, sizeof info);
            if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) break;
            // Only once the tool runs: the fork's own peak is the test's.
            std::error_code ec;
            const bool tool = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == fs::canonical(tool_path(), ec);
            const long now = tool ? peak_memory_kb(pid) : -1;
            if (now > run.peak_kb) run.peak_kb = now;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    int status = 0;
    struct rusage usage;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(o.timeout_seconds);
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            run.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.out = to_string(read_file(io.file("stdout")));
    run.err = to_string(read_file(io.file("stderr")));
    std::error_code ec;
    EXPECT_TRUE(fs::is_empty(tmp, ec)) << "a temporary file of a pipe was left behind";
    return run;
}

std::string described(const Run& r) {
    return "exit " + std::to_string(r.exit_status) + (r.signal ? " signal " + std::to_string(r.signal) : "") +
           (r.timed_out ? " (timed out)" : "") + "\nstdout: " + r.out.substr(0, 400) + "\nstderr: " + r.err.substr(0, 800);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The command's words with the placeholders replaced: by `files`, else by the default files.
std::vector<std::string> words_of(const std::vector<std::string>& args, const std::map<std::string, std::string>& files) {
    std::vector<std::string> words;
    for (const std::string& a : args) {
        if (files.count(a)) words.push_back(files.at(a));
        else if (default_files.count(a)) words.push_back(default_files.at(a));
        else words.push_back(a);
    }
    return words;
}

std::map<std::string, std::string> merged(std::map<std::string, std::string> a, const std::map<std::string, std::string>& b) {
    for (const auto& kv : b) a[kv.first] = kv.second;
    return a;
}

std::string stdin_of(const Command& c, const Layout& l, const std::map<std::string, std::string>& files) {
    if (c.stdin_text == "TABLE") return trace_table(l);
    std::string text = c.stdin_text;
    const auto in = files.count("IN") ? files.at("IN") : std::string("in.sg2");
    for (std::size_t at; (at = text.find("IN ")) != std::string::npos;) text.replace(at, 2, in);
    return text;
}

std::map<std::string, std::string> outputs(const Command& c, const std::string& out) {
    if (c.output == Output::folder) return {{"OUTDIR", out}};
    return {{"OUT", out + c.ending}};
}

// ---- the faults --------------------------------------------------------------------------

struct Case {
    const Command& command;
    Scratch_Dir dir;
    explicit Case(const Command& c, const Layout& l = small_layout) : command(c) {
        lay_out(dir, l, reads(c, "SEGY"));
    }
    Run run(const std::map<std::string, std::string>& files, Run_Options o = {},
            const std::vector<std::string>* args = nullptr, const Layout& l = small_layout) {
        o.stdin_text = stdin_of(command, l, files);
        return run_in(dir, words_of(args ? *args : command.args, files), o);
    }
};

using Fault = std::function<void(const Command&)>;

// One input named as the output, however: directly, through a link to it, through a link to its
// folder; for a list command, a listed record named as the output. Refused before anything is
// written: nothing in the folder changes.
void input_named_as_output(const Command& c) {
    if (c.output == Output::none) GTEST_SKIP() << "no output file";
    std::vector<std::pair<const std::vector<std::string>*, const char*>> forms = {{&c.args, "arguments"}};
    if (!c.list_args.empty()) forms.push_back({&c.list_args, "-list"});
    int tried = 0;
    for (const auto& [args, form] : forms) {
        for (const auto& [placeholder, file] : default_files) {
            if (!uses(*args, placeholder) && !(placeholder == "IN" && (reads(c, "IN") || uses(*args, "LIST")))) continue;
            for (const char* way : {"directly", "link", "folder link"}) {
                SCOPED_TRACE(std::string(form) + ": " + placeholder + " named as the output " + way);
                Case k(c);
                // The link takes the output's ending, so that the command's check of the ending passes it.
                const std::string link = std::string("link") + c.ending;
                fs::create_symlink(file, k.dir.file(link));
                fs::create_symlink(".", k.dir.file("alias"));
                std::string named = way == std::string("directly") ? file : way == std::string("link") ? link : "alias/" + file;
                const bool fitting = named.size() >= std::strlen(c.ending) &&
                                     named.compare(named.size() - std::strlen(c.ending), std::string::npos, c.ending) == 0;
                std::map<std::string, std::string> files;
                if (c.output == Output::folder) {
                    // The folder that holds the input, or a copy's name in the folder that is the input.
                    if (placeholder != "IN") continue;
                    files["OUTDIR"] = way == std::string("directly") ? "." : way == std::string("link") ? "copies" : "alias";
                    if (way == std::string("link")) {
                        fs::create_directory(k.dir.file("copies"));
                        fs::create_symlink("../in.sg2", k.dir.file("copies/in.sg2"));
                    }
                } else {
                    files["OUT"] = named;
                }
                const auto before = snapshot(k.dir.path());
                const Run r = k.run(files, {}, args);
                ++tried;
                if (c.output == Output::other && !fitting && r.exit_status == 2) {
                    // Refused by its ending before anything is opened.
                    EXPECT_TRUE(contains(r.err, " must end in ")) << described(r);
                } else {
                    EXPECT_EQ(r.exit_status, 1) << described(r);
                    EXPECT_TRUE(contains(r.err, "are the same file") || contains(r.err, "is a SEG-2 record;") ||
                                contains(r.err, "holds the listed record"))
                        << described(r);
                }
                EXPECT_EQ(changes(before, snapshot(k.dir.path())), std::vector<std::string>{}) << described(r);
            }
        }
    }
    EXPECT_GT(tried, 0);
}

// An output of another kind (SEG-Y, a picture, picks, a report, raw samples) does not replace a
// file that is a SEG-2 record, and says so before any report.
void other_output_over_a_record(const Command& c) {
    if (c.output != Output::other) GTEST_SKIP() << "its output is a SEG-2 record, or none";
    Case k(c);
    const std::string victim = std::string("field") + c.ending;
    k.dir.write(victim, cached_record(small_layout));
    const auto before = snapshot(k.dir.path());
    const Run r = k.run({{"OUT", victim}});
    const std::string word = c.args[0];
    EXPECT_EQ(r.exit_status, 1) << described(r);
    EXPECT_EQ(r.err, "The output " + victim + " is a SEG-2 record; " + word + " will not replace it.\n") << described(r);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(changes(before, snapshot(k.dir.path())), std::vector<std::string>{});
}

// A link owned by another user in a sticky folder that everyone writes (as /tmp), as the last
// component of the output path or as a folder on its way: not followed, nothing written where
// it leads.
void shared_folder_link(const Command& c) {
    if (c.output == Output::none) GTEST_SKIP() << "no output file";
    if (geteuid() != 0) GTEST_SKIP() << "a link owned by another user needs root to make";
    for (const char* where : {"last", "folder"}) {
        if (c.output == Output::folder && where == std::string("last")) continue;
        SCOPED_TRACE(where);
        Case k(c);
        fs::create_directory(k.dir.file("shared"));
        chmod(k.dir.file("shared").c_str(), 01777);
        fs::create_directory(k.dir.file("real"));
        std::string out;
        if (where == std::string("last")) {
            fs::create_symlink(k.dir.file("real/target") + c.ending, k.dir.file("shared/out") + c.ending);
            ASSERT_EQ(lchown((k.dir.file("shared/out") + c.ending).c_str(), 4321, 4321), 0);
            out = "shared/out";
        } else {
            fs::create_symlink(k.dir.file("real"), k.dir.file("shared/lnk"));
            ASSERT_EQ(lchown(k.dir.file("shared/lnk").c_str(), 4321, 4321), 0);
            out = c.output == Output::folder ? "shared/lnk/copies" : "shared/lnk/out";
        }
        const Run r = k.run(outputs(c, out));
        EXPECT_EQ(r.exit_status, 1) << described(r);
        EXPECT_TRUE(contains(r.err, "symbolic link in a shared folder")) << described(r);
        EXPECT_TRUE(fs::is_empty(k.dir.file("real"))) << described(r);
        if (c.output == Output::folder) {
            // An existing folder reached through the link: no copy is written into it either.
            const Run again = k.run({{"OUTDIR", "shared/lnk"}});
            EXPECT_EQ(again.exit_status, 1) << described(again);
            EXPECT_TRUE(fs::is_empty(k.dir.file("real"))) << described(again);
        }
    }
}

// The process's mappings of a file of the folder, from /proc.
bool maps_file(pid_t pid, const std::string& path) {
    const std::string maps = to_string(read_file("/proc/" + std::to_string(pid) + "/maps"));
    return contains(maps, path);
}

bool has_temporary(const std::string& folder) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
        if (is_temporary(it->path().filename().string())) return true;
    return false;
}

// The record is cut short by another program while the command reads it: stopped where the
// record is mapped (or its output's temporary file has appeared), cut, and let go on. The
// command never dies of SIGBUS: it says the input changed, or it had read all it needed.
void input_truncated_while_read(const Command& c) {
    if (!reads(c, "IN")) GTEST_SKIP() << "reads no SEG-2 record";
    for (const char* moment : {"mapped", "output opened"}) {
        SCOPED_TRACE(moment);
        Case k(c, big_layout);
        fs::create_directory(k.dir.file("out"));
        const std::string in = k.dir.file("in.sg2");
        bool cut = false;
        Run_Options o;
        o.meanwhile = [&](pid_t pid) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < deadline) {
                siginfo_t info;
                std::memset(&info, 0, sizeof info);
                if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) return;
                const bool now = moment == std::string("mapped") ? maps_file(pid, in) : has_temporary(k.dir.file("out"));
                if (now) {
                    kill(pid, SIGSTOP);
                    cut = truncate(in.c_str(), 100000) == 0;
                    kill(pid, SIGCONT);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        };
        const Run r = k.run(outputs(c, "out/result"), o, nullptr, big_layout);
        if (getenv("QUARRIX_MATRIX_VERBOSE")) std::printf("%s %s cut=%d %s\n", c.word, moment, cut, described(r).c_str());
        EXPECT_EQ(r.signal, 0) << described(r);
        EXPECT_FALSE(r.timed_out);
        if (r.exit_status != 0) {
            EXPECT_EQ(r.exit_status, 1) << described(r);
            // Cut where it is mapped, the input changed while it was read; cut when the output
            // appears, it may not have been read yet (-merge opens its output first) and is then
            // refused as the short file it is. A command that reads its records twice
            // (-set_geometry: the positions, then the copies) may be cut between the two and
            // then finds the short file the second time.
            EXPECT_TRUE(contains(r.err, "The input in.sg2 changed while it was being read.") ||
                        (moment == std::string("output opened") && !r.err.empty()) ||
                        contains(r.err, "the file ends inside"))
                << described(r);
            EXPECT_FALSE(has_temporary(k.dir.path()));
        }
        if (cut && moment == std::string("mapped") && r.exit_status == 0)
            testing::Test::RecordProperty(std::string(c.word) + " read all it needed before the cut", 1);
    }
}

// SIGTERM, SIGINT and SIGHUP while the output is written: just after its temporary file appears,
// then at moments drawn from a fixed seed. The process ends by that signal with no temporary
// file left and no output, or it had finished (exit 0, the output whole).
void signal_while_writing(const Command& c) {
    if (c.output == Output::none) GTEST_SKIP() << "writes only to standard output";
    std::mt19937 draw(33);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        for (int moment = 0; moment < 2; ++moment) {
            const int delay_us = moment == 0 ? 0 : static_cast<int>(draw() % 20000);
            SCOPED_TRACE("signal " + std::to_string(s) + " " + std::to_string(delay_us) + " us after the temporary file");
            Case k(c, big_layout);
            fs::create_directory(k.dir.file("out"));
            Run_Options o;
            bool sent = false;
            o.meanwhile = [&](pid_t pid) {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (std::chrono::steady_clock::now() < deadline) {
                    siginfo_t info;
                    std::memset(&info, 0, sizeof info);
                    if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) return;
                    if (has_temporary(k.dir.file("out"))) {
                        if (delay_us) std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
                        kill(pid, s);
                        sent = true;
                        return;
                    }
                    std::this_thread::yield();
                }
            };
            const Run r = k.run(outputs(c, "out/result"), o, nullptr, big_layout);
            if (getenv("QUARRIX_MATRIX_VERBOSE")) std::printf("%s signal %d sent=%d %s\n", c.word, s, sent, described(r).c_str());
            EXPECT_FALSE(has_temporary(k.dir.path())) << described(r);
            if (r.signal != 0) {
                // What is in the folder then was committed whole before the signal came (the
                // rename is the last step); there is no temporary file.
                EXPECT_EQ(r.signal, s) << described(r);
            } else {
                EXPECT_EQ(r.exit_status, 0) << described(r);
                EXPECT_FALSE(fs::is_empty(k.dir.file("out")));
            }
            if (!sent) testing::Test::RecordProperty("finished before the temporary file was seen", 1);
        }
    }
}

// A mounted tmpfs filled to the last byte, as the output's folder.
class Full_Disk {
public:
    explicit Full_Disk(const std::string& folder) : folder_(folder) {
        fs::create_directory(folder);
        if (geteuid() != 0 || mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") != 0) return;
        mounted_ = true;
        write_file(folder + "/.mounted", Bytes{});
        const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
        std::vector<char> block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        while (write(fd, block.data(), 1) > 0) {
        }
        close(fd);
    }
    ~Full_Disk() {
        if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    std::string folder_;
    bool mounted_ = false;
};

// The disk is full: the output is named with the system's reason, nothing half-written is left.
void disk_full(const Command& c) {
    if (c.output == Output::none) GTEST_SKIP() << "writes only to standard output";
    Case k(c);
    Full_Disk full(k.dir.file("full"));
    if (!full.mounted()) GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root)";
    const std::string out = c.output == Output::folder ? "full/copies" : "full/result";
    const Run r = k.run(outputs(c, out));
    EXPECT_EQ(r.exit_status, 1) << described(r);
    EXPECT_TRUE(contains(r.err, "No space left on device")) << described(r);
    EXPECT_TRUE(contains(r.err, out)) << described(r);
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(k.dir.file("full")))
        if (e.is_regular_file()) names.push_back(fs::relative(e.path(), k.dir.file("full")).string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".mounted", "filler"})) << described(r);
}

// Devices in place of the inputs: refused at once, with no endless read. A record named as a
// device is no file; a list or a table of NUL bytes is refused by its first line.
void devices_as_inputs(const Command& c) {
    int tried = 0;
    for (const std::vector<std::string>* args : forms(c))
    for (const char* placeholder : record_inputs) {
        if (!uses(*args, placeholder)) continue;
        for (const char* device : {"/dev/zero", "/dev/urandom"}) {
            SCOPED_TRACE(std::string(placeholder) + " " + device);
            Case k(c);
            fs::create_directory(k.dir.file("out"));
            const Run r = k.run(merged(outputs(c, "out/result"), {{placeholder, device}}), timeout(20), args);
            ++tried;
            EXPECT_FALSE(r.timed_out);
            EXPECT_EQ(r.signal, 0);
            if (placeholder == std::string("RAW")) continue;  // samples of zeros are samples
            EXPECT_EQ(r.exit_status, c.output == Output::other && std::string(c.word) == "-survey" ? 0 : 1) << described(r);
            // The commands of the SEG-2 tool's first ten keep their line and say what the input
            // is after it; the others refuse the device as no file to open.
            const bool first_ten = std::string(c.word).find("_segy") == std::string::npos &&
                                   std::set<std::string>{"-delete_traces", "-zero_traces", "-print", "-set_keywords",
                                                         "-delete_keywords", "-extract_traces", "-create_seg2",
                                                         "-merge", "-scale_traces", "-stack_traces"}
                                       .count(c.word);
            if (first_ten) {
                const std::string hint = std::string(device) + " is not a SEG-2 record: it is a device, not a file.\n";
                EXPECT_TRUE(r.err.size() > hint.size() && r.err.compare(r.err.size() - hint.size(), hint.size(), hint) == 0)
                    << described(r);
                if (device == std::string("/dev/zero")) {
                    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "The number of traces must be >= 1.") << described(r);
                }
            } else {
                EXPECT_TRUE(contains(r.err, std::string("Cannot open the input file ") + device + ": a device, not a file."))
                    << described(r);
            }
            EXPECT_FALSE(has_temporary(k.dir.path()));
        }
    }
    for (const std::vector<std::string>* args : forms(c))
    for (const char* placeholder : text_inputs) {
        if (!uses(*args, placeholder)) continue;
        SCOPED_TRACE(std::string(placeholder) + " /dev/zero");
        Case k(c);
        const Run r = k.run(merged(outputs(c, "result"), {{placeholder, "/dev/zero"}}), timeout(20), args);
        ++tried;
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_status, 1) << described(r);
        EXPECT_TRUE(contains(r.err, "NUL byte") || contains(r.err, "longer than")) << described(r);
    }
    if (tried == 0) GTEST_SKIP() << "reads no file";
}

// A writer for a FIFO: opens it once a reader has, writes the bytes and closes it; gives up when
// the tool has ended without opening it.
class Fifo_Writer {
public:
    Fifo_Writer(const std::string& path, std::string bytes) {
        mkfifo(path.c_str(), 0644);
        thread_ = std::thread([this, path, bytes] {
            int fd = -1;
            while (!stop_ && (fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (fd < 0) return;
            fcntl(fd, F_SETFL, 0);
            std::size_t at = 0;
            while (at < bytes.size()) {
                const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
                if (n <= 0) break;
                at += static_cast<std::size_t>(n);
            }
            close(fd);
        });
    }
    ~Fifo_Writer() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Lists of FIFOs: one FIFO named twice, a FIFO list that names itself, more FIFOs than the
// process may hold open.
void fifos_in_lists(const Command& c) {
    if (c.list_args.empty()) GTEST_SKIP() << "takes no list";
    {
        SCOPED_TRACE("a FIFO named twice");
        Case k(c);
        mkfifo(k.dir.file("shot.fifo").c_str(), 0644);
        k.dir.write("list.txt", std::string("shot.fifo\n./shot.fifo\n"));
        const Run r = k.run(outputs(c, "result"), timeout(20), &c.list_args);
        EXPECT_EQ(r.exit_status, 1) << described(r);
        EXPECT_TRUE(contains(r.err, "Lines 1 and 2 of the list list.txt name the same FIFO, shot.fifo;")) << described(r);
    }
    {
        SCOPED_TRACE("a FIFO list naming itself");
        Case k(c);
        Fifo_Writer writer(k.dir.file("day.fifo"), "in.sg2\nday.fifo\n");
        const Run r = k.run(merged(outputs(c, "result"), {{"LIST", "day.fifo"}}), timeout(20), &c.list_args);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_status, 1) << described(r);
        EXPECT_TRUE(contains(r.err, "Line 2 of the list day.fifo names the list itself, a FIFO, day.fifo;")) << described(r);
    }
    {
        SCOPED_TRACE("more FIFOs than open files");
        Case k(c);
        const int count = 40;
        std::string list;
        std::vector<std::unique_ptr<Fifo_Writer>> writers;
        const std::string record = to_string(cached_record(small_layout));
        for (int i = 0; i < count; ++i) {
            const std::string name = "shot" + std::to_string(i) + ".sg2";
            list += name + "\n";
            writers.push_back(std::make_unique<Fifo_Writer>(k.dir.file(name), record));
        }
        k.dir.write("list.txt", list);
        std::string stations = "file,station\n";
        for (int i = 0; i < count; ++i) stations += "shot" + std::to_string(i) + ".sg2,7\n";
        k.dir.write("stations.csv", stations);
        Run_Options o;
        o.timeout_seconds = 60;
        o.open_files = 24;
        const Run r = k.run(outputs(c, "result"), o, &c.list_args);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_status, 0) << described(r);
        EXPECT_FALSE(contains(r.err, "Too many open files")) << described(r);
    }
}

// A NUL byte in a line of every text input: refused, naming the line.
void nul_bytes_in_lines(const Command& c) {
    int tried = 0;
    for (const std::vector<std::string>* args : forms(c))
    for (const char* placeholder : text_inputs) {
        if (!uses(*args, placeholder)) continue;
        SCOPED_TRACE(placeholder);
        Case k(c);
        const std::string file = default_files.at(placeholder);
        std::string text = k.dir.read_text(file);
        const std::size_t second = text.find('\n') + 1;
        text.insert(second < text.size() ? second + 1 : 1, std::string(1, '\0'));
        if (placeholder == std::string("LIST")) text = std::string("in.sg2\0.bak\n", 12);
        k.dir.write(file, text);
        const Run r = k.run(outputs(c, "result"), {}, args);
        ++tried;
        EXPECT_EQ(r.exit_status, 1) << described(r);
        EXPECT_TRUE(contains(r.err, "NUL byte") && contains(r.err, file)) << described(r);
    }
    if (tried == 0) GTEST_SKIP() << "reads no text input";
}

// A file of one line of 100 MB, made once for the test process and removed when it ends.
const std::string& long_line_file() {
    static Scratch_Dir kept;
    static const std::string path = [] {
        const std::string p = kept.file("long.txt");
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string block(std::size_t(1) << 20, '7');
        for (int i = 0; i < 100; ++i)
            if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) break;
        if (write(fd, "\n", 1) != 1) {
        }
        close(fd);
        return p;
    }();
    return path;
}

// A line of 100 MB in every text input: refused by its length, the memory bounded by the limit.
void hundred_megabyte_line(const Command& c) {
    int tried = 0;
    for (const std::vector<std::string>* args : forms(c))
    for (const char* placeholder : text_inputs) {
        if (!uses(*args, placeholder)) continue;
        SCOPED_TRACE(placeholder);
        Case k(c);
        Run_Options o;
        o.watch_memory = true;
        const Run r = k.run(merged(outputs(c, "result"), {{placeholder, long_line_file()}}), o, args);
        ++tried;
        EXPECT_EQ(r.exit_status, 1) << described(r);
        EXPECT_TRUE(contains(r.err, "longer than")) << described(r);
        if (getenv("QUARRIX_MATRIX_VERBOSE")) std::printf("%s %s peak %ld kB\n", c.word, placeholder, r.peak_kb);
        // Far below the line's 100 MB (AddressSanitizer's own memory included).
        EXPECT_LT(r.peak_kb, 80 * 1024) << "peak memory in kB; " << described(r);
    }
    if (tried == 0) GTEST_SKIP() << "reads no text input";
}

const std::vector<std::pair<const char*, Fault>>& faults() {
    static const std::vector<std::pair<const char*, Fault>> table = {
        {"InputNamedAsOutput", input_named_as_output},
        {"OtherOutputOverARecord", other_output_over_a_record},
        {"SharedFolderLink", shared_folder_link},
        {"InputTruncatedWhileRead", input_truncated_while_read},
        {"SignalWhileWriting", signal_while_writing},
        {"DiskFull", disk_full},
        {"DevicesAsInputs", devices_as_inputs},
        {"FifosInLists", fifos_in_lists},
        {"NulBytesInLines", nul_bytes_in_lines},
        {"HundredMegabyteLine", hundred_megabyte_line},
    };
    return table;
}

class Fault_Matrix : public testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {};

TEST_P(Fault_Matrix, Holds) {
    const Command& c = commands()[std::get<0>(GetParam())];
    faults()[std::get<1>(GetParam())].second(c);
}

std::string case_name(const testing::TestParamInfo<std::tuple<std::size_t, std::size_t>>& info) {
    std::string word;
    for (char ch : std::string(commands()[std::get<0>(info.param)].word))
        if (std::isalnum(static_cast<unsigned char>(ch))) word += ch;
    return word + "_" + faults()[std::get<1>(info.param)].first;
}

std::vector<std::size_t> indices(std::size_t n) {
    std::vector<std::size_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = i;
    return v;
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, Fault_Matrix,
                         testing::Combine(testing::ValuesIn(indices(commands().size())),
                                          testing::ValuesIn(indices(faults().size()))),
                         case_name);

}  // namespace
