// First breaks: record.pick_first_breaks and quarrix.write_picks.
#include <cerrno>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "analysis/first_breaks.h"
#include "analysis/in_order_pool.h"
#include "formats/pick_file.h"
#include "formats/picks_writer.h"
#include "formats/review_page.h"
#include "files/record_input.h"
#include "files/atomic_output.h"
#include "files/seg2_output_guard.h"
#include "python/bindings.h"
#include "python/file_error.h"
#include "python/python_notices.h"
#include "python/record_handles.h"

namespace py = pybind11;

namespace {

// Picks first breaks for Python and writes them as a picks file or as an HTML page. pick_record
// returns one structured array of Pick_Item per record, and picks_from_array reads such an array
// back, so a script can correct picks and hand them to either writer. Both writers check the
// records, the path and its ending before the long work, and open the output only after it, so a
// refused record leaves an existing file as it was. Picking runs with the GIL released and a
// Record_Writing held on each record; warnings are raised once the GIL is back.
struct Pick_Item {
    std::int64_t trace;
    double time;
    double quality;
};

// Besides its use in messages, this name goes with the picks into the output, and picks read from
// a file are matched to a record by it. The index counts from 0, so a first record without a
// source is "record 1".
std::string record_name(const Record_Data& r, std::size_t i) {
    return !r.source.empty() ? r.source : "record " + std::to_string(i + 1);
}

// Only the pair of velocities is required; a window of None leaves has_window as the settings
// start it.
Pick_Settings settings_of(const py::object& velocity, const py::object& window) {
    Pick_Settings s;
    const py::tuple v = py::tuple(velocity);
    if (v.size() != 2) throw py::value_error("velocity is a pair (vmin, vmax)");
    s.velocity_min = v[0].cast<double>();
    s.velocity_max = v[1].cast<double>();
    // Written as a negated condition so that NaN is refused too, since every comparison with it is
    // false. Equal velocities such as (500, 500) are refused as well.
    if (!(s.velocity_min > 0.0 && s.velocity_min < s.velocity_max))
        throw py::value_error("the velocities must be above 0, vmin below vmax");
    if (!window.is_none()) {
        const py::tuple w = py::tuple(window);
        if (w.size() != 2) throw py::value_error("window is a pair (tmin, tmax) in seconds, or None");
        s.has_window = true;
        s.window_min = w[0].cast<double>();
        s.window_max = w[1].cast<double>();
        // NaN limits fail here in the same way as the velocities above.
        if (!(s.window_min < s.window_max)) throw py::value_error("the window must have tmin below tmax");
    }
    return s;
}

// Picks a record with the GIL released; the warning for a record without positions after.
Record_Picks picks_of(Record_Data& r, const Pick_Settings& s, const std::string& name) {
    Record_Picks picks;
    {
        // Taken before the GIL is released and, by the order of destruction, given up after it is
        // back.
        const Record_Writing reading(r);
        py::gil_scoped_release release;
        // Must come before the picking, which it guards. What it throws passes through the release
        // first, so the GIL is held again when the error reaches Python.
        check_pickable(r.record, s, name);
        picks = pick_first_breaks(r.record, s);
    }
    // Left out for a record without traces, which has no positions to miss, and when the picker
    // gave warnings of its own.
    if (!picks.used_positions && !r.record.traces.empty() && picks.warnings.empty())
        py::module_::import("warnings").attr("warn")(no_positions_warning(name));
    for (const std::string& w : picks.warnings) py::module_::import("warnings").attr("warn")(name + ": " + w);
    return picks;
}

// Gives a row to every trace, picked or not, so row k always belongs to trace k + 1 and the array
// lines up with the record's traces.
py::array pick_record(Record_Data& r, const py::object& velocity, const py::object& window) {
    const Pick_Settings s = settings_of(velocity, window);
    const Record_Picks picks = picks_of(r, s, record_name(r, 0));
    py::array_t<Pick_Item> out(static_cast<py::ssize_t>(picks.traces.size()));
    Pick_Item* p = out.mutable_data();
    for (std::size_t i = 0; i < picks.traces.size(); ++i) {
        const Trace_Pick& t = picks.traces[i];
        p[i].trace = static_cast<std::int64_t>(i + 1);
        // NaN marks a trace without a pick; picks_from_array relies on this to skip the row when
        // the array comes back.
        p[i].time = t.picked ? t.time : std::numeric_limits<double>::quiet_NaN();
        p[i].quality = t.picked ? t.quality : 0.0;
    }
    return std::move(out);
}

// Both writers call this first, so an empty list is refused before the path is looked at. The
// shared pointers keep the records alive while the GIL is released.
std::vector<std::shared_ptr<Record_Data>> records_of(const py::object& records) {
    std::vector<std::shared_ptr<Record_Data>> list;
    if (py::isinstance<Record_Data>(records)) list.push_back(records.cast<std::shared_ptr<Record_Data>>());
    else
        for (const py::handle r : records) list.push_back(r.cast<std::shared_ptr<Record_Data>>());
    if (list.empty()) throw std::invalid_argument("No record to write; nothing was written.");
    return list;
}

// The picks of one record from an array as pick_first_breaks returns it (fields trace, time,
// quality; NaN time for no pick).
Record_Picks picks_from_array(const py::handle& object, const Record_Data& r) {
    if (!py::isinstance<py::array>(object))
        throw py::type_error("picks: an array of (trace, time, quality) as pick_first_breaks returns it");
    Record_Picks picks;
    // One entry per trace of the record, whatever the length of the array, so the rows may come in
    // any order and may leave traces out.
    picks.traces.resize(r.record.traces.size());
    const py::object traces = object["trace"], times = object["time"], qualities = object["quality"];
    // forcecast converts other number types, so a script may build the fields as, say, 32-bit
    // integers or floats.
    const auto trace = py::array_t<std::int64_t, py::array::forcecast>::ensure(traces);
    const auto time = py::array_t<double, py::array::forcecast>::ensure(times);
    const auto quality = py::array_t<double, py::array::forcecast>::ensure(qualities);
    for (py::ssize_t k = 0; k < trace.size(); ++k) {
        const std::int64_t t = trace.at(k);
        // Rows without a finite time or with a trace the record lacks are skipped without an
        // error: with 24 traces, 0 and 25 are both passed over. Testing t < 1 first keeps a
        // negative number from wrapping in the cast. Of two usable rows for one trace the later
        // wins, but a NaN row does not undo an earlier pick.
        if (t < 1 || static_cast<std::size_t>(t) > picks.traces.size() || !std::isfinite(time.at(k))) continue;
        Trace_Pick& p = picks.traces[static_cast<std::size_t>(t - 1)];
        p.picked = true;
        p.time = time.at(k);
        // A pick whose quality is NaN or infinite counts as fully sure, not as 0, the value
        // pick_record gives a trace without a pick.
        p.quality = std::isfinite(quality.at(k)) ? quality.at(k) : 1.0;
    }
    return picks;
}

// The picks given for a list of records: one array for one record, else a sequence of arrays,
// one per record.
std::vector<Record_Picks> given_picks(const py::object& picks, const std::vector<std::shared_ptr<Record_Data>>& list) {
    std::vector<Record_Picks> out;
    // Tested before the sequence, because a NumPy array is itself a sequence and its rows would be
    // counted as records.
    if (py::isinstance<py::array>(picks)) {
        if (list.size() != 1) throw py::value_error("picks: one array per record, in a list");
        out.push_back(picks_from_array(picks, *list[0]));
        return out;
    }
    const py::sequence arrays = picks.cast<py::sequence>();
    // The arrays are paired with the records by position only, so the counts must agree.
    if (arrays.size() != list.size()) throw py::value_error("picks: one array per record, in a list");
    for (std::size_t i = 0; i < list.size(); ++i) out.push_back(picks_from_array(arrays[i], *list[i]));
    return out;
}

// Picks are either given or made here. Both ways fill `picked` in list order, and one write at the
// end puts all records into a single file.
void write_picks_file(const py::object& records, const py::object& path, const py::object& given) {
    const std::vector<std::shared_ptr<Record_Data>> list = records_of(records);
    const std::string name = system_path(path);
    // Stays CSV when the name has no ending.
    Picks_Format format = Picks_Format::csv;
    const std::size_t slash = name.find_last_of('/'), dot = name.find_last_of('.');
    // A dot counts only after the last slash: "run.1/picks" has no ending and is written as CSV,
    // while "run.1/picks.sgt" ends in .sgt.
    const bool has_ending = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    if (has_ending && !picks_format_of(name, format))
        throw py::value_error("The picks file " + name + " must end in .csv, .sgt or .json.");
    // A picks file must not replace a field record by a mistyped name.
    if (holds_seg2_record(name))
        throw File_Error(EEXIST, name, "is a SEG-2 record; write_picks will not replace it");
    const Pick_Settings s;
    // The records are picked on a few threads at once with the GIL released, taken in list
    // order; the warnings for records without positions, then the refusal of the first record
    // in list order that cannot be picked, come once the GIL is back, as picking the records
    // one after the other gives them.
    struct Picked {
        // What a pool thread hands over for one record. The messages are finished text, as the
        // thread has no GIL to raise them with.
        Picked_Record rows;
        bool warn = false;
        std::vector<std::string> told;
    };
    std::vector<Picked_Record> picked;
    std::vector<std::string> warnings;
    std::exception_ptr failure;
    // Given picks skip check_pickable and the picker, so no warning about positions arises for
    // them.
    if (!given.is_none()) {
        const std::vector<Record_Picks> picks = given_picks(given, list);
        for (std::size_t i = 0; i < list.size(); ++i)
            picked.push_back(picked_record(record_name(*list[i], i), list[i]->record, picks[i]));
    } else {
        // The guards on all records are taken before any picking starts and stay until the last
        // record is done.
        std::vector<std::unique_ptr<Record_Writing>> reading;
        for (const auto& r : list) reading.push_back(std::make_unique<Record_Writing>(*r));
        py::gil_scoped_release release;
        // The thread count follows the record with the most sample bytes, since several records
        // are worked on at once: with records of 1 MB and 40 MB, record_threads is given the 40
        // MB.
        std::uint64_t largest = 0;
        for (const auto& r : list) {
            std::uint64_t bytes = 0;
            for (const Trace_Block& t : r->record.traces) bytes += t.sample_bytes();
            largest = std::max(largest, bytes);
        }
        const unsigned threads = record_threads(largest);
        try {
            run_in_order<Picked>(
                list.size(), threads, 2 * threads,
                [&](std::size_t i) {
                    // Runs on a pool thread without the GIL, so only C++ data may be used here.
                    const seg2record& record = list[i]->record;
                    const std::string file = record_name(*list[i], i);
                    check_pickable(record, s, file);
                    const Record_Picks picks = pick_first_breaks(record, s);
                    Picked p{picked_record(file, record, picks),
                             !picks.used_positions && !record.traces.empty() && picks.warnings.empty(), {}};
                    for (const std::string& w : picks.warnings) p.told.push_back(file + ": " + w);
                    return p;
                },
                [&](std::size_t i, Picked& p) {
                    // At most one kind of warning comes from a record, because warn is set only
                    // when the picker gave none.
                    if (p.warn) warnings.push_back(no_positions_warning(record_name(*list[i], i)));
                    for (std::string& w : p.told) warnings.push_back(std::move(w));
                    picked.push_back(std::move(p.rows));
                });
        } catch (...) {
            // Kept until the block has closed, so that the warnings of the records before the
            // failing one are still raised.
            failure = std::current_exception();
        }
    }
    for (const std::string& w : warnings) py::module_::import("warnings").attr("warn")(w);
    // Thrown before the output is opened, so a record that cannot be picked leaves an existing
    // file unchanged.
    if (failure) std::rethrow_exception(failure);
    // Nothing below touches a Python object, so other Python threads can run during the writing.
    py::gil_scoped_release release;
    Atomic_Output out;
    if (!out.open(name)) throw output_error(out, name);
    write_picks(out.stream(), picked, format);
    // Committing is the last step and can itself fail; the error number then becomes the errno of
    // the OSError.
    if (!out.commit()) throw File_Error(out.error_number(), name);
}

// The picks come from one of three sources: the picker, a file, or arrays from the script. Each is
// brought to one Record_Picks per record, so the page is built the same way from all of them.
void write_review(const py::object& records, const py::object& path, const py::object& picks, const py::object& tmin,
                  const py::object& tmax) {
    const std::vector<std::shared_ptr<Record_Data>> list = records_of(records);
    const std::string name = system_path(path);
    // Compares the ending without regard to case, so "Line1.HTML" is accepted. A name shorter than
    // five characters is taken whole, because size() - 5 would wrap around.
    const std::string lower = [&] {
        std::string l = name.size() >= 5 ? name.substr(name.size() - 5) : name;
        for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return l;
    }();
    if (lower != ".html") throw py::value_error("The review page " + name + " must end in .html.");
    if (holds_seg2_record(name))
        throw File_Error(EEXIST, name, "is a SEG-2 record; write_review will not replace it");
    Review_Span span;
    if (!tmin.is_none()) span.has_tmin = true, span.tmin = tmin.cast<double>();
    if (!tmax.is_none()) span.has_tmax = true, span.tmax = tmax.cast<double>();
    // Infinite and NaN limits are refused. A tmax given alone is compared with the tmin the span
    // starts with, while a tmin given alone is not compared with anything.
    if (!std::isfinite(span.tmin) || !std::isfinite(span.tmax) || (span.has_tmax && !(span.tmax > span.tmin)))
        throw py::value_error("tmax must be above tmin, both seconds after the shot");
    std::string picks_from = "auto";
    std::vector<Record_Picks> chosen;
    std::optional<Pick_File> pick_file;
    // The type is tested first, so the cast to a string is not tried on an array or a list.
    const bool automatic = py::isinstance<py::str>(picks) && picks.cast<std::string>() == "auto";
    // A string other than "auto", or a path object, names a picks file. A file that is really
    // called auto can be given as "./auto".
    if (!automatic && (py::isinstance<py::str>(picks) || py::hasattr(picks, "__fspath__"))) {
        picks_from = system_path(picks);
        Record_Input input;
        if (!input.open(picks_from)) throw File_Error(input.error_number(), picks_from);
        pick_file = read_pick_file(input.stream(), picks_from);
    } else if (!automatic) {
        chosen = given_picks(picks, list);
        picks_from = "the script";
    }
    std::vector<Review_Record> shots;
    std::vector<std::string> warnings;
    Review_Line line;
    line.picks_from = picks_from;
    bool any = false;
    {
        // The records are only pointed at: they stay the module's, locked while read.
        std::vector<std::unique_ptr<Record_Writing>> reading;
        for (const auto& r : list) reading.push_back(std::make_unique<Record_Writing>(*r));
        py::gil_scoped_release release;
        // Works through the records one at a time on this thread, and the first that cannot be
        // used ends the call at once.
        for (std::size_t i = 0; i < list.size(); ++i) {
            const seg2record& record = list[i]->record;
            const std::string file = record_name(*list[i], i);
            Record_Picks p;
            if (automatic) {
                const Pick_Settings s;
                check_pickable(record, s, file);
                p = pick_first_breaks(record, s);
                if (!p.used_positions && !record.traces.empty()) warnings.push_back(no_positions_warning(file));
            } else if (pick_file) {
                p.traces.resize(record.traces.size());
                for (const Pick_Line& pl : picks_for_record(*pick_file, picks_from, file).lines) {
                    if (pl.trace < 1 || pl.trace > record.traces.size() || !pl.picked) continue;
                    p.traces[pl.trace - 1] = Trace_Pick{true, pl.time, pl.quality};
                }
            } else {
                // given_picks has already checked that there is one entry per record.
                p = chosen[i];
            }
            // The empty deleter makes this a pointer without ownership: dropping it frees nothing,
            // and `list` keeps the record alive.
            shots.push_back(review_record(std::shared_ptr<const seg2record>(&record, [](const seg2record*) {}), file,
                                          p, Delay_Reading::rule));
        }
        // Called inside the block because the shots still point into the guarded records.
        any = review_line(shots, span, line);
    }
    for (const std::string& w : warnings) py::module_::import("warnings").attr("warn")(w);
    // Checked after the warnings and before the output is opened, so an empty span leaves an
    // existing page as it was.
    if (!any) throw std::invalid_argument("The records hold no samples in the span; nothing to review.");
    py::gil_scoped_release release;
    Atomic_Output out;
    if (!out.open(name)) throw output_error(out, name);
    write_review_page(out.stream(), line);
    if (!out.commit()) throw File_Error(out.error_number(), name);
}

}  // namespace

