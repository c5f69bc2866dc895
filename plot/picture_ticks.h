#ifndef QUARRIX_PLOT_PICTURE_TICKS_H
#define QUARRIX_PLOT_PICTURE_TICKS_H

#include <cstddef>
#include <vector>

// The tick values of an axis from `low` to `high` at a round step (1, 2 or 5 times a power of
// ten) chosen so that ticks stand at least `min_step` apart; `decimals` the digits after the
// point their labels need.
std::vector<double> round_ticks(double low, double high, double min_step, int& decimals);

// The ticks of the time axis from `low` to `high` (ms, or sample numbers, `whole`, without a
// time axis) over `rows` pixels, for labels of font size `f`: labels 3.2 sizes apart, or on an
// axis too short for two of them, 1.3 sizes apart.
std::vector<double> time_axis_ticks(double low, double high, int rows, double f, bool whole, int& decimals);

// The traces (numbered from 1 to n, n at least 1) that get a tick and a label, when traces stand
// `spacing` pixels apart and a label needs `need`: a round step at which the labels keep apart,
// trace 1 and the last trace where they fit.
std::vector<std::size_t> trace_tick_numbers(std::size_t n, double spacing, double need);

#endif
