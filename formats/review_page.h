#ifndef QUARRIX_FORMATS_REVIEW_PAGE_H
#define QUARRIX_FORMATS_REVIEW_PAGE_H

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/first_breaks.h"
#include "formats/picks_writer.h"
#include "ops/sample_time.h"

class seg2record;

// The review page of a line of shots: one self-contained HTML file (review/page.html with
// review/review.css and review/review.js put inline, and the line's data) on which the picks are
// seen, corrected and saved again as -pick_first_breaks writes them.
//
// The data is a JSON object in a <script type="application/json"> element (every "/" written
// "\/", so that no text of a record can end the element or spell an address), and the samples of
// each shot in an element of their own: base64 of little-endian 16-bit integers, trace after
// trace, each trace's value being its integer times its scale.

struct Review_Trace {
    std::string row_start;         // the CSV fields before the time (csv_row_start)
    Sgt_Row position;              // where the SGT puts its source and receiver
    bool has_receiver_x = false;
    double receiver_x = 0.0;       // the first number of RECEIVER_LOCATION
    bool has_source_x = false;
    double source_x = 0.0;         // the first number of SOURCE_LOCATION
    Trace_Pick pick;               // the pick the page opens with
    double first = 0.0;            // the time of the first stored sample after the shot, seconds
    double interval = 0.0;         // seconds; 0 without a sample interval
    double scale = 0.0;            // a stored integer times this is the sample
    std::vector<std::int16_t> samples;
    std::vector<double> candidates;  // onset candidates, seconds after the shot
};

struct Review_Shot {
    std::string file;   // as given on the command line or in the list (the CSV's file column)
    std::string title;  // the title line, as -plot writes it
    std::string shot;   // the shot number; empty when the record has none
    bool pretrigger = false;
    std::vector<Review_Trace> traces;
    // Made by encode_shot once the traces are filled: the element of its samples, its JSON text,
    // and a hash of both.
    std::string encoded, json;
    std::uint64_t hash = 0;
};

struct Review_Line {
    std::vector<Review_Shot> shots;
    std::string picks_from;  // "auto" for the picker's picks, else the CSV's name
    double tmin = 0.0, tmax = 0.0;  // the stored span, seconds after the shot
};

// What the page needs of one record whose samples are in memory: the shot with its picks, CSV
// fields and title, each trace's time base, and the record itself, kept until the line's span
// is known (`kept` may own it, or only point at a record its caller keeps).
struct Review_Record {
    Review_Shot shot;
    Picked_Record rows;
    std::vector<Sample_Time> times;
    std::shared_ptr<const seg2record> record;
};
Review_Record review_record(std::shared_ptr<const seg2record> kept, const std::string& file,
                            const Record_Picks& picks, Delay_Reading delay);

// The span of the traces on the page: from tmin (0, the shot, by default) to tmax (by default
// the latest pick of the line and half of it again, never beyond the latest sample).
struct Review_Span {
    bool has_tmin = false, has_tmax = false;
    double tmin = 0.0, tmax = 0.0;
    unsigned threads = 8;  // at most, for cutting the traces and finding their onset candidates
};

// The line of the records, in order: the span, the SGT positions, each trace cut to the span
// in 16 bits with its onset candidates (analysis/onset_candidates.h). The records are let go. False when no sample lies in the span (nothing to review). line.picks_from is left as
// it was.
bool review_line(std::vector<Review_Record>& records, const Review_Span& span, Review_Line& line);

// A trace's samples less `mean` as 16-bit integers and one scale: the largest magnitude becomes
// 32767; a value that is not a finite number becomes 0.
void quantize_samples(const float* values, std::size_t n, double mean, std::vector<std::int16_t>& out,
                      double& scale);

// The page's element holding the samples of shot `index` (base64 of its traces' integers).
std::string shot_samples_element(std::size_t index, const Review_Shot& shot);
// Makes shot.encoded, shot.json and shot.hash for the shot at `index` of its line.
void encode_shot(std::size_t index, Review_Shot& shot);

void write_review_page(std::ostream& out, const Review_Line& line);

#endif
