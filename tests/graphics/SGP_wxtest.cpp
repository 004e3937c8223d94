// Draws through a real wxWidgets device context (a memory DC on a bitmap)
// and reads the pixels back. Needs a display: run under a virtual X server;
// exits with 77 (skipped) where none can be had.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "graphics/EzPlot.h"
#include "graphics/SGP.h"
#include "graphics/WxDevice.h"

class TestApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

namespace {

int s_assertCount = 0;
std::string s_lastAssert;

// wxWidgets would show a dialog for a failed assertion and wait; record it
// instead, so that a test fails rather than hangs.
void record_assert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
  s_assertCount++;
  s_lastAssert = (file + ":" + wxString::Format("%d", line) + " " + func + " " + cond + " " + msg).ToStdString();
}

struct Rgb {
  int r, g, b;
};

// A white 640 by 480 bitmap with a memory DC and a graphics context on it.
class Canvas {
 public:
  Canvas() : bitmap(640, 480, 24) {
    dc.SelectObject(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    device.reset(new WxDevice(dc));
    sgp.reset(new SGP(*device));
  }

  // Finishes drawing and returns the pixels.
  wxImage image() {
    sgp.reset();
    device.reset();
    dc.SelectObject(wxNullBitmap);
    return bitmap.ConvertToImage();
  }

  wxBitmap bitmap;
  wxMemoryDC dc;
  std::unique_ptr<WxDevice> device;
  std::unique_ptr<SGP> sgp;
};

Rgb pixel(const wxImage& img, int x, int y) { return {img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y)}; }

bool is_white(const wxImage& img, int x, int y) {
  const Rgb p = pixel(img, x, y);
  return p.r == 255 && p.g == 255 && p.b == 255;
}

bool is_black(const wxImage& img, int x, int y) {
  const Rgb p = pixel(img, x, y);
  return p.r == 0 && p.g == 0 && p.b == 0;
}

// Pixels drawn in one colour of the table, antialiased edges included: the
// channels that the colour lacks fall behind those it has.
bool is_tinted(const wxImage& img, int x, int y, int index) {
  const Rgb p = pixel(img, x, y);
  const SGPColor& c = sgp_color_table[index];
  const int has[3] = {c.red > 0, c.green > 0, c.blue > 0};
  const int v[3] = {p.r, p.g, p.b};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      if (has[i] && !has[j] && v[i] < v[j] + 16) return false;
  return true;
}

// The rows from first to last that hold pixels of colour index within the
// given rows of the image; none gives first > last.
struct InkRows {
  int first = 1 << 30;
  int last = -1;
  int height() const { return last >= first ? last - first + 1 : 0; }
};

InkRows ink_rows(const wxImage& img, int index, int fromRow, int toRow) {
  InkRows rows;
  for (int y = fromRow; y <= toRow; y++)
    for (int x = 0; x < img.GetWidth(); x++)
      if (is_tinted(img, x, y, index)) {
        if (y < rows.first) rows.first = y;
        rows.last = y;
      }
  return rows;
}

// Device row of an NDC height on the 640 by 480 bitmap.
int row_of(double y) { return 480 - static_cast<int>(479 * y + 0.5); }

class WxDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { s_assertCount = 0; }
  void TearDown() override { EXPECT_EQ(s_assertCount, 0) << s_lastAssert; }
};

TEST_F(WxDeviceTest, ReportsTheBitmapSize) {
  Canvas c;
  EXPECT_EQ(c.sgp->deviceWidth(), 640);
  EXPECT_EQ(c.sgp->deviceHeight(), 480);
  EXPECT_TRUE(c.sgp->hasDevice());
}

TEST_F(WxDeviceTest, FrameLightsExactPixelRowsAndColumns) {
  Canvas c;
  c.sgp->setPenColor(0);
  c.sgp->drawBox(0.25, 0.25, 0.75, 0.75);
  const wxImage img = c.image();
  // NDC 0.25 and 0.75 land on columns 160 and 479 and rows 360 and 121.
  for (int x = 170; x <= 470; x += 10) {
    EXPECT_TRUE(is_black(img, x, 121)) << x;
    EXPECT_TRUE(is_black(img, x, 360)) << x;
    EXPECT_TRUE(is_white(img, x, 120)) << x;
    EXPECT_TRUE(is_white(img, x, 122)) << x;
    EXPECT_TRUE(is_white(img, x, 359)) << x;
    EXPECT_TRUE(is_white(img, x, 361)) << x;
  }
  for (int y = 130; y <= 350; y += 10) {
    EXPECT_TRUE(is_black(img, 160, y)) << y;
    EXPECT_TRUE(is_black(img, 479, y)) << y;
    EXPECT_TRUE(is_white(img, 159, y)) << y;
    EXPECT_TRUE(is_white(img, 161, y)) << y;
    EXPECT_TRUE(is_white(img, 478, y)) << y;
    EXPECT_TRUE(is_white(img, 480, y)) << y;
  }
  EXPECT_TRUE(is_white(img, 320, 240));
}

