#include "files/mapped_input.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

// A record of many short traces gains from being read in place (no copy per trace, and the
// headers among the samples are reached without reading the samples); a record of long traces
// is read as fast through the stream in large blocks, and a mapping would only hold more of
// its pages. The count of traces is the 16-bit field at byte 6 of the file descriptor block.
// A small file is read in a few large reads anyway: a mapping would only add system calls.
constexpr std::uint64_t longest_mapped_trace = std::uint64_t(64) << 10;
constexpr std::uint64_t smallest_mapped_file = std::uint64_t(1) << 20;

bool short_traces(int fd, std::uint64_t size) {
    if (size < smallest_mapped_file) return false;
    unsigned char fixed[8];
    if (pread(fd, fixed, sizeof fixed, 0) != static_cast<ssize_t>(sizeof fixed)) return false;
    const std::uint64_t traces = static_cast<std::uint64_t>(fixed[6] | (fixed[7] << 8));
    return traces != 0 && size / traces <= longest_mapped_trace;
}

// The mappings the SIGBUS handler knows. A slot is filled (base, length, then state ready)
// before the mapping is read, and freed before the mapping is undone; the handler reads only
// lock-free atomics.
constexpr int slot_count = 16;
struct Slot {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 ready
    std::atomic<std::uintptr_t> base{0};
    std::atomic<std::uintptr_t> length{0};
    std::atomic<bool> faulted{false};
    int fd = -1;               // for the length check outside the handler
    const std::string* name = nullptr;
};
Slot slots[slot_count];
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free, "the SIGBUS handler reads the slots");

struct sigaction previous_bus_action;
// The name of a mapping that met a fault and is gone, so that the front end still learns of it.
std::mutex changed_lock;
std::string changed_and_gone;
std::once_flag bus_handler_installed;

// A fault inside a mapping: its pages are replaced by zero pages (an anonymous mapping laid
// over it with MAP_FIXED, in one system call, which needs no lock and allocates nothing in the
// process, so that it is safe here), the mapping is marked, and the instruction that faulted
// runs again, now reading zeros. Reading goes on to the next check, which ends it. Any other
// fault goes to the handler there was before (the default one: the process ends by SIGBUS).
extern "C" void on_bus_fault(int signal_number, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Slot& slot : slots) {
        if (slot.state.load() != 2) continue;
        const std::uintptr_t base = slot.base.load();
        const std::uintptr_t length = slot.length.load();
        if (address < base || address - base >= length) continue;
        void* zeros = mmap(reinterpret_cast<void*>(base), length, PROT_READ,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros != MAP_FAILED) {
            slot.faulted.store(true);
            return;
        }
        break;
    }
    if (previous_bus_action.sa_flags & SA_SIGINFO) {
        if (previous_bus_action.sa_sigaction) previous_bus_action.sa_sigaction(signal_number, info, context);
        return;
    }
    if (previous_bus_action.sa_handler != SIG_DFL && previous_bus_action.sa_handler != SIG_IGN) {
        previous_bus_action.sa_handler(signal_number);
        return;
    }
    // The default action: the fault comes again when this returns, and ends the process.
    signal(signal_number, SIG_DFL);
}

void install_bus_handler() {
    std::call_once(bus_handler_installed, [] {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_sigaction = on_bus_fault;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &previous_bus_action);
    });
}

int take_slot(void* base, std::uint64_t length, int fd, const std::string* name) {
    for (int i = 0; i < slot_count; ++i) {
        int expected = 0;
        if (slots[i].state.compare_exchange_strong(expected, 1)) {
            slots[i].base.store(reinterpret_cast<std::uintptr_t>(base));
            slots[i].length.store(static_cast<std::uintptr_t>(length));
            slots[i].faulted.store(false);
            slots[i].fd = fd;
            slots[i].name = name;
            slots[i].state.store(2);
            return i;
        }
    }
    return -1;
}

}  // namespace

Mapped_Input::~Mapped_Input() {
    if (changed()) {
        std::lock_guard<std::mutex> hold(changed_lock);
        if (changed_and_gone.empty()) changed_and_gone = name_;
    }
    if (slot_ >= 0) {
        if (slots[slot_].fd >= 0) ::close(slots[slot_].fd);
        slots[slot_].fd = -1;
        slots[slot_].state.store(0);
    }
    if (base_) munmap(base_, static_cast<std::size_t>(length_));
}

bool Mapped_Input::map(const std::string& name) { return map_file(name, false, false); }

bool Mapped_Input::map_any(const std::string& name, bool populate) { return map_file(name, true, populate); }

bool Mapped_Input::map_file(const std::string& name, bool any, bool populate) {
    // Only a regular file is opened here: opening a FIFO and closing it again would lose its
    // writer's bytes.
    struct stat path_info;
    if (::stat(name.c_str(), &path_info) != 0 || !S_ISREG(path_info.st_mode)) return false;
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    void* base = MAP_FAILED;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<std::uint64_t>(st.st_size) <= std::numeric_limits<std::size_t>::max() &&
        (any || short_traces(fd, static_cast<std::uint64_t>(st.st_size)))) {
        install_bus_handler();
        base = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE | (populate ? MAP_POPULATE : 0),
                    fd, 0);
    }
    if (base == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    base_ = base;
    length_ = static_cast<std::uint64_t>(st.st_size);
    name_ = name;
    // The descriptor stays open while the file is mapped, to tell whether it was cut short.
    // Without a slot the handler could not guard it: the file is then read through its stream.
    slot_ = take_slot(base_, length_, fd, &name_);
    if (slot_ < 0) {
        ::close(fd);
        munmap(base_, static_cast<std::size_t>(length_));
        base_ = nullptr;
        length_ = 0;
        return false;
    }
    reset(static_cast<const char*>(base_), static_cast<std::size_t>(length_));
    return true;
}

bool Mapped_Input::changed() const {
    if (slot_ < 0) return false;
    if (slots[slot_].faulted.load()) return true;
    struct stat st;
    return slots[slot_].fd >= 0 && fstat(slots[slot_].fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) < length_;
}

void Mapped_Input::release(std::uint64_t begin, std::uint64_t end) {
    if (slot_ >= 0 && slots[slot_].faulted.load()) throw Input_Changed(name_);
    // The pages are the page cache's; giving them back only drops them from this process.
    if (!base_ || end <= begin || end > length_) return;
    const long page = sysconf(_SC_PAGESIZE);
    const std::uint64_t p = page > 0 ? static_cast<std::uint64_t>(page) : 4096;
    const std::uint64_t from = (begin + p - 1) / p * p;
    const std::uint64_t to = end / p * p;
    if (to > from)
        madvise(static_cast<char*>(base_) + from, static_cast<std::size_t>(to - from), MADV_DONTNEED);
}

const std::string* changed_mapped_input() {
    {
        std::lock_guard<std::mutex> hold(changed_lock);
        if (!changed_and_gone.empty()) return &changed_and_gone;
    }
    for (Slot& slot : slots) {
        if (slot.state.load() != 2) continue;
        if (slot.faulted.load()) return slot.name;
        struct stat st;
        if (slot.fd >= 0 && fstat(slot.fd, &st) == 0 &&
            static_cast<std::uint64_t>(st.st_size) < slot.length.load())
            return slot.name;
    }
    return nullptr;
}
