// rayscan run as a user runs it: its failures, the projection file's header
// and remark read back byte by byte, raysums placed by the recorded detector
// start and spacing, and the chain through tomobuild.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/DataFileBytes.h"
#include "common/RayChord.h"
#include "common/TestUtil.h"

namespace {

using testutil::RunResult;
using testutil::TempDir;

const double kPi = 3.141592653589793;

// An address space that holds an ordinary scan but no gigabyte of raysums.
const size_t kSmallMemory = size_t{256} << 20;

RunResult rayscan(const TempDir& dir, const std::vector<std::string>& args) {
  return testutil::run_program("rayscan", args, dir.path());
}

// The projection file taken apart.
struct ScanFile {
  bool complete = false;
  int headerSize = 0;
  int signature = 0;
  int32_t nView = 0, nDet = 0, geometry = 0;
  double calcTime = 0, rotStart = 0, rotInc = 0, detStart = 0, detInc = 0;
  double phmLen = 0, focalLength = 0, fieldOfView = 0;
  std::string remark;
  std::vector<double> angles;
  std::vector<std::vector<float>> values;
};

ScanFile read_scan(const std::string& path) {
  using namespace testutil;
  ScanFile f;
  const std::vector<unsigned char> b = read_file_bytes(path);
  if (b.size() < 94)
    return f;
  f.headerSize = get_le16(b, 0);
  f.signature = get_le16(b, 2);
  f.nView = static_cast<int32_t>(get_le32(b, 4));
  f.nDet = static_cast<int32_t>(get_le32(b, 8));
  f.geometry = static_cast<int32_t>(get_le32(b, 12));
  f.calcTime = get_lef64(b, 16);
  f.rotStart = get_lef64(b, 24);
  f.rotInc = get_lef64(b, 32);
  f.detStart = get_lef64(b, 40);
  f.detInc = get_lef64(b, 48);
  f.phmLen = get_lef64(b, 56);
  f.focalLength = get_lef64(b, 64);
  f.fieldOfView = get_lef64(b, 72);
  const size_t remarkSize = get_le16(b, 92);
  if (b.size() < 94 + remarkSize)
    return f;
  f.remark.assign(b.begin() + 94, b.begin() + 94 + remarkSize);
  const size_t record = 12 + 4 * static_cast<size_t>(f.nDet);
  if (b.size() != f.headerSize + record * f.nView)
    return f;
  for (int v = 0; v < f.nView; v++) {
    const size_t at = f.headerSize + record * v;
    f.angles.push_back(get_lef64(b, at));
    if (static_cast<int32_t>(get_le32(b, at + 8)) != f.nDet)
      return f;
    std::vector<float> row;
    for (int i = 0; i < f.nDet; i++) row.push_back(get_lef32(b, at + 12 + 4 * i));
    f.values.push_back(row);
  }
  f.complete = true;
  return f;
}

std::string usage_text() {
  const RunResult help = testutil::run_program("rayscan", {"--help"});
  return help.out;
}

// The whole usage text, line by line as a user reads it; the program is
// named by the last part of its path.
const char* const kUsage =
    "usage: rayscan outfile ndet nview [--phantom phantom-name] [--phmfile filename] [OPTIONS]\n"
    "Calculate (projections) through phantom object, either a predefined --phantom or a --phmfile\n\n"
    "     outfile          Name of output file for projections\n"
    "     ndet             Number of detectors\n"
    "     nview            Number of rotated views\n"
    "     --phantom        Phantom to use for projection\n"
    "        herman        Herman head phantom\n"
    "        herman-b      Herman head phantom (Bordered)\n"
    "        shepp-logan   Shepp-Logan head phantom\n"
    "        shepp-logan-b Shepp-Logan head phantom (Bordered)\n"
    "        unitpulse     Unit pulse phantom\n"
    "     --phmfile        Get Phantom from phantom file\n"
    "     --desc           Description of raysum\n"
    "     --nray           Number of rays per detector (default = 1)\n"
    "     --rotangle       Degrees to rotate view through (multiple of PI)\n"
    "                      (default = 1)\n"
    "     --geometry       Geometry of scanning\n"
    "        parallel      Parallel scan beams (default)\n"
    "        equilinear    Equilinear divergent scan beams\n"
    "        equiangular   Equiangular divergent scan beams\n"
    "     --focal-length   Focal length ratio (ratio to radius of phantom)\n"
    "                      (default = 1)\n"
    "     --field-of-view  Field of view (ratio to diameter of phantom square)\n"
    "                      (default = 1)\n"
    "     --trace          Trace level to use\n"
    "        none          No tracing (default)\n"
    "        console       Trace text level\n"
    "        phantom       Trace phantom image\n"
    "        proj          Trace projections\n"
    "        plot          Trace plot\n"
    "        clipping      Trace clipping\n"
    "     --verbose        Verbose mode\n"
    "     --debug          Debug mode\n"
    "     --version        Print version\n"
    "     --help           Print this help message\n";

TEST(RayscanCommandLine, HelpAndVersion) {
  const RunResult help = testutil::run_program("rayscan", {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out, kUsage);
  EXPECT_EQ(help.err, "");

  const RunResult version = testutil::run_program("rayscan", {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, std::string(TOMO_VERSION) + "\n");
}

struct FailureCase {
  std::vector<std::string> args;
  std::string err;       // standard error, exactly ("*" for anything not empty)
  std::string outStart;  // the start of standard output
  bool usage;            // standard output ends with the usage text
};

TEST(RayscanCommandLine, FailuresExitOneAndWriteNothing) {
  const std::string usage = usage_text();
  const std::vector<FailureCase> cases = {
      {{}, "No phantom defined\n\n", "usage: ", true},
      {{"p.pj", "5", "4"}, "No phantom defined\n\n", "usage: ", true},
      {{"p.pj", "5", "4", "--phantom", "herman", "--nray", "x"}, "Error setting --nray to x\n", "usage: ", true},
      {{"--nray", "3.5", "--phantom", "herman", "p.pj", "5", "4"}, "Error setting --nray to 3.5\n", "usage: ", true},
      {{"--rotangle", "1x", "--phantom", "herman", "p.pj", "5", "4"}, "Error setting --rotangle to 1x\n", "usage: ", true},
      {{"--focal-length", "big", "p.pj", "5", "4"}, "Error setting --focal-length to big\n", "usage: ", true},
      {{"--field-of-view", "2 ", "p.pj", "5", "4"}, "Error setting --field-of-view to 2 \n", "usage: ", true},
      {{"--phantom", "herman", "--field-of-view", "0", "p.pj", "5", "4"}, "Error setting --field-of-view to 0\n",
       "usage: ", true},
      {{"--phantom", "herman", "--field-of-view", "-1", "p.pj", "5", "4"}, "Error setting --field-of-view to -1\n",
       "usage: ", true},
      {{"--phantom", "herman", "--focal-length", "0", "p.pj", "5", "4"}, "Error setting --focal-length to 0\n",
       "usage: ", true},
      {{"--phantom", "herman", "--geometry", "equiangular", "--focal-length", "-1", "p.pj", "5", "4"},
       "Error setting --focal-length to -1\n", "usage: ", true},
      {{"--trace", "loud", "--phantom", "herman", "p.pj", "5", "4"}, "", "usage: ", true},
      {{"--colour", "--phantom", "herman", "p.pj", "5", "4"}, "*", "usage: ", true},
      {{"--phantom", "herman", "p.pj", "5"}, "", "usage: ", true},
      {{"--phantom", "herman", "p.pj", "5", "4", "6"}, "", "usage: ", true},
      {{"--phantom", "herman", "p.pj", "5x", "4"}, "Error setting --ndet to 5x\n", "usage: ", true},
      {{"--phantom", "herman", "p.pj", "5", "-"}, "Error setting --nview to -\n", "usage: ", true},
      {{"--phantom", "brain", "p.pj", "5", "4"}, "", "Invalid phantom name brain\n\nusage: ", true},
      {{"--phantom", "shepp-logan", "p.pj", "0", "4"}, "",
       "Scanner Creation Error: nView & nDet must be greater than 0\n", false},
      {{"--phantom", "shepp-logan", "--", "p.pj", "5", "-2"}, "",
       "Scanner Creation Error: nView & nDet must be greater than 0\n", false},
      {{"--phantom", "shepp-logan", "--geometry", "fan", "p.pj", "5", "4"}, "",
       "Scanner Creation Error: Invalid geometry name fan\n", false},
      {{"--phantom", "shepp-logan", "--geometry", "equilinear", "--focal-length", "0.5", "p.pj", "5", "4"}, "",
       "Scanner Creation Error: Focal Point inside of phantom\n", false},
      {{"--phantom", "shepp-logan", "--focal-length", "0.5", "p.pj", "5", "4"}, "",
       "Scanner Creation Error: Focal Point inside of phantom\n", false},
      {{"--phantom", "shepp-logan", "--geometry", "equiangular", "--field-of-view", "3", "p.pj", "5", "4"}, "",
       "Scanner Creation Error: Focal Point inside of phantom\n", false},
      {{"--phantom", "shepp-logan", "--focal-length", "1e101", "p.pj", "5", "4"}, "",
       "Scanner Creation Error: Focal length ratio 1e+101 is above the largest a scan can represent, 1e+100\n",
       false},
      {{"--phantom", "shepp-logan", "--field-of-view", "1e308", "p.pj", "31", "10"}, "",
       "Scanner Creation Error: Field of view ratio 1e+308 is above the largest a scan can represent, 1e+100\n",
       false},
  };
  for (const FailureCase& c : cases) {
    TempDir dir;
    const RunResult r = rayscan(dir, c.args);
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    EXPECT_EQ(r.exitCode, 1) << shown;
    if (c.err == "*")
      EXPECT_FALSE(r.err.empty()) << shown;
    else
      EXPECT_EQ(r.err, c.err) << shown;
    EXPECT_EQ(r.out.rfind(c.outStart, 0), 0u) << shown << "\n" << r.out;
    if (c.usage) {
      ASSERT_GE(r.out.size(), usage.size()) << shown;
      EXPECT_EQ(r.out.substr(r.out.size() - usage.size()), usage) << shown;
    } else {
      EXPECT_EQ(r.out, c.outStart) << shown;
    }
    EXPECT_FALSE(testutil::file_exists(dir.file("p.pj"))) << shown;
  }
}

TEST(RayscanCommandLine, RefusesAScanTooLargeForItsSinogram) {
  // The ndet by nview values form the scan's sinogram image, whose 4-byte
  // pixels must fit a 32-bit byte count. The counts are checked before the
  // phantom is read; counts below 1 stay the scanner's to refuse.
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::string notPositive = "Scanner Creation Error: nView & nDet must be greater than 0\n";
  const Case cases[] = {
      {{"--phantom", "shepp-logan", "p.pj", "100000", "100000"},
       "SEVERE ERROR: Scan of 100000 detectors by 100000 views is too large\n"},
      {{"--phantom", "shepp-logan", "p.pj", "268435456", "2"},
       "SEVERE ERROR: Scan of 268435456 detectors by 2 views is too large\n"},
      {{"--phmfile", "missing.phm", "p.pj", "2", "268435456"},
       "SEVERE ERROR: Scan of 2 detectors by 268435456 views is too large\n"},
      {{"--phantom", "shepp-logan", "--", "p.pj", "-100000", "-100000"}, notPositive},
      {{"--phantom", "shepp-logan", "p.pj", "0", "2000000000"}, notPositive},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // Limited, so that counts let through fail at once.
    const RunResult r = testutil::run_program_with_memory("rayscan", c.args, dir.path(), kSmallMemory);
    EXPECT_EQ(r.exitCode, 1) << c.out;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(testutil::file_exists(dir.file("p.pj"))) << c.out;
  }
}

TEST(RayscanFiles, ReportsAScanThatMemoryCannotHold) {
  if (!testutil::address_space_limit_works())
    GTEST_SKIP() << "AddressSanitizer reserves the address space itself";
  // 256 MB of address space hold no 1 GB of raysums; the file already there
  // is left as it was.
  TempDir dir;
  testutil::write_file_text(dir.file("p.pj"), "older file");
  RunResult r = testutil::run_program_with_memory(
      "rayscan", {"p.pj", "16000", "16000", "--phantom", "shepp-logan"}, dir.path(), kSmallMemory);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "SEVERE ERROR: Not enough memory for 16000 views of 16000 detectors\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(testutil::read_file_text(dir.file("p.pj")), "older file");
  // The same limit leaves room for an ordinary scan.
  r = testutil::run_program_with_memory("rayscan", {"p.pj", "64", "64", "--phantom", "shepp-logan"},
                                        dir.path(), kSmallMemory);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(read_scan(dir.file("p.pj")).complete);
}

TEST(RayscanFiles, UnreadablePhantomFileFails) {
  TempDir dir;
  const RunResult missing = rayscan(dir, {"--phmfile", "none.phm", "p.pj", "5", "4"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.out.find("none.phm"), std::string::npos) << missing.out;
  EXPECT_FALSE(testutil::file_exists(dir.file("p.pj")));

  testutil::write_file_text(dir.file("short.phm"), "ellipse 0 0 1 1 0 1\nellipse 0 0 0.5\n");
  const RunResult shortFile = rayscan(dir, {"--phmfile", "short.phm", "p.pj", "5", "4"});
  EXPECT_EQ(shortFile.exitCode, 1);
  EXPECT_NE(shortFile.out.find("short.phm"), std::string::npos) << shortFile.out;
  EXPECT_FALSE(testutil::file_exists(dir.file("p.pj")));

  testutil::write_file_text(dir.file("empty.phm"), "  \n");
  const RunResult empty = rayscan(dir, {"--phmfile", "empty.phm", "p.pj", "5", "4"});
  EXPECT_EQ(empty.exitCode, 1);
  EXPECT_EQ(empty.out, "Scanner Creation Error: Phantom has no elements\n");
  EXPECT_FALSE(testutil::file_exists(dir.file("p.pj")));
}

// The projection file holds 32-bit floats: an attenuation beyond their range
// is refused by the phantom file reader, and a raysum beyond it by rayscan,
// with no file, where they gave infinite raysums.
TEST(RayscanFiles, RaysumsBeyondAFloatAreRefused) {
  const struct {
    const char* text;
    const char* nView;
    const char* message;
  } cases[] = {
      {"ellipse 0 0 1 1 0 -1e300\n", "4",
       "WARNING ERROR: Attenuation -1e300 is beyond the range of a float (3.40282e+38) in record 1 of "
       "phantom file big.phm [Phantom::createFromFile]\n"},
      {"ellipse 0 0 1 1 0 3e38\n", "4",
       "SEVERE ERROR: Raysum beyond the range of a float (3.40282e+38) in view 0, detector 2\n"},
      // Across the thin rectangle the raysums fit; only the last view looks
      // along it.
      {"rectangle 0 0 5 0.01 0 1e38\n", "2",
       "SEVERE ERROR: Raysum beyond the range of a float (3.40282e+38) in view 1, detector 5\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    testutil::write_file_text(dir.file("big.phm"), c.text);
    const RunResult r = rayscan(dir, {"--phmfile", "big.phm", "p.pj", "11", c.nView});
    EXPECT_EQ(r.exitCode, 1) << c.text;
    EXPECT_EQ(r.out, c.message) << c.text;
    EXPECT_FALSE(testutil::file_exists(dir.file("p.pj"))) << c.text;
  }
}

// A phantom beyond the largest size a scan can hold is refused in every
// geometry, with no file: fan scans of it wrote every raysum 0 and exited 0.
TEST(RayscanFiles, APhantomBeyondTheLargestSizeIsRefused) {
  for (const char* geometry : {"parallel", "equiangular", "equilinear"}) {
    TempDir dir;
    testutil::write_file_text(dir.file("huge.phm"), "rectangle 0 0 1e200 1e200 0 1e-200\n");
    const RunResult r =
        rayscan(dir, {"--phmfile", "huge.phm", "--geometry", geometry, "p.pj", "11", "4"});
    EXPECT_EQ(r.exitCode, 1) << geometry;
    EXPECT_EQ(r.out,
              "Scanner Creation Error: Phantom size 2.02e+200 is above the largest a scan can "
              "represent, 1e+150\n")
        << geometry;
    EXPECT_FALSE(testutil::file_exists(dir.file("p.pj"))) << geometry;
  }
}

// A ray that the scan reports it could not integrate leaves a wrong raysum:
// the scan fails and writes no file. The ellipse is so thin that in its own
// frame a ray is ten million million times its width long.
TEST(RayscanFiles, AScanThatReportsAnErrorFails) {
  TempDir dir;
  testutil::write_file_text(dir.file("thin.phm"), "ellipse 0 0 1e-13 1 30 1\n");
  const RunResult r = rayscan(dir, {"--phmfile", "thin.phm", "p.pj", "11", "4"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out.rfind("SEVERE ERROR: Internal error in clip_circle\n", 0), 0u) << r.out;
  EXPECT_FALSE(testutil::file_exists(dir.file("p.pj")));
}

// Sectors and segments in a phantom of 1e10 and of 1e-9 units scan as in
// unit length: the raysums are those of the unit scan times the unit.
TEST(RayscanFiles, SectorsAndSegmentsScanInAnyUnit) {
  struct Case {
    const char* unitText;
    const char* scaledText;
    double unit;
  };
  const Case cases[] = {
      {"rectangle 0 0 1 1 0 0\nsegment -0.45 -0.1 0.12 0.05 70 0.9\n",
       "rectangle 0 0 1e10 1e10 0 0\nsegment -4.5e9 -1e9 1.2e9 5e8 70 0.9\n", 1e10},
      {"rectangle 0 0 1 1 0 0\nsector 0.35 0.35 0.1 0.2 -40 0.8\n",
       "rectangle 0 0 1e-9 1e-9 0 0\nsector 3.5e-10 3.5e-10 1e-10 2e-10 -40 0.8\n", 1e-9},
  };
  for (const Case& c : cases) {
    for (const char* geometry : {"parallel", "equiangular"}) {
      TempDir dir;
      testutil::write_file_text(dir.file("unit.phm"), c.unitText);
      testutil::write_file_text(dir.file("scaled.phm"), c.scaledText);
      const RunResult ru = rayscan(dir, {"unit.pj", "101", "37", "--phmfile", "unit.phm", "--geometry", geometry});
      ASSERT_EQ(ru.exitCode, 0) << ru.out << ru.err;
      const RunResult rs =
          rayscan(dir, {"scaled.pj", "101", "37", "--phmfile", "scaled.phm", "--geometry", geometry});
      EXPECT_EQ(rs.exitCode, 0) << c.scaledText;
      EXPECT_EQ(rs.out, "") << c.scaledText;
      const ScanFile u = read_scan(dir.file("unit.pj"));
      const ScanFile f = read_scan(dir.file("scaled.pj"));
      ASSERT_TRUE(u.complete && f.complete) << c.scaledText;
      double largest = 0;
      for (const auto& row : u.values)
        for (float x : row) largest = std::max(largest, std::fabs(double(x)));
      ASSERT_GT(largest, 0.05);
      for (int v = 0; v < 37; v++)
        for (int i = 0; i < 101; i++)
          ASSERT_NEAR(f.values[v][i] / c.unit, u.values[v][i], 1e-6 * largest)
              << c.scaledText << geometry << " view " << v << " det " << i;
    }
  }
}

TEST(RayscanFiles, UnwritableOutputFails) {
  TempDir dir;
  const RunResult r = rayscan(dir, {"--phantom", "herman", "no/such/dir/p.pj", "5", "4"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("no/such/dir/p.pj"), std::string::npos) << r.out << r.err;

  // A device that takes no data: the file opens but cannot be written whole.
  if (testutil::file_exists("/dev/full")) {
    const RunResult full = rayscan(dir, {"--phantom", "herman", "/dev/full", "5", "4"});
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_NE(full.out.find("/dev/full"), std::string::npos) << full.out << full.err;
  }
}

TEST(RayscanFiles, HeaderAndRemarkWithDefaults) {
  TempDir dir;
  const RunResult r = rayscan(dir, {"--phantom", "herman", "h.pj", "256", "180"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  const ScanFile f = read_scan(dir.file("h.pj"));
  ASSERT_TRUE(f.complete);
  const std::string remark =
      "rayscan: NDet=256, Nview=180, NRay=1, RotAngle=1, Geometry=parallel, Phantom=herman";
  EXPECT_EQ(f.remark, remark);
  EXPECT_EQ(f.headerSize, 94 + static_cast<int>(remark.size()));
  EXPECT_EQ(f.signature, 0x504A);
  EXPECT_EQ(f.nView, 180);
  EXPECT_EQ(f.nDet, 256);
  EXPECT_EQ(f.geometry, 0);
  EXPECT_EQ(f.rotStart, 0.0);
  EXPECT_DOUBLE_EQ(f.rotInc, kPi / 180);
  EXPECT_DOUBLE_EQ(f.focalLength, f.phmLen * 0.7071067811865476);
  EXPECT_DOUBLE_EQ(f.fieldOfView, f.phmLen * 1.4142135623730951);
  // The recorded detectors are the cells the rays were cast through.
  EXPECT_DOUBLE_EQ(f.detInc, f.fieldOfView / 256);
  EXPECT_DOUBLE_EQ(f.detStart, -f.fieldOfView / 2);
  EXPECT_GE(f.calcTime, 0.0);
  // Views cover a half turn.
  EXPECT_NEAR(f.angles[179], 179 * kPi / 180, 1e-12);
}

TEST(RayscanFiles, RemarkNamesTheFileAndTheDescription) {
  TempDir dir;
  testutil::write_file_text(dir.file("d.phm"), "ellipse 0.5 0 0.5 0.4 10 1\n");
  const RunResult r = rayscan(dir, {"--phantom", "shepp-logan", "--phmfile", "d.phm", "--desc", "two parts",
                                    "--geometry", "EQUIANGULAR", "--rotangle", "0.5", "--nray", "0",
                                    "--focal-length", "2", "f.pj", "11", "6"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const ScanFile f = read_scan(dir.file("f.pj"));
  ASSERT_TRUE(f.complete);
  EXPECT_EQ(f.remark,
            "rayscan: NDet=11, Nview=6, NRay=0, RotAngle=0.5, Geometry=EQUIANGULAR, "
            "PhantomFile=d.phm: two parts");
  EXPECT_EQ(f.geometry, 1);
  EXPECT_DOUBLE_EQ(f.rotInc, 0.5 * kPi / 6);
  EXPECT_DOUBLE_EQ(f.detStart, -f.detInc * 11 / 2);
}

// The ratios reach the recorded geometry, a trace keyword in any case prints
// one line per view, and --debug changes nothing in the views.
TEST(RayscanFiles, OptionsReachTheScan) {
  TempDir dir;
  const std::vector<std::string> common = {"--phantom", "shepp-logan", "--geometry", "equilinear",
                                           "--focal-length", "3", "--field-of-view", "0.5"};
  std::vector<std::string> plainArgs = common;
  plainArgs.insert(plainArgs.end(), {"a.pj", "9", "3"});
  std::vector<std::string> tracedArgs = common;
  tracedArgs.insert(tracedArgs.end(), {"--debug", "--trace", "Console", "b.pj", "9", "3"});
  const RunResult plain = rayscan(dir, plainArgs);
  ASSERT_EQ(plain.exitCode, 0) << plain.out << plain.err;
  EXPECT_EQ(plain.out, "");
  const RunResult traced = rayscan(dir, tracedArgs);
  ASSERT_EQ(traced.exitCode, 0) << traced.out << traced.err;
  EXPECT_EQ(traced.out, "Current View: 0\nCurrent View: 1\nCurrent View: 2\n");

  const ScanFile a = read_scan(dir.file("a.pj"));
  const ScanFile b = read_scan(dir.file("b.pj"));
  ASSERT_TRUE(a.complete);
  ASSERT_TRUE(b.complete);
  EXPECT_EQ(a.geometry, 2);
  EXPECT_DOUBLE_EQ(a.focalLength, 3 * a.phmLen * 0.7071067811865476);
  EXPECT_DOUBLE_EQ(a.fieldOfView, 0.5 * a.phmLen * 1.4142135623730951);
  // Half fan angle atan(r / (f - r)), r the half width of the field; the
  // flat detector lies at twice the focal length from the source.
  const double r = 0.5 * a.phmLen / 2;
  const double half = 2 * a.focalLength * r / (a.focalLength - r);
  EXPECT_DOUBLE_EQ(a.detStart, -half);
  EXPECT_DOUBLE_EQ(a.detInc, 2 * half / 9);
  EXPECT_EQ(a.angles, b.angles);
  EXPECT_EQ(a.values, b.values);
}

TEST(RayscanFiles, VerboseReport) {
  TempDir dir;
  const RunResult r = rayscan(dir, {"--phantom", "shepp-logan", "--verbose", "v.pj", "5", "4"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out.rfind("Number of PElements: 11\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\n  Remark: rayscan: NDet=5, Nview=4, NRay=1, RotAngle=1, Geometry=parallel, "
                       "Phantom=shepp-logan\nRun time: "),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - 9), " seconds\n");
}

TEST(RayscanFiles, UnitPulseMarksTheCentreDetector) {
  for (int n : {5, 6}) {
    TempDir dir;
    const RunResult r = rayscan(dir, {"--phantom", "unitpulse", "u.pj", std::to_string(n), "3"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const ScanFile f = read_scan(dir.file("u.pj"));
    ASSERT_TRUE(f.complete);
    for (int v = 0; v < 3; v++)
      for (int i = 0; i < n; i++) EXPECT_EQ(f.values[v][i], i == n / 2 ? 1.0f : 0.0f) << n;
  }
}

// Detector i of view v lies at detStart + (i + 0.5) detInc across the view's
// direction: the ray through it must carry the chord sums of Shepp-Logan.
TEST(RayscanFiles, RaysumsSitWhereTheHeaderPutsThem) {
  const std::vector<testutil::TestEllipse> es = testutil::shepp_logan_ellipses();
  for (int n : {63, 64}) {
    TempDir dir;
    const RunResult r = rayscan(dir, {"--phantom", "shepp-logan", "p.pj", std::to_string(n), "10"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const ScanFile f = read_scan(dir.file("p.pj"));
    ASSERT_TRUE(f.complete);
    for (int v = 0; v < f.nView; v++) {
      const double th = f.angles[v];
      const double ux = std::cos(th), uy = std::sin(th);  // along the detectors
      for (int i = 0; i < n; i++) {
        const double s = f.detStart + (i + 0.5) * f.detInc;
        const double far = 10;
        const double want = testutil::ellipses_raysum(es, s * ux + far * uy, s * uy - far * ux,
                                                      s * ux - far * uy, s * uy + far * ux);
        ASSERT_NEAR(f.values[v][i], want, 2e-5) << "n " << n << " view " << v << " det " << i;
      }
    }
  }
}

// The source circle may pass inside the circle through the box's corners as
// long as it stays outside the head: the fan scan is made, and its central
// ray, from the focal point through the centre to the opposite detector,
// carries the whole chord sum.
TEST(RayscanFiles, FanScanWithTheSourceCloseToTheHead) {
  const std::vector<testutil::TestEllipse> es = testutil::shepp_logan_ellipses();
  TempDir dir;
  const RunResult r = rayscan(dir, {"f.pj", "101", "36", "--phantom", "shepp-logan", "--geometry",
                                    "equiangular", "--focal-length", "0.8"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const ScanFile f = read_scan(dir.file("f.pj"));
  ASSERT_TRUE(f.complete);
  for (int v = 0; v < f.nView; v++) {
    // The source lies at the view angle plus a quarter turn.
    const double th = f.angles[v] + kPi / 2;
    const double x = f.focalLength * std::cos(th), y = f.focalLength * std::sin(th);
    EXPECT_NEAR(f.values[v][50], testutil::ellipses_raysum(es, x, y, -x, -y), 2e-5) << v;
  }
}

// Raysums do not depend on where the rays start. Parallel rays do not depend
// on the focal length at all, so every scan must give the raysums of the
// focal-length ratio 2. A fan ray is placed from the header alone: it leaves
// the focal point at the angle gamma off the central ray, and passes the
// centre at F sin gamma, which holds at any focal length; its closed-form
// chords must agree with the scan as closely at every ratio as at 2.
TEST(RayscanFiles, LongFocalLengthsKeepTheRaysums) {
  const std::vector<testutil::TestEllipse> es = testutil::shepp_logan_ellipses();
  const std::vector<std::string> ratios = {"2", "1e4", "1e8", "1e10", "1e12", "1e16"};
  auto scan = [](const TempDir& dir, const std::string& geometry, const std::string& ratio) {
    const std::string name = geometry + ratio + ".pj";
    const RunResult r = rayscan(dir, {name, "183", "8", "--phantom", "shepp-logan", "--geometry",
                                      geometry, "--focal-length", ratio, "--rotangle", "2"});
    EXPECT_EQ(r.exitCode, 0) << geometry << " " << ratio << r.out << r.err;
    EXPECT_EQ(r.out + r.err, "") << geometry << " " << ratio;
    return read_scan(dir.file(name));
  };

  TempDir dir;
  const ScanFile parallel2 = scan(dir, "parallel", "2");
  ASSERT_TRUE(parallel2.complete);
  for (const std::string& ratio : ratios) {
    const ScanFile f = scan(dir, "parallel", ratio);
    ASSERT_TRUE(f.complete) << ratio;
    double worst = 0;
    for (int v = 0; v < f.nView; v++)
      for (int i = 0; i < f.nDet; i++)
        worst = std::max(worst, std::fabs(static_cast<double>(f.values[v][i]) - parallel2.values[v][i]));
    EXPECT_LE(worst, 1e-6) << "parallel, focal-length ratio " << ratio;
  }

  for (const std::string geometry : {"equiangular", "equilinear"}) {
    double worstAt2 = -1;
    for (const std::string& ratio : ratios) {
      const ScanFile f = scan(dir, geometry, ratio);
      ASSERT_TRUE(f.complete) << geometry << " " << ratio;
      double worst = 0, largest = 0;
      for (int v = 0; v < f.nView; v++) {
        for (int i = 0; i < f.nDet; i++) {
          // The odd count puts the rays at detInc apart from detStart.
          const double at = f.detStart + (i + 0.5) * f.detInc;
          const double gamma =
              geometry == std::string("equiangular") ? at : std::atan(at / (2 * f.focalLength));
          const double q = f.focalLength * std::sin(gamma);
          const double qx = q * std::cos(f.angles[v] + gamma), qy = q * std::sin(f.angles[v] + gamma);
          const double dx = std::sin(f.angles[v] + gamma), dy = -std::cos(f.angles[v] + gamma);
          const double want = testutil::ellipses_raysum(es, qx - 10 * dx, qy - 10 * dy, qx + 10 * dx,
                                                        qy + 10 * dy);
          largest = std::max(largest, want);
          worst = std::max(worst, std::fabs(f.values[v][i] - want));
        }
      }
      EXPECT_GT(largest, 0.4) << geometry << " " << ratio;
      if (worstAt2 < 0)
        worstAt2 = worst;
      EXPECT_LE(worst, 2 * worstAt2 + 1e-7) << geometry << ", focal-length ratio " << ratio;
    }
    EXPECT_LT(worstAt2, 1e-6) << geometry;
  }
}

// The reconstructed image covers the square of side phmLen about the origin.
struct ImageGrid {
  double xMin, xInc, yMin, yInc;
};

ImageGrid grid_of(const testutil::ImageBytes& img, double phmLen) {
  return {-phmLen / 2, phmLen / img.nx, -phmLen / 2, phmLen / img.ny};
}

// Row iy of the image crosses the half level of a disc at two points, found
// by linear interpolation between pixel centres.
void half_level_crossings(const testutil::ImageBytes& img, const ImageGrid& g, int iy, double& left,
                          double& right) {
  left = right = 0;
  bool seen = false;
  for (int ix = 0; ix + 1 < img.nx; ix++) {
    const double a = img.pixel(ix, iy) - 0.5, b = img.pixel(ix + 1, iy) - 0.5;
    if (a * b < 0) {
      const double x = g.xMin + (ix + 0.5 + a / (a - b)) * g.xInc;
      if (!seen)
        left = x;
      right = x;
      seen = true;
    }
  }
}

// A centred disc reconstructs centred and at its radius, from an even count
// of detectors as from an odd one, in every geometry (fan beams over a full
// turn).
TEST(RayscanChain, DiscReconstructsCentredAtItsRadius) {
  const std::vector<std::vector<std::string>> geometries = {
      {"--geometry", "parallel"},
      {"--geometry", "equilinear", "--focal-length", "2", "--rotangle", "2"},
      {"--geometry", "equiangular", "--focal-length", "2", "--rotangle", "2"}};
  for (const std::vector<std::string>& geometry : geometries) {
    for (int n : {255, 256}) {
      SCOPED_TRACE(geometry[1] + " " + std::to_string(n));
      TempDir dir;
      testutil::write_file_text(dir.file("disc.phm"), "ellipse 0 0 0.5 0.5 0 1\n");
      std::vector<std::string> args = {"--phmfile", "disc.phm", "d.pj", std::to_string(n), "360"};
      args.insert(args.end(), geometry.begin(), geometry.end());
      ASSERT_EQ(rayscan(dir, args).exitCode, 0);
      const RunResult t = testutil::run_program(
          "tomobuild", {"d.pj", "d.if", "256", "256", "--interp", "linear"}, dir.path());
      ASSERT_EQ(t.exitCode, 0) << t.out << t.err;
      const testutil::ImageBytes img =
          testutil::parse_image_file(testutil::read_file_bytes(dir.file("d.if")));
      ASSERT_TRUE(img.valid);
      const ImageGrid g = grid_of(img, read_scan(dir.file("d.pj")).phmLen);
      for (int iy : {127, 128}) {
        double left, right;
        half_level_crossings(img, g, iy, left, right);
        EXPECT_NEAR((left + right) / 2, 0.0, 1e-3);
        EXPECT_NEAR((right - left) / 2, 0.5, 5e-3);
      }
    }
  }
}

// Shepp-Logan, scanned and reconstructed, against the phantom's own values
// at the pixel centres that lie well inside one region.
TEST(RayscanChain, SheppLoganReconstructsCloseToThePhantom) {
  const std::vector<testutil::TestEllipse> es = testutil::shepp_logan_ellipses();
  for (int n : {255, 256}) {
    TempDir dir;
    ASSERT_EQ(rayscan(dir, {"--phantom", "shepp-logan", "s.pj", std::to_string(n), "360"}).exitCode, 0);
    const RunResult t = testutil::run_program(
        "tomobuild", {"s.pj", "s.if", "128", "128", "--interp", "linear"}, dir.path());
    ASSERT_EQ(t.exitCode, 0) << t.out << t.err;
    const testutil::ImageBytes img =
        testutil::parse_image_file(testutil::read_file_bytes(dir.file("s.if")));
    ASSERT_TRUE(img.valid);
    const ImageGrid g = grid_of(img, read_scan(dir.file("s.pj")).phmLen);
    std::vector<double> errors;
    for (int ix = 0; ix < img.nx; ix++) {
      for (int iy = 0; iy < img.ny; iy++) {
        const double x = g.xMin + (ix + 0.5) * g.xInc;
        const double y = g.yMin + (iy + 0.5) * g.yInc;
        const double d = testutil::ellipses_density(es, x, y);
        bool uniform = true;
        for (int dx = -2; dx <= 2 && uniform; dx++)
          for (int dy = -2; dy <= 2 && uniform; dy++)
            uniform = testutil::ellipses_density(es, x + dx * g.xInc, y + dy * g.yInc) == d;
        if (uniform)
          errors.push_back(std::fabs(img.pixel(ix, iy) - d));
      }
    }
    ASSERT_GT(errors.size(), 10000u);
    std::sort(errors.begin(), errors.end());
    double mean = 0;
    for (double e : errors) mean += e;
    mean /= errors.size();
    EXPECT_LT(mean, 0.015) << n;
    EXPECT_LT(errors[errors.size() / 2], 0.01) << n;
    EXPECT_LT(errors[errors.size() * 99 / 100], 0.1) << n;
  }
}

}  // namespace
