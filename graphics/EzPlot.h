#ifndef GRAPHICS_EZPLOT_H
#define GRAPHICS_EZPLOT_H

#include <memory>
#include <string>
#include <vector>

class POL;
class SGP;

// One curve of a plot: its own copies of n abscissae and ordinates.
struct EzPlotCurve {
  EzPlotCurve(const double* xValues, const double* yValues, int count);

  std::vector<double> x;
  std::vector<double> y;
  int n;
};

// The settings of a plot, changed only by RIRED commands.
struct EzPlotSettings {
  // Fixed colours (indices into the graphics context's colour table).
  int axisColor = 0;
  int titleColor = 4;
  int labelColor = 1;
  int legendBoxColor = 3;
  int gridColor = 8;
  int numberColor = 2;

  double xporigin = 0.0, yporigin = 0.0;
  double xlength = 1.0, ylength = 1.0;
  std::string xlabel, ylabel, title;
  int lineStyle = 0xFFFF;
  int color = 4;
  int xAxisType = 1, yAxisType = 1;  // 1 linear, 2 logarithmic, 3 none
  bool grid = false;
  bool box = false;
  int xTickSide = 2;  // 1 above, 2 below
  int yTickSide = 4;  // 3 right, 4 left
  bool xTickLabels = true, yTickLabels = true;
  int xMajor = 10, yMajor = 8;
  int xMinor = 4, yMinor = 4;
  int symbol = -1;
  int symbolFreq = 1;
  int legendPosition = 1;  // 1 inside, 2 outside, 3 none

  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  bool xminSet = false, xmaxSet = false, yminSet = false, ymaxSet = false;
  double xcross = 0, ycross = 0;
  bool xcrossSet = false, ycrossSet = false;
  double xlegend = 0, ylegend = 0;
  bool xlegendSet = false, ylegendSet = false;
  int lxfrac = 0, lyfrac = 0;
  bool lxfracSet = false, lyfracSet = false;
  double textsize = 0;
  bool textsizeSet = false;
};

// What a render computed, in drawing units (fractions of the drawing area).
struct EzPlotLayout {
  double chh = 0, chw = 0;
  double vx0 = 0, vx1 = 0, vy0 = 0, vy1 = 0;
  double fl = 0, fr = 0, fb = 0, ft = 0;
  double dl = 0, dr = 0, db = 0, dt = 0;
  double xa0 = 0, xa1 = 0, ya0 = 0, ya1 = 0;
  int nx = 0, ny = 0;
  double xstep = 0, ystep = 0;
  double sx = 0, sy = 0;
  double kx = 0, ky = 0;
  char fx[20] = {0}, fy[20] = {0};
  int wx = 0, wy = 0;
  double ox = 0, oy = 0;
  double xy = 0, yx = 0;
};

// Chooses round axis limits around [min, max] with about n intervals.
// Returns 1 and the limits and interval count, or 0 (with a warning) when
// the range or n is unusable.
int axis_scale(double min, double max, int n, double* axisMin, double* axisMax, int* axisIntervals);

// A two-dimensional line plot: curves and settings, drawn on a graphics
// context on request. Settings change only through RIRED command strings.
class EzPlot {
 public:
  // Curve numbers from 0 up to this bound (exclusive) can carry settings of
  // their own; higher numbers are ignored.
  static const int MAX_CURVE_SLOT = 10000;
  // Largest fraction digit count of the tick numbers.
  static const int MAX_FRACTION_DIGITS = 99;

  EzPlot();
  ~EzPlot();
  EzPlot(const EzPlot&) = delete;
  EzPlot& operator=(const EzPlot&) = delete;

  void appendCurve(const double* x, const double* y, int n);
  void appendCurve(const double* x, const float* y, int n);
  void appendCurve(const double* y, int n);

  bool runCommand(const char* command);
  void render(SGP* sgp);

  void clearCurves();
  void setDefaults();

  void setCurveColor(int n, int color);
  void setCurveSymbol(int n, int symbol);
  void setCurveSymbolFreq(int n, int freq);
  void setCurveLineStyle(int n, int style);
  void setCurveLegend(int n, const std::string& legend);

  int curveColor(int n) const;
  int curveSymbol(int n) const;
  int curveSymbolFreq(int n) const;
  int curveLineStyle(int n) const;
  std::string curveLegend(int n) const;

  // Builds the printf format of tick numbers for an axis from axisMin to
  // axisMax in n intervals. fracDigits < 0 asks for the automatic count and
  // returns the count chosen. format holds at least 20 characters.
  void makeNumberFormat(char* format, int& width, int& fracDigits, double axisMin, double axisMax, int n) const;

  // State, for callers and tests.
  int curveCount() const { return static_cast<int>(m_curves.size()); }
  const EzPlotCurve& curve(int i) const { return *m_curves[i]; }
  int currentCurve() const { return m_currentCurve; }
  const EzPlotSettings& settings() const { return m_settings; }
  const EzPlotLayout& layout() const { return m_layout; }
  SGP* rememberedContext() const { return m_sgp; }
  // Number of slots in the colour table (every per-curve table grows alike).
  int curveColorSlots() const { return static_cast<int>(m_colors.size()); }

 private:
  bool parseCommand(const char* command);
  bool doCommand(int code);
  void installKeywords();
  void warnInvalidOption(const char* text);

  void drawAxes();
  void drawLegend();
  void drawCurves();
  void drawSymbol(int kind, double w, double h);
  double mapX(double x) const;
  double mapY(double y) const;

  // Command helpers.
  void storeColor(int value);
  void storeSymbol(int value);
  void storeSymbolFreq(int value);
  void storeLineStyle(int value);
  void doTicks(bool xAxis);

  std::vector<std::unique_ptr<EzPlotCurve>> m_curves;

  std::vector<int> m_colors;
  std::vector<char> m_colorSet;
  std::vector<int> m_symbols;
  std::vector<char> m_symbolSet;
  std::vector<int> m_symbolFreqs;
  std::vector<char> m_symbolFreqSet;
  std::vector<int> m_lineStyles;
  std::vector<char> m_lineStyleSet;
  std::vector<std::string> m_legends;
  std::vector<char> m_legendSet;

  int m_currentCurve = -1;
  EzPlotSettings m_settings;
  EzPlotLayout m_layout;
  SGP* m_sgp = nullptr;
  std::unique_ptr<POL> m_pol;
};

#endif
