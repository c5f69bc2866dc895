// quarrix.Record and quarrix.read: a whole record, its traces and the record operations of the
// command line tool.
#include <cstdint>
#include <stdexcept>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "python/bindings.h"
#include "python/keywords.h"
#include "python/python_notices.h"
#include "python/record_files.h"
#include "python/record_handles.h"
#include "seg2/lenient_reading.h"

namespace py = pybind11;

namespace {

using Record_Ptr = std::shared_ptr<Record_Data>;

// A path as the system takes it: str, bytes or os.PathLike.
std::string file_name(const py::object& path) {
    // os.fsencode uses the file system's encoding and restores bytes that Python holds as
    // surrogate escapes, so a name listed by os.listdir comes back byte for byte.
    return py::module_::import("os").attr("fsencode")(path).cast<std::string>();
}

// With 10 traces, -1 becomes 9, while 10 and -11 raise IndexError. That error is also what
// Python's sequence protocol expects past the end.
std::size_t item_index(long long i, std::size_t count) {
    const long long n = static_cast<long long>(count);
    if (i < 0) i += n;
    if (i < 0 || i >= n) throw py::index_error("trace index out of range");
    return static_cast<std::size_t>(i);
}

// A Python index (negative from the end) as the record operations take it: anything outside the
// record becomes an index that their range checks refuse.
std::uint32_t operation_index(long long i, std::size_t count) {
    // With 10 traces, -1 becomes 9; -11 becomes -1 and so 0xFFFFFFFF. Without the range test the
    // cast would wrap, and 0x100000000 would silently mean trace 0.
    if (i < 0) i += static_cast<long long>(count);
    if (i < 0 || i > 0xFFFFFFFELL) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(i);
}

// The refusals of the operations for 20-bit SEG-D traces, with their own messages.
void refuse_segd_scaling() {
    // An empty trace of the format is enough to trigger the refusal, so the message stays in one
    // place. Callers rely on this not returning: they go straight on to change samples.
    Trace_Block probe;
    probe.data_format = 3;
    probe.scale(1.0);
}

void refuse_segd_stacking() {
    Trace_Block probe;
    probe.data_format = 3;
    probe.stack_onto(probe);
}

bool holds_segd(const seg2record& record) {
    for (const Trace_Block& t : record.traces)
        if (t.data_format == 3) return true;
    return false;
}

// Adds (or subtracts) the other record's traces, trace by trace, after the checks of the
// command line tool in its order; a refused record is left as it was.
void stack(Record_Data& self, const Record_Data& other, bool subtract) {
    // All checks come before the loop that changes samples, so no refusal can leave the record
    // half stacked. Their order decides which message appears when several apply.
    self.check_changeable();
    seg2record& a = self.record;
    const seg2record& b = other.record;
    // Subtracting scales a copy of each trace of the other record, so it is that record whose
    // format matters here; the target's own format is tested further down.
    if (subtract && holds_segd(b)) refuse_segd_scaling();
    {
        Python_Notices notices;
        // The report that the comparison left in notices becomes part of the exception, so it is
        // not issued as a warning as well.
        if (!a.is_compatible(b)) throw std::invalid_argument(notices.text() + "\nCannot stack records.");
        // Issued before the first sample changes: when warnings are errors, the record is still as
        // it was.
        notices.warn();
    }
    // Found in advance for the whole record; left to the loop, a SEG-D trace in third place would
    // be refused after two traces had already been changed.
    if (holds_segd(a)) refuse_segd_stacking();
    // The smaller count keeps the index inside both lists, whatever the comparison accepts.
    const std::size_t n = std::min(a.traces.size(), b.traces.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (subtract) {
            // The copy keeps the other record unchanged. Adding the negated samples subtracts
            // them: 5 - 3 is computed as 5 + (-3).
            Trace_Block negated = b.traces[i];
            negated.scale(-1.0);
            negated.stack_onto(a.traces[i]);
        } else {
            b.traces[i].stack_onto(a.traces[i]);
        }
    }
}

// Holds shared ownership of the record, so iterating over a temporary such as quarrix.read(path)
// keeps it alive until the iterator goes.
class Record_Iterator {
public:
    explicit Record_Iterator(Record_Ptr record) : record_(std::move(record)) {}
    std::shared_ptr<Trace_Handle> next() {
        // The count is read again at each step, so traces appended during the iteration are
        // reached and removed ones do not lead past the end.
        if (next_ >= record_->record.traces.size()) throw py::stop_iteration();
        return record_->handle(next_++, record_);
    }

private:
    Record_Ptr record_;
    std::size_t next_ = 0;
};

}  // namespace

