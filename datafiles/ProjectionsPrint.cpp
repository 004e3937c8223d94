// The header summary, the text dump of views and the raw byte copies of a
// projection file.

#include <cstdio>
#include <ostream>
#include <vector>

#include "datafiles/Projections.h"
#include "support/ErrorReport.h"
#include "support/NetOrderStream.h"

// Uses the members alone, so it works without any view data.
std::ostream& Projections::headerPrint(std::ostream& os) const {
  os << "Number of detectors: " << nDet << "\n";
  os << "    Number of views: " << nView << "\n";
  os << "             Remark: " << remark << "\n";
  os << "           Geometry: " << geometry_id_to_name(geometry) << "\n";
  os << "       Focal Length: " << focalLength << "\n";
  os << "      Field Of View: " << fieldOfView << "\n";
  os << "             phmLen: " << phmLen << "\n";
  os << "           detStart: " << detStart << "\n";
  os << "             detInc: " << detInc << "\n";
  os << "           rotStart: " << rotStart << "\n";
  os << "             rotInc: " << rotInc << "\n";
  return os;
}

// Prints to standard output, the parameters first and then the views from startView to endView,
// both included. Bounds outside the data are pulled in, and a negative endView means the last
// view: of 10 views, 2 and -1 print views 2 to 9.
void Projections::dumpViewRange(int startView, int endView) const {
  std::printf("Projections Data\n\n");
  std::printf("Description: %s\n", remark.c_str());
  std::printf("Geometry: %s\n", geometry_id_to_name(geometry));
  std::printf("nView       = %8d           nDet = %8d\n", static_cast<int>(nView),
              static_cast<int>(nDet));
  std::printf("focalLength = %8.4f  fieldOfView = %8.4f\n", focalLength, fieldOfView);
  std::printf("rotStart    = %8.4f       rotInc = %8.4f\n", rotStart, rotInc);
  std::printf("detStart    = %8.4f       detInc = %8.4f\n", detStart, detInc);
  // Without a table the summary above is the whole dump.
  if (m_projData == nullptr)
    return;
  int first = startView;
  if (first < 0)
    first = 0;
  if (first > nView - 1)
    first = nView - 1;
  int last = endView;
  if (last < 0 || last > nView - 1)
    last = nView - 1;
  // Bounds in reverse order print no view; they are not swapped here as they are in dumpRawViews.
  for (int v = first; v <= last; v++) {
    const DetArray& view = *m_projData[v];
    std::printf("View %d: angle %f\n", v, view.viewAngle);
    for (int32_t i = 0; i < view.nDet; i++)
      std::printf("%8.4f  ", view.detValues[i]);
    std::printf("\n");
  }
}

void Projections::dumpViews() const { dumpViewRange(0, nView - 1); }

bool Projections::dumpRawHeader(const char* fileName, std::ostream& os) {
  frnetorderstream fs(fileName, std::ios::in | std::ios::binary);
  int16_t size = 0;
  int16_t signature = 0;
  fs.getInt16(size);
  fs.getInt16(signature);
  // Back to the start, because the copy includes the two fields just read.
  fs.seekg(0);
  if (fs.fail() || static_cast<uint16_t>(signature) != SIGNATURE)
    error_report(ERR_FATAL, "Illegal signature in projection file %s", fileName);
  // The size was read as a signed number; the cast recovers sizes above 32767, such as 40000 from
  // -25536.
  const int headerBytes = static_cast<uint16_t>(size);
  std::vector<char> header(headerBytes);
  fs.read(header.data(), headerBytes);
  if (fs.fail())
    error_report(ERR_FATAL, "Error reading header");
  os.write(header.data(), headerBytes);
  if (os.fail())
    error_report(ERR_FATAL, "Error writing header");
  fs.close();
  return true;
}

// Copies whole records byte for byte, angle and count included, without converting them. The
// header is not copied; only its size, signature and counts are used to find the records.
bool Projections::dumpRawViews(const char* fileName, std::ostream& os, int startView,
                               int endView) {
  frnetorderstream fs(fileName, std::ios::in | std::ios::binary);
  int16_t size = 0;
  int16_t signature = 0;
  int32_t fileNView = 0;
  int32_t fileNDet = 0;
  fs.getInt16(size);
  fs.getInt16(signature);
  fs.getInt32(fileNView);
  fs.getInt32(fileNDet);
  if (fs.fail() || static_cast<uint16_t>(signature) != SIGNATURE)
    error_report(ERR_FATAL, "Illegal signature in projection file %s", fileName);
  // No views means nothing to copy, which is a success. It also keeps the limits below from
  // becoming negative.
  if (fileNView <= 0)
    return true;

  int first = startView;
  if (first < 0)
    first = 0;
  if (first > fileNView - 1)
    first = fileNView - 1;
  int last = endView;
  if (last < 0 || last > fileNView - 1)
    last = fileNView - 1;
  // Reversed bounds name the same range: 7 and 3 copy views 3 to 7 in rising order.
  if (last < first) {
    const int swap = first;
    first = last;
    last = swap;
  }

  // The record buffer is sized from the file: a count that no record in the
  // file can match is a read error, found before anything is allocated.
  const int64_t recordSize = static_cast<int64_t>(fileNDet) * 4 + 12;
  // Seeking to the end gives the file length, the upper limit for the size of a single record.
  fs.seekg(0, std::ios::end);
  const std::streamoff length = static_cast<std::streamoff>(fs.tellg());
  if (fileNDet < 0 || fs.fail() || recordSize > length)
    error_report(ERR_FATAL, "Error reading projection file");

  std::vector<char> record(static_cast<size_t>(recordSize));
  const int64_t headerBytes = static_cast<uint16_t>(size);
  for (int v = first; v <= last; v++) {
    // Same layout as recordOffset: with a 104-byte header and 28-byte records, view 2 starts at
    // 160.
    fs.seekg(headerBytes + static_cast<int64_t>(v) * recordSize);
    fs.read(record.data(), recordSize);
    if (fs.fail())
      break;
    os.write(record.data(), recordSize);
    if (os.fail())
      break;
  }
  // Either break leaves its stream's fail flag set, so these tests tell a read error from a write
  // error after the loop.
  if (fs.fail())
    error_report(ERR_FATAL, "Error reading projection file");
  if (os.fail())
    error_report(ERR_FATAL, "Error writing projection file");
  fs.close();
  return fs.good() && os.good();
}
