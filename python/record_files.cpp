#include "python/record_files.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "files/atomic_output.h"
#include "files/mapped_input.h"
#include "seg2/byte_reader.h"
#include "seg2/lenient_reading.h"
#include "seg2/record_kind.h"
#include "seg2/segd20.h"

namespace {

#ifdef MADV_POPULATE_WRITE
constexpr int populate_write = MADV_POPULATE_WRITE;
#else
constexpr int populate_write = 23;  // Linux's value, for older headers
#endif

// Room for n samples. A large array has its pages put in place in one call: faulting them in
// one by one, as the reader first touches them, costs more than reading the samples from the
// page cache. (A kernel without MADV_POPULATE_WRITE, before Linux 5.14, refuses the call, and
// the pages come as they are touched.)
template <typename T>
void make_room(std::vector<T>& samples, std::size_t n) {
    samples.reserve(n);
    const std::size_t bytes = n * sizeof(T);
    if (bytes < (std::size_t(256) << 10)) return;
    const std::uintptr_t page = 4096;
    const auto start = reinterpret_cast<std::uintptr_t>(samples.data());
    const std::uintptr_t begin = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + bytes) / page * page;
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, populate_write);
}

void make_room(Trace_Block& buffers, const Trace_Block& trace) {
    const std::size_t n = trace.number_of_samples;
    switch (trace.data_format) {
    case 1: make_room(buffers.samples_int16, n); break;
    case 2: make_room(buffers.samples_int32, n); break;
    case 3: make_room(buffers.segd_bytes, segd20_bytes(n)); break;
    case 4: make_room(buffers.samples_float32, n); break;
    case 5: make_room(buffers.samples_float64, n); break;
    default: break;
    }
}

// A record of long traces, with every check of a full read: its headers first, then each
// trace's samples into arrays made for them.
void read_long_traces(seg2record& record, std::istream& in, std::string* mended) {
    Byte_Reader input(in);
    Lenient_Reader lenient(input);
    if (mended) lenient.read_headers(record);
    else record.read_headers(input);
    Byte_Reader& reader = lenient.samples();
    Trace_Block buffers;
    for (std::size_t i = 0; i < record.traces.size(); ++i) {
        make_room(buffers, record.traces[i]);
        record.load_samples(reader, i, record.trace_pointers[i], buffers);
    }
    if (mended) *mended = lenient.mended();
}

// The whole record from a seekable stream, strictly or as -repair would read it.
void read_whole(seg2record& record, std::istream& in, std::string* mended) {
    if (mended) *mended = read_record_leniently(record, in);
    else record.read(in);
}

std::shared_ptr<Record_Data> read_file(const std::string& path, std::string* mended) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) throw File_Error(errno, path);
    if (S_ISDIR(info.st_mode)) throw File_Error(EISDIR, path);
    auto data = std::make_shared<Record_Data>();
    data->source = path;
    // A record of many short traces is read in place from a mapping of the file, as the tool
    // reads it (the mapping refuses a record of long traces).
    Mapped_Input mapped;
    if (S_ISREG(info.st_mode) && mapped.map(path)) {
        std::istream in(&mapped);
        read_whole(data->record, in, mended);
        return data;
    }
    std::vector<char> buffer(std::size_t(32) << 10);
    std::ifstream in;
    in.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    errno = 0;
    in.open(path, std::ios::binary);
    if (!in.is_open()) throw File_Error(errno != 0 ? errno : EACCES, path);
    if (S_ISREG(info.st_mode)) {
        read_long_traces(data->record, in, mended);
    } else {
        // A pipe or a device cannot tell its size: its bytes are read first.
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::istringstream memory(std::move(bytes));
        read_whole(data->record, memory, mended);
    }
    if (in.bad()) throw File_Error(errno != 0 ? errno : EIO, path);
    return data;
}

}  // namespace

std::shared_ptr<Record_Data> read_record_file(const std::string& path, std::string* mended) {
    // A file that is no SEG-2 record at all is named with what it looks like, as the tool names it.
    try {
        return read_file(path, mended);
    } catch (const Not_Seg2_Record& e) {
        throw std::invalid_argument(std::string(e.what()) + "\n" + not_seg2_line(path, e.looks()));
    }
}

void write_record_file(seg2record& record, const std::string& path) {
    record.check_writable();  // refused before any file is made
    Atomic_Output out;
    if (!out.open(path)) throw File_Error(out.error_number(), path);
    record.write(out.stream());
    if (!out.commit()) throw File_Error(out.error_number(), path);
}
