// The drawing library: renders a display list made by quarrix with Cairo, as SVG, PNG or PDF,
// writing the encoded bytes through the caller's function. Built as a module of its own
// (quarrix-plot.so), the only part of quarrix that links Cairo.
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <fontconfig/fontconfig.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "plot/plot_abi.h"

namespace {

// Strokes `count` straight lines, each four numbers (x0 y0 x1 y1), with the source, width and
// cap already set.
void stroke_lines(cairo_t* cr, const double* lines, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const double* l = lines + 4 * i;
        cairo_move_to(cr, l[0], l[1]);
        cairo_line_to(cr, l[2], l[3]);
    }
    cairo_stroke(cr);
}

const char font_family[] = "DejaVu Sans";

struct Sink {
    qx_write_function write;
    void* closure;
    bool failed = false;
};

cairo_status_t write_piece(void* closure, const unsigned char* data, unsigned int length) {
    Sink* sink = static_cast<Sink*>(closure);
    if (sink->failed || sink->write(sink->closure, data, length) != 0) {
        sink->failed = true;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

// PNG, written with libpng at its fastest deflate level: the pictures are mostly white or smooth,
// and the default level spends most of the drawing's time for a few per cent of the size.
struct Png_Output {
    qx_write_function write = nullptr;
    void* closure = nullptr;
    std::vector<unsigned char>* memory = nullptr;  // or into memory
    bool failed = false;
};

void png_write_piece(png_structp png, png_bytep data, png_size_t length) {
    Png_Output* out = static_cast<Png_Output*>(png_get_io_ptr(png));
    if (out->memory) {
        out->memory->insert(out->memory->end(), data, data + length);
        return;
    }
    if (out->failed || out->write(out->closure, data, static_cast<unsigned int>(length)) != 0) {
        out->failed = true;
        png_error(png, "the picture could not be written");
    }
}

void png_flush_nothing(png_structp) {}

// Pixels 0x00RRGGBB, `stride` bytes a row, as an RGB PNG. `row` has room for width x 3 bytes.
// No C++ object lives across the setjmp: libpng reports its errors by longjmp.
bool write_png(const unsigned char* pixels, int width, int height, int stride, Png_Output& out, unsigned char* row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, png_write_piece, png_flush_nothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const unsigned char* line = pixels + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            std::uint32_t p;
            std::memcpy(&p, line + 4 * static_cast<std::size_t>(x), 4);
            row[3 * x] = static_cast<unsigned char>(p >> 16);
            row[3 * x + 1] = static_cast<unsigned char>(p >> 8);
            row[3 * x + 2] = static_cast<unsigned char>(p);
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

void select_font(cairo_t* cr, double size, int bold) {
    cairo_select_font_face(cr, font_family, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    // Unhinted metrics, so that a text measures the same on every surface.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

void add_path(cairo_t* cr, const qx_path& path) {
    if (path.count == 0) return;
    cairo_move_to(cr, path.xy[0], path.xy[1]);
    for (std::size_t i = 1; i < path.count; ++i) cairo_line_to(cr, path.xy[2 * i], path.xy[2 * i + 1]);
}

// An image surface on quarrix's pixels, without a copy (rows of 4 bytes a pixel are what
// Cairo asks of RGB24); NULL when Cairo would need another layout.
cairo_surface_t* surface_on(uint32_t* pixels, int width, int height) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    if (stride != 4 * width) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels),
                                                                   CAIRO_FORMAT_RGB24, width, height, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

// A vector surface records the page and keeps a copy-on-write snapshot of each image drawn on
// it; Cairo fills that snapshot with a copy of the pixels when the image is released. An image
// larger than this is therefore drawn in bands of rows, so that the copy made at a time is a
// band's and not the whole image's.
constexpr std::size_t image_band_bytes = 8u << 20;

// The image is drawn from quarrix's pixels, without a copy; a vector surface refers to them
// until the page is finished, so they are released only then (the caller's `keep`).
void draw_image(cairo_t* cr, const qx_picture& p, std::vector<cairo_surface_t*>& keep) {
    if (!p.image || p.image_width <= 0 || p.image_height <= 0) return;
    const std::size_t row_bytes = static_cast<std::size_t>(p.image_width) * 4;
    const bool vector = cairo_surface_get_type(cairo_get_target(cr)) != CAIRO_SURFACE_TYPE_IMAGE;
    int band = p.image_height;
    if (vector && row_bytes * p.image_height > image_band_bytes)
        band = static_cast<int>(std::max<std::size_t>(1, image_band_bytes / row_bytes));
    const bool svg = cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_SVG;
    std::vector<unsigned char> row(svg ? static_cast<std::size_t>(p.image_width) * 3 : 0);
    for (int first = 0; first < p.image_height; first += band) {
        const int rows = std::min(band, p.image_height - first);
        uint32_t* pixels = const_cast<uint32_t*>(p.image) + static_cast<std::size_t>(first) * p.image_width;
        cairo_surface_t* image = surface_on(pixels, p.image_width, rows);
        if (!image) return;
        keep.push_back(image);
        // An SVG takes the image as PNG: encoded here, at libpng's fastest level, rather than by
        // Cairo at its default one.
        if (svg) {
            auto* encoded = new std::vector<unsigned char>;
            Png_Output out;
            out.memory = encoded;
            if (write_png(reinterpret_cast<const unsigned char*>(pixels), p.image_width, rows,
                          static_cast<int>(row_bytes), out, row.data())) {
                cairo_surface_set_mime_data(image, CAIRO_MIME_TYPE_PNG, encoded->data(), encoded->size(),
                                            [](void* v) { delete static_cast<std::vector<unsigned char>*>(v); },
                                            encoded);
            } else {
                delete encoded;
            }
        }
        const double y = p.image_y + first;
        cairo_set_source_surface(cr, image, p.image_x, y);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_rectangle(cr, p.image_x, y, p.image_width, rows);
        cairo_fill(cr);
    }
}

void set_colour(cairo_t* cr, std::uint32_t c) {
    cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
}

// The rasters of the picture that are (or are not) clipped, each scaled into its rectangle from
// quarrix's pixels without a copy (kept until the page is finished, as the image is).
void draw_rasters(cairo_t* cr, const qx_picture& p, bool clipped, std::vector<cairo_surface_t*>& keep) {
    for (std::size_t i = 0; i < p.raster_count; ++i) {
        const qx_raster& r = p.rasters[i];
        if ((r.clipped != 0) != clipped || !r.pixels || r.width <= 0 || r.height <= 0) continue;
        cairo_surface_t* image = surface_on(const_cast<uint32_t*>(r.pixels), r.width, r.height);
        if (!image) continue;
        keep.push_back(image);
        cairo_save(cr);
        cairo_rectangle(cr, r.x, r.y, r.draw_width, r.draw_height);
        cairo_clip(cr);
        cairo_translate(cr, r.x, r.y);
        cairo_scale(cr, r.draw_width / r.width, r.draw_height / r.height);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), r.smooth ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_paint(cr);
        cairo_restore(cr);
    }
}

void draw_strokes(cairo_t* cr, const qx_picture& p, bool clipped) {
    for (std::size_t i = 0; i < p.stroke_count; ++i) {
        const qx_stroke& s = p.strokes[i];
        if ((s.clipped != 0) != clipped || s.count < 2) continue;
        cairo_save(cr);
        set_colour(cr, s.colour);
        cairo_set_line_width(cr, s.width);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        if (s.dashed) {
            const double dash[] = {4.0 * s.width, 3.0 * s.width};
            cairo_set_dash(cr, dash, 2, 0.0);
        }
        add_path(cr, qx_path{s.xy, s.count});
        cairo_stroke(cr);
        cairo_restore(cr);
    }
}

void draw_dots(cairo_t* cr, const qx_picture& p) {
    for (std::size_t i = 0; i < p.dot_count; ++i) {
        const qx_dot& d = p.dots[i];
        cairo_new_path(cr);
        cairo_arc(cr, d.x, d.y, d.radius, 0.0, 6.283185307179586);
        set_colour(cr, d.fill);
        cairo_fill_preserve(cr);
        set_colour(cr, d.outline);
        cairo_set_line_width(cr, d.outline_width);
        cairo_stroke(cr);
    }
}

void draw(cairo_t* cr, const qx_picture& p, std::vector<cairo_surface_t*>& keep) {
    // On a canvas the background and the image are in place already.
    if (!p.canvas) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }

    cairo_save(cr);
    cairo_rectangle(cr, p.clip_x, p.clip_y, p.clip_width, p.clip_height);
    cairo_clip(cr);
    if (!p.canvas) draw_image(cr, p, keep);
    draw_rasters(cr, p, true, keep);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (std::size_t i = 0; i < p.fill_count; ++i) {
        add_path(cr, p.fills[i]);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    cairo_set_line_width(cr, p.line_width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (std::size_t i = 0; i < p.line_count; ++i) {
        add_path(cr, p.lines[i]);
        cairo_stroke(cr);
    }
    if (p.mark_count > 0) {
        cairo_set_source_rgb(cr, ((p.mark_colour >> 16) & 0xFF) / 255.0, ((p.mark_colour >> 8) & 0xFF) / 255.0,
                             (p.mark_colour & 0xFF) / 255.0);
        cairo_set_line_width(cr, p.mark_width);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        stroke_lines(cr, p.marks, p.mark_count);
    }
    draw_strokes(cr, p, true);
    draw_dots(cr, p);
    cairo_restore(cr);
    draw_rasters(cr, p, false, keep);
    draw_strokes(cr, p, false);

    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, p.segment_width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    stroke_lines(cr, p.segments, p.segment_count);

    for (std::size_t i = 0; i < p.text_count; ++i) {
        const qx_text& t = p.texts[i];
        select_font(cr, t.size, t.bold);
        set_colour(cr, t.colour);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, t.text, &extents);
        const double shift = t.align == qx_align_center ? extents.x_advance / 2
                             : t.align == qx_align_right ? extents.x_advance
                                                         : 0.0;
        cairo_save(cr);
        cairo_translate(cr, t.x, t.y);
        if (t.vertical) cairo_rotate(cr, -1.5707963267948966);
        cairo_move_to(cr, -shift, 0);
        cairo_show_text(cr, t.text);
        cairo_restore(cr);
    }
}

void set_message(char* message, std::size_t size, const char* text) {
    if (message && size > 0) std::snprintf(message, size, "%s", text);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int quarrix_plot_abi_version(void) { return QUARRIX_PLOT_ABI_VERSION; }

__attribute__((visibility("default"))) double quarrix_plot_text_width(const char* text, double size, int bold) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    select_font(cr, size, bold);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text, &extents);
    const double width = cairo_status(cr) == CAIRO_STATUS_SUCCESS ? extents.x_advance : 0.0;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return width;
}

}  // extern "C"

// A document being written: a PDF of pages, or one SVG or PNG picture.
struct qx_document {
    int format = qx_format_svg;
    Sink sink{nullptr, nullptr};
    cairo_surface_t* surface = nullptr;  // PDF: the document's surface, made with its first page
    int pages = 0;
};

namespace {

bool failed(char* message, std::size_t size, const char* text) {
    set_message(message, size, text);
    return false;
}

// Draws one SVG or PNG picture through the sink.
bool draw_single(qx_document& d, const qx_picture& p, char* message, std::size_t message_size) {
    cairo_surface_t* surface = nullptr;
    std::vector<cairo_surface_t*> keep;
    if (d.format == qx_format_svg) {
        surface = cairo_svg_surface_create_for_stream(write_piece, &d.sink, p.width, p.height);
        // Sizes in pixels, as asked, rather than in points.
        cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
    } else {
        surface = p.canvas ? surface_on(p.canvas, p.width, p.height)
                           : cairo_image_surface_create(CAIRO_FORMAT_RGB24, p.width, p.height);
        if (!surface) return failed(message, message_size, "the picture's pixels do not suit Cairo");
    }
    cairo_t* cr = cairo_create(surface);
    draw(cr, p, keep);
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    if (status == CAIRO_STATUS_SUCCESS && d.format == qx_format_png) {
        cairo_surface_flush(surface);
        std::vector<unsigned char> row(static_cast<std::size_t>(p.width) * 3);
        Png_Output out;
        out.write = d.sink.write;
        out.closure = d.sink.closure;
        if (!write_png(cairo_image_surface_get_data(surface), p.width, p.height,
                       cairo_image_surface_get_stride(surface), out, row.data()))
            d.sink.failed = true;
    }
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    for (cairo_surface_t* image : keep) cairo_surface_destroy(image);
    if (d.sink.failed) return failed(message, message_size, "the picture could not be written");
    if (status != CAIRO_STATUS_SUCCESS) return failed(message, message_size, cairo_status_to_string(status));
    return true;
}

bool draw_pdf_page(qx_document& d, const qx_picture& p, char* message, std::size_t message_size) {
    if (!d.surface) d.surface = cairo_pdf_surface_create_for_stream(write_piece, &d.sink, p.width, p.height);
    else cairo_pdf_surface_set_size(d.surface, p.width, p.height);
    cairo_t* cr = cairo_create(d.surface);
    std::vector<cairo_surface_t*> keep;
    draw(cr, p, keep);
    cairo_show_page(cr);
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    // The page is written out by now; its image is no longer needed (Cairo keeps what it
    // still refers to).
    for (cairo_surface_t* image : keep) cairo_surface_destroy(image);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(d.surface);
    if (d.sink.failed) return failed(message, message_size, "the picture could not be written");
    if (status != CAIRO_STATUS_SUCCESS) return failed(message, message_size, cairo_status_to_string(status));
    return true;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) qx_document* quarrix_plot_begin(int format, qx_write_function write,
                                                                       void* closure, char* message,
                                                                       std::size_t message_size) {
    if (format != qx_format_svg && format != qx_format_png && format != qx_format_pdf) {
        set_message(message, message_size, "unknown picture format");
        return nullptr;
    }
    qx_document* d = new (std::nothrow) qx_document;
    if (!d) {
        set_message(message, message_size, "out of memory");
        return nullptr;
    }
    d->format = format;
    d->sink = Sink{write, closure};
    return d;
}

__attribute__((visibility("default"))) int quarrix_plot_page(qx_document* d, const qx_picture* picture,
                                                             char* message, std::size_t message_size) {
    if (!d || !picture || picture->abi_version != QUARRIX_PLOT_ABI_VERSION) {
        set_message(message, message_size, "the drawing library was built for another version of quarrix");
        return -1;
    }
    if (d->format != qx_format_pdf && d->pages > 0) {
        set_message(message, message_size, "only a PDF document holds more than one picture");
        return -1;
    }
    ++d->pages;
    const bool ok = d->format == qx_format_pdf ? draw_pdf_page(*d, *picture, message, message_size)
                                               : draw_single(*d, *picture, message, message_size);
    return ok ? 0 : -1;
}

__attribute__((visibility("default"))) int quarrix_plot_end(qx_document* d, char* message,
                                                            std::size_t message_size) {
    if (!d) return 0;
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    if (d->surface) {
        cairo_surface_finish(d->surface);
        status = cairo_surface_status(d->surface);
        cairo_surface_destroy(d->surface);
    }
    const bool write_failed = d->sink.failed;
    delete d;
    // The document is the last thing drawn: Cairo's and fontconfig's caches are given back, so
    // that a leak checker sees every allocation freed.
    cairo_debug_reset_static_data();
    FcFini();
    if (write_failed) {
        set_message(message, message_size, "the picture could not be written");
        return -1;
    }
    if (status != CAIRO_STATUS_SUCCESS) {
        set_message(message, message_size, cairo_status_to_string(status));
        return -1;
    }
    return 0;
}

}  // extern "C"