TEST_F(WxDeviceTest, FullFrameBottomEdgeFallsBelowTheDevice) {
  // Rows are counted as height - py, so NDC y = 0 is row 480, one below the
  // last row of the bitmap.
  Canvas c;
  c.sgp->drawBox(0, 0, 1, 1);
  const wxImage img = c.image();
  for (int x = 20; x <= 620; x += 20) {
    EXPECT_TRUE(is_black(img, x, 1)) << x;
    EXPECT_TRUE(is_white(img, x, 0)) << x;
    EXPECT_TRUE(is_white(img, x, 479)) << x;
  }
  for (int y = 20; y <= 460; y += 20) {
    EXPECT_TRUE(is_black(img, 0, y)) << y;
    EXPECT_TRUE(is_black(img, 639, y)) << y;
  }
}

TEST_F(WxDeviceTest, PenColourAndWidthReachThePixels) {
  Canvas c;
  c.sgp->setPenColor(12);
  c.sgp->moveTo(0.1, 0.5);
  c.sgp->lineTo(0.9, 0.5);  // row 480 - 240 = 240
  c.sgp->setPenColor(10);
  c.sgp->setPenWidth(3);
  c.sgp->moveTo(0.5, 0.1);
  c.sgp->lineTo(0.5, 0.4);  // column 320, three pixels wide
  const wxImage img = c.image();
  const Rgb red = pixel(img, 200, 240);
  EXPECT_EQ(red.r, 255);
  EXPECT_EQ(red.g, 0);
  EXPECT_EQ(red.b, 0);
  EXPECT_TRUE(is_white(img, 200, 239));
  EXPECT_TRUE(is_white(img, 200, 241));
  int greenColumns = 0;
  for (int x = 310; x <= 330; x++) {
    const Rgb p = pixel(img, x, 380);
    if (p.r == 0 && p.g == 255 && p.b == 0) greenColumns++;
  }
  EXPECT_EQ(greenColumns, 3);
}

TEST_F(WxDeviceTest, DashedLineLeavesGaps) {
  Canvas c;
  c.sgp->setLineStyle(0xF0F0);
  c.sgp->moveTo(0.1, 0.5);
  c.sgp->lineTo(0.9, 0.5);
  const wxImage img = c.image();
  int dark = 0, light = 0;
  for (int x = 100; x < 500; x++) (is_white(img, x, 240) ? light : dark)++;
  EXPECT_GT(dark, 50);
  EXPECT_GT(light, 50);
}

TEST_F(WxDeviceTest, TextIsDrawnAndMeasured) {
  Canvas c;
  c.sgp->setTextPointSize(14);
  c.sgp->setTextColors(0, 15);
  double w = 0, h = 0;
  c.sgp->textExtent("Sinogram", w, h);
  EXPECT_GT(w, 0.0);
  EXPECT_GT(h, 0.0);
  EXPECT_LT(w, 1.0);
  EXPECT_GT(c.sgp->charHeightWorld(), 0.0);
  EXPECT_GT(c.sgp->charWidthWorld(), 0.0);

  c.sgp->moveTo(0.25, 0.5);
  c.sgp->drawString("Sinogram");
  const int x0 = 160, y0 = 240;  // the text's reference point, its top left
  const int x1 = x0 + static_cast<int>(w * 640), y1 = y0 + static_cast<int>(h * 480);
  const wxImage img = c.image();
  int inked = 0, outside = 0;
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) {
      if (is_white(img, x, y)) continue;
      if (x >= x0 - 1 && x <= x1 + 1 && y >= y0 - 1 && y <= y1 + 1)
        inked++;
      else
        outside++;
    }
  EXPECT_GT(inked, 20);
  EXPECT_EQ(outside, 0);
}

