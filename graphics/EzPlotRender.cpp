/*
 * Computes the layout of a plot and draws it on a graphics context. render finds the data extent,
 * lets axis_scale round it to axis limits, builds the number formats, and then shrinks a frame
 * step by step to make room for title, legend, labels and tick numbers. The results are kept in
 * m_layout, which mapX, mapY and the draw methods read, so none of them is usable before render
 * has filled it. The legend comes before the other margins because it can take a strip off the
 * frame; axes and curves follow once the scale factors are known.
 */
#include <cmath>
#include <cstdio>
#include <cstring>

#include "graphics/Clip.h"
#include "graphics/EzPlot.h"
#include "graphics/SGP.h"
#include "support/ErrorReport.h"
#include "support/Utilities.h"

namespace {

const double kHalfPi = 1.57079632679489661923;

// The integer part of a finite value, toward zero, kept within a range that
// a digit count can use; values that are not finite give 0.
int int_part(double value) {
  if (!std::isfinite(value))
    return 0;
  // Converting a double that does not fit an int is undefined, so the value is limited before the
  // cast.
  if (value > 1000.0)
    return 1000;
  if (value < -1000.0)
    return -1000;
  return static_cast<int>(value);
}

}  // namespace

// Picks a step of 1, 2, 5 or 10 times a power of ten near the ideal one and moves the limits
// outward to multiples of it. n is a wish, not a promise: 1.3 to 8.6 with n = 7 has an ideal step
// of about 1.04, which becomes 1, giving limits 1 and 9 and 8 intervals.
int axis_scale(double min, double max, int n, double* axisMin, double* axisMax, int* axisIntervals) {
  // Limits that are not finite have no round values around them.
  if (!(min < max) || n < 1 || !std::isfinite(min) || !std::isfinite(max)) {
    // The test is written as !(min < max) so that a NaN limit ends up here as well as equal or
    // reversed ones. The outputs are left untouched.
    error_report(ERR_WARNING, "Invalid params: min=%lf, max=%lf, num intervals=%d [axis_scale]", min, max, n);
    return 0;
  }

  // These are the geometric means of 1 and 2, 2 and 5, and 5 and 10, so the ratio r goes to the
  // nearest factor on a logarithmic scale: r = 3 is below 3.16 and gives 2.
  const double sqrt2 = std::sqrt(2.0);
  const double sqrt10 = std::sqrt(10.0);
  const double sqrt50 = std::sqrt(50.0);

  // The power of ten that brings the larger magnitude to between 1 and 10. Because min < max, the
  // two cannot both be zero, so the logarithm is finite.
  double scale = std::pow(10.0, std::floor(std::log10(std::fmax(std::fabs(min), std::fabs(max)))));
  double lo = 0, hi = 0, step = 0;
  for (;;) {
    const double a = min / scale;
    const double b = max / scale;
    const double d = (b - a) / n;
    const double tol = 0.025 * d;
    const double p = std::pow(10.0, std::floor(std::log10(d)));
    const double r = d / p;
    double f;
    if (r < sqrt2)
      f = 1;
    else if (r < sqrt10)
      f = 2;
    else if (r < sqrt50)
      f = 5;
    else
      f = 10;
    step = p * f;

    const double u = a / step;
    lo = std::floor(u);
    // A minimum just under a multiple of the step is moved up to it instead of costing a whole
    // interval, so a data point may lie slightly outside the limits.
    if (std::fabs(lo + 1 - u) < tol)
      lo = lo + 1;
    const double v = b / step;
    hi = std::floor(v) + 1;
    // Also covers a maximum exactly on a multiple of the step: v = 9 would otherwise give hi = 10
    // and an empty last interval.
    if (std::fabs(v - std::floor(v)) < tol)
      hi = std::floor(v);

    // Rounding outward can push a limit to 10 in scaled units, and the step is then found again at
    // ten times the scale. For 0 to 97 with n = 9, the scale 10 gives hi * step = 10; at scale 100
    // the step is 0.1 and hi is 10, so the axis runs from 0 to 100 in 10 intervals.
    if (!(std::fabs(hi * step) >= 10 || std::fabs(lo * step) >= 10))
      break;
    scale *= 10;
  }

  // A range too narrow or too wide for doubles leaves no usable step.
  const double intervals = hi - lo;
  const double lowest = scale * (lo * step);
  const double highest = scale * (hi * step);
  // The negated comparisons also reject NaN, and the upper bound on the count keeps the cast to
  // int below in range.
  if (!std::isfinite(lowest) || !std::isfinite(highest) || !(lowest < highest) || !(intervals >= 1) ||
      intervals > 1e6) {
    error_report(ERR_WARNING, "Invalid params: min=%lf, max=%lf, num intervals=%d [axis_scale]", min, max, n);
    return 0;
  }
  *axisMin = lowest;
  *axisMax = highest;
  *axisIntervals = static_cast<int>(intervals);
  return 1;
}

