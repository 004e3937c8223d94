#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/DataFileBytes.h"
#include "common/TestUtil.h"

using testutil::RunResult;
using testutil::TempDir;

namespace {

const double kPi = 3.14159265358979323846;

// An address space that holds an ordinary run but no image of a gigabyte.
const size_t kSmallMemory = size_t{256} << 20;

RunResult tomobuild(const TempDir& dir, const std::vector<std::string>& args) {
  return testutil::run_program("tomobuild", args, dir.path());
}

// A small parallel scan: 5 views over pi of 13 detectors, wider than the
// image, holding a centred bump.
testutil::ScanBytes small_scan() {
  testutil::ScanBytes scan = testutil::make_scan(5, 13, "small scan");
  scan.rotInc = kPi / 5;
  scan.detInc = 0.25;
  scan.detStart = -1.5;
  scan.phmLen = 2.0;
  for (int v = 0; v < 5; v++) {
    scan.angles[v] = v * kPi / 5;
    for (int j = 0; j < 13; j++)
      scan.values[v][j] = static_cast<float>(std::exp(-(j - 6) * (j - 6) / 4.0));
  }
  return scan;
}

void write_scan(const TempDir& dir, const std::string& name, const testutil::ScanBytes& scan) {
  testutil::write_file_bytes(dir.file(name), testutil::projection_file_bytes(scan));
}

testutil::ImageBytes read_image(const TempDir& dir, const std::string& name) {
  return testutil::parse_image_file(testutil::read_file_bytes(dir.file(name)));
}

TEST(TomobuildCommandLine, ExitCodesForInvalidCommandLines) {
  TempDir dir;
  write_scan(dir, "in.pj", small_scan());
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    bool usage;
  };
  const Case cases[] = {
      {{}, 1, true},
      {{"in.pj", "out.if", "8", "8", "extra"}, 1, true},
      {{"in.pj", "out.if", "8", "8", "--zeropad", "3x"}, 1, true},
      {{"in.pj", "out.if", "8", "8", "--filter-param", "abc"}, 1, true},
      {{"in.pj", "out.if", "8", "8", "--trace", "everything"}, 1, true},
      // Spelled as the usage text spells it, which is no option: invalid.
      {{"in.pj", "out.if", "8", "8", "--preinterpolate", "2"}, 1, true},
      {{"in.pj", "out.if", "8", "8", "--no-such-option"}, 1, true},
      {{"in.pj", "out.if", "8", "8", "--filter"}, 1, true},
      {{"--help"}, 0, true},
      {{"--version"}, 0, false},
  };
  for (const Case& c : cases) {
    RunResult r = tomobuild(dir, c.args);
    std::string joined;
    for (const std::string& a : c.args)
      joined += a + " ";
    EXPECT_EQ(r.exitCode, c.exitCode) << joined;
    EXPECT_EQ(r.out.rfind("usage: tomobuild raysum-file image-file nx-image ny-image [OPTIONS]\n", 0) ==
                  0,
              c.usage)
        << joined << r.out;
    EXPECT_FALSE(testutil::file_exists(dir.file("out.if"))) << joined;
  }
  EXPECT_NE(tomobuild(dir, {"--no-such-option"}).err.find("no-such-option"), std::string::npos);
  EXPECT_EQ(tomobuild(dir, {"--version"}).out, std::string(TOMO_VERSION) + "\n");
}

