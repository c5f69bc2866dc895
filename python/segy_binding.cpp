// quarrix.write_segy: records into one SEG-Y file through the tool's SEG-Y export.
#include <cerrno>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "files/atomic_output.h"
#include "files/seg2_output_guard.h"
#include "formats/segy_export.h"
#include "formats/segy_import.h"
#include "python/bindings.h"
#include "python/file_error.h"
#include "python/python_notices.h"
#include "python/record_handles.h"

namespace py = pybind11;

namespace {

// Works in two passes over the list: every record is checked first, and only then is the output
// opened and written. The Python objects are dealt with while the GIL is held, before and after
// the block that releases it.
void write_segy(const py::object& records, const py::object& path, int revision) {
    std::vector<std::shared_ptr<Record_Data>> list;
    // A single Record is tested for first, so that it is not taken for a sequence of records.
    if (py::isinstance<Record_Data>(records)) {
        list.push_back(records.cast<std::shared_ptr<Record_Data>>());
    } else {
        // The shared pointers keep the records alive while the GIL is released, even if another
        // thread empties the Python list meanwhile.
        for (const py::handle r : records) list.push_back(r.cast<std::shared_ptr<Record_Data>>());
    }
    if (list.empty()) throw std::invalid_argument("No record to write; nothing was written.");
    std::vector<std::string> names;
    // Messages name a record by its file, or by its place counted from 1: the second of the list,
    // if built in Python, is "record 2".
    for (std::size_t i = 0; i < list.size(); ++i)
        names.push_back(!list[i]->source.empty() ? list[i]->source : "record " + std::to_string(i + 1));
    const std::string name = system_path(path);
    // A SEG-Y file must not replace a field record by a mistyped name.
    if (holds_seg2_record(name))
        throw File_Error(EEXIST, name, "is a SEG-2 record; write_segy will not replace it");

    // A record may be listed twice: [a, b, a] takes two guards but is still written as three
    // ensembles.
    std::set<Record_Data*> distinct;
    for (const auto& r : list) distinct.insert(r.get());
    std::vector<std::unique_ptr<Record_Writing>> writing;
    // Made with the GIL held, since the guard settles keyword edits and raises a plain counter.
    // Declared outside the inner block, the guards also end after the GIL is taken back, on an
    // exception too.
    for (Record_Data* r : distinct) writing.push_back(std::make_unique<Record_Writing>(*r));
    if (revision != 1 && revision != 2)
        throw py::value_error("revision must be 1 (SEG-Y rev 1) or 2 (SEG-Y rev 2.0)");
    Segy_Export_Options options;
    options.revision = revision;
    Python_Notices notices;
    {
        // No Python object may be touched until this block ends; the notices are only collected as
        // text and become a warning after it.
        py::gil_scoped_release release;
        // Every record is checked before the output is made.
        Segy_Export segy(QUARRIX_VERSION, options);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i]->record.traces.empty())
                throw std::invalid_argument("record " + std::to_string(i + 1) + " of the list has no traces");
            segy.check_record(list[i]->record, names[i]);
        }
        Atomic_Output out;
        if (!out.open(name)) throw output_error(out, name);
        segy.begin(out.stream(), name);
        // The records are already in memory, so the callback only points at the n-th one.
        segy.write_records([&](std::size_t n) { return Segy_Export::Second_Pass{&list[n]->record, nullptr}; });
        if (!out.commit()) throw File_Error(out.error_number(), name);
    }
    // The file is already in place here: when warnings are errors, the call raises although the
    // output was written.
    notices.warn();
}

// The records are built as plain C++ objects without the GIL and become Python objects only once
// it is held again.
py::object read_segy(const py::object& path, bool split) {
    const std::string name = system_path(path);
    // A path handed on as a C string would end at the null byte and name another file.
    if (name.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
    std::vector<std::shared_ptr<Record_Data>> records;
    Python_Notices notices;
    {
        py::gil_scoped_release release;
        Segy_Import segy(name, name);
        for (const Segy_Import::Ensemble& e : segy.ensembles(split)) {
            auto data = std::make_shared<Record_Data>();
            segy.make_record(e, data->record);
            segy.load_samples(data->record, e);
            records.push_back(std::move(data));
        }
        segy.warn_about_samples();
    }
    notices.warn();
    // Without split the caller gets the Record itself, not a list of one.
    if (!split) return py::cast(records.front());
    py::list list;
    for (const auto& r : records) list.append(py::cast(r));
    return list;
}

}  // namespace

void bind_segy(py::module_& m) {
    m.def("write_segy", &write_segy, py::arg("records"), py::arg("path"), py::arg("revision") = 1, R"doc(
Writes one record, or a sequence of records, into one SEG-Y file (revision 1, IEEE floats; with
revision=2 SEG-Y rev 2.0, the exact sample interval in the extended field), each record one
ensemble, as the command line tool's -export_segy writes it (and -revision 2). Every trace must have
the number of samples and the sample interval of the first record's first trace (Seg2Error
otherwise, before anything is written). The tool's warnings come as KeywordWarning. The file is
replaced only once it is complete, and never when it is a SEG-2 record (FileExistsError); the GIL
is released meanwhile.
)doc");
    m.def("read_segy", &read_segy, py::arg("path"), py::arg("split") = false, R"doc(
Reads a SEG-Y file as the command line tool's -import_segy reads it: one Record of every trace,
or with split=True a list of Records, one per field record number (bytes 9-12). Samples in IBM
or IEEE floats and 8-bit integers become float32 traces, 16- and 32-bit integers int16 and int32
traces; the header fields become the keywords -export_segy takes them from. A file that is not
a SEG-Y file quarrix reads raises Seg2Error naming the field; the GIL is released while reading.
)doc");
}
