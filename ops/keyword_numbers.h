#ifndef QUARRIX_OPS_KEYWORD_NUMBERS_H
#define QUARRIX_OPS_KEYWORD_NUMBERS_H

#include <string>
#include <string_view>

#include "seg2/trace_parameters.h"

// The number a field's text reads as (value_as_double), kept from the trace before: the traces
// of a record mostly repeat their values, and the same text reads as the same number.
class Number_Memo {
public:
    double operator()(std::string_view text) {
        if (!set_ || text != text_) {
            value_ = value_as_double(text);
            text_.assign(text.data(), text.size());
            set_ = true;
        }
        return value_;
    }

private:
    std::string text_;
    double value_ = 0.0;
    bool set_ = false;
};

// The first three words of a value (split_words' words) read as doubles, missing ones 0;
// through three memos when given.
Location location_of(std::string_view value, Number_Memo* words = nullptr);

#endif