TEST_F(WxDeviceTest, SmallAndRotatedTextDoNotTrip) {
  Canvas c;
  c.sgp->setTextPointSize(0.4);  // rounds to 0 points
  c.sgp->moveTo(0.5, 0.5);
  c.sgp->drawString("x");
  c.sgp->setTextPointSize(12);
  c.sgp->setTextAngle(1.5707963267948966);
  double w = 0, h = 0;
  c.sgp->textExtent("rotated", w, h);
  c.sgp->drawString("rotated");
  c.sgp->setRasterOp(16);
  c.sgp->lineTo(0.6, 0.6);
  c.sgp->setRasterOp(5);
  c.image();
}

TEST_F(WxDeviceTest, TextSetToMultiplesOfTheCharacterHeightMeasuresThem) {
  Canvas c;
  SGP& g = *c.sgp;
  const double chh = g.charHeightWorld();
  const int startPoints = g.font().pointSize;
  const double pixel = 1.0 / 480;
  for (double k : {0.5, 1.0, 1.5, 2.0, 3.0}) {
    g.setTextHeight(k * chh);
    double w = 0, h = 0;
    g.textExtent("Xgjpqy", w, h);
    EXPECT_NEAR(h, k * chh, pixel) << k;
    EXPECT_NEAR(g.charHeightWorld(), k * chh, pixel) << k;
  }
  // One character height gives back the font the height was measured on.
  g.setTextHeight(chh);
  EXPECT_EQ(g.font().pointSize, startPoints);
}

// The ink rows of text drawn alone, in colour index and at height (world
// units of the unit window), away from every edge.
InkRows ink_rows_in_the_open(const std::string& text, double height, int index) {
  Canvas c;
  c.sgp->setTextHeight(height);
  c.sgp->setTextColors(index, -1);
  c.sgp->moveTo(0.1, 0.7);
  c.sgp->drawString(text);
  return ink_rows(c.image(), index, 0, 479);
}

TEST_F(WxDeviceTest, DefaultPlotKeepsItsXLabelInsideTheBitmapAndItsTitleAboveTheFrame) {
  const std::string title = "Typography gjpqy", xlabel = "Weighting gjpqy";
  Canvas c;
  EzPlot plot;
  const double x[] = {0, 1}, y[] = {0, 1};
  plot.appendCurve(x, y, 2);
  ASSERT_TRUE(plot.runCommand("color 10"));  // the curve apart from the texts' colours
  ASSERT_TRUE(plot.runCommand("box"));
  ASSERT_TRUE(plot.runCommand(("title " + title).c_str()));
  ASSERT_TRUE(plot.runCommand(("xlabel " + xlabel).c_str()));
  plot.render(c.sgp.get());
  const EzPlotLayout o = plot.layout();
  const EzPlotSettings& s = plot.settings();
  const wxImage img = c.image();

  // The x label sits in the band below the tick numbers, 1.5 character
  // heights above the bottom; all of its ink, descenders too, is there.
  const InkRows label = ink_rows(img, s.labelColor, row_of(1.5 * o.chh), 479);
  const InkRows labelAlone = ink_rows_in_the_open(xlabel, 1.5 * o.chh, s.labelColor);
  ASSERT_GT(labelAlone.height(), 0);
  EXPECT_EQ(label.height(), labelAlone.height());

  // The title hangs from the top; its descenders end above the frame line.
  const int frameRow = row_of(o.ft);
  const InkRows titleInk = ink_rows(img, s.titleColor, 0, 479);
  const InkRows titleAlone = ink_rows_in_the_open(title, 2 * o.chh, s.titleColor);
  EXPECT_EQ(titleInk.height(), titleAlone.height());
  EXPECT_LT(titleInk.last, frameRow);
}

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

int main(int argc, char* argv[]) {
  testing::InitGoogleTest(&argc, argv);
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    std::fprintf(stderr, "No display: skipping the wxWidgets device tests\n");
    return 77;
  }
  wxSetAssertHandler(record_assert);
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "The toolkit cannot start: skipping the wxWidgets device tests\n");
    return 77;
  }
  wxTheApp->CallOnInit();
  wxInitAllImageHandlers();
  const int result = RUN_ALL_TESTS();
  wxEntryCleanup();
  return result;
}
