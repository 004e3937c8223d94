/*
 * Runs the sinoview program as a child process on small synthetic projection files and checks its
 * exit code, its text output and the image it writes. Tests that need an input build a ScanBytes
 * in memory, serialise it into a temporary folder, run the program there with relative file names,
 * and inspect what came out. The failure tests also check that no out.if is left behind. Scan
 * contents come from testutil::make_scan, so its fill pattern and default header values are part
 * of what several tests expect.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/DataFileBytes.h"
#include "common/TestUtil.h"

using testutil::ImageBytes;
using testutil::RunResult;
using testutil::ScanBytes;
using testutil::TempDir;

namespace {

// Compared letter for letter, so a change to the program's help text, even to its grammar, must be
// made here as well.
const char kUsage[] =
    "usage: sinoview in-proj-file out-if-file [OPTIONS]\n"
    "Converts a projection file to a IF file\n"
    "\n"
    "   --verbose   Verbose mode\n"
    "   --dump      Dump all scan data\n"
    "   --version   Print version\n"
    "   --help      Print this help message\n";

uint32_t float_bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

class SinoviewTest : public ::testing::Test {
 protected:
  // The file lands in the fixture's folder, which is why tests ignore the returned path and pass
  // just "in.pj" to run(). A second call with the same name replaces the scan, which loops over
  // several scans rely on.
  std::string writeScan(const ScanBytes& scan, const std::string& name = "in.pj") {
    std::string path = dir.file(name);
    testutil::write_file_bytes(path, testutil::projection_file_bytes(scan));
    return path;
  }
  RunResult run(const std::vector<std::string>& args) {
    return testutil::run_program("sinoview", args, dir.path());
  }
  // GoogleTest builds a new fixture for each TEST_F, so files do not carry over between tests.
  // Cases looped over inside one test do share this folder.
  TempDir dir;
};

TEST_F(SinoviewTest, StoresViewsInReverseRowOrderBitForBit) {
  ScanBytes scan = testutil::make_scan(3, 4);
  scan.values[0][1] = -0.0f;
  scan.values[0][2] = 1e-40f;  // subnormal: must survive the copy unchanged
  scan.values[2][3] = -7.5e30f;
  writeScan(scan);

  RunResult r = run({"in.pj", "out.if"});
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_EQ("", r.out);

  ImageBytes im = testutil::parse_image_file(testutil::read_file_bytes(dir.file("out.if")));
  ASSERT_TRUE(im.valid);
  EXPECT_EQ(4, im.nx);
  EXPECT_EQ(3, im.ny);
  EXPECT_EQ(7, im.pixelFormat);
  EXPECT_EQ(1, im.dataType);
  // Image row i holds view 2 - i: row 0 is view 2 and row 2 is view 0, while detectors keep their
  // order as columns.
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 4; j++)
      EXPECT_EQ(float_bits(scan.values[2 - i][j]), float_bits(im.pixel(j, i)))
          << "column " << j << " row " << i;
  // The -0.0f was put in view 0, detector 1, so after the flip it must appear at column 1, row 2.
  EXPECT_EQ(float_bits(-0.0f), float_bits(im.pixel(1, 2)));
}

TEST_F(SinoviewTest, CarriesTheScanLabelThenTheConversionLabel) {
  ScanBytes scan = testutil::make_scan(2, 3, "phantom scan remark");
  scan.calcTime = 12.75;
  writeScan(scan);

  RunResult r = run({"in.pj", "out.if"});
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  ImageBytes im = testutil::parse_image_file(testutil::read_file_bytes(dir.file("out.if")));
  ASSERT_TRUE(im.valid);
  ASSERT_EQ(2, im.numLabels);
  // Fatal assertion, because labels[0] and labels[1] are indexed below.
  ASSERT_EQ(2u, im.labels.size());

  EXPECT_EQ(1, im.labels[0].type);
  EXPECT_EQ("phantom scan remark", im.labels[0].text);
  EXPECT_EQ(12.75, im.labels[0].calcTime);
  for (int k = 0; k < 6; k++)
    EXPECT_EQ(scan.date[k], im.labels[0].date[k]) << "date field " << k;

  EXPECT_EQ(1, im.labels[1].type);
  EXPECT_EQ("Conversion from .pj to .if", im.labels[1].text);
  EXPECT_EQ(0.0, im.labels[1].calcTime);
  // The scans of make_scan carry 100 in this first date field, as the tomobuild test expects of
  // its copied label, so a copied date would fail here.
  EXPECT_GE(im.labels[1].date[0], 120);  // stamped now, not copied from the scan
}

TEST_F(SinoviewTest, VerbosePrintsTheHeaderSummary) {
  writeScan(testutil::make_scan(3, 4));
  RunResult r = run({"--verbose", "in.pj", "out.if"});
  ASSERT_EQ(0, r.exitCode) << r.err;
  // The whole output is compared, so an extra line, a different order or a change in make_scan's
  // header defaults fails the test.
  EXPECT_EQ(
      "Number of detectors: 4\n"
      "    Number of views: 3\n"
      "             Remark: test scan\n"
      "           Geometry: parallel\n"
      "       Focal Length: 5\n"
      "      Field Of View: 3.5\n"
      "             phmLen: 2.5\n"
      "           detStart: -1.25\n"
      "             detInc: 0.125\n"
      "           rotStart: 0\n"
      "             rotInc: 0.5\n",
      r.out);
  EXPECT_TRUE(testutil::file_exists(dir.file("out.if")));
}

TEST_F(SinoviewTest, DumpWinsOverVerboseAndShowsEveryView) {
  writeScan(testutil::make_scan(3, 2));
  RunResult r = run({"--verbose", "--dump", "in.pj", "out.if"});
  ASSERT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ(0u, r.out.find("Projections Data\n\n"));
  EXPECT_EQ(std::string::npos, r.out.find("Number of detectors: "));
  // The expected numbers follow the scan's fill: angles step by 0.5 per view, and view 2 starts 20
  // above view 0, giving 20.25 and 21.25 against 0.25 and 1.25.
  EXPECT_NE(std::string::npos, r.out.find("View 0: angle 0.000000\n  0.2500    1.2500  \n"));
  EXPECT_NE(std::string::npos, r.out.find("View 1: angle 0.500000\n"));
  EXPECT_NE(std::string::npos, r.out.find("View 2: angle 1.000000\n 20.2500   21.2500  \n"));
  EXPECT_TRUE(testutil::file_exists(dir.file("out.if")));
}

TEST_F(SinoviewTest, CommandLineOutcomes) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    bool usage;
  };
  writeScan(testutil::make_scan(2, 2));
  const Case cases[] = {
      {{}, 1, true},
      {{"in.pj"}, 1, true},
      {{"in.pj", "out.if", "extra"}, 1, true},
      {{"--help"}, 0, true},
      {{"--help", "in.pj", "out.if"}, 0, true},
      {{"--nosuch", "in.pj", "out.if"}, 1, true},
      {{"--verbose=1", "in.pj", "out.if"}, 1, true},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args)
      shown += a + " ";
    RunResult r = run(c.args);
    EXPECT_EQ(c.exitCode, r.exitCode) << shown;
    if (c.usage) {
      EXPECT_NE(std::string::npos, r.out.find(kUsage)) << shown << r.out;
    }
    // The folder is shared by all cases, so this holds only while no case succeeds in converting;
    // a successful one added to the table would make later cases fail too.
    EXPECT_FALSE(testutil::file_exists(dir.file("out.if"))) << shown;
  }
}

TEST_F(SinoviewTest, UsageNamesTheProgramWithoutItsPath) {
  RunResult r = run({"--help"});
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(kUsage, r.out);
}

TEST_F(SinoviewTest, RejectedOptionShowsTheComplaintAndUsage) {
  RunResult r = run({"--bogus", "in.pj", "out.if"});
  EXPECT_EQ(1, r.exitCode);
  EXPECT_NE(std::string::npos, r.err.find("bogus"));
  EXPECT_EQ(kUsage, r.out);
}

TEST_F(SinoviewTest, VersionIgnoresEverythingElse) {
  // Three operands are one too many for a conversion, so exit code 0 shows that --version is
  // handled before the operands are counted.
  RunResult r = run({"--version", "a", "b", "c"});
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(std::string(TOMO_VERSION) + "\n", r.out);
}

TEST_F(SinoviewTest, RefusesUnreadableProjectionFiles) {
  ScanBytes scan = testutil::make_scan(3, 4);
  std::vector<unsigned char> good = testutil::projection_file_bytes(scan);

  std::vector<unsigned char> badSignature = good;
  badSignature[2] = 0x4B;
  std::vector<unsigned char> shortHeader(good.begin(), good.begin() + 50);
  std::vector<unsigned char> shortRemark(good.begin(), good.begin() + 97);
  // The prefix lengths here depend on the serialised size of this 3 by 4 scan and its default
  // remark; changing either moves the point where the file is cut.
  std::vector<unsigned char> missingViews(good.begin(), good.begin() + 103 + 28);
  ScanBytes boastful = scan;
  // Only the count is changed after make_scan has filled the scan, so the header disagrees with
  // the data that follows it.
  boastful.nView = 1000000;  // far more views than the file holds
  ScanBytes wide = scan;
  wide.nDet = 100000000;
  ScanBytes negative = scan;
  negative.nDet = -4;

  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"bad signature", badSignature},
      {"short header", shortHeader},
      {"short remark", shortRemark},
      {"missing views", missingViews},
      {"more views than held", testutil::projection_file_bytes(boastful)},
      {"more detectors than held", testutil::projection_file_bytes(wide)},
      {"negative detector count", testutil::projection_file_bytes(negative)},
  };
  for (const Case& c : cases) {
    testutil::write_file_bytes(dir.file("bad.pj"), c.bytes);
    // With --dump, a reader that printed views before finding the file bad would show "View 0";
    // the check below demands that the refusal comes first.
    RunResult r = run({"--dump", "bad.pj", "out.if"});
    EXPECT_EQ(1, r.exitCode) << c.what;
    EXPECT_NE(std::string::npos, r.out.find("SEVERE ERROR: Can not open projection file bad.pj"))
        << c.what << ": " << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("View 0")) << c.what;
    EXPECT_FALSE(testutil::file_exists(dir.file("out.if"))) << c.what;
  }

  // A file that does not exist gets the same message and exit code as a damaged one.
  RunResult r = run({"nosuch.pj", "out.if"});
  EXPECT_EQ(1, r.exitCode);
  EXPECT_NE(std::string::npos, r.out.find("SEVERE ERROR: Can not open projection file nosuch.pj"));
  EXPECT_FALSE(testutil::file_exists(dir.file("out.if")));
}

TEST_F(SinoviewTest, FailsWhenTheImageCannotBeWritten) {
  writeScan(testutil::make_scan(2, 2));
  RunResult r = run({"in.pj", "no/such/folder/out.if"});
  EXPECT_EQ(1, r.exitCode);
  // The folder does not exist, so the output cannot be created; the input is valid, and the
  // message must name the output path.
  EXPECT_NE(std::string::npos, r.out.find("no/such/folder/out.if")) << r.out;
}

TEST_F(SinoviewTest, RefusesAScanWithoutViewsOrDetectors) {
  // A sinogram of no columns or no rows is an image no reader takes: refused,
  // named, nothing written. scanstat still prints such a file as it is.
  struct Case {
    int nView;
    int nDet;
    std::string message;
  };
  const Case cases[] = {
      {0, 4, "SEVERE ERROR: Invalid number of views nView=0 in projection file in.pj\n"},
      {3, 0, "SEVERE ERROR: Invalid number of detectors nDet=0 in projection file in.pj\n"},
      {0, 0, "SEVERE ERROR: Invalid number of detectors nDet=0 in projection file in.pj\n"},
  };
  for (const Case& c : cases) {
    writeScan(testutil::make_scan(c.nView, c.nDet));
    RunResult r = run({"in.pj", "out.if"});
    EXPECT_EQ(1, r.exitCode) << c.message;
    // Equality rather than a search: the refusal must be the only text on standard output.
    EXPECT_EQ(c.message, r.out);
    EXPECT_FALSE(testutil::file_exists(dir.file("out.if"))) << c.message;
    // Reads the same in.pj with the other tool, showing that the refusal belongs to the conversion
    // and not to the reading of the file format.
    RunResult stat = testutil::run_program("scanstat", {"in.pj"}, dir.path());
    EXPECT_EQ(0, stat.exitCode) << c.message << stat.out;
    EXPECT_NE(std::string::npos,
              stat.out.find("Number of views: " + std::to_string(c.nView) + "\n"))
        << stat.out;
  }
}

}  // namespace
