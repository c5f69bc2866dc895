#ifndef QUARRIX_PYTHON_KEYWORDS_H
#define QUARRIX_PYTHON_KEYWORDS_H

#include <memory>
#include <string>

#include <pybind11/pybind11.h>

#include "python/record_handles.h"

// The keywords of the file descriptor block (trace is null) or of one trace, as a mutable
// mapping. Edits go through the record's keyword operations, with their checks and warnings.
struct Keywords {
    std::shared_ptr<Record_Data> record;
    std::shared_ptr<Trace_Handle> trace;

    const String_Block& block() const;
    // The stored keyword a Python key stands for (see python_text.h for text and bytes).
    std::string key(const pybind11::handle& key) const;
    bool has(const pybind11::handle& key) const;
    pybind11::str get(const pybind11::handle& key) const;  // KeyError when absent
    void set(const pybind11::handle& key, const pybind11::handle& value);
    void remove(const pybind11::handle& key);
};

void bind_keywords(pybind11::module_& m);

#endif
