#ifndef TESTS_COMMON_PNGREADBACK_H
#define TESTS_COMMON_PNGREADBACK_H

#include <string>
#include <vector>

namespace testutil {

// A PNG decoded by libpng: its header values and its rows exactly as stored
// (16-bit samples high byte first), top row first.
struct PngPicture {
  bool ok = false;  // false when libpng refused the data
  unsigned width = 0, height = 0;
  int bitDepth = 0, colorType = -1, interlace = -1;
  std::vector<std::vector<unsigned char>> rows;

  // All samples, top row first, left to right.
  std::vector<int> samples() const;
};

// Decodes PNG bytes held in memory; libpng's own messages go to stderr.
PngPicture png_read_back(const std::string& bytes);

}  // namespace testutil

#endif