// Width counts the sign, the integer digits, the point and the fraction. An axis from 0 to 100 in
// 10 intervals has 3 integer digits and 1 fraction digit, so the width is 5 and the format
// "%5.1f".
void EzPlot::makeNumberFormat(char* format, int& width, int& fracDigits, double axisMin, double axisMax,
                              int n) const {
  const double step = (axisMax - axisMin) / n;
  const double L = std::log10(std::fmax(std::fabs(axisMin), std::fabs(axisMax)));
  const int neg = (axisMin < 0 || axisMax < 0) ? 1 : 0;

  const char* kind;
  if (std::fabs(L) < 6) {
    int intDigits = int_part(L) + 1;
    if (intDigits < 1)
      intDigits = 1;
    // A step below 1 needs enough digits to tell neighbouring ticks apart: for a step of 0.05 the
    // logarithm is about -1.3, cut to -1, which gives 2 digits.
    if (fracDigits < 0)
      fracDigits = step >= 0.999999 ? 1 : std::abs(int_part(std::log10(step))) + 1;
    if (fracDigits > MAX_FRACTION_DIGITS)
      fracDigits = MAX_FRACTION_DIGITS;
    width = intDigits + neg + fracDigits + 1;
    kind = "f";
  } else {
    // Room for the exponent: four characters as in e+07, five once it has three digits.
    const int e = std::fabs(L) <= 99 ? 4 : 5;
    if (fracDigits < 0)
      fracDigits = std::abs(int_part(std::log10(step / std::pow(10.0, std::floor(L))))) + 1;
    if (fracDigits > MAX_FRACTION_DIGITS)
      fracDigits = MAX_FRACTION_DIGITS;
    width = fracDigits + e + 2 + neg;
    kind = "g";
  }
  // The percent sign is passed as an argument so that it reaches the result as plain text. With
  // the digit count capped, the format fits the 20 characters that the caller provides.
  snprintf(format, 20, "%s%d%s%d%s", "%", width, ".", fracDigits, kind);
}

double EzPlot::mapX(double x) const { return m_layout.dl + (x - m_layout.xa0) * m_layout.kx; }

double EzPlot::mapY(double y) const { return m_layout.db + (y - m_layout.ya0) * m_layout.ky; }

// The pen has to be at the symbol's centre on entry. The shapes made of lines use relative moves
// and bring the pen back to that centre, so an added shape should have moves that sum to zero too.
void EzPlot::drawSymbol(int kind, double w, double h) {
  SGP& g = *m_sgp;
  switch (kind) {
    case 1:
      g.moveRel(-w / 2, -h / 2);
      g.lineRel(w, h);
      g.moveRel(-w, 0);
      g.lineRel(w, -h);
      g.moveRel(-w / 2, h / 2);
      break;
    case 2:
      g.moveRel(-w / 2, 0);
      g.lineRel(w, 0);
      g.moveRel(-w / 2, -h / 2);
      g.lineRel(0, h);
      g.moveRel(0, -h / 2);
      break;
    case 3:
      g.moveRel(-w / 2, -h / 2);
      g.lineRel(w, 0);
      g.lineRel(0, h);
      g.lineRel(-w, 0);
      g.lineRel(0, -h);
      g.moveRel(w / 2, h / 2);
      break;
    case 4: g.circle(w); break;
    case 5:
      g.moveRel(-w / 2, h / 2);
      g.lineRel(w, 0);
      g.moveRel(-w / 2, 0);
      g.lineRel(0, -h);
      g.moveRel(-w / 2, 0);
      g.lineRel(w, 0);
      g.moveRel(-w / 2, h / 2);
      break;
    default: break;
  }
}

