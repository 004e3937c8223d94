/*
 * Draws diagnostic plots of the filter tables and of single views onto an SGP, and does nothing
 * unless one is given and the trace level reaches TRACE_PLOT. Filter tables go panel by panel
 * through one plot object that lives as long as FilterTablePlots, while each view gets a fresh
 * plot that is rendered twice, raw data first and then filtered.
 */
#include "recon/ReconstructionPlots.h"

#include <vector>

#include "graphics/EzPlot.h"
#include "support/NameTable.h"

namespace {

// Unused slots are null and are skipped when the panel is drawn.
struct PanelCommands {
  const char* commands[3];
};

// The commands of each panel, in FilterPlotPanel order.
const PanelCommands kPanels[] = {
    {{"title Filter Response: Natural Order", "ylength 0.25", nullptr}},
    {{"title Filter Response: Fourier Order", "ylength 0.25", "yporigin 0.25"}},
    {{"title Inverse Fourier Frequency: Fourier Order", "ylength 0.25", "yporigin 0.50"}},
    {{"title Inverse Fourier Frequency: Natural Order", "ylength 0.25", "yporigin 0.75"}},
    {{"title Filter Filter: Natural Order", "ylength 0.50", "yporigin 0.00"}},
    {{"title Filter Filter: Fourier Order", "ylength 0.50", "yporigin 0.50"}},
    {{"title Spatial Filter: Natural Order", "ylength 0.50", "yporigin 0.00"}},
    {{"title Spatial Filter: Inverse", "ylength 0.50", "yporigin 0.50"}},
};

const int kPanelCount = static_cast<int>(sizeof kPanels / sizeof kPanels[0]);

}  // namespace

bool recon_plots_wanted(const SGP* sgp, int traceLevel) { return sgp != nullptr && traceLevel >= TRACE_PLOT; }

FilterTablePlots::FilterTablePlots(SGP* sgp, int traceLevel) : m_sgp(sgp) {
  if (recon_plots_wanted(sgp, traceLevel))
    m_plot.reset(new EzPlot);
}

FilterTablePlots::~FilterTablePlots() = default;

void FilterTablePlots::panel(int panel, const double* values, int n) {
  // An empty m_plot means plotting was not wanted at construction, so callers can call this
  // unconditionally.
  if (!m_plot || panel < 0 || panel >= kPanelCount || values == nullptr)
    return;
  for (const char* command : kPanels[panel].commands)
    if (command != nullptr)
      m_plot->runCommand(command);
  m_plot->appendCurve(values, n);
  m_plot->render(m_sgp);
}

void recon_plot_view(SGP* sgp, int traceLevel, const double* detX, const float* raw, int nDet,
                     const double* filtered, int nFiltered, double detInc) {
  if (!recon_plots_wanted(sgp, traceLevel) || detX == nullptr || raw == nullptr || filtered == nullptr || nDet < 1)
    return;

  EzPlot plot;
  static const char* const kRawCommands[] = {"clear",    "title Raw Projection", "xticks major 5", "xlabel ",
                                             "ylabel ",  "yporigin .5",          "ylength .5",     "box.",
                                             "grid."};
  for (const char* command : kRawCommands)
    plot.runCommand(command);
  plot.appendCurve(detX, raw, nDet);
  plot.render(sgp);

  static const char* const kFilteredCommands[] = {"clear",   "title Filtered Projection", "xticks major 5",
                                                  "xlabel ", "ylabel ",                   "ylength .5",
                                                  "box",     "grid"};
  for (const char* command : kFilteredCommands)
    plot.runCommand(command);
  // With no more samples than detectors, detX has a coordinate for each one.
  if (nFiltered <= nDet) {
    plot.appendCurve(detX, filtered, nFiltered);
  } else {
    // Preinterpolated samples lie between the detectors; the coordinate
    // array has only nDet entries, so their positions are computed.
    std::vector<double> x(nFiltered);
    // The detector span nDet * detInc is divided evenly among the samples. With 4 detectors 1.0
    // apart and 8 samples, inc is 0.5 and x runs from -1.5 to 2.0, so every second sample falls on
    // a detector and the last lies half a spacing beyond the final one.
    const double inc = detInc * nDet / nFiltered;
    for (int k = 0; k < nFiltered; k++)
      x[k] = detX[0] + k * inc;
    plot.appendCurve(x.data(), filtered, nFiltered);
  }
  plot.render(sgp);
}
