#ifndef QUARRIX_CLI_PICTURE_LIBRARY_H
#define QUARRIX_CLI_PICTURE_LIBRARY_H

#include <ostream>
#include <string>

#include "plot/plot_abi.h"
#include "plot/record_picture.h"

// The drawing library (quarrix-plot.so, which links Cairo), opened only by the command that
// draws. It is looked for beside the running binary (the build tree), then in the folder it is
// installed to, relative to the binary.
class Picture_Library {
public:
    Picture_Library() = default;
    ~Picture_Library();
    Picture_Library(const Picture_Library&) = delete;
    Picture_Library& operator=(const Picture_Library&) = delete;

    // False, with the reason in `message`, when no usable library is found.
    bool open(std::string& message);

    double text_width(const std::string& text, double size, bool bold) const;

    // Renders the picture to the stream; false, with the reason in `message`, on failure.
    bool render(const Picture& picture, std::ostream& out, std::string& message);

    // A document of pages (PDF), one picture at a time: begin, a page per picture, end (also
    // after a failure). Each is false, with the reason in `message`, on failure.
    bool begin(Picture_Format format, std::ostream& out, std::string& message);
    bool page(const Picture& picture, std::string& message);
    bool end(std::string& message);

private:
    void* handle_ = nullptr;
    qx_text_width_function text_width_ = nullptr;
    qx_begin_function begin_ = nullptr;
    qx_page_function page_ = nullptr;
    qx_end_function end_ = nullptr;
    qx_document* document_ = nullptr;
};

#endif
