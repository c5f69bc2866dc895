#ifndef QUARRIX_PYTHON_BINDINGS_H
#define QUARRIX_PYTHON_BINDINGS_H

#include <pybind11/pybind11.h>

// The parts of the module, each made in its own file.
void bind_keywords(pybind11::module_& m);
void bind_trace(pybind11::module_& m);
void bind_record(pybind11::module_& m);
void bind_segy(pybind11::module_& m);
void bind_json(pybind11::module_& m);
void bind_picks(pybind11::module_& m);
void bind_survey(pybind11::module_& m);

#endif
