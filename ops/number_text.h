#pragma once
// Numbers as text for the outputs of quarrix's line commands (picks, survey reports, computed
// keywords, dispersion curves, the review page): the shortest digits that read back to the same
// double, in plain notation for magnitudes from 1e-5 up to 1e15 and in exponent form outside.
// Texts copied from a keyword or a table are written as they were, never through these.

#include <string>

// The shortest text that reads back to v: "0.0001", "120", "1e-07", "2.5e+16"; "nan", "inf",
// "-inf"; zero is "0" whatever its sign.
std::string number_text(double v);

// v rounded to the nearest nanosecond, so that a time made of a delay and whole sample intervals
// (-0.2 + 912 x 0.00025) reads as the decimal it stands for.
double round_to_nanosecond(double seconds);

// A time in seconds: rounded to the nanosecond and written in plain notation, never in exponent
// form ("0.028", "0.000000001").
std::string time_text(double seconds);

// A quality or a probability: rounded to 3 decimals, then the shortest digits ("0.99", "1", "0.125").
std::string quality_text(double quality);
