/*
 * Gives the SEG-2 readers one listed record's bytes through a Byte_Reader, whether they lie in a
 * mapping, in the caller's buffer or behind an Input_File stream. The constructor picks the
 * source; read() then sets a Lenient_Reader on top of that reader, and samples() hands out the
 * reader that goes with it. rewind() drops the lenient layer and takes the same source back to its
 * beginning, so that read() can run again.
 */
#include "cli/listed_input.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "cli/command_frame.h"
#include "seg2/byte_reader.h"
#include "seg2/lenient_reading.h"
#include "seg2/memory_input.h"
#include "seg2/record_kind.h"
#include "seg2/seg2record.h"

// The listed record is kept by reference, since read() names it in its messages: it must outlive
// this object.
Listed_Input::Listed_Input(const Listed_Record& listed, bool whole, std::vector<char>* buffer) : listed_(listed) {
    // Only a regular file is opened here: opening a FIFO and closing it again would lose its
    // writer's bytes.
    struct stat info;
    const bool regular = ::stat(listed.path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    const int fd = regular ? ::open(listed.path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    const char* bytes = nullptr;
    // The open descriptor is asked again, because the name may lead to another file by now. An
    // empty file goes to the stream below, as a mapping of length zero is refused.
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        size_ = static_cast<std::size_t>(info.st_size);
        if (buffer) {
            buffer->resize(size_);
            std::size_t got = 0;
            while (got < size_) {
                const ssize_t n = ::read(fd, buffer->data() + got, size_ - got);
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            // A file that shrinks while it is read is read as it is now, by the stream.
            if (got == size_) bytes = buffer->data();
        } else {
            map_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | (whole ? MAP_POPULATE : 0), fd, 0);
            if (map_ == MAP_FAILED) map_ = nullptr;
            bytes = static_cast<const char*>(map_);
        }
    }
    if (fd >= 0) ::close(fd);
    if (bytes) {
        from_file_ = true;
        memory_ = std::make_unique<Memory_Input>(bytes, size_);
        stream_ = std::make_unique<std::istream>(memory_.get());
        reader_ = std::make_unique<Byte_Reader>(*stream_);
        return;
    }
    file_ = std::make_unique<Input_File>(listed.path);
    if (!file_->is_open()) throw std::invalid_argument(file_->error());
    reader_ = std::make_unique<Byte_Reader>(file_->stream());
}

Listed_Input::~Listed_Input() {
    // Both readers go before the pages under them are unmapped.
    lenient_.reset();
    reader_.reset();
    if (map_) ::munmap(map_, size_);
}

void Listed_Input::read(seg2record& record, std::vector<std::string>& warnings, bool samples) {
    lenient_ = std::make_unique<Lenient_Reader>(*reader_);
    try {
        lenient_->read_headers(record);
    } catch (const Not_Seg2_Record& e) {
        throw std::invalid_argument(std::string(e.what()) + "\n" + not_seg2_line(listed_.as_given, e.looks()));
    }
    if (lenient_->was_mended()) warnings.push_back(mended_warning(listed_.as_given, lenient_->mended()));
    Trace_Block buffers;
    for (std::size_t i = 0; samples && i < record.traces.size(); ++i)
        record.load_samples(lenient_->samples(), i, record.trace_pointers[i], buffers);
}

void Listed_Input::rewind() {
    lenient_.reset();
    std::istream& in = stream_ ? *stream_ : file_->stream();
    // After a failed read, seekg would do nothing until the stream's state is cleared.
    in.clear();
    in.seekg(0);
    reader_ = std::make_unique<Byte_Reader>(in);
}

// Before read(), and again after rewind(), this is the plain reader.
Byte_Reader& Listed_Input::samples() { return lenient_ ? lenient_->samples() : *reader_; }

