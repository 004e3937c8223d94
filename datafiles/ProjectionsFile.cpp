// The projection file: a 94-byte header, the remark, then one record per
// view (angle, count, values); every number little-endian through
// frnetorderstream.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "datafiles/Projections.h"
#include "support/ErrorReport.h"
#include "support/FileReplace.h"
#include "support/NetOrderStream.h"

namespace {

// Copies out the byte at the lowest address of a 16-bit 1: it is 1 on a little-endian host and 0
// on a big-endian one.
bool host_is_little_endian() {
  const uint16_t probe = 1;
  unsigned char first;
  std::memcpy(&first, &probe, 1);
  return first == 1;
}

const bool kHostLittleEndian = host_is_little_endian();

// The stream reads signed 16-bit numbers, so the cast restores the upper half of the range: a
// stored 65000 arrives as -536 and is returned as 65000.
int get_u16(frnetorderstream& fs) {
  int16_t n = 0;
  fs.getInt16(n);
  return static_cast<uint16_t>(n);
}

// Keeps the low 16 bits only, so a headerSize of -1 is stored as 65535.
void put_u16(frnetorderstream& fs, int n) { fs.putInt16(static_cast<int16_t>(n)); }

// Puts the read position back afterwards. A failed seek shows in the stream's state, which the
// caller has to test before using the length.
std::streamoff stream_length(frnetorderstream& fs) {
  const std::streampos here = fs.tellg();
  fs.seekg(0, std::ios::end);
  const std::streamoff length = static_cast<std::streamoff>(fs.tellg());
  fs.seekg(here);
  return length;
}

}  // namespace

// A record is an 8-byte angle, a 4-byte count and 4 bytes per value, hence nDet + 3 words. With a
// 104-byte header and 4 detectors, view 2 starts at 104 + 2 * 7 * 4 = 160. The 64-bit casts keep
// large products from overflowing an int.
int64_t Projections::recordOffset(int view, int nDetOfView) const {
  return static_cast<int64_t>(headerSize) +
         static_cast<int64_t>(view) * (static_cast<int64_t>(nDetOfView) + 3) * 4;
}

bool Projections::projections_create(const char* fileName) {
  filename = fileName;
  const FileReplaceResult result =
      file_replace_stream<frnetorderstream>(fileName, [this](frnetorderstream& fs) {
        // The header has to go first: headerWrite sets headerSize, from which detarrayWrite works
        // out the place of each record.
        bool ok = headerWrite(fs);
        if (ok && m_projData != nullptr)
          for (int32_t v = 0; v < nView && ok; v++)
            ok = detarrayWrite(fs, *m_projData[v], v);
        return ok;
      });
  if (result == FILE_NOT_OPENED)
    error_report(ERR_SEVERE, "Error opening file %s for output [projections_create]%s", fileName,
                 file_replace_reason());
  else if (result == FILE_NOT_WRITTEN)
    error_report(ERR_SEVERE, "Error writing file %s [projections_create]%s", fileName,
                 file_replace_reason());
  return result == FILE_REPLACED;
}

bool Projections::headerWrite(frnetorderstream& fs) {
  fs.seekp(0);
  if (fs.fail())
    return false;
  // The header size is a 16-bit field: a longer remark is cut to fit.
  const size_t remarkLength =
      std::min(remark.size(), static_cast<size_t>(65535 - FIXED_HEADER_SIZE));
  if (remarkLength < remark.size())
    error_report(ERR_WARNING, "Remark of %lu bytes is cut to %lu bytes [headerWrite]",
                 static_cast<unsigned long>(remark.size()),
                 static_cast<unsigned long>(remarkLength));
  // This value only holds the place; the true size is known after the remark is written and is put
  // here at the end.
  put_u16(fs, headerSize);
  put_u16(fs, SIGNATURE);
  fs.putInt32(nView);
  fs.putInt32(nDet);
  fs.putInt32(geometry);
  fs.putFloat64(calcTime);
  fs.putFloat64(rotStart);
  fs.putFloat64(rotInc);
  fs.putFloat64(detStart);
  fs.putFloat64(detInc);
  fs.putFloat64(phmLen);
  fs.putFloat64(focalLength);
  fs.putFloat64(fieldOfView);
  put_u16(fs, year);
  put_u16(fs, month);
  put_u16(fs, day);
  put_u16(fs, hour);
  put_u16(fs, minute);
  put_u16(fs, second);
  // The length stored is that of the cut remark, so a reader finds the first record right behind
  // it.
  put_u16(fs, static_cast<int>(remarkLength));
  fs.write(remark.data(), static_cast<std::streamsize>(remarkLength));
  // The write position after the remark is the header size: 94 fixed bytes and a 10-byte remark
  // give 104. The member keeps this value for recordOffset, or -1 if a write failed.
  headerSize = fs.fail() ? -1 : static_cast<int32_t>(static_cast<std::streamoff>(fs.tellp()));
  fs.seekp(0);
  put_u16(fs, headerSize);
  return fs.good();
}

