#ifndef QUARRIX_TESTS_SUPPORT_REPORT_TEXTS_H
#define QUARRIX_TESTS_SUPPORT_REPORT_TEXTS_H

#include <string>

namespace seg2test {

// The notice of a keyword that a lookup does not find.
inline std::string not_found_notice(const std::string& keyword) {
    return "Class: String_Block   Function: get_value   Error: Keyword " + keyword + " not found.\n";
}

// The empty line and the three 152-character heading lines of the concise table.
inline const std::string concise_table_header =
    "\n"
    "           Data                             Time                    Sample            Receiver Location  "
    "                      Source Location          \n"
    "Trace    Format    No. of    No. of        Delay    Descaling     Interval                                  "
    "                                            \n"
    "  No.      Code   Samples    Stacks          (s)       Factor          (s)            X            Y        "
    "    Z            X            Y            Z\n";

}  // namespace seg2test

#endif
