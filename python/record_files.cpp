#include "python/record_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "cli/atomic_output.h"

std::shared_ptr<Record_Data> read_record_file(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) throw File_Error(errno, path);
    if (S_ISDIR(info.st_mode)) throw File_Error(EISDIR, path);
    std::vector<char> buffer(std::size_t(32) << 10);
    std::ifstream in;
    in.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    errno = 0;
    in.open(path, std::ios::binary);
    if (!in.is_open()) throw File_Error(errno != 0 ? errno : EACCES, path);
    auto data = std::make_shared<Record_Data>();
    data->source = path;
    if (S_ISREG(info.st_mode)) {
        data->record.read(in);
    } else {
        // A pipe or a device cannot tell its size: its bytes are read first.
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::istringstream memory(std::move(bytes));
        data->record.read(memory);
    }
    if (in.bad()) throw File_Error(errno != 0 ? errno : EIO, path);
    return data;
}

void write_record_file(seg2record& record, const std::string& path) {
    record.check_writable();  // refused before any file is made
    Atomic_Output out;
    if (!out.open(path)) throw File_Error(out.error_number(), path);
    record.write(out.stream());
    if (!out.commit()) throw File_Error(out.error_number(), path);
}
