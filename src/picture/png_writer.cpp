// The framebuffer as a palette PNG, through libpng's simplified interface (no setjmp in
// our code).  Files are written beside their final name and renamed into place, so a
// reader never sees half a picture.
#include "picture/png_writer.hpp"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/program_end.hpp"

namespace picture {

namespace {

struct PngSource {
    png_image image{};
    png_byte colourMap[16 * 3] = {};
};

bool prepare(const Framebuffer& fb, PngSource& src) {
    if (fb.width <= 0 || fb.height <= 0 ||
        fb.pixels.size() != static_cast<std::size_t>(fb.width) * fb.height)
        return false;
    src.image.version = PNG_IMAGE_VERSION;
    src.image.width = static_cast<png_uint_32>(fb.width);
    src.image.height = static_cast<png_uint_32>(fb.height);
    src.image.format = PNG_FORMAT_RGB_COLORMAP;
    src.image.flags = PNG_IMAGE_FLAG_FAST;
    src.image.colormap_entries = static_cast<png_uint_32>(fb.colours);
    for (int k = 0; k < fb.colours; ++k) {
        src.colourMap[3 * k] = static_cast<png_byte>(fb.palette[k] >> 16);
        src.colourMap[3 * k + 1] = static_cast<png_byte>(fb.palette[k] >> 8);
        src.colourMap[3 * k + 2] = static_cast<png_byte>(fb.palette[k]);
    }
    return true;
}

}  // namespace

std::string encodePng(const Framebuffer& fb) {
    platform::QuietFloatingPoint quiet;  // (libraries run without the traps)
    PngSource src;
    if (!prepare(fb, src)) return {};
    // Room for the largest PNG the image can make, so the encoder runs once rather than
    // once to learn the size and once to write.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(src.image);
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&src.image, out.data(), &size, 0, fb.pixels.data(), fb.width,
                                   src.colourMap)) {
        png_image_free(&src.image);
        return {};
    }
    out.resize(size);
    return out;
}

bool writePng(const Framebuffer& fb, const std::string& path) {
    platform::QuietFloatingPoint quiet;  // (libraries run without the traps)
    PngSource src;
    if (!prepare(fb, src)) {
        errno = EINVAL;
        return false;
    }
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    // mkstemp makes the file private; a picture is for anyone who may read the directory.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
        int e = errno;
        close(fd);
        unlink(temp.c_str());
        errno = e;
        return false;
    }
    bool ok = png_image_write_to_stdio(&src.image, file, 0, fb.pixels.data(), fb.width,
                                       src.colourMap) != 0;
    int e = ok ? 0 : (errno ? errno : EIO);
    png_image_free(&src.image);
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        errno = e;
        return false;
    }
    return true;
}

}  // namespace picture
