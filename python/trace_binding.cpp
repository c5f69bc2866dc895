// quarrix.Trace: a trace's samples as NumPy arrays over the record's own memory, its keywords
// and its parameters.
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "ops/sample_time.h"
#include "python/bindings.h"
#include "python/keywords.h"
#include "python/python_notices.h"
#include "python/record_handles.h"
#include "seg2/segd20.h"

namespace py = pybind11;

namespace {

// The two namedtuple classes stay empty until bind_trace fills them. They are Python objects, so
// they are used only with the GIL held.
py::object parameters_class;
py::object location_class;

// An array over the trace's samples; it keeps the trace (and so its memory) alive.
template <typename T>
py::array sample_view(const std::shared_ptr<Trace_Handle>& handle, std::vector<T>& samples, std::uint32_t count) {
    // An empty vector may have a null data pointer, so an array of no samples points at this
    // element instead; with length 0 it is not read.
    static T none = T();
    // The smaller of the two counts, so that the array cannot reach past the vector: a trace that
    // states 1000 samples but holds 800 gives an array of 800.
    const std::size_t n = std::min<std::size_t>(samples.size(), count);
    // The capsule owns a shared pointer of its own on the heap and deletes it when the last array
    // over these samples goes. The handle in turn holds the record, and follows the trace if it is
    // deleted from that record, so the buffer outlives the array.
    py::capsule keeper(new std::shared_ptr<Trace_Handle>(handle),
                       [](void* p) { delete static_cast<std::shared_ptr<Trace_Handle>*>(p); });
    // Passing the capsule as the base makes NumPy use the memory in place; without a base the
    // constructor would copy the samples.
    return py::array_t<T>({static_cast<py::ssize_t>(n)}, {static_cast<py::ssize_t>(sizeof(T))},
                          n != 0 ? samples.data() : &none, keeper);
}

// Used for arrays that are not the record's memory: a change to them would be lost without a word,
// so NumPy is made to refuse it.
py::array read_only(py::array a) {
    a.attr("setflags")(py::arg("write") = false);
    return a;
}

// Formats 1, 2, 4 and 5 give views of the stored samples. Format 3 has no NumPy type, so each call
// decodes it into a new array.
py::array trace_data(const std::shared_ptr<Trace_Handle>& handle) {
    Trace_Block& t = handle->trace();
    switch (t.data_format) {
    case 1: return sample_view(handle, t.samples_int16, t.number_of_samples);
    case 2: return sample_view(handle, t.samples_int32, t.number_of_samples);
    case 3: {
        py::array_t<std::int32_t> values(static_cast<py::ssize_t>(t.number_of_samples));
        // Decoding reads as many bytes as the sample count calls for. When fewer are stored the
        // result is all zeros, so the decoder does not run past the end.
        if (t.segd_bytes.size() >= segd20_bytes(t.number_of_samples))
            decode_segd20(t.segd_bytes.data(), t.number_of_samples, values.mutable_data());
        else
            std::fill_n(values.mutable_data(), t.number_of_samples, 0);
        return read_only(values);
    }
    case 4: return sample_view(handle, t.samples_float32, t.number_of_samples);
    case 5: return sample_view(handle, t.samples_float64, t.number_of_samples);
    // Any other format code gives an empty array rather than an error.
    default: return read_only(py::array_t<std::int32_t>(0));
    }
}

// The result is a new array of the caller's own, so it may be changed without touching the record.
py::array to_float(const std::shared_ptr<Trace_Handle>& handle) {
    const Trace_Block& t = handle->trace();
    py::array_t<float> out(static_cast<py::ssize_t>(t.number_of_samples));
    // Made before the keywords are read, so that it is in place for the notices that reading them
    // can give; warn() then passes them to Python.
    Python_Notices notices;
    t.copy_decoded_samples_as_float(out.mutable_data(), t.export_factor());
    notices.warn();
    return out;
}

py::object location(const Location& l) { return location_class(l.x, l.y, l.z); }

py::object parameters(const std::shared_ptr<Trace_Handle>& handle) {
    Python_Notices notices;
    const Trace_Parameters p = handle->trace().get_parameters();
    notices.warn();
    // The values go in by position, so their order must match the field names given to namedtuple
    // in bind_trace.
    return parameters_class(p.delay, p.descaling_factor, p.sample_interval, p.number_of_stacks,
                            location(p.receiver_location), location(p.source_location));
}

template <typename T>
void copy_samples(const py::array& data, std::vector<T>& samples) {
    // Gives a contiguous array of T in native byte order, converting only when needed. A slice
    // such as a[::2] or a big-endian array is therefore laid out afresh, and the flat copy below
    // takes the right values.
    const auto values = py::array_t<T, py::array::c_style | py::array::forcecast>::ensure(data);
    if (!values) throw py::error_already_set();
    samples.assign(values.data(), values.data() + values.size());
}

// The time of each sample after the shot, by the record's delay reading ("rule" or "as_written").
py::array_t<double> sample_times(const std::shared_ptr<Trace_Handle>& handle, const std::string& delay) {
    Delay_Reading reading = Delay_Reading::rule;
    if (!parse_delay_reading(delay, reading))
        throw py::value_error("delay must be \"rule\" or \"as_written\", not \"" + delay + "\"");
    // The whole record is passed along with the trace, because the "rule" reading depends on the
    // instrument and not on the trace's DELAY alone.
    const Sample_Time t = sample_time(handle->record(), handle->trace(), reading);
    const std::size_t n = handle->trace().number_of_samples;
    py::array_t<double> out(static_cast<py::ssize_t>(n));
    double* p = out.mutable_data();
    // Each time is worked out from its own index rather than by adding the interval over and over,
    // so rounding errors do not build up along a long trace.
    for (std::size_t k = 0; k < n; ++k) p[k] = t.at(k);
    return out;
}

// Copies the array into a trace, places it in a record of its own and then sets the keywords
// through its handle. If a keyword is refused the exception ends the call, and the new trace goes
// with it.
std::shared_ptr<Trace_Handle> make_trace(const py::object& data, const py::kwargs& keywords) {
    // Anything NumPy can turn into an array is accepted, so a list of Python floats works as
    // float64.
    const py::array a = py::array::ensure(data);
    if (!a) throw py::type_error("a trace is built from a NumPy array");
    if (a.ndim() != 1)
        throw py::value_error("a trace is built from a 1-D array; this one has " + std::to_string(a.ndim()) +
                              " dimensions");
    // Checked before the cast below, which would turn 4294967296 samples into 0.
    if (static_cast<std::uint64_t>(a.size()) > std::numeric_limits<std::uint32_t>::max())
        throw std::invalid_argument("A trace holds at most 4294967295 samples.");
    Trace_Block t;
    t.number_of_samples = static_cast<std::uint32_t>(a.size());
    // The kind and the size in bytes pick the format together: unsigned integers, int64 and
    // float16 match none and are refused. Byte order is not looked at here, since copy_samples
    // converts it.
    const char kind = a.dtype().kind();
    const py::ssize_t size = a.dtype().itemsize();
    if (kind == 'i' && size == 2) {
        t.data_format = 1;
        copy_samples(a, t.samples_int16);
    } else if (kind == 'i' && size == 4) {
        t.data_format = 2;
        copy_samples(a, t.samples_int32);
    } else if (kind == 'f' && size == 4) {
        t.data_format = 4;
        copy_samples(a, t.samples_float32);
    } else if (kind == 'f' && size == 8) {
        t.data_format = 5;
        copy_samples(a, t.samples_float64);
    } else {
        throw py::type_error("a trace's samples are int16, int32, float32 or float64, not " +
                             py::str(a.dtype()).cast<std::string>());
    }
    // The field has 32 bits, so the size is compared in 64 bits and capped at the largest multiple
    // of 4 that fits. For example, 600 million float64 samples take 4800000000 bytes, and the
    // field then holds 4294967292.
    t.data_block_size = static_cast<std::uint32_t>(std::min<std::uint64_t>(t.sample_bytes(), 0xFFFFFFFCu));
    // Keywords works through a handle, so the trace needs its record before the first keyword is
    // set. The local trace has been moved from and is not used again.
    std::shared_ptr<Trace_Handle> handle = Trace_Handle::alone(std::move(t));
    Keywords k{nullptr, handle};
    for (const auto& kv : keywords) k.set(kv.first, kv.second);
    return handle;
}

}  // namespace

