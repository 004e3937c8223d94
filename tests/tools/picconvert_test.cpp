/*
 * Runs the picconvert program on small image files built in memory and compares its exit code,
 * printed text and output pictures with exact expected values. The input bytes come from
 * image_file_bytes, and the fixture writes them into a temporary folder and starts the program
 * there. Expected pictures come from rule_picture, which restates the window rule apart from the
 * program; pgm_bytes or pgm_ascii turns them into file text, while PNG output is decoded back to
 * samples. The tests of refusals also check what must not be printed or left on disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/PngReadBack.h"
#include "common/TestUtil.h"

namespace {

using testutil::RunResult;
using testutil::TempDir;

// Dates are stored as in C's struct tm: the year counts from 1900 and the month from 0, so year
// 101 with month 0 is expected to print as 1/2001. Type 1 prints as History, 2 as Note, and the
// test's type 5 as Unknown.
struct Label {
  int type;
  int year, month, day, hour, minute, second;
  double calcTime;
  std::string text;
};

// An image file of float pixels written byte by byte: the 88-byte header,
// the columns (column 0 first, row 0 first), then the label records.
std::vector<unsigned char> image_file_bytes(int nx, int ny, const std::vector<float>& columnMajor,
                                            const std::vector<Label>& labels = {}) {
  // The header fields add up to 88 bytes, the same number the first field holds. nx and ny are
  // written as given and not checked against the size of columnMajor, which lets a test claim
  // 0x7fffffff columns with no pixel data behind them.
  std::vector<unsigned char> b;
  testutil::put_le16(b, 88);
  testutil::put_le16(b, 0x4946);
  testutil::put_le16(b, 7);
  testutil::put_le16(b, 4);
  // Taken from the vector, so the count in the header cannot disagree with the records written
  // after the pixels.
  testutil::put_le16(b, static_cast<int>(labels.size()));
  testutil::put_le32(b, nx);
  testutil::put_le32(b, ny);
  testutil::put_le16(b, 1);
  testutil::put_le16(b, 0);
  testutil::put_lef64(b, 0);
  testutil::put_lef64(b, 0);
  testutil::put_le16(b, 0);
  for (int i = 0; i < 4; i++)
    testutil::put_lef64(b, 0);
  testutil::put_lef64(b, 0);
  testutil::put_lef64(b, 1);
  for (float v : columnMajor)
    testutil::put_lef32(b, v);
  for (const Label& l : labels) {
    // One record is seven 16-bit numbers, an 8-byte time, a 16-bit text length and the text
    // without a terminator, so a label with the text "abc" takes 14 + 8 + 2 + 3 = 27 bytes.
    for (int v : {l.type, l.year, l.month, l.day, l.hour, l.minute, l.second})
      testutil::put_le16(b, v);
    testutil::put_lef64(b, l.calcTime);
    testutil::put_le16(b, static_cast<int>(l.text.size()));
    b.insert(b.end(), l.text.begin(), l.text.end());
  }
  return b;
}

// The window rule written out plainly.
int rule_level(double p, double min, double max, int maxLevel) {
  // When max equals min this divides by zero: a pixel equal to both gives NaN and ends at level 0,
  // while a pixel above gives +infinity and ends at maxLevel.
  double v = (p - min) / (max - min);
  // Tested first so that +infinity never reaches the conversion to int, which would be undefined.
  // NaN fails this comparison and the next one, so it falls through to 0 together with -infinity
  // and values at or below min.
  if (v >= 1)
    return maxLevel;
  // Rounds down, so maxLevel is kept for values at or above max. For 0.25 in the window [-1, 5]
  // with 255 levels, v is 1.25 / 6 and 53.125 becomes 53.
  if (v > 0)
    return static_cast<int>(std::floor(v * maxLevel));
  return 0;
}

// The samples of the picture of a column-major image, top line first.
std::vector<int> rule_picture(int nx, int ny, const std::vector<float>& columnMajor, int scale,
                              double min, double max, int maxLevel) {
  // Row 0 is the bottom line of the picture, so iy counts down. Scaling repeats each pixel scale
  // times across and each line scale times down, without interpolation. A pixel sits at ix * ny +
  // iy because a whole column is stored before the next one starts.
  std::vector<int> samples;
  for (int iy = ny - 1; iy >= 0; iy--)
    for (int r = 0; r < scale; r++)
      for (int ix = 0; ix < nx; ix++)
        for (int k = 0; k < scale; k++)
          samples.push_back(rule_level(columnMajor[ix * ny + iy], min, max, maxLevel));
  return samples;
}

// Each sample becomes one raw byte, so this form holds only levels up to 255. The header ends with
// exactly one newline, because the pixel bytes begin right after it.
std::string pgm_bytes(int width, int height, const std::vector<int>& samples) {
  std::string text = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  for (int s : samples)
    text += static_cast<char>(s);
  return text;
}

// The files are compared byte for byte, so the spacing counts: a space follows every sample, even
// the last of a line, and then the newline. Three samples 0, 127, 255 at width 3 give "0 127 255 "
// and a line break.
std::string pgm_ascii(int width, int height, const std::vector<int>& samples) {
  std::string text = "P2\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  for (size_t i = 0; i < samples.size(); i++) {
    text += std::to_string(samples[i]) + " ";
    if ((i + 1) % width == 0)
      text += "\n";
  }
  return text;
}

// Compared in full by the help test and by both tests of bad arguments, so a change to the
// program's help text has to be repeated here to the letter.
const char* const kUsage =
    "usage: picconvert ifname outfile [OPTIONS]\n"
    "Convert IF file to an image file\n"
    "\n"
    "     ifname     Name of input file\n"
    "     outfile    Name of output file\n"
    "     --format   Output format\n"
    "         pgm    PGM (portable graymap) format (default)\n"
    "         pgmasc PGM (portable graymap) ASCII format\n"
    "         png    PNG (8-bit) format\n"
    "         png16  PNG (16-bit) format\n"
    "         disp   Display on screen\n"
    "     --center   Center of window\n"
    "         median Median is center of window (default)\n"
    "         mode   Mode is center of window\n"
    "         mean   Mean is center of window\n"
    "     --auto     Set auto window\n"
    "         full   Use full window (default)\n"
    "         std0.1 Use 0.1 standard deviation about center\n"
    "         std0.5 Use 0.5 standard deviation about center\n"
    "         std1   Use one standard deviation about center\n"
    "         std2   Use two standard deviations about center\n"
    "         std3   Use three standard deviations about center\n"
    "     --scale    Scaling factor for output size\n"
    "     --min      Set minimum intensity\n"
    "     --max      Set maximum intensity\n"
    "     --stats    Print image statistics\n"
    "     --labels   Print image labels\n"
    "     --debug    Set debug mode\n"
    "     --verbose  Set verbose mode\n"
    "     --version  Print version\n"
    "     --help     Print this help message\n";

// A 3 by 2 image whose values spread unevenly, column by column.
const std::vector<float> kVaried = {-1, 0.25f, 2, 3.5f, 5, 0.1f};

using testutil::folder_entries;

class Picconvert : public testing::Test {
 protected:
  void SetUp() override {
    testutil::write_file_bytes(dir.file("in.if"), image_file_bytes(3, 2, kVaried));
  }
  // Tests pass bare file names and look for the results through dir.file, so both sides depend on
  // the program being run with this folder as its working directory.
  RunResult run(const std::vector<std::string>& args) {
    return testutil::run_program("picconvert", args, dir.path());
  }
  TempDir dir;
};

TEST_F(Picconvert, DefaultIsBinaryPgmOfTheFullWindow) {
  RunResult r = run({"in.if", "out.pgm"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(testutil::read_file_text(dir.file("out.pgm")),
            pgm_bytes(3, 2, rule_picture(3, 2, kVaried, 1, -1, 5, 255)));
}

TEST_F(Picconvert, WritesEveryFormatThroughTheGivenWindowAndScale) {
  for (int scale : {1, 3}) {
    std::string s = std::to_string(scale);
    // This window is narrower than the data on both sides, so -1 has to be clipped to black and 5
    // to white, while 2 lies halfway and gives 127 of 255.
    const std::vector<std::string> window = {"--min", "0", "--max", "4", "--scale", s};
    SCOPED_TRACE("scale " + s);

    std::vector<std::string> args = {"in.if", "out.pgm", "--format", "pgm"};
    args.insert(args.end(), window.begin(), window.end());
    ASSERT_EQ(run(args).exitCode, 0);
    EXPECT_EQ(testutil::read_file_text(dir.file("out.pgm")),
              pgm_bytes(3 * scale, 2 * scale, rule_picture(3, 2, kVaried, scale, 0, 4, 255)));

    // Here the options come before the file names, unlike in the other runs of this loop, so both
    // orders must be accepted.
    args = {"--format", "pgmasc", "in.if", "out.txt"};
    args.insert(args.end(), window.begin(), window.end());
    ASSERT_EQ(run(args).exitCode, 0);
    EXPECT_EQ(testutil::read_file_text(dir.file("out.txt")),
              pgm_ascii(3 * scale, 2 * scale, rule_picture(3, 2, kVaried, scale, 0, 4, 255)));

    // Both depths use the same window, but the 16-bit levels must be computed from the pixel
    // itself: 2 in [0, 4] gives 32767, which is not a multiple of any 8-bit level. Both runs write
    // to out.png, so the second one also replaces an existing file.
    for (int depth : {8, 16}) {
      SCOPED_TRACE("depth " + std::to_string(depth));
      args = {"in.if", "out.png", "--format", depth == 8 ? "png" : "png16"};
      args.insert(args.end(), window.begin(), window.end());
      ASSERT_EQ(run(args).exitCode, 0);
      testutil::PngPicture picture =
          testutil::png_read_back(testutil::read_file_text(dir.file("out.png")));
      ASSERT_TRUE(picture.ok);
      EXPECT_EQ(picture.width, 3u * scale);
      EXPECT_EQ(picture.height, 2u * scale);
      EXPECT_EQ(picture.bitDepth, depth);
      EXPECT_EQ(picture.samples(),
                rule_picture(3, 2, kVaried, scale, 0, 4, depth == 8 ? 255 : 65535));
    }
  }
}

// The 2 by 2 image 0, 0, 6, 22 (column by column): minimum 0, maximum 22,
// mean 7, median 3, mode 0 (bin 0 holds two values) and standard deviation 9.
const std::vector<float> kWindowed = {0, 0, 6, 22};

// Only the two display limits vary, because the statistics describe the pixels and must not change
// with the chosen window.
std::string stats_text(const std::string& lower, const std::string& upper) {
  return "nx: 2\nny: 2\nmin: 0\nmax: 22\nmean: 7\nmode: 0\nstddev: 9\nmin display: " + lower +
         "\nmax display: " + upper + "\n";
}

TEST_F(Picconvert, ChoosesTheWindowFromAutoAndCenter) {
  testutil::write_file_bytes(dir.file("w.if"), image_file_bytes(2, 2, kWindowed));
  struct Case {
    std::vector<std::string> options;
    const char* lower;
    const char* upper;
  };
  // An automatic window is the center plus and minus a multiple of the deviation 9. std1 about the
  // default median 3 gives -6 to 12, and std0.5 about the mode 0 gives -4.5 to 4.5. A given --min
  // or --max replaces just its own end, so std1 with --max 5 keeps -6 as its lower end.
  const Case cases[] = {
      {{}, "0", "22"},
      {{"--auto", "full", "--center", "mean"}, "0", "22"},
      {{"--auto", "std1"}, "-6", "12"},
      {{"--auto", "std1", "--center", "median"}, "-6", "12"},
      {{"--auto", "std2", "--center", "mean"}, "-11", "25"},
      {{"--auto", "std3", "--center", "mean"}, "-20", "34"},
      {{"--auto", "std0.5", "--center", "mode"}, "-4.5", "4.5"},
      {{"--auto", "std0.1"}, "2.1", "3.9"},
      {{"--auto", "std1", "--max", "5"}, "-6", "5"},
      {{"--auto", "std2", "--center", "mean", "--min", "-1"}, "-1", "25"},
      {{"--min", "0", "--max", "1"}, "0", "1"},
      {{"--min", "0", "--max", "1", "--auto", "std3"}, "0", "1"},
  };
  for (const Case& c : cases) {
    // The disp format takes no output name, which makes it a way to read the chosen window from
    // the statistics without writing a picture.
    std::vector<std::string> args = {"w.if", "--format", "disp", "--stats"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::string shown;
    for (const std::string& a : args)
      shown += a + " ";
    SCOPED_TRACE(shown);
    RunResult r = run(args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, stats_text(c.lower, c.upper));
  }
  EXPECT_EQ(testutil::file_exists(dir.file("out.pgm")), false);
}

TEST_F(Picconvert, ExportsThroughTheChosenWindow) {
  testutil::write_file_bytes(dir.file("w.if"), image_file_bytes(2, 2, kWindowed));
  // mean 7 plus and minus twice the deviation 9
  RunResult r = run({"w.if", "out.png", "--format", "png16", "--auto", "std2", "--center", "mean"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  testutil::PngPicture picture =
      testutil::png_read_back(testutil::read_file_text(dir.file("out.png")));
  ASSERT_TRUE(picture.ok);
  // In the window [-11, 25] the pixel 0 gives 11 / 36 of 65535, or 20024, and 22 gives 33 / 36, or
  // 60073. No pixel is clipped, so a wrong window end would shift the samples.
  EXPECT_EQ(picture.samples(), rule_picture(2, 2, kWindowed, 1, -11, 25, 65535));

  // Both ends given and no --stats: the window is [0, 1] whatever --auto says.
  r = run({"w.if", "out.pgm", "--min", "0", "--max", "1", "--auto", "std0.1", "--center", "mode"});
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(testutil::read_file_text(dir.file("out.pgm")),
            pgm_bytes(2, 2, rule_picture(2, 2, kWindowed, 1, 0, 1, 255)));
}

TEST_F(Picconvert, PrintsLabelsBeforeStatistics) {
  // The values test the formatting: month 0 must print as 1 padded with a space, day 5 as 05, and
  // 12.34567 rounded to six significant digits. The calc time line is expected for the History
  // label alone.
  const std::vector<Label> labels = {
      {1, 101, 0, 5, 9, 7, 3, 12.34567, "abc"},
      {2, 100, 11, 31, 23, 59, 59, 0, "a note"},
      {5, 120, 6, 14, 12, 0, 0, 0, "x"},
  };
  testutil::write_file_bytes(dir.file("l.if"), image_file_bytes(2, 2, kWindowed, labels));
  const std::string labelText =
      "History: \n"
      "  abc\n"
      "  calc time = 12.3457 secs\n"
      "  Timestamp =  1/05/2001 09:07:03\n"
      "\n"
      "Note: a note\n"
      "  Timestamp = 12/31/2000 23:59:59\n"
      "\n"
      "Unknown (5): x\n"
      "  Timestamp =  7/14/2020 12:00:00\n"
      "\n";
  RunResult r = run({"l.if", "--format", "disp", "--labels"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, labelText);

  // --stats is given first, yet the labels must still come first: the order of the printout does
  // not follow the order of the options.
  r = run({"--stats", "l.if", "--labels", "--format", "disp"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, labelText + stats_text("0", "22"));
}

TEST_F(Picconvert, ConstantAndEmptyImagesGiveDefinedStatistics) {
  testutil::write_file_bytes(dir.file("zero.if"), image_file_bytes(2, 3, std::vector<float>(6, 0)));
  // Every pixel equals both ends of the window, so the rule divides 0 by 0. The run must still
  // succeed and give level 0, not an arbitrary number.
  RunResult r = run({"zero.if", "out.pgm", "--stats"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out,
            "nx: 2\nny: 3\nmin: 0\nmax: 0\nmean: 0\nmode: 0\nstddev: 0\n"
            "min display: 0\nmax display: 0\n");
  // an empty window turns every pixel not above it black
  EXPECT_EQ(testutil::read_file_text(dir.file("out.pgm")), pgm_bytes(2, 3, std::vector<int>(6, 0)));

  testutil::write_file_bytes(dir.file("empty.if"), image_file_bytes(0, 4, {}));
  // An image with no pixels at all is not treated like one whose pixels are all non-finite: its
  // statistics are zeros, and std1 then gives the window 0 to 0.
  r = run({"empty.if", "--format", "disp", "--stats", "--auto", "std1"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out,
            "nx: 0\nny: 4\nmin: 0\nmax: 0\nmean: 0\nmode: 0\nstddev: 0\n"
            "min display: 0\nmax display: 0\n");

  // Columns without rows: read and shown, but no picture is made of them.
  testutil::write_file_bytes(dir.file("wide.if"), image_file_bytes(0x7fffffff, 0, {}));
  r = run({"wide.if", "--format", "disp", "--stats"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // rfind with position 0 matches only at the start of the text, so this checks the size lines and
  // leaves the rest of the printout open.
  EXPECT_EQ(r.out.rfind("nx: 2147483647\nny: 0\n", 0), 0u) << r.out;
}

// A 3 by 2 image with a NaN, a +inf and a -inf pixel among the finite values
// 0, 1 and 4: rows (top first) NaN 1 4 and 0 +inf -inf.
const float kInf = std::numeric_limits<float>::infinity();
const std::vector<float> kNonFinite = {0, std::numeric_limits<float>::quiet_NaN(), kInf, 1, -kInf, 4};
const char* const kNonFiniteWarning =
    "WARNING ERROR: Image file nf.if has 3 non-finite pixels (NaN or infinite); statistics and "
    "automatic windows use only its finite pixels\n";

TEST_F(Picconvert, DrawsNonFinitePixelsAtTheEndsOfTheWindow) {
  testutil::write_file_bytes(dir.file("nf.if"), image_file_bytes(3, 2, kNonFinite));
  struct Case {
    std::vector<std::string> window;
    // Written out as numbers instead of calling rule_picture, so these cases also check the rule
    // by hand. In [0, 4] the pixel 1 gives 0.25 * 255 = 63.75, stored as 63, and 0.25 * 65535 =
    // 16383.75, stored as 16383.
    std::vector<int> levels8, levels16;  // top line first
  };
  const Case cases[] = {
      // the full window of the finite pixels, [0, 4]
      {{}, {0, 63, 255, 0, 255, 0}, {0, 16383, 65535, 0, 65535, 0}},
      {{"--min", "-1", "--max", "3"}, {0, 127, 255, 63, 255, 0}, {0, 32767, 65535, 16383, 65535, 0}},
      // one end given, the other from the finite pixels: [-1, 4]
      {{"--min", "-1"}, {0, 102, 255, 51, 255, 0}, {0, 26214, 65535, 13107, 65535, 0}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.window)
      shown += a + " ";
    SCOPED_TRACE(shown);
    std::vector<std::string> args = {"nf.if", "out.pgm"};
    args.insert(args.end(), c.window.begin(), c.window.end());
    RunResult r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, kNonFiniteWarning);
    EXPECT_EQ(testutil::read_file_text(dir.file("out.pgm")), pgm_bytes(3, 2, c.levels8));

    args[1] = "out.txt";
    // Appended last on purpose: the format name is now the final argument, and the PNG loop below
    // swaps it through args.back().
    args.insert(args.end(), {"--format", "pgmasc"});
    ASSERT_EQ(run(args).exitCode, 0);
    EXPECT_EQ(testutil::read_file_text(dir.file("out.txt")), pgm_ascii(3, 2, c.levels8));

    for (int depth : {8, 16}) {
      args[1] = "out.png";
      args.back() = depth == 8 ? "png" : "png16";
      ASSERT_EQ(run(args).exitCode, 0);
      testutil::PngPicture picture =
          testutil::png_read_back(testutil::read_file_text(dir.file("out.png")));
      ASSERT_TRUE(picture.ok);
      EXPECT_EQ(picture.samples(), depth == 8 ? c.levels8 : c.levels16);
    }
  }
}

// The statistics and every automatic window come from the finite pixels: the
// same printout as for the 3 by 1 image of the finite pixels alone.
TEST_F(Picconvert, NonFinitePixelsTakeNoPartInStatisticsOrWindows) {
  testutil::write_file_bytes(dir.file("nf.if"), image_file_bytes(3, 2, kNonFinite));
  testutil::write_file_bytes(dir.file("f.if"), image_file_bytes(3, 1, {0, 1, 4}));
  const std::vector<std::vector<std::string>> options = {
      {}, {"--auto", "std1"}, {"--auto", "std2", "--center", "mean"},
      {"--auto", "std0.5", "--center", "mode"}, {"--auto", "std3", "--max", "9"},
  };
  for (const auto& o : options) {
    std::vector<std::string> args = {"--format", "disp", "--stats"};
    args.insert(args.end(), o.begin(), o.end());
    // The file name goes last so that args.back() can be exchanged for nf.if, leaving both runs
    // with identical options.
    args.push_back("f.if");
    RunResult finite = run(args);
    args.back() = "nf.if";
    RunResult r = run(args);
    ASSERT_EQ(r.exitCode, 0);
    ASSERT_EQ(finite.out.rfind("nx: 3\nny: 1\n", 0), 0u);
    // "nx: 3\nny: 1\n" is 12 characters long. Cutting it off drops the size lines, the one part of
    // the statistics that may differ, and everything after them must match exactly.
    EXPECT_EQ(r.out, kNonFiniteWarning + std::string("nx: 3\nny: 2\n") + finite.out.substr(12));
    EXPECT_EQ(r.out.find("nan"), std::string::npos);
    // The line break is part of the search because the warning itself contains the word
    // "infinite". A printed number would stand at the end of its line.
    EXPECT_EQ(r.out.find("inf\n"), std::string::npos);
  }
  // the finite pixels 0, 1, 4 worked by hand
  RunResult r = run({"nf.if", "--format", "disp", "--stats", "--auto", "std1", "--center", "mean"});
  EXPECT_EQ(r.out, kNonFiniteWarning + std::string("nx: 3\nny: 2\nmin: 0\nmax: 4\nmean: 1.66667\n"
                                                   "mode: 0\nstddev: 1.69967\n"
                                                   "min display: -0.0330065\nmax display: 3.36634\n"));

  // one pixel: the warning speaks of one; a NaN first does not become the minimum
  testutil::write_file_bytes(dir.file("one.if"),
                             image_file_bytes(2, 2, {std::numeric_limits<float>::quiet_NaN(), 1, 2, 3}));
  // The values 1, 2 and 3 occur once each, and the tie is expected to give the lowest as the mode.
  // The deviation is the root of 2 / 3.
  r = run({"one.if", "--format", "disp", "--stats"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out,
            "WARNING ERROR: Image file one.if has 1 non-finite pixel (NaN or infinite); statistics "
            "and automatic windows use only its finite pixels\n"
            "nx: 2\nny: 2\nmin: 1\nmax: 3\nmean: 2\nmode: 1\nstddev: 0.816497\n"
            "min display: 1\nmax display: 3\n");
}

// Without a finite pixel there are no statistics: a window that needs them
// is refused, one given whole still draws NaN and -inf black, +inf white.
TEST_F(Picconvert, AnImageWithoutFinitePixels) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  testutil::write_file_bytes(dir.file("nf.if"), image_file_bytes(2, 2, {nan, kInf, -kInf, nan}));
  const std::string refusal =
      "SEVERE ERROR: Image file nf.if has no finite pixels (all 4 are NaN or infinite) to compute "
      "statistics from\n";
  // Each case needs a statistic somewhere: for an automatic window, for the end missing beside
  // --max 1, or for --stats even though the window is given whole.
  const std::vector<std::vector<std::string>> refused = {
      {"nf.if", "out.pgm"},
      {"nf.if", "out.png", "--format", "png", "--auto", "std1"},
      {"nf.if", "out.pgm", "--max", "1"},
      {"nf.if", "out.pgm", "--min", "0", "--max", "1", "--stats"},
      {"nf.if", "--format", "disp", "--stats", "--labels"},
  };
  for (const auto& args : refused) {
    SCOPED_TRACE(args.back());
    RunResult r = run(args);
    EXPECT_EQ(r.exitCode, 1);
    // The refusal must be the whole output: neither the non-finite warning nor the labels asked
    // for in the last case may come before it.
    EXPECT_EQ(r.out, refusal);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(testutil::file_exists(dir.file(args[1])));
  }
  const std::string warning =
      "WARNING ERROR: Image file nf.if has 4 non-finite pixels (NaN or infinite); statistics and "
      "automatic windows use only its finite pixels\n";
  RunResult r = run({"nf.if", "out.pgm", "--min", "0", "--max", "1"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, warning);
  // rows top first: +inf NaN, NaN -inf
  EXPECT_EQ(testutil::read_file_text(dir.file("out.pgm")), pgm_bytes(2, 2, {255, 0, 0, 0}));
  // Showing the image without --stats needs no statistics, so it succeeds with just the warning.
  r = run({"nf.if", "--format", "disp"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, warning);
}

TEST_F(Picconvert, RefusesPicturesWithoutPixelsOrBeyondTheirFormat) {
  // An 88-byte file: no columns, 268435647 rows (it once gave 268 MB of
  // empty lines), and the other way round.
  testutil::write_file_bytes(dir.file("tall.if"), image_file_bytes(0, 268435647, {}));
  testutil::write_file_bytes(dir.file("wide.if"), image_file_bytes(0x7fffffff, 0, {}));
  ASSERT_EQ(testutil::read_file_bytes(dir.file("tall.if")).size(), 88u);
  // At scale 5792 this image would be 46336 squared, still below 2^31, so 5793 is the first scale
  // to be refused. At scale 46341 the product 370728 * 370728 would wrap to 296512 in 32 bits and
  // look small, so the check depends on wider arithmetic.
  testutil::write_file_bytes(dir.file("e8.if"), image_file_bytes(8, 8, std::vector<float>(64, 1)));
  // One row of 20000 pixels: a PNG more than a million pixels wide but well
  // below 2^31 pixels in all.
  testutil::write_file_bytes(dir.file("row.if"),
                             image_file_bytes(20000, 1, std::vector<float>(20000, 1)));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"tall.if", "out.pgm", "--format", "pgmasc"},
       "SEVERE ERROR: Image file tall.if has no pixels (nx = 0, ny = 268435647)\n"},
      {{"tall.if", "out.png", "--format", "png", "--labels", "--stats"},
       "SEVERE ERROR: Image file tall.if has no pixels (nx = 0, ny = 268435647)\n"},
      {{"wide.if", "out.pgm"},
       "SEVERE ERROR: Image file wide.if has no pixels (nx = 2147483647, ny = 0)\n"},
      // 8 x 8 at scale 46341: 370728 by 370728, a 137 GB PGM
      {{"e8.if", "out.pgm", "--scale", "46341"},
       "SEVERE ERROR: A picture of 370728 by 370728 pixels is more than 2147483648 pixels\n"},
      // one step past 2^31 pixels: 46344 squared
      {{"e8.if", "out.pgm", "--format", "pgmasc", "--scale", "5793", "--stats"},
       "SEVERE ERROR: A picture of 46344 by 46344 pixels is more than 2147483648 pixels\n"},
      {{"row.if", "out.png", "--format", "png16", "--scale", "51"},
       "SEVERE ERROR: A PNG picture of 1020000 by 51 pixels is beyond 1000000 by 1000000 "
       "pixels\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    RunResult r = run(c.args);
    EXPECT_EQ(r.exitCode, 1);
    // refused before anything is printed or written
    EXPECT_EQ(r.out, c.message);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(testutil::file_exists(dir.file(c.args[1])));
  }
  // A PGM has no side limit: the row at scale 4 is written, 80000 by 4.
  RunResult r = run({"row.if", "row.pgm", "--scale", "4"});
  // 80000 by 4 is far below the limit on total pixels. The size check expects a 15-byte header and
  // one byte per pixel, 320015 bytes in all.
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(testutil::read_file_bytes(dir.file("row.pgm")).size(),
            std::string("P5\n80000 4\n255\n").size() + 80000u * 4);
}

TEST_F(Picconvert, HelpAndVersion) {
  RunResult r = run({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, kUsage);
  r = run({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  // The version text itself is left open, so a new version number does not break the test.
  EXPECT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.back(), '\n');
}

TEST_F(Picconvert, RefusesBadOptionArguments) {
  struct Case {
    std::vector<std::string> options;
    const char* message;
  };
  // Numbers must be used up to their last character, so "2x" and "1e" fail instead of being read
  // as 2 and 1, and a scale must be at least 1. Mode names are matched with their case.
  const Case cases[] = {
      {{"--scale", "2x"}, "Error setting --scale to 2x"},
      {{"--scale", "0"}, "Error setting --scale to 0"},
      {{"--scale", "-2"}, "Error setting --scale to -2"},
      {{"--scale", ""}, "Error setting --scale to "},
      {{"--min", "abc"}, "Error setting --min to abc"},
      {{"--max", "1e"}, "Error setting --max to 1e"},
      {{"--auto", "STD1"}, "Invalid auto mode STD1"},
      {{"--auto", "std4"}, "Invalid auto mode std4"},
      {{"--center", "Median"}, "Invalid center mode Median"},
      {{"--format", "PNG"}, "Invalid format mode PNG"},
      {{"--format", "jpeg"}, "Invalid format mode jpeg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"in.if", "out.pgm"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = run(args);
    EXPECT_EQ(r.exitCode, 1);
    // The message and the usage text both go to standard output, the message first and repeating
    // the argument as typed.
    EXPECT_EQ(r.out, std::string("SEVERE ERROR: ") + c.message + "\n" + kUsage);
    EXPECT_FALSE(testutil::file_exists(dir.file("out.pgm")));
  }
}

TEST_F(Picconvert, RefusesABadCommandLine) {
  // Too few names, too many names, an output name together with disp, an unknown option and an
  // option without its value all end the same way: the usage text alone, without a SEVERE ERROR
  // line.
  const std::vector<std::vector<std::string>> cases = {
      {"in.if"},
      {},
      {"in.if", "out.pgm", "extra.pgm"},
      {"in.if", "out.pgm", "--format", "disp"},
      {"in.if", "out.pgm", "--bogus"},
      {"in.if", "out.pgm", "--scale"},
  };
  for (const auto& args : cases) {
    RunResult r = run(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, kUsage);
    EXPECT_FALSE(testutil::file_exists(dir.file("out.pgm")));
  }
  RunResult r = run({"in.if", "--bogus"});
  EXPECT_NE(r.err.find("bogus"), std::string::npos);  // getopt_long's complaint
}

TEST_F(Picconvert, RefusesAMissingOrForeignInput) {
  testutil::write_file_text(dir.file("text.if"), std::string(200, 'x'));
  // These bytes begin like a real header, 88 in little-endian order and the first byte of the next
  // field, and then stop. text.if is the opposite case: longer than a header but with the wrong
  // contents.
  testutil::write_file_bytes(dir.file("short.if"), {0x58, 0x00, 0x46});
  for (const char* name : {"missing.if", "text.if", "short.if"}) {
    SCOPED_TRACE(name);
    RunResult r = run({name, "out.pgm"});
    EXPECT_EQ(r.exitCode, 1);
    // All three cases share one message, so an unreadable file is reported as missing, and it goes
    // to standard error, unlike the SEVERE ERROR messages.
    EXPECT_EQ(r.err, std::string("Exception: File ") + name + " does not exist\n");
    EXPECT_FALSE(testutil::file_exists(dir.file("out.pgm")));
  }
}

TEST_F(Picconvert, AnOutputThatCannotBeWrittenIsAFailure) {
  ASSERT_EQ(run({"in.if", "old.png", "--format", "png"}).exitCode, 0);
  // Kept to prove that a failed conversion onto an existing file leaves the earlier picture as it
  // was.
  std::string old = testutil::read_file_text(dir.file("old.png"));
  const std::vector<std::vector<std::string>> cases = {
      {"in.if", "missing/out.pgm"},
      {"in.if", "missing/out.png", "--format", "png16"},
      {"in.if", "missing/out.txt", "--format", "pgmasc"},
      {"in.if", ".", "--format", "png"},
      // a scaled size beyond what a picture can hold
      {"in.if", "old.png", "--format", "png", "--scale", "2000000000"},
      // libpng refuses a width above its limit
      {"in.if", "old.png", "--format", "png", "--scale", "400000"},
      {"in.if", "big.png", "--format", "png16", "--scale", "400000"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[1]);
    RunResult r = run(args);
    EXPECT_EQ(r.exitCode, 1);
    // Only the prefix is checked because the cases fail for different reasons, from a missing
    // folder to a 3 by 2 image scaled to 1200000 by 800000.
    EXPECT_NE(r.out.find("SEVERE ERROR: "), std::string::npos) << r.out;
  }
  EXPECT_EQ(testutil::read_file_text(dir.file("old.png")), old);
  // nothing half-written is left, under the output name or beside it
  EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"in.if", "old.png"}));
}

}  // namespace
