#ifndef QUARRIX_PYTHON_BINDINGS_H
#define QUARRIX_PYTHON_BINDINGS_H

#include <string>

#include <pybind11/pybind11.h>

// A path as the system takes it: str, bytes or os.PathLike. A NUL byte, which would cut the
// path short, raises ValueError("embedded null byte"), as open() does.
std::string system_path(const pybind11::object& path);

// The parts of the module, each made in its own file.
void bind_keywords(pybind11::module_& m);
void bind_trace(pybind11::module_& m);
void bind_record(pybind11::module_& m);
void bind_segy(pybind11::module_& m);
void bind_json(pybind11::module_& m);
void bind_picks(pybind11::module_& m);
void bind_survey(pybind11::module_& m);
void bind_dispersion(pybind11::module_& m);

#endif