void bind_trace(py::module_& m) {
    py::object namedtuple = py::module_::import("collections").attr("namedtuple");
    location_class = namedtuple("Location", py::make_tuple("x", "y", "z"));
    // The module name, together with the attribute set on the module below, lets pickle find the
    // class again as quarrix.Location.
    location_class.attr("__module__") = "quarrix";
    location_class.attr("__doc__") = "A position (x, y, z) in the record's spatial units (the UNITS keyword).";
    // The order of these fields is the order in which parameters() passes its values; change both
    // together.
    parameters_class = namedtuple("Parameters", py::make_tuple("delay", "descaling_factor", "sample_interval", "stack",
                                                                "receiver_location", "source_location"));
    parameters_class.attr("__module__") = "quarrix";
    parameters_class.attr("__doc__") =
        "A trace's parameters as the concise table shows them: delay (s), descaling_factor, sample_interval (s),\n"
        "stack (the number of stacks), receiver_location and source_location (Location). Keywords the trace\n"
        "lacks count as 0 and are named in a KeywordWarning.";
    m.attr("Location") = location_class;
    m.attr("Parameters") = parameters_class;
    // Released with the interpreter's other objects, not at exit after it.
    py::module_::import("atexit").attr("register")(py::cpp_function([] {
        parameters_class = py::object();
        location_class = py::object();
    }));

    // The shared_ptr holder lets Trace objects, sample arrays and keyword mappings share one
    // handle. The record keeps only a weak pointer to it, so while any of them lives record[i]
    // finds the same handle, and afterwards a new one is made.
    py::class_<Trace_Handle, std::shared_ptr<Trace_Handle>>(m, "Trace", R"doc(
One trace of a record: its samples, keywords and parameters.

``record[i]`` gives a trace of the record, a view of it: changing its samples or keywords changes
the record. ``Trace(data, **keywords)`` builds a new trace from a 1-D NumPy array, whose dtype
picks the data format (int16: 1, int32: 2, float32: 4, float64: 5), and sets the keywords given
(``Trace(a, SAMPLE_INTERVAL="0.001", DELAY=0)``); it is added to a record with ``record.append``.
)doc")
        .def(py::init(&make_trace), py::arg("data"),
             "Trace(data, **keywords): a new trace holding a copy of a 1-D array of int16, int32, float32 or "
             "float64 samples, with the keywords given.")
        .def_property_readonly("format", [](const Trace_Handle& h) { return static_cast<int>(h.trace().data_format); },
                               "The data format code: 1 int16, 2 int32, 3 20-bit SEG-D, 4 float32, 5 float64.")
        .def("__len__", [](const Trace_Handle& h) { return h.trace().number_of_samples; }, "The number of samples.")
        .def_property_readonly("data", &trace_data, R"doc(
The samples as a 1-D NumPy array of the stored type (int16, int32, float32 or float64): a view
of the record's own memory, so changing it changes what ``Record.write`` writes. For format 3
(20-bit SEG-D) a read-only int32 array of the decoded values (mantissa x 2^exponent).
)doc")
        .def("to_float", &to_float, R"doc(
The samples as float32 values multiplied by DESCALING_FACTOR / STACK (a STACK of 0 counts as 1),
the values the command line tool's -extract_traces writes. A keyword the trace lacks counts as 0
and is named in a KeywordWarning.
)doc")
        .def("times", &sample_times, py::arg("delay") = "rule", R"doc(
The time of each sample after the shot, in seconds, as a float64 array: the first sample at
DELAY, then one SAMPLE_INTERVAL per sample. ``delay="rule"`` (the default) reads a positive DELAY
of the instruments that store the pre-trigger length that way (INSTRUMENT beginning with
"SUMMIT X") as a pre-trigger, the first sample at -DELAY; ``delay="as_written"`` takes DELAY as
stored. A missing DELAY counts as 0, a missing SAMPLE_INTERVAL as 0 (every sample at the first
one's time).
)doc")
        .def_property_readonly("parameters", &parameters, "The trace's Parameters (delay, descaling factor, ...).")
        .def_property_readonly("keywords", [](const std::shared_ptr<Trace_Handle>& h) { return Keywords{nullptr, h}; },
                               "The trace's keywords: a mutable mapping of str to str (see Keywords).")
        .def("__repr__", [](const Trace_Handle& h) {
            return "<quarrix.Trace: format " + std::to_string(h.trace().data_format) + ", " +
                   std::to_string(h.trace().number_of_samples) + " samples>";
        });
}
