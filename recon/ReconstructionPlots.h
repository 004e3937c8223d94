#ifndef RECON_RECONSTRUCTIONPLOTS_H
#define RECON_RECONSTRUCTIONPLOTS_H

#include <memory>

class EzPlot;
class SGP;

// The panels that the signal processor draws while it builds its filter
// table: B for convolution with inverse_fourier generation, C for a
// frequency method with direct generation, D for a frequency method with
// inverse_fourier generation.
enum FilterPlotPanel {
  FILTER_PANEL_B1,
  FILTER_PANEL_B2,
  FILTER_PANEL_B3,
  FILTER_PANEL_B4,
  FILTER_PANEL_C1,
  FILTER_PANEL_C2,
  FILTER_PANEL_D1,
  FILTER_PANEL_D2,
};

// True when the reconstruction draws its trace plots: a graphics context was
// given and the trace level is "plot" or higher.
bool recon_plots_wanted(const SGP* sgp, int traceLevel);

// The filter-table panels of one set-up case. One plot object lives from
// the first panel to the last (the object's lifetime), so every panel also
// shows the curves of the panels before it. Without a context, or below the
// trace level "plot", nothing is created and nothing is drawn.
class FilterTablePlots {
 public:
  FilterTablePlots(SGP* sgp, int traceLevel);
  ~FilterTablePlots();
  FilterTablePlots(const FilterTablePlots&) = delete;
  FilterTablePlots& operator=(const FilterTablePlots&) = delete;

  // Runs the panel's commands, adds values (x = 0, 1, ...) as a curve and
  // draws the plot.
  void panel(int panel, const double* values, int n);

  bool active() const { return m_plot != nullptr; }

 private:
  SGP* m_sgp;
  std::unique_ptr<EzPlot> m_plot;
};

// Draws the two plots of one view: the raw detector values over the
// detector coordinates detX (nDet of each), then the nFiltered filtered
// values. When nFiltered exceeds nDet (a preinterpolated view) the filtered
// values are spread from detX[0] at detInc * nDet / nFiltered apart, so that
// they span the same detectors. Nothing is drawn without a context or below
// the trace level "plot".
void recon_plot_view(SGP* sgp, int traceLevel, const double* detX, const float* raw, int nDet,
                     const double* filtered, int nFiltered, double detInc);

#endif