namespace {

// Gives the context back the font size it had when the guard was made. The
// character size is measured from the current font, and a text height set
// from it comes back as that font only as far as the device's points per
// pixel fit this font and whole point sizes allow (a text size of 0 or 1
// point does not); without this a render could leave the next render on the
// same context a font of another size.
class FontSizeGuard {
 public:
  explicit FontSizeGuard(SGP& sgp) : m_sgp(sgp), m_pointSize(sgp.font().pointSize) {}
  ~FontSizeGuard() {
    // The size is set only when it really changed and a device is still attached.
    if (m_sgp.hasDevice() && m_sgp.font().pointSize != m_pointSize)
      m_sgp.setTextPointSize(m_pointSize);
  }
  FontSizeGuard(const FontSizeGuard&) = delete;
  FontSizeGuard& operator=(const FontSizeGuard&) = delete;

 private:
  SGP& m_sgp;
  int m_pointSize;
};

}  // namespace

void EzPlot::render(SGP* sgp) {
  if (m_curves.empty() || sgp == nullptr)
    return;
  // The context is borrowed, not owned, and remembered even if this render gives up further down.
  // It has to outlive any later "replot", which draws on it again.
  m_sgp = sgp;
  SGP& g = *sgp;
  // Has to be created before the text size is changed; it then restores the size on every return
  // below.
  FontSizeGuard fontGuard(g);
  EzPlotLayout& o = m_layout;
  const EzPlotSettings& s = m_settings;

  g.sgp2_window(0, 0, 1, 1);
  if (s.textsizeSet)
    g.setTextPointSize(s.textsize);
  o.chh = g.charHeightWorld();
  o.chw = g.charWidthWorld();
  const double chh = o.chh, chw = o.chw;

  // Data extent over every point of every curve.
  double xmin = m_curves[0]->x[0], xmax = xmin;
  // Starting from a real point rather than from 0 keeps data between 5 and 9 from being stretched
  // down to 0.
  double ymin = m_curves[0]->y[0], ymax = ymin;
  for (const auto& c : m_curves) {
    for (int i = 0; i < c->n; i++) {
      if (c->x[i] < xmin)
        xmin = c->x[i];
      if (c->x[i] > xmax)
        xmax = c->x[i];
      if (c->y[i] < ymin)
        ymin = c->y[i];
      if (c->y[i] > ymax)
        ymax = c->y[i];
    }
  }
  // The crossing point widens the extent, so that an automatically scaled axis includes it.
  if (s.xcrossSet) {
    if (s.xcross < xmin)
      xmin = s.xcross;
    else if (s.xcross > xmax)
      xmax = s.xcross;
  }
  if (s.ycrossSet) {
    if (s.ycross < ymin)
      ymin = s.ycross;
    else if (s.ycross > ymax)
      ymax = s.ycross;
  }

  // If all x values are equal there is no range to scale: axis_scale warns and nothing is drawn.
  // The same holds for y below.
  if (!axis_scale(xmin, xmax, s.xMajor - 1, &o.xa0, &o.xa1, &o.nx))
    return;
  if (!axis_scale(ymin, ymax, s.yMajor - 1, &o.ya0, &o.ya1, &o.ny))
    return;
  // A fixed limit need not be a multiple of the rounded step, so the interval count falls back to
  // the number of major ticks less one: 0.5 to 9 with 10 major ticks gives 9 steps of about 0.944.
  if (s.xminSet) {
    o.xa0 = s.xmin;
    o.nx = s.xMajor - 1;
  }
  if (s.xmaxSet) {
    o.xa1 = s.xmax;
    o.nx = s.xMajor - 1;
  }
  if (s.yminSet) {
    o.ya0 = s.ymin;
    o.ny = s.yMajor - 1;
  }
  if (s.ymaxSet) {
    o.ya1 = s.ymax;
    o.ny = s.yMajor - 1;
  }
  // Fixed limits that meet or cross leave no scale to draw with.
  if (!(o.xa0 < o.xa1) || !(o.ya0 < o.ya1)) {
    error_report(ERR_WARNING, "Axis minimum not below maximum: x %g to %g, y %g to %g [EzPlot::render]", o.xa0,
                 o.xa1, o.ya0, o.ya1);
    return;
  }
  o.xstep = (o.xa1 - o.xa0) / o.nx;
  o.ystep = (o.ya1 - o.ya0) / o.ny;

  int frac = s.lxfracSet ? s.lxfrac : -1;
  makeNumberFormat(o.fx, o.wx, frac, o.xa0, o.xa1, o.nx);
  frac = s.lyfracSet ? s.lyfrac : -1;
  makeNumberFormat(o.fy, o.wy, frac, o.ya0, o.ya1, o.ny);

  // Keeps the plot within the drawing area: an origin of 0.6 with a length of 0.6 ends at 1, not
  // at 1.2.
  auto clamp01 = [](double v) { return v >= 1 ? 1.0 : v <= 0 ? 0.0 : v; };
  o.vx0 = clamp01(s.xporigin);
  o.vx1 = clamp01(s.xporigin + s.xlength);
  o.vy0 = clamp01(s.yporigin);
  o.vy1 = clamp01(s.yporigin + s.ylength);

  o.fl = o.vx0;
  o.fr = o.vx1;
  o.fb = o.vy0;
  // The topmost y number is placed 0.5 * chh above its tick, so some room is needed even without a
  // title.
  o.ft = s.title.empty() ? o.vy1 - 0.7 * chh : o.vy1 - 2 * chh;

  // Uses fr and ft as set just above and may move fr to the left, so it has to come before the
  // data area is derived from the frame.
  drawLegend();

  if (!s.xlabel.empty())
    o.fb += 1.5 * chh;
  if (!s.ylabel.empty()) {
    // Measured with the angle and height that drawAxes will use, so that w is the width the turned
    // label takes from the frame. Both are put back, since later text relies on them.
    g.setTextAngle(kHalfPi);
    g.setTextHeight(1.5 * chh);
    double w = 0, h = 0;
    g.textExtent(s.ylabel, w, h);
    g.setTextHeight(chh);
    g.setTextAngle(0);
    o.fl += w;
  }

  // Despite its name, ox is the vertical offset of the x axis numbers from their axis, and oy the
  // horizontal offset of the y axis numbers. Zero means that no numbers are drawn.
  o.ox = 0;
  if (s.xAxisType != 3 && s.xTickLabels)
    o.ox = s.xTickSide == 2 ? -0.5 * chh : 0.5 * chh;
  o.oy = 0;
  if (s.yAxisType != 3 && s.yTickLabels)
    o.oy = s.yTickSide == 4 ? -(o.wy + 2) * chw : 1.5 * chw;

  // The x numbers are centred on their ticks, so about half of the last one reaches past the right
  // end.
  o.fr -= 0.7 * o.wx * chw;

  o.dl = o.fl;
  o.dr = o.fr;
  o.db = o.fb;
  o.dt = o.ft;
  // Numbers below the axis raise the frame and the data area together. Numbers above it raise only
  // the data area, which leaves a gap for them between axis and curves. With a fixed crossing the
  // axis lies somewhere inside the plot, and no margin is reserved.
  if (o.ox != 0 && !s.ycrossSet) {
    if (s.xTickSide == 2) {
      o.fb += 1.5 * chh;
      o.db = o.fb;
    } else {
      o.db = o.fb + 1.5 * chh;
    }
  }
  if (o.oy != 0 && !s.xcrossSet) {
    if (s.yTickSide == 4) {
      o.fl += (o.wy + 2) * chw;
      o.dl = o.fl;
    } else {
      o.dl = o.fl + o.wy * chw + 1.5 * chw;
    }
  }

  // sx is the tick distance in drawing units and xstep the same distance in data units, so sx
  // equals kx * xstep and ticks, grid lines and mapped values coincide.
  o.sx = (o.dr - o.dl) / o.nx;
  o.sy = (o.dt - o.db) / o.ny;
  o.kx = (o.dr - o.dl) / (o.xa1 - o.xa0);
  o.ky = (o.dt - o.db) / (o.ya1 - o.ya0);

  // The legend may have left a dash pattern set, and the axes are to be solid.
  g.setLineStyle(0xFFFF);
  drawAxes();
  drawCurves();
}

