/*
 * Checks that fnetorderstream writes numbers with the most significant byte first and
 * frnetorderstream with the least significant first, and that each reads back what it wrote.
 * Single values are compared byte by byte, extreme values make a round trip through one file, and
 * failures are read from the stream's state.
 */
#include "support/NetOrderStream.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <vector>

#include "common/TestUtil.h"

namespace {

using Bytes = std::vector<unsigned char>;
const auto kWrite = std::ios::out | std::ios::binary | std::ios::trunc;
const auto kRead = std::ios::in | std::ios::binary;

template <class Stream, class Fn>
Bytes written_by(Fn fn) {
  testutil::TempDir dir;
  std::string path = dir.file("f");
  {
    // The inner scope destroys the stream, which flushes and closes the file before its bytes are
    // read back.
    Stream s(path.c_str(), kWrite);
    fn(s);
  }
  return testutil::read_file_bytes(path);
}

TEST(NetOrderStream, WritesBytesInEachOrder) {
  // The lambda takes the base type, yet the bytes differ with the object passed in, so the order
  // is chosen at run time.
  auto i16 = [](fnetorderstream& s) { s.putInt16(0x4946); };
  EXPECT_EQ((Bytes{0x46, 0x49}), written_by<frnetorderstream>(i16));
  EXPECT_EQ((Bytes{0x49, 0x46}), written_by<fnetorderstream>(i16));

  auto i32 = [](fnetorderstream& s) { s.putInt32(1); };
  EXPECT_EQ((Bytes{1, 0, 0, 0}), written_by<frnetorderstream>(i32));
  EXPECT_EQ((Bytes{0, 0, 0, 1}), written_by<fnetorderstream>(i32));

  auto f32 = [](fnetorderstream& s) { s.putFloat32(1.0f); };
  // 1.0f is 0x3F800000 in IEEE 754 single precision.
  EXPECT_EQ((Bytes{0, 0, 0x80, 0x3F}), written_by<frnetorderstream>(f32));
  EXPECT_EQ((Bytes{0x3F, 0x80, 0, 0}), written_by<fnetorderstream>(f32));

  auto f64 = [](fnetorderstream& s) { s.putFloat64(1.0); };
  EXPECT_EQ((Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}), written_by<frnetorderstream>(f64));
  EXPECT_EQ((Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}), written_by<fnetorderstream>(f64));
}

template <class Stream>
void round_trip_extremes() {
  testutil::TempDir dir;
  std::string path = dir.file("f");
  const int16_t i16s[] = {0, -1, SHRT_MIN, SHRT_MAX};
  const int32_t i32s[] = {0, -1, INT_MIN, INT_MAX};
  const float f32s[] = {-1.5f, FLT_MAX, -FLT_MAX, FLT_MIN};
  const double f64s[] = {-2.25, DBL_MAX, -DBL_MAX, DBL_MIN};
  {
    Stream s(path.c_str(), kWrite);
    for (int i = 0; i < 4; i++) {
      s.putInt16(i16s[i]);
      s.putInt32(i32s[i]);
      s.putFloat32(f32s[i]);
      s.putFloat64(f64s[i]);
    }
  }
  Stream s(path.c_str(), kRead);
  for (int i = 0; i < 4; i++) {
    int16_t a;
    int32_t b;
    float c;
    double d;
    // The reads must follow the order of the writes, since the file holds bare values with nothing
    // to mark their types.
    s.getInt16(a);
    s.getInt32(b);
    s.getFloat32(c);
    s.getFloat64(d);
    EXPECT_EQ(i16s[i], a);
    EXPECT_EQ(i32s[i], b);
    EXPECT_EQ(f32s[i], c);
    EXPECT_EQ(f64s[i], d);
  }
  // Four rounds of 2 + 4 + 4 + 8 bytes make 72, all of them read; no read went past the end, so
  // neither eof nor fail is set.
  EXPECT_TRUE(s.good());
}

TEST(NetOrderStream, RoundTripsExtremeValuesInBothOrders) {
  round_trip_extremes<fnetorderstream>();
  round_trip_extremes<frnetorderstream>();
}

TEST(NetOrderStream, MissingFileLeavesTheStreamFailed) {
  testutil::TempDir dir;
  frnetorderstream s(dir.file("absent").c_str(), kRead);
  EXPECT_TRUE(s.fail());
}

TEST(NetOrderStream, ShortReadFails) {
  testutil::TempDir dir;
  std::string path = dir.file("short");
  testutil::write_file_bytes(path, {1, 2, 3});
  frnetorderstream s(path.c_str(), kRead);
  double d;
  // A double needs eight bytes and the file has three; only the stream's state is checked, not d.
  s.getFloat64(d);
  EXPECT_TRUE(s.fail());
}

}  // namespace
