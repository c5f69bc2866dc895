/*
 * Converts keyword bytes to Python text and back, so that a value read and set again unchanged
 * keeps its bytes.
 */
#include "python/python_text.h"

namespace py = pybind11;

py::str bytes_as_text(const std::string& bytes) {
    PyObject* text = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "strict");
    if (!text) {
        // The failed UTF-8 attempt left an error set; it must go before the next Python call.
        // Latin-1 maps all 256 byte values, so the second decoding fails only for want of memory.
        PyErr_Clear();
        text = PyUnicode_DecodeLatin1(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "strict");
        if (!text) throw py::error_already_set();
    }
    return py::reinterpret_steal<py::str>(text);
}

std::string text_as_bytes(const py::handle& text, const std::string* current) {
    if (PyBytes_Check(text.ptr())) return std::string(py::reinterpret_borrow<py::bytes>(text));
    if (!PyUnicode_Check(text.ptr()))
        throw py::type_error(std::string("keywords and values are str or bytes, not ") +
                             Py_TYPE(text.ptr())->tp_name);
    if (current && bytes_as_text(*current).equal(text)) return *current;
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
    // Text with a lone surrogate has no UTF-8 form and raises UnicodeEncodeError here.
    if (!utf8) throw py::error_already_set();
    return std::string(utf8, static_cast<std::size_t>(size));
}