// The Record class must already be on the module, and the layout of Pick_Item must be registered
// before an array of it is made.
void bind_picks(py::module_& m) {
    PYBIND11_NUMPY_DTYPE(Pick_Item, trace, time, quality);
    py::object cls = m.attr("Record");
    // This default velocity applies to the method alone: write_picks and the "auto" of
    // write_review take the defaults of Pick_Settings, so a change here does not reach them.
    cls.attr("pick_first_breaks") = py::cpp_function(
        &pick_record, py::name("pick_first_breaks"), py::is_method(cls), py::arg("velocity") = py::make_tuple(100.0, 8000.0),
        py::arg("window") = py::none(), R"doc(
The first break of every trace, as the command line tool's -pick_first_breaks picks it: a NumPy
structured array of one element per trace with the fields ``trace`` (from 1), ``time`` (seconds
after the shot, NaN where the trace holds no clear arrival) and ``quality`` (0 to 1, higher is
surer; 0 without a pick). ``velocity=(vmin, vmax)`` bounds the apparent velocities in the
record's units per second; ``window=(tmin, tmax)`` limits the search to those seconds after the
shot. A record without a SAMPLE_INTERVAL, or a window outside the record, raises Seg2Error; a
record without distinct receiver positions is picked in trace order with a warning.
)doc");
    m.def("write_picks", &write_picks_file, py::arg("records"), py::arg("path"), py::arg("picks") = py::none(), R"doc(
Picks one record, or a sequence of records, with the default velocity and window and writes the
picks as the tool's -pick_first_breaks writes them, the kind by the path's ending: .csv (or no
ending), .sgt or .json. With ``picks`` (an array as ``pick_first_breaks`` returns it for one
record, or a list of them, one per record) those picks are written instead, e.g. after a script
corrected them. The file is replaced only once it is complete, and never when it is a SEG-2
record (FileExistsError).
)doc");
    m.def("write_review", &write_review, py::arg("records"), py::arg("path"), py::arg("picks") = "auto",
          py::arg("tmin") = py::none(), py::arg("tmax") = py::none(), R"doc(
Writes the review page of one record or a sequence of records (a line of shots), as the tool's
-review writes it: one HTML file to open in a browser, where the picks are seen shot by shot,
corrected and saved as CSV or .sgt. ``picks`` is "auto" (the picker's), the path of a CSV of
picks, or the result of ``pick_first_breaks`` (a list of them for several records); the traces
are kept from ``tmin`` (0, the shot) to ``tmax`` seconds (the latest pick and half of it again).
The path must end in .html; it is replaced only once complete, and never when it is a SEG-2
record (FileExistsError).
)doc");
}
