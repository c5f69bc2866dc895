#include "files/segy_input.h"

segy_file* open_segy_input(const Regular_Input& input) {
    if (input.fd() < 0) return nullptr;
    return segy_open(input.proc_path().c_str(), "rb");
}
