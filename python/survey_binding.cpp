// Surveys: quarrix.survey, quarrix.read_stations and record.set_geometry.
#include <cerrno>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "analysis/in_order_pool.h"
#include "analysis/survey_run.h"
#include "files/checked_open.h"
#include "files/record_input.h"
#include "files/record_list.h"
#include "formats/survey_report.h"
#include "ops/record_geometry.h"
#include "ops/station_tables.h"
#include "python/bindings.h"
#include "python/file_error.h"
#include "python/python_notices.h"
#include "python/record_files.h"
#include "python/record_handles.h"
#include "seg2/lenient_reading.h"

namespace py = pybind11;

namespace {

using Record_Ptr = std::shared_ptr<Record_Data>;

// Borrows the handle as an object, so that items met while looping over a Python sequence or dict
// can be passed to system_path.
std::string file_name(const py::handle& path) { return system_path(py::reinterpret_borrow<py::object>(path)); }

// A record of a survey, read as the command line tool reads it: strictly, or as -repair
// would (with a warning) when only the layout rules that -repair mends are broken.
void read_survey_record(const std::string& path, seg2record& record, std::vector<std::string>& warnings) {
    // Stays empty for a sound record, which is how the end of the function knows whether there is
    // a repair to warn of.
    std::string mended;
    try {
        // The Record_Data made by the reader is dropped after this statement; no Python object
        // refers to it yet, so its record can be moved out without a copy.
        record = std::move(read_record_file(path, &mended)->record);
    } catch (const File_Error& e) {
        // A file that cannot be opened is reported in the same exception type as a damaged record.
        // Only a given reason gets a full stop added: the system's own text stays as it is, as in
        // "Cannot open the input file a.dat: No such file or directory".
        throw std::invalid_argument("Cannot open the input file " + path + ": " +
                                    (e.reason.empty() ? std::string(std::strerror(e.error)) : e.reason + "."));
    }
    // The warning is kept as text because this runs without the GIL, where Python's warning
    // machinery may not be called.
    if (!mended.empty()) warnings.push_back(mended_warning(path, mended));
}

// Turns the paths into a list of file names, expands a lone folder, runs the survey without the
// GIL, then issues the collected warnings and hands back the report.
py::object survey(const py::object& paths, const std::string& delay_word) {
    Delay_Reading delay;
    if (!parse_delay_reading(delay_word, delay)) throw py::value_error("delay must be \"rule\" or \"as_written\"");
    std::vector<std::string> files;
    // A str or bytes can itself be looped over, so a single path has to be recognised first;
    // otherwise "a.dat" would be taken as five paths of one character.
    if (py::isinstance<py::str>(paths) || py::isinstance<py::bytes>(paths) ||
        py::hasattr(paths, "__fspath__"))
        files.push_back(file_name(paths));
    else
        for (const py::handle p : paths) files.push_back(file_name(p));
    for (const std::string& f : files)
        if (f.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
    // One folder: the SEG-2 records in it, as -list FOLDER takes them.
    if (files.size() == 1 && names_a_folder(files[0])) {
        // A copy, because files is cleared below while the name is still needed for the warning.
        const std::string folder = files[0];
        std::size_t skipped = 0;
        std::vector<Listed_Record> listed;
        try {
            listed = read_record_folder(folder, skipped);
        } catch (const std::invalid_argument& e) {
            // Raised as a plain ValueError; left alone, the module's translator would make it a
            // Seg2Error.
            throw py::value_error(e.what());
        }
        files.clear();
        for (const Listed_Record& r : listed) files.push_back(r.path);
        if (skipped > 0) {
            const std::string line = "Skipped " + std::to_string(skipped) + (skipped == 1 ? " file" : " files") +
                                     " of the folder " + folder +
                                     (skipped == 1 ? " that is not a SEG-2 record." : " that are not SEG-2 records.");
            // PyErr_WarnEx returns nonzero when the warning filter turns the warning into an
            // error, which is then already set and only has to be passed on. In that case no
            // record has been read yet.
            if (PyErr_WarnEx(keyword_warning_class, line.c_str(), 1) != 0) throw py::error_already_set();
        }
    }
    std::string text;
    std::vector<std::string> warnings;
    {
        py::gil_scoped_release release;
        // The callback reads file i into the record it is given. It uses only C++ data, and files
        // does not change during the run, so it needs no GIL.
        const Survey_Report report = run_survey(
            files, [&](std::size_t i, seg2record& record, std::vector<std::string>& lines) {
                read_survey_record(files[i], record, lines);
            }, delay, nullptr, record_threads(largest_file_size(files)));
        // Gathered in the order of the report's records, so the warnings do not depend on which
        // file was finished first.
        for (const Record_Facts& r : report.records) warnings.insert(warnings.end(), r.warnings.begin(), r.warnings.end());
        // The report leaves this block as JSON text, since Python objects cannot be built without
        // the GIL; json.loads makes the dict from it afterwards.
        text = survey_json(report).dump();
    }
    // When warnings are errors, the first one ends the call and the report is not returned.
    for (const std::string& line : warnings)
        if (PyErr_WarnEx(keyword_warning_class, line.c_str(), 1) != 0) throw py::error_already_set();
    return py::module_::import("json").attr("loads")(text);
}

// A table as Python gives it: a path, or a mapping of station to (x, y, z), each coordinate
// a number or the text to write.
Station_Table station_table(const py::object& table) {
    // As in survey, a path is told from a mapping by its type or its __fspath__; whatever else is
    // given must serve as a dict.
    if (py::isinstance<py::str>(table) || py::isinstance<py::bytes>(table) || py::hasattr(table, "__fspath__")) {
        const std::string path = file_name(table);
        Record_Input in;
        if (!in.open(path)) throw File_Error(in.error_number(), path);
        return read_station_table(in.stream(), path);
    }
    Station_Table stations;
    for (const auto item : table.cast<py::dict>()) {
        // The key is read through its text, so 12 and "12" are the same station; if a dict holds
        // both, the later entry replaces the earlier.
        const std::optional<long long> station = station_number(py::str(item.first).cast<std::string>());
        if (!station) throw py::value_error("station " + py::repr(item.first).cast<std::string>() + " is not a whole number");
        const py::sequence xyz = py::reinterpret_borrow<py::object>(item.second).cast<py::sequence>();
        if (xyz.size() != 3) throw py::value_error("the position of station " + std::to_string(*station) + " is not x, y, z");
        Station_Position p;
        std::string* to[3] = {&p.x, &p.y, &p.z};
        // Text is taken as written, so "12.50" keeps its last zero; a number goes through repr,
        // which gives 12.5 as "12.5" and 3 as "3".
        for (std::size_t k = 0; k < 3; ++k)
            *to[k] = py::isinstance<py::str>(xyz[k]) ? xyz[k].cast<std::string>() : py::repr(xyz[k]).cast<std::string>();
        stations[*station] = p;
    }
    return stations;
}

// Shares station_table with set_geometry, so the dict it returns can be passed back there and its
// coordinate texts stay unchanged.
py::dict read_stations(const py::object& path) {
    py::dict out;
    for (const auto& s : station_table(path)) out[py::int_(s.first)] = py::make_tuple(s.second.x, s.second.y, s.second.z);
    return out;
}

void set_geometry(Record_Data& r, const py::object& sources, const py::object& receivers, const py::object& stations) {
    // Refuses before either table is read if the record is being read or written out by another
    // thread.
    r.check_changeable();
    const Station_Table source_table = station_table(sources), receiver_table = station_table(receivers);
    const std::string name = r.source.empty() ? std::string("the record") : r.source;
    // Left empty when no station is given or the mapping has no entry for this record; the shot
    // station then comes from the record's own keywords.
    std::optional<long long> shot;
    if (!stations.is_none()) {
        if (py::isinstance<py::int_>(stations)) {
            shot = stations.cast<long long>();
        } else {
            // A mapping of file names to shot stations: this record's entry, by its file name.
            const std::string own(file_name_part(r.source));
            for (const auto item : stations.cast<py::dict>()) {
                // Only the file name parts are compared, so the key "list/shot1.dat" matches a
                // record read from "raw/shot1.dat". The loop does not stop at a match: of two
                // matching keys, the later one counts.
                if (std::string(file_name_part(file_name(item.first))) != own) continue;
                shot = station_number(py::str(item.second).cast<std::string>());
                if (!shot) throw py::value_error("the shot station of " + own + " is not a whole number");
            }
        }
    }
    // The plan is worked out in full before apply_geometry is entered, so a station missing from a
    // table raises while the record is still untouched.
    apply_geometry(r.record, plan_geometry(r.record, name, source_table, receiver_table, shot));
}

}  // namespace

void bind_survey(py::module_& m) {
    m.def("survey", &survey, py::arg("paths"), py::arg("delay") = "rule", R"doc(
Reads and checks the records at the paths (a sequence, one path, or one folder: the SEG-2
records in it, as -list FOLDER takes them) as the command line tool's -survey does, in
parallel, each once, and returns its report as the JSON form's dict: {"records": [...],
"findings": [{"kind", "file", "trace", "channel", ["keyword",] "value", "threshold"}, ...],
"summary": {kind: count}}. A record that cannot be read is an "unreadable" finding; a record
read as -repair would, and a folder's files that are not records, are warned of. delay
"as_written" reads every DELAY as stored. The GIL is released meanwhile.
)doc");
    m.def("read_stations", &read_stations, py::arg("path"), R"doc(
Reads a station table ("station x y z" a line, blank- or comma-separated, an optional header,
"#" comments) into a dict of station number to (x, y, z), each coordinate the text the table
writes. Seg2Error for a line that is not a station, or a station given twice.
)doc");
    // Takes the class already registered instead of declaring it again, which pybind11 would
    // refuse; the template arguments name the same type and holder, so that set_geometry becomes a
    // method of that class.
    auto record = py::reinterpret_borrow<py::class_<Record_Data, Record_Ptr>>(m.attr("Record"));
    record.def("set_geometry", &set_geometry, py::arg("sources"), py::arg("receivers"), py::arg("stations") = py::none(),
               R"doc(
Sets every trace's SOURCE_LOCATION and RECEIVER_LOCATION "x y z" from the station tables (paths,
or dicts as read_stations returns; numbers are written as Python writes them). A trace's
receiver station is its RECEIVER_STATION_NUMBER, else its CHANNEL_NUMBER; its shot station is
`stations` (an int, or a dict of file names to stations looked up by the record's file name),
else its SOURCE_STATION_NUMBER, else trace 1's SHOT_SEQUENCE_NUMBER, else the file
descriptor's; each trace's SOURCE_STATION_NUMBER is set to the station it was placed by, so that
the copy is placed the same way again. A station missing from its table is a Seg2Error naming
the trace and station,
and the record is left as it was.
)doc");
}
