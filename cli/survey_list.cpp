/*
 * Reads lists of record paths and loads the records they name. A Listed_Input maps a non-empty
 * regular file, or falls back to an Input_File stream, and puts a Byte_Reader over it; read then
 * tries the strict reader and, after a layout refusal, switches to a repaired image held in
 * memory. Reader, stream, memory buffer and bytes each depend on the next, so the bytes must
 * outlast the reader.
 */
#include "cli/survey_list.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "cli/command_frame.h"
#include "seg2/byte_reader.h"
#include "seg2/memory_input.h"
#include "seg2/record_repair.h"
#include "seg2/seg2record.h"

namespace {

std::string trimmed(const std::string& line) {
    const std::size_t begin = line.find_first_not_of(" \t\v\f\r");
    if (begin == std::string::npos) return "";
    const std::size_t end = line.find_last_not_of(" \t\v\f\r");
    return line.substr(begin, end - begin + 1);
}

void read_lines(std::istream& in, const std::filesystem::path& folder, std::vector<Listed_Record>& records) {
    std::string line;
    while (std::getline(in, line)) {
        const std::string name = trimmed(line);
        if (name.empty() || name.front() == '#') continue;
        const std::filesystem::path path(name);
        // Relative names are taken from the list's own folder: r1.sg2 in lines/a.txt becomes
        // lines/r1.sg2. A list from standard input has no folder, so its names stay as they are.
        records.push_back({name, path.is_absolute() || folder.empty() ? name : (folder / path).string()});
    }
}

}  // namespace

bool read_survey_list(const std::string& list, std::vector<Listed_Record>& records) {
    if (list == "-") {
        read_lines(std::cin, {}, records);
        return true;
    }
    Input_File file(list, "the list file");
    if (!file.check_open()) return false;
    read_lines(file.stream(), std::filesystem::path(list).parent_path(), records);
    return true;
}

Listed_Input::Listed_Input(const Listed_Record& listed, bool whole) : listed_(listed) {
    const int fd = ::open(listed.path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    // An empty file cannot be mapped, and a pipe has no fixed size; both take the stream route
    // below.
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        size_ = static_cast<std::size_t>(info.st_size);
        // When the samples are wanted too, the pages are read in ahead rather than faulted in one
        // by one.
        map_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | (whole ? MAP_POPULATE : 0), fd, 0);
        // MAP_FAILED is not a null pointer, so it is turned into one for the later tests of map_.
        if (map_ == MAP_FAILED) map_ = nullptr;
    }
    // The mapping stays valid after its descriptor is closed.
    if (fd >= 0) ::close(fd);
    if (map_) {
        memory_ = std::make_unique<Memory_Input>(static_cast<const char*>(map_), size_);
        stream_ = std::make_unique<std::istream>(memory_.get());
        start(*stream_);
        return;
    }
    file_ = std::make_unique<Input_File>(listed.path);
    if (!file_->is_open()) throw std::invalid_argument(file_->error());
    start(file_->stream());
}

Listed_Input::~Listed_Input() {
    reader_.reset();
    if (map_) ::munmap(map_, size_);
}

void Listed_Input::start(std::istream& in) { reader_ = std::make_unique<Byte_Reader>(in); }

void Listed_Input::read(seg2record& record, std::vector<std::string>& warnings, bool samples) {
    auto read_from = [&](Byte_Reader& reader) {
        record.read_headers(reader);
        Trace_Block buffers;
        // The headers must come first, since they supply the trace pointers used here.
        for (std::size_t i = 0; samples && i < record.traces.size(); ++i)
            record.load_samples(reader, i, record.trace_pointers[i], buffers);
    };
    try {
        read_from(*reader_);
        return;
    } catch (const std::invalid_argument& strict) {
        if (!is_layout_refusal(strict.what())) throw;
        std::istream& in = stream_ ? *stream_ : file_->stream();
        // The failed strict read may have left error bits set, and seekg does nothing while the
        // stream is in a failed state.
        in.clear();
        in.seekg(0);
        Byte_Reader again(in);
        Record_Repair repair;
        try {
            repair = repair_record(again, true);
        } catch (const std::invalid_argument&) {
            // A bare throw here would pass on the lenient reader's message; naming `strict`
            // reports the first refusal instead.
            throw strict;
        }
        // The inner handler has ended, so this rethrows the strict refusal: with no repair made,
        // there is nothing to read differently.
        if (repair.repairs.empty()) throw;
        std::string mended;
        for (std::string line : repair.repairs) {
            // Drops the 10-character prefix and the final full stop, so "Repaired: a." and
            // "Repaired: b." join as "a; b".
            if (line.rfind("Repaired: ", 0) == 0) line.erase(0, 10);
            if (!line.empty() && line.back() == '.') line.pop_back();
            mended += (mended.empty() ? "" : "; ") + line;
        }
        warnings.push_back("Warning: " + listed_.name + " was read leniently (" + mended + ").");
        // The image moves into a member because the new memory buffer points into it and is read
        // after this block's local `repair` is used up.
        image_ = std::move(repair.image);
        reader_.reset();
        memory_ = std::make_unique<Memory_Input>(image_.data(), image_.size());
        stream_ = std::make_unique<std::istream>(memory_.get());
        start(*stream_);
        // Starts from an empty record, as the strict attempt may have filled part of it before it
        // threw.
        record = seg2record();
        read_from(*reader_);
    }
}

void read_listed_record(const Listed_Record& listed, seg2record& record, std::vector<std::string>& warnings,
                        bool samples) {
    Listed_Input input(listed, samples);
    input.read(record, warnings, samples);
}

bool is_seg2_record_file(const std::string& path) {
    std::error_code ec;
    // Tested before opening, so that a FIFO is neither waited on nor drained; a missing path also
    // ends here, without an exception.
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    unsigned char id[2] = {0, 0};
    if (!in.read(reinterpret_cast<char*>(id), 2)) return false;
    // The two identifying bytes are accepted in either byte order.
    return (id[0] == 0x55 && id[1] == 0x3A) || (id[0] == 0x3A && id[1] == 0x55);
}
