/*
 * Converts between RgbImage and PNG files, and builds an RgbImage from 4-byte pixels. writePng and
 * readPng open and own the file, while writeRows and readRows make the libpng calls on the
 * borrowed handle. libpng leaves a failed call by longjmp, which must not skip destructors, so the
 * file's owner lives in the outer function and closes it on success and failure alike.
 */
#include "support/image/PngFile.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace zek::test {

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen leads to no fclose.
struct CFileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, CFileCloser>;

} // namespace

RgbImage rgbFromPixels(const uint8_t* pixels, int width, int height, int stride)
{
    RgbImage image;
    image.width = width;
    image.height = height;
    image.rgb.resize(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Source rows are stepped by stride, which may exceed width * 4, while the result is
            // packed: with width 3 and stride 16, pixel (1, 2) is read at byte 36 and written at
            // byte 21.
            const uint8_t* from = pixels + size_t(y) * size_t(stride) + size_t(x) * 4;
            uint8_t* to = image.rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
    }
    return image;
}

namespace {

// The libpng calls, in functions whose locals are all plain values set before setjmp:
// a longjmp back into them can clobber nothing. False when libpng reported an error.
bool writeRows(FILE* file, const RgbImage& image)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // info is null when either structure could not be made, so one test covers both; the destroy
    // call accepts a null png.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // An error in a libpng call below returns here with a nonzero value, so this has to stand
    // before the first of them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, image.rgb.data() + size_t(y) * size_t(image.width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Fills image (the caller's; left part way on an error).
bool readRows(FILE* file, RgbImage& image)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // The four transforms bring palette, low-depth grey, 16-bit and alpha pictures to three 8-bit
    // channels: 10 pixels of 16-bit RGBA take 80 bytes in the file's row and come out as 30.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    // Has to follow the transforms and precede the first row, as it makes them take effect for the
    // row layout.
    png_read_update_info(png, info);
    image.width = int(png_get_image_width(png, info));
    image.height = int(png_get_image_height(png, info));
    image.rgb.resize(size_t(image.width) * size_t(image.height) * 3);
    for (int y = 0; y < image.height; ++y)
        png_read_row(png, image.rgb.data() + size_t(y) * size_t(image.width) * 3, nullptr);
    // Reads on to the end of the PNG, so a file cut off after its last row still counts as an
    // error.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

bool writePng(const std::string& path, const RgbImage& image, std::string& error)
{
    FilePtr file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = "cannot create " + path;
        return false;
    }
    if (!writeRows(file.get(), image)) {
        error = "libpng failed writing " + path;
        return false;
    }
    return true;
}

bool readPng(const std::string& path, RgbImage& image, std::string& error)
{
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    // Reading into a local keeps the caller's picture as it was when libpng fails part way.
    RgbImage read;
    if (!readRows(file.get(), read)) {
        error = "libpng failed reading " + path;
        return false;
    }
    image = std::move(read);
    return true;
}

} // namespace zek::test
