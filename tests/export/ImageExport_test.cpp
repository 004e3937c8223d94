/*
 * Checks the path from float pixels to grey levels to PGM and PNG pictures, and the step that puts
 * a finished picture under its file name. Small images are compared with levels worked by hand;
 * larger ones with rule_picture, a second, plain statement of the window rule that does not call
 * the exporters. PNG output is decoded again before its samples are compared, while PGM output is
 * compared byte for byte. The file tests use short text writers, since replacing a file does not
 * depend on what is written.
 */
#include "export/ImageExport.h"
#include "export/PngWriter.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "common/PngReadBack.h"
#include "common/TestUtil.h"

namespace {

// A float image held column by column, as the exporters read it.
struct TestImage {
  int nx, ny;
  std::vector<std::vector<float>> data;
  std::vector<const float*> pointers;

  TestImage(int nxIn, int nyIn) : nx(nxIn), ny(nyIn), data(nxIn, std::vector<float>(nyIn, 0)) {}
  float& at(int ix, int iy) { return data[ix][iy]; }
  // The view is built from pointers into this object, so the TestImage has to outlive it. The
  // pointers are collected anew on each call; a copied TestImage would otherwise hand out the
  // columns of its source.
  ExportImage view() {
    pointers.clear();
    for (auto& column : data)
      pointers.push_back(column.data());
    return ExportImage{pointers.data(), nx, ny};
  }
};

// The 2 by 2 image of pixel (0,0) = 0, (0,1) = 1, (1,0) = 0.5, (1,1) = 2.
TestImage small_image() {
  TestImage image(2, 2);
  image.at(0, 0) = 0;
  image.at(0, 1) = 1;
  image.at(1, 0) = 0.5f;
  image.at(1, 1) = 2;
  return image;
}

// The window rule written out plainly: at or above max is full white, at or
// below min (or not comparable) black, in between the fraction of the
// window times the largest level, rounded down.
int rule_level(double p, double min, double max, int maxLevel) {
  // Equal ends need no case of their own: a value above them divides to +infinity and is white,
  // one below to -infinity and is black, and one equal to them gives 0 / 0, a NaN that fails both
  // comparisons and ends as 0. With min above max both differences change sign, so 1 in the window
  // 2 to 0 is still 0.5. Testing v >= 1 first also keeps infinity out of the cast to int.
  double v = (p - min) / (max - min);
  if (v >= 1)
    return maxLevel;
  if (v > 0)
    return static_cast<int>(std::floor(v * maxLevel));
  return 0;
}

// The samples a picture of the image must hold, top line first.
std::vector<int> rule_picture(TestImage& image, int xScale, int yScale, double min, double max,
                              int maxLevel) {
  // The highest iy is the top line, so rows run downwards from ny - 1. Each line is repeated
  // yScale times and each pixel in it xScale times, giving nx * xScale by ny * yScale samples.
  std::vector<int> samples;
  for (int iy = image.ny - 1; iy >= 0; iy--)
    for (int r = 0; r < yScale; r++)
      for (int ix = 0; ix < image.nx; ix++)
        for (int k = 0; k < xScale; k++)
          samples.push_back(rule_level(image.at(ix, iy), min, max, maxLevel));
  return samples;
}

// Takes 8-bit levels only: each becomes one byte, 255 as 0xFF, and zero bytes are kept inside the
// string.
std::string bytes_of(const std::vector<int>& samples) {
  std::string text;
  for (int s : samples)
    text += static_cast<char>(s);
  return text;
}

// An image with values across and beyond a window, and values that are not
// numbers, so that every branch of the rule shows in the picture.
TestImage varied_image() {
  TestImage image(5, 3);
  // Fifteen values for the 5 by 3 pixels, laid out column by column: column 0 gets -3, -1 and 0,
  // and the NaN ends up at the top of column 3. Another image size needs another number of values.
  const float values[] = {-3, -1, 0, 0.1f, 0.25f, 0.5f, 0.75f, 0.999f, 1, 1.5f, 7,
                          std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 0.3333f};
  int k = 0;
  for (int ix = 0; ix < image.nx; ix++)
    for (int iy = 0; iy < image.ny; iy++)
      image.at(ix, iy) = values[k++];
  return image;
}

TEST(PgmExport, WritesTheHandWorkedSmallImage) {
  TestImage image = small_image();
  std::ostringstream os;
  ASSERT_TRUE(export_pgm_write(os, image.view(), 1, 1, 0, 2));
  // In the window 0 to 2, the top line holds 1 and 2: 0.5 * 255 = 127.5 is rounded down to 127,
  // and 2 reaches the maximum, 255. The bottom line holds 0 and 0.5, giving 0 and 0.25 * 255 =
  // 63.75, so 63.
  EXPECT_EQ(os.str(), std::string("P5\n2 2\n255\n") + bytes_of({127, 255, 0, 63}));

  std::ostringstream scaled;
  ASSERT_TRUE(export_pgm_write(scaled, image.view(), 2, 2, 0, 2));
  EXPECT_EQ(scaled.str(), std::string("P5\n4 4\n255\n") +
                              bytes_of({127, 127, 255, 255, 127, 127, 255, 255, 0, 0, 63, 63, 0,
                                        0, 63, 63}));

  std::ostringstream ascii;
  ASSERT_TRUE(export_pgm_write_ascii(ascii, image.view(), 1, 1, 0, 2));
  // Every sample is followed by a space, the last of a line too, so a line ends in a space and a
  // newline.
  EXPECT_EQ(ascii.str(), "P2\n2 2\n255\n127 255 \n0 63 \n");
}

struct WindowCase {
  double min, max;
  int xScale, yScale;
};

// The last window is wider than 0 to 1, so values such as -1 and 1.5 also get levels in between:
// 1.5 lies 3.5 / 6 of the way up, 148.75, and becomes 148.
const WindowCase kWindowCases[] = {
    {0, 1, 1, 1},   // the usual window
    {0, 1, 3, 2},   // unequal replication
    {0.5, 0.5, 1, 1},  // an empty window: above it white, all else black
    {1, 0, 2, 1},   // an inverted window
    {-2, 4, 1, 3},
};

TEST(PgmExport, BinaryAndAsciiFollowTheWindowRule) {
  TestImage image = varied_image();
  for (const WindowCase& c : kWindowCases) {
    SCOPED_TRACE(testing::Message() << "window " << c.min << " " << c.max << " scale "
                                    << c.xScale << "x" << c.yScale);
    std::vector<int> expected = rule_picture(image, c.xScale, c.yScale, c.min, c.max, 255);
    std::string size = std::to_string(image.nx * c.xScale) + " " + std::to_string(image.ny * c.yScale);

    std::ostringstream os;
    ASSERT_TRUE(export_pgm_write(os, image.view(), c.xScale, c.yScale, c.min, c.max));
    EXPECT_EQ(os.str(), "P5\n" + size + "\n255\n" + bytes_of(expected));

    std::string text = "P2\n" + size + "\n255\n";
    int width = image.nx * c.xScale;
    // A line is broken after each scaled row: with xScale 3 that is after 15 samples, not after
    // the 5 pixels of the image.
    for (size_t i = 0; i < expected.size(); i++) {
      text += std::to_string(expected[i]) + " ";
      if ((i + 1) % width == 0)
        text += "\n";
    }
    std::ostringstream ascii;
    ASSERT_TRUE(export_pgm_write_ascii(ascii, image.view(), c.xScale, c.yScale, c.min, c.max));
    EXPECT_EQ(ascii.str(), text);
  }
}

TEST(ImageExport, EmptyAndInvertedWindowsMapAsDescribed) {
  // min equal to max: only values above it are white
  EXPECT_EQ(export_window_level(0.6, 0.5, 0.5, 255), 255);
  // A value equal to both ends is not above the window, so it is black.
  EXPECT_EQ(export_window_level(0.5, 0.5, 0.5, 255), 0);
  EXPECT_EQ(export_window_level(0.4, 0.5, 0.5, 255), 0);
  // min above max: the grey scale turns over
  EXPECT_EQ(export_window_level(0, 1, 0, 255), 255);
  EXPECT_EQ(export_window_level(1, 1, 0, 255), 0);
  // Levels are cut, not rounded to the nearest: 127.5 gives 127, and below, 32767.5 gives 32767.
  EXPECT_EQ(export_window_level(0.5, 0, 1, 255), 127);
  EXPECT_EQ(export_window_level(1, 0, 2, 65535), 32767);
}

// Pixel (0,0) NaN, (1,0) +inf, (0,1) -inf and (1,1) 1. The infinities are
// windowed as the numbers they are (in an inverted window -inf is white like
// every value below it), a NaN always gets level 0.
TEST(ImageExport, NonFinitePixelsTakeTheEndsOfTheWindowInEveryFormat) {
  const float inf = std::numeric_limits<float>::infinity();
  TestImage image(2, 2);
  image.at(0, 0) = std::numeric_limits<float>::quiet_NaN();
  image.at(1, 0) = inf;
  image.at(0, 1) = -inf;
  image.at(1, 1) = 1;
  struct Case {
    double min, max;
    std::vector<int> levels8, levels16;  // top line first
  };
  // The samples stand in the order -inf, 1, NaN, +inf. In the window 0 to 2 the pixel 1 lies
  // halfway, 127 or 32767. In the window 1 to 1 it equals both ends and is black, leaving only
  // +inf white. In the window 2 to 0 the infinities change places, while the NaN stays 0.
  const Case cases[] = {
      {0, 2, {0, 127, 0, 255}, {0, 32767, 0, 65535}},
      {1, 1, {0, 0, 0, 255}, {0, 0, 0, 65535}},
      {2, 0, {255, 127, 0, 0}, {65535, 32767, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "window " << c.min << " " << c.max);
    std::ostringstream pgm, ascii, png8, png16;
    ASSERT_TRUE(export_pgm_write(pgm, image.view(), 1, 1, c.min, c.max));
    EXPECT_EQ(pgm.str(), "P5\n2 2\n255\n" + bytes_of(c.levels8));
    ASSERT_TRUE(export_pgm_write_ascii(ascii, image.view(), 1, 1, c.min, c.max));
    const std::vector<int>& l = c.levels8;
    EXPECT_EQ(ascii.str(), "P2\n2 2\n255\n" + std::to_string(l[0]) + " " + std::to_string(l[1]) +
                               " \n" + std::to_string(l[2]) + " " + std::to_string(l[3]) + " \n");
    ASSERT_TRUE(export_png_write(png8, image.view(), 8, 1, 1, c.min, c.max));
    ASSERT_TRUE(export_png_write(png16, image.view(), 16, 1, 1, c.min, c.max));
    testutil::PngPicture picture8 = testutil::png_read_back(png8.str());
    testutil::PngPicture picture16 = testutil::png_read_back(png16.str());
    // Samples of a picture that could not be decoded say nothing, so stop before comparing them.
    ASSERT_TRUE(picture8.ok && picture16.ok);
    EXPECT_EQ(picture8.samples(), c.levels8);
    EXPECT_EQ(picture16.samples(), c.levels16);
  }
}

TEST(ImageExport, RefusesFactorsBelowOneAndSizesThatOverflow) {
  TestImage image = small_image();
  // The image is 2 by 2, so a factor of 1 << 30 makes a side of 2147483648, one more than a 32-bit
  // int can hold. The three writers share one stream, and its being empty at the end shows that
  // each refused before writing even a header.
  const int bad[][2] = {{0, 1}, {1, 0}, {-1, 2}, {1 << 30, 1}, {1, 1 << 30}};
  for (const auto& f : bad) {
    SCOPED_TRACE(testing::Message() << f[0] << "x" << f[1]);
    std::ostringstream os;
    EXPECT_FALSE(export_pgm_write(os, image.view(), f[0], f[1], 0, 2));
    EXPECT_FALSE(export_pgm_write_ascii(os, image.view(), f[0], f[1], 0, 2));
    EXPECT_FALSE(export_png_write(os, image.view(), 8, f[0], f[1], 0, 2));
    EXPECT_EQ(os.str(), "");
  }
}

TEST(PngExport, LibpngReadsBackTheWindowedSamples) {
  TestImage image = varied_image();
  for (int bitDepth : {8, 16}) {
    for (const WindowCase& c : kWindowCases) {
      SCOPED_TRACE(testing::Message() << "depth " << bitDepth << " window " << c.min << " "
                                      << c.max << " scale " << c.xScale << "x" << c.yScale);
      std::ostringstream os;
      ASSERT_TRUE(export_png_write(os, image.view(), bitDepth, c.xScale, c.yScale, c.min, c.max));
      testutil::PngPicture picture = testutil::png_read_back(os.str());
      ASSERT_TRUE(picture.ok);
      EXPECT_EQ(picture.width, static_cast<unsigned>(image.nx * c.xScale));
      EXPECT_EQ(picture.height, static_cast<unsigned>(image.ny * c.yScale));
      EXPECT_EQ(picture.bitDepth, bitDepth);
      EXPECT_EQ(picture.colorType, PNG_COLOR_TYPE_GRAY);
      EXPECT_EQ(picture.interlace, PNG_INTERLACE_NONE);
      // Both depths use the same window fractions; only the largest level differs.
      int maxLevel = bitDepth == 16 ? 65535 : 255;
      EXPECT_EQ(picture.samples(), rule_picture(image, c.xScale, c.yScale, c.min, c.max, maxLevel));
    }
  }
}

TEST(PngExport, SixteenBitSamplesAreStoredHighByteFirst) {
  TestImage image = small_image();
  std::ostringstream os;
  ASSERT_TRUE(export_png_write(os, image.view(), 16, 1, 1, 0, 2));
  testutil::PngPicture picture = testutil::png_read_back(os.str());
  ASSERT_TRUE(picture.ok);
  ASSERT_EQ(picture.rows.size(), 2u);
  // top line: pixel value 1 then 2 in the window [0, 2]
  const std::vector<unsigned char> top = {0x7F, 0xFF, 0xFF, 0xFF};
  // 0.5 is a quarter of the window: 0.25 * 65535 = 16383.75 is cut to 16383, 0x3FFF, so 3F comes
  // before FF. Swapped bytes would show here and in the 0x7FFF of the top line.
  const std::vector<unsigned char> bottom = {0x00, 0x00, 0x3F, 0xFF};
  EXPECT_EQ(picture.rows[0], top);
  EXPECT_EQ(picture.rows[1], bottom);
}

TEST(PngExport, RefusesOtherBitDepths) {
  TestImage image = small_image();
  // PNG itself also knows grey pictures of 1 and 4 bits, but the exporter does not take them.
  for (int bitDepth : {0, 1, 4, 12, 32}) {
    std::ostringstream os;
    EXPECT_FALSE(export_png_write(os, image.view(), bitDepth, 1, 1, 0, 2)) << bitDepth;
  }
}

TEST(PngExport, AFailingStreamIsAFailure) {
  TestImage image = varied_image();
  std::ostringstream os;
  os.setstate(std::ios::badbit);
  // Captured only to keep messages out of the test output; the text is not checked.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(export_png_write(os, image.view(), 8, 1, 1, 0, 1));
  testing::internal::GetCapturedStderr();
}

using testutil::folder_entries;

TEST(ExportFileReplace, WritesTheWholeFileUnderItsName) {
  testutil::TempDir dir;
  std::string name = dir.file("out.pgm");
  ASSERT_TRUE(export_file_replace(name.c_str(), [](std::ostream& os) {
    os << "first";
    return true;
  }));
  EXPECT_EQ(testutil::read_file_text(name), "first");
  ASSERT_TRUE(export_file_replace(name.c_str(), [](std::ostream& os) {
    os << "second";
    return true;
  }));
  EXPECT_EQ(testutil::read_file_text(name), "second");
  // The listing also proves that no temporary file stays behind next to the output.
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"out.pgm"});
}

