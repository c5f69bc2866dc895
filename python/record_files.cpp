#include "python/record_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "files/atomic_output.h"
#include "files/checked_open.h"
#include "files/record_input.h"
#include "files/sample_block.h"
#include "seg2/byte_reader.h"
#include "seg2/lenient_reading.h"
#include "seg2/record_kind.h"
#include "seg2/segd20.h"

namespace {

// Room for n samples. A large array has its pages put in place in one call: faulting them in
// one by one, as the reader first touches them, costs more than reading the samples from the
// page cache. (A kernel without MADV_POPULATE_WRITE, before Linux 5.14, refuses the call, and
// the pages come as they are touched.)
template <typename T>
void make_room(Sample_Vector<T>& samples, std::size_t n) {
    samples.reserve(n);
    const std::size_t bytes = n * sizeof(T);
    if (bytes < (std::size_t(256) << 10)) return;
    const std::uintptr_t page = 4096;
    const auto start = reinterpret_cast<std::uintptr_t>(samples.data());
    const std::uintptr_t begin = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + bytes) / page * page;
    if (end > begin) put_pages_in_place(reinterpret_cast<void*>(begin), end - begin);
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

// The bytes of the sample arrays of a record, each as a block carves it.
std::uint64_t sample_array_bytes(const seg2record& record) {
    std::uint64_t total = 0;
    for (const Trace_Block& trace : record.traces) total += sample_memory::carved_size(trace.sample_bytes());
    return total;
}

// A record of long traces, with every check of a full read: its headers first, then each
// trace's samples into arrays made for them. The arrays of a large record are carved out of one
// block of large pages, which costs about what numpy.fromfile's one array of the file costs;
// arrays of their own would each take their pages one at a time.
void read_long_traces(seg2record& record, std::istream& in, std::string* mended) {
    Byte_Reader input(in);
    Lenient_Reader lenient(input);
    if (mended) lenient.read_headers(record);
    else record.read_headers(input);
    Byte_Reader& reader = lenient.samples();
    const std::uint64_t bytes = sample_array_bytes(record);
    std::unique_ptr<Sample_Block_Scope> block;
    if (bytes >= (std::uint64_t(8) << 20) && bytes <= SIZE_MAX) block = open_sample_block(static_cast<std::size_t>(bytes));
    Trace_Block buffers;
    for (std::size_t i = 0; i < record.traces.size(); ++i) {
        if (!block) make_room(buffers, record.traces[i]);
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
    // The checks of the command line tool: a device is judged by its first bytes, a pipe read
    // whole (into a temporary file past 64 MB).
    if (names_a_device(path)) throw std::invalid_argument("Cannot open the input file " + path + ": a device, not a file.");
    Record_Input input;
    if (!input.open(path)) throw File_Error(input.error_number(), path);
    auto data = std::make_shared<Record_Data>();
    data->source = path;
    std::istream& in = input.stream();
    struct stat info;
    // A file cut short by another program while it is mapped is read as zeros from there on:
    // whatever the reading made of them, the change is the error.
    const auto changed = [&] {
        return File_Error(EIO, path, "the file changed while it was being read");
    };
    try {
        if (input.mapped() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            // A record of many short traces, read in place from a mapping of the file as the
            // tool reads it; or the copy of a pipe; or a device.
            read_whole(data->record, in, mended);
        } else {
            read_long_traces(data->record, in, mended);
        }
    } catch (const std::invalid_argument&) {
        if (input.changed()) throw changed();
        throw;
    }
    if (input.changed()) throw changed();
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

File_Error output_error(const Atomic_Output& out, const std::string& path) {
    if (out.refused_shared_link())
        return File_Error(out.error_number(), path,
                          "a symbolic link in a shared folder, owned by another user; quarrix will not write through it");
    return File_Error(out.error_number(), path);
}

void write_record_file(seg2record& record, const std::string& path) {
    record.check_writable();  // refused before any file is made
    Atomic_Output out;
    if (!out.open(path)) throw output_error(out, path);
    record.write(out.stream());
    if (!out.commit()) throw File_Error(out.error_number(), path);
}
