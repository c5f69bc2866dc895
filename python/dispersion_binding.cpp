// Dispersion images: record.dispersion and quarrix.dispersion.
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "analysis/dispersion.h"
#include "analysis/dispersion_record.h"
#include "analysis/in_order_pool.h"
#include "formats/dispersion_writer.h"
#include "python/bindings.h"
#include "python/record_handles.h"

namespace py = pybind11;

namespace {

// Turns Python arguments into Dispersion_Settings, computes dispersion images with the GIL
// released and hands them back as NumPy arrays. Both entry points call settings_of first, so bad
// arguments are refused before a record is read. A single record then goes through image_of; a
// list goes through a thread pool that delivers the images in list order, and these are averaged.
// Both paths end in arrays_of, which receives the curve as a finished structured array, of
// Curve_Item for one record and of Average_Item for the average. Python warnings are raised only
// while the GIL is held, so they are collected during the computation and issued after it.
struct Curve_Item {
    double frequency;
    double velocity;
    double power;
};

// A row of the averaged curve: the first three fields come from the average image itself, the last
// three from the curves of the single records at that frequency.
struct Average_Item {
    double frequency;
    double velocity;
    double power;
    double velocity_mean;
    double velocity_std;
    std::int64_t shots;
};

// Accepts whatever Python's tuple() accepts, so the list [3, 100] gives {3.0, 100.0}. A length
// other than 2 raises ValueError, with `what` naming the argument in the message.
std::pair<double, double> pair_of(const py::object& value, const char* what) {
    const py::tuple t = py::tuple(value);
    if (t.size() != 2) throw py::value_error(std::string(what) + " is a pair");
    return {t[0].cast<double>(), t[1].cast<double>()};
}

// Fills the settings field by field and leaves the check of the whole to
// check_dispersion_settings. Each refusal made here is a ValueError whose text names the argument.
Dispersion_Settings settings_of(const std::string& transform, const py::object& frequency, const py::object& velocity,
                                long long velocities, const py::object& window, const py::object& offset, double df,
                                const std::string& delay) {
    Dispersion_Settings s;
    if (!parse_dispersion_transform(transform, s.transform))
        throw py::value_error("transform is phase_shift, fdbf, fk or slant_stack");
    const auto f = pair_of(frequency, "frequency (fmin, fmax)");
    s.frequency_min = f.first;
    s.frequency_max = f.second;
    const auto v = pair_of(velocity, "velocity (vmin, vmax)");
    s.velocity_min = v.first;
    s.velocity_max = v.second;
    // Tested while the number is still signed: a velocities of -1 cast to std::size_t first would
    // become a huge count.
    if (velocities < 2 || velocities > 1000000) throw py::value_error("velocities must be from 2 to 1000000");
    s.velocities = static_cast<std::size_t>(velocities);
    // None leaves the has_window flag as the settings start it. The flag and not a special number
    // tells that limits were given, so a window starting at 0 is an ordinary one; offset works the
    // same way.
    if (!window.is_none()) {
        const auto w = pair_of(window, "window (tmin, tmax)");
        s.has_window = true;
        s.window_min = w.first;
        s.window_max = w.second;
    }
    if (!offset.is_none()) {
        const auto o = pair_of(offset, "offset (min, max)");
        s.has_offset = true;
        s.offset_min = o.first;
        s.offset_max = o.second;
    }
    s.frequency_step = df;
    if (!parse_delay_reading(delay, s.delay)) throw py::value_error("delay is \"rule\" or \"as_written\"");
    // This comes last because it looks at the settings together, when the ranges, the step and the
    // delay reading are all in place.
    if (const auto fault = check_dispersion_settings(s)) throw py::value_error(fault->message);
    return s;
}

// The name used in messages. The index counts from 0, so the second record of a list, when it has
// no source, is "record 2".
std::string record_name(const Record_Data& r, std::size_t i) {
    return !r.source.empty() ? r.source : "record " + std::to_string(i + 1);
}

// One record's image, the GIL released; the warning for a clamped FMAX after.
Dispersion_Image image_of(Record_Data& r, const Dispersion_Settings& s, std::size_t i) {
    Dispersion_Image image;
    std::vector<std::string> warnings;
    {
        // Declared before the release, so it is destroyed after it: the guard is both taken and
        // given up with the GIL held, also when an exception leaves the block.
        const Record_Writing reading(r);
        py::gil_scoped_release release;
        const Dispersion_Plan plan = plan_dispersion(r.record, s, record_name(r, i));
        // Copied out because the plan ends with the block, while the warnings can be raised only
        // once the GIL is back.
        warnings = plan.warnings;
        image = record_dispersion(r.record, plan, s);
    }
    for (const std::string& w : warnings) py::module_::import("warnings").attr("warn")(w);
    return image;
}

// Copies the image into new arrays, so they stay valid after the image is gone.
py::tuple arrays_of(const Dispersion_Image& image, py::array curve) {
    const std::size_t nf = image.frequencies.size(), nv = image.velocities.size();
    py::array_t<double> f(static_cast<py::ssize_t>(nf)), v(static_cast<py::ssize_t>(nv));
    std::copy(image.frequencies.begin(), image.frequencies.end(), f.mutable_data());
    std::copy(image.velocities.begin(), image.velocities.end(), v.mutable_data());
    // One row per velocity and one column per frequency, filled in one flat copy. image.power must
    // therefore hold exactly nv * nf values, row after row: with 200 frequencies, power[2, 5] is
    // its element 2 * 200 + 5 = 405.
    py::array_t<double> power({static_cast<py::ssize_t>(nv), static_cast<py::ssize_t>(nf)});
    std::copy(image.power.begin(), image.power.end(), power.mutable_data());
    return py::make_tuple(f, v, power, curve);
}

py::tuple record_dispersion_py(Record_Data& r, const std::string& transform, const py::object& frequency,
                               const py::object& velocity, long long velocities, const py::object& window,
                               const py::object& offset, double df, const std::string& delay) {
    const Dispersion_Settings s = settings_of(transform, frequency, velocity, velocities, window, offset, df, delay);
    const Dispersion_Image image = image_of(r, s, 0);
    // As long as the curve and not as the frequency axis, so rows are matched to frequencies by
    // their field and not by their index.
    py::array_t<Curve_Item> curve(static_cast<py::ssize_t>(image.curve.size()));
    Curve_Item* c = curve.mutable_data();
    for (std::size_t i = 0; i < image.curve.size(); ++i)
        c[i] = {image.curve[i].frequency, image.curve[i].velocity, image.curve[i].power};
    return arrays_of(image, std::move(curve));
}

py::tuple list_dispersion_py(const py::object& records, const std::string& transform, const py::object& frequency,
                             const py::object& velocity, long long velocities, const py::object& window,
                             const py::object& offset, double df, const std::string& delay) {
    const Dispersion_Settings s = settings_of(transform, frequency, velocity, velocities, window, offset, df, delay);
    std::vector<std::shared_ptr<Record_Data>> list;
    // A lone Record counts as a list of one. The shared pointers keep the records alive while the
    // GIL is released, even if Python drops its own references meanwhile.
    if (py::isinstance<Record_Data>(records)) list.push_back(records.cast<std::shared_ptr<Record_Data>>());
    else
        for (const py::handle r : records) list.push_back(r.cast<std::shared_ptr<Record_Data>>());
    if (list.empty()) throw std::invalid_argument("No record to make a dispersion image of.");
    // The records' images on all cores with the GIL released, taken in list order; the
    // warnings, then the refusal of the first record that cannot be used, once the GIL is back.
    struct Made {
        // The warnings travel with the image because a pool thread runs without the GIL and cannot
        // raise them itself.
        Dispersion_Image image;
        std::vector<std::string> warnings;
    };
    // These outlive the block below. Every image is kept until the average is made, so memory
    // grows with the number of records.
    std::vector<Dispersion_Image> images;
    std::vector<std::string> warnings;
    std::exception_ptr failure;
    {
        std::vector<std::unique_ptr<Record_Writing>> reading;
        for (const auto& r : list) reading.push_back(std::make_unique<Record_Writing>(*r));
        py::gil_scoped_release release;
        // hardware_concurrency may return 0 when the number is unknown; the maximum then makes it
        // 1.
        const unsigned threads = pool_threads(std::max(1u, std::thread::hardware_concurrency()));
        try {
            run_in_order<Made>(
                list.size(), threads, 4 * threads,
                [&](std::size_t i) {
                    // Runs on a pool thread without the GIL, so it may use only C++ data and must
                    // not touch a Python object.
                    const Dispersion_Plan plan = plan_dispersion(list[i]->record, s, record_name(*list[i], i));
                    return Made{record_dispersion(list[i]->record, plan, s), plan.warnings};
                },
                [&](std::size_t i, Made& m) {
                    // Taken before the grid is compared, so that a record refused for its grid
                    // still has its own warnings shown.
                    warnings.insert(warnings.end(), m.warnings.begin(), m.warnings.end());
                    // The values are compared exactly, with the first image as the reference. With
                    // an fmax of 100 Hz, a record sampled every 0.01 s is brought down to its
                    // Nyquist frequency of 50 Hz and so differs from records sampled finer.
                    if (!images.empty() && (m.image.frequencies != images.front().frequencies ||
                                            m.image.velocities != images.front().velocities))
                        throw std::invalid_argument(record_name(*list[i], i) + " gives other frequencies than " +
                                                    record_name(*list[0], 0) +
                                                    " (a sample interval or window of its own); the images must "
                                                    "share one grid.");
                    images.push_back(std::move(m.image));
                });
        } catch (...) {
            // Held back so that the block can close, which takes the GIL again and lets the
            // warnings go out before the error.
            failure = std::current_exception();
        }
    }
    // When Python's filters turn warnings into errors, warn throws here and that error is raised
    // in place of a stored failure.
    for (const std::string& w : warnings) py::module_::import("warnings").attr("warn")(w);
    if (failure) std::rethrow_exception(failure);
    const Dispersion_Image average = average_images(images);
    std::vector<std::vector<Curve_Point>> curves;
    for (const Dispersion_Image& image : images) curves.push_back(image.curve);
    const std::vector<Shot_Spread> spreads = shot_spreads(average, curves);
    py::array_t<Average_Item> curve(static_cast<py::ssize_t>(average.curve.size()));
    Average_Item* c = curve.mutable_data();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // spreads[i] belongs to point i of the average's curve. A mean needs one shot and a deviation
    // two, so a single shot gives a mean, a NaN deviation and a shots of 1.
    for (std::size_t i = 0; i < average.curve.size(); ++i)
        c[i] = {average.curve[i].frequency,
                average.curve[i].velocity,
                average.curve[i].power,
                spreads[i].shots > 0 ? spreads[i].mean : nan,
                spreads[i].shots > 1 ? spreads[i].deviation : nan,
                static_cast<std::int64_t>(spreads[i].shots)};
    return arrays_of(average, std::move(curve));
}

}  // namespace

