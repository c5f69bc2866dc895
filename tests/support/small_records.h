#ifndef QUARRIX_TESTS_SUPPORT_SMALL_RECORDS_H
#define QUARRIX_TESTS_SUPPORT_SMALL_RECORDS_H

// Small records in the tool's own layout (keywords sorted, NOTE last), so that a record the tool
// rewrites unchanged comes out equal to the builder's bytes.

#include <cstddef>

#include "support/seg2_builder.h"

namespace seg2test {

// Three traces, formats 1, 4 and 3:
//   file keywords ACQUISITION_DATE 09/Jun/2017, UNITS m, NOTE hello
//   trace 1: format 1, samples 3 -4, DESCALING_FACTOR 2, STACK 1      (RMS 7.07e+00)
//   trace 2: format 4, samples 1 -1 1 -1, DESCALING_FACTOR 1, STACK 1 (RMS 1.00e+00)
//   trace 3: format 3, 8 samples in 20 packed bytes 01..14, DELAY 0.5
// Trace pointers 100, 172, 256; block sizes 68, 68, 48; data block sizes 4, 16, 20; 324 bytes.
Seg2_Builder three_trace_record();

// n traces of format 1, trace i (one-based) with CHANNEL_NUMBER i, DESCALING_FACTOR 1, STACK 1
// and the three samples 100i+1, 100i+2, 100i+3; file keyword UNITS m.
Seg2_Builder numbered_record(std::size_t n);

}  // namespace seg2test

#endif
