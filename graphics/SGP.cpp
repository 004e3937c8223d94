/*
 * Keeps a current position in world coordinates and turns moves, lines, arcs and text into device
 * pixels. A point goes through m_composite (user matrix, then window to viewport) into normalised
 * coordinates, where lines are clipped, and penToNdc turns the result into pixels and draws.
 * Changing the window, viewport or user matrix only sets m_transformStale; the next lineTo,
 * polylineAbs or drawString rebuilds the matrices before using them. Pen and font are held here
 * and handed to the device whole after a change; without a device their setters leave both as they
 * are.
 */
#include "graphics/SGP.h"

#include <cmath>
#include <utility>

#include "graphics/Clip.h"
#include "support/ErrorReport.h"

const SGPColor sgp_color_table[SGP_COLOR_COUNT] = {
    {0, 0, 0},       {0, 0, 128},   {0, 128, 0},   {0, 128, 128}, {128, 0, 0},     {128, 0, 128},
    {128, 128, 0},   {80, 80, 80},  {160, 160, 160}, {0, 0, 255}, {0, 255, 0},     {0, 255, 255},
    {255, 0, 0},     {255, 0, 255}, {255, 255, 0}, {255, 255, 255},
};

namespace {

const double kTwoPi = 6.283185307179586;
const double kDegreesPerRadian = 57.29577951308232;
const double kArcStep = 0.08726646259971647;  // 5 degrees

// Toolkit pen styles.
const int kPenSolid = 100;
const int kPenDot = 101;
const int kPenLongDash = 102;
const int kPenShortDash = 103;
const int kPenDotDash = 104;
const int kPenCrossHatch = 114;

// Masks without an entry, among them the initial 0xFFFF, give the solid style; 0xF0F0, for
// example, gives 103.
int pen_style_for_mask(int mask) {
  switch (mask) {
    case 0xAAAA: return kPenDot;
    case 0xFF00: return kPenLongDash;
    case 0xF0F0: return kPenShortDash;
    case 0xCCCC: return kPenDotDash;
    case 0xFF3E: return kPenCrossHatch;
    default: return kPenSolid;
  }
}

// Toolkit logical functions for raster operations 1 to 16.
const int kLogicalFunction[16] = {
    6,   // and
    7,   // and-invert
    4,   // and-reverse
    0,   // clear
    5,   // copy
    10,  // equivalence
    2,   // invert
    13,  // nand
    9,   // nor
    8,   // no-op
    14,  // or
    12,  // or-invert
    3,   // or-reverse
    15,  // set
    11,  // source-invert
    1,   // xor
};

// A real value converted to a whole number with a known range: values that
// are not finite are refused, the rest are limited to a range that every
// device coordinate or font size fits into.
bool to_int_checked(double value, int& result) {
  // On refusal result stays unassigned, so callers must test the return value before reading it.
  if (!std::isfinite(value)) return false;
  const double limit = 1e9;
  if (value > limit) value = limit;
  if (value < -limit) value = -limit;
  // The cast drops the fraction, so callers round beforehand: 25.7 is passed as 26.2 and becomes
  // 26.
  result = static_cast<int>(value);
  return true;
}

}  // namespace

SGP::SGP(int width, int height) : m_width(width), m_height(height), m_device(nullptr) {
  // Window, viewport and clip rectangle all start as the unit square, stored as xmin, ymin, xmax,
  // ymax; with the identity user matrix, world and normalised coordinates are then the same.
  m_window[0] = m_window[1] = 0.0;
  m_window[2] = m_window[3] = 1.0;
  for (int i = 0; i < 4; i++) m_viewport[i] = m_clipRect[i] = m_window[i];
}

SGP::SGP(GraphicsDevice& device) : SGP(0, 0) {
  device.getSize(m_width, m_height);
  // Must be set before selectPen and selectFont, which do nothing while the pointer is null.
  m_device = &device;
  m_pointsPerPixel = device.pointsPerPixel();
  selectPen();
  selectFont();
}

