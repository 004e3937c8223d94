/*
 * Checks that Projections writes and reads its file format exactly, using bytes built apart from
 * it. A file is 94 fixed header bytes, the remark, and one record per view with its angle, a value
 * count and the detector values. fill_small, small_header and small_bytes describe the same data
 * in three forms and must be changed together. The tests for damaged files also fix what the
 * object holds afterwards, which differs between a refused count, a wrong header size and a failed
 * view.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/TestUtil.h"
#include "datafiles/DataFileBytes.h"
#include "datafiles/Projections.h"
#include "support/ErrorReport.h"

using datafiles_test::Bytes;
using datafiles_test::ProjectionHeaderFields;
using testutil::CaptureStdout;
using testutil::TempDir;

namespace {

// Three values for each view, to agree with the detector count of 3 in fill_small and in the
// default header.
const std::vector<float> kView0 = {1.5f, -2.25f, 3.0f};
const std::vector<float> kView1 = {0.125f, 0.0f, 1e-3f};

void fill_small(Projections& proj) {
  // setup has to come first, because the assignments through m_projData below need the view table
  // it creates.
  proj.setup(2, 3);
  proj.geometry = 1;
  proj.calcTime = 0.75;
  proj.rotStart = 0.0;
  proj.rotInc = 1.5707963267948966;
  proj.detStart = -1.25;
  proj.detInc = 0.625;
  proj.phmLen = 2.0;
  proj.focalLength = 1.4142135623730951;
  proj.fieldOfView = 2.8284271247461903;
  proj.year = 101;
  proj.month = 0;
  proj.day = 5;
  proj.hour = 9;
  proj.minute = 7;
  proj.second = 3;
  proj.remark = "abc";
  for (int i = 0; i < 3; i++) {
    proj.m_projData[0]->detValues[i] = kView0[i];
    proj.m_projData[1]->detValues[i] = kView1[i];
  }
  proj.m_projData[0]->viewAngle = 0.0;
  proj.m_projData[1]->viewAngle = 1.5707963267948966;
}

// The counts, rotStart, the date, the remark and headerSize are left at the defaults of
// ProjectionHeaderFields, which equal what fill_small sets. Changing those defaults breaks the
// match.
ProjectionHeaderFields small_header() {
  ProjectionHeaderFields h;
  h.geometry = 1;
  h.calcTime = 0.75;
  h.rotInc = 1.5707963267948966;
  h.detStart = -1.25;
  h.detInc = 0.625;
  h.phmLen = 2.0;
  h.focalLength = 1.4142135623730951;
  h.fieldOfView = 2.8284271247461903;
  return h;
}

// 97 header bytes and two records of 8 + 4 + 3 * 4 = 24 bytes give the 145 checked below.
Bytes small_bytes() {
  Bytes b = datafiles_test::projection_header_bytes(small_header());
  datafiles_test::put_view_record(b, 0.0, kView0);
  datafiles_test::put_view_record(b, 1.5707963267948966, kView1);
  return b;
}

struct ReadResult {
  bool ok;
  std::string out;
};

ReadResult read_into(Projections& proj, const std::string& path) {
  error_report_reset();
  CaptureStdout capture;
  bool ok = proj.readFile(path);
  return {ok, capture.finish()};
}

}  // namespace

TEST(ProjectionFile, WritesTheFormatByteForByte) {
  TempDir dir;
  Projections proj;
  fill_small(proj);
  ASSERT_TRUE(proj.projections_create(dir.file("p.pj")));
  Bytes written = testutil::read_file_bytes(dir.file("p.pj"));
  EXPECT_EQ(written.size(), 145u);
  EXPECT_EQ(written, small_bytes());
  // The write works out headerSize itself, 94 + 3 for the remark, and stores it in the object.
  EXPECT_EQ(proj.headerSize, 97);
  EXPECT_EQ(proj.filename, dir.file("p.pj"));
}

TEST(ProjectionFile, ReadsHandWrittenFile) {
  TempDir dir;
  testutil::write_file_bytes(dir.file("p.pj"), small_bytes());
  Projections proj;
  ReadResult r = read_into(proj, dir.file("p.pj"));
  ASSERT_TRUE(r.ok) << r.out;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(proj.headerSize, 97);
  EXPECT_EQ(proj.nView, 2);
  EXPECT_EQ(proj.nDet, 3);
  EXPECT_EQ(proj.geometry, 1);
  EXPECT_EQ(proj.calcTime, 0.75);
  EXPECT_EQ(proj.rotInc, 1.5707963267948966);
  EXPECT_EQ(proj.detStart, -1.25);
  EXPECT_EQ(proj.detInc, 0.625);
  EXPECT_EQ(proj.phmLen, 2.0);
  EXPECT_EQ(proj.focalLength, 1.4142135623730951);
  EXPECT_EQ(proj.fieldOfView, 2.8284271247461903);
  EXPECT_EQ(proj.year, 101);
  EXPECT_EQ(proj.month, 0);
  EXPECT_EQ(proj.day, 5);
  EXPECT_EQ(proj.second, 3);
  EXPECT_EQ(proj.remark, "abc");
  ASSERT_NE(proj.m_projData, nullptr);
  EXPECT_EQ(proj.m_projData[1]->viewAngle, 1.5707963267948966);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(proj.m_projData[0]->detValues[i], kView0[i]);
    EXPECT_EQ(proj.m_projData[1]->detValues[i], kView1[i]);
  }
  // Reading also fills the label from the header: the remark becomes its text, and calcTime and
  // the date are carried over.
  EXPECT_EQ(proj.label.labelType, LABEL_HISTORY);
  EXPECT_EQ(proj.label.labelText, "abc");
  EXPECT_EQ(proj.label.calcTime, 0.75);
  EXPECT_EQ(proj.label.getDateString(), " 1/05/2001 09:07:03");
}

TEST(ProjectionFile, HeaderOnlyFiles) {
  TempDir dir;
  // No view table (nDet 0): the header alone, and success.
  Projections noTable;
  noTable.setup(3, 0);
  ASSERT_TRUE(noTable.projections_create(dir.file("h.pj")));
  EXPECT_EQ(noTable.headerSize, 94);
  EXPECT_EQ(testutil::read_file_bytes(dir.file("h.pj")).size(), 94u);
  Projections back;
  ReadResult r = read_into(back, dir.file("h.pj"));
  EXPECT_TRUE(r.ok) << r.out;
  // nView does not tell whether the view table exists: it is 3 here while m_projData is null. Code
  // that walks the views has to test the pointer.
  EXPECT_EQ(back.nView, 3);
  EXPECT_EQ(back.m_projData, nullptr);

  // An empty remark puts view 0 at byte 94.
  Projections oneView;
  oneView.setup(1, 2);
  oneView.m_projData[0]->detValues[0] = 4;
  oneView.m_projData[0]->detValues[1] = 5;
  ASSERT_TRUE(oneView.projections_create(dir.file("e.pj")));
  Bytes b = testutil::read_file_bytes(dir.file("e.pj"));
  // One record of two values: 8 + 4 + 2 * 4 = 20 bytes.
  ASSERT_EQ(b.size(), 94u + 20);
  Bytes record;
  // No angle was assigned above, so the expected 0.0 is what setup leaves in a view.
  datafiles_test::put_view_record(record, 0.0, {4, 5});
  EXPECT_EQ(Bytes(b.begin() + 94, b.end()), record);

  // nView 0 reads as no view table, and success.
  ProjectionHeaderFields h;
  h.nView = 0;
  testutil::write_file_bytes(dir.file("z.pj"), datafiles_test::projection_header_bytes(h));
  Projections zero;
  r = read_into(zero, dir.file("z.pj"));
  EXPECT_TRUE(r.ok) << r.out;
  EXPECT_EQ(zero.m_projData, nullptr);
}

TEST(ProjectionFile, RemarkStopsAtZeroByteButSizeCountsAll) {
  TempDir dir;
  ProjectionHeaderFields h;
  h.remark = std::string("abcd\0fghij", 10);
  // All 10 remark bytes count, including the zero and what follows it: 94 + 10 = 104.
  h.headerSize = 104;
  h.nView = 1;
  h.nDet = 1;
  Bytes b = datafiles_test::projection_header_bytes(h);
  datafiles_test::put_view_record(b, 0.5, {7});
  testutil::write_file_bytes(dir.file("r.pj"), b);
  Projections proj;
  ReadResult r = read_into(proj, dir.file("r.pj"));
  ASSERT_TRUE(r.ok) << r.out;
  EXPECT_EQ(proj.remark, "abcd");
  EXPECT_EQ(proj.headerSize, 104);
  // The right value here shows that the view was read from byte 104, after the whole stored
  // remark, and not from just after the four characters that were kept.
  EXPECT_EQ(proj.m_projData[0]->detValues[0], 7.0f);
  EXPECT_EQ(proj.m_projData[0]->viewAngle, 0.5);
}

TEST(ProjectionFile, LongRemarkIsCutSoTheFileStaysReadable) {
  TempDir dir;
  Projections proj;
  proj.setup(1, 1);
  proj.m_projData[0]->detValues[0] = 2;
  // The header size is a 16-bit field that includes the remark, so the remark may have at most
  // 65535 - 94 = 65441 bytes. Its own length field could state more, but then the header size
  // would no longer fit.
  proj.remark = std::string(70000, 'r');
  error_report_reset();
  CaptureStdout capture;
  ASSERT_TRUE(proj.projections_create(dir.file("l.pj")));
  EXPECT_EQ(capture.finish(),
            "WARNING ERROR: Remark of 70000 bytes is cut to 65441 bytes [headerWrite]\n");
  EXPECT_EQ(proj.headerSize, 65535);
  Projections back;
  ReadResult r = read_into(back, dir.file("l.pj"));
  ASSERT_TRUE(r.ok) << r.out;
  EXPECT_EQ(back.remark, std::string(65535 - 94, 'r'));
  EXPECT_EQ(back.m_projData[0]->detValues[0], 2.0f);
}

TEST(ProjectionFile, FailedWritesAreNotSuccess) {
  TempDir dir;
  Projections proj;
  proj.setup(200, 100);
  for (int v = 0; v < 200; v++)
    for (int i = 0; i < 100; i++)
      proj.m_projData[v]->detValues[i] = 0;
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {"/dev/full",
       "SEVERE ERROR: Error writing file /dev/full [projections_create]: No space left on "
       "device\n"},
      {dir.file("missing/p.pj"), "SEVERE ERROR: Error opening file " + dir.file("missing/p.pj") +
                                     " for output [projections_create]: No such file or "
                                     "directory\n"},
  };
  for (const Case& c : cases) {
    error_report_reset();
    CaptureStdout capture;
    EXPECT_FALSE(proj.projections_create(c.path)) << c.path;
    // The whole output is compared, so the system's wording for the error after the last colon is
    // part of the expectation.
    EXPECT_EQ(capture.finish(), c.message);
    // The name is stored even when the write fails, so a set filename does not mean that the file
    // was written.
    EXPECT_EQ(proj.filename, c.path);
  }
}

TEST(ProjectionFile, RefusesBadFiles) {
  TempDir dir;
  const Bytes good = small_bytes();
  // The copy from byte 97 is right only while the changed header keeps the three-byte remark,
  // because that is where the records start in both buffers.
  auto with_header = [&](void (*change)(ProjectionHeaderFields&)) {
    ProjectionHeaderFields h = small_header();
    change(h);
    Bytes b = datafiles_test::projection_header_bytes(h);
    b.insert(b.end(), good.begin() + 97, good.end());
    return b;
  };
  // Gives view 0 a count that differs from the three floats it carries. The header and the file
  // length stay consistent, so the length check passes and the error comes from reading the view.
  auto with_record_count = [&](long count) {
    Bytes b = datafiles_test::projection_header_bytes(small_header());
    datafiles_test::put_view_record(b, 0.0, kView0, count);
    datafiles_test::put_view_record(b, 0.0, kView1);
    return b;
  };
  // Declared ahead of the cases because their expected messages contain it.
  const std::string path = dir.file("bad.pj");
  // A cut at byte 50 falls in the fixed part, and one at 95 leaves a single remark byte of three.
  // Losing the last 4 bytes damages only view 1, yet the length check refuses the file before any
  // view is read. With both counts at 2147483647 the size needed is about 2 to the power 64,
  // beyond a signed 64-bit integer, so that check must not overflow.
  struct Case {
    const char* name;
    Bytes bytes;
    std::string message;
  } cases[] = {
      {"empty", {},
       "SEVERE ERROR: Error reading header information , _remarksize=0 "
       "[projections_read_header]\n"},
      {"cut inside the header", Bytes(good.begin(), good.begin() + 50),
       "SEVERE ERROR: Error reading header information , _remarksize=0 "
       "[projections_read_header]\n"},
      {"wrong signature", with_header([](ProjectionHeaderFields& h) { h.signature = 0x4946; }),
       "SEVERE ERROR: File " + path + " does not have a valid projection file signature\n"},
      {"cut inside the remark", Bytes(good.begin(), good.begin() + 95),
       "SEVERE ERROR: Error reading remark, _remarksize = 3\n"},
      {"wrong header size", with_header([](ProjectionHeaderFields& h) { h.headerSize = 99; }),
       "WARNING ERROR: File header size read 97 != file header size stored 99 "
       "[read_projections_header]\n_remarksize=3\n"},
      {"negative nView", with_header([](ProjectionHeaderFields& h) { h.nView = -1; }),
       "SEVERE ERROR: Invalid view or detector count nView=-1 nDet=3 in file " + path +
           " [read_projections_header]\n"},
      {"negative nDet", with_header([](ProjectionHeaderFields& h) { h.nDet = -3; }),
       "SEVERE ERROR: Invalid view or detector count nView=2 nDet=-3 in file " + path +
           " [read_projections_header]\n"},
      {"huge nView", with_header([](ProjectionHeaderFields& h) { h.nView = 0x7fffffff; }),
       "SEVERE ERROR: File " + path +
           " is too short for 2147483647 views of 3 detectors [read_projections_header]\n"},
      {"huge nDet", with_header([](ProjectionHeaderFields& h) { h.nDet = 0x7fffffff; }),
       "SEVERE ERROR: File " + path +
           " is too short for 2 views of 2147483647 detectors [read_projections_header]\n"},
      {"huge counts", with_header([](ProjectionHeaderFields& h) { h.nView = h.nDet = 0x7fffffff; }),
       "SEVERE ERROR: File " + path +
           " is too short for 2147483647 views of 2147483647 detectors "
           "[read_projections_header]\n"},
      {"cut inside a record", Bytes(good.begin(), good.end() - 4),
       "SEVERE ERROR: File " + path +
           " is too short for 2 views of 3 detectors [read_projections_header]\n"},
      {"record count too large", with_record_count(4),
       "SEVERE ERROR: Error reading view 0 of projection file " + path + " [readFile]\n"},
      {"record count too small", with_record_count(2),
       "SEVERE ERROR: Error reading view 0 of projection file " + path + " [readFile]\n"},
      {"negative record count", with_record_count(-7),
       "SEVERE ERROR: Error reading view 0 of projection file " + path + " [readFile]\n"},
  };
  for (const Case& c : cases) {
    testutil::write_file_bytes(path, c.bytes);
    Projections proj;
    ReadResult r = read_into(proj, path);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.out, c.message) << c.name;
    // As with writing, the name is stored although the read failed.
    EXPECT_EQ(proj.filename, path);
  }

  Projections proj;
  ReadResult r = read_into(proj, dir.file("absent.pj"));
  EXPECT_FALSE(r.ok);
  // A file that cannot be opened gives false and no message, unlike ImageArrayFile::fileRead, so
  // the caller learns of it from the result alone.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(proj.filename, dir.file("absent.pj"));
}

TEST(ProjectionFile, RefusedHeaderLeavesObjectUnchanged) {
  TempDir dir;
  ProjectionHeaderFields h = small_header();
  h.nView = 0x7fffffff;
  testutil::write_file_bytes(dir.file("bad.pj"), datafiles_test::projection_header_bytes(h));
  Projections proj;
  // The object starts with values that differ from those in the file: 1 view against 2147483647, 2
  // detectors against 3, geometry 0 against 1, and another remark. Any member taken over from the
  // refused header would show.
  proj.setup(1, 2);
  proj.remark = "mine";
  ReadResult r = read_into(proj, dir.file("bad.pj"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(proj.remark, "mine");
  EXPECT_EQ(proj.nView, 1);
  EXPECT_EQ(proj.nDet, 2);
  EXPECT_EQ(proj.geometry, 0);
  // The table made by setup must still be there, since nView and nDet go on describing it.
  ASSERT_NE(proj.m_projData, nullptr);
}

TEST(ProjectionFile, HeaderSizeMismatchReplacesOnlyTheRemark) {
  TempDir dir;
  ProjectionHeaderFields h = small_header();
  // The header with its remark takes 97 bytes, so a stored 99 cannot match.
  h.headerSize = 99;
  Bytes b = datafiles_test::projection_header_bytes(h);
  const Bytes good = small_bytes();
  b.insert(b.end(), good.begin() + 97, good.end());
  testutil::write_file_bytes(dir.file("s.pj"), b);
  Projections proj;
  ReadResult r = read_into(proj, dir.file("s.pj"));
  EXPECT_FALSE(r.ok);
  // The remark has already been stored when the sizes are compared, while the counts, the geometry
  // and the header size still have the zeros of a new object. This differs from a refused view
  // count, which leaves the remark alone too.
  EXPECT_EQ(proj.remark, "abc");
  EXPECT_EQ(proj.nView, 0);
  EXPECT_EQ(proj.geometry, 0);
  EXPECT_EQ(proj.headerSize, 0);
  EXPECT_EQ(proj.m_projData, nullptr);
}

TEST(ProjectionFile, FailedViewLeavesNoUnreadValues) {
  TempDir dir;
  Bytes b = datafiles_test::projection_header_bytes(small_header());
  datafiles_test::put_view_record(b, 0.25, kView0);
  // The record claims 4 values and carries 3, so view 1 fails even though its angle of 0.5 could
  // be read.
  datafiles_test::put_view_record(b, 0.5, kView1, 4);
  datafiles_test::put_view_record(b, 0.75, kView1);
  ProjectionHeaderFields h = small_header();
  h.nView = 3;
  Bytes three = datafiles_test::projection_header_bytes(h);
  // b begins with a header for two views, so only its records, from byte 97 on, are placed behind
  // the header for three.
  three.insert(three.end(), b.begin() + 97, b.end());
  testutil::write_file_bytes(dir.file("v.pj"), three);
  Projections proj;
  ReadResult r = read_into(proj, dir.file("v.pj"));
  EXPECT_FALSE(r.ok);
  ASSERT_NE(proj.m_projData, nullptr);
  EXPECT_EQ(proj.m_projData[0]->viewAngle, 0.25);
  EXPECT_EQ(proj.m_projData[0]->detValues[2], kView0[2]);
  for (int v = 1; v < 3; v++) {
    // View 1 must not keep the angle 0.5 from its bad record, and view 2 must not be filled once
    // view 1 has failed, although its own record is well formed. View 0 keeps what was read before
    // the failure.
    EXPECT_EQ(proj.m_projData[v]->viewAngle, 0.0);
    for (int i = 0; i < 3; i++)
      EXPECT_EQ(proj.m_projData[v]->detValues[i], 0.0f);
  }
}