void bind_record(py::module_& m) {
    py::class_<Record_Iterator>(m, "_RecordIterator", "An iterator over a record's traces.")
        .def("__iter__", [](Record_Iterator& it) -> Record_Iterator& { return it; }, "The iterator itself.")
        .def("__next__", &Record_Iterator::next, "The next trace.");

    py::class_<Record_Data, Record_Ptr>(m, "Record", R"doc(
A SEG-2 record: the keywords of its file descriptor block and its traces.

``quarrix.read(path)`` reads one; ``Record()`` is a new record without traces. ``len(record)`` is
the number of traces, ``record[i]`` trace i (zero-based, negative from the end), and iterating
gives the traces in order. The operations follow the rules of the command line tool's commands,
with Python's indices: zero-based, ``zero(start, stop)`` half-open like a slice.
)doc")
        .def(py::init([] { return std::make_shared<Record_Data>(); }), "A new record without traces.")
        .def("__len__", [](const Record_Data& r) { return r.record.traces.size(); }, "The number of traces.")
        .def("__getitem__", [](const Record_Ptr& r, long long i) {
            // The handle is made with the shared pointer of the record as well as the index, which
            // is why this takes Record_Ptr and not a plain reference.
            return r->handle(item_index(i, r->record.traces.size()), r);
        }, py::arg("index"), "Trace `index` (zero-based, negative from the end): a view of the record's trace.")
        .def("__iter__", [](const Record_Ptr& r) { return Record_Iterator(r); }, "The traces, in order.")
        .def("__delitem__", [](Record_Data& r, long long i) {
            // The index is resolved first, so a wrong one raises IndexError before anything is
            // removed. remove takes a range, here of one trace.
            const std::size_t index = item_index(i, r.record.traces.size());
            r.remove(index, index);
        }, py::arg("index"), R"doc(
Deletes trace `index`. A Trace object (or array) still referring to it keeps the trace, which no
longer belongs to the record.
)doc")
        .def("append", [](Record_Data& r, const Trace_Handle& t) { r.append(t.trace()); }, py::arg("trace"), R"doc(
Adds a copy of the trace at the end (a record holds at most 65535 traces; a file at most 16383).
)doc")
        .def("zero", [](Record_Data& r, long long start, long long stop) {
            r.check_changeable();
            const std::size_t n = r.record.traces.size();
            // The operation takes the last trace inclusively, hence the - 1: zero(2, 5) passes 2
            // and 4, and zero(0, -1) on 10 traces passes 0 and 8. A stop of 0 wraps to 0xFFFFFFFF,
            // and a stop out of reach gives 0xFFFFFFFE; both still lie outside the record.
            r.record.zero_traces(operation_index(start, n), operation_index(stop, n) - 1u);
        }, py::arg("start"), py::arg("stop"), R"doc(
Sets every sample of traces start to stop - 1 to zero (half-open like a slice; negative values
count from the end). The range must hold at least one trace and lie inside the record
(Seg2Error otherwise).
)doc")
        .def("scale", [](Record_Data& r, double factor) {
            r.check_changeable();
            // Looks through the whole record first, so that no trace is scaled when a later one is
            // SEG-D.
            if (holds_segd(r.record)) refuse_segd_scaling();
            r.record.scale_traces(factor);
        }, py::arg("factor"), R"doc(
Multiplies every sample by `factor`: floating-point samples in their own precision, integer
samples by the factor truncated to an integer, wrapping around at their width (nan and inf
count as 0). A record holding 20-bit SEG-D traces is refused (Seg2Error).
)doc")
        .def("stack", [](Record_Data& r, const Record_Data& other) { stack(r, other, false); }, py::arg("other"), R"doc(
Adds each trace of `other` to the same-numbered trace of this record, sample by sample, in the
samples' own type. The records must be compatible (see check_compatible): otherwise Seg2Error
with the compatibility report and "Cannot stack records.", and nothing changes. Location
differences are issued as a KeywordWarning.
)doc")
        .def("subtract", [](Record_Data& r, const Record_Data& other) { stack(r, other, true); }, py::arg("other"),
             "Subtracts each trace of `other` from the same-numbered trace of this record; as stack(). `other` is "
             "not changed.")
        .def("check_compatible", [](const Record_Data& r, const Record_Data& other) {
            Python_Notices notices;
            // The returned verdict is dropped because the collected lines carry it. They are
            // handed back as a list and not issued as warnings.
            r.record.is_compatible(other.record);
            return notices.lines();
        }, py::arg("other"), R"doc(
The compatibility report of stacking `other` onto this record, as a list of lines: empty when
the records match. Lines starting "WARNING:" (locations that differ) do not prevent stacking;
any other line does.
)doc")
        .def_property_readonly("keywords", [](const Record_Ptr& r) { return Keywords{r, nullptr}; },
                               "The keywords of the file descriptor block: a mutable mapping of str to str (see Keywords).")
        .def("write", [](Record_Data& r, const py::object& path) {
            // The name is made first because os.fsencode needs the GIL.
            const std::string name = file_name(path);
            // Must be made before the GIL is released: from then on other threads can run and
            // could otherwise change the record while it is written. Being destroyed in reverse
            // order, the GIL returns before the mark is lifted.
            const Record_Writing writing(r);
            py::gil_scoped_release release;
            write_record_file(r.record, name);
        }, py::arg("path"), R"doc(
Writes the record to a SEG-2 file, laid out afresh as the command line tool writes it. The file
is replaced only once it is complete: on any failure an existing file keeps its bytes. A record
SEG-2 cannot hold (more than 16383 traces, a keyword entry over 65535 bytes, ...) raises
Seg2Error before anything is written; a file that cannot be written raises OSError. The GIL is
released meanwhile; changing the record from another thread before the write ends raises
RuntimeError.
)doc")
        .def("__repr__", [](const Record_Data& r) {
            return "<quarrix.Record: " + std::to_string(r.record.traces.size()) + " traces>";
        });

    m.def("read", [](const py::object& path, bool repair) {
        const std::string name = file_name(path);
        std::string mended;
        std::shared_ptr<Record_Data> data;
        {
            // The file is read without the GIL, so other Python threads run on; the block ends
            // before the warning below, which needs it.
            py::gil_scoped_release release;
            // The pointer is the switch: null asks for the strict reading, a string allows mending
            // and receives the description of what was mended.
            data = read_record_file(name, repair ? &mended : nullptr);
        }
        // Stays empty without repair, and also when nothing needed mending, so a sound file gives
        // no warning.
        if (!mended.empty()) {
            // The command line tool's warning, without its "Warning: " (Python's warning says it).
            const std::string text = mended_warning(name, mended).substr(9);
            // A nonzero result means that a filter made the warning an error: the exception is
            // already set, and read raises it instead of returning the record.
            if (PyErr_WarnEx(PyExc_UserWarning, text.c_str(), 1) != 0) throw py::error_already_set();
        }
        return data;
    }, py::arg("path"), py::arg("repair") = false, R"doc(
Reads a SEG-2 file into a Record, with every check of the command line tool. A damaged or
refused record raises Seg2Error with the tool's message; a file that cannot be opened or read
raises OSError. With repair=True, a record that quarrix -repair would mend (stored big-endian,
blocks of sizes that are not multiples of 4, string sub-blocks without their end field) is
read as -repair reads it, with a UserWarning naming the file and what was mended, e.g.
"shot.dat: read as -repair would: the record was stored big-endian.".
)doc");
}
