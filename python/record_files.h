#ifndef QUARRIX_PYTHON_RECORD_FILES_H
#define QUARRIX_PYTHON_RECORD_FILES_H

#include <memory>
#include <string>

#include "python/file_error.h"
#include "python/record_handles.h"

// Reads a record with every check the command line tool makes; the samples go straight from
// the file into the trace arrays. Called without the GIL.
std::shared_ptr<Record_Data> read_record_file(const std::string& path);

// Writes the record as the tool writes its outputs (files/atomic_output.h): a regular file is
// replaced only once every byte is written, and a failure leaves it as it was. Called without
// the GIL.
void write_record_file(seg2record& record, const std::string& path);

#endif
