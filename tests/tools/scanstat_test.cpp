/*
 * Runs the scanstat program on small projection files and compares its exit code, stdout and
 * stderr with results worked out here. Each test gets a new fixture, whose SetUp builds a ten-view
 * scan, keeps the file's bytes in memory and writes them as scan.pj in a temporary directory. Raw
 * copies are checked against slices of those bytes, and the text dump against lines formatted from
 * the scan's values. Tests that need a damaged file, or one without views, write it beside
 * scan.pj.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/DataFileBytes.h"
#include "common/TestUtil.h"

using testutil::RunResult;
using testutil::ScanBytes;
using testutil::TempDir;

namespace {

const char kUsage[] =
    "usage: scanstat proj-file [OPTIONS]\n"
    "Display projection file information\n"
    "\n"
    "   --binaryheader  Dump binary header data\n"
    "   --binaryviews   Dump binary view data\n"
    "   --startview n   Beginning view number to display (default=0)\n"
    "   --endview n     Ending view number to display (default=last view)\n"
    "   --dump          Print all scan data ASCII format\n"
    "   --version       Print version\n"
    "   --help          Print this help message\n";

const int kViews = 10;
const int kDets = 3;
const char kRemark[] = "ten views";  // header of 94 + 9 bytes
// Has to be kept in step with kRemark by hand: a remark one character longer makes it 104, and
// every slice of views moves with it.
const size_t kHeader = 103;
// With three detectors a record takes 12 + 4 * 3 = 24 bytes, so view 4 starts at byte 103 + 4 * 24
// = 199.
const size_t kRecord = 12 + 4 * kDets;

class ScanstatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scan = testutil::make_scan(kViews, kDets, kRemark);
    // Set before the bytes are made so that the file carries it; both text displays are expected
    // to show it as equilinear.
    scan.geometry = 2;
    bytes = testutil::projection_file_bytes(scan);
    testutil::write_file_bytes(dir.file("scan.pj"), bytes);
  }
  // Hands over the temporary directory, so tests can name their files without a path.
  RunResult run(const std::vector<std::string>& args) {
    return testutil::run_program("scanstat", args, dir.path());
  }
  // The file's own bytes of views first to last.
  std::string recordBytes(int first, int last) const {
    // The truncated-file test asks for views 0 to -1 when no record was copied, and gets an empty
    // string to compare with.
    if (last < first)
      return "";
    // The last view is included: views 1 to 4 are the bytes from 127 up to but not including 223,
    // which is four records of 24.
    return std::string(bytes.begin() + kHeader + first * kRecord,
                       bytes.begin() + kHeader + (last + 1) * kRecord);
  }
  // The text dump's lines of one view, formatted here from the values written.
  std::string viewDump(int v) const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "View %d: angle %f\n", v, scan.angles[v]);
    std::string text = buf;
    // Each value, the last one too, is followed by two spaces, so a dumped line has blanks before
    // its newline.
    for (float f : scan.values[v]) {
      std::snprintf(buf, sizeof buf, "%8.4f  ", f);
      text += buf;
    }
    return text + "\n";
  }
  TempDir dir;
  ScanBytes scan;
  std::vector<unsigned char> bytes;
};

TEST_F(ScanstatTest, PrintsTheHeaderSummaryByDefault) {
  RunResult r = run({"scan.pj"});
  ASSERT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ(
      "Number of detectors: 3\n"
      "    Number of views: 10\n"
      "             Remark: ten views\n"
      "           Geometry: equilinear\n"
      "       Focal Length: 5\n"
      "      Field Of View: 3.5\n"
      "             phmLen: 2.5\n"
      "           detStart: -1.25\n"
      "             detInc: 0.125\n"
      "           rotStart: 0\n"
      "             rotInc: 0.5\n",
      r.out);
  EXPECT_EQ("", r.err);
}

TEST_F(ScanstatTest, BinaryHeaderCopiesTheHeaderBytesOnly) {
  const std::string header(bytes.begin(), bytes.begin() + kHeader);
  // The header copy wins over the other displays whether its option comes first or second, and no
  // view data may follow the 103 bytes.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--binaryheader", "scan.pj"},
        std::vector<std::string>{"--binaryheader", "--binaryviews", "scan.pj"},
        std::vector<std::string>{"--dump", "--binaryheader", "scan.pj"}}) {
    RunResult r = run(args);
    EXPECT_EQ(0, r.exitCode) << args[0];
    EXPECT_EQ(header, r.out) << args[0];
  }
}

TEST_F(ScanstatTest, BinaryViewsCopiesTheRecordsOfTheRangeSwappedWhenReversed) {
  struct Case {
    std::vector<std::string> range;
    int first;
    int last;
  };
  // Each row gives the options and the views expected after limits and swapping. Start 4 with end
  // 1 copies views 1 to 4. Start 12 is pulled back to 9, and end -1 stands for the last view, also
  // 9; if -1 were merely raised to 0, the result would be 0 to 9. End 40 is cut to 9.
  const Case cases[] = {
      {{}, 0, kViews - 1},
      {{"--startview", "4", "--endview", "1"}, 1, 4},
      {{"--startview", "12", "--endview", "-1"}, 9, 9},
      {{"--startview", "-3", "--endview", "2"}, 0, 2},
      {{"--startview", "", "--endview", "0"}, 0, 0},
      {{"--startview", "+7", "--endview", "40"}, 7, 9},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--binaryviews", "scan.pj"};
    args.insert(args.end(), c.range.begin(), c.range.end());
    RunResult r = run(args);
    EXPECT_EQ(0, r.exitCode) << c.first << ".." << c.last << r.err;
    EXPECT_EQ(recordBytes(c.first, c.last), r.out) << c.first << ".." << c.last;
  }
}

TEST_F(ScanstatTest, DumpPrintsTheRangeWithoutSwapping) {
  const std::string head =
      "Projections Data\n\n"
      "Description: ten views\n"
      "Geometry: equilinear\n"
      "nView       =       10           nDet =        3\n"
      "focalLength =   5.0000  fieldOfView =   3.5000\n"
      "rotStart    =   0.0000       rotInc =   0.5000\n"
      "detStart    =  -1.2500       detInc =   0.1250\n";
  struct Case {
    std::vector<std::string> range;
    int first;
    int last;
  };
  // Out-of-range numbers are limited as in the raw copy, but a reversed range prints no view. The
  // row for 5 and 2 therefore expects 1 to 0, a pair that keeps the loop below from adding a line,
  // and only the heading remains.
  const Case cases[] = {
      {{}, 0, kViews - 1},
      {{"--startview", "5", "--endview", "2"}, 1, 0},
      {{"--startview", "-3", "--endview", "1"}, 0, 1},
      {{"--startview", "12", "--endview", "20"}, 9, 9},
      {{"--startview=", "--endview=-1"}, 0, kViews - 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--dump", "scan.pj"};
    args.insert(args.end(), c.range.begin(), c.range.end());
    std::string expected = head;
    for (int v = c.first; v <= c.last; v++)
      expected += viewDump(v);
    RunResult r = run(args);
    EXPECT_EQ(0, r.exitCode) << c.first << ".." << c.last << r.err;
    EXPECT_EQ(expected, r.out) << c.first << ".." << c.last;
  }
}

TEST_F(ScanstatTest, RefusesViewNumbersThatAreNotWholeNumbers) {
  struct Case {
    const char* option;
    const char* value;
  };
  // The whole text must be a number: a fraction, trailing letters or a lone space are refused. The
  // last value is made of digits only but is too large for a 32-bit int.
  const Case cases[] = {
      {"--startview", "abc"}, {"--endview", "1.5"}, {"--startview", "3x"}, {"--endview", " "},
      {"--startview", "99999999999999"},
  };
  for (const Case& c : cases) {
    RunResult r = run({c.option, c.value, "--dump", "scan.pj"});
    EXPECT_EQ(1, r.exitCode) << c.option << " " << c.value;
    // The complaint goes to stderr while the usage text goes to stdout, so the two are compared
    // apart.
    EXPECT_EQ(std::string("Error setting ") + c.option + " to " + c.value + "\n", r.err);
    EXPECT_EQ(kUsage, r.out) << c.option << " " << c.value;
  }
}

TEST_F(ScanstatTest, CommandLineOutcomes) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  };
  const Case cases[] = {
      {{}, 1},
      {{"scan.pj", "other.pj"}, 1},
      {{"--help"}, 0},
      {{"--dump", "--help", "scan.pj"}, 0},
      {{"--nosuch", "scan.pj"}, 1},
      {{"--startview"}, 1},
  };
  // Help and misuse print the same text on stdout; only the exit code tells them apart.
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args)
      shown += a + " ";
    RunResult r = run(c.args);
    EXPECT_EQ(c.exitCode, r.exitCode) << shown;
    EXPECT_EQ(kUsage, r.out) << shown;
  }
  // The version is printed without opening a file, so a missing "more" and a surplus argument do
  // no harm.
  RunResult r = run({"--version", "scan.pj", "more"});
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(std::string(TOMO_VERSION) + "\n", r.out);
}

TEST_F(ScanstatTest, MissingFileFailsInEveryDisplay) {
  RunResult r = run({"nosuch.pj"});
  EXPECT_EQ(1, r.exitCode);
  EXPECT_NE(std::string::npos, r.out.find("SEVERE ERROR: Can not open projection file nosuch.pj"))
      << r.out;

  r = run({"--dump", "nosuch.pj"});
  EXPECT_EQ(1, r.exitCode);
  EXPECT_NE(std::string::npos, r.out.find("Can not open projection file nosuch.pj"));

  // In the raw modes stdout carries the copied bytes, so it must stay empty and the message goes
  // to stderr. A find result of 0 means that stderr begins with the prefix.
  for (const char* option : {"--binaryheader", "--binaryviews"}) {
    r = run({option, "nosuch.pj"});
    EXPECT_EQ(1, r.exitCode) << option;
    EXPECT_EQ("", r.out) << option;
    EXPECT_EQ(0u, r.err.find("Exception: ")) << option << ": " << r.err;
  }
}

TEST_F(ScanstatTest, RawCopyToAFullDeviceFails) {
  // /dev/full takes the open and refuses every byte: even a copy small enough
  // to sit in the output buffer must end in the write error.
  if (!testutil::file_exists("/dev/full"))
    GTEST_SKIP() << "no /dev/full";
  struct Case {
    const char* option;
    const char* message;
  };
  const Case cases[] = {
      {"--binaryheader", "Exception: Error writing header\n"},
      {"--binaryviews", "Exception: Error writing projection file\n"},
  };
  for (const Case& c : cases) {
    const std::string errFile = dir.file("err.txt");
    const std::string command = "'" + testutil::tool_path("scanstat") + "' " + c.option + " '" +
                                dir.file("scan.pj") + "' >/dev/full 2>'" + errFile + "'";
    // A shell is used here because stdout itself has to be /dev/full; stderr goes to a file so
    // that the message can be read afterwards.
    const int status = std::system(command.c_str());
    // WEXITSTATUS has a meaning only after a normal exit, so this is asserted first.
    ASSERT_TRUE(WIFEXITED(status)) << c.option;
    EXPECT_EQ(1, WEXITSTATUS(status)) << c.option;
    EXPECT_EQ(c.message, testutil::read_file_text(errFile)) << c.option;
  }
}

TEST_F(ScanstatTest, ForeignFileIsRefusedByEveryDisplay) {
  // Only two signature bytes differ from the good file, so a refusal can't come from its size or
  // its other fields.
  std::vector<unsigned char> foreign = bytes;
  foreign[2] = 0x46;
  foreign[3] = 0x49;  // an image file's signature
  testutil::write_file_bytes(dir.file("foreign.pj"), foreign);
  for (const char* option : {"--binaryheader", "--binaryviews"}) {
    RunResult r = run({option, "foreign.pj"});
    EXPECT_EQ(1, r.exitCode) << option;
    EXPECT_EQ("", r.out) << option;
    EXPECT_EQ("Exception: Illegal signature in projection file foreign.pj\n", r.err) << option;
  }
  RunResult r = run({"--dump", "foreign.pj"});
  EXPECT_EQ(1, r.exitCode);
  EXPECT_EQ(std::string::npos, r.out.find("Projections Data"));
  EXPECT_NE(std::string::npos, r.out.find("SEVERE ERROR: Can not open projection file foreign.pj"));
}

TEST_F(ScanstatTest, TruncatedFileIsNeverCopiedOrPrintedPastItsEnd) {
  // Ten views claimed, four and a half held.
  std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + kHeader + 4 * kRecord + 10);
  testutil::write_file_bytes(dir.file("cut.pj"), cut);

  // The file holds 103 + 96 + 10 = 209 bytes: views 0 to 3 whole and 10 of the 24 bytes of view 4.
  // Copying all ten views must therefore fail.
  RunResult r = run({"--binaryviews", "cut.pj"});
  EXPECT_EQ(1, r.exitCode);
  EXPECT_EQ(0u, r.err.find("Exception: ")) << r.err;
  // Whatever was copied is whole records of the file, nothing past its end.
  EXPECT_EQ(0u, r.out.size() % kRecord);
  EXPECT_LE(r.out.size(), 4 * kRecord);
  EXPECT_EQ(recordBytes(0, static_cast<int>(r.out.size() / kRecord) - 1), r.out);

  // The raw copy needs only the views asked for, so a range inside the whole records succeeds even
  // though the file is cut later on.
  r = run({"--binaryviews", "--startview", "2", "--endview", "3", "cut.pj"});
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ(recordBytes(2, 3), r.out);

  // The text displays refuse the cut file outright and print neither a summary nor the views that
  // are still whole.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"cut.pj"}, std::vector<std::string>{"--dump", "cut.pj"}}) {
    r = run(args);
    EXPECT_EQ(1, r.exitCode) << args[0];
    EXPECT_NE(std::string::npos, r.out.find("SEVERE ERROR: Can not open projection file cut.pj"))
        << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("Number of detectors")) << args[0];
    EXPECT_EQ(std::string::npos, r.out.find("View 0")) << args[0];
  }
}

TEST_F(ScanstatTest, FileWithoutViewsCopiesAndPrintsNoView) {
  // This file is a header alone. Having no views is not an error: the copy is empty and the dump
  // shows its heading with a count of 0.
  ScanBytes empty = testutil::make_scan(0, kDets, kRemark);
  testutil::write_file_bytes(dir.file("empty.pj"), testutil::projection_file_bytes(empty));

  RunResult r = run({"--binaryviews", "empty.pj"});
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ("", r.out);

  r = run({"--dump", "empty.pj"});
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("nView       =        0"));
  EXPECT_EQ(std::string::npos, r.out.find("View 0"));
}

}  // namespace