void SGP::sgp2_window(double xmin, double ymin, double xmax, double ymax) {
  // Written as a negated test so that NaN bounds fail it too. Equal bounds are also refused, which
  // keeps updateTransform from dividing by zero; the previous window stays in force.
  if (!(xmin < xmax && ymin < ymax)) {
    error_report(ERR_WARNING, "Minimum > Maximum [sgp2_window]");
    return;
  }
  m_window[0] = xmin;
  m_window[1] = ymin;
  m_window[2] = xmax;
  m_window[3] = ymax;
  // Rebuilding is put off, so several changes in a row cost one update.
  m_transformStale = true;
}

void SGP::setViewport(double xmin, double ymin, double xmax, double ymax) {
  m_viewport[0] = xmin;
  m_viewport[1] = ymin;
  m_viewport[2] = xmax;
  m_viewport[3] = ymax;
  m_transformStale = true;
}

// The rectangle is applied after the transform, in normalised coordinates, so changing it does not
// make the matrices stale.
void SGP::setClipRect(double xmin, double ymin, double xmax, double ymax) {
  m_clipRect[0] = xmin;
  m_clipRect[1] = ymin;
  m_clipRect[2] = xmax;
  m_clipRect[3] = ymax;
}

void SGP::setUserTransform(const TransformationMatrix2D& matrix) {
  m_user = matrix;
  m_transformStale = true;
}

// Takes effect at the next setTextHeight; the font already selected keeps its size.
void SGP::setPointsPerPixel(double pointsPerPixel) { m_pointsPerPixel = pointsPerPixel; }

void SGP::getWindow(double& xmin, double& ymin, double& xmax, double& ymax) const {
  xmin = m_window[0];
  ymin = m_window[1];
  xmax = m_window[2];
  ymax = m_window[3];
}

// Drawing calls run this when needed, but worldToNdc and ndcToWorld return the stored matrices as
// they are. After a change, call this before reading them.
void SGP::updateTransform() {
  const double sx = (m_viewport[2] - m_viewport[0]) / (m_window[2] - m_window[0]);
  const double sy = (m_viewport[3] - m_viewport[1]) / (m_window[3] - m_window[1]);

  m_windowToViewport.setIdentity();
  m_windowToViewport.m[0][0] = sx;
  m_windowToViewport.m[1][1] = sy;
  // The offset sends the window's lower edge to the viewport's lower edge. For a window from 0 to
  // 10 and a viewport from 0.2 to 0.6, sx is 0.04 and the offset 0.2, so x = 5 lands at 0.4.
  m_windowToViewport.m[2][0] = m_viewport[0] - sx * m_window[0];
  m_windowToViewport.m[2][1] = m_viewport[1] - sy * m_window[1];

  // With row vectors the left factor acts first, so the user matrix works on world coordinates
  // before the window mapping. Swapping the factors would apply it to normalised coordinates
  // instead.
  m_composite = matrix_product(m_user, m_windowToViewport);
  m_inverse = m_composite.invert();
  m_transformStale = false;
}

// Both coordinates are converted before the pen is touched, so a refused point cannot leave half a
// position behind. With 641 pixels across, x = 0.25 gives 640 * 0.25 + 0.5 = 160.5 and so column
// 160.
bool SGP::penToNdc(double x, double y, bool draw) {
  int px, py;
  // A point that is not finite has no pixel; the pen stays where it was.
  if (!to_int_checked((m_width - 1) * x + 0.5, px) || !to_int_checked((m_height - 1) * y + 0.5, py)) return false;

  // The row is turned to count downwards only when there is a device; without one m_penY counts
  // upwards.
  if (m_device) {
    py = m_height - py;
    if (draw) m_device->drawLine(m_penX, m_penY, px, py);
  }
  m_penX = px;
  m_penY = py;
  return true;
}

// Only the world position changes. The pixel pen follows when something is drawn, so a move needs
// no up-to-date transform.
void SGP::moveTo(double x, double y) {
  m_curX = x;
  m_curY = y;
}

void SGP::lineTo(double x, double y) {
  if (m_transformStale) updateTransform();

  double x1 = m_curX, y1 = m_curY, x2 = x, y2 = y;
  m_composite.applyToPoint(x1, y1);
  m_composite.applyToPoint(x2, y2);
  if (clip_line_to_rect(x1, y1, x2, y2, m_clipRect)) {
    penToNdc(x1, y1, false);
    penToNdc(x2, y2, true);
  }
  // The unclipped end point is kept, so a following line starts from the true position even when
  // this one was cut or lay outside the clip rectangle.
  m_curX = x;
  m_curY = y;
}

