/*
 * Hands segyio the descriptor's reopen path, in binary read mode.
 */
#include "files/segy_input.h"

#include <segyio/segy.h>

segy_file_handle* open_segy_for_reading(const Input_Descriptor& file) {
    return segy_open(file.reopen_path().c_str(), "rb");
}