bool Projections::detarrayWrite(frnetorderstream& fs, const DetArray& arr, int view) {
  // The offset is built from this view's own count, so the records line up only if all views have
  // the same nDet.
  fs.seekp(recordOffset(view, arr.nDet));
  if (fs.fail()) {
    error_report(ERR_SEVERE, "Error seeking detectory array [detarrayWrite]");
    return false;
  }
  fs.putFloat64(arr.viewAngle);
  fs.putInt32(arr.nDet);
  if (kHostLittleEndian) {
    // The memory image of the floats is their file image.
    if (arr.nDet > 0)
      fs.write(reinterpret_cast<const char*>(arr.detValues),
               static_cast<std::streamsize>(arr.nDet) * 4);
  } else {
    for (int32_t i = 0; i < arr.nDet; i++)
      fs.putFloat32(arr.detValues[i]);
  }
  return fs.good();
}

bool Projections::readFile(const char* fileName) {
  // Set before the header is read, because the header's error messages take the file name from
  // this member.
  filename = fileName;
  frnetorderstream fs(fileName, std::ios::in | std::ios::binary);
  if (fs.fail())
    return false;
  if (!read_projections_header(fs))
    return false;
  // The header read has already replaced nView and nDet. The old table goes first, so that
  // newProjData finds none and allocates for the new counts.
  freeProjData();
  newProjData();
  // No table means that the file names no views or no detectors, which counts as a successful
  // read.
  if (m_projData == nullptr)
    return true;
  for (int32_t v = 0; v < nView; v++) {
    if (!detarrayRead(fs, *m_projData[v], v)) {
      error_report(ERR_SEVERE, "Error reading view %d of projection file %s [readFile]",
                   static_cast<int>(v), fileName);
      // No view keeps values that were never read.
      for (int32_t later = v + 1; later < nView; later++) {
        // detarrayRead has already cleared the view that failed, so clearing starts one later; new
        // arrays hold indeterminate values until then.
        DetArray& unread = *m_projData[later];
        std::fill(unread.detValues, unread.detValues + unread.nDet, 0.0f);
        unread.viewAngle = 0;
      }
      return false;
    }
  }
  return true;
}

