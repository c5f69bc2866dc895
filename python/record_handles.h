#ifndef QUARRIX_PYTHON_RECORD_HANDLES_H
#define QUARRIX_PYTHON_RECORD_HANDLES_H

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "seg2/seg2record.h"

// The NumPy arrays of a trace point into its sample vectors. Those must keep their buffers when
// the record's trace list grows or closes up after a deletion, which holds when traces move
// (a vector move hands its buffer on) and the list moves them rather than copying them.
static_assert(std::is_nothrow_move_constructible<Trace_Block>::value &&
                  std::is_nothrow_move_assignable<Trace_Block>::value,
              "the sample views need traces that move without copying their samples");

class Trace_Handle;
struct Record_Data;

// Marks a record as being read or written out for its lifetime, a lock shared with any other
// reader; made with the GIL held, before releasing it, and destroyed after taking it back.
// Changes are the exclusive side: each refuses while a reader is under way.
class Record_Writing {
public:
    explicit Record_Writing(Record_Data& record);
    ~Record_Writing();
    Record_Writing(const Record_Writing&) = delete;
    Record_Writing& operator=(const Record_Writing&) = delete;

private:
    Record_Data& record_;
};

// A record as Python sees it: the record itself and the handles of the traces that Python
// objects (Trace objects, sample arrays, keyword mappings) refer to, by position.
struct Record_Data {
    seg2record record;
    std::vector<std::weak_ptr<Trace_Handle>> handles;  // beside record.traces, or shorter
    // Reads and writes under way (counted with the GIL held); the GIL is released while they
    // run, and the record may not change meanwhile.
    int writing = 0;
    // The file it was read from, to name it in messages; empty for a record built in Python.
    std::string source;

    // Every change of the record first makes sure that no write is under way (RuntimeError).
    void check_changeable() const;

    // The handle of trace `index` (already in range), made when none is alive.
    std::shared_ptr<Trace_Handle> handle(std::size_t index, const std::shared_ptr<Record_Data>& self);
    // Appends a copy of `trace` (the limits of the record apply).
    void append(const Trace_Block& trace);
    // Deletes traces first..last (in range, first <= last). A trace that Python still refers to
    // moves, samples and all, into a record of its own, so its arrays stay valid.
    void remove(std::size_t first, std::size_t last);
};

// One trace: a position in a record. A trace built from an array, or deleted from its record
// while still referred to, is the only trace of a record of its own.
class Trace_Handle {
public:
    Trace_Handle(std::shared_ptr<Record_Data> owner, std::size_t index) : owner_(std::move(owner)), index_(index) {}

    Trace_Block& trace() const { return owner_->record.traces[index_]; }
    seg2record& record() const { return owner_->record; }
    Record_Data& owner() const { return *owner_; }
    std::uint32_t index() const { return static_cast<std::uint32_t>(index_); }

    // A new record holding only this trace, with its handle.
    static std::shared_ptr<Trace_Handle> alone(Trace_Block trace);

private:
    friend struct Record_Data;
    std::shared_ptr<Record_Data> owner_;
    std::size_t index_;
};

#endif
