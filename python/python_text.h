#ifndef QUARRIX_PYTHON_PYTHON_TEXT_H
#define QUARRIX_PYTHON_PYTHON_TEXT_H

#include <string>

#include <pybind11/pybind11.h>

// Keyword bytes as Python text: UTF-8 when they are valid UTF-8, otherwise Latin-1 (one
// character per byte), so that every byte string has a text and no byte is lost.
pybind11::str bytes_as_text(const std::string& bytes);

// Python text or bytes as keyword bytes. Bytes are taken as they are. Text is UTF-8, except
// that text equal to bytes_as_text(*current) gives back *current, so that a value read as
// Latin-1 and set again unchanged keeps its bytes.
std::string text_as_bytes(const pybind11::handle& text, const std::string* current = nullptr);

#endif
