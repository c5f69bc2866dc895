/*
 * Starts the tool as a child process and moves its input and output through pipes, and manages the
 * files a test works with. run_tool forks, then serves the pipes from one poll loop until both
 * outputs close or the deadline passes, and finally reaps the child and records how it ended.
 * Scratch_Dir holds a temporary directory for its own lifetime and passes its reads and writes to
 * the whole-file helpers, which report trouble as test failures instead of throwing.
 */
#include "support/tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

namespace seg2test {

std::string tool_path() { return QUARRIX_TOOL_PATH; }

void exec_tool(const std::vector<std::string>& args) {
    std::vector<std::string> words = {tool_path()};
    words.insert(words.end(), args.begin(), args.end());
    // argv points into the strings of words, so words must stay unchanged until execv.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // _exit skips the exit handlers and stdio buffers inherited from the test process, which exit
    // would run and flush a second time.
    _exit(127);
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif
#else
constexpr bool address_sanitizer = false;
#endif

// A blocking write of a large input could stall while the tool itself waits for its full output
// pipe to be read, and neither side would move.
void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

Tool_Result run_tool(const std::vector<std::string>& args, const std::string& cwd,
                     const std::optional<std::string>& stdin_bytes, int timeout_seconds,
                     int memory_limit_mb) {
    Tool_Result result;
    int in_pipe[2] = {-1, -1};
    int out_pipe[2];
    int err_pipe[2];
    if (stdin_bytes && pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");

    // The argument array is built before the fork, so the child has no memory to allocate before
    // execv.
    const std::string program = tool_path();
    std::vector<std::string> argv_strings;
    argv_strings.push_back(program);
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (stdin_bytes) {
            dup2(in_pipe[0], 0);
            close(in_pipe[0]);
            // If the child kept this write end, the tool would hold its own input open and never
            // see end of file.
            close(in_pipe[1]);
        } else {
            const int devnull = open("/dev/null", O_RDONLY);
            dup2(devnull, 0);
            close(devnull);
        }
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(out_pipe[1]);
        close(err_pipe[0]);
        close(err_pipe[1]);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        if (memory_limit_mb > 0 && !address_sanitizer) {
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(memory_limit_mb) * 1024 * 1024;
            setrlimit(RLIMIT_AS, &limit);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }

    // The parent's copies of the write ends must go, or the reads below would never report end of
    // file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    int in_fd = -1;
    if (stdin_bytes) {
        close(in_pipe[0]);
        in_fd = in_pipe[1];
        set_nonblocking(in_fd);
    }
    std::size_t written = 0;
    if (in_fd >= 0 && stdin_bytes->empty()) {
        close(in_fd);
        in_fd = -1;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    int out_fd = out_pipe[0];
    int err_fd = err_pipe[0];
    char buf[65536];
    // A closed stdin pipe must not kill the test process when the tool exits before reading.
    struct sigaction ignore {};
    struct sigaction old {};
    ignore.sa_handler = SIG_IGN;
    // Set after the fork, because an ignored signal stays ignored across execv and the tool would
    // inherit it. The setting is process-wide, so the old one is put back at the end.
    sigaction(SIGPIPE, &ignore, &old);

    // Only the outputs keep the loop going; input the tool never reads does not hold it up.
    while (out_fd >= 0 || err_fd >= 0) {
        pollfd fds[3];
        int nfds = 0;
        int out_i = -1, err_i = -1, in_i = -1;
        if (out_fd >= 0) { out_i = nfds; fds[nfds++] = {out_fd, POLLIN, 0}; }
        if (err_fd >= 0) { err_i = nfds; fds[nfds++] = {err_fd, POLLIN, 0}; }
        if (in_fd >= 0) { in_i = nfds; fds[nfds++] = {in_fd, POLLOUT, 0}; }
        // Recomputed on each pass so that the limit covers the whole run, not each wait. When poll
        // times out, the next pass finds nothing left and kills the child.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        const int ready = poll(fds, static_cast<nfds_t>(nfds), static_cast<int>(left));
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        auto drain = [&](int& fd, int idx, std::string& into) {
            // A hang-up can arrive with data still in the pipe, so reading goes on until read
            // returns 0.
            if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                into.append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                close(fd);
                fd = -1;
            }
        };
        drain(out_fd, out_i, result.out);
        drain(err_fd, err_i, result.err);
        if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = ::write(in_fd, stdin_bytes->data() + written, stdin_bytes->size() - written);
            // A pipe may take only part of the input. If 65536 of 100000 bytes go in, the next
            // write starts at byte 65536.
            if (n > 0) written += static_cast<std::size_t>(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == stdin_bytes->size()) {
                close(in_fd);
                in_fd = -1;
            }
        }
    }
    if (in_fd >= 0) close(in_fd);
    if (out_fd >= 0) close(out_fd);
    if (err_fd >= 0) close(err_fd);

    int status = 0;
    // Also reached after a kill, so the child is reaped and leaves no zombie.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    sigaction(SIGPIPE, &old, nullptr);
    if (WIFEXITED(status)) {
        result.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

Scratch_Dir::Scratch_Dir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quarrix-test-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer ending in a zero
    // byte.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

Scratch_Dir::~Scratch_Dir() {
    std::error_code ec;
    // Directories made read-only by a test must become writable again to be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // The permission is added before the iterator steps into the directory. Links are passed
        // over, since changing one would alter its target, perhaps outside the scratch directory.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    // The walk yields only what lies below path_, so the top directory is handled separately.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string Scratch_Dir::file(const std::string& name) const { return path_ + "/" + name; }

void Scratch_Dir::write(const std::string& name, const Bytes& bytes) const {
    write_file(file(name), bytes);
}

void Scratch_Dir::write(const std::string& name, const std::string& bytes) const {
    write_file(file(name), to_bytes(bytes));
}

Bytes Scratch_Dir::read(const std::string& name) const { return read_file(file(name)); }

std::string Scratch_Dir::read_text(const std::string& name) const { return to_string(read(name)); }

bool Scratch_Dir::exists(const std::string& name) const { return file_exists(file(name)); }

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Tested after close, so that an error in the final flush is caught too.
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    // Stream buffer iterators copy raw bytes, keeping the blanks and line ends that formatted
    // input would skip.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace seg2test
