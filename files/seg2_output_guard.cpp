/*
 * Judges an existing file by its first two bytes, and answers false when it cannot be examined or
 * opened.
 */
#include "files/seg2_output_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool holds_seg2_record(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;  // a FIFO is never opened here
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    unsigned char id[2] = {0, 0};
    const ssize_t n = read(fd, id, sizeof id);
    close(fd);
    // A file of fewer than two bytes fails on n.
    return n == 2 && ((id[0] == 0x55 && id[1] == 0x3A) || (id[0] == 0x3A && id[1] == 0x55));
}
