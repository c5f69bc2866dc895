#ifndef QUARRIX_ANALYSIS_MAIN_PHASE_H
#define QUARRIX_ANALYSIS_MAIN_PHASE_H

#include <vector>

// Where an arrival's main phase begins: an emergent first arrival often leaves the noise as a
// small deflection, of either polarity, some milliseconds before the strong phase that follows
// it. Careful people differ there: some pick the first departure, others the start of the
// strong phase. The two places a pick can mean are the onset itself and the start of the first
// lobe (a run of samples of one sign) whose peak reaches half the largest swing within two
// periods of the onset.
//
// `x` are a trace's samples less their drift; `onset` the sample of the pick; `period` the
// dominant period of the first arrivals, in samples. Returns the sample where that lobe begins
// (the onset itself when the first lobe is the strong one, or when the trace ends first).
long main_phase_start(const std::vector<double>& x, long onset, double period);

#endif
