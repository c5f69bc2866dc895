// Arbitrary bytes as a SEG-Y file for -import_segy: the checks of the file and trace headers
// come before segyio reads anything, so whatever passes them must be read without a crash, its
// records made (with and without -split), their samples loaded, and the SEG-2 records written
// read back as they were.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "formats/segy_import.h"
#include "fuzz_support.h"
#include "seg2/seg2record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quarrix_fuzz::quiet_standard_error();
    // Segy_Import reads a file: the input goes to a temporary one.
    char path[] = "/tmp/quarrix-fuzz-segy-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) quarrix_fuzz::finding("no temporary file");
    std::size_t at = 0;
    while (at < size) {
        const ssize_t n = write(fd, data + at, size - at);
        if (n <= 0) quarrix_fuzz::finding("the temporary file cannot be written");
        at += static_cast<std::size_t>(n);
    }
    close(fd);
    try {
        Segy_Import segy(path, "input.sgy");
        for (const bool split : {false, true}) {
            std::vector<Segy_Import::Ensemble> ensembles;
            try {
                ensembles = segy.ensembles(split);
            } catch (const std::invalid_argument&) {
                continue;
            }
            std::size_t traces = 0;
            for (const Segy_Import::Ensemble& e : ensembles) {
                traces += e.count;
                seg2record streamed;
                seg2record loaded;
                try {
                    segy.make_record(e, streamed);
                } catch (const std::invalid_argument&) {
                    continue;
                }
                segy.make_record(e, loaded);
                segy.load_samples(loaded, e);
                // The record written trace by trace from the file is the record loaded whole.
                std::ostringstream image;
                segy.write(streamed, e, image);
                const std::string written = quarrix_fuzz::check_round_trip(loaded);
                if (written != image.str()) quarrix_fuzz::finding("the streamed record differs from the loaded one");
            }
            if (traces != segy.traces()) quarrix_fuzz::finding("the ensembles do not cover every trace");
        }
    } catch (const std::invalid_argument&) {
    }
    std::remove(path);
    return 0;
}
