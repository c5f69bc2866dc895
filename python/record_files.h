#ifndef QUARRIX_PYTHON_RECORD_FILES_H
#define QUARRIX_PYTHON_RECORD_FILES_H

#include <memory>
#include <string>

#include "python/file_error.h"
#include "python/record_handles.h"

// Reads a record with every check the command line tool makes; the samples go straight from
// the file into the trace arrays. With `mended` given, a record that the strict reader refuses
// but -repair would mend is read as -repair reads it, and *mended says what was mended (as
// seg2/lenient_reading.h words it; empty for a sound record). Called without the GIL.
std::shared_ptr<Record_Data> read_record_file(const std::string& path, std::string* mended = nullptr);

// Writes the record as the tool writes its outputs (files/atomic_output.h): a regular file is
// replaced only once every byte is written, and a failure leaves it as it was. Called without
// the GIL.
void write_record_file(seg2record& record, const std::string& path);

#endif
