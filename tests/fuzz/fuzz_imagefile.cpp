// Fuzz target: the image file reader, then what picconvert does with an
// image it has read: labels, statistics, the automatic windows and the four
// exports (written to memory).

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>

#include "FuzzInput.h"
#include "datafiles/ImageArrayFile.h"
#include "export/ImageExport.h"
#include "export/PngWriter.h"

namespace {

// Pictures larger than this are not exported, so that one input stays fast.
const long long kMaxExportPixels = 1 << 18;

void export_all(const ExportImage& view, int scale, double lower, double upper) {
  std::ostringstream pgm, pgmAscii, png8, png16;
  export_pgm_write(pgm, view, scale, scale, lower, upper);
  export_pgm_write_ascii(pgmAscii, view, scale, scale, lower, upper);
  export_png_write(png8, view, 8, scale, scale, lower, upper);
  export_png_write(png16, view, 16, scale, scale, lower, upper);
}

void run(const uint8_t* data, size_t size) {
  ImageArrayFile image;
  image.pixelFormat = PIXEL_FLOAT32;
  image.pixelSize = 4;
  image.dataType = DATA_TYPE_REAL;
  if (!image.fileRead(fuzz_input_file(data, size)))
    return;

  std::ostringstream labels;
  image.printLabels(labels);

  ExportImage view;
  if (!export_image_view(image, view))
    return;
  double min = 0, max = 0, mean = 0, mode = 0, median = 0, stddev = 0;
  image.statistics(min, max, mean, mode, median, stddev);

  // picconvert refuses an image without pixels before it exports.
  const int scale = 1 + static_cast<int>(fuzz_tail_byte(data, size, 0) % 3);
  int width = 0, height = 0;
  if (image.nx < 1 || image.ny < 1 ||
      !export_scaled_size(image.nx, image.ny, scale, scale, width, height) ||
      static_cast<long long>(width) * height > kMaxExportPixels)
    return;
  // The full window, and one standard deviation about the median.
  export_all(view, scale, min, max);
  export_all(view, scale, median - stddev, median + stddev);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_begin_input();
  try {
    run(data, size);
  } catch (const std::runtime_error&) {
    // A fatal report: the program prints it and exits 1.
  }
  return 0;
}
