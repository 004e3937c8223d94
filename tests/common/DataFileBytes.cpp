/*
 * Turns a ScanBytes into the bytes of a projection file and takes the bytes of an image file apart
 * into an ImageBytes. Writing appends fields in file order with the put_ helpers, so the order of
 * the calls is the layout. Reading goes by absolute offset through the get_ functions, which throw
 * std::out_of_range past the end; parse_image_file therefore compares sizes before it reads.
 */
#include "common/DataFileBytes.h"

#include <cstring>

#include "common/TestUtil.h"

namespace testutil {

// Sample 3 of view 2 is 23.25. With more than 10 detectors values recur: view 0 detector 10 and
// view 1 detector 0 are both 10.25.
ScanBytes make_scan(int nView, int nDet, const std::string& remark) {
  ScanBytes scan;
  scan.remark = remark;
  scan.nView = nView;
  scan.nDet = nDet;
  scan.geometry = 0;
  scan.calcTime = 1.5;
  scan.rotStart = 0;
  scan.rotInc = 0.5;
  scan.detStart = -1.25;
  scan.detInc = 0.125;
  scan.phmLen = 2.5;
  scan.focalLength = 5;
  scan.fieldOfView = 3.5;
  for (int v = 0; v < nView; v++) {
    scan.angles.push_back(v * 0.5);
    std::vector<float> view;
    for (int j = 0; j < nDet; j++)
      view.push_back(static_cast<float>(v * 10 + j + 0.25));
    scan.values.push_back(view);
  }
  return scan;
}

std::vector<unsigned char> projection_file_bytes(const ScanBytes& scan) {
  std::vector<unsigned char> b;
  // The fixed part is 2 + 2 + 3 * 4 + 8 * 8 + 6 * 2 + 2 = 94 bytes; a 9-byte remark makes the
  // stored size 103.
  put_le16(b, 94 + static_cast<int>(scan.remark.size()));
  put_le16(b, 0x504A);
  put_le32(b, scan.nView);
  put_le32(b, scan.nDet);
  put_le32(b, scan.geometry);
  for (double d : {scan.calcTime, scan.rotStart, scan.rotInc, scan.detStart, scan.detInc,
                   scan.phmLen, scan.focalLength, scan.fieldOfView})
    put_lef64(b, d);
  for (int f : scan.date)
    put_le16(b, f);
  put_le16(b, static_cast<int>(scan.remark.size()));
  b.insert(b.end(), scan.remark.begin(), scan.remark.end());
  for (size_t v = 0; v < scan.values.size(); v++) {
    // A view without an angle gets 0, and the count is the view's own, so a scan with uneven views
    // is written as it stands.
    put_lef64(b, v < scan.angles.size() ? scan.angles[v] : 0.0);
    put_le32(b, static_cast<long>(scan.values[v].size()));
    for (float f : scan.values[v])
      put_lef32(b, f);
  }
  return b;
}

uint16_t get_le16(const std::vector<unsigned char>& b, size_t at) {
  return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

uint32_t get_le32(const std::vector<unsigned char>& b, size_t at) {
  // Widening before the shift keeps a high half of 0x8000 or more out of the sign bit of int.
  return static_cast<uint32_t>(get_le16(b, at)) | (static_cast<uint32_t>(get_le16(b, at + 2)) << 16);
}

float get_lef32(const std::vector<unsigned char>& b, size_t at) {
  uint32_t u = get_le32(b, at);
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

double get_lef64(const std::vector<unsigned char>& b, size_t at) {
  uint64_t u = get_le32(b, at) | (static_cast<uint64_t>(get_le32(b, at + 4)) << 32);
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

// Each early return leaves valid false but keeps the fields read so far.
ImageBytes parse_image_file(const std::vector<unsigned char>& b) {
  ImageBytes im;
  if (b.size() < 88)
    return im;
  im.headerSize = get_le16(b, 0);
  im.signature = get_le16(b, 2);
  im.pixelFormat = get_le16(b, 4);
  im.pixelSize = get_le16(b, 6);
  im.numLabels = get_le16(b, 8);
  im.nx = static_cast<int32_t>(get_le32(b, 10));
  im.ny = static_cast<int32_t>(get_le32(b, 14));
  im.dataType = get_le16(b, 18);
  im.spacingKnown = get_le16(b, 20);
  im.xInc = get_lef64(b, 22);
  im.yInc = get_lef64(b, 30);
  im.boundsKnown = get_le16(b, 38);
  im.xMin = get_lef64(b, 40);
  im.xMax = get_lef64(b, 48);
  im.yMin = get_lef64(b, 56);
  im.yMax = get_lef64(b, 64);
  if (im.headerSize != 88 || im.signature != 0x4946 || im.pixelSize != 4 || im.nx < 0 ||
      im.ny < 0)
    return im;
  // Both factors are known not to be negative here, and are widened so that the product is not
  // computed in 32 bits.
  size_t count = static_cast<size_t>(im.nx) * static_cast<size_t>(im.ny);
  size_t at = 88;
  if (b.size() < at + count * 4)
    return im;
  for (size_t k = 0; k < count; k++, at += 4)
    im.pixels.push_back(get_lef32(b, at));
  // Data type 2 has a second array of the same size, which is stepped over: for 2 by 3 pixels the
  // labels start at 88 + 24 + 24 = 136.
  if (im.dataType == 2)
    at += count * 4;
  for (int n = 0; n < im.numLabels; n++) {
    // A label's fixed part is 2 + 12 + 8 + 2 = 24 bytes, its last field the text length.
    if (b.size() < at + 24)
      return im;
    ImageLabelBytes label;
    label.type = get_le16(b, at);
    for (int k = 0; k < 6; k++)
      label.date[k] = get_le16(b, at + 2 + 2 * k);
    label.calcTime = get_lef64(b, at + 14);
    size_t len = get_le16(b, at + 22);
    at += 24;
    if (b.size() < at + len)
      return im;
    label.text.assign(b.begin() + at, b.begin() + at + len);
    at += len;
    im.labels.push_back(label);
  }
  // Bytes left over after the last label make the file invalid too.
  im.valid = at == b.size();
  return im;
}

}  // namespace testutil
