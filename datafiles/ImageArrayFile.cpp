/*
 * Owns the pixel memory of an image: one table of separately allocated columns for the real part
 * and, for complex images, a second for the imaginary part. Allocation takes its shape from the
 * header fields nx, ny, pixelSize and dataType, so these must be set first. Each table's shape is
 * also recorded privately, because the header fields are public and can change while a table
 * lives. Releasing and clearing follow the recorded shape, and arraysMatchHeader tells whether the
 * two still agree.
 */
#include "datafiles/ImageArrayFile.h"

#include <cstdint>
#include <cstring>
#include <ostream>

// Delegates to the default constructor so that both table pointers are null before setArraySize
// releases whatever they hold.
ImageArrayFile::ImageArrayFile(int nx, int ny, int pixelSize, int pixelFormat, int dataType)
    : ImageArrayFile() {
  setArraySize(nx, ny, pixelSize, pixelFormat, dataType);
}

ImageArrayFile::ImageArrayFile(int nx, int ny, int dataType)
    : ImageArrayFile(nx, ny, 4, PIXEL_FLOAT32, dataType) {}

ImageArrayFile::ImageArrayFile()
    : filename(),
      arraySize(0),
      labels(),
      numLabels(0),
      m_realColumns(0),
      m_realColumnBytes(0),
      m_imaginaryColumns(0),
      m_imaginaryColumnBytes(0) {
  headerReset();
}

ImageArrayFile::~ImageArrayFile() { releaseArrays(); }

bool ImageArrayFile::arraySizeFits(int64_t nx, int64_t ny, int pixelSize) {
  if (nx < 1 || ny < 1 || pixelSize < 1)
    return true;
  // Divided rather than multiplied, so that no product can overflow.
  return nx <= INT32_MAX / pixelSize / ny;
}

// Drops the table pointers without freeing them, so tables must be released before a call. The
// constructor depends on this, as its pointers are still uninitialised here.
void ImageArrayFile::headerReset() {
  m_headersize = 0;
  pixelSize = 0;
  pixelFormat = 0;
  spacingKnown = 0;
  xInc = 0;
  yInc = 0;
  boundsKnown = 0;
  xMin = 0;
  xMax = 0;
  yMin = 0;
  yMax = 0;
  reserved0 = 0;
  reserved1 = 1.0;
  nx = 0;
  ny = 0;
  dataType = 0;
  arrayData = nullptr;
  imaginaryData = nullptr;
}

// Pixel size and data type are stored first because the allocation reads them for the column
// length and for whether an imaginary table is needed.
void ImageArrayFile::setArraySize(int nx, int ny, int pixelSize, int pixelFormat, int dataType) {
  this->pixelSize = static_cast<uint16_t>(pixelSize);
  this->pixelFormat = static_cast<uint16_t>(pixelFormat);
  this->dataType = static_cast<uint16_t>(dataType);
  setArraySize(nx, ny);
}

void ImageArrayFile::setArraySize(int nx, int ny) {
  releaseArrays();
  this->nx = nx;
  this->ny = ny;
  arrayDataAllocate();
}

void ImageArrayFile::arrayDataAllocate() {
  releaseArrays();
  allocArray(arrayData);
  if (dataType == DATA_TYPE_COMPLEX)
    allocArray(imaginaryData);
}

void ImageArrayFile::allocEmptyArrays() {
  releaseArrays();
  arraySize = 0;
  arrayData = new float*[0];
  if (dataType == DATA_TYPE_COMPLEX)
    imaginaryData = new float*[0];
}

int64_t ImageArrayFile::columnBytes() const {
  return ny > 0 ? static_cast<int64_t>(ny) * pixelSize : 0;
}

