/*
 * Tries the strict reader first and, only on a Repairable_Refusal, reads the record again from a
 * mended image held in memory; other exceptions pass through to the caller. Lenient_Reader keeps
 * that image alive for loading samples later, while read_record_leniently() needs it only during
 * the call.
 */
#include "seg2/lenient_reading.h"

#include "seg2/record_repair.h"
#include "seg2/seg2record.h"

namespace {

const char repaired_prefix[] = "Repaired: ";

// -repair's report lines as one clause list: "a; b".
std::string mended_text(const std::vector<std::string>& repairs) {
    std::string text;
    for (std::string line : repairs) {
        // A line shorter than the prefix compares unequal and is kept whole.
        if (line.compare(0, sizeof repaired_prefix - 1, repaired_prefix) == 0) line.erase(0, sizeof repaired_prefix - 1);
        if (!line.empty() && line.back() == '.') line.pop_back();
        if (!text.empty()) text += "; ";
        text += line;
    }
    return text;
}

}  // namespace

void Lenient_Reader::read_headers(seg2record& record) {
    try {
        record.read_headers(in_);
        return;
    } catch (const Repairable_Refusal&) {
        // The lenient reader reads it: read the mended image below.
    }
    Record_Repair repair = repair_record(in_, true);
    if (repair.repairs.empty()) {  // cannot be, as the refusal said; the strict words again
        record.read_headers(in_);
        return;
    }
    // The buffer, stream and reader each refer to the one before, down to the bytes of image_, so
    // they are built in this order and image_ must not change while they are in use.
    image_ = std::move(repair.image);
    mended_ = mended_text(repair.repairs);
    image_buffer_ = std::make_unique<Memory_Input>(image_.data(), image_.size());
    image_stream_ = std::make_unique<std::istream>(image_buffer_.get());
    image_reader_ = std::make_unique<Byte_Reader>(*image_stream_);
    record.read_headers(*image_reader_);
}

std::string read_record_leniently(seg2record& record, std::istream& in) {
    try {
        record.read(in);
        return "";
    } catch (const Repairable_Refusal&) {
    }
    // The refused read may have left failure flags, and tellg() on a failed stream gives -1, which
    // Byte_Reader would take as an empty input.
    in.clear();
    Byte_Reader reader(in);
    Record_Repair repair = repair_record(reader, true);
    if (repair.repairs.empty()) {
        in.clear();
        record.read(in);
        return "";
    }
    Memory_Input image(repair.image.data(), repair.image.size());
    std::istream image_in(&image);
    record.read(image_in);
    return mended_text(repair.repairs);
}

std::string mended_warning(const std::string& file, const std::string& mended) {
    return "Warning: " + file + ": read as -repair would: " + mended + ".";
}
