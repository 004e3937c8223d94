#ifndef DATAFILES_IMAGEARRAYFILE_H
#define DATAFILES_IMAGEARRAYFILE_H

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "datafiles/ImageLabel.h"

class frnetorderstream;

// Pixel format codes and data types of image files.
enum {
  PIXEL_FLOAT32 = 7,
};

enum {
  DATA_TYPE_REAL = 1,
  DATA_TYPE_COMPLEX = 2,
};

// A two-dimensional image of nx columns by ny rows with its file header
// values and its labels. Each pixel table holds nx owned columns; column ix
// holds the ny pixels of rows 0 (lowest y) to ny - 1. With the float format
// every column is an array of ny floats, used directly by all pixel code.
class ImageArrayFile {
 public:
  static constexpr uint16_t PIXEL_FLOAT32 = ::PIXEL_FLOAT32;
  static constexpr uint16_t DATA_TYPE_REAL = ::DATA_TYPE_REAL;
  static constexpr uint16_t DATA_TYPE_COMPLEX = ::DATA_TYPE_COMPLEX;
  // Size of the file header written by this format.
  static constexpr int HEADER_SIZE = 88;
  static constexpr int SIGNATURE = 0x4946;

  ImageArrayFile(int nx, int ny, int pixelSize, int pixelFormat, int dataType);
  // Float pixels (size 4, format 7).
  ImageArrayFile(int nx, int ny, int dataType = DATA_TYPE_REAL);
  // No arrays; filled by fileRead.
  ImageArrayFile();
  ~ImageArrayFile();
  ImageArrayFile(const ImageArrayFile&) = delete;
  ImageArrayFile& operator=(const ImageArrayFile&) = delete;

  // True when nx by ny pixels of pixelSize bytes fit arraySize, the 32-bit
  // byte count of one pixel array; sizes below 1 fit trivially.
  static bool arraySizeFits(int64_t nx, int64_t ny, int pixelSize = 4);

  void headerReset();
  void setArraySize(int nx, int ny, int pixelSize, int pixelFormat, int dataType);
  void setArraySize(int nx, int ny);
  void arrayDataAllocate();
  // Allocates a table of nx columns of ny pixels into table (arrayData or
  // imaginaryData) and sets arraySize.
  void allocArray(float**& table);
  // Releases table (arrayData or imaginaryData) with the column count it
  // was allocated with.
  void freeArray(float**& table);
  void releaseArrays();
  void arrayDataClear();

  void setPixelSpacing(double xInc, double yInc);
  void setPixelExtent(double xMin, double xMax, double yMin, double yMax);

  void labelAppend(int type, const std::string& text, double calcTime);
  void labelAppend(const ImageLabel& label);
  void printLabels(std::ostream& os);

  // The image file: an 88-byte little-endian header, the pixel columns, then
  // the label records (at most 65535, the oldest). Both return true only for
  // a file written or read whole; fileCreate replaces an older file only
  // once the new one is complete (file_replace).
  bool fileCreate(const char* fileName);
  bool fileCreate(const std::string& fileName) { return fileCreate(fileName.c_str()); }
  bool fileRead(const char* fileName);
  bool fileRead(const std::string& fileName) { return fileRead(fileName.c_str()); }

  bool headerWrite(frnetorderstream& fs);
  bool arrayDataWrite(frnetorderstream& fs);
  bool labelsWrite(frnetorderstream& fs);
  bool headerRead(frnetorderstream& fs);
  bool arrayDataRead(frnetorderstream& fs);
  bool labelsRead(frnetorderstream& fs);

  // The minimum, maximum, mean, mode, median and population standard
  // deviation of the finite pixels of the real array (NaN and infinities left
  // out), read column by column (defined with the exporters). An image
  // without finite pixels, or without a float array, gives 0 for all six;
  // the result is false then.
  bool statistics(double& min, double& max, double& mean, double& mode, double& median,
                  double& stddev) const;

  // Binary PGM, ASCII PGM and 8- or 16-bit greyscale PNG of the real pixel
  // array windowed to [min, max], each pixel repeated xScale times across and
  // yScale times down, row ny - 1 at the top (defined with the exporters).
  // Each is true when the file was written whole; a failure leaves nothing
  // half-written under the name. They print no message of their own.
  bool exportPgm(const char* fileName, int xScale, int yScale, double min, double max) const;
  bool exportPgmAscii(const char* fileName, int xScale, int yScale, double min,
                      double max) const;
  bool exportPng(const char* fileName, int bitDepth, int xScale, int yScale, double min,
                 double max) const;

  // Fills arrayData with a filter's response at each pixel's distance from
  // the centre pixel (defined with the filter-response image code).
  void fillFilterResponse(const char* domainName, double bandwidth, const char* filterName,
                          double filterParam, double inputScale, double outputScale);
  // Draws nothing in this system and returns 0.
  int display(int scale, float minimum, float maximum) const;

  uint16_t m_headersize;
  std::string filename;
  uint16_t pixelSize;
  uint16_t pixelFormat;
  uint16_t spacingKnown;
  double xInc;
  double yInc;
  uint16_t boundsKnown;
  double xMin;
  double xMax;
  double yMin;
  double yMax;
  double reserved0;
  double reserved1;
  int32_t nx;
  int32_t ny;
  int32_t arraySize;
  std::vector<ImageLabel> labels;
  uint16_t numLabels;
  uint16_t dataType;
  float** arrayData;
  float** imaginaryData;

 private:
  // Bytes of one column for the current ny and pixel size.
  int64_t columnBytes() const;
  // Byte offset of the first label record.
  int64_t labelOffset() const;
  // True when the tables hold the nx columns of ny pixels the header names
  // (or, for an image without pixels, no columns at all).
  bool arraysMatchHeader() const;
  bool tableMatchesHeader(const float* const* table, int32_t tableColumns,
                          int64_t tableColumnBytes) const;
  // Tables without columns, for an image read from a file that has no rows:
  // the header's column count then has nothing in the file to check it by.
  void allocEmptyArrays();
  // Shapes the two tables were allocated with, so that they are released
  // and walked correctly whatever a later header read sets nx and ny to.
  int32_t m_realColumns = 0;
  int64_t m_realColumnBytes = 0;
  int32_t m_imaginaryColumns = 0;
  int64_t m_imaginaryColumnBytes = 0;
};

#endif