void SGP::moveRel(double dx, double dy) { moveTo(m_curX + dx, m_curY + dy); }

void SGP::lineRel(double dx, double dy) { lineTo(m_curX + dx, m_curY + dy); }

// Each side is clipped on its own, and the current position ends at (x1, y1).
void SGP::drawBox(double x1, double y1, double x2, double y2) {
  moveTo(x1, y1);
  lineTo(x2, y1);
  lineTo(x2, y2);
  lineTo(x1, y2);
  lineTo(x1, y1);
}

void SGP::circle(double r) { arc(r, 0.0, kTwoPi); }

void SGP::arc(double r, double start, double end) {
  // Angles that are not finite would never end the chord loop.
  if (!std::isfinite(start) || !std::isfinite(end)) return;
  // The arc is drawn in the direction of growing angle, whichever order the ends are given in.
  if (start > end) std::swap(start, end);

  // The current position is the centre. It is saved because each lineTo below moves the current
  // position along the arc.
  const double cx = m_curX, cy = m_curY;
  double vx = r * std::cos(start), vy = r * std::sin(start);
  moveRel(vx, vy);

  const double cosStep = std::cos(kArcStep);
  const double sinStep = std::sin(kArcStep);
  // Whole 5 degree steps are taken while more than one step is left. An arc from 0 to 12 degrees
  // has its limit at 7, so chords end at 5 and 10 and the remaining 2 degrees are drawn after the
  // loop.
  const double limit = end - kArcStep;
  double t = start;
  while (t < limit) {
    // The radius vector is turned by a fixed rotation, which saves a sine and cosine per chord.
    // The new x waits in rx because the next line still needs the old vx.
    const double rx = vx * cosStep - vy * sinStep;
    vy = vy * cosStep + vx * sinStep;
    vx = rx;
    lineTo(cx + vx, cy + vy);
    const double next = t + kArcStep;
    if (!(next > t)) break;  // too large an angle to advance by one step
    t = next;
  }

  const double rest = end - t;
  const double cosRest = std::cos(rest);
  const double sinRest = std::sin(rest);
  const double rx = vx * cosRest - vy * sinRest;
  vy = vy * cosRest + vx * sinRest;
  vx = rx;
  lineTo(cx + vx, cy + vy);

  // Steps back from the end of the arc to the centre, up to rounding, so further arcs can be drawn
  // about the same point.
  moveRel(-r * std::cos(end), -r * std::sin(end));
}

void SGP::polylineAbs(const double x[], const double y[], int n) {
  if (n < 2 || x == nullptr || y == nullptr) return;
  if (m_transformStale) updateTransform();

  // Each vertex is transformed once and kept unclipped for the next segment; clipping works on
  // copies. The current world position is neither used nor changed.
  double prevX = x[0], prevY = y[0];
  m_composite.applyToPoint(prevX, prevY);
  for (int i = 1; i < n; i++) {
    double curX = x[i], curY = y[i];
    m_composite.applyToPoint(curX, curY);
    double x1 = prevX, y1 = prevY, x2 = curX, y2 = curY;
    if (clip_line_to_rect(x1, y1, x2, y2, m_clipRect)) {
      penToNdc(x1, y1, false);
      penToNdc(x2, y2, true);
    }
    prevX = curX;
    prevY = curY;
  }
}

void SGP::drawString(const std::string& text) {
  if (m_transformStale) updateTransform();

  // The reference point is not tested against the clip rectangle, and the current position does
  // not advance past the text.
  double x = m_curX, y = m_curY;
  m_composite.applyToPoint(x, y);
  if (penToNdc(x, y, false) && m_device) m_device->drawRotatedText(text, m_penX, m_penY, m_textAngle);
}

void SGP::drawString(const char* text) { drawString(std::string(text ? text : "")); }

void SGP::selectPen() {
  if (m_device) m_device->setPen(m_pen);
}

