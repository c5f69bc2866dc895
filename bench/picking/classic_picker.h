#ifndef QUARRIX_BENCH_CLASSIC_PICKER_H
#define QUARRIX_BENCH_CLASSIC_PICKER_H

#include <vector>

#include "analysis/first_breaks.h"

// The anchor of the picking benchmark, a classic trace-by-trace picker with fixed parameters:
// STA 2 ms and LTA 20 ms of the squared samples (windows ending at the sample, cut at the
// record's start), the first sample after time 0 where STA/LTA exceeds 4, refined to the
// minimum of Maeda's AIC between one LTA before and four STAs after it. No pick without a trigger.
Record_Picks classic_picks(const seg2record& record);

#endif
