// Surveys: quarrix.survey, quarrix.read_stations and record.set_geometry.
#include "python/bindings.h"

void bind_survey(pybind11::module_& m) { (void)m; }
