/*
 * Keeps the curves and settings of a plot and prepares the POL reader for its commands. The
 * constructor sets up the reader's keywords, noise words and command end, then resets the
 * settings. Curves are copied when appended, and values for single curves live in tables indexed
 * by slot, each with a parallel table of flags. A curve getter returns the slot's own value if one
 * was stored and otherwise falls back, for all but the legend, to the plot-wide setting.
 * clearCurves resets the plot-wide settings but leaves the slot tables alone.
 */
#include "graphics/EzPlot.h"

#include "support/POL.h"

// Copies count values from each array, so the caller's arrays need not outlive the call. The count
// must not be negative; appendCurve turns away anything below 1 first.
EzPlotCurve::EzPlotCurve(const double* xValues, const double* yValues, int count)
    : x(xValues, xValues + count), y(yValues, yValues + count), n(count) {}

EzPlot::EzPlot() : m_pol(new POL) {
  installKeywords();

  static const char* const kNoiseWords[] = {"please", "use", "are", "and", "is", "the", "equals"};
  for (const char* word : kNoiseWords)
    m_pol->addNoiseWord(word);
  m_pol->addNoiseChar('=');

  // Commands end at ',' rather than the reader's ';'.
  m_pol->pushInputSource(POL::I_TEXT);
  // The text is the reader's input for this one command only; the pop afterwards takes it away
  // again.
  m_pol->setInputText("!eoc ,");
  m_pol->skipCommand();
  m_pol->popInputSource();

  setDefaults();
}

EzPlot::~EzPlot() = default;

void EzPlot::appendCurve(const double* x, const double* y, int n) {
  if (n < 1)
    return;
  m_curves.push_back(std::unique_ptr<EzPlotCurve>(new EzPlotCurve(x, y, n)));
}

void EzPlot::appendCurve(const double* x, const float* y, int n) {
  if (n < 1)
    return;
  // The widened copy may die with this call because the curve makes its own.
  std::vector<double> wide(y, y + n);
  appendCurve(x, wide.data(), n);
}

void EzPlot::appendCurve(const double* y, int n) {
  if (n < 1)
    return;
  // Without x values the index serves as x: three values are plotted at 0, 1 and 2.
  std::vector<double> x(n);
  for (int i = 0; i < n; i++)
    x[i] = i;
  appendCurve(x.data(), y, n);
}

void EzPlot::clearCurves() {
  m_curves.clear();
  setDefaults();
}

void EzPlot::setDefaults() {
  m_currentCurve = -1;
  EzPlotSettings& s = m_settings;
  // Fields are copied one at a time because assigning d as a whole would also overwrite the values
  // whose flags are cleared below. A new setting has to be added here to be reset.
  const EzPlotSettings d;
  s.axisColor = d.axisColor;
  s.titleColor = d.titleColor;
  s.labelColor = d.labelColor;
  s.legendBoxColor = d.legendBoxColor;
  s.gridColor = d.gridColor;
  s.numberColor = d.numberColor;
  s.xlabel.clear();
  s.ylabel.clear();
  s.title.clear();
  s.xporigin = d.xporigin;
  s.yporigin = d.yporigin;
  s.xlength = d.xlength;
  s.ylength = d.ylength;
  s.lineStyle = d.lineStyle;
  s.color = d.color;
  s.xAxisType = d.xAxisType;
  s.yAxisType = d.yAxisType;
  s.grid = d.grid;
  s.box = d.box;
  s.xTickSide = d.xTickSide;
  s.yTickSide = d.yTickSide;
  s.xTickLabels = d.xTickLabels;
  s.yTickLabels = d.yTickLabels;
  s.xMajor = d.xMajor;
  s.yMajor = d.yMajor;
  s.xMinor = d.xMinor;
  s.yMinor = d.yMinor;
  s.symbol = d.symbol;
  s.symbolFreq = d.symbolFreq;
  s.legendPosition = d.legendPosition;
  // The values behind the cleared flags stay as they are.
  s.xminSet = s.xmaxSet = s.yminSet = s.ymaxSet = false;
  s.xcrossSet = s.ycrossSet = false;
  s.xlegendSet = s.ylegendSet = false;
  s.lxfracSet = s.lyfracSet = false;
  s.textsizeSet = false;
  m_sgp = nullptr;
}

namespace {

// Stores value in slot n of a per-curve table, growing the table (values and
// flags alike) to 2n + 2 slots when n lies beyond its end.
template <typename T>
void store_slot(std::vector<T>& values, std::vector<char>& flags, int n, const T& value) {
  // A slot out of range is dropped silently, so the getters go on giving the fallback for it.
  if (n < 0 || n >= EzPlot::MAX_CURVE_SLOT)
    return;
  const size_t slot = static_cast<size_t>(n);
  // Slot 5 in an empty table makes 12 slots. The new flags are 0, so skipped slots still read as
  // unset. Both tables must keep the same length, since slot_is_set checks only the size of
  // values.
  if (values.empty() || slot >= values.size()) {
    values.resize(2 * slot + 2, T());
    flags.resize(2 * slot + 2, 0);
  }
  values[slot] = value;
  flags[slot] = 1;
}

// True when slot n holds a value of its own; a negative n never does.
template <typename T>
bool slot_is_set(const std::vector<T>& values, const std::vector<char>& flags, int n) {
  // As a size_t, -1 becomes the largest value there is and fails the size test, so no separate
  // check for negatives is needed.
  const size_t slot = static_cast<size_t>(n);
  return slot < values.size() && flags[slot];
}

}  // namespace

void EzPlot::setCurveColor(int n, int color) { store_slot(m_colors, m_colorSet, n, color); }
void EzPlot::setCurveSymbol(int n, int symbol) { store_slot(m_symbols, m_symbolSet, n, symbol); }
void EzPlot::setCurveSymbolFreq(int n, int freq) { store_slot(m_symbolFreqs, m_symbolFreqSet, n, freq); }
void EzPlot::setCurveLineStyle(int n, int style) { store_slot(m_lineStyles, m_lineStyleSet, n, style); }
void EzPlot::setCurveLegend(int n, const std::string& legend) { store_slot(m_legends, m_legendSet, n, legend); }

// The fallback is read at each call, so a later change of the plot-wide colour shows in every
// curve without its own.
int EzPlot::curveColor(int n) const {
  return slot_is_set(m_colors, m_colorSet, n) ? m_colors[n] : m_settings.color;
}

int EzPlot::curveSymbol(int n) const {
  return slot_is_set(m_symbols, m_symbolSet, n) ? m_symbols[n] : m_settings.symbol;
}

int EzPlot::curveSymbolFreq(int n) const {
  return slot_is_set(m_symbolFreqs, m_symbolFreqSet, n) ? m_symbolFreqs[n] : m_settings.symbolFreq;
}

int EzPlot::curveLineStyle(int n) const {
  return slot_is_set(m_lineStyles, m_lineStyleSet, n) ? m_lineStyles[n] : m_settings.lineStyle;
}

// There is no plot-wide legend to fall back on: an unset slot gives an empty string.
std::string EzPlot::curveLegend(int n) const {
  return slot_is_set(m_legends, m_legendSet, n) ? m_legends[n] : std::string();
}
