#ifndef QUARRIX_EXPORT_PLOT_PLOT_ABI_H
#define QUARRIX_EXPORT_PLOT_PLOT_ABI_H

/* The interface between quarrix and its drawing library (quarrix-plot.so), which quarrix opens
   with dlopen only when it draws a picture, so that no other command pays for loading Cairo.

   quarrix works out everything that is drawn: the layout, the ticks and labels, the decimated
   wiggles and the variable-density image. The library only renders that display list with
   Cairo, in the order: white background, image, rasters, wiggle fills, wiggle lines, the marks
   of first breaks, coloured strokes and dots (clipped to the plot area), the rasters and strokes
   that are not clipped, frame and tick segments, texts. A document holds
   one picture, or for PDF one page per picture. All coordinates are in pixels (points for
   PDF) from the top left corner. The library also measures text, so that the layout can keep
   labels apart. Plain C types only: both sides are built from this header, and the version
   check refuses a library built from another one. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QUARRIX_PLOT_ABI_VERSION 3

enum qx_format { qx_format_svg = 0, qx_format_png = 1, qx_format_pdf = 2 };
enum qx_align { qx_align_left = 0, qx_align_center = 1, qx_align_right = 2 };

typedef struct {
    double x, y;          /* the anchor point, on the baseline */
    double size;          /* font size in pixels */
    int bold;
    int align;            /* qx_align: where the anchor lies on the text */
    int vertical;         /* turned a quarter to the left, reading upwards */
    const char* text;     /* UTF-8 */
    uint32_t colour;      /* 0x00RRGGBB */
} qx_text;

typedef struct {
    const double* xy;     /* x0, y0, x1, y1, ... */
    size_t count;         /* number of points */
} qx_path;

/* An image scaled into a rectangle: pixels 0x00RRGGBB, width per row, no padding. */
typedef struct {
    const uint32_t* pixels;
    int width, height;
    double x, y, draw_width, draw_height;
    int smooth;           /* interpolated between pixels (bilinear), else each pixel a block */
    int clipped;          /* drawn inside the plot area only */
} qx_raster;

/* A line through points, stroked in a colour. */
typedef struct {
    const double* xy;     /* x0, y0, x1, y1, ... */
    size_t count;         /* number of points */
    double width;
    uint32_t colour;      /* 0x00RRGGBB */
    int dashed;
    int clipped;
} qx_stroke;

/* A filled circle with an outline, clipped to the plot area. */
typedef struct {
    double x, y, radius;
    uint32_t fill, outline;  /* 0x00RRGGBB */
    double outline_width;
} qx_dot;

typedef struct {
    int abi_version;      /* QUARRIX_PLOT_ABI_VERSION */
    int format;           /* qx_format */
    int width, height;
    double clip_x, clip_y, clip_width, clip_height;  /* the plot area */
    /* Variable-density image, drawn 1:1 at (image_x, image_y): pixels as 32-bit 0x00RRGGBB,
       image_width per row, no padding. */
    const uint32_t* image;
    int image_width, image_height;
    double image_x, image_y;
    const qx_path* fills;        /* closed, filled black */
    size_t fill_count;
    const qx_path* lines;        /* open, stroked black */
    size_t line_count;
    double line_width;
    const double* segments;      /* x0, y0, x1, y1 per segment, stroked black */
    size_t segment_count;
    double segment_width;
    const qx_text* texts;
    size_t text_count;
    const double* marks;         /* x0, y0, x1, y1 per mark, stroked in mark_colour */
    size_t mark_count;
    double mark_width;
    uint32_t mark_colour;        /* 0x00RRGGBB */
    /* PNG only, or NULL: the whole picture's pixels (0x00RRGGBB, width per row), the
       background and the image already in place, drawn on where they are; no other pixel
       buffer is made. */
    uint32_t* canvas;
    const qx_raster* rasters;
    size_t raster_count;
    const qx_stroke* strokes;
    size_t stroke_count;
    const qx_dot* dots;
    size_t dot_count;
} qx_picture;

typedef struct qx_document qx_document;

/* Receives the encoded picture piece by piece; returns 0 when the bytes were written. */
typedef int (*qx_write_function)(void* closure, const unsigned char* data, unsigned int length);

/* The version the library was built with. */
typedef int (*qx_abi_version_function)(void);
/* Width in pixels of a UTF-8 text at a font size. */
typedef double (*qx_text_width_function)(const char* text, double size, int bold);
/* Each of the three below returns 0 (or a document), or writes a message (at most message_size
   bytes, terminated) and returns -1 (or NULL). */
/* Begins a document of a format, its bytes written through `write`. */
typedef qx_document* (*qx_begin_function)(int format, qx_write_function write, void* closure, char* message,
                                          size_t message_size);
/* Draws a picture: the document's one picture, or a PDF's next page. */
typedef int (*qx_page_function)(qx_document* document, const qx_picture* picture, char* message,
                                size_t message_size);
/* Ends the document, writing what remains, and frees it (also after a failure). */
typedef int (*qx_end_function)(qx_document* document, char* message, size_t message_size);

#define QX_ABI_VERSION_SYMBOL "quarrix_plot_abi_version"
#define QX_TEXT_WIDTH_SYMBOL "quarrix_plot_text_width"
#define QX_BEGIN_SYMBOL "quarrix_plot_begin"
#define QX_PAGE_SYMBOL "quarrix_plot_page"
#define QX_END_SYMBOL "quarrix_plot_end"

#ifdef __cplusplus
}
#endif

#endif
