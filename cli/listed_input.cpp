/*
 * Opens one listed record and gives readers over its bytes. The constructor picks the source: the
 * caller's buffer, a mapping, or an Input_File. read() then puts a Lenient_Reader on top of the
 * Byte_Reader, and samples() returns the reader to load from. rewind() drops both for a second
 * read.
 */
#include "cli/listed_input.h"

#include <stdexcept>

#include "cli/command_frame.h"
#include "files/checked_open.h"
#include "files/mapped_input.h"
#include "seg2/byte_reader.h"
#include "seg2/lenient_reading.h"
#include "seg2/memory_input.h"
#include "seg2/record_kind.h"
#include "seg2/seg2record.h"

// Only a reference to listed is kept, so the Listed_Record must outlive this object.
Listed_Input::Listed_Input(const Listed_Record& listed, bool whole, std::vector<char>* buffer) : listed_(listed) {
    // A regular file is read whole into the buffer, or mapped with the guard against a file cut
    // short while it is read (files/mapped_input.h); anything else is read as Input_File reads it.
    bool changed = false;
    if (buffer && read_regular_file(listed.path, *buffer, &changed)) {
        from_file_ = true;
        memory_ = std::make_unique<Memory_Input>(buffer->data(), buffer->size());
    } else if (changed) {
        // A file that changed during the read is refused here rather than opened again by the
        // fallback below.
        throw Input_Changed(listed.as_given);
    } else if (!buffer) {
        auto mapped = std::make_unique<Mapped_Input>();
        if (mapped->map_any(listed.path, whole)) {
            from_file_ = true;
            memory_ = std::move(mapped);
        }
    }
    if (memory_) {
        stream_ = std::make_unique<std::istream>(memory_.get());
        reader_ = std::make_unique<Byte_Reader>(*stream_);
        return;
    }
    file_ = std::make_unique<Input_File>(listed.path);
    if (!file_->is_open()) throw std::invalid_argument(file_->error());
    reader_ = std::make_unique<Byte_Reader>(file_->stream());
}

Listed_Input::~Listed_Input() {
    // Released from the top down: lenient_ was built on reader_, and reader_ on the stream.
    lenient_.reset();
    reader_.reset();
}

void Listed_Input::read(seg2record& record, std::vector<std::string>& warnings, bool samples) {
    lenient_ = std::make_unique<Lenient_Reader>(*reader_);
    try {
        lenient_->read_headers(record);
    } catch (const Not_Seg2_Record& e) {
        throw std::invalid_argument(std::string(e.what()) + "\n" + not_seg2_line(listed_.as_given, e.looks()));
    }
    if (lenient_->was_mended()) warnings.push_back(mended_warning(listed_.as_given, lenient_->mended()));
    Trace_Block buffers;
    // With samples false the loop ends before its first pass.
    for (std::size_t i = 0; samples && i < record.traces.size(); ++i)
        record.load_samples(lenient_->samples(), i, record.trace_pointers[i], buffers);
}

void Listed_Input::rewind() {
    lenient_.reset();
    std::istream& in = stream_ ? *stream_ : file_->stream();
    // Clears the state first, as seekg does nothing on a stream whose fail bit is set.
    in.clear();
    in.seekg(0);
    reader_ = std::make_unique<Byte_Reader>(in);
}

Byte_Reader& Listed_Input::samples() { return lenient_ ? lenient_->samples() : *reader_; }