void ImageArrayFile::allocArray(float**& table) {
  const int32_t columns = nx > 0 ? nx : 0;
  const int64_t bytes = columnBytes();
  // The product is narrowed to 32 bits, so callers need sizes that pass arraySizeFits.
  arraySize = static_cast<int32_t>(columns * bytes);
  // Columns are float arrays, rounded up for pixel sizes that are not a
  // multiple of 4.
  const int64_t floats = (bytes + 3) / 4;
  table = new float*[columns];
  for (int32_t ix = 0; ix < columns; ix++)
    table[ix] = new float[floats];
  // The member is recognised by the address of the reference. A pointer other than the two members
  // gets no recorded shape, and freeArray then falls back on nx.
  if (&table == &arrayData) {
    m_realColumns = columns;
    m_realColumnBytes = bytes;
  } else if (&table == &imaginaryData) {
    m_imaginaryColumns = columns;
    m_imaginaryColumnBytes = bytes;
  }
}

void ImageArrayFile::freeArray(float**& table) {
  if (table == nullptr)
    return;
  int32_t columns = nx > 0 ? nx : 0;
  if (&table == &arrayData) {
    // The recorded count matters when a file is read into an image in use: with 512 columns held
    // and 256 in the new header, nx is already 256 here, yet all 512 must be freed.
    columns = m_realColumns;
    m_realColumns = 0;
    m_realColumnBytes = 0;
  } else if (&table == &imaginaryData) {
    columns = m_imaginaryColumns;
    m_imaginaryColumns = 0;
    m_imaginaryColumnBytes = 0;
  }
  for (int32_t ix = 0; ix < columns; ix++)
    delete[] table[ix];
  delete[] table;
  table = nullptr;
}

void ImageArrayFile::releaseArrays() {
  if (arrayData != nullptr)
    freeArray(arrayData);
  if (imaginaryData != nullptr)
    freeArray(imaginaryData);
}

void ImageArrayFile::arrayDataClear() {
  if (arrayData != nullptr)
    for (int32_t ix = 0; ix < m_realColumns; ix++)
      std::memset(arrayData[ix], 0, m_realColumnBytes);
  if (imaginaryData != nullptr)
    for (int32_t ix = 0; ix < m_imaginaryColumns; ix++)
      std::memset(imaginaryData[ix], 0, m_imaginaryColumnBytes);
}

bool ImageArrayFile::tableMatchesHeader(const float* const* table, int32_t tableColumns,
                                        int64_t tableColumnBytes) const {
  if (table == nullptr)
    return false;
  const int32_t columns = nx > 0 ? nx : 0;
  const int64_t bytes = columnBytes();
  // Columns and column length are compared separately, since 256 by 1024 and 512 by 512 pixels
  // have the same total size but different tables.
  if (tableColumns == columns && tableColumnBytes == bytes)
    return true;
  // An image without pixels may hold a table without columns.
  return tableColumns == 0 && (columns == 0 || bytes == 0);
}

bool ImageArrayFile::arraysMatchHeader() const {
  if (!tableMatchesHeader(arrayData, m_realColumns, m_realColumnBytes))
    return false;
  // A dataType switched to complex after a real allocation fails here, because imaginaryData is
  // still null.
  if (dataType == DATA_TYPE_COMPLEX &&
      !tableMatchesHeader(imaginaryData, m_imaginaryColumns, m_imaginaryColumnBytes))
    return false;
  return true;
}

void ImageArrayFile::setPixelSpacing(double xInc, double yInc) {
  this->xInc = xInc;
  this->yInc = yInc;
  spacingKnown = 1;
}

void ImageArrayFile::setPixelExtent(double xMin, double xMax, double yMin, double yMax) {
  this->xMin = xMin;
  this->xMax = xMax;
  this->yMin = yMin;
  this->yMax = yMax;
  boundsKnown = 1;
}

void ImageArrayFile::labelAppend(int type, const std::string& text, double calcTime) {
  labelAppend(ImageLabel(type, text, calcTime));
}

void ImageArrayFile::labelAppend(const ImageLabel& label) { labels.push_back(label); }

void ImageArrayFile::printLabels(std::ostream& os) {
  for (ImageLabel& label : labels) {
    label.print(os);
    os << std::endl;
  }
}
