#include "datafiles/ImageArrayFile.h"

ImageArrayFile::ImageArrayFile(int nx, int ny, int pixelSize, int pixelFormat, int dataType)
    : ImageArrayFile() {
  setArraySize(nx, ny, pixelSize, pixelFormat, dataType);
}

ImageArrayFile::ImageArrayFile(int nx, int ny, int dataType)
    : ImageArrayFile(nx, ny, 4, PIXEL_FLOAT32, dataType) {}

ImageArrayFile::ImageArrayFile()
    : filename(), arraySize(0), labels(), numLabels(0), m_realColumns(0), m_imaginaryColumns(0) {
  headerReset();
}

ImageArrayFile::~ImageArrayFile() { releaseArrays(); }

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

void ImageArrayFile::arrayDataAllocate() {}
void ImageArrayFile::allocArray(float**&) {}
void ImageArrayFile::freeArray(float**&) {}
void ImageArrayFile::releaseArrays() {}
void ImageArrayFile::arrayDataClear() {}
void ImageArrayFile::setPixelSpacing(double, double) {}
void ImageArrayFile::setPixelExtent(double, double, double, double) {}
void ImageArrayFile::labelAppend(int type, const std::string& text, double calcTime) {
  labels.emplace_back(type, text, calcTime);
}
void ImageArrayFile::labelAppend(const ImageLabel& label) { labels.push_back(label); }
void ImageArrayFile::printLabels(std::ostream&) {}
bool ImageArrayFile::fileCreate(const char*) { return false; }
bool ImageArrayFile::fileRead(const char*) { return false; }
bool ImageArrayFile::headerWrite(frnetorderstream&) { return false; }
bool ImageArrayFile::arrayDataWrite(frnetorderstream&) { return false; }
bool ImageArrayFile::labelsWrite(frnetorderstream&) { return false; }
bool ImageArrayFile::headerRead(frnetorderstream&) { return false; }
bool ImageArrayFile::arrayDataRead(frnetorderstream&) { return false; }
bool ImageArrayFile::labelsRead(frnetorderstream&) { return false; }
int64_t ImageArrayFile::labelOffset() const { return 0; }
