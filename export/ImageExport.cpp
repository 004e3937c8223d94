/*
 * Turns a float image into greyscale picture files. Each pixel goes through the window to a grey
 * level, the levels of one image row fill a line buffer, and that line is written yScale times.
 * The ImageArrayFile members take a view that borrows the pixel columns without copying them, then
 * pass a writing lambda to export_file_replace, which reports success only when the writer did its
 * work and the file was put in place. Both PGM writers check the picture size before the header
 * goes out.
 */
#include "export/ImageExport.h"

#include <climits>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "datafiles/ImageArrayFile.h"
#include "export/PngWriter.h"
#include "support/FileReplace.h"

namespace {

const int kPgmMaxLevel = 255;

// Fills line with the grey levels of image row iy, each repeated xScale times.
void export_fill_line(const ExportImage& image, int iy, int xScale, double min, double max,
                      unsigned char* line) {
  unsigned char* out = line;
  for (int ix = 0; ix < image.nx; ix++) {
    // A pixel that is NaN becomes 0. With min equal to max the window divides by zero, so pixels
    // above it become 255 and the others 0.
    unsigned char level =
        static_cast<unsigned char>(export_window_level(image.columns[ix][iy], min, max, kPgmMaxLevel));
    for (int k = 0; k < xScale; k++)
      *out++ = level;
  }
}

// Writes the header lines shared by both PGM forms.
void export_pgm_header(std::ostream& os, const char* magic, int width, int height) {
  char header[64];
  // The longest header is 29 characters: 3 for the magic line, two sides of up to 10 digits, a
  // blank, a newline and 4 for the level line.
  snprintf(header, sizeof header, "%s\n%d %d\n255\n", magic, width, height);
  os << header;
}

}  // namespace

bool export_scaled_size(int nx, int ny, int xScale, int yScale, int& width, int& height) {
  if (nx < 0 || ny < 0 || xScale < 1 || yScale < 1)
    return false;
  // The products are taken in 64 bits so that the test sees the true size: 50000 columns at scale
  // 50000 give 2500000000, which is refused instead of overflowing an int. On false, width and
  // height keep what they held.
  long long w = static_cast<long long>(nx) * xScale;
  long long h = static_cast<long long>(ny) * yScale;
  if (w > INT_MAX || h > INT_MAX)
    return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

// Two sides that each fit an int can still be too much together: 65536 by 32768 is exactly 2^31
// and passes, 65536 by 32769 does not.
bool export_pixel_count_fits(int width, int height) {
  return static_cast<long long>(width) * height <= EXPORT_MAX_PIXELS;
}

bool export_pgm_write(std::ostream& os, const ExportImage& image, int xScale, int yScale,
                      double min, double max) {
  int width, height;
  if (!export_scaled_size(image.nx, image.ny, xScale, yScale, width, height) ||
      !export_pixel_count_fits(width, height))
    return false;
  export_pgm_header(os, "P5", width, height);
  // A picture without rows needs no line, however wide it is declared.
  std::vector<unsigned char> line(height > 0 ? width : 0);
  const char* bytes = reinterpret_cast<const char*>(line.data());
  // PGM stores the top line first, so the rows run downward from the highest y. A failed stream
  // ends the loop before another row is converted.
  for (int iy = image.ny - 1; iy >= 0 && os; iy--) {
    export_fill_line(image, iy, xScale, min, max, line.data());
    for (int r = 0; r < yScale; r++)
      os.write(bytes, width);
  }
  return static_cast<bool>(os);
}

bool export_pgm_write_ascii(std::ostream& os, const ExportImage& image, int xScale, int yScale,
                            double min, double max) {
  int width, height;
  if (!export_scaled_size(image.nx, image.ny, xScale, yScale, width, height) ||
      !export_pixel_count_fits(width, height))
    return false;
  export_pgm_header(os, "P2", width, height);

  // Each level's text with its trailing blank, built once.
  std::string levelText[kPgmMaxLevel + 1];
  for (int level = 0; level <= kPgmMaxLevel; level++)
    levelText[level] = std::to_string(level) + " ";

  std::vector<unsigned char> line(height > 0 ? width : 0);
  std::string text;
  for (int iy = image.ny - 1; iy >= 0 && os; iy--) {
    export_fill_line(image, iy, xScale, min, max, line.data());
    text.clear();
    for (unsigned char level : line)
      text += levelText[level];
    text += '\n';
    // The row's text is built once and repeated: levels 0, 127 and 255 give "0 127 255 " and a
    // newline, written yScale times.
    for (int r = 0; r < yScale; r++)
      os.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  return static_cast<bool>(os);
}

bool export_file_replace(const char* fileName, const std::function<bool(std::ostream&)>& writer) {
  return file_replace_stream<std::ostream>(fileName,
                                           [&](std::ostream& os) { return writer(os); }) ==
         FILE_REPLACED;
}

bool export_image_view(const ImageArrayFile& image, ExportImage& view) {
  // The pixels are read through float pointers, so both format and size must agree. A side of zero
  // passes; view is left unset on false.
  if (image.arrayData == nullptr || image.pixelFormat != PIXEL_FLOAT32 || image.pixelSize != 4 ||
      image.nx < 0 || image.ny < 0)
    return false;
  view = ExportImage{image.arrayData, image.nx, image.ny};
  return true;
}

bool ImageArrayFile::exportPgm(const char* fileName, int xScale, int yScale, double min,
                               double max) const {
  ExportImage view;
  if (!export_image_view(*this, view))
    return false;
  // The lambda holds references to this call's locals, so it may only run before
  // export_file_replace returns.
  return export_file_replace(fileName, [&](std::ostream& os) {
    return export_pgm_write(os, view, xScale, yScale, min, max);
  });
}

bool ImageArrayFile::exportPgmAscii(const char* fileName, int xScale, int yScale, double min,
                                    double max) const {
  ExportImage view;
  if (!export_image_view(*this, view))
    return false;
  return export_file_replace(fileName, [&](std::ostream& os) {
    return export_pgm_write_ascii(os, view, xScale, yScale, min, max);
  });
}

bool ImageArrayFile::exportPng(const char* fileName, int bitDepth, int xScale, int yScale,
                               double min, double max) const {
  ExportImage view;
  if (!export_image_view(*this, view))
    return false;
  // A bit depth other than 8 or 16 is not caught until the writer runs; its false then makes the
  // whole replacement fail.
  return export_file_replace(fileName, [&](std::ostream& os) {
    return export_png_write(os, view, bitDepth, xScale, yScale, min, max);
  });
}
