// The image file: an 88-byte header, the pixel columns as raw bytes, then
// the label records; every number little-endian through frnetorderstream.

#include <algorithm>
#include <string>

#include "datafiles/ImageArrayFile.h"
#include "support/ErrorReport.h"
#include "support/FileReplace.h"
#include "support/NetOrderStream.h"

namespace {

// Longest label text a 16-bit length field can describe, and the most
// labels the 16-bit count can.
const size_t kMaxLabelText = 65535;
const size_t kMaxLabels = 65535;

// The stream reads signed 16-bit numbers; the cast restores the upper half of the range, so a
// stored 65535 arrives as -1 and is returned as 65535.
uint16_t get_u16(frnetorderstream& fs) {
  int16_t n = 0;
  fs.getInt16(n);
  return static_cast<uint16_t>(n);
}

// Keeps the low 16 bits: 40000 is passed on as -25536, which has the same bit pattern and which
// get_u16 turns back into 40000.
void put_u16(frnetorderstream& fs, int n) { fs.putInt16(static_cast<int16_t>(n)); }

}  // namespace

// Uses m_headersize, so headerWrite or headerRead must have run before. A real 512 by 512 float
// image has its labels at 88 + 512 * 2048 = 1048664, a complex one at 88 + 2 * 1048576 = 2097240.
int64_t ImageArrayFile::labelOffset() const {
  const int64_t columns = nx > 0 ? nx : 0;
  const int64_t blocks = dataType == DATA_TYPE_COMPLEX ? 2 : 1;
  return m_headersize + blocks * columns * columnBytes();
}

bool ImageArrayFile::fileCreate(const char* fileName) {
  filename = fileName;
  const FileReplaceResult result =
      file_replace_stream<frnetorderstream>(fileName, [this](frnetorderstream& fs) {
        // The order is required: headerWrite sets m_headersize, from which the other two compute
        // where they write. The first step to return false skips the rest and makes the whole
        // write count as failed.
        return headerWrite(fs) && arrayDataWrite(fs) && labelsWrite(fs);
      });
  if (result == FILE_NOT_OPENED)
    error_report(ERR_WARNING, "Error opening file %s for writing [fileCreate]%s", fileName,
                 file_replace_reason());
  else if (result == FILE_NOT_WRITTEN)
    error_report(ERR_WARNING, "Error writing file %s [fileCreate]%s", fileName,
                 file_replace_reason());
  // An image without pixels is refused without a message.
  return result == FILE_REPLACED;
}

bool ImageArrayFile::headerWrite(frnetorderstream& fs) {
  if (fs.fail()) {
    error_report(ERR_WARNING, "Tried to write header with ! fs");
    return false;
  }
  // Must use the same limit as labelsWrite, because labelsRead expects exactly this many records.
  numLabels = static_cast<uint16_t>(std::min(labels.size(), kMaxLabels));
  fs.seekp(0);
  // Only holds the place; the true size is known once the last field is out, and is written over
  // this one below. The fields must keep the order and widths in which headerRead takes them.
  put_u16(fs, m_headersize);
  put_u16(fs, SIGNATURE);
  put_u16(fs, pixelFormat);
  put_u16(fs, pixelSize);
  put_u16(fs, numLabels);
  fs.putInt32(nx);
  fs.putInt32(ny);
  put_u16(fs, dataType);
  put_u16(fs, spacingKnown);
  fs.putFloat64(xInc);
  fs.putFloat64(yInc);
  put_u16(fs, boundsKnown);
  fs.putFloat64(xMin);
  fs.putFloat64(xMax);
  fs.putFloat64(yMin);
  fs.putFloat64(yMax);
  fs.putFloat64(reserved0);
  fs.putFloat64(reserved1);
  // The position after the last field is the header size: 9 fields of 2 bytes, 2 of 4 and 8 of 8
  // make 18 + 8 + 64 - 2 = 88 with the size field itself counted among the 2-byte ones.
  m_headersize = static_cast<uint16_t>(static_cast<std::streamoff>(fs.tellp()));
  fs.seekp(0);
  put_u16(fs, m_headersize);
  return fs.good();
}

bool ImageArrayFile::arrayDataWrite(frnetorderstream& fs) {
  if (fs.fail()) {
    error_report(ERR_WARNING, "Tried to arrayDataWrite with !fs");
    return false;
  }
  // The loops below combine the recorded column count with a column length taken from the current
  // header, so a mismatch would read beyond the allocated columns.
  if (arrayData == nullptr || !arraysMatchHeader())
    return false;
  fs.seekp(m_headersize);
  const std::streamsize bytes = static_cast<std::streamsize>(columnBytes());
  for (int32_t ix = 0; ix < m_realColumns; ix++)
    fs.write(reinterpret_cast<const char*>(arrayData[ix]), bytes);
  if (dataType == DATA_TYPE_COMPLEX)
    for (int32_t ix = 0; ix < m_imaginaryColumns; ix++)
      fs.write(reinterpret_cast<const char*>(imaginaryData[ix]), bytes);
  return fs.good();
}

