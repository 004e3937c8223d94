/*
 * Builds file contents by hand, so the tests can compare them with what the file classes write or
 * feed them to the readers. A test fills a fields struct, turns it into header bytes, and appends
 * pixel, label or view records to the same buffer in file order. Nothing here checks one field
 * against another: a test that changes a size or a count must keep the rest in step itself, or
 * leaves them at odds on purpose.
 */
#ifndef TESTS_DATAFILES_DATAFILEBYTES_H
#define TESTS_DATAFILES_DATAFILEBYTES_H

// Image and projection files written out by hand, field by field, for the
// data file tests.

#include <string>
#include <vector>

#include "common/TestUtil.h"

namespace datafiles_test {

using Bytes = std::vector<unsigned char>;

// The defaults describe a real 2 by 3 image without labels, which needs 2 * 3 * 4 = 24 pixel bytes
// after the header. headerSize is the sum of what image_header_bytes writes: eight 16-bit fields,
// two 32-bit fields and eight doubles, 16 + 8 + 64 = 88.
struct ImageHeaderFields {
  int headerSize = 88;
  int signature = 0x4946;
  int pixelFormat = 7;
  int pixelSize = 4;
  int numLabels = 0;
  long nx = 2;
  long ny = 3;
  int dataType = 1;
  int spacingKnown = 0;
  double xInc = 0, yInc = 0;
  int boundsKnown = 0;
  double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  double reserved0 = 0, reserved1 = 1.0;
};

inline Bytes image_header_bytes(const ImageHeaderFields& h) {
  Bytes b;
  testutil::put_le16(b, h.headerSize);
  testutil::put_le16(b, h.signature);
  testutil::put_le16(b, h.pixelFormat);
  testutil::put_le16(b, h.pixelSize);
  testutil::put_le16(b, h.numLabels);
  testutil::put_le32(b, h.nx);
  testutil::put_le32(b, h.ny);
  testutil::put_le16(b, h.dataType);
  testutil::put_le16(b, h.spacingKnown);
  testutil::put_lef64(b, h.xInc);
  testutil::put_lef64(b, h.yInc);
  testutil::put_le16(b, h.boundsKnown);
  testutil::put_lef64(b, h.xMin);
  testutil::put_lef64(b, h.xMax);
  testutil::put_lef64(b, h.yMin);
  testutil::put_lef64(b, h.yMax);
  testutil::put_lef64(b, h.reserved0);
  testutil::put_lef64(b, h.reserved1);
  return b;
}

// One label record: type, the six raw date fields, calcTime, length, text.
inline void put_label_record(Bytes& b, int type, const int date[6], double calcTime,
                             const std::string& text) {
  testutil::put_le16(b, type);
  for (int i = 0; i < 6; i++)
    testutil::put_le16(b, date[i]);
  testutil::put_lef64(b, calcTime);
  // The text follows its length without a terminator, so zero bytes inside it are kept.
  testutil::put_le16(b, static_cast<int>(text.size()));
  b.insert(b.end(), text.begin(), text.end());
}

// headerSize includes the remark: 94 fixed bytes plus the 3 of "abc" give 97. A test that changes
// the remark must change headerSize too.
struct ProjectionHeaderFields {
  int headerSize = 97;
  int signature = 0x504A;
  long nView = 2;
  long nDet = 3;
  long geometry = 0;
  double calcTime = 0, rotStart = 0, rotInc = 0, detStart = 0, detInc = 0, phmLen = 0,
         focalLength = 0, fieldOfView = 0;
  int date[6] = {101, 0, 5, 9, 7, 3};
  std::string remark = "abc";
};

inline Bytes projection_header_bytes(const ProjectionHeaderFields& h) {
  Bytes b;
  testutil::put_le16(b, h.headerSize);
  testutil::put_le16(b, h.signature);
  testutil::put_le32(b, h.nView);
  testutil::put_le32(b, h.nDet);
  testutil::put_le32(b, h.geometry);
  for (double v : {h.calcTime, h.rotStart, h.rotInc, h.detStart, h.detInc, h.phmLen,
                   h.focalLength, h.fieldOfView})
    testutil::put_lef64(b, v);
  for (int d : h.date)
    testutil::put_le16(b, d);
  testutil::put_le16(b, static_cast<int>(h.remark.size()));
  b.insert(b.end(), h.remark.begin(), h.remark.end());
  return b;
}

// The count field holds the number of values unless count is given.
inline void put_view_record(Bytes& b, double angle, const std::vector<float>& values,
                            long count) {
  // A record takes 12 + 4 * n bytes for n values. A false count alters the field, not the number
  // of floats written.
  testutil::put_lef64(b, angle);
  testutil::put_le32(b, count);
  for (float v : values)
    testutil::put_lef32(b, v);
}

inline void put_view_record(Bytes& b, double angle, const std::vector<float>& values) {
  put_view_record(b, angle, values, static_cast<long>(values.size()));
}

}  // namespace datafiles_test

#endif