void EzPlot::drawLegend() {
  SGP& g = *m_sgp;
  EzPlotLayout& o = m_layout;
  const EzPlotSettings& s = m_settings;
  const double chh = o.chh, chw = o.chw;

  if (s.legendPosition == 3)
    return;
  // The box is as wide as the widest text plus a character on each side.
  int m = 0;
  // The texts are measured in the current font, so the box fits only if that font is still the one
  // used when they are drawn.
  double widest = 0;
  for (int j = 0; j < curveCount(); j++) {
    const std::string legend = curveLegend(j);
    if (legend.empty())
      continue;
    ++m;
    double w = 0, h = 0;
    g.textExtent(legend, w, h);
    if (w > widest)
      widest = w;
  }
  if (m == 0)
    return;
  const double W = widest + 2 * chw;

  double xL;
  if (s.xlegendSet) {
    xL = s.xlegend;
  } else {
    // Outside placement uses the old right edge for the box and then moves the frame left by the
    // box width plus half a character. With a position set by the user the frame keeps its width.
    xL = o.fr;
    if (s.legendPosition == 2)
      o.fr -= W + 0.5 * chw;
  }
  const double yL = s.ylegendSet ? s.ylegend : o.ft;

  g.setPenColor(s.legendBoxColor);
  g.drawBox(xL - W, yL - 3 * m * chh, xL, yL);

  const double lineStart = xL - W + chw;
  const double lineEnd = xL - chw;
  int k = 0;
  for (int j = 0; j < curveCount(); j++) {
    const std::string legend = curveLegend(j);
    if (legend.empty())
      continue;
    const double y = yL - (3 * k + 2) * chh;
    g.moveTo(lineStart, y + 0.5 * chh);
    g.drawString(legend);
    g.setPenColor(curveColor(j));
    const int style = curveLineStyle(j);
    if (style != 0) {
      g.setLineStyle(style);
      g.moveTo(lineStart, y);
      g.lineTo(lineEnd, y);
    }
    const int symbol = curveSymbol(j);
    if (symbol > 0) {
      g.setLineStyle(0xFFFF);
      for (int i = 0; i < 5; i++) {
        g.moveTo(lineStart + i * (lineEnd - lineStart) / 4, y);
        drawSymbol(symbol, 0.5 * chw, 0.5 * chh);
      }
    }
    ++k;
  }
}

