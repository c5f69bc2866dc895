#include "files/temporary_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

constexpr int slot_count = 256;  // a command holds at most a few dozen at once
constexpr int handled_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM,
                                   SIGUSR1, SIGUSR2, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF};
constexpr std::size_t signal_count = sizeof handled_signals / sizeof handled_signals[0];

// slot_filling marks a slot that is claimed but incomplete; the handler acts only on the two
// states after it.
enum Slot_State : int { slot_free, slot_filling, slot_path, slot_descriptor };

// All zero as the program starts (slot_free, no path, no descriptor), with no initialiser to run:
// the slots take no memory until they are used. fd and length are set before the state says
// they are there.
struct Slot {
    std::atomic<int> state;
    char path[PATH_MAX];
    int fd;
    off_t length;
};
static_assert(slot_free == 0, "the slots start free, zero as the program starts");

Slot slots[slot_count];
struct sigaction previous_actions[signal_count];
std::atomic<bool> installed{false};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slot states");

extern "C" void remove_and_end(int signal_number) {
    const int saved_errno = errno;
    for (Slot& slot : slots) {
        const int state = slot.state.load();
        if (state == slot_path) unlink(slot.path);
        else if (state == slot_descriptor && ftruncate(slot.fd, slot.length) != 0) {
            // Nothing more can be done for it here.
        }
    }
    // The previous disposition (the default: end the process) takes the signal, which stays
    // blocked until this handler returns. A SIGPIPE or SIGXFSZ drawn by a write is raised
    // again by the next write, should this one not end the process.
    for (std::size_t i = 0; i < signal_count; ++i)
        if (handled_signals[i] == signal_number) sigaction(signal_number, &previous_actions[i], nullptr);
    raise(signal_number);
    errno = saved_errno;
}

// The compare-and-exchange lets one thread alone win a free slot, so two callers cannot fill the
// same one; -1 means that none was found free.
int take_slot() {
    for (int i = 0; i < slot_count; ++i) {
        int expected = slot_free;
        if (slots[i].state.compare_exchange_strong(expected, slot_filling)) return i;
    }
    return -1;
}

}  // namespace

int remember_temporary_file(const char* path) {
    if (std::strlen(path) >= PATH_MAX) return -1;
    const int i = take_slot();
    if (i < 0) return -1;
    std::strcpy(slots[i].path, path);
    // Stored last, after the path is whole: a handler that sees slot_path can rely on the name
    // being complete.
    slots[i].state.store(slot_path);
    return i;
}

int remember_written_descriptor(int fd, off_t length) {
    const int i = take_slot();
    if (i < 0) return -1;
    slots[i].fd = fd;
    slots[i].length = length;
    // As for a path, fd and length must be in place before the state shows them to the handler.
    slots[i].state.store(slot_descriptor);
    return i;
}

int create_temporary_file(const std::string& path, int flags, mode_t mode, int& slot) {
    Signals_Held held;  // this thread's signals wait; another thread's find the file remembered
    slot = remember_temporary_file(path.c_str());
    if (slot < 0) {
        errno = EMFILE;
        return -1;
    }
    const int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        const int reason = errno;
        forget_temporary_file(slot);  // not ours: another process's file keeps its name
        slot = -1;
        errno = reason;
    }
    return fd;
}

std::string temporary_file_name(const std::string& folder, const std::string& stem, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    const unsigned long long mix =
        (static_cast<unsigned long long>(getpid()) << 32) ^
        static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<unsigned long long>(counter.fetch_add(1)) << 20) ^ attempt;
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    unsigned long long v = mix * 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 8; ++i) {
        suffix.push_back(digits[v % 36]);
        v /= 36;
    }
    std::string name = stem;
    if (name.size() > 200) name.resize(200);  // the whole name stays within NAME_MAX
    return folder + "/." + name + ".quarrix-" + suffix;
}

void forget_temporary_file(int slot) {
    if (slot >= 0 && slot < slot_count) slots[slot].state.store(slot_free);
}

void remove_temporary_files_on_signals() {
    if (installed.exchange(true)) return;
    for (std::size_t i = 0; i < signal_count; ++i) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = remove_and_end;
        sigemptyset(&action.sa_mask);
        // Blocking the whole set while the handler runs keeps a second handled signal from
        // interrupting the removal on this thread.
        for (int s : handled_signals) sigaddset(&action.sa_mask, s);
        // The old action is saved before the handler goes in, because the handler needs it from
        // its first call.
        if (sigaction(handled_signals[i], nullptr, &previous_actions[i]) != 0) continue;
        if (previous_actions[i].sa_handler == SIG_IGN) continue;  // nohup and the like
        sigaction(handled_signals[i], &action, nullptr);
    }
}

Signals_Held::Signals_Held() {
    sigset_t held;
    sigemptyset(&held);
    for (int s : handled_signals) sigaddset(&held, s);
    pthread_sigmask(SIG_BLOCK, &held, &saved_);
}

// Restores the saved mask instead of unblocking the set, so an inner hold leaves an outer one in
// force.
Signals_Held::~Signals_Held() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
