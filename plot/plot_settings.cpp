/*
 * Tells a picture's format from the last four characters of its file name, and gives the word for
 * each gain.
 */
#include "plot/plot_settings.h"

#include <cctype>

bool picture_format_of(const std::string& name, Picture_Format& format) {
    // On a shorter name size() - 4 would wrap round and substr would throw.
    if (name.size() < 4) return false;
    std::string ending = name.substr(name.size() - 4);
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ending == ".svg") format = Picture_Format::svg;
    else if (ending == ".png") format = Picture_Format::png;
    else if (ending == ".pdf") format = Picture_Format::pdf;
    else return false;
    // Reached only on a match; otherwise `format` keeps the caller's value.
    return true;
}

const char* gain_name(Gain gain) {
    switch (gain) {
    case Gain::trace: return "trace";
    case Gain::record: return "record";
    case Gain::agc: return "agc";
    }
    return "trace";
}