TEST(TomobuildCommandLine, UsageTextListsEveryOption) {
  TempDir dir;
  RunResult r = tomobuild(dir, {"--help"});
  EXPECT_NE(r.out.find("\nImage reconstruction from raysum projections\n\n  raysum-file     Input "
                       "raysum file\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("\n  --preinterpolate  Preinterpolation factor (default = 1)\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("\n    diff2       Optimized difference method (default)\n"),
            std::string::npos);
  std::string last = "  --help         Print this help message\n";
  EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 52);

  // The whole text, letter for letter, including its known slips ("discete",
  // "fourier_table", "Trigometric") and the defaults it misstates.
  const std::string usage =
      "usage: tomobuild raysum-file image-file nx-image ny-image [OPTIONS]\n"
      "Image reconstruction from raysum projections\n"
      "\n"
      "  raysum-file     Input raysum file\n"
      "  image-file      Output image file in ROV2E format\n"
      "  nx-image        Number of columns in output image\n"
      "  ny-image        Number of rows in output image\n"
      "  --interp        Interpolation method during backprojection\n"
      "    nearest     Nearest neighbor interpolation\n"
      "    linear      Linear interpolation\n"
      "  --preinterpolate  Preinterpolation factor (default = 1)\n"
      "                    Used only with frequency-based filtering\n"
      "  --filter       Filter name\n"
      "    abs_bandlimit Abs * Bandlimiting (default)\n"
      "    abs_sinc      Abs * Sinc\n"
      "    abs_cosine    Abs * Cosine\n"
      "    abs_hamming   Abs * Hamming\n"
      "    shepp         Shepp-Logan\n"
      "    bandlimit     Bandlimiting\n"
      "    sinc          Sinc\n"
      "    cosine        Cosine\n"
      "    triangle      Triangle\n"
      "    hamming       Hamming\n"
      "  --filter-method  Filter method before backprojections\n"
      "    convolution      Spatial filtering (default)\n"
      "    fourier          Frequency filtering with discete fourier\n"
      "    fourier_table    Frequency filtering with table lookup fourier\n"
      "    fft              Fast Fourier Transform\n"
      "  --zeropad n   Set zeropad level (default = 0)\n"
      "                set n to number of powers to two to pad\n"
      "  --filter-generation  Filter Generation mode\n"
      "    direct       Use direct filter in spatial or frequency domain (default)\n"
      "    inverse_fourier  Use inverse fourier transform of inverse filter\n"
      "  --backproj    Backprojection Method\n"
      "    trig        Trigometric functions at every point\n"
      "    table       Trigometric functions with precalculated table\n"
      "    diff        Difference method\n"
      "    diff2       Optimized difference method (default)\n"
      "    idiff2      Optimized difference method with integer math\n"
      "    idiff3      Highly-optimized difference method with integer math\n"
      "  --filter-param Alpha level for Hamming filter\n"
      "  --trace        Set tracing to level\n"
      "     none        No tracing (default)\n"
      "     console     Text level tracing\n"
      "     phantom     Trace phantom\n"
      "     proj        Trace allrays\n"
      "     plot        Trace plotting\n"
      "     clipping    Trace clipping\n"
      "  --verbose      Turn on verbose mode\n"
      "  --debug        Turn on debug mode\n"
      "  --version      Print version\n"
      "  --help         Print this help message\n";
  EXPECT_EQ(r.out, usage);
}

