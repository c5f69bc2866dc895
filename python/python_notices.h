#ifndef QUARRIX_PYTHON_PYTHON_NOTICES_H
#define QUARRIX_PYTHON_PYTHON_NOTICES_H

#include <sstream>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "seg2/notices.h"

// The class quarrix.KeywordWarning, set when the module is made.
extern PyObject* keyword_warning_class;

// Collects what the record model says while it lives; warn() then issues it as one
// KeywordWarning (the lines as the command line tool writes them, without the last newline).
class Python_Notices {
public:
    Python_Notices() : capture_(text_) {}
    std::string text() const;
    std::vector<std::string> lines() const;
    // Issues the warning, when there is anything to say; raises when warnings are errors.
    void warn() const;

private:
    std::ostringstream text_;
    Notice_Capture capture_;
};

#endif
