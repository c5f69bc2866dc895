#include "cli/picture_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#ifndef QUARRIX_PLOT_MODULE
#define QUARRIX_PLOT_MODULE "quarrix-plot.so"
#endif
#ifndef QUARRIX_PLOT_INSTALL_DIR
#define QUARRIX_PLOT_INSTALL_DIR "../lib/quarrix"
#endif

namespace {

// The folder of the running binary, links resolved.
std::string binary_folder() {
    std::vector<char> path(PATH_MAX + 1);
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return std::string();
    std::string exe(path.data(), static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
}

int write_to_stream(void* closure, const unsigned char* data, unsigned int length) {
    std::ostream& out = *static_cast<std::ostream*>(closure);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
    return out ? 0 : -1;
}

}  // namespace

// The library stays loaded until the process ends: Cairo and fontconfig keep caches in its
// memory, and unloading it first would only turn them into leaks.
Picture_Library::~Picture_Library() = default;

bool Picture_Library::open(std::string& message) {
    const std::string folder = binary_folder();
    const std::string candidates[] = {folder + "/" + QUARRIX_PLOT_MODULE,
                                      folder + "/" + QUARRIX_PLOT_INSTALL_DIR + "/" + QUARRIX_PLOT_MODULE};
    std::string reasons;
    for (const std::string& path : candidates) {
        if (access(path.c_str(), F_OK) != 0) continue;
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* reason = dlerror();
            reasons = reason ? reason : path;
            continue;
        }
        const auto version = reinterpret_cast<qx_abi_version_function>(dlsym(handle, QX_ABI_VERSION_SYMBOL));
        const auto width = reinterpret_cast<qx_text_width_function>(dlsym(handle, QX_TEXT_WIDTH_SYMBOL));
        const auto render = reinterpret_cast<qx_render_function>(dlsym(handle, QX_RENDER_SYMBOL));
        if (!version || !width || !render || version() != QUARRIX_PLOT_ABI_VERSION) {
            reasons = path + " was built for another version of quarrix";
            dlclose(handle);
            continue;
        }
        handle_ = handle;
        text_width_ = width;
        render_ = render;
        return true;
    }
    if (reasons.empty()) reasons = candidates[0] + " is missing (and " + candidates[1] + ")";
    message = "Cannot load the drawing library: " + reasons;
    return false;
}

double Picture_Library::text_width(const std::string& text, double size, bool bold) const {
    return text_width_(text.c_str(), size, bold ? 1 : 0);
}

bool Picture_Library::render(const Picture& picture, std::ostream& out, std::string& message) const {
    std::vector<qx_text> texts;
    texts.reserve(picture.texts.size());
    for (const Picture_Text& t : picture.texts)
        texts.push_back({t.x, t.y, t.size, t.bold ? 1 : 0, t.align, t.vertical ? 1 : 0, t.text.c_str()});
    auto paths = [](const std::vector<std::vector<double>>& from) {
        std::vector<qx_path> to;
        to.reserve(from.size());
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
    p.segment_count = picture.segments.size() / 4;
    p.segment_width = picture.segment_width;
    p.texts = texts.data();
    p.text_count = texts.size();

    char reason[256] = {0};
    if (render_(&p, write_to_stream, &out, reason, sizeof reason) == 0) return true;
    message = reason;
    return false;
}