TEST(ExportFileReplace, AFailedWriteLeavesNothingHalfWritten) {
  testutil::TempDir dir;
  // Writes some text before reporting failure, so a partly written result exists at the moment it
  // has to be dropped.
  auto failing = [](std::ostream& os) {
    os << "partial";
    return false;
  };
  std::string fresh = dir.file("fresh.png");
  EXPECT_FALSE(export_file_replace(fresh.c_str(), failing));
  EXPECT_TRUE(folder_entries(dir.path()).empty());

  std::string old = dir.file("old.png");
  testutil::write_file_text(old, "old contents");
  EXPECT_FALSE(export_file_replace(old.c_str(), failing));
  EXPECT_EQ(testutil::read_file_text(old), "old contents");
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"old.png"});

  auto writer = [](std::ostream& os) {
    os << "x";
    return true;
  };
  // The writer would succeed in these cases, so the refusal comes from the name: a folder that
  // does not exist, then an empty name.
  EXPECT_FALSE(export_file_replace(dir.file("missing/out.png").c_str(), writer));
  EXPECT_FALSE(export_file_replace("", writer));
  // a folder under the output name is not replaced
  std::string folder = dir.file("sub");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  EXPECT_FALSE(export_file_replace(folder.c_str(), writer));
  // Only old.png and the folder sub are left, so the refused calls added nothing.
  EXPECT_EQ(folder_entries(dir.path()).size(), 2u);
}

TEST(ExportFileReplace, KeepsLinksPermissionsAndDevices) {
  testutil::TempDir dir;
  auto writer = [](std::ostream& os) {
    os << "new";
    return true;
  };
  std::string real = dir.file("real.pgm");
  std::string link = dir.file("link.pgm");
  testutil::write_file_text(real, "old");
  // The mode is set explicitly so that the check below does not depend on the umask of the test
  // run.
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  // The link target is relative and is resolved from the folder of the link, not from the working
  // directory.
  ASSERT_EQ(symlink("real.pgm", link.c_str()), 0);
  ASSERT_TRUE(export_file_replace(link.c_str(), writer));
  struct stat info;
  // lstat looks at the link itself, where stat would follow it and report the regular file behind
  // it.
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(stat(real.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(testutil::read_file_text(real), "new");
  EXPECT_EQ(folder_entries(dir.path()).size(), 2u);

  // a device is written into, never replaced by a regular file
  ASSERT_TRUE(export_file_replace("/dev/null", writer));
  ASSERT_EQ(stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

}  // namespace
