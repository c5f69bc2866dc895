/*
 * Turns what the record model says during an operation into a Python warning or a list of lines;
 * the operation runs while the object lives, and warn() follows with the GIL held.
 */
#include "python/python_notices.h"

namespace py = pybind11;

PyObject* keyword_warning_class = nullptr;

std::string Python_Notices::text() const {
    std::string t = text_.str();
    if (!t.empty() && t.back() == '\n') t.pop_back();
    return t;
}

std::vector<std::string> Python_Notices::lines() const {
    std::vector<std::string> lines;
    std::istringstream in(text_.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void Python_Notices::warn() const {
    const std::string t = text();
    if (t.empty()) return;
    // "replace" turns bytes that are not UTF-8 into U+FFFD, so a notice quoting such a keyword
    // still gets through.
    const py::str message = py::reinterpret_steal<py::str>(
        PyUnicode_DecodeUTF8(t.data(), static_cast<Py_ssize_t>(t.size()), "replace"));
    if (PyErr_WarnEx(keyword_warning_class, PyUnicode_AsUTF8(message.ptr()), 1) != 0) throw py::error_already_set();
}
