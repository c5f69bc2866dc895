#ifndef QUARRIX_FILES_SEGY_INPUT_H
#define QUARRIX_FILES_SEGY_INPUT_H

#include <segyio/segy.h>

#include "files/checked_open.h"

// segyio's handle of a SEG-Y file that files/ opened and checked: segyio opens the descriptor's
// own name, so that it reads the very file the checks read, whatever is renamed over its path.
// Null when segyio cannot open it (errno tells why). Closed with segy_close.
segy_file* open_segy_input(const Regular_Input& input);

#endif