void EzPlot::drawAxes() {
  SGP& g = *m_sgp;
  EzPlotLayout& o = m_layout;
  const EzPlotSettings& s = m_settings;
  const double chh = o.chh, chw = o.chw;

  g.setTextHeight(chh);
  g.setTextColors(1, -1);
  // Signed tick lengths: positive values point up or to the right, negative ones down or to the
  // left. Minor ticks use 0.4 of them.
  const double tx = s.xTickSide == 1 ? 0.5 * chh : -0.5 * chh;
  const double ty = s.yTickSide == 3 ? chw : -chw;

  if (!s.title.empty()) {
    g.setTextHeight(2 * chh);
    double w = 0, h = 0;
    g.textExtent(s.title, w, h);
    g.moveTo(o.fl + (o.fr - o.fl) / 2 - w / 2, o.vy1);
    g.setTextColors(s.titleColor, -1);
    g.drawString(s.title);
    g.setTextHeight(chh);
  }

  if (s.grid || s.box) {
    g.setPenColor(s.axisColor);
    g.moveTo(o.fl, o.fb);
    g.lineTo(o.fr, o.fb);
    g.lineTo(o.fr, o.ft);
    g.lineTo(o.fl, o.ft);
    g.lineTo(o.fl, o.fb);
  }

  // yx is the height at which the x axis runs and xy the horizontal position of the y axis. Both
  // are set before either axis is drawn, because each one checks its numbers against the other.
  o.yx = s.ycrossSet ? mapY(s.ycross) : o.fb;
  o.xy = s.xcrossSet ? mapX(s.xcross) : o.fl;

  char number[256];
  if (s.xAxisType == 1) {
    g.setPenColor(s.axisColor);
    g.moveTo(o.fl, o.yx);
    g.lineTo(o.fr, o.yx);

    if (s.grid) {
      g.setPenColor(s.gridColor);
      for (int i = 0; i <= o.nx; i++) {
        g.moveTo(o.dl + i * o.sx, o.ft);
        g.lineTo(o.dl + i * o.sx, o.fb);
      }
    }

    g.setTextHeight(1.5 * chh);
    g.setTextColors(s.labelColor, -1);
    double w = 0, h = 0;
    g.textExtent(s.xlabel, w, h);
    g.moveTo(o.fl + (o.fr - o.fl) / 2 - w / 2, o.vy0 + 1.5 * chh);
    g.drawString(s.xlabel);
    g.setTextHeight(chh);

    // Four minor ticks cut the interval into five parts. None are drawn after the last major tick,
    // where they would run past the axis.
    const double spacing = o.sx / (s.xMinor + 1);
    for (int i = 0; i <= o.nx; i++) {
      const double xi = o.dl + i * o.sx;
      g.setPenColor(s.axisColor);
      g.moveTo(xi, o.yx);
      g.lineTo(xi, o.yx + tx);
      if (i != o.nx) {
        for (int j = 1; j <= s.xMinor; j++) {
          g.moveTo(xi + j * spacing, o.yx);
          g.lineTo(xi + j * spacing, o.yx + 0.4 * tx);
        }
      }
      const double value = o.xa0 + i * o.xstep;
      // A number that would fall on the y axis's numbers is left out.
      const double d = mapX(value) - o.xy;
      // The check matters only when the x numbers lie above the bottom of the frame. With the axis
      // at the bottom and numbers below it, yx + ox is less than fb, so all numbers are kept.
      // Otherwise those within 0.9 of a tick distance on the side of the y numbers are dropped.
      const bool onYNumbers = o.yx + o.ox > o.fb && s.yAxisType != 3 &&
                              ((s.yTickSide == 3 && d >= 0 && d < 0.9 * o.sx) ||
                               (s.yTickSide == 4 && d > -0.9 * o.sx && d <= 0));
      if (!onYNumbers && s.xTickLabels) {
        snprintf(number, sizeof number, o.fx, value);
        // The padding is removed so that centring uses the visible length: 10 in "%5.1f" is "
        // 10.0", which counts as 4 characters.
        const char* text = skip_chars_in_set(number, " ");
        const double len = static_cast<double>(strlen(text));
        g.moveTo(xi - 0.5 * len * chw, o.yx + o.ox);
        g.setTextColors(s.numberColor, -1);
        g.drawString(text);
      }
    }
  }

  if (s.yAxisType == 1) {
    g.setPenColor(s.axisColor);
    g.moveTo(o.xy, o.fb);
    g.lineTo(o.xy, o.ft);

    if (s.grid) {
      g.setPenColor(s.gridColor);
      for (int i = 0; i <= o.ny; i++) {
        g.moveTo(o.fr, o.db + i * o.sy);
        g.lineTo(o.fl, o.db + i * o.sy);
      }
    }

    g.setTextAngle(kHalfPi);
    g.setTextHeight(1.5 * chh);
    g.setTextColors(s.labelColor, -1);
    double w = 0, h = 0;
    g.textExtent(s.ylabel, w, h);
    g.moveTo(o.vx0, o.fb + (o.ft - o.fb) / 2 - h / 2);
    g.drawString(s.ylabel);
    g.setTextAngle(0);
    g.setTextHeight(chh);

    const double spacing = o.sy / (s.yMinor + 1);
    for (int i = 0; i <= o.ny; i++) {
      const double yi = o.db + i * o.sy;
      g.setPenColor(s.axisColor);
      g.moveTo(o.xy, yi);
      g.lineTo(o.xy + ty, yi);
      if (i != o.ny) {
        for (int j = 1; j <= s.yMinor; j++) {
          g.moveTo(o.xy, yi + j * spacing);
          g.lineTo(o.xy + 0.4 * ty, yi + j * spacing);
        }
      }
      const double value = o.ya0 + i * o.ystep;
      // A number that would fall on the x axis's numbers is left out.
      const double d = mapY(value) - o.yx;
      const bool onXNumbers = o.xy + o.oy > o.fl && s.xAxisType != 3 &&
                              ((s.xTickSide == 1 && d >= 0 && d < 0.9 * o.sy) ||
                               (s.xTickSide == 2 && d > -0.9 * o.sy && d <= 0));
      if (!onXNumbers && s.yTickLabels) {
        // Here the padding stays, because the numbers share one starting position and the fixed
        // width lines up their right ends.
        snprintf(number, sizeof number, o.fy, value);
        g.moveTo(o.xy + o.oy, yi + 0.5 * chh);
        g.setTextColors(s.numberColor, -1);
        g.drawString(number);
      }
    }
  }
}