bool ImageArrayFile::labelsWrite(frnetorderstream& fs) {
  fs.seekp(labelOffset());
  // The count field holds at most kMaxLabels: the oldest labels are kept, so
  // that the header's count and the records written agree.
  if (labels.size() > kMaxLabels)
    error_report(ERR_WARNING,
                 "Only the first %d of %lu labels are written to file %s [labelsWrite]",
                 static_cast<int>(kMaxLabels), static_cast<unsigned long>(labels.size()),
                 filename.c_str());
  const size_t count = std::min(labels.size(), kMaxLabels);
  // Each record is 24 fixed bytes (seven 16-bit fields, an 8-byte time, a 16-bit length) followed
  // by the text without a terminator, so a 10-byte text makes a record of 34 bytes. Records have
  // no index: labelsRead finds each one only by reading those before it, in this same field order.
  for (size_t i = 0; i < count; i++) {
    const ImageLabel& label = labels[i];
    int year, month, day, hour, minute, second;
    label.getDateTime(year, month, day, hour, minute, second);
    put_u16(fs, label.labelType);
    put_u16(fs, year);
    put_u16(fs, month);
    put_u16(fs, day);
    put_u16(fs, hour);
    put_u16(fs, minute);
    put_u16(fs, second);
    fs.putFloat64(label.calcTime);
    // A longer text is cut so that its length fits the 16-bit field.
    const size_t length = std::min(label.labelText.size(), kMaxLabelText);
    if (length < label.labelText.size())
      error_report(ERR_WARNING, "Label %lu of %lu bytes is cut to %d bytes [labelsWrite]",
                   static_cast<unsigned long>(i + 1),
                   static_cast<unsigned long>(label.labelText.size()),
                   static_cast<int>(kMaxLabelText));
    put_u16(fs, static_cast<int>(length));
    fs.write(label.labelText.data(), static_cast<std::streamsize>(length));
  }
  return fs.good();
}

// Header, pixels and labels are read in that order, since the header decides the allocation and
// both offsets. The first failure ends the read, and header fields already taken from the file
// stay set.
bool ImageArrayFile::fileRead(const char* fileName) {
  filename = fileName;
  frnetorderstream fs(fileName, std::ios::in | std::ios::binary);
  if (fs.fail()) {
    error_report(ERR_WARNING, "Unable to open file %s [fileRead]", fileName);
    return false;
  }
  if (!headerRead(fs))
    return false;
  // With ny = 0 the length check in headerRead passes for any nx from 0 up, so a normal allocation
  // could make up to 2147483647 empty columns for a file that holds only a header.
  if (ny == 0)
    allocEmptyArrays();
  else
    arrayDataAllocate();
  if (!arrayDataRead(fs))
    return false;
  return labelsRead(fs);
}

