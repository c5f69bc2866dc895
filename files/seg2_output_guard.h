#ifndef QUARRIX_FILES_SEG2_OUTPUT_GUARD_H
#define QUARRIX_FILES_SEG2_OUTPUT_GUARD_H

#include <string>

// True when the path names a regular file (a link followed) that begins as a SEG-2 record
// does: the file descriptor block's id, bytes 55 3A (3A 55 in a record stored big-endian). An output of another kind (SEG-Y, a
// picture, a report) must not replace a field record by a mistyped name.
bool holds_seg2_record(const std::string& path);

#endif
