#ifndef QUARRIX_FILES_INPUT_DESCRIPTOR_H
#define QUARRIX_FILES_INPUT_DESCRIPTOR_H

#include <cstdint>
#include <string>

// A regular file opened for reading by descriptor, for a reader that takes its bytes in pieces
// and for a library that opens files by path: reopen_path() names this very file
// (/proc/self/fd/N), whatever is renamed over its name meanwhile, so that what the library reads
// is what was checked here. Not a file on disk (a FIFO, a device, a folder) is refused.
class Input_Descriptor {
public:
    Input_Descriptor() = default;
    ~Input_Descriptor();
    Input_Descriptor(const Input_Descriptor&) = delete;
    Input_Descriptor& operator=(const Input_Descriptor&) = delete;

    // Opens `path`; false with message() set ("Cannot open the input file NAME: ...") when it
    // cannot be opened or is not a regular file.
    bool open(const std::string& path, const std::string& name);
    const std::string& message() const { return message_; }

    std::uint64_t size() const { return size_; }
    // Reads `size` bytes at `offset` whole; throws Input_Changed when the file ends before them.
    void read_at(void* to, std::size_t size, std::uint64_t offset) const;
    // The path that opens the same file again, while this descriptor is open.
    std::string reopen_path() const;
    void close();

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::string name_;
    std::string message_;
};

#endif
