#ifndef QUARRIX_SEG2_LENIENT_READING_H
#define QUARRIX_SEG2_LENIENT_READING_H

#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "seg2/byte_reader.h"
#include "seg2/memory_input.h"

class seg2record;

// Reads a record the way the commands that convert, draw or analyse records read it: a sound
// record as the strict reader reads it; a record that the strict reader refuses but the lenient
// reader of -repair mends (seg2/record_repair.h) from its mended image, so that one record of
// a broken writer does not stop a run over a day's records. What was mended is kept, for the
// caller's warning (mended_warning). Any other refusal is the strict reader's, in its words;
// the hint to run -repair is never needed, since the record was read.
//
// Example (a command that loads each trace's samples in turn):
//   Byte_Reader reader(input.stream());
//   Lenient_Reader lenient(reader);
//   lenient.read_headers(record);
//   if (lenient.was_mended()) std::cerr << mended_warning(name, lenient.mended()) << '\n';
//   for (std::size_t i = 0; i < record.traces.size(); ++i)
//       record.load_samples(lenient.samples(), i, record.trace_pointers[i], buffers);
//
// A mended record is held in memory whole (its image), as -repair holds it; a sound one is read
// from its input as before.
class Lenient_Reader {
public:
    explicit Lenient_Reader(Byte_Reader& in) : in_(in) {}
    Lenient_Reader(const Lenient_Reader&) = delete;
    Lenient_Reader& operator=(const Lenient_Reader&) = delete;

    // The headers of the record, as seg2record::read_headers reads them; the samples are loaded
    // from samples() at record.trace_pointers.
    void read_headers(seg2record& record);

    // True when the record was read from its mended image.
    bool was_mended() const { return image_reader_ != nullptr; }

    // What was mended: -repair's report lines without their "Repaired: " and their final
    // period, joined by "; ", e.g. "the record was stored big-endian"; empty for a sound record.
    const std::string& mended() const { return mended_; }

    // The reader that the samples are loaded from: the input's for a sound record, the mended
    // image's otherwise (the record's trace pointers point into it).
    Byte_Reader& samples() { return image_reader_ ? *image_reader_ : in_; }

private:
    Byte_Reader& in_;
    std::vector<char> image_;
    std::unique_ptr<Memory_Input> image_buffer_;
    std::unique_ptr<std::istream> image_stream_;
    std::unique_ptr<Byte_Reader> image_reader_;
    std::string mended_;
};

// Reads the whole record, samples included (seg2record::read), from a seekable stream, leniently
// as Lenient_Reader does. Returns what was mended (empty for a sound record).
std::string read_record_leniently(seg2record& record, std::istream& in);

// The warning for a record read from its mended image:
//   "Warning: FILE: read as -repair would: the record was stored big-endian."
std::string mended_warning(const std::string& file, const std::string& mended);

#endif
