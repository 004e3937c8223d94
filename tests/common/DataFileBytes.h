#ifndef TESTS_COMMON_DATAFILEBYTES_H
#define TESTS_COMMON_DATAFILEBYTES_H

#include <cstdint>
#include <string>
#include <vector>

// Projection and image files built and taken apart byte by byte, so tests
// check the programs against the file layouts rather than against the
// library's own reader and writer.
namespace testutil {

// The contents of a projection file. Every view has its own angle and values;
// all views must have nDet values unless a test builds a damaged file.
struct ScanBytes {
  std::string remark;
  int32_t nDet = 0;
  int32_t nView = 0;
  int32_t geometry = 0;
  double calcTime = 0;
  double rotStart = 0;
  double rotInc = 0;
  double detStart = 0;
  double detInc = 0;
  double phmLen = 0;
  double focalLength = 0;
  double fieldOfView = 0;
  int date[6] = {100, 11, 31, 23, 59, 58};  // years since 1900, month from 0, ...
  std::vector<double> angles;
  std::vector<std::vector<float>> values;
};

// A scan of nView views of nDet detectors whose value j of view v is
// v * 10 + j + 0.25, at angles v * 0.5.
ScanBytes make_scan(int nView, int nDet, const std::string& remark = "test scan");

// The file bytes: a 94-byte header plus the remark, then one record per view
// (float64 angle, int32 count, float32 values), little-endian.
std::vector<unsigned char> projection_file_bytes(const ScanBytes& scan);

struct ImageLabelBytes {
  int type = 0;
  int date[6] = {0, 0, 0, 0, 0, 0};
  double calcTime = 0;
  std::string text;
};

// An image file taken apart: the 88-byte header fields, the pixels of the
// first array by column then row, and the label records.
struct ImageBytes {
  bool valid = false;  // header size 88, signature and a complete file
  int headerSize = 0;
  int signature = 0;
  int pixelFormat = 0;
  int pixelSize = 0;
  int numLabels = 0;
  int32_t nx = 0;
  int32_t ny = 0;
  int dataType = 0;
  int spacingKnown = 0;
  double xInc = 0;
  double yInc = 0;
  int boundsKnown = 0;
  double xMin = 0;
  double xMax = 0;
  double yMin = 0;
  double yMax = 0;
  std::vector<float> pixels;  // pixel (ix, iy) at ix * ny + iy
  std::vector<ImageLabelBytes> labels;
  float pixel(int ix, int iy) const { return pixels[static_cast<size_t>(ix) * ny + iy]; }
};

ImageBytes parse_image_file(const std::vector<unsigned char>& bytes);

uint16_t get_le16(const std::vector<unsigned char>& b, size_t at);
uint32_t get_le32(const std::vector<unsigned char>& b, size_t at);
float get_lef32(const std::vector<unsigned char>& b, size_t at);
double get_lef64(const std::vector<unsigned char>& b, size_t at);

}  // namespace testutil

#endif
