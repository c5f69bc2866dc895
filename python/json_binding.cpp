// Record.to_json: the document of the tool's -print -json, as Python values.
#include <sstream>
#include <string>

#include <pybind11/pybind11.h>

#include "formats/record_json.h"
#include "python/bindings.h"
#include "python/python_notices.h"
#include "python/record_handles.h"

namespace py = pybind11;

namespace {

// Writes the record as JSON text with the GIL released and lets Python's own json module parse
// that text, so the dict has the same content as the written document.
py::object record_to_json(Record_Data& r) {
    std::ostringstream text;
    Python_Notices notices;
    {
        const Record_Writing reading(r);  // the record may not change meanwhile
        py::gil_scoped_release release;
        write_record_json(r.record, r.source, text);
    }
    // Called after the block because raising Python warnings needs the GIL.
    notices.warn();
    const std::string document = text.str();
    // The decoder returns a new reference, which reinterpret_steal takes over without counting it
    // again; borrowing it would leak the string.
    return py::module_::import("json").attr("loads")(
        py::reinterpret_steal<py::str>(
            PyUnicode_DecodeUTF8(document.data(), static_cast<Py_ssize_t>(document.size()), "strict")));
}

}  // namespace

void bind_json(py::module_& m) {
    py::object cls = m.attr("Record");
    cls.attr("to_json") = py::cpp_function(&record_to_json, py::name("to_json"), py::is_method(cls), R"doc(
The record as the command line tool's -print -json document, as a dict: "file" (the path it
was read from, "" for a record built in Python), "revision", "number_of_traces", "keywords" and
"traces", a list of one dict per trace with its format, samples, parameters, RMS value and
keywords. A number whose keyword the trace lacks is None (a location: the whole list), "rms" takes a
missing DESCALING_FACTOR as 1, and the keywords are named in a KeywordWarning.
)doc");
}
