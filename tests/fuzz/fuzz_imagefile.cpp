// Fuzz target: the image file reader, then what picconvert does with an
// image it has read: labels, statistics, the automatic windows and the four
// exports (written to memory); and an image that was read, written again and
// read back must be the same image.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>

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

bool same_labels(const ImageArrayFile& a, const ImageArrayFile& b) {
  if (a.labels.size() != b.labels.size())
    return false;
  for (size_t i = 0; i < a.labels.size(); i++) {
    const ImageLabel& x = a.labels[i];
    const ImageLabel& y = b.labels[i];
    if (x.labelType != y.labelType || x.labelText != y.labelText ||
        std::memcmp(&x.calcTime, &y.calcTime, sizeof(double)) != 0 || x.year != y.year ||
        x.month != y.month || x.day != y.day || x.hour != y.hour || x.minute != y.minute ||
        x.second != y.second)
      return false;
  }
  return true;
}

// An image without rows may have tables without columns: there is nothing
// to compare then.
bool same_table(float* const* a, float* const* b, int nx, int ny) {
  if ((a == nullptr) != (b == nullptr))
    return false;
  for (int ix = 0; a != nullptr && ny > 0 && ix < nx; ix++)
    if (std::memcmp(a[ix], b[ix], sizeof(float) * static_cast<size_t>(ny)) != 0)
      return false;
  return true;
}

// Writes the image to a scratch file and reads it back: the pixels, the
// sizes and the labels must come back as they were.
void check_round_trip(ImageArrayFile& image) {
  const std::string& name = fuzz_output_file();
  if (!image.fileCreate(name))
    return;
  ImageArrayFile back;
  if (!back.fileRead(name))
    fuzz_fail("an image file that was written cannot be read back");
  if (back.nx != image.nx || back.ny != image.ny || back.dataType != image.dataType ||
      back.pixelFormat != image.pixelFormat || back.pixelSize != image.pixelSize)
    fuzz_fail("an image file read back has other sizes or another pixel format");
  if (!same_table(image.arrayData, back.arrayData, image.nx, image.ny) ||
      !same_table(image.imaginaryData, back.imaginaryData, image.nx, image.ny))
    fuzz_fail("an image file read back has other pixels");
  if (!same_labels(image, back))
    fuzz_fail("an image file read back has other labels");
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
  check_round_trip(image);

  ExportImage view;
  if (!export_image_view(image, view))
    return;
  double min = 0, max = 0, mean = 0, mode = 0, median = 0, stddev = 0;
  image.statistics(min, max, mean, mode, median, stddev);
  // NaN and infinite pixels are left out, so whatever the file holds the
  // statistics, and the windows taken from them, are finite numbers.
  for (double v : {min, max, mean, mode, median, stddev})
    if (!std::isfinite(v))
      fuzz_fail("an image's statistics are not finite numbers");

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
  fuzz_run_input(data, size, run);
  return 0;
}
