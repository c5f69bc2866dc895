#include "python/record_handles.h"

#include <stdexcept>

void Record_Data::check_changeable() const {
    if (writing != 0) throw std::runtime_error("the record is being written by another thread; it cannot change until the write ends");
}

std::shared_ptr<Trace_Handle> Record_Data::handle(std::size_t index, const std::shared_ptr<Record_Data>& self) {
    if (handles.size() <= index) handles.resize(record.traces.size());
    if (std::shared_ptr<Trace_Handle> alive = handles[index].lock()) return alive;
    auto made = std::make_shared<Trace_Handle>(self, index);
    handles[index] = made;
    return made;
}

// Reading and writing out share the record: any number at once. Only a change waits for none
// to be under way (check_changeable), so writes never refuse each other.
// Keyword edits kept aside are put into their blocks first, with the GIL held, so that the
// readers that run without it only read.
Record_Writing::Record_Writing(Record_Data& record) : record_(record) {
    record_.record.strings.settle();
    for (const Trace_Block& trace : record_.record.traces) trace.strings.settle();
    ++record_.writing;
}

Record_Writing::~Record_Writing() { --record_.writing; }

void Record_Data::append(const Trace_Block& trace) {
    check_changeable();
    record.append_trace_block(trace);
}

void Record_Data::remove(std::size_t first, std::size_t last) {
    check_changeable();
    for (std::size_t i = first; i <= last && i < handles.size(); ++i) {
        if (std::shared_ptr<Trace_Handle> alive = handles[i].lock()) {
            auto own = std::make_shared<Record_Data>();
            own->record.append_trace_block(std::move(record.traces[i]));
            own->handles.push_back(alive);
            alive->owner_ = own;  // the caller holds this record, so it outlives the change
            alive->index_ = 0;
        }
    }
    // The check cannot fail: the caller has put the range inside the record.
    record.delete_traces(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last));
    if (first < handles.size()) {
        handles.erase(handles.begin() + static_cast<std::ptrdiff_t>(first),
                      handles.begin() + static_cast<std::ptrdiff_t>(std::min(last + 1, handles.size())));
        for (std::size_t i = first; i < handles.size(); ++i)
            if (std::shared_ptr<Trace_Handle> alive = handles[i].lock()) alive->index_ = i;
    }
}

std::shared_ptr<Trace_Handle> Trace_Handle::alone(Trace_Block trace) {
    auto own = std::make_shared<Record_Data>();
    own->record.append_trace_block(std::move(trace));
    auto made = std::make_shared<Trace_Handle>(own, 0);
    own->handles.push_back(made);
    return made;
}
