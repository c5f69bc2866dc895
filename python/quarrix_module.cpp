// The Python module quarrix: SEG-2 records as NumPy arrays, on the record model and operations
// of the command line tool.
#include <cstring>
#include <stdexcept>

#include <pybind11/pybind11.h>

#include "python/bindings.h"
#include "python/file_error.h"
#include "python/python_notices.h"

namespace py = pybind11;

// Runs once, when Python first imports the module: it makes the two exception classes, installs
// the translator that turns C++ exceptions into Python ones, then lets each bind_ function add its
// part to m.
PYBIND11_MODULE(quarrix, m) {
    m.doc() = R"doc(
Read, edit and write SEG-2 seismic records, their samples as NumPy arrays.

    import quarrix
    record = quarrix.read("shot.dat")
    trace = record[0]
    trace.data          # the samples, a view of the record's memory
    trace.keywords["RECEIVER_LOCATION"] = "12.5"
    record.write("edited.dat")

read(path) -> Record; Record, Trace, Keywords; Parameters and Location (named tuples);
write_segy(records, path); Seg2Error (a ValueError) for damaged or refused records;
KeywordWarning for the tool's notices; OSError for files.
The record model and every rule are those of the quarrix command line tool.
)doc";
    m.attr("__version__") = QUARRIX_VERSION;

    // Static because the translator below captures nothing and still uses this object long after
    // the import has returned.
    static py::exception<std::invalid_argument> seg2_error(m, "Seg2Error", PyExc_ValueError);
    seg2_error.attr("__doc__") =
        "A record that is damaged or that an operation refuses; the message is the command line tool's.";
    keyword_warning_class = PyErr_NewExceptionWithDoc(
        "quarrix.KeywordWarning",
        "A notice of the tool's rules: a keyword that is not standard or not found, locations that differ, a "
        "warning of the SEG-Y export.",
        PyExc_UserWarning, nullptr);
    m.attr("KeywordWarning") = py::handle(keyword_warning_class);

    // An exception that neither catch names leaves the lambda and goes on to pybind11's other
    // translators; a py::value_error thus stays a plain ValueError, not a Seg2Error.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const File_Error& e) {
            // Calling OSError with an errno lets Python pick the subclass: EEXIST gives a
            // FileExistsError. That is why the type raised below is read from the object made
            // here. fsdecode keeps path bytes that are not valid UTF-8.
            py::object error = py::reinterpret_borrow<py::object>(PyExc_OSError)(
                e.error, e.reason.empty() ? std::string(std::strerror(e.error)) : e.reason, py::module_::import("os").attr("fsdecode")(py::bytes(e.path)));
            PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
        } catch (const std::invalid_argument& e) {
            PyErr_SetString(seg2_error.ptr(), e.what());
        }
    });

    // bind_survey looks up m.Record to add a method to it, so bind_record has to come before it.
    bind_keywords(m);
    bind_trace(m);
    bind_record(m);
    bind_segy(m);
    bind_json(m);
    bind_picks(m);
    bind_survey(m);
    bind_dispersion(m);
}
