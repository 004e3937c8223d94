#ifndef RECON_RECONSTRUCTIONDRIVER_H
#define RECON_RECONSTRUCTIONDRIVER_H

#include <string>
#include <vector>

class Projections;
class ImageArrayFile;
class ProcessSignal;
class Backprojector;
class SGP;

// Filtered backprojection over a set of projections: filters every view with
// its signal processor and adds it into the image with its backprojector.
class ReconstructionDriver {
 public:
  ReconstructionDriver(const Projections& proj, ImageArrayFile& im, const char* filterName,
                       double filterParam, const char* filterMethodName, int zeropad,
                       const char* filterGenerationName, const char* interpName,
                       int interpFactor, const char* backprojectName, int trace,
                       SGP* sgp = nullptr);
  ~ReconstructionDriver();
  ReconstructionDriver(const ReconstructionDriver&) = delete;
  ReconstructionDriver& operator=(const ReconstructionDriver&) = delete;

  // Reconstructs every view and finishes the image (the rotation scale is
  // applied when the backprojector goes).
  void reconstructAllViews();

  // Filters views iStartView onwards (all remaining views when iViewCount is
  // less than 1) and, when backproject is set, adds them into the image.
  void reconstructView(int iStartView, int iViewCount, SGP* sgp = nullptr, bool backproject = true);

  bool failed;
  std::string failText;

  const std::vector<double>& detectorCoordinates() const { return m_detX; }

 private:
  const Projections& m_proj;
  ProcessSignal* m_pSignalProcessor;
  Backprojector* m_pBackprojector;
  int m_nFilteredProjections;
  int m_traceLevel;
  std::vector<double> m_detX;
};

#endif