TEST(Tomobuild, WritesTheImageWithTheScanLabelThenItsOwnRemark) {
  TempDir dir;
  write_scan(dir, "in.pj", small_scan());
  struct Case {
    std::vector<std::string> options;
    std::string remark;
  };
  const Case cases[] = {
      {{}, "tomobuild: 8x6, abs_bandlimit, linear, preinterpolationFactor=1, idiff3"},
      {{"--filter-param", "0.5", "--filter", "hamming", "--interp", "nearest", "--backproj",
        "trig"},
       "tomobuild: 8x6, hamming: alpha=0.5, nearest, preinterpolationFactor=1, trig"},
      {{"--filter-param", "0"}, "tomobuild: 8x6, abs_bandlimit: alpha=0, linear, "
                                "preinterpolationFactor=1, idiff3"},
      // Six significant digits; a negative parameter leaves the filter name alone; an
      // empty zero-pad argument reads as 0.
      {{"--filter-param", "0.123456789"}, "tomobuild: 8x6, abs_bandlimit: alpha=0.123457, linear, "
                                          "preinterpolationFactor=1, idiff3"},
      {{"--filter-param", "-2", "--zeropad", ""},
       "tomobuild: 8x6, abs_bandlimit, linear, preinterpolationFactor=1, idiff3"},
      // A unique prefix of the long option; its method and level stay out of the remark.
      {{"--preinterp", "2", "--filter-method", "rfftw", "--zeropad", "2", "--debug", "--interp",
        "freq_preinterpolationj"},
       "tomobuild: 8x6, abs_bandlimit, freq_preinterpolationj, preinterpolationFactor=2, idiff3"},
      // fft is a name of the real transforms, which preinterpolate.
      {{"--filter-method", "fft", "--preinterpolation-factor", "2"},
       "tomobuild: 8x6, abs_bandlimit, linear, preinterpolationFactor=2, idiff3"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"in.pj", "out.if", "8", "6"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = tomobuild(dir, args);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    testutil::ImageBytes im = read_image(dir, "out.if");
    ASSERT_TRUE(im.valid);
    EXPECT_EQ(im.nx, 8);
    EXPECT_EQ(im.ny, 6);
    EXPECT_EQ(im.pixelFormat, 7);
    EXPECT_EQ(im.dataType, 1);
    ASSERT_EQ(im.labels.size(), 2u);
    EXPECT_EQ(im.labels[0].type, 1);
    EXPECT_EQ(im.labels[0].text, "small scan");
    EXPECT_EQ(im.labels[0].calcTime, 1.5);
    EXPECT_EQ(im.labels[0].date[0], 100);
    EXPECT_EQ(im.labels[1].type, 1);
    EXPECT_EQ(im.labels[1].text, c.remark);
    EXPECT_GE(im.labels[1].calcTime, 0.0);
    // The bump is at the centre: the middle of the image is its brightest part.
    float centre = im.pixel(3, 2) + im.pixel(4, 3) + im.pixel(3, 3) + im.pixel(4, 2);
    float corners = im.pixel(0, 0) + im.pixel(7, 0) + im.pixel(0, 5) + im.pixel(7, 5);
    EXPECT_GT(centre, corners);
  }
}

TEST(Tomobuild, DefaultsAreIdiff3LinearAndZeropadOne) {
  // The usage text calls diff2 and a zero-pad level of 0 the defaults; the
  // program's own are idiff3 and 1, with linear interpolation.
  TempDir dir;
  write_scan(dir, "in.pj", small_scan());
  auto pixels_of = [&](std::vector<std::string> options) {
    std::vector<std::string> args = {"in.pj", "out.if", "8", "6"};
    args.insert(args.end(), options.begin(), options.end());
    RunResult r = tomobuild(dir, args);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return read_image(dir, "out.if").pixels;
  };
  std::vector<float> defaults = pixels_of({});
  ASSERT_EQ(defaults.size(), 48u);
  EXPECT_EQ(defaults, pixels_of({"--backproj", "idiff3", "--interp", "linear", "--filter",
                                 "abs_bandlimit", "--filter-method", "convolution",
                                 "--filter-generation", "direct"}));
  EXPECT_NE(defaults, pixels_of({"--backproj", "diff2"}));
  // Zero padding shows only in the frequency methods.
  std::vector<float> fft = pixels_of({"--filter-method", "fft"});
  EXPECT_EQ(fft, pixels_of({"--filter-method", "fft", "--zeropad", "1"}));
  EXPECT_NE(fft, pixels_of({"--filter-method", "fft", "--zeropad", "0"}));
}

TEST(Tomobuild, VerboseAndConsoleTracePrintInOrder) {
  TempDir dir;
  write_scan(dir, "in.pj", small_scan());
  RunResult r = tomobuild(dir, {"in.pj", "out.if", "4", "4", "--verbose", "--trace", "CONSOLE"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  size_t remark = r.out.find(
      "SRemark: tomobuild: 4x4, abs_bandlimit, linear, preinterpolationFactor=1, idiff3\n");
  size_t header = r.out.find("Number of detectors: 13\n");
  size_t first = r.out.find("Reconstructing view 0 (last = 4)\n");
  size_t last = r.out.find("Reconstructing view 4 (last = 4)\n");
  size_t runTime = r.out.find("Run time: ");
  EXPECT_EQ(remark, 0u);
  EXPECT_LT(remark, header);
  EXPECT_LT(header, first);
  EXPECT_LT(first, last);
  EXPECT_LT(last, runTime);
  EXPECT_NE(runTime, std::string::npos);
  EXPECT_EQ(r.out.substr(r.out.size() - 9), " seconds\n");

  r = tomobuild(dir, {"in.pj", "out.if", "4", "4", "--trace", "plot"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
}

TEST(Tomobuild, FailsWithoutWritingAnImage) {
  TempDir dir;
  testutil::ScanBytes scan = small_scan();
  write_scan(dir, "in.pj", scan);
  std::vector<unsigned char> bytes = testutil::projection_file_bytes(scan);
  testutil::write_file_bytes(dir.file("cut.pj"),
                             std::vector<unsigned char>(bytes.begin(), bytes.end() - 7));
  testutil::write_file_text(dir.file("foreign.pj"), std::string(200, 'x'));
  testutil::ScanBytes still = scan;
  still.rotInc = 0;
  write_scan(dir, "still.pj", still);
  testutil::ScanBytes empty = testutil::make_scan(0, 13, "no views");
  write_scan(dir, "empty.pj", empty);
  testutil::ScanBytes huge = scan;
  for (std::vector<float>& view : huge.values)
    for (float& value : view)
      value *= 3e38f;
  write_scan(dir, "huge.pj", huge);
  // Two thirds as large: of a 5 x 5 image only the pixel on the bump's
  // centre, where every view adds its peak, sums beyond a float (before the
  // rotation scale 1.8 times the peak value, the next pixel 1.0 times).
  testutil::ScanBytes peak = scan;
  for (std::vector<float>& view : peak.values)
    for (float& value : view)
      value *= 2e38f;
  write_scan(dir, "peak.pj", peak);

  struct Case {
    std::vector<std::string> args;
    std::string message;
    std::string image;
  };
  const Case cases[] = {
      {{"missing.pj", "out.if", "8", "8"}, "Can not read projection file missing.pj", "out.if"},
      {{"cut.pj", "out.if", "8", "8"}, "Can not read projection file cut.pj", "out.if"},
      {{"foreign.pj", "out.if", "8", "8"}, "Can not read projection file foreign.pj", "out.if"},
      {{"in.pj", "out.if", "abc", "8"}, "Invalid number of image columns abc", "out.if"},
      {{"in.pj", "out.if", "8", "0"}, "Invalid number of image rows 0", "out.if"},
      {{"in.pj", "out.if", "2.5", "8"}, "Invalid number of image columns 2.5", "out.if"},
      {{"in.pj", "no/such/dir/out.if", "8", "8"}, "Can not write image file no/such/dir/out.if",
       "no/such/dir/out.if"},
      {{"in.pj", "out.if", "8", "8", "--backproj", "foo"},
       "Error creating backprojector: Invalid backprojection name foo\n", "out.if"},
      {{"in.pj", "out.if", "8", "8", "--interp", "cubic"},
       "Error creating backprojector: Invalid interpolation name cubic\n", "out.if"},
      {{"in.pj", "out.if", "8", "8", "--filter", "%s%n"},
       "Error creating ProcessSignal: Invalid Filter name %s%n\n", "out.if"},
      {{"still.pj", "out.if", "8", "8"},
       "Error creating backprojector: Rotation increment must be non-zero "
       "[Backprojector::initBackprojector]\n",
       "out.if"},
      {{"empty.pj", "out.if", "8", "8"}, "No views to backproject", "out.if"},
      // A Hamming window of 1 to 2e39 does not fit a float.
      {{"in.pj", "out.if", "8", "8", "--filter", "hamming", "--filter-param", "1e39"},
       "Error creating ProcessSignal: Filter parameter 1e+39 too large for the hamming filter: "
       "its window exceeds the range of a float\n",
       "out.if"},
      {{"in.pj", "out.if", "8", "8", "--filter", "abs_hamming", "--filter-param", "1e39",
        "--filter-method", "rfftw"},
       "Error creating ProcessSignal: Filter parameter 1e+39 too large for the abs_hamming "
       "filter: its window exceeds the range of a float\n",
       "out.if"},
      // Finite values near a float's limit whose image sums beyond it.
      {{"huge.pj", "out.if", "8", "8"},
       "SEVERE ERROR: Reconstruction overflows the image's floats in 4 of 64 pixels; image file "
       "out.if not written\n",
       "out.if"},
      {{"peak.pj", "out.if", "5", "5"},
       "SEVERE ERROR: Reconstruction overflows the image's floats in 1 of 25 pixels; image file "
       "out.if not written\n",
       "out.if"},
  };
  for (const Case& c : cases) {
    RunResult r = tomobuild(dir, c.args);
    EXPECT_EQ(r.exitCode, 1) << c.args[0] << " " << c.args[2] << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_FALSE(testutil::file_exists(dir.file(c.image))) << c.message;
  }
  // A device that takes no data: the write fails after the file was opened.
  if (testutil::file_exists("/dev/full")) {
    RunResult full = tomobuild(dir, {"in.pj", "/dev/full", "8", "8"});
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_NE(full.out.find("Can not write image file /dev/full"), std::string::npos);
  }
  // The driver's failure text is all that is written, as one line.
  RunResult r = tomobuild(dir, {"in.pj", "out.if", "8", "8", "--backproj", "foo"});
  EXPECT_EQ(r.out, "Error creating backprojector: Invalid backprojection name foo\n");
}

TEST(Tomobuild, RefusesHeaderFieldsThatLeaveNoImage) {
  // The image spans the phantom length and is scaled by the rotation
  // increment; detectors sit at the detector increment, fan rays start at the
  // focal length. A field that makes no sense there is refused, named.
  TempDir dir;
  const double nan = std::nan("");
  const double inf = HUGE_VAL;
  using testutil::ScanBytes;
  struct Case {
    double ScanBytes::*field;
    double value;
    int geometry;
    std::string message;
  };
  const std::string badLength = "SEVERE ERROR: Invalid phantom length phmLen=";
  const std::string badIncrement = "SEVERE ERROR: Invalid detector increment detInc=";
  const Case cases[] = {
      {&ScanBytes::phmLen, nan, 0, badLength + "nan in projection file bad.pj\n"},
      {&ScanBytes::phmLen, 0, 0, badLength + "0 in projection file bad.pj\n"},
      {&ScanBytes::phmLen, -2, 0, badLength + "-2 in projection file bad.pj\n"},
      {&ScanBytes::phmLen, inf, 0, badLength + "inf in projection file bad.pj\n"},
      {&ScanBytes::phmLen, -inf, 1, badLength + "-inf in projection file bad.pj\n"},
      {&ScanBytes::phmLen, nan, 2, badLength + "nan in projection file bad.pj\n"},
      {&ScanBytes::rotInc, nan, 0,
       "Error creating backprojector: Rotation increment must be non-zero "
       "[Backprojector::initBackprojector]\n"},
      // The increment enters the filter: it must be a positive finite length
      // (a negative one negated the image).
      {&ScanBytes::detInc, inf, 0, badIncrement + "inf in projection file bad.pj\n"},
      {&ScanBytes::detInc, nan, 1, badIncrement + "nan in projection file bad.pj\n"},
      {&ScanBytes::detInc, 0, 0, badIncrement + "0 in projection file bad.pj\n"},
      {&ScanBytes::detInc, -0.25, 0, badIncrement + "-0.25 in projection file bad.pj\n"},
      {&ScanBytes::detInc, -0.25, 2, badIncrement + "-0.25 in projection file bad.pj\n"},
      // Positive, but so small that the kernel's 1 / detInc^2 overflows.
      {&ScanBytes::detInc, 1e-300, 0,
       "Error creating ProcessSignal: Detector increment 1e-300 overflows the abs_bandlimit "
       "filter\n"},
      {&ScanBytes::focalLength, nan, 1,
       "Error creating backprojector: Focal length must be positive "
       "[Backprojector::initBackprojector]\n"},
  };
  for (const Case& c : cases) {
    ScanBytes scan = small_scan();
    scan.geometry = c.geometry;
    scan.*c.field = c.value;
    write_scan(dir, "bad.pj", scan);
    RunResult r = tomobuild(dir, {"bad.pj", "out.if", "8", "8", "--verbose"});
    EXPECT_EQ(r.exitCode, 1) << c.message;
    // The header is shown as read, then the refusal.
    EXPECT_NE(r.out.find("Number of detectors: 13\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), c.message.size())), c.message);
    EXPECT_FALSE(testutil::file_exists(dir.file("out.if"))) << c.message;
  }

  // One value or angle that is not finite spread over the whole image (or
  // dropped its view): the first one is named by view and detector.
  struct Record {
    int view;
    int detector;  // -1: the view's angle
    double value;
    int geometry;
    std::string message;
  };
  const std::string badValue = "SEVERE ERROR: Invalid detector value ";
  const std::string badAngle = "SEVERE ERROR: Invalid view angle ";
  const Record records[] = {
      {3, 7, nan, 0, badValue + "nan of view 3 detector 7 in projection file bad.pj\n"},
      {0, 0, inf, 0, badValue + "inf of view 0 detector 0 in projection file bad.pj\n"},
      {4, 12, -inf, 1, badValue + "-inf of view 4 detector 12 in projection file bad.pj\n"},
      {2, -1, nan, 0, badAngle + "nan of view 2 in projection file bad.pj\n"},
      {2, -1, inf, 2, badAngle + "inf of view 2 in projection file bad.pj\n"},
      {4, -1, -inf, 1, badAngle + "-inf of view 4 in projection file bad.pj\n"},
  };
  for (const Record& c : records) {
    ScanBytes scan = small_scan();
    scan.geometry = c.geometry;
    if (c.detector < 0)
      scan.angles[c.view] = c.value;
    else
      scan.values[c.view][c.detector] = static_cast<float>(c.value);
    write_scan(dir, "bad.pj", scan);
    RunResult r = tomobuild(dir, {"bad.pj", "out.if", "8", "8"});
    EXPECT_EQ(r.exitCode, 1) << c.message;
    EXPECT_EQ(r.out, c.message);
    EXPECT_FALSE(testutil::file_exists(dir.file("out.if"))) << c.message;
  }

  // The reader keeps such files readable: scanstat prints them as they are.
  ScanBytes scan = small_scan();
  scan.phmLen = nan;
  scan.detInc = -0.25;
  scan.values[3][7] = static_cast<float>(nan);
  write_scan(dir, "bad.pj", scan);
  RunResult stat = testutil::run_program("scanstat", {"bad.pj"}, dir.path());
  EXPECT_EQ(stat.exitCode, 0);
  EXPECT_NE(stat.out.find("phmLen: nan\n"), std::string::npos) << stat.out;
  EXPECT_NE(stat.out.find("detInc: -0.25\n"), std::string::npos) << stat.out;
}

TEST(Tomobuild, FieldsTheReconstructionDoesNotUseMayHoldAnything) {
  // The view angles come from the records, the detector positions from the
  // increment about the centre: the starts, the field of view and a parallel
  // scan's focal length do not enter the image.
  TempDir dir;
  write_scan(dir, "in.pj", small_scan());
  ASSERT_EQ(tomobuild(dir, {"in.pj", "good.if", "8", "8"}).exitCode, 0);
  const std::vector<float> good = read_image(dir, "good.if").pixels;
  ASSERT_EQ(good.size(), 64u);
  testutil::ScanBytes scan = small_scan();
  scan.rotStart = std::nan("");
  scan.detStart = HUGE_VAL;
  scan.fieldOfView = std::nan("");
  scan.focalLength = -HUGE_VAL;
  scan.calcTime = std::nan("");
  write_scan(dir, "odd.pj", scan);
  RunResult r = tomobuild(dir, {"odd.pj", "odd.if", "8", "8"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(read_image(dir, "odd.if").pixels, good);
}

TEST(Tomobuild, RefusesAnImageItCannotHold) {
  // The pixel array's byte count is a 32-bit field: 23170 squared pixels of
  // 4 bytes fit, 23171 squared do not; such sizes are refused before anything
  // is read. Within it, 256 MB of address space hold no 1 GB image, nor the
  // table method's two 128 MB tables of a 4000 by 4000 image, nor a filter of
  // 2^30 points. Every run is limited, so that a size let through fails at
  // once. A file without views is refused before a filter for its detector
  // count (here 2^27) is built.
  TempDir dir;
  write_scan(dir, "in.pj", small_scan());
  write_scan(dir, "wide.pj", testutil::make_scan(0, 134217728, "no views"));
  struct Case {
    std::vector<std::string> args;
    std::string message;
    bool needsLimit;
  };
  const Case cases[] = {
      {{"in.pj", "out.if", "100000", "100000"},
       "SEVERE ERROR: Image of 100000 x 100000 pixels is too large for an image file\n", false},
      {{"in.pj", "out.if", "23171", "23171"},
       "SEVERE ERROR: Image of 23171 x 23171 pixels is too large for an image file\n", false},
      {{"missing.pj", "out.if", "1", "536870912"},
       "SEVERE ERROR: Image of 1 x 536870912 pixels is too large for an image file\n", false},
      {{"in.pj", "out.if", "16000", "16000"},
       "SEVERE ERROR: Not enough memory for an image of 16000 x 16000 pixels\n", true},
      {{"in.pj", "out.if", "4000", "4000", "--backproj", "table"},
       "SEVERE ERROR: Not enough memory for the reconstruction of an image of 4000 x 4000 "
       "pixels\n",
       true},
      // A filter of 2^30 points for the view's 13 detectors.
      {{"in.pj", "out.if", "8", "8", "--filter-method", "fft", "--zeropad", "27"},
       "SEVERE ERROR: Not enough memory for the reconstruction of an image of 8 x 8 pixels\n",
       true},
      {{"wide.pj", "out.if", "8", "8"},
       "Error creating backprojector: No views to backproject [Backprojector::initBackprojector]\n",
       false},
  };
  for (const Case& c : cases) {
    // AddressSanitizer reserves the address space itself.
    if (c.needsLimit && !testutil::address_space_limit_works())
      continue;
    RunResult r = testutil::run_program_with_memory("tomobuild", c.args, dir.path(), kSmallMemory);
    EXPECT_EQ(r.exitCode, 1) << c.message;
    EXPECT_EQ(r.out, c.message);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(testutil::file_exists(dir.file("out.if"))) << c.message;
  }
  // The same limit leaves room for an ordinary reconstruction.
  RunResult r = testutil::run_program_with_memory("tomobuild", {"in.pj", "out.if", "64", "64"},
                                                  dir.path(), kSmallMemory);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

// The Shepp-Logan phantom's own values, from its element table: centre,
// semi-axes, rotation in degrees and attenuation of each ellipse.
double shepp_logan(double x, double y) {
  static const double e[][6] = {
      {0.0000, 0.0000, 0.6900, 0.9200, 0.0, 1.00},    {0.0000, -0.0184, 0.6624, 0.8740, 0.0, -0.98},
      {0.2200, 0.0000, 0.1100, 0.3100, -18.0, -0.02}, {-0.2200, 0.0000, 0.1600, 0.4100, 18.0, -0.02},
      {0.0000, 0.3500, 0.2100, 0.2500, 0.0, 0.01},    {0.0000, 0.1000, 0.0460, 0.0460, 0.0, 0.01},
      {0.0000, -0.1000, 0.0460, 0.0460, 0.0, 0.01},   {-0.0800, -0.6050, 0.0460, 0.0230, 0.0, 0.01},
      {0.0000, -0.6050, 0.0230, 0.0230, 0.0, 0.01},   {0.0600, -0.6050, 0.0230, 0.0230, 0.0, 0.01},
      {0.5538, -0.3858, 0.0330, 0.2060, -18.0, 0.03},
  };
  double sum = 0;
  for (const auto& el : e) {
    double a = el[4] * kPi / 180;
    double dx = x - el[0];
    double dy = y - el[1];
    double u = dx * std::cos(a) + dy * std::sin(a);
    double v = -dx * std::sin(a) + dy * std::cos(a);
    if ((u / el[2]) * (u / el[2]) + (v / el[3]) * (v / el[3]) <= 1)
      sum += el[5];
  }
  return sum;
}

struct Agreement {
  int compared = 0;
  double meanError = 0;
  double maxError = 0;
};

// Compares a reconstruction with the phantom at the pixel centres inside the
// head that lie at least three pixels from any edge of its elements (the
// ringing beside the bright skull is left out).
Agreement compare_with_phantom(const testutil::ImageBytes& im, double phmLen) {
  Agreement a;
  double xInc = phmLen / im.nx;
  double yInc = phmLen / im.ny;
  double sum = 0;
  for (int ix = 0; ix < im.nx; ix++) {
    for (int iy = 0; iy < im.ny; iy++) {
      double x = -phmLen / 2 + (ix + 0.5) * xInc;
      double y = -phmLen / 2 + (iy + 0.5) * yInc;
      double value = shepp_logan(x, y);
      if (value == 0)
        continue;
      bool nearEdge = false;
      for (int k = 0; k < 16 && !nearEdge; k++) {
        double angle = k * kPi / 8;
        nearEdge = shepp_logan(x + 3 * xInc * std::cos(angle), y + 3 * yInc * std::sin(angle)) != value;
      }
      if (nearEdge)
        continue;
      double err = std::fabs(im.pixel(ix, iy) - value);
      sum += err;
      a.maxError = std::max(a.maxError, err);
      a.compared++;
    }
  }
  a.meanError = a.compared ? sum / a.compared : 0;
  return a;
}

TEST(TomobuildEndToEnd, SheppLoganReconstructsCloseToThePhantom) {
  TempDir dir;
  for (const char* nDet : {"367", "366"}) {
    RunResult scan = testutil::run_program(
        "rayscan", {"sl.pj", nDet, "360", "--phantom", "shepp-logan"}, dir.path());
    ASSERT_EQ(scan.exitCode, 0) << scan.out << scan.err;
    std::vector<unsigned char> pj = testutil::read_file_bytes(dir.file("sl.pj"));
    double phmLen = testutil::get_lef64(pj, 56);
    for (const char* backproj : {"idiff3", "trig"}) {
      RunResult r = tomobuild(dir, {"sl.pj", "sl.if", "128", "128", "--backproj", backproj});
      ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
      Agreement a = compare_with_phantom(read_image(dir, "sl.if"), phmLen);
      // The head's contrasts are 0.01 to 0.03 on a level of 0.02.
      EXPECT_GT(a.compared, 128 * 128 / 4) << nDet;
      EXPECT_LT(a.meanError, 0.001) << nDet << " " << backproj;
      EXPECT_LT(a.maxError, 0.006) << nDet << " " << backproj;
    }
  }
}

TEST(TomobuildEndToEnd, FanBeamScansReconstructAsCloseAsTheParallelScan) {
  TempDir dir;
  RunResult scan = testutil::run_program(
      "rayscan", {"par.pj", "121", "120", "--phantom", "shepp-logan"}, dir.path());
  ASSERT_EQ(scan.exitCode, 0) << scan.out << scan.err;
  double phmLen = testutil::get_lef64(testutil::read_file_bytes(dir.file("par.pj")), 56);
  ASSERT_EQ(tomobuild(dir, {"par.pj", "par.if", "64", "64"}).exitCode, 0);
  Agreement parallel = compare_with_phantom(read_image(dir, "par.if"), phmLen);
  ASSERT_GT(parallel.compared, 64 * 64 / 6);
  ASSERT_LT(parallel.meanError, 0.001);

  struct Method {
    const char* method;
    const char* generation;
  };
  const Method methods[] = {{"convolution", "direct"},      {"fourier", "inverse_fourier"},
                            {"fouier_table", "inverse_fourier"}, {"fft", "inverse_fourier"},
                            {"fftw", "inverse_fourier"},    {"rfftw", "inverse_fourier"}};
  for (const char* geometry : {"equiangular", "equilinear"}) {
    // A fan-beam scan for reconstruction goes once round the phantom.
    scan = testutil::run_program("rayscan", {"fan.pj", "121", "240", "--phantom", "shepp-logan",
                                             "--geometry", geometry, "--rotangle", "2"},
                                 dir.path());
    ASSERT_EQ(scan.exitCode, 0) << scan.out << scan.err;
    for (const Method& m : methods) {
      RunResult r = tomobuild(dir, {"fan.pj", "fan.if", "64", "64", "--filter-method", m.method,
                                    "--filter-generation", m.generation});
      ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
      testutil::ImageBytes im = read_image(dir, "fan.if");
      for (float p : im.pixels)
        ASSERT_TRUE(std::isfinite(p)) << geometry << " " << m.method;
      Agreement a = compare_with_phantom(im, phmLen);
      EXPECT_EQ(a.compared, parallel.compared);
      EXPECT_LT(a.meanError, 2 * parallel.meanError) << geometry << " " << m.method;
      EXPECT_LT(a.maxError, 2.5 * parallel.maxError) << geometry << " " << m.method;
    }
  }
}

// The correlation of a reconstruction with the phantom at the pixel centres
// inside the circle the image's square encloses (a fan scan's corners lie
// outside what every view covers).
double correlation_with_phantom(const testutil::ImageBytes& im, double phmLen) {
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  double n = 0;
  for (int ix = 0; ix < im.nx; ix++) {
    for (int iy = 0; iy < im.ny; iy++) {
      double x = -phmLen / 2 + (ix + 0.5) * phmLen / im.nx;
      double y = -phmLen / 2 + (iy + 0.5) * phmLen / im.ny;
      if (x * x + y * y > phmLen * phmLen / 4)
        continue;
      double a = im.pixel(ix, iy);
      double b = shepp_logan(x, y);
      n++;
      sa += a;
      sb += b;
      saa += a * a;
      sbb += b * b;
      sab += a * b;
    }
  }
  return (sab - sa * sb / n) / std::sqrt((saa - sa * sa / n) * (sbb - sb * sb / n));
}

// A preinterpolated view is read in samples by every interpolation and every
// backprojector, parallel and fan: each factor above 1 reconstructs the
// phantom at least as closely as nearest interpolation at factor 1, and
// nearest interpolation of the finer view is frequency preinterpolation. A
// filter method that cannot preinterpolate filters at factor 1, says so once,
// and gives the factor-1 image.
TEST(TomobuildEndToEnd, PreinterpolationFactorsReconstructAsWellAsFactorOne) {
  TempDir dir;
  for (const char* geometry : {"parallel", "equiangular"}) {
    std::vector<std::string> args = {"s.pj", "121", "240", "--phantom", "shepp-logan",
                                      "--geometry", geometry};
    if (std::string(geometry) != "parallel")
      args.insert(args.end(), {"--rotangle", "2"});
    RunResult scan = testutil::run_program("rayscan", args, dir.path());
    ASSERT_EQ(scan.exitCode, 0) << scan.out << scan.err;
    double phmLen = testutil::get_lef64(testutil::read_file_bytes(dir.file("s.pj")), 56);
    const std::vector<std::string> rfftw = {"--filter-method", "rfftw", "--filter-generation",
                                            "inverse_fourier"};
    std::vector<std::string> nearestOne = {"s.pj", "one.if", "64", "64", "--interp", "nearest"};
    nearestOne.insert(nearestOne.end(), rfftw.begin(), rfftw.end());
    ASSERT_EQ(tomobuild(dir, nearestOne).exitCode, 0);
    const double one = correlation_with_phantom(read_image(dir, "one.if"), phmLen);
    ASSERT_GT(one, 0.9) << geometry;
    for (const char* factor : {"2", "4"}) {
      for (const char* backproj : {"idiff3", "idiff2", "trig"}) {
        std::vector<float> freq;
        for (const char* interp : {"freq_preinterpolationj", "nearest", "linear"}) {
          std::vector<std::string> run = {"s.pj", "f.if", "64", "64", "--preinterpolation-factor",
                                          factor, "--interp", interp, "--backproj", backproj};
          run.insert(run.end(), rfftw.begin(), rfftw.end());
          RunResult r = tomobuild(dir, run);
          ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
          testutil::ImageBytes im = read_image(dir, "f.if");
          EXPECT_GT(correlation_with_phantom(im, phmLen), one)
              << geometry << " factor " << factor << " " << backproj << " " << interp;
          if (freq.empty()) {
            freq = im.pixels;
          } else if (std::string(interp) == "nearest") {
            EXPECT_EQ(im.pixels, freq) << geometry << " factor " << factor << " " << backproj;
          }
        }
      }
    }
    for (const char* method : {"convolution", "fourier", "fouier_table"}) {
      for (const char* interp : {"linear", "freq_preinterpolationj"}) {
        ASSERT_EQ(tomobuild(dir, {"s.pj", "f1.if", "64", "64", "--filter-method", method,
                                  "--interp", interp})
                      .exitCode,
                  0);
        RunResult r = tomobuild(dir, {"s.pj", "f2.if", "64", "64", "--filter-method", method,
                                      "--preinterpolation-factor", "2", "--interp", interp});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(r.out, std::string("WARNING ERROR: Filter method ") + method +
                             " does not preinterpolate: preinterpolation factor 2 taken as 1 "
                             "[ProcessSignal::init]\n")
            << geometry;
        testutil::ImageBytes f2 = read_image(dir, "f2.if");
        EXPECT_EQ(f2.pixels, read_image(dir, "f1.if").pixels)
            << geometry << " " << method << " " << interp;
        // The history label records the factor that was used.
        ASSERT_EQ(f2.labels.size(), 2u);
        EXPECT_EQ(f2.labels[1].text, std::string("tomobuild: 64x64, abs_bandlimit, ") + interp +
                                         ", preinterpolationFactor=1, idiff3");
      }
    }
  }
}

}  // namespace
