#ifndef QUARRIX_FORMATS_SEGY_IMPORT_H
#define QUARRIX_FORMATS_SEGY_IMPORT_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

class seg2record;
class Trace_Block;
struct segy_file_handle;

// A SEG-Y file read back into SEG-2 records. Before anything is converted the file headers and
// every trace header are checked here, from the file's bytes, through one descriptor (files/):
// segyio then reads that very file (reopened through the descriptor, whatever is renamed over
// its name meanwhile). Checked: the sample format (1 IBM float, 2 32-bit and 3 16-bit integers,
// 5 IEEE float, 8 8-bit integers), its byte order (a little-endian file is told by the byte order
// of the format code), the samples per trace (at most 32767, or a rev 2 file's extended count,
// bytes 3269-3272, where bytes 3221-3222 hold 0), every trace's count the binary header's
// (fixed-length traces; with the fixed-length flag, bytes 3503-3504, set to 1, a trace header
// that says otherwise is read with the binary header's count and a warning), and the traces the
// file holds (a whole number of them, at least one). A file that begins as a Seismic Unix trace
// (no file headers) is named so. Refusals are std::invalid_argument with a message naming the
// file, the trace and the field; warnings go to notices().
//
// Samples: IBM and IEEE floats and 8-bit integers become SEG-2 format 4 (32-bit floats), 16-
// and 32-bit integers formats 1 and 2 (no bits lost). IBM floats are converted here, exactly
// (formats/ibm_float.h); values beyond single precision become +-FLT_MAX, and IEEE infinities
// and NaNs are kept, each with one warning for the file counting them. Keywords, the inverse of
// the export's, numbers written as ops/number_text.h writes them:
//
//   trace   SAMPLE_INTERVAL (117-118, else 3217-3218, from whole microseconds; a rev 2 file's
//           extended interval, 3273-3280, for every trace whose own is 0 or that value rounded),
//           DELAY (109-110 with the time scalar of 215-216), CHANNEL_NUMBER (13-16),
//           SHOT_SEQUENCE_NUMBER (9-12), SOURCE_STATION_NUMBER (17-20), CDP_NUMBER (21-24),
//           CDP_TRACE (25-28), TRACE_TYPE (29-30, 35-36), STACK (31-32) and DESCALING_FACTOR
//           equal to it, RECEIVER_LOCATION and SOURCE_LOCATION "x y z" (81-88, 73-80, 41-48
//           with the scalars of 69-72; a trace whose coordinates are all 0 and whose offset,
//           37-40, is not has its receiver at x = offset, its source at x = 0), DATUM (53-56),
//           ALIAS_FILTER, NOTCH_FREQUENCY, LOW_CUT_FILTER, HIGH_CUT_FILTER (141-156),
//           FIXED_GAIN (121-122 with gain type 1), ACQUISITION_DATE "07/MAR/2018" and
//           ACQUISITION_TIME "16:55:36" (157-166), TIME_ZONE (167-168: UTC, GMT), LINE_ID
//           (3205-3208);
//   file    UNITS (3255-3256: METERS, FEET; NONE when a trace's coordinate units, 89-90, are
//           seconds of arc, degrees or degrees-minutes-seconds), TRACE_SORT (3229-3230), NOTE
//           (the textual header's non-blank cards, one a line).
class Segy_Import {
public:
    // Opens and checks the file; `name` is the file as named to the user.
    explicit Segy_Import(const std::string& path, const std::string& name);
    ~Segy_Import();
    Segy_Import(const Segy_Import&) = delete;
    Segy_Import& operator=(const Segy_Import&) = delete;

    std::size_t traces() const { return traces_; }

    // The warnings about samples, once the samples have been read: how many IBM values were
    // beyond single precision, how many IEEE samples infinite or NaN.
    void warn_about_samples() const;

    // The traces of one output record: all of them, or with split one ensemble each (a run of
    // traces of one field record number, bytes 9-12). With split, a number below 1 or one that
    // comes back after another is refused, and so is a record of more than 16383 traces (naming
    // its field record number), before anything is written.
    struct Ensemble {
        std::int64_t number = 0;  // the field record number (split)
        std::size_t first = 0;
        std::size_t count = 0;
    };
    std::vector<Ensemble> ensembles(bool split) const;

    // The record of an ensemble, its samples not loaded (refused when its traces differ in
    // sample interval); write it with write().
    void make_record(const Ensemble& ensemble, seg2record& record) const;
    // Writes the record made by make_record, each trace's samples read in turn. `samples`, when
    // given, is told where each trace's samples lie (and their bytes) before they are written:
    // the stream is flushed before that memory is used again (and at the end), so the stream
    // may keep those blocks by reference, uncopied, until its next flush.
    using Samples_At = std::function<void(const char* bytes, std::size_t size)>;
    void write(seg2record& record, const Ensemble& ensemble, std::ostream& out,
               const Samples_At& samples = Samples_At()) const;
    // Reads every trace's samples into the record made by make_record.
    void load_samples(seg2record& record, const Ensemble& ensemble) const;

private:
    std::uint32_t field16(const unsigned char* p) const;
    // The sample interval of every trace, in microseconds, and the warnings about them.
    void read_intervals();
    // The warnings about the traces' geometry: offsets without coordinates, offsets that
    // disagree with the coordinates, coordinates that are not lengths.
    void check_geometry() const;
    std::uint32_t field32(const unsigned char* p) const;
    std::int32_t trace_field(std::size_t trace, int field) const;
    // Trace `number` of the file's samples into the trace's array of its SEG-2 format, as they
    // are in the file (fetch), then in native numbers (decode).
    void fetch_trace(std::size_t number, Trace_Block& trace) const;
    void decode_trace(Trace_Block& trace) const;

    std::string name_;
    segy_file_handle* file_ = nullptr;
    bool little_endian_ = false;
    int format_ = 0;
    int samples_ = 0;
    int interval_us_ = 0;               // the binary header's (bytes 3217-3218)
    double extended_interval_us_ = 0;   // a rev 2 file's (bytes 3273-3280), or 0
    std::vector<double> intervals_us_;  // of each trace
    mutable std::atomic<std::size_t> clamped_{0};    // IBM values beyond single precision
    mutable std::atomic<std::size_t> non_finite_{0};  // IEEE infinities and NaNs
    long trace0_ = 0;
    int trace_bytes_ = 0;  // the samples of a trace, as segyio counts it
    std::size_t traces_ = 0;
    std::vector<char> binary_;          // 400 bytes, big-endian (as segyio gives them)
    std::string note_;                  // the textual header's non-blank cards
    std::vector<char> headers_;         // every trace header, big-endian (as segyio gives them)
};

#endif