void EzPlot::drawCurves() {
  SGP& g = *m_sgp;
  const EzPlotLayout& o = m_layout;
  // The order is left, bottom, right, top, as the clipping call takes it.
  const double rect[4] = {o.dl, o.db, o.dr, o.dt};

  for (int j = 0; j < curveCount(); j++) {
    const EzPlotCurve& c = *m_curves[j];
    g.setPenColor(curveColor(j));

    const int style = curveLineStyle(j);
    if (style != 0) {
      g.setLineStyle(style);
      // Each segment is clipped and drawn with its own moveTo, because a curve that leaves the
      // area and returns is not one connected line. A curve of one point has no segments.
      for (int k = 1; k < c.n; k++) {
        double x1 = mapX(c.x[k - 1]), y1 = mapY(c.y[k - 1]);
        double x2 = mapX(c.x[k]), y2 = mapY(c.y[k]);
        if (clip_line_to_rect(x1, y1, x2, y2, rect)) {
          g.moveTo(x1, y1);
          g.lineTo(x2, y2);
        }
      }
    }

    const int symbol = curveSymbol(j);
    if (symbol > 0) {
      int freq = curveSymbolFreq(j);
      // The frequency is a divisor in the loop below, so it must not be zero.
      if (freq < 1)
        freq = 1;
      g.setLineStyle(0xFFFF);
      g.moveTo(mapX(c.x[0]), mapY(c.y[0]));
      drawSymbol(symbol, o.chw, o.chh);
      for (int k = 1; k < c.n; k++) {
        // Besides the first point, each multiple of freq and the last point get a symbol: with 10
        // points and a frequency of 4 these are points 0, 4, 8 and 9.
        if (k % freq != 0 && k != c.n - 1)
          continue;
        const double y = mapY(c.y[k]);
        if (o.db <= y && y <= o.dt) {
          g.moveTo(mapX(c.x[k]), y);
          drawSymbol(symbol, o.chw, o.chh);
        }
      }
    }
  }
}