void SGP::selectFont() {
  if (m_device) m_device->setFont(m_font);
}

void SGP::setPenColor(int index) {
  if (!m_device || index < 0 || index >= SGP_COLOR_COUNT) return;
  m_pen.red = sgp_color_table[index].red & 0xFF;
  m_pen.green = sgp_color_table[index].green & 0xFF;
  m_pen.blue = sgp_color_table[index].blue & 0xFF;
  selectPen();
}

// The mask is remembered even without a device, so lineStyle can report it, while the pen style is
// left alone.
void SGP::setLineStyle(int mask) {
  m_lineStyle = mask;
  if (!m_device) return;
  m_pen.style = pen_style_for_mask(mask);
  selectPen();
}

void SGP::setPenWidth(int width) {
  if (!m_device || width < 0) return;
  m_pen.width = width;
  selectPen();
}

void SGP::setRasterOp(int op) {
  if (!m_device || op < 1 || op > 16) return;
  // Operations count from 1: op 5 reads entry 4, which is 5 (copy), and op 16 reads the last
  // entry, 1 (xor).
  m_device->setLogicalFunction(kLogicalFunction[op - 1]);
}

void SGP::setTextColors(int foreground, int background) {
  if (!m_device) return;
  // Indices beyond the table change nothing, like negative ones.
  if (foreground >= 0 && foreground < SGP_COLOR_COUNT) {
    const SGPColor& c = sgp_color_table[foreground];
    m_device->setTextForeground(c.red & 0xFF, c.green & 0xFF, c.blue & 0xFF);
  }
  if (background >= 0 && background < SGP_COLOR_COUNT) {
    const SGPColor& c = sgp_color_table[background];
    m_device->setTextBackground(c.red & 0xFF, c.green & 0xFF, c.blue & 0xFF);
  }
}

void SGP::setTextAngle(double radians) { m_textAngle = radians * kDegreesPerRadian; }

void SGP::setTextHeight(double height) {
  if (!m_device) return;
  // World height becomes a fraction of the window, then pixels, then points. A height of 0.5 in a
  // window 10 high on 400 rows is 20 pixels, and at 0.75 points per pixel 15 points.
  const double points = height / (m_window[3] - m_window[1]) * m_height * m_pointsPerPixel;
  int size;
  if (!to_int_checked(std::round(points), size)) return;
  m_font.pointSize = size;
  selectFont();
}

void SGP::setTextPointSize(double points) {
  if (!m_device) return;
  int size;
  if (!to_int_checked(points + 0.5, size)) return;
  m_font.pointSize = size;
  selectFont();
}

void SGP::textExtent(const std::string& text, double& width, double& height) {
  if (!m_device) {
    // Callers lay out with the results, so they are never left unset.
    width = 0.0;
    height = 0.0;
    return;
  }
  int pixelWidth = 0, pixelHeight = 0;
  m_device->getTextExtent(text, pixelWidth, pixelHeight);
  // The angle is held in degrees. Only exact quarter turns swap the two extents; at other angles
  // the extents of the unrotated text are used.
  if (m_textAngle == 90.0 || m_textAngle == -90.0) std::swap(pixelWidth, pixelHeight);
  width = (m_window[2] - m_window[0]) * pixelWidth / m_width;
  height = (m_window[3] - m_window[1]) * pixelHeight / m_height;
}

double SGP::charHeightWorld() {
  if (!m_device) return 0.04 * (m_window[3] - m_window[1]);
  // Pixels become a fraction of the device, then of the viewport, then world units: 16 of 400 rows
  // is 0.04, in a viewport 0.5 high 0.08, and in a window 10 high 0.8.
  return static_cast<double>(m_device->getCharHeight()) / m_height / (m_viewport[3] - m_viewport[1]) *
         (m_window[3] - m_window[1]);
}

double SGP::charWidthWorld() {
  // Without a device a character counts as one eightieth of the window's width.
  if (!m_device) return 0.0125 * (m_window[2] - m_window[0]);
  return static_cast<double>(m_device->getCharWidth()) / m_width / (m_viewport[2] - m_viewport[0]) *
         (m_window[2] - m_window[0]);
}
