/*
 * Finds a drawing module on disk, checks and loads it, and passes pictures to it through plain C
 * functions and structs. A successful open fills the function pointers that every other call goes
 * through, so it has to come first. A document then runs from begin through its pages to end, with
 * document_ holding the module's handle between those calls; render does the whole sequence for a
 * single picture. Failures come back as false with the reason in message.
 */
#include "cli/picture_library.h"

#include <dlfcn.h>
#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "files/checked_open.h"

#ifndef QUARRIX_PLOT_MODULE
#define QUARRIX_PLOT_MODULE "quarrix-plot.so"
#endif
#ifndef QUARRIX_PLOT_INSTALL_DIR
// Joined to the folder of the binary, so a binary in /opt/q/bin looks in
// /opt/q/bin/../lib/quarrix.
#define QUARRIX_PLOT_INSTALL_DIR "../lib/quarrix"
#endif

namespace {

// The folder of the running binary, links resolved.
std::string binary_folder() {
    std::vector<char> path(PATH_MAX + 1);
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return std::string();
    // readlink writes no terminating null, so the length it returned sets the end of the string.
    std::string exe(path.data(), static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    // "/usr/bin/quarrix" gives "/usr/bin". A binary directly under the root gives an empty string,
    // which is still right once open adds its "/".
    return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
}

// Reads the whole module through its descriptor and checks that it holds every byte its ELF
// headers place in it: a module cut short would be mapped and then fault where it ends. Empty
// when it can be loaded, else the reason.
std::string check_module(int fd, const std::string& path) {
    struct stat st;
    if (fstat(fd, &st) != 0) return "cannot read " + path + ": " + std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return path + " is not a regular file";
    std::vector<unsigned char> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A read may return fewer bytes than asked for, so each one continues at done. A return of
        // 0 before the buffer is full means the file has shrunk since fstat, which the size test
        // after the loop reports.
        const ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return "cannot read " + path + ": " + std::strerror(errno);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    const std::string short_file = path + " is cut short";
    // The second test also covers an empty file, and keeps the copy of the ELF header below within
    // the buffer.
    if (done < bytes.size() || bytes.size() < sizeof(Elf64_Ehdr)) return short_file;
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return path + " is not a drawing library";
    const unsigned long long size = bytes.size();
    // Compares by subtraction because offset + length could wrap around for huge header values.
    // With size 1000, offset 900 and length 200, the room left is 100, so the range is refused.
    auto inside = [&](unsigned long long offset, unsigned long long length) {
        return offset <= size && length <= size - offset;
    };
    // The 1ull widens the products: two 16-bit fields multiplied as int could overflow. Passing
    // the first test is also what keeps the segment loop below inside the buffer.
    if (!inside(header.e_phoff, 1ull * header.e_phnum * sizeof(Elf64_Phdr)) ||
        !inside(header.e_shoff, 1ull * header.e_shnum * header.e_shentsize))
        return short_file;
    for (unsigned k = 0; k < header.e_phnum; ++k) {
        Elf64_Phdr segment;
        std::memcpy(&segment, bytes.data() + header.e_phoff + k * sizeof(Elf64_Phdr), sizeof segment);
        // Measured by p_filesz, not p_memsz: memory beyond the file's part is zero-filled when
        // loaded and has no bytes in the file.
        if (segment.p_type == PT_LOAD && !inside(segment.p_offset, segment.p_filesz)) return short_file;
    }
    return std::string();
}

// Gets back as closure the stream address that begin handed to the module, so that stream must
// outlive the document. Returns 0 when the stream is still good after the write, else -1.
int write_to_stream(void* closure, const unsigned char* data, unsigned int length) {
    std::ostream& out = *static_cast<std::ostream*>(closure);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
    return out ? 0 : -1;
}

}  // namespace

// The library stays loaded until the process ends: Cairo and fontconfig keep caches in its
// memory, and unloading it first would only turn them into leaks.
Picture_Library::~Picture_Library() = default;

// Tries the folder of the binary first, then the install folder, and takes the first module that
// passes every step. The members are set only at that point, so a failed candidate leaves nothing
// behind in them. When several candidates fail, the message gives the last recorded reason.
bool Picture_Library::open(std::string& message) {
    const std::string folder = binary_folder();
    const std::string candidates[] = {folder + "/" + QUARRIX_PLOT_MODULE,
                                      folder + "/" + QUARRIX_PLOT_INSTALL_DIR + "/" + QUARRIX_PLOT_MODULE};
    std::string reasons;
    for (const std::string& path : candidates) {
        // Opened without waiting, so that a FIFO in the module's place cannot hang the command;
        // loaded through the descriptor that was checked.
        Regular_Input module;
        if (!module.open(path)) {
            // An absent file records no reason. If the first candidate is damaged and the second
            // absent, the message still tells of the damage; "is missing" appears only when
            // neither candidate gave a reason.
            if (module.error_number() == ENOENT) continue;
            reasons = module.not_regular() ? path + " is not a regular file"
                                           : "cannot open " + path + ": " + std::strerror(module.error_number());
            continue;
        }
        const std::string problem = check_module(module.fd(), path);
        if (!problem.empty()) {
            reasons = problem;
            continue;
        }
        // RTLD_NOW makes an unresolved function fail here instead of in the middle of a drawing,
        // and RTLD_LOCAL keeps the module's symbols from serving libraries loaded later. The path
        // goes through the descriptor, so the module is closed only afterwards.
        void* handle = dlopen(module.proc_path().c_str(), RTLD_NOW | RTLD_LOCAL);
        module.close();
        if (!handle) {
            const char* reason = dlerror();
            reasons = reason ? reason : path;
            continue;
        }
        const auto version = reinterpret_cast<qx_abi_version_function>(dlsym(handle, QX_ABI_VERSION_SYMBOL));
        const auto width = reinterpret_cast<qx_text_width_function>(dlsym(handle, QX_TEXT_WIDTH_SYMBOL));
        const auto begin = reinterpret_cast<qx_begin_function>(dlsym(handle, QX_BEGIN_SYMBOL));
        const auto page = reinterpret_cast<qx_page_function>(dlsym(handle, QX_PAGE_SYMBOL));
        const auto end = reinterpret_cast<qx_end_function>(dlsym(handle, QX_END_SYMBOL));
        // The version is asked for last, once the null tests have shown that the function exists.
        if (!version || !width || !begin || !page || !end || version() != QUARRIX_PLOT_ABI_VERSION) {
            reasons = path + " was built for another version of quarrix";
            dlclose(handle);
            continue;
        }
        handle_ = handle;
        text_width_ = width;
        begin_ = begin;
        page_ = page;
        end_ = end;
        return true;
    }
    if (reasons.empty()) reasons = candidates[0] + " is missing (and " + candidates[1] + ")";
    message = "Cannot load the drawing library: " + reasons;
    return false;
}

double Picture_Library::text_width(const std::string& text, double size, bool bold) const {
    return text_width_(text.c_str(), size, bold ? 1 : 0);
}

// On failure document_ is null and message holds the module's text, or is empty if it wrote none.
bool Picture_Library::begin(Picture_Format format, std::ostream& out, std::string& message) {
    char reason[256] = {0};
    const int f = format == Picture_Format::png ? qx_format_png : format == Picture_Format::pdf ? qx_format_pdf : qx_format_svg;
    document_ = begin_(f, write_to_stream, &out, reason, sizeof reason);
    if (!document_) message = reason;
    return document_ != nullptr;
}

// Lends the picture to the module without copying pixels, coordinates or strings: the structs
// point into picture and into the local vectors, so all of these must stay alive and unchanged
// until page_ returns. Needs a document from begin.
bool Picture_Library::page(const Picture& picture, std::string& message) {
    std::vector<qx_text> texts;
    texts.reserve(picture.texts.size());
    for (const Picture_Text& t : picture.texts)
        texts.push_back({t.x, t.y, t.size, t.bold ? 1 : 0, t.align, t.vertical ? 1 : 0, t.text.c_str(), t.colour});
    auto paths = [](const std::vector<std::vector<double>>& from) {
        std::vector<qx_path> to;
        to.reserve(from.size());
        // Coordinates lie in pairs, so six numbers make three points.
        for (const std::vector<double>& p : from) to.push_back({p.data(), p.size() / 2});
        return to;
    };
    const std::vector<qx_path> fills = paths(picture.fills);
    const std::vector<qx_path> lines = paths(picture.lines);

    qx_picture p{};
    p.abi_version = QUARRIX_PLOT_ABI_VERSION;
    p.format = picture.format == Picture_Format::png ? qx_format_png
               : picture.format == Picture_Format::pdf ? qx_format_pdf
                                                       : qx_format_svg;
    p.width = picture.width;
    p.height = picture.height;
    p.clip_x = picture.clip_x;
    p.clip_y = picture.clip_y;
    p.clip_width = picture.clip_width;
    p.clip_height = picture.clip_height;
    // Tested explicitly because data() of an empty vector need not be null.
    p.image = picture.image.empty() ? nullptr : picture.image.data();
    p.image_width = picture.image_width;
    p.image_height = picture.image_height;
    p.image_x = picture.image_x;
    p.image_y = picture.image_y;
    p.fills = fills.data();
    p.fill_count = fills.size();
    p.lines = lines.data();
    p.line_count = lines.size();
    p.line_width = picture.line_width;
    p.segments = picture.segments.data();
    // Each segment takes four numbers, so twelve make three segments; marks are counted the same
    // way.
    p.segment_count = picture.segments.size() / 4;
    p.segment_width = picture.segment_width;
    p.texts = texts.data();
    p.text_count = texts.size();
    p.marks = picture.marks.data();
    p.mark_count = picture.marks.size() / 4;
    p.mark_width = picture.mark_width;
    p.mark_colour = pick_colour;
    // The cast drops const, so anything the module wrote here would change the caller's picture.
    p.canvas = picture.canvas.empty() ? nullptr : const_cast<std::uint32_t*>(picture.canvas.data());
    std::vector<qx_raster> rasters;
    for (const Picture_Raster& r : picture.rasters)
        rasters.push_back({r.pixels.data(), r.width, r.height, r.x, r.y, r.draw_width, r.draw_height, r.smooth ? 1 : 0,
                           r.clipped ? 1 : 0});
    std::vector<qx_stroke> strokes;
    for (const Picture_Stroke& s : picture.strokes)
        strokes.push_back({s.xy.data(), s.xy.size() / 2, s.width, s.colour, s.dashed ? 1 : 0, s.clipped ? 1 : 0});
    std::vector<qx_dot> dots;
    for (const Picture_Dot& d : picture.dots) dots.push_back({d.x, d.y, d.radius, d.fill, d.outline, d.outline_width});
    p.rasters = rasters.data();
    p.raster_count = rasters.size();
    p.strokes = strokes.data();
    p.stroke_count = strokes.size();
    p.dots = dots.data();
    p.dot_count = dots.size();

    char reason[256] = {0};
    if (page_(document_, &p, reason, sizeof reason) == 0) return true;
    message = reason;
    return false;
}

// document_ is cleared before the call, so the handle is not kept for another use even when ending
// fails.
bool Picture_Library::end(std::string& message) {
    char reason[256] = {0};
    qx_document* document = document_;
    document_ = nullptr;
    if (end_(document, reason, sizeof reason) == 0) return true;
    message = reason;
    return false;
}

bool Picture_Library::render(const Picture& picture, std::ostream& out, std::string& message) {
    if (!begin(picture.format, out, message)) return false;
    if (!page(picture, message)) {
        // The document is ended after a failed page too, but its message is dropped so that the
        // caller sees why the page failed.
        std::string ignored;
        end(ignored);
        return false;
    }
    return end(message);
}
