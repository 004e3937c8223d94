/*
 * Writes a windowed float image as a greyscale PNG through libpng, with a C++ stream as the
 * output. export_png_write checks depth and size, owns the line buffer and the libpng structures,
 * and connects the stream callbacks before any row is written. The rows go out in
 * png_write_rows_to, where every libpng error raised during writing, including a failed stream,
 * comes back as false, so that the cleanup stays in one place.
 */
#include "export/PngWriter.h"

#include <png.h>

#include <ostream>
#include <vector>

// The limits the writer promises must be the ones libpng was built with.
static_assert(EXPORT_PNG_MAX_WIDTH <= PNG_USER_WIDTH_MAX, "PNG width limit above libpng's");
static_assert(EXPORT_PNG_MAX_HEIGHT <= PNG_USER_HEIGHT_MAX, "PNG height limit above libpng's");

namespace {

void png_stream_write(png_structp png, png_bytep data, png_size_t length) {
  std::ostream* os = static_cast<std::ostream*>(png_get_io_ptr(png));
  os->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
  // png_error does not return: it jumps to the setjmp in png_write_rows_to, which ends the picture
  // at the first failed write.
  if (!*os)
    png_error(png, "Write Error");
}

void png_stream_flush(png_structp png) {
  std::ostream* os = static_cast<std::ostream*>(png_get_io_ptr(png));
  os->flush();
  if (!*os)
    png_error(png, "Write Error");
}

// Fills line with the samples of image row iy, each pixel repeated xScale
// times; 16-bit samples go high byte first.
void png_fill_line(const ExportImage& image, int iy, int bitDepth, int xScale, double min,
                   double max, png_byte* line) {
  png_byte* out = line;
  if (bitDepth == 8) {
    for (int ix = 0; ix < image.nx; ix++) {
      png_byte level = static_cast<png_byte>(export_window_level(image.columns[ix][iy], min, max, 255));
      for (int k = 0; k < xScale; k++)
        *out++ = level;
    }
  } else {
    for (int ix = 0; ix < image.nx; ix++) {
      int level = export_window_level(image.columns[ix][iy], min, max, 65535);
      // PNG wants the high byte first whatever the machine's own order. Half way up the window the
      // level is 32767, or 0x7fff, stored as 0x7f and then 0xff.
      png_byte high = static_cast<png_byte>(level >> 8);
      png_byte low = static_cast<png_byte>(level & 0xff);
      for (int k = 0; k < xScale; k++) {
        *out++ = high;
        *out++ = low;
      }
    }
  }
}

// The libpng part, kept apart from anything with a destructor: libpng
// returns from its errors by longjmp to the setjmp below.
bool png_write_rows_to(png_structp png, png_infop info, const ExportImage& image, int bitDepth,
                       int width, int height, int xScale, int yScale, double min, double max,
                       png_byte* line) {
  // setjmp gives 0 when first called and nonzero when libpng jumps back here, so this return is
  // the exit for errors in all the calls below. The line buffer belongs to the caller and is freed
  // there.
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_set_IHDR(png, info, width, height, bitDepth, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int iy = image.ny - 1; iy >= 0; iy--) {
    png_fill_line(image, iy, bitDepth, xScale, min, max, line);
    for (int r = 0; r < yScale; r++) {
      // png_write_rows takes an array of row pointers; this is an array of one, pointing at the
      // same line for each repeat.
      png_bytep row = line;
      png_write_rows(png, &row, 1);
    }
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

bool export_png_size_fits(int width, int height) {
  return width >= 0 && height >= 0 && width <= EXPORT_PNG_MAX_WIDTH &&
         height <= EXPORT_PNG_MAX_HEIGHT;
}

bool export_png_write(std::ostream& os, const ExportImage& image, int bitDepth, int xScale,
                      int yScale, double min, double max) {
  int width, height;
  if (bitDepth != 8 && bitDepth != 16)
    return false;
  // The side limits alone would still admit 1000000 by 1000000 pixels, so the total is checked as
  // well.
  if (!export_scaled_size(image.nx, image.ny, xScale, yScale, width, height) ||
      !export_pixel_count_fits(width, height) || !export_png_size_fits(width, height))
    return false;
  // A picture without rows needs no line (libpng refuses it anyway).
  std::vector<png_byte> line(height > 0 ? static_cast<size_t>(width) * (bitDepth / 8) : 0);

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr)
    return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    // There is no info structure to free yet, only the write structure.
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  png_set_write_fn(png, &os, png_stream_write, png_stream_flush);
  bool ok = png_write_rows_to(png, info, image, bitDepth, width, height, xScale, yScale, min, max,
                              line.data());
  // Reached after success and after a libpng error alike, so both structures are released either
  // way.
  png_destroy_write_struct(&png, &info);
  return ok && static_cast<bool>(os);
}
