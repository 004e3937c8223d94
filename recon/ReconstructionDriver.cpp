#include "recon/ReconstructionDriver.h"

#include <cstdint>
#include <cstdio>

#include "datafiles/ImageArrayFile.h"
#include "datafiles/Projections.h"
#include "recon/Backprojector.h"
#include "recon/ProcessSignal.h"
#include "recon/ReconstructionPlots.h"
#include "support/NameTable.h"

ReconstructionDriver::ReconstructionDriver(const Projections& proj, ImageArrayFile& im,
                                           const char* filterName, double filterParam,
                                           const char* filterMethodName, int zeropad,
                                           const char* filterGenerationName,
                                           const char* interpName, int interpFactor,
                                           const char* backprojectName, int trace, SGP* sgp)
    : failed(false),
      m_proj(proj),
      m_pSignalProcessor(nullptr),
      m_pBackprojector(nullptr),
      m_nFilteredProjections(0),
      m_traceLevel(trace) {
  // Projections without views have nothing to filter: the backprojector
  // refuses them before a filter sized by the detector count is built.
  if (proj.nView < 1 || proj.m_projData == nullptr) {
    Backprojector refused(proj, im, backprojectName, interpName, interpFactor);
    failed = true;
    failText = "Error creating backprojector: " + refused.failText;
    return;
  }
  m_pSignalProcessor = new ProcessSignal(
      filterName ? filterName : "", filterMethodName ? filterMethodName : "", 1.0 / proj.detInc,
      proj.detInc, proj.nDet, filterParam, "spatial",
      filterGenerationName ? filterGenerationName : "", zeropad, interpFactor, trace,
      proj.geometry, proj.focalLength, sgp);
  if (m_pSignalProcessor->failed) {
    failed = true;
    failText = "Error creating ProcessSignal: " + m_pSignalProcessor->failText;
    delete m_pSignalProcessor;
    m_pSignalProcessor = nullptr;
    return;
  }
  // The factor the processor filters with: a method that cannot preinterpolate
  // takes 1, and its views are backprojected as such.
  interpFactor = m_pSignalProcessor->preinterpolationFactor;
  int64_t nFiltered = static_cast<int64_t>(proj.nDet) * interpFactor;
  if (nFiltered > 0 && nFiltered <= INT32_MAX)
    m_nFilteredProjections = static_cast<int>(nFiltered);

  m_pBackprojector = new Backprojector(proj, im, backprojectName, interpName, interpFactor);
  if (m_pBackprojector->failed) {
    failed = true;
    failText = "Error creating backprojector: " + m_pBackprojector->failText;
    delete m_pBackprojector;
    m_pBackprojector = nullptr;
    delete m_pSignalProcessor;
    m_pSignalProcessor = nullptr;
    return;
  }

  // The detectors' positions for the view plots, about the true centre.
  m_detX.resize(proj.nDet);
  double x = -((proj.nDet - 1) / 2.0) * proj.detInc;
  for (int i = 0; i < proj.nDet; i++, x += proj.detInc)
    m_detX[i] = x;
}

ReconstructionDriver::~ReconstructionDriver() {
  delete m_pBackprojector;
  delete m_pSignalProcessor;
}

void ReconstructionDriver::reconstructAllViews() {
  reconstructView(0, m_proj.nView, nullptr, true);
  // Destroying the backprojector applies the rotation scale: the image is
  // complete from here on.
  delete m_pBackprojector;
  m_pBackprojector = nullptr;
}

void ReconstructionDriver::reconstructView(int iStartView, int iViewCount, SGP* sgp, bool backproject) {
  if (m_pSignalProcessor == nullptr || m_proj.m_projData == nullptr)
    return;
  // Zeroed, so that methods that write fewer samples than a preinterpolated
  // view holds leave zeros behind them.
  std::vector<double> filtered(m_nFilteredProjections > 0 ? m_nFilteredProjections : 1, 0.0);

  if (iViewCount < 1)
    iViewCount = m_proj.nView - iStartView;
  if (iStartView < 0)
    iStartView = 0;
  int64_t iEnd = static_cast<int64_t>(iStartView) + iViewCount;
  if (iEnd > m_proj.nView)
    iEnd = m_proj.nView;

  for (int iView = iStartView; iView < iEnd; iView++) {
    if (m_traceLevel == TRACE_CONSOLE) {
      printf("Reconstructing view %d (last = %d)\n", iView, m_proj.nView - 1);
      fflush(stdout);
    }
    const DetArray* view = m_proj.m_projData[iView];
    m_pSignalProcessor->filterSignal(view->detValues, filtered.data());
    if (backproject && m_pBackprojector)
      m_pBackprojector->BackprojectView(filtered.data(), view->viewAngle);
    recon_plot_view(sgp, m_traceLevel, m_detX.data(), view->detValues, m_proj.nDet, filtered.data(),
                    m_nFilteredProjections, m_proj.detInc);
  }
}