// Adds to a Record class that must already be on the module, so the class has to be bound before
// this is called.
void bind_dispersion(py::module_& m) {
    // The layouts must be registered before the first array of these structs is made. The member
    // names become the field names seen in Python.
    PYBIND11_NUMPY_DTYPE(Curve_Item, frequency, velocity, power);
    PYBIND11_NUMPY_DTYPE(Average_Item, frequency, velocity, power, velocity_mean, velocity_std, shots);
    py::object cls = m.attr("Record");
    cls.attr("dispersion") = py::cpp_function(
        &record_dispersion_py, py::name("dispersion"), py::is_method(cls), py::arg("transform") = "phase_shift",
        py::arg("frequency") = py::make_tuple(3.0, 100.0), py::arg("velocity") = py::make_tuple(100.0, 1000.0),
        py::arg("velocities") = 400, py::arg("window") = py::none(), py::arg("offset") = py::none(),
        py::arg("df") = 0.5, py::arg("delay") = "rule", R"doc(
The dispersion image of the record as the command line tool's -dispersion makes it, returned as
``(frequencies, velocities, power, curve)``: the frequencies (Hz) and phase velocities (the
record's units per second) of the grid, ``power`` shaped velocities x frequencies and normalised
per frequency (each column by its largest value), and the fundamental-mode curve as a structured
array with the fields ``frequency``, ``velocity`` and ``power`` (only where the ridge is clear).
``transform`` is "phase_shift", "fdbf", "fk" or "slant_stack"; ``frequency=(fmin, fmax)``,
``velocity=(vmin, vmax)`` and ``velocities`` set the grid, ``window=(tmin, tmax)`` the seconds
after the shot that are used (by default the shot to the end), ``offset=(min, max)`` the traces
(by their source-receiver distance), ``df`` the frequency step by zero padding. A record without
the geometry or the sample interval the image needs raises Seg2Error; an fmax above the Nyquist
frequency is brought down to it with a warning.
)doc");
    // The defaults repeat those of Record.dispersion; change both together, or one record and a
    // list will be put on different grids by default.
    m.def("dispersion", &list_dispersion_py, py::arg("records"), py::arg("transform") = "phase_shift",
          py::arg("frequency") = py::make_tuple(3.0, 100.0), py::arg("velocity") = py::make_tuple(100.0, 1000.0),
          py::arg("velocities") = 400, py::arg("window") = py::none(), py::arg("offset") = py::none(),
          py::arg("df") = 0.5, py::arg("delay") = "rule", R"doc(
The average dispersion image of several shots (a sequence of records on one spread), as
-dispersion -list makes it: each record's image normalised per frequency, averaged and
normalised again. Returns ``(frequencies, velocities, power, curve)`` as Record.dispersion does;
the curve, that of the average image, also has the fields ``velocity_mean`` and ``velocity_std``
(of the single records' fundamental-mode curves at that frequency, NaN where there are none, or
fewer than two for the deviation) and ``shots`` (how many of them have it).
)doc");
}