// Reads into locals and checks them before taking them over, so a refused header leaves the counts
// and scan parameters as they were. It does not touch m_projData; readFile reallocates that
// afterwards.
bool Projections::read_projections_header(frnetorderstream& fs) {
  fs.seekg(0);
  if (fs.fail())
    return false;
  const int storedHeaderSize = get_u16(fs);
  const int signature = get_u16(fs);
  int32_t fileNView = 0, fileNDet = 0, fileGeometry = 0;
  fs.getInt32(fileNView);
  fs.getInt32(fileNDet);
  fs.getInt32(fileGeometry);
  // The order is that of the putFloat64 calls in headerWrite, and the assignments by index below
  // depend on it.
  double values[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (double& value : values)
    fs.getFloat64(value);
  int date[6];
  for (int& field : date)
    field = get_u16(fs);
  int remarkSize = 0;
  remarkSize = get_u16(fs);
  if (fs.fail()) {
    error_report(ERR_SEVERE,
                 "Error reading header information , _remarksize=%d [projections_read_header]",
                 remarkSize);
    return false;
  }
  if (signature != SIGNATURE) {
    error_report(ERR_SEVERE, "File %s does not have a valid projection file signature",
                 filename.c_str());
    return false;
  }
  std::vector<char> remarkBytes(remarkSize);
  if (remarkSize > 0)
    fs.read(remarkBytes.data(), remarkSize);
  if (fs.fail()) {
    error_report(ERR_SEVERE, "Error reading remark, _remarksize = %d", remarkSize);
    return false;
  }
  // The text ends at the first zero byte, if there is one: a 4-byte remark "ab", zero, "c" becomes
  // "ab". The file position still counts all four bytes.
  const std::string fileRemark(
      remarkBytes.data(),
      std::find(remarkBytes.begin(), remarkBytes.end(), '\0') - remarkBytes.begin());
  const std::streamoff position = fs.fail() ? -1 : static_cast<std::streamoff>(fs.tellg());
  // Records are located by the stored size, so it must equal the position right after the remark.
  // On a mismatch the remark is still taken over, the other members are not.
  if (position != storedHeaderSize) {
    remark = fileRemark;
    error_report(ERR_WARNING,
                 "File header size read %ld != file header size stored %ld "
                 "[read_projections_header]\n_remarksize=%ld",
                 static_cast<long>(position), static_cast<long>(storedHeaderSize),
                 static_cast<long>(remarkSize));
    return false;
  }
  // The counts decide the allocation and every record offset: refuse them
  // unless the file holds every record they name.
  if (fileNView < 0 || fileNDet < 0) {
    error_report(ERR_SEVERE,
                 "Invalid view or detector count nView=%d nDet=%d in file %s "
                 "[read_projections_header]",
                 static_cast<int>(fileNView), static_cast<int>(fileNDet), filename.c_str());
    return false;
  }
  if (fileNView > 0 && fileNDet > 0) {
    const std::streamoff length = stream_length(fs);
    const int64_t recordSize = (static_cast<int64_t>(fileNDet) + 3) * 4;
    // Dividing avoids a product of count and record size that could overflow 64 bits. With 4
    // detectors a record has 28 bytes, so 84 bytes after the header hold 3 views and a count of 4
    // is refused.
    if (fs.fail() || length < position || fileNView > (length - position) / recordSize) {
      error_report(ERR_SEVERE,
                   "File %s is too short for %d views of %d detectors [read_projections_header]",
                   filename.c_str(), static_cast<int>(fileNView), static_cast<int>(fileNDet));
      return false;
    }
  }

  // All checks are done; the assignments from here on bring the members and the label into step
  // with the file.
  remark = fileRemark;
  headerSize = storedHeaderSize;
  nView = fileNView;
  nDet = fileNDet;
  geometry = fileGeometry;
  calcTime = values[0];
  rotStart = values[1];
  rotInc = values[2];
  detStart = values[3];
  detInc = values[4];
  phmLen = values[5];
  focalLength = values[6];
  fieldOfView = values[7];
  year = date[0];
  month = date[1];
  day = date[2];
  hour = date[3];
  minute = date[4];
  second = date[5];
  label.labelType = LABEL_HISTORY;
  label.labelText = remark;
  label.calcTime = calcTime;
  label.setDateTime(year, month, day, hour, minute, second);
  return true;
}

// Gives true only if the whole record was read and its count matches the view. Otherwise the
// values and the angle are set to zero, so no half-read view remains.
bool Projections::detarrayRead(frnetorderstream& fs, DetArray& arr, int view) {
  fs.seekg(recordOffset(view, arr.nDet));
  double angle = 0;
  int32_t count = 0;
  fs.getFloat64(angle);
  fs.getInt32(count);
  // A record of another length is refused: its values would not fit the view.
  if (fs.good() && count == arr.nDet && count > 0) {
    if (kHostLittleEndian) {
      fs.read(reinterpret_cast<char*>(arr.detValues), static_cast<std::streamsize>(count) * 4);
    } else {
      for (int32_t i = 0; i < count; i++)
        fs.getFloat32(arr.detValues[i]);
    }
  }
  if (!fs.good() || count != arr.nDet) {
    std::fill(arr.detValues, arr.detValues + std::max(arr.nDet, 0), 0.0f);
    arr.viewAngle = 0;
    return false;
  }
  // The angle is stored only now, after the values have been read too.
  arr.viewAngle = angle;
  return true;
}