bool ImageArrayFile::headerRead(frnetorderstream& fs) {
  if (fs.fail()) {
    error_report(ERR_WARNING, "Tried to read header with file closed [headerRead]");
    return false;
  }
  fs.seekg(0);
  m_headersize = get_u16(fs);
  const uint16_t signature = get_u16(fs);
  pixelFormat = get_u16(fs);
  pixelSize = get_u16(fs);
  numLabels = get_u16(fs);
  int32_t n = 0;
  fs.getInt32(n);
  nx = n;
  n = 0;
  fs.getInt32(n);
  ny = n;
  dataType = get_u16(fs);
  spacingKnown = get_u16(fs);
  fs.getFloat64(xInc);
  fs.getFloat64(yInc);
  boundsKnown = get_u16(fs);
  fs.getFloat64(xMin);
  fs.getFloat64(xMax);
  fs.getFloat64(yMin);
  fs.getFloat64(yMax);
  fs.getFloat64(reserved0);
  fs.getFloat64(reserved1);

  // A failed read gives -1, which no unsigned 16-bit size can equal, so a file cut off inside the
  // header is refused by the same comparison as one whose size field is wrong.
  const std::streamoff position = fs.fail() ? -1 : static_cast<std::streamoff>(fs.tellg());
  if (position != m_headersize) {
    error_report(ERR_WARNING, "Read m_headersize %d != file m_headersize %d",
                 static_cast<int>(position), static_cast<int>(m_headersize));
    return false;
  }
  if (signature != SIGNATURE) {
    error_report(ERR_WARNING, "File signature %d != true signature %d",
                 static_cast<int>(signature), SIGNATURE);
    return false;
  }
  // Every consumer computes with 4-byte float pixels, and the counts decide
  // allocations and offsets: refuse what this format never holds.
  if (nx < 0 || ny < 0) {
    error_report(ERR_WARNING, "Invalid image size nx=%d ny=%d [headerRead]",
                 static_cast<int>(nx), static_cast<int>(ny));
    return false;
  }
  if (pixelFormat != PIXEL_FLOAT32 || pixelSize != 4) {
    error_report(ERR_WARNING, "Unsupported pixel format %d with pixel size %d [headerRead]",
                 static_cast<int>(pixelFormat), static_cast<int>(pixelSize));
    return false;
  }
  if (dataType != DATA_TYPE_REAL && dataType != DATA_TYPE_COMPLEX) {
    error_report(ERR_WARNING, "Invalid data type %d [headerRead]", static_cast<int>(dataType));
    return false;
  }
  // Measures the file by seeking to its end, then returns to the first byte after the header.
  fs.seekg(0, std::ios::end);
  const std::streamoff fileLength = static_cast<std::streamoff>(fs.tellg());
  fs.seekg(position);
  const int64_t pixels = static_cast<int64_t>(nx) * ny;
  const int64_t bytesPerPixel = int64_t{pixelSize} * (dataType == DATA_TYPE_COMPLEX ? 2 : 1);
  // The remaining bytes are divided rather than the pixels multiplied: nx * ny fits 64 bits, but
  // times 4 or 8 it might not. A complex 512 by 512 image needs 262144 pixels of 8 bytes, so at
  // least 2097152 bytes must follow the header. More is accepted, as labels come after the pixels.
  if (fs.fail() || fileLength < position || pixels > (fileLength - position) / bytesPerPixel) {
    error_report(ERR_WARNING,
                 "Pixel data of %d by %d image runs past the end of file %s [headerRead]",
                 static_cast<int>(nx), static_cast<int>(ny), filename.c_str());
    return false;
  }
  return fs.good();
}

bool ImageArrayFile::arrayDataRead(frnetorderstream& fs) {
  if (fs.fail()) {
    error_report(ERR_WARNING, "Tried to arrayDataRead with ! fs");
    return false;
  }
  // Reading fills existing tables only, so they must have been allocated for the current header;
  // otherwise a column could receive more bytes than it holds.
  if (arrayData == nullptr || !arraysMatchHeader())
    return false;
  fs.seekg(m_headersize);
  const std::streamsize bytes = static_cast<std::streamsize>(columnBytes());
  // Stops at the first failed column; the test after both loops then reports the short file once.
  for (int32_t ix = 0; ix < m_realColumns && fs.good(); ix++)
    fs.read(reinterpret_cast<char*>(arrayData[ix]), bytes);
  if (dataType == DATA_TYPE_COMPLEX)
    for (int32_t ix = 0; ix < m_imaginaryColumns && fs.good(); ix++)
      fs.read(reinterpret_cast<char*>(imaginaryData[ix]), bytes);
  if (fs.fail()) {
    error_report(ERR_WARNING, "Pixel data of file %s is incomplete [arrayDataRead]",
                 filename.c_str());
    return false;
  }
  return true;
}

bool ImageArrayFile::labelsRead(frnetorderstream& fs) {
  fs.seekg(labelOffset());
  if (fs.fail())
    return false;
  for (int i = 0; i < numLabels; i++) {
    const uint16_t type = get_u16(fs);
    const int year = get_u16(fs);
    const int month = get_u16(fs);
    const int day = get_u16(fs);
    const int hour = get_u16(fs);
    const int minute = get_u16(fs);
    const int second = get_u16(fs);
    double calcTime = 0;
    fs.getFloat64(calcTime);
    const uint16_t length = get_u16(fs);
    // The 16-bit length limits this allocation to 65535 bytes, whatever the file contains.
    std::string text(length, '\0');
    if (fs.good() && length > 0)
      fs.read(&text[0], length);
    // One test covers the whole record, because a failed stream stays failed through the later
    // reads. Labels completed before the broken one remain in labels although the result is false.
    if (fs.fail()) {
      error_report(ERR_WARNING, "Label %d of %d of file %s is incomplete [labelsRead]", i + 1,
                   static_cast<int>(numLabels), filename.c_str());
      return false;
    }
    ImageLabel label(type, text, calcTime);
    label.setDateTime(year, month, day, hour, minute, second);
    labels.push_back(label);
  }
  return true;
}
