/*
 * Checks phantom drawing by recording integer device lines instead of painting them. One recorder
 * receives what Phantom::draw emits, and another receives the elements' outlines sent straight
 * through polylineAbs. Both contexts get the same window first, so their device coordinates can be
 * compared. The recorder reports a fixed 400 by 400 device and ignores text, pens and colours, so
 * the tests judge line geometry and order alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/TestUtil.h"
#include "graphics/GraphicsDevice.h"
#include "graphics/SGP.h"
#include "phantom/Phantom.h"
#include "support/ErrorReport.h"

namespace {

// Records the device lines that a context draws.
class LineRecorder : public GraphicsDevice {
 public:
  struct Line {
    int x1, y1, x2, y2;
    bool operator==(const Line& o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
  };
  std::vector<Line> lines;

  void getSize(int& width, int& height) const override { width = height = 400; }
  double pointsPerPixel() const override { return 1.0; }
  void drawLine(int x1, int y1, int x2, int y2) override { lines.push_back({x1, y1, x2, y2}); }
  void drawRotatedText(const std::string&, int, int, double) override {}
  void getTextExtent(const std::string&, int& width, int& height) override { width = height = 0; }
  int getCharHeight() override { return 10; }
  int getCharWidth() override { return 6; }
  void setPen(const SGPPen&) override {}
  void setFont(const SGPFont&) override {}
  void setTextForeground(int, int, int) override {}
  void setTextBackground(int, int, int) override {}
  void setLogicalFunction(int) override {}
};

TEST(PhantomDraw, DrawsEveryOutlineMostRecentFirst) {
  Phantom phm;
  ASSERT_TRUE(phm.createFromStandard("herman"));
  LineRecorder drawn, expected;
  SGP sgpDrawn(drawn), sgpExpected(expected);
  for (SGP* s : {&sgpDrawn, &sgpExpected})
    s->sgp2_window(-10, -10, 10, 10);

  phm.draw(sgpDrawn);
  size_t segments = 0;
  for (const auto& e : phm.elements) {
    sgpExpected.polylineAbs(e->outlineX.data(), e->outlineY.data(), e->nPoints);
    // An outline of n points is joined by n - 1 lines, so a 361-point ellipse adds 360.
    segments += e->nPoints - 1;
  }
  // The whole head lies inside the window, so no segment is clipped away.
  EXPECT_EQ(segments, drawn.lines.size());
  EXPECT_TRUE(drawn.lines == expected.lines);

  // The first line drawn belongs to the last table row, the inner skull
  // ellipse (7.875 by 5.7187 turned by 90 degrees): it starts at (0, 7.875).
  LineRecorder first;
  SGP sgpFirst(first);
  sgpFirst.sgp2_window(-10, -10, 10, 10);
  // Only the first endpoint is compared; the second is a tiny step away and just gives polylineAbs
  // a line to draw.
  const double x[2] = {0, 0.001}, y[2] = {7.875, 7.875};
  sgpFirst.polylineAbs(x, y, 2);
  ASSERT_FALSE(first.lines.empty());
  ASSERT_FALSE(drawn.lines.empty());
  EXPECT_EQ(first.lines[0].x1, drawn.lines[0].x1);
  EXPECT_EQ(first.lines[0].y1, drawn.lines[0].y1);
}

TEST(PhantomDraw, ElementWithoutOutlineAndMissingContextDrawNothing) {
  testutil::CaptureStdout cap;
  Phantom phm;
  phm.addElement("circle", 0, 0, 1, 1, 0, 1);
  cap.finish();
  // Building the unknown "circle" has already reported errors, so they are cleared before drawing
  // starts.
  error_report_reset();
  LineRecorder drawn;
  SGP sgp(drawn);
  phm.draw(sgp);
  // The cast gives the null its pointer type, so this call takes the pointer form of draw rather
  // than the reference form used above.
  phm.draw(static_cast<SGP*>(nullptr));
  EXPECT_TRUE(drawn.lines.empty());
}

}  // namespace
