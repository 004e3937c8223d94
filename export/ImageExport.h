#ifndef EXPORT_IMAGEEXPORT_H
#define EXPORT_IMAGEEXPORT_H

#include <functional>
#include <iosfwd>

class ImageArrayFile;

// A float image as the exporters read it: nx columns of ny pixels each,
// row 0 being the lowest y.
struct ExportImage {
  const float* const* columns;
  int nx;
  int ny;
};

// The grey level of pixel value p in the window [min, max] for the largest
// level maxLevel (255 or 65535): values at or above max give maxLevel, values
// at or below min (and results that are not numbers) give 0, and the rest
// are truncated toward zero, so half way up the window gives 127 of 255.
inline int export_window_level(double p, double min, double max, int maxLevel) {
  double v = (p - min) / (max - min);
  if (v >= 1)
    v = 1;
  else if (!(v > 0))
    v = 0;
  return static_cast<int>(v * maxLevel);
}

// The float pixel array of an image as the exporters read it; false when the
// image has no array or its pixels are not 32-bit floats.
bool export_image_view(const ImageArrayFile& image, ExportImage& view);

// The picture size for replication factors xScale and yScale; false when a
// factor is below 1 or a side does not fit an int.
bool export_scaled_size(int nx, int ny, int xScale, int yScale, int& width, int& height);

// The most pixels a picture of the exporters holds in all: 2^31.
const long long EXPORT_MAX_PIXELS = 1LL << 31;

// True when a picture of width by height pixels stays within
// EXPORT_MAX_PIXELS.
bool export_pixel_count_fits(int width, int height);

// Binary PGM ("P5") and ASCII PGM ("P2") of the image windowed to [min, max],
// each pixel repeated xScale times across and yScale times down, image row
// ny - 1 at the top. False when the size is refused (a factor below 1, a side
// beyond an int, more than EXPORT_MAX_PIXELS) or the stream fails.
bool export_pgm_write(std::ostream& os, const ExportImage& image, int xScale, int yScale,
                      double min, double max);
bool export_pgm_write_ascii(std::ostream& os, const ExportImage& image, int xScale, int yScale,
                            double min, double max);

// Writes a file through writer as file_replace (support/FileReplace.h) puts
// it on disk: whole under fileName or not at all, an older file kept on any
// failure. True when the writer succeeded and the file is in place.
bool export_file_replace(const char* fileName, const std::function<bool(std::ostream&)>& writer);

#endif
