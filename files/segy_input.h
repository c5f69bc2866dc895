#ifndef QUARRIX_FILES_SEGY_INPUT_H
#define QUARRIX_FILES_SEGY_INPUT_H

#include "files/input_descriptor.h"

struct segy_file_handle;

// segyio's handle on the file `file` holds open, for reading: opened through its descriptor
// (Input_Descriptor::reopen_path), never through the name, so that segyio reads the file that
// was checked. Null (errno set) when it cannot be opened; close it with segy_close.
segy_file_handle* open_segy_for_reading(const Input_Descriptor& file);

#endif
