// First breaks: record.pick_first_breaks and quarrix.write_picks.
#include "python/bindings.h"

void bind_picks(pybind11::module_& m) { (void)m; }
