/*
 * Checks how a Phantom is filled, from a predefined keyword or id or from a text file of element
 * records, and what it holds after a refusal. The expected contents are written as tables of rows
 * in the order of addition, and one helper compares them with the element list, which runs the
 * other way. Further tests cover the limits, the printed form and the failure texts. Failures go
 * through a shared error report, so the fixture resets it around every test, and tests of failures
 * capture standard output while the call runs.
 */
#include "phantom/Phantom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "common/TestUtil.h"
#include "support/ErrorReport.h"

namespace {

// One expected element. The sizes sx and sy are half sizes, and the rotation is in degrees
// although the element itself stores radians. Type 1 is a rectangle and 3 an ellipse, as the
// record test below pairs them with their keywords.
struct ElementRow {
  int type;
  double cx, cy, sx, sy, rotDegrees, atten;
};

// The predefined tables, in the order in which the elements are added.
const std::vector<ElementRow> kHerman = {
    {3, 0, 1.5, 0.375, 0.3, 90, -0.003},         {3, 0.675, -0.75, 0.225, 0.15, 140, 0.01},
    {3, 0.75, 1.5, 0.375, 0.225, 50, 0.003},     {5, 1.375, -7.5, 1.1, 0.625, 19.2, -0.204},
    {5, 1.375, -7.5, 1.1, 4.32, 19.21, 0.204},   {5, 0, -2.25, 1.125, 0.375, 0, -0.003},
    {5, 0, -2.25, 1.125, 3, 0, 0.003},           {5, -1, 3.75, 1, 0.5, 135, -0.003},
    {5, -1, 3.75, 1, 3, 135, 0.003},             {5, 1, 3.75, 1, 0.5, 225, -0.003},
    {5, 1, 3.75, 1, 3, 225, 0.003},              {2, 5.025, 3.75, 1.125, 0.5, 110.75, 0.206},
    {2, -5.025, 3.75, 1.125, 0.9, -110.75, 0.206}, {3, 0, 0, 8.625, 6.4687, 90, 0.416},
    {3, 0, 0, 7.875, 5.7187, 90, -0.206},
};
// Has attenuation 0, so it adds nothing to the density but enlarges the limits. The turn by 90
// degrees swaps the axes: the half size 10.78 ends up along y and 8.11 along x.
const ElementRow kHermanBorder = {1, 0, 0, 10.78, 8.11, 90, 0};

const std::vector<ElementRow> kSheppLogan = {
    {3, 0, 0, 0.69, 0.92, 0, 1},          {3, 0, -0.0184, 0.6624, 0.874, 0, -0.98},
    {3, 0.22, 0, 0.11, 0.31, -18, -0.02}, {3, -0.22, 0, 0.16, 0.41, 18, -0.02},
    {3, 0, 0.35, 0.21, 0.25, 0, 0.01},    {3, 0, 0.1, 0.046, 0.046, 0, 0.01},
    {3, 0, -0.1, 0.046, 0.046, 0, 0.01},  {3, -0.08, -0.605, 0.046, 0.023, 0, 0.01},
    {3, 0, -0.605, 0.023, 0.023, 0, 0.01}, {3, 0.06, -0.605, 0.023, 0.023, 0, 0.01},
    {3, 0.5538, -0.3858, 0.033, 0.206, -18, 0.03},
};
const ElementRow kSheppLoganBorder = {1, 0, 0, 0.86, 1.15, 0, 0};

// The square of attenuation 0 is added first and so ends up behind the ellipse in the list. It
// alone sets the limits, since its half size of 100 far exceeds the ellipse's 1.
const std::vector<ElementRow> kUnitPulse = {{1, 0, 0, 100, 100, 0, 0}, {3, 0, 0, 1, 1, 0, 1}};

// Checks the element list against rows given in the order of addition: the
// list holds them most recent first.
void expect_elements(const Phantom& phm, const std::vector<ElementRow>& rows) {
  // The loop indexes the list by the number of rows, so a wrong length has to stop here. ASSERT
  // leaves only this helper; the calling test goes on.
  ASSERT_EQ(rows.size(), phm.elements.size());
  EXPECT_EQ(static_cast<int>(rows.size()), phm.elementCount);
  for (size_t i = 0; i < rows.size(); i++) {
    // Reads the rows backwards: with 11 rows, list position 0 is compared with row 10 and position
    // 10 with row 0.
    const ElementRow& r = rows[rows.size() - 1 - i];
    const PhantomElement& e = *phm.elements[i];
    SCOPED_TRACE("list position " + std::to_string(i));
    EXPECT_EQ(r.type, e.type);
    EXPECT_EQ(r.cx, e.cx);
    EXPECT_EQ(r.cy, e.cy);
    EXPECT_EQ(r.sx, e.sx);
    EXPECT_EQ(r.sy, e.sy);
    // The comparison is exact, so the degrees must be turned into radians by a computation that
    // rounds to the same double as this product with pi / 180. A tolerance would be needed if that
    // conversion were written in another way.
    EXPECT_EQ(r.rotDegrees * 0.017453292519943295, e.rot);
    EXPECT_EQ(r.atten, e.atten);
  }
}

class PhantomTest : public ::testing::Test {
 protected:
  // The report count outlives a single Phantom, and tests that expect a count of 0 would otherwise
  // see errors left by an earlier test.
  void SetUp() override { error_report_reset(); }
  void TearDown() override { error_report_reset(); }
};

TEST_F(PhantomTest, StartsEmpty) {
  Phantom phm;
  EXPECT_EQ(0, phm.contentKind);
  EXPECT_EQ(0, phm.elementCount);
  // The empty limits are inverted, with each minimum above its maximum, so that the first box
  // merged in by min and max replaces them whatever its position.
  EXPECT_EQ(1e30, phm.xmin);
  EXPECT_EQ(-1e30, phm.xmax);
  EXPECT_EQ(1e30, phm.ymin);
  EXPECT_EQ(-1e30, phm.ymax);
  EXPECT_EQ(0., phm.diameter);
  EXPECT_TRUE(phm.elements.empty());
  EXPECT_EQ("", phm.name);
  EXPECT_EQ(-1, phm.id);
  EXPECT_FALSE(phm.failed);
  EXPECT_EQ("", phm.failText);
}

TEST_F(PhantomTest, PredefinedPhantomsHoldTheirTablesInListOrder) {
  std::vector<ElementRow> hermanB = kHerman;
  // Appended as the last row, the border is the element added last and therefore stands at the
  // front of the list.
  hermanB.push_back(kHermanBorder);
  std::vector<ElementRow> sheppB = kSheppLogan;
  sheppB.push_back(kSheppLoganBorder);
  struct Case {
    const char* keyword;
    int id;
    int contentKind;
    const std::vector<ElementRow>* rows;
  };
  const Case cases[] = {{"herman", 0, 0, &kHerman},          {"herman-b", 1, 0, &hermanB},
                        {"shepp-logan", 2, 0, &kSheppLogan}, {"shepp-logan-b", 3, 0, &sheppB},
                        {"unitpulse", 4, 1, &kUnitPulse}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    EXPECT_EQ(c.id, phantom_name_to_id(c.keyword));
    Phantom phm;
    EXPECT_TRUE(phm.createFromStandard(c.keyword));
    EXPECT_FALSE(phm.failed);
    EXPECT_EQ(c.id, phm.id);
    EXPECT_EQ(c.contentKind, phm.contentKind);
    EXPECT_EQ(c.keyword, phm.name);
    expect_elements(phm, *c.rows);

    // Creating by id gives the same elements and id but leaves the name empty; only the keyword
    // route stores a name.
    Phantom byId;
    EXPECT_TRUE(byId.createFromStandardId(c.id));
    EXPECT_EQ(c.id, byId.id);
    EXPECT_EQ("", byId.name);
    expect_elements(byId, *c.rows);
  }
  EXPECT_EQ(0, error_report_count());
}

TEST_F(PhantomTest, LimitsAreTheUnionOfTheWidenedBoxes) {
  struct Case {
    const char* keyword;
    // Expected half extents about the origin, widening included, and the diameter, which is not
    // widened. For shepp-logan that is 0.69 * 1.01 = 0.6969 and 0.92 * 1.01 = 0.9292, but 2 * 0.92
    // = 1.84.
    double halfX, halfY, diameter;
  };
  // The outermost element decides: the Shepp-Logan and Herman heads' outer
  // ellipse (Herman's turned by 90 degrees), the bordering rectangles, the
  // unit pulse's square of 100; each box is widened by 1 % of its extent.
  const Case cases[] = {
      {"shepp-logan", 0.6969, 0.9292, 1.84},
      {"shepp-logan-b", 0.8686, 1.1615, 2 * std::sqrt(0.86 * 0.86 + 1.15 * 1.15)},
      {"herman", 6.4687 * 1.01, 8.625 * 1.01, 2 * 8.625},
      {"herman-b", 8.11 * 1.01, 10.78 * 1.01, 2 * std::sqrt(10.78 * 10.78 + 8.11 * 8.11)},
      {"unitpulse", 101, 101, 200 * std::sqrt(2.)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    Phantom phm;
    ASSERT_TRUE(phm.createFromStandard(c.keyword));
    EXPECT_NEAR(-c.halfX, phm.xmin, 1e-9);
    EXPECT_NEAR(c.halfX, phm.xmax, 1e-9);
    EXPECT_NEAR(-c.halfY, phm.ymin, 1e-9);
    EXPECT_NEAR(c.halfY, phm.ymax, 1e-9);
    EXPECT_NEAR(c.diameter, phm.diameter, 1e-9);
    // Starts at 0, the diameter of an empty phantom. The phantom's diameter is the largest one
    // among its elements, not the diagonal of the joint box, and as a plain maximum it must match
    // exactly.
    double dmax = 0;
    for (const auto& e : phm.elements) {
      EXPECT_LE(phm.xmin, e->xmin);
      EXPECT_GE(phm.xmax, e->xmax);
      EXPECT_LE(phm.ymin, e->ymin);
      EXPECT_GE(phm.ymax, e->ymax);
      dmax = std::max(dmax, e->diameter);
    }
    EXPECT_EQ(dmax, phm.diameter);
  }
}

TEST_F(PhantomTest, KeywordIgnoresCaseAndKeepsTheTextAsTyped) {
  Phantom phm;
  EXPECT_TRUE(phm.createFromStandard("Shepp-Logan"));
  EXPECT_EQ(11, phm.elementCount);
  EXPECT_EQ(2, phm.id);
  EXPECT_EQ("Shepp-Logan", phm.name);

  Phantom hb;
  ASSERT_TRUE(hb.createFromStandard("HERMAN-B"));
  ASSERT_EQ(16, hb.elementCount);
  // The front is the border, added last, and the back is the first row of the table, the ellipse
  // at (0, 1.5).
  EXPECT_EQ(PELEM_RECTANGLE, hb.elements.front()->type);
  EXPECT_EQ(PELEM_ELLIPSE, hb.elements.back()->type);
  EXPECT_EQ(0., hb.elements.back()->cx);
  EXPECT_EQ(1.5, hb.elements.back()->cy);
}

TEST_F(PhantomTest, RejectedKeywordsAndIdsRecordTheFailure) {
  Phantom phm;
  testutil::CaptureStdout cap;
  EXPECT_FALSE(phm.createFromStandard("brain"));
  EXPECT_TRUE(phm.failed);
  EXPECT_EQ("Invalid phantom name brain", phm.failText);
  EXPECT_EQ(0, phm.elementCount);
  EXPECT_EQ("", phm.name);
  EXPECT_EQ(-1, phantom_name_to_id("brain"));

  Phantom byId;
  // Starts from a valid phantom to show that a refused id leaves the earlier id and elements in
  // place. The valid ids are 0 to 4, so 5 and -1 lie just outside either end.
  ASSERT_TRUE(byId.createFromStandardId(2));
  EXPECT_FALSE(byId.createFromStandardId(5));
  EXPECT_EQ("Illegal phantom id 5", byId.failText);
  EXPECT_FALSE(byId.createFromStandardId(-1));
  EXPECT_EQ("Illegal phantom id -1", byId.failText);
  EXPECT_TRUE(byId.failed);
  EXPECT_EQ(2, byId.id);
  EXPECT_EQ(11, byId.elementCount);
  // Refused keywords and ids only set the failure flag and text. Unlike the file failures below,
  // they print nothing.
  EXPECT_EQ("", cap.finish());
}

TEST_F(PhantomTest, PrintWritesCountLimitsAndEveryElement) {
  Phantom phm;
  ASSERT_TRUE(phm.createFromStandard("shepp-logan"));
  std::ostringstream os;
  phm.print(os);
  std::istringstream in(os.str());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  // One line for the count, one for the limits and two for each of the 11 elements: 2 + 2 * 11 =
  // 24.
  ASSERT_EQ(24u, lines.size());
  EXPECT_EQ("Number of PElements: 11", lines[0]);
  EXPECT_EQ("Limits: xmin=-0.6969, ymin=-0.9292, xmax=0.6969, ymax=0.9292", lines[1]);
  // Printing follows the list, so the row added last comes first. The rotation is shown in degrees
  // again, though it is stored in radians.
  EXPECT_EQ("PhantomElement: nPoints=361, atten=0.03 rot=-18", lines[2]);
  // The last table row's box, by the closed form of a turned ellipse.
  const double t = -18 * 3.14159265358979323846 / 180, a = 0.033, b = 0.206;
  // The half width of an ellipse turned by t is sqrt(a^2 cos^2 t + b^2 sin^2 t), here about
  // 0.0710, and 0.0717 once widened by 1 %. The left edge is then near 0.5538 - 0.0717 = 0.4821.
  const double hx = 1.01 * std::sqrt(a * a * std::cos(t) * std::cos(t) + b * b * std::sin(t) * std::sin(t));
  const double hy = 1.01 * std::sqrt(a * a * std::sin(t) * std::sin(t) + b * b * std::cos(t) * std::cos(t));
  double xmin, ymin, xmax, ymax;
  // Unless all four numbers are read, some of the variables compared below would be uninitialised.
  ASSERT_EQ(4, std::sscanf(lines[3].c_str(), "xmin=%lf, ymin=%lf, xmax=%lf, ymax=%lf", &xmin, &ymin, &xmax,
                           &ymax));
  EXPECT_NEAR(0.5538 - hx, xmin, 2e-5);
  EXPECT_NEAR(-0.3858 - hy, ymin, 2e-5);
  EXPECT_NEAR(0.5538 + hx, xmax, 2e-5);
  EXPECT_NEAR(-0.3858 + hy, ymax, 2e-5);
  EXPECT_EQ("PhantomElement: nPoints=361, atten=1 rot=0", lines[22]);
  EXPECT_EQ("xmin=-0.6969, ymin=-0.9292, xmax=0.6969, ymax=0.9292", lines[23]);
}

TEST_F(PhantomTest, PhantomFileRecordsAreAddedLastRecordFirst) {
  testutil::TempDir dir;
  const std::string path = dir.file("two.phm");
  // Line ends carry no meaning: the second record spans three lines.
  testutil::write_file_text(path, "ellipse 0 0 0.69 0.92 0 1\n  Rectangle\t0.5 -0.25\n1e-1 2E-1\n30 -0.5");
  Phantom phm;
  EXPECT_TRUE(phm.createFromFile(path));
  EXPECT_FALSE(phm.failed);
  EXPECT_EQ(path, phm.name);
  EXPECT_EQ(-1, phm.id);
  // Rows are given in file order: the last record stands at the front of the list, just as with
  // the tables. The input also covers a keyword in mixed case, a tab, exponents and a file without
  // a final line end.
  expect_elements(phm, {{3, 0, 0, 0.69, 0.92, 0, 1}, {1, 0.5, -0.25, 0.1, 0.2, 30, -0.5}});
  EXPECT_NEAR(-0.6969, phm.xmin, 1e-12);
  EXPECT_EQ(0, error_report_count());
}

TEST_F(PhantomTest, EmptyPhantomFileAddsNothing) {
  testutil::TempDir dir;
  // A file with no records, or with white space only, is a success. The limits then stay inverted,
  // so code that uses them must allow for a phantom without elements.
  for (const char* text : {"", " \n\t \n"}) {
    const std::string path = dir.file("empty.phm");
    testutil::write_file_text(path, text);
    Phantom phm;
    EXPECT_TRUE(phm.createFromFile(path));
    EXPECT_EQ(path, phm.name);
    EXPECT_EQ(0, phm.elementCount);
    EXPECT_EQ(1e30, phm.xmin);
    EXPECT_EQ(-1e30, phm.xmax);
    EXPECT_EQ(1e30, phm.ymin);
    EXPECT_EQ(-1e30, phm.ymax);
  }
}

TEST_F(PhantomTest, FileAfterPredefinedPhantomComesFirstInTheList) {
  testutil::TempDir dir;
  const std::string path = dir.file("one.phm");
  testutil::write_file_text(path, "triangle 0 0 1 1 0 0.5\n");
  Phantom phm;
  ASSERT_TRUE(phm.createFromStandard("herman"));
  ASSERT_TRUE(phm.createFromFile(path));
  EXPECT_EQ(path, phm.name);
  // A file replaces the name but neither the id nor the elements already there: the id still says
  // herman, and the 15 elements become 16.
  EXPECT_EQ(0, phm.id);
  ASSERT_EQ(16, phm.elementCount);
  EXPECT_EQ(PELEM_TRIANGLE, phm.elements.front()->type);
  EXPECT_EQ(0.5, phm.elements.front()->atten);
}

TEST_F(PhantomTest, UnreadablePhantomFileFailsNamingTheFile) {
  testutil::TempDir dir;
  struct Case {
    std::string path;
    std::string text;
  };
  const Case cases[] = {
      {dir.file("missing.phm"), "Unable to open phantom file " + dir.file("missing.phm")},
      {dir.path(), "Error reading phantom file " + dir.path()},  // a folder opens but cannot be read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    error_report_reset();
    Phantom phm;
    // Gives the phantom two elements and id 4, so that the checks at the end can show that a
    // failed read leaves them untouched.
    ASSERT_TRUE(phm.createFromStandard("unitpulse"));
    testutil::CaptureStdout cap;
    EXPECT_FALSE(phm.createFromFile(c.path));
    // Capturing ends before the checks, so that their own failure messages reach the real output.
    std::string out = cap.finish();
    EXPECT_TRUE(phm.failed);
    EXPECT_EQ(c.text + " [Phantom::createFromFile]", phm.failText);
    EXPECT_NE(std::string::npos, out.find(phm.failText)) << out;
    EXPECT_EQ(2, phm.elementCount);
    EXPECT_EQ(4, phm.id);
  }
}

TEST_F(PhantomTest, BadPhantomFilesAreRefusedWithTheRecordNumber) {
  const std::string good = "ellipse 0 0 1 1 0 1\n";
  struct Case {
    std::string text;
    int record;
    std::string reason;
  };
  // Fields are split at white space alone, so a record one field short in mid-file takes the next
  // record's keyword as its attenuation and is reported as not a number; only at the end of the
  // file are fields insufficient. 1e999 overflows a double and counts as not finite, while 1e308
  // is a valid double but too large for a float.
  const Case cases[] = {
      {good + good + "ellipse 0 0 1\n", 3, "Insufficient fields"},
      {"segment", 1, "Insufficient fields"},
      {good + "ellipse 0 x 1 1 0 1\n", 2, "Field cy is not a number"},
      {good + "ellipse 0 0 1 1 0 1.5abc\n", 2, "Field attenuation is not a number"},
      {good + good + "ellipse 0 0 1 1 0\nellipse 0 0 1 1 0 1\n", 3, "Field attenuation is not a number"},
      {"circle 0 0 1 1 0 1\n", 1, "Unknown element type circle"},
      {good + "0 0 1 1 0 1 ellipse\n", 2, "Unknown element type 0"},
      {"ellipse nan 0 1 1 0 1\n", 1, "Field cx is not finite"},
      {"ellipse 0 0 1 1 inf 1\n", 1, "Field rotation is not finite"},
      {"ellipse 0 0 1 1 0 1e999\n", 1, "Field attenuation is not finite"},
      {good + "ellipse 0 0 1 1 0 1e308\n", 2, "Attenuation 1e308 is beyond the range of a float (3.40282e+38)"},
      {"ellipse 0 0 1 1 0 -3.5e38\n", 1, "Attenuation -3.5e38 is beyond the range of a float"},
      {"rectangle 0 0 0 1 0 1\n", 1, "Half size sx is not positive"},
      {good + "rectangle 0 0 1 -1 0 1\n", 2, "Half size sy is not positive"},
      {good + std::string(80, 'e') + " 0 0 1 1 0 1\n", 2, "Element keyword longer than 79 characters"},
      {"ellipse 0 0 1 1 0 " + std::string(5000, '1') + "\n", 1, "Field attenuation is not a number"},
  };
  testutil::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 100));
    const std::string path = dir.file("bad.phm");
    testutil::write_file_text(path, c.text);
    error_report_reset();
    Phantom phm;
    testutil::CaptureStdout cap;
    EXPECT_FALSE(phm.createFromFile(path));
    std::string out = cap.finish();
    EXPECT_TRUE(phm.failed);
    // Loading is all or nothing: valid records ahead of the bad one are not added either, and the
    // limits stay those of an empty phantom.
    EXPECT_EQ(0, phm.elementCount);
    EXPECT_EQ(1e30, phm.xmin);
    EXPECT_EQ(0, phm.failText.find(c.reason)) << phm.failText;
    // Records are counted from 1. The space after the number keeps record 1 from matching a text
    // about record 12.
    const std::string where = "record " + std::to_string(c.record) + " ";
    const std::string whereLast = "record " + std::to_string(c.record) + " [";
    EXPECT_TRUE(phm.failText.find(where) != std::string::npos ||
                phm.failText.find(whereLast) != std::string::npos)
        << phm.failText;
    EXPECT_NE(std::string::npos, phm.failText.find(path)) << phm.failText;
    // The whole output is compared, so a bad file must be reported exactly once, with the same
    // text that the phantom keeps.
    EXPECT_EQ("WARNING ERROR: " + phm.failText + "\n", out);
  }
}

// The longest keyword accepted: 79 characters get as far as the type lookup and are quoted in
// full, while the 80 in the test above are refused for their length.
TEST_F(PhantomTest, KeywordOfSeventyNineCharactersIsReadWhole) {
  testutil::TempDir dir;
  const std::string path = dir.file("long.phm");
  testutil::write_file_text(path, std::string(79, 'x') + " 0 0 1 1 0 1\n");
  Phantom phm;
  testutil::CaptureStdout cap;
  EXPECT_FALSE(phm.createFromFile(path));
  cap.finish();
  EXPECT_EQ(0, phm.failText.find("Unknown element type " + std::string(79, 'x') + " in record 1 "))
      << phm.failText;
}

}  // namespace
