/*
 * Runs the shapepaint program in a temporary directory and checks the image file it writes, its
 * label and its messages. Expected pixels come from a second path: the tests call the phantom and
 * filter library directly with the same settings and compare the floats exactly. Most refusals are
 * checked by exit code, message and the absence of out.if, which works because each test starts
 * with a directory of its own. Within one test, runs that reuse out.if overwrite the image, so it
 * is read back before the next run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/DataFileBytes.h"
#include "common/TestUtil.h"
#include "datafiles/ImageArrayFile.h"
#include "phantom/Phantom.h"
#include "recon/SignalFilter.h"

using testutil::ImageBytes;
using testutil::RunResult;
using testutil::TempDir;

namespace {

const char kUsageFirstLine[] =
    "shapepaint_usage: shapepaint outfile nx ny [--phantom phantom-name] [--phmfile filename] "
    "[--filter filter-name] [OPTIONS]\n"
    "Generate phantom image from a predefined --phantom or a --phmfile\n"
    "\n"
    "     outfile         Name of output file for image\n";
const char kUsageLastLine[] = "     --help          Print this help message\n";

class ShapepaintTest : public ::testing::Test {
 protected:
  RunResult run(const std::vector<std::string>& args, const std::string& input = "") {
    return testutil::run_program("shapepaint", args, dir.path(), input);
  }
  // Parses the file as it stands on disk now; tests check valid before they rely on the other
  // fields.
  ImageBytes image(const std::string& name = "out.if") {
    return testutil::parse_image_file(testutil::read_file_bytes(dir.file(name)));
  }
  static bool hasUsage(const std::string& out) {
    // The opening text may stand anywhere, since an error message can come before it, but the
    // closing line must be the very end of the output. sizeof counts the terminating null, hence
    // the - 1. The length test keeps the subtraction from wrapping round on short output.
    const size_t at = out.find(kUsageFirstLine);
    return at != std::string::npos && out.size() >= sizeof kUsageLastLine - 1 &&
           out.compare(out.size() - (sizeof kUsageLastLine - 1), std::string::npos,
                       kUsageLastLine) == 0;
  }
  TempDir dir;
};

// The raster the library gives for the same phantom, for a second path that
// must agree with the program's file.
void expect_same_pixels(const ImageArrayFile& want, const ImageBytes& got) {
  // The sizes are asserted before the loops so that no pixel is read outside either image. A
  // failed assertion leaves this function only, and the calling test goes on.
  ASSERT_EQ(want.nx, got.nx);
  ASSERT_EQ(want.ny, got.ny);
  // Differing pixels are counted and reported once, as one wrong setting could otherwise give a
  // failure for each of 65536 pixels.
  int bad = 0;
  for (int i = 0; i < want.nx; i++)
    for (int j = 0; j < want.ny; j++)
      bad += want.arrayData[i][j] != got.pixel(i, j);
  EXPECT_EQ(0, bad);
}

TEST_F(ShapepaintTest, RasterisesAPredefinedPhantomWithItsLabel) {
  RunResult r = run({"out.if", "256", "256", "--phantom", "shepp-logan"});
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_EQ("", r.out);
  ImageBytes im = image();
  ASSERT_TRUE(im.valid);
  ASSERT_EQ(1u, im.labels.size());
  EXPECT_EQ(1, im.labels[0].type);
  EXPECT_EQ("shapepaint: nx=256, ny=256, nsample=1, phantom=shepp-logan", im.labels[0].text);
  EXPECT_GE(im.labels[0].calcTime, 0);
  EXPECT_EQ(1, im.boundsKnown);
  EXPECT_NEAR(-0.9292, im.xMin, 1e-9);
  EXPECT_NEAR(0.9292, im.yMax, 1e-9);
  // The brain near the centre: 1 - 0.98 rounded as the additions go.
  EXPECT_EQ(static_cast<float>(static_cast<float>(-0.98) + 1.0), im.pixel(128, 128));

  // Repeats the program's work through the library: the same phantom and size, and one sample per
  // pixel as the label says.
  Phantom phm;
  phm.createFromStandard("shepp-logan");
  ImageArrayFile want(256, 256);
  phm.rasterize(want, 1, 0);
  expect_same_pixels(want, im);
}

TEST_F(ShapepaintTest, SubSamplesAndDescriptionGoIntoTheImageAndLabel) {
  // The phantom is asked for as "Herman" but built below as "herman": the name is matched without
  // regard to case, while the label keeps the spelling given.
  RunResult r = run({"out.if", "40", "30", "--phantom", "Herman", "--nsample", "3", "--desc",
                     "a test"});
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  ImageBytes im = image();
  ASSERT_TRUE(im.valid);
  // The description follows the phantom name after a colon. Using at() makes a missing label a
  // test failure instead of a read past the end.
  EXPECT_EQ("shapepaint: nx=40, ny=30, nsample=3, phantom=Herman: a test", im.labels.at(0).text);
  Phantom phm;
  phm.createFromStandard("herman");
  ImageArrayFile want(40, 30);
  phm.rasterize(want, 3, 0);
  expect_same_pixels(want, im);
}

TEST_F(ShapepaintTest, PhantomFileAddsToAPredefinedPhantomAndNamesTheFile) {
  testutil::write_file_text(dir.file("extra.phm"), "rectangle 0.3 0.3 0.1 0.1 0 2\n");
  RunResult r = run({"out.if", "64", "64", "--phantom", "shepp-logan", "--phmfile", "extra.phm"});
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  ImageBytes im = image();
  ASSERT_TRUE(im.valid);
  // When both sources are given the label names only the file, although the predefined phantom is
  // in the picture too.
  EXPECT_EQ("shapepaint: nx=64, ny=64, nsample=1, phantomFile=extra.phm", im.labels.at(0).text);
  Phantom phm;
  // The predefined phantom comes first and the file's rectangle is added to it, the order in which
  // the comparison image must be built.
  phm.createFromStandard("shepp-logan");
  ASSERT_TRUE(phm.createFromFile(dir.file("extra.phm")));
  ImageArrayFile want(64, 64);
  phm.rasterize(want, 1, 0);
  expect_same_pixels(want, im);
}

TEST_F(ShapepaintTest, UnitPulseIsOneBrightPixelWhateverElseIsAsked) {
  // The second round also asks for a filter, which must change nothing: the unit pulse takes
  // precedence.
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, std::vector<std::string>{"--filter", "hamming"}}) {
    std::vector<std::string> args = {"out.if", "5", "4", "--phantom", "unitpulse"};
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = run(args);
    ASSERT_EQ(0, r.exitCode) << r.out << r.err;
    ImageBytes im = image();
    ASSERT_TRUE(im.valid);
    // The bright pixel is at nx / 2, ny / 2 in whole numbers: 5 / 2 = 2 and 4 / 2 = 2.
    for (int i = 0; i < 5; i++)
      for (int j = 0; j < 4; j++)
        EXPECT_EQ(i == 2 && j == 2 ? 1.0f : 0.0f, im.pixel(i, j)) << i << "," << j;
    // A unit pulse is not drawn from shapes with a size, so the file must not claim any bounds or
    // pixel spacing.
    EXPECT_EQ(0, im.boundsKnown);
    EXPECT_EQ(0, im.spacingKnown);
  }
}

TEST_F(ShapepaintTest, FilterImagesHoldTheResponseAtEachDistance) {
  struct Case {
    std::vector<std::string> options;
    const char* labelEnd;
    int filterId;
    int domainId;
    double bw, param;
  };
  // Each row pairs the options with the library arguments they must lead to. Where an option is
  // left out, the row shows its default: spatial domain, bandwidth 1 and parameter 1. The label
  // repeats the filter and domain as typed and leaves out bandwidth and parameter.
  const Case cases[] = {
      {{"--filter", "hamming"}, "filter=hamming - spatial", FILTER_HAMMING, DOMAIN_SPATIAL, 1, 1},
      {{"--filter", "hamming", "--filter-param", "0.54", "--filter-bw", "0.5"},
       "filter=hamming - spatial", FILTER_HAMMING, DOMAIN_SPATIAL, 0.5, 0.54},
      // The short spellings of the usage text stand for cosine, abs_cosine
      // and frequency.
      {{"--filter", "cos"}, "filter=cos - spatial", FILTER_COSINE, DOMAIN_SPATIAL, 1, 1},
      {{"--filter", "abs_cos", "--filter-domain", "freq", "--filter-bw", "8"},
       "filter=abs_cos - freq", FILTER_ABS_COSINE, DOMAIN_FREQUENCY, 8, 1},
      {{"--filter", "triangle", "--filter-domain", "frequency", "--filter-bw", "6"},
       "filter=triangle - frequency", FILTER_TRIANGLE, DOMAIN_FREQUENCY, 6, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"out.if", "7", "6"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = run(args);
    ASSERT_EQ(0, r.exitCode) << c.labelEnd << r.out << r.err;
    ImageBytes im = image();
    ASSERT_TRUE(im.valid);
    EXPECT_EQ(std::string("shapepaint: nx=7, ny=6, nsample=1, ") + c.labelEnd,
              im.labels.at(0).text);
    int nonzero = 0;
    for (int i = 0; i < 7; i++) {
      for (int j = 0; j < 6; j++) {
        // Distance is counted in pixels from the centre at 7 / 2 = 3 and 6 / 2 = 3. Pixel 0,0 lies
        // sqrt(9 + 9), about 4.24, away, and pixel 6,3 exactly 3.
        const double d = std::sqrt(static_cast<double>((i - 3) * (i - 3) + (j - 3) * (j - 3)));
        const double want = c.domainId == DOMAIN_SPATIAL
                                ? filter_spatial_response(c.filterId, c.bw, d, c.param)
                                : filter_frequency_response(c.filterId, c.bw, d, c.param);
        // The response is computed in double and rounded to float once, as the file stores it, so
        // exact equality is required.
        EXPECT_EQ(static_cast<float>(want), im.pixel(i, j)) << c.labelEnd << " " << i << "," << j;
        nonzero += im.pixel(i, j) != 0;
      }
    }
    // Guards against a comparison that passes only because both sides are zero nearly everywhere.
    EXPECT_GT(nonzero, 3) << c.labelEnd;
  }
}

TEST_F(ShapepaintTest, NarrowImagesHaveEveryPixelSet) {
  // With a single column or row there is no second pixel to take a spacing from. These sizes must
  // still give a complete image, in which a pixel left with stray contents would show up as
  // something other than 0.
  for (auto size : {std::pair<const char*, const char*>{"1", "5"}, {"6", "1"}, {"1", "1"}}) {
    RunResult r = run({"out.if", size.first, size.second, "--phantom", "shepp-logan"});
    ASSERT_EQ(0, r.exitCode) << r.out << r.err;
    ImageBytes im = image();
    ASSERT_TRUE(im.valid);
    // One factor is widened first so that the product is formed as size_t, like the vector's size.
    ASSERT_EQ(static_cast<size_t>(im.nx) * im.ny, im.pixels.size());
    for (float p : im.pixels)
      EXPECT_EQ(0.0f, p) << size.first << "x" << size.second;
  }
}

TEST_F(ShapepaintTest, TracePhantomAsksItsTwoQuestionsAfterWriting) {
  // The input answers both prompts: 2 for the scale, then 0 and 1 as the density limits. The
  // prompts have no newline, so they run together in the output.
  RunResult r = run({"out.if", "8", "8", "--phantom", "herman", "--trace", "phantom"}, "2\n0 1\n");
  ASSERT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ(
      "Enter display size scale (nominal = 1): "
      "Enter minimum and maximum densities (min, max): ",
      r.out);
  EXPECT_TRUE(image().valid);

  // The trace level is matched without regard to case, and at this level no question is asked even
  // though the answers are waiting.
  r = run({"out.if", "8", "8", "--phantom", "herman", "--trace", "CONSOLE"}, "2\n0 1\n");
  ASSERT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ("", r.out);

  // With no answers at hand the program still ends normally.
  r = run({"out.if", "8", "8", "--phantom", "herman", "--trace", "clipping"});
  EXPECT_EQ(0, r.exitCode);
}

TEST_F(ShapepaintTest, VerboseReportsTheRasterisingAndItsTime) {
  RunResult r = run({"out.if", "8", "8", "--phantom", "herman", "--verbose", "--debug"});
  ASSERT_EQ(0, r.exitCode) << r.err;
  // The time differs from run to run, so only the text before and after it is compared; " seconds"
  // with its newline is 9 characters.
  EXPECT_EQ(0u, r.out.find("Rasterize Phantom to Image\n\nTime to rasterized phantom: "));
  EXPECT_EQ(" seconds\n", r.out.substr(r.out.size() - 9));
}

TEST_F(ShapepaintTest, CommandLineOutcomes) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* outHas;  // besides the usage text
    const char* errHas;
  };
  // Rows with a message in outHas expect it on stdout together with the usage text. The sample
  // count 46341 is the first whole number whose square, 2147488281, no longer fits a 32-bit int.
  // An image of 100000 by 100000 is refused at ny, since nx alone is acceptable. The "--" ends the
  // options, so that -2 arrives as a size. The filter name "cosi" is refused although "cos" is a
  // valid short form.
  const Case cases[] = {
      {{}, 1, "", "No phantom defined\n\n"},
      {{"out.if", "8", "8"}, 1, "", "No phantom defined\n\n"},
      {{"out.if", "8", "8", "--phantom", ""}, 1, "", "No phantom defined\n\n"},
      {{"out.if", "8", "--phantom", "herman"}, 1, "", ""},
      {{"out.if", "8", "8", "9", "--phantom", "herman"}, 1, "", ""},
      {{"--help"}, 0, "", ""},
      {{"--version", "out.if", "8", "8"}, 0, "", TOMO_VERSION},
      {{"--nosuch", "out.if", "8", "8", "--phantom", "herman"}, 1, "", "nosuch"},
      {{"out.if", "8", "8", "--phantom", "herman", "--trace", "loud"}, 1, "", ""},
      {{"out.if", "8", "8", "--phantom", "herman", "--nsample", "2x"}, 1,
       "SEVERE ERROR: Error setting --nsample to 2x\n", ""},
      {{"out.if", "8", "8", "--phantom", "herman", "--nsample", "46341"}, 1,
       "SEVERE ERROR: Error setting --nsample to 46341\n", ""},
      {{"out.if", "8", "8", "--phantom", "herman", "--nsample", "2147483647"}, 1,
       "SEVERE ERROR: Error setting --nsample to 2147483647\n", ""},
      {{"out.if", "8", "8", "--filter", "hamming", "--filter-bw", "wide"}, 1,
       "SEVERE ERROR: Error setting --filter-bw to wide\n", ""},
      {{"out.if", "8", "8", "--filter", "hamming", "--filter-param", "1e"}, 1,
       "SEVERE ERROR: Error setting --filter-param to 1e\n", ""},
      {{"out.if", "8x", "8", "--phantom", "herman"}, 1, "SEVERE ERROR: Error setting nx to 8x\n",
       ""},
      {{"out.if", "8", "", "--phantom", "herman"}, 1, "SEVERE ERROR: Error setting ny to \n", ""},
      {{"out.if", "0", "8", "--phantom", "herman"}, 1, "SEVERE ERROR: Error setting nx to 0\n", ""},
      {{"--phantom", "herman", "--", "out.if", "8", "-2"}, 1, "SEVERE ERROR: Error setting ny to -2\n",
       ""},
      {{"out.if", "100000", "100000", "--phantom", "herman"}, 1,
       "SEVERE ERROR: Error setting ny to 100000\n", ""},
      {{"out.if", "8", "8", "--phantom", "brain"}, 1, "Invalid phantom name brain\n\n", ""},
      {{"out.if", "8", "8", "--filter", "bogus"}, 1, "SEVERE ERROR: Invalid Filter name bogus", ""},
      {{"out.if", "8", "8", "--filter", "cosi"}, 1, "SEVERE ERROR: Invalid Filter name cosi", ""},
      {{"out.if", "8", "8", "--filter", "sinc", "--filter-domain", "fourier"}, 1,
       "SEVERE ERROR: Invalid domain name fourier", ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args)
      shown += "'" + a + "' ";
    RunResult r = run(c.args);
    EXPECT_EQ(c.exitCode, r.exitCode) << shown;
    // Even the version request prints the usage text here, with the version itself on stderr.
    EXPECT_TRUE(hasUsage(r.out)) << shown << "\n" << r.out;
    // Searching for an empty string succeeds in any text, so a row that leaves a message empty
    // makes no demand on that stream.
    EXPECT_NE(std::string::npos, r.out.find(c.outHas)) << shown << "\n" << r.out;
    EXPECT_NE(std::string::npos, r.err.find(c.errHas)) << shown << "\n" << r.err;
    // No row may create the image, so the check holds for the whole table without deleting
    // anything between runs.
    EXPECT_FALSE(testutil::file_exists(dir.file("out.if"))) << shown;
  }
}

TEST_F(ShapepaintTest, NsampleBelowOneSamplesEachPixelOnce) {
  // The label keeps the count as given; the pixels are those of one sample
  // at each pixel's centre. An empty argument reads as 0.
  RunResult r = run({"one.if", "12", "9", "--phantom", "shepp-logan", "--nsample", "1"});
  ASSERT_EQ(0, r.exitCode) << r.out;
  // This one-sample image is the yardstick for all the counts below.
  const ImageBytes once = image("one.if");
  ASSERT_EQ(12u * 9u, once.pixels.size());
  // The argument and the number shown in the label are kept apart because they need not be the
  // same text. The last row is the smallest 32-bit int, where negating or subtracting one would
  // overflow.
  const struct {
    const char* arg;
    const char* shown;
  } cases[] = {{"0", "0"}, {"-3", "-3"}, {"", "0"}, {"-2147483648", "-2147483648"}};
  for (const auto& c : cases) {
    r = run({"out.if", "12", "9", "--phantom", "shepp-logan", "--nsample", c.arg});
    ASSERT_EQ(0, r.exitCode) << "'" << c.arg << "' " << r.out;
    EXPECT_EQ("", r.out);
    const ImageBytes im = image();
    EXPECT_EQ(once.pixels, im.pixels) << c.arg;
    ASSERT_EQ(1u, im.labels.size());
    EXPECT_EQ(std::string("shapepaint: nx=12, ny=9, nsample=") + c.shown + ", phantom=shepp-logan",
              im.labels[0].text);
  }
  // Two samples per axis do differ, so the comparison can tell.
  ASSERT_EQ(0, run({"two.if", "12", "9", "--phantom", "shepp-logan", "--nsample", "2"}).exitCode);
  EXPECT_NE(once.pixels, image("two.if").pixels);
}

TEST_F(ShapepaintTest, UsageNamesTheProgramWithoutItsPath) {
  RunResult r = run({"--help"});
  // A result of 0 means the usage text begins with the bare program name, with no directory in
  // front.
  EXPECT_EQ(0u, r.out.find(kUsageFirstLine));
  EXPECT_NE(std::string::npos, r.out.find("       abs_cos       Abs * Cosine\n"));
  EXPECT_NE(std::string::npos, r.out.find("         freq        Frequency domain\n"));
  EXPECT_EQ(std::string::npos, r.out.find("/shapepaint"));
}

TEST_F(ShapepaintTest, UnreadablePhantomFileFails) {
  // The first record is complete and the second has three numbers where the ellipse has six. One
  // good record must not be enough to get an image.
  testutil::write_file_text(dir.file("short.phm"), "ellipse 0 0 0.5 0.5 0 1\nrectangle 0 0 1\n");
  for (const char* file : {"missing.phm", "short.phm"}) {
    RunResult r = run({"out.if", "8", "8", "--phmfile", file});
    EXPECT_EQ(1, r.exitCode) << file;
    EXPECT_NE(std::string::npos, r.out.find(file)) << file << ": " << r.out;
    EXPECT_FALSE(testutil::file_exists(dir.file("out.if"))) << file;
  }
}

// The image holds 32-bit floats: an attenuation beyond their range, or
// attenuations that add up beyond it where elements overlap or sub-samples
// are summed, is refused with no image, where it gave infinite pixels.
TEST_F(ShapepaintTest, AttenuationsBeyondAFloatAreRefused) {
  // The first value fits a double but not a float, so reading the file already fails. In the
  // second row 2e38 + 2e38 = 4e38 is too large where the ellipses overlap. With the 8 pixels
  // spread over about -1 to 1, column 2, row 3 is centred near -0.375, -0.125, some 0.40 from the
  // middle and so inside the 0.5 ellipse; row 2 of that column is 0.53 away. In the third row two
  // sub-samples already sum to 6e38, though their mean would fit.
  struct {
    const char* text;
    const char* nsample;
    const char* message;
  } cases[] = {
      {"ellipse 0 0 1 1 0 1e308\n", "1",
       "WARNING ERROR: Attenuation 1e308 is beyond the range of a float (3.40282e+38) in record 1 of "
       "phantom file big.phm [Phantom::createFromFile]\n"},
      {"ellipse 0 0 1 1 0 2e38\nellipse 0 0 0.5 0.5 0 2e38\n", "1",
       "SEVERE ERROR: Attenuations add up beyond the range of a float (3.40282e+38) at column 2, "
       "row 3\n"},
      {"ellipse 0 0 1 1 0 3e38\n", "2",
       "SEVERE ERROR: Attenuations add up beyond the range of a float (3.40282e+38) at column 0, "
       "row 2\n"},
  };
  for (const auto& c : cases) {
    testutil::write_file_text(dir.file("big.phm"), c.text);
    RunResult r = run({"out.if", "8", "8", "--phmfile", "big.phm", "--nsample", c.nsample});
    EXPECT_EQ(1, r.exitCode) << c.text;
    // The output must be the message alone: unlike a bad command line, a failure while painting
    // prints no usage text.
    EXPECT_EQ(c.message, r.out) << c.text;
    EXPECT_FALSE(testutil::file_exists(dir.file("out.if"))) << c.text;
  }
  // The largest that still fits paints as it is.
  testutil::write_file_text(dir.file("big.phm"), "ellipse 0 0 1 1 0 3e38\n");
  // This run has to come after the loop, because it leaves an out.if that the checks for a missing
  // file would trip over.
  ASSERT_EQ(0, run({"out.if", "8", "8", "--phmfile", "big.phm"}).exitCode);
  EXPECT_EQ(3e38f, image().pixel(4, 4));
}

// A filter image is refused, with no image, where the Hamming window or the
// response at a wide band does not fit a float.
TEST_F(ShapepaintTest, FilterResponsesBeyondAFloatAreRefused) {
  // The parameter 1e39 is itself beyond a float, so the first row is refused for the window as a
  // whole and names no pixel. The second is refused at the first pixel computed, column 0, row 0.
  struct {
    std::vector<std::string> options;
    const char* message;
  } cases[] = {
      {{"--filter", "hamming", "--filter-param", "1e39"},
       "SEVERE ERROR: Filter parameter 1e+39 too large for the hamming filter: its window exceeds "
       "the range of a float\n"},
      {{"--filter", "abs_bandlimit", "--filter-bw", "1e200"},
       "SEVERE ERROR: Filter response beyond the range of a float (3.40282e+38) at column 0, row 0 "
       "with --filter-bw 1e+200 and --filter-param 1\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"out.if", "8", "8"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = run(args);
    // The second option string is the filter's name, used to tell the rows apart in a failure.
    EXPECT_EQ(1, r.exitCode) << c.options[1];
    EXPECT_EQ(c.message, r.out) << c.options[1];
    EXPECT_FALSE(testutil::file_exists(dir.file("out.if"))) << c.options[1];
  }
}

TEST_F(ShapepaintTest, UnwritableImageFails) {
  // Missing directories are not created: the write fails, and the message on stdout has to name
  // the path as it was given.
  RunResult r = run({"no/such/dir/out.if", "8", "8", "--phantom", "herman"});
  EXPECT_EQ(1, r.exitCode);
  EXPECT_NE(std::string::npos, r.out.find("no/such/dir/out.if")) << r.out;
}

}  // namespace
