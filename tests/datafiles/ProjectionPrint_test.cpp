/*
 * Checks how a scan is written out, as text and as raw bytes copied from a file. The text tests
 * fill a Projections in memory with fill_scan and compare the stream or the captured standard
 * output. The raw tests write the bytes of ten_view_file into a temporary folder and compare what
 * the static dump functions copy with slices of those same bytes. A reversed view range prints
 * nothing as text but is swapped in a raw copy.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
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

// setup has to run first, since it makes the views the loop writes through. Detector i of view v
// holds v + i * 0.25, so the second detector of view 2 is 2.25; quarters are exact in a float and
// print without rounding noise.
void fill_scan(Projections& proj, int nView, int nDet) {
  proj.setup(nView, nDet);
  proj.remark = "abc";
  proj.geometry = 1;
  proj.focalLength = 1.4142135623730951;
  proj.fieldOfView = 2.5;
  proj.phmLen = 2;
  proj.detStart = -1.25;
  proj.detInc = 0.625;
  proj.rotStart = 0;
  proj.rotInc = 0.017453292519943295;
  for (int v = 0; v < nView; v++) {
    proj.m_projData[v]->viewAngle = v * 0.5;
    for (int i = 0; i < nDet; i++)
      proj.m_projData[v]->detValues[i] = static_cast<float>(v + i * 0.25);
  }
}

std::string dump(const Projections& proj, int first, int last) {
  CaptureStdout capture;
  proj.dumpViewRange(first, last);
  return capture.finish();
}

// The numbers of the views a text dump printed.
std::vector<int> dumped_views(const std::string& text) {
  std::vector<int> views;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    int v;
    if (std::sscanf(line.c_str(), "View %d:", &v) == 1)
      views.push_back(v);
  }
  return views;
}

// A file of ten views of two detectors with a 10-byte remark.
Bytes ten_view_file() {
  ProjectionHeaderFields h;
  h.remark = "0123456789";
  // The tests use 104 as the offset of the first view record, so this size has to change along
  // with the length of the remark.
  h.headerSize = 104;
  h.nView = 10;
  h.nDet = 2;
  Bytes b = datafiles_test::projection_header_bytes(h);
  for (int v = 0; v < 10; v++)
    datafiles_test::put_view_record(b, v * 0.1, {static_cast<float>(v), -1.0f * v});
  return b;
}

// Bytes of one view record: two 4-byte detector values and 12 bytes more, 20 in all. View 4
// therefore starts at 104 + 4 * 20 = 184.
const size_t kRecord = 2 * 4 + 12;

}  // namespace

TEST(ProjectionPrint, HeaderPrintLabelsEveryField) {
  Projections proj;
  fill_scan(proj, 2, 3);
  std::ostringstream os;
  // The same stream comes back by reference, so calls can be chained. Its default of six
  // significant digits turns 0.017453292519943295 into 0.0174533.
  EXPECT_EQ(&proj.headerPrint(os), &os);
  EXPECT_EQ(os.str(),
            "Number of detectors: 3\n"
            "    Number of views: 2\n"
            "             Remark: abc\n"
            "           Geometry: equiangular\n"
            "       Focal Length: 1.41421\n"
            "      Field Of View: 2.5\n"
            "             phmLen: 2\n"
            "           detStart: -1.25\n"
            "             detInc: 0.625\n"
            "           rotStart: 0\n"
            "             rotInc: 0.0174533\n");
}

TEST(ProjectionPrint, UnknownGeometryPrintsEmptyName) {
  Projections proj;
  // 7 is outside the known ids 0 to 2: the label is still printed and the name after it is empty.
  proj.geometry = 7;
  std::ostringstream os;
  proj.headerPrint(os);
  EXPECT_NE(os.str().find("\n           Geometry: \n"), std::string::npos);
  EXPECT_NE(dump(proj, 0, -1).find("Geometry: \n"), std::string::npos);
}

TEST(ProjectionPrint, DumpViewsPrintsHeaderAndEveryView) {
  Projections proj;
  fill_scan(proj, 3, 2);
  CaptureStdout capture;
  proj.dumpViews();
  // Header numbers have four decimals, so rotInc shows as 0.0175, while view angles have six.
  EXPECT_EQ(capture.finish(),
            "Projections Data\n\n"
            "Description: abc\n"
            "Geometry: equiangular\n"
            "nView       =        3           nDet =        2\n"
            "focalLength =   1.4142  fieldOfView =   2.5000\n"
            "rotStart    =   0.0000       rotInc =   0.0175\n"
            "detStart    =  -1.2500       detInc =   0.6250\n"
            "View 0: angle 0.000000\n"
            "  0.0000    0.2500  \n"
            "View 1: angle 0.500000\n"
            "  1.0000    1.2500  \n"
            "View 2: angle 1.000000\n"
            "  2.0000    2.2500  \n");
}

// The view table of a default Projections is null, so the dump must not reach into it for the
// range 0 to -1.
TEST(ProjectionPrint, DumpWithoutViewsPrintsHeaderOnly) {
  Projections proj;
  EXPECT_EQ(dump(proj, 0, -1),
            "Projections Data\n\n"
            "Description: \n"
            "Geometry: parallel\n"
            "nView       =        0           nDet =        0\n"
            "focalLength =   0.0000  fieldOfView =   0.0000\n"
            "rotStart    =   0.0000       rotInc =   0.0000\n"
            "detStart    =   0.0000       detInc =   0.0000\n");
}

// A last of -1 means the final view. Each end is clamped to 0 through 9 by itself, so 12 to 20
// gives view 9 alone, while 5 to 2 stays reversed and gives none.
TEST(ProjectionPrint, DumpViewRangeClampsWithoutSwapping) {
  Projections proj;
  fill_scan(proj, 10, 1);
  struct Case {
    int first, last;
    std::vector<int> views;
  } cases[] = {
      {0, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {5, 2, {}},
      {-3, 1, {0, 1}},
      {12, 20, {9}},
      {3, 3, {3}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dumped_views(dump(proj, c.first, c.last)), c.views) << c.first << " " << c.last;
}

TEST(ProjectionPrint, RawHeaderCopiesHeaderBytes) {
  TempDir dir;
  Bytes file = ten_view_file();
  testutil::write_file_bytes(dir.file("p.pj"), file);
  std::ostringstream os;
  EXPECT_TRUE(Projections::dumpRawHeader(dir.file("p.pj"), os));
  // The whole file is 104 + 10 * 20 = 304 bytes, so the size also shows that no view bytes follow
  // the header.
  EXPECT_EQ(os.str().size(), 104u);
  EXPECT_EQ(os.str(), std::string(file.begin(), file.begin() + 104));
}

TEST(ProjectionPrint, RawViewsClampAndSwapTheRange) {
  TempDir dir;
  Bytes file = ten_view_file();
  testutil::write_file_bytes(dir.file("p.pj"), file);
  // Both ends are inclusive: records(1, 4) is the 80 bytes from offset 124 up to 204.
  auto records = [&](int first, int last) {
    return std::string(file.begin() + 104 + first * kRecord,
                       file.begin() + 104 + (last + 1) * kRecord);
  };
  // Here 4 to 1 is swapped into 1 to 4. For 12 and -1, the start is clamped to 9 and -1 stands for
  // the last view, also 9.
  struct Case {
    int start, end, first, last;
  } cases[] = {{4, 1, 1, 4}, {12, -1, 9, 9}, {0, -1, 0, 9}, {-5, 2, 0, 2}, {6, 6, 6, 6}};
  for (const Case& c : cases) {
    std::ostringstream os;
    EXPECT_TRUE(Projections::dumpRawViews(dir.file("p.pj"), os, c.start, c.end));
    EXPECT_EQ(os.str(), records(c.first, c.last)) << c.start << " " << c.end;
  }
}

TEST(ProjectionPrint, RawViewsOfFileWithoutViewsCopyNothing) {
  TempDir dir;
  ProjectionHeaderFields h;
  h.nView = 0;
  testutil::write_file_bytes(dir.file("z.pj"), datafiles_test::projection_header_bytes(h));
  std::ostringstream os;
  EXPECT_TRUE(Projections::dumpRawViews(dir.file("z.pj"), os, 0, -1));
  EXPECT_EQ(os.str(), "");
}

TEST(ProjectionPrint, RawCopiesOfBadFilesAreFatal) {
  TempDir dir;
  const Bytes good = ten_view_file();
  auto header = [](void (*change)(ProjectionHeaderFields&)) {
    ProjectionHeaderFields h;
    h.remark = "0123456789";
    h.headerSize = 104;
    h.nView = 10;
    h.nDet = 2;
    change(h);
    return datafiles_test::projection_header_bytes(h);
  };
  const std::string path = dir.file("bad.pj");
  // The cut header keeps its signature but has 100 of its 104 bytes. The huge nDet gives a record
  // size past the range of a 32-bit int, and -40 a negative one, 4 * -40 + 12 = -148; both must
  // end as a read error.
  struct Case {
    const char* name;
    Bytes bytes;
    bool views;
    std::string message;
  } cases[] = {
      {"empty header", {}, false, "Illegal signature in projection file " + path},
      {"empty views", {}, true, "Illegal signature in projection file " + path},
      {"wrong signature", header([](ProjectionHeaderFields& h) { h.signature = 0x4946; }), false,
       "Illegal signature in projection file " + path},
      {"header cut", Bytes(good.begin(), good.begin() + 100), false, "Error reading header"},
      {"record cut", Bytes(good.begin(), good.end() - 3), true, "Error reading projection file"},
      {"huge nDet", header([](ProjectionHeaderFields& h) { h.nDet = 0x7fffffff; }), true,
       "Error reading projection file"},
      {"negative nDet", header([](ProjectionHeaderFields& h) { h.nDet = -40; }), true,
       "Error reading projection file"},
  };
  for (const Case& c : cases) {
    testutil::write_file_bytes(path, c.bytes);
    std::ostringstream os;
    try {
      if (c.views)
        Projections::dumpRawViews(path, os, 0, -1);
      else
        Projections::dumpRawHeader(path, os);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.name;
    }
  }
}

TEST(ProjectionPrint, RawCopyToFailedStreamIsFatal) {
  TempDir dir;
  testutil::write_file_bytes(dir.file("p.pj"), ten_view_file());
  std::ostringstream os;
  // The input file is good and the stream is bad from the start, so the error can come only from
  // writing.
  os.setstate(std::ios::badbit);
  EXPECT_THROW(Projections::dumpRawHeader(dir.file("p.pj"), os), std::runtime_error);
  try {
    Projections::dumpRawViews(dir.file("p.pj"), os, 0, -1);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Error writing projection file");
  }
}
