/*
 * Checks the statistics and export methods of ImageArrayFile, which work on the pixels the object
 * holds in arrayData. The statistics must follow column order and skip pixels that are not finite,
 * which is tested by exact comparison rather than with a tolerance. The exports go to a temporary
 * folder and are read back from there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/PngReadBack.h"
#include "common/TestUtil.h"
#include "datafiles/ImageArrayFile.h"
#include "export/ImageExport.h"
#include "export/ImageStatistics.h"

namespace {

TEST(ImageStatistics, ReadsThePixelsColumnByColumn) {
  // Summed column by column the two large values cancel after the first
  // column's small ones were lost, leaving 2; row by row they would leave 4.
  ImageArrayFile image(2, 3);
  // A double near 1e16 has steps of 2, so adding 1 to the sum changes nothing. By columns the sum
  // is 1e16, then 0, then 2; by rows the large values cancel first and all four ones count.
  const float columns[2][3] = {{1e16f, 1, 1}, {-1e16f, 1, 1}};
  for (int ix = 0; ix < 2; ix++)
    for (int iy = 0; iy < 3; iy++)
      image.arrayData[ix][iy] = columns[ix][iy];
  double min, max, mean, mode, median, stddev;
  ASSERT_TRUE(image.statistics(min, max, mean, mode, median, stddev));
  EXPECT_EQ(min, -1e16f);
  EXPECT_EQ(max, 1e16f);
  EXPECT_EQ(mean, 2.0 / 6);
  EXPECT_EQ(median, 1);
}

// The statistics of an image with NaN and infinite pixels are, bit for bit,
// those of its finite pixels alone taken in the same order.
TEST(ImageStatistics, DescribeOnlyTheFinitePixels) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  ImageArrayFile image(7, 5);
  std::vector<double> finite;
  for (int ix = 0; ix < 7; ix++)
    for (int iy = 0; iy < 5; iy++) {
      int k = ix * 5 + iy;
      float v = static_cast<float>(std::sin(k * 1.7) * 100 + k * 0.01);
      // Of the 35 pixels, k = 3, 14 and 25 become NaN, 7 and 29 +inf, and 18 -inf. That makes the
      // six that are missing from the finite list, which is filled in the same column order as the
      // image is read.
      if (k % 11 == 3)
        v = nan;
      else if (k % 11 == 7)
        v = k % 2 ? inf : -inf;
      else
        finite.push_back(v);
      image.arrayData[ix][iy] = v;
    }
  ASSERT_EQ(finite.size(), 35u - 6);
  ExportImage view;
  ASSERT_TRUE(export_image_view(image, view));
  EXPECT_EQ(export_nonfinite_count(view), 6);

  double s[6], t[6];
  ASSERT_TRUE(image.statistics(s[0], s[1], s[2], s[3], s[4], s[5]));
  // The reference runs on the finite list alone. The sums have to be added in the same order, or
  // the exact comparison below could fail on rounding.
  vector_statistics(finite, static_cast<int>(finite.size()), t[0], t[1], t[2], t[3], t[4], t[5]);
  for (int i = 0; i < 6; i++) {
    EXPECT_TRUE(std::isfinite(s[i])) << i;
    EXPECT_EQ(s[i], t[i]) << i;
  }

  // Nothing finite: nothing to describe.
  ImageArrayFile none(2, 1);
  none.arrayData[0][0] = nan;
  none.arrayData[1][0] = -inf;
  // Starting from 9 shows that the zeros are really written, even though the call returns false.
  double v[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_FALSE(none.statistics(v[0], v[1], v[2], v[3], v[4], v[5]));
  for (double x : v)
    EXPECT_EQ(x, 0);
  ASSERT_TRUE(export_image_view(none, view));
  EXPECT_EQ(export_nonfinite_count(view), 2);
}

TEST(ImageStatistics, AnImageWithoutPixelsGivesZeros) {
  // Either no columns or no rows is enough to leave nothing to describe.
  for (auto size : {std::pair<int, int>{0, 3}, {3, 0}}) {
    ImageArrayFile image(size.first, size.second);
    double v[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(image.statistics(v[0], v[1], v[2], v[3], v[4], v[5]));
    for (double x : v)
      EXPECT_EQ(x, 0);
  }
  ImageArrayFile unread;
  double v[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_FALSE(unread.statistics(v[0], v[1], v[2], v[3], v[4], v[5]));
  EXPECT_EQ(v[2], 0);
}

TEST(ImageFileExport, WritesTheImageFilesFloatPixels) {
  ImageArrayFile image(2, 2);
  image.arrayData[0][0] = 0;
  image.arrayData[0][1] = 1;
  image.arrayData[1][0] = 0.5f;
  image.arrayData[1][1] = 2;
  testutil::TempDir dir;
  ASSERT_TRUE(image.exportPgm(dir.file("a.pgm").c_str(), 1, 1, 0, 2));
  // The length 15 is given because the pixel bytes contain a zero, which would end a plain C
  // string: 11 bytes of header and 4 pixels.
  EXPECT_EQ(testutil::read_file_text(dir.file("a.pgm")), std::string("P5\n2 2\n255\n\x7f\xff\x00\x3f", 15));
  ASSERT_TRUE(image.exportPgmAscii(dir.file("a.txt").c_str(), 1, 1, 0, 2));
  EXPECT_EQ(testutil::read_file_text(dir.file("a.txt")), "P2\n2 2\n255\n127 255 \n0 63 \n");
  ASSERT_TRUE(image.exportPng(dir.file("a.png").c_str(), 16, 1, 1, 0, 2));
  testutil::PngPicture picture =
      testutil::png_read_back(testutil::read_file_text(dir.file("a.png")));
  ASSERT_TRUE(picture.ok);
  // The levels are the 16-bit ones for 1, 2, 0 and 0.5, top line first; 0.5 gives 16383.75, cut to
  // 16383.
  EXPECT_EQ(picture.samples(), (std::vector<int>{32767, 65535, 0, 16383}));
}

TEST(ImageFileExport, RefusesPixelsThatAreNotFloats) {
  ImageArrayFile image(2, 2, 2, 3, DATA_TYPE_REAL);
  testutil::TempDir dir;
  EXPECT_FALSE(image.exportPgm(dir.file("a.pgm").c_str(), 1, 1, 0, 1));
  EXPECT_FALSE(image.exportPng(dir.file("a.png").c_str(), 8, 1, 1, 0, 1));
  // The refusal has to come before the output is created, so not even an empty file may appear
  // under either name.
  EXPECT_FALSE(testutil::file_exists(dir.file("a.pgm")));
  EXPECT_FALSE(testutil::file_exists(dir.file("a.png")));
  double v[6];
  EXPECT_FALSE(image.statistics(v[0], v[1], v[2], v[3], v[4], v[5]));
}

}  // namespace
