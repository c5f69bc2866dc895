#include "files/record_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "files/temporary_files.h"

namespace {

constexpr std::size_t spooling_size = std::size_t(64) << 20;

// The stream's buffer: a small file is read in a few large reads; a large one that is read
// through the stream holds long traces, whose samples go past the buffer in one read each, so
// that the buffer only serves the headers, a few hundred bytes at each trace.
std::size_t stream_buffer_size(const std::string& name) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(name, ec);
    return !ec && size >= (std::uintmax_t(1) << 20) ? std::size_t(4) << 10 : std::size_t(32) << 10;
}

bool write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t written = ::write(fd, p, n);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += written;
        n -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

bool Record_Input::open(const std::string& name) {
    buffer_.assign(stream_buffer_size(name), 0);
    in_.rdbuf()->pubsetbuf(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    errno = 0;
    in_.open(name, std::ios::binary);
    error_ = in_.is_open() ? 0 : (errno != 0 ? errno : ENOENT);
    std::error_code ec;
    if (error_ == 0 && std::filesystem::is_directory(name, ec)) {
        in_.close();  // opens, but every read fails
        error_ = EISDIR;
    }
    const std::filesystem::file_status status = std::filesystem::status(name, ec);
    if (error_ == 0 && (std::filesystem::is_fifo(status) || std::filesystem::is_socket(status)) && !read_pipe())
        return false;
    if (error_ != 0) return false;
    // A regular file is read in place, through a mapping, where the system allows it.
    if (std::filesystem::is_regular_file(status) && mapped_.map(name))
        static_cast<std::istream&>(in_).rdbuf(&mapped_);
    return true;
}

bool Record_Input::read_pipe() {
    std::vector<char> block(std::size_t(64) << 10);
    bool spooling = false;
    int fd = -1;
    int slot = -1;
    std::string name;
    while (in_.read(block.data(), static_cast<std::streamsize>(block.size())) || in_.gcount() > 0) {
        const std::size_t n = static_cast<std::size_t>(in_.gcount());
        if (!spooling && memory_.size() + n <= spooling_size) {
            memory_.insert(memory_.end(), block.data(), block.data() + n);
            continue;
        }
        if (!spooling) {
            const char* folder = std::getenv("TMPDIR");
            // Remembered before it exists, so that a signal in any thread removes it.
            for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
                name = temporary_file_name(folder && *folder ? folder : "/tmp", "pipe", attempt);
                fd = create_temporary_file(name, O_RDWR, 0600, slot);
                if (fd < 0 && errno != EEXIST) break;
            }
            if (fd < 0) {
                error_ = errno;
                return false;
            }
            spooling = true;
        }
        if ((!memory_.empty() && !write_all(fd, memory_.data(), memory_.size())) || !write_all(fd, block.data(), n)) {
            error_ = errno;
            break;
        }
        std::vector<char>().swap(memory_);
    }
    if (error_ == 0 && in_.bad()) error_ = errno != 0 ? errno : EIO;
    // The bytes are all read: the descriptor is given back at once, so that a command holding
    // the copies of many FIFOs holds none of their descriptors.
    in_.close();
    in_.clear();
    if (spooling) {
        ::close(fd);
        if (error_ == 0) {
            spooled_.open(name, std::ios::binary);
            if (!spooled_.is_open()) error_ = errno != 0 ? errno : EIO;
        }
        Signals_Held held;
        unlink(name.c_str());  // open or not, it leaves the folder now
        forget_temporary_file(slot);
        if (error_ != 0) return false;
        static_cast<std::istream&>(in_).rdbuf(spooled_.rdbuf());  // the stream now reads the copy
        return true;
    }
    if (error_ != 0) return false;
    memory_input_ = std::make_unique<Memory_Input>(memory_.data(), memory_.size());
    static_cast<std::istream&>(in_).rdbuf(memory_input_.get());
    return true;
}
