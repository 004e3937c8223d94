#ifndef RECON_PROCESSSIGNAL_H
#define RECON_PROCESSSIGNAL_H

#include <complex>
#include <string>
#include <vector>

class SGP;
struct fftw_plan_s;

// Filter methods, in keyword-table order.
enum {
  FILTER_METHOD_INVALID = -1,
  FILTER_METHOD_CONVOLUTION = 0,
  FILTER_METHOD_FOURIER = 1,
  FILTER_METHOD_FOURIER_TABLE = 2,
  FILTER_METHOD_FFT = 3,
  FILTER_METHOD_FFTW = 4,
  FILTER_METHOD_RFFTW = 5,
};

// Filter generations.
enum {
  FILTER_GENERATION_INVALID = -1,
  FILTER_GENERATION_DIRECT = 0,
  FILTER_GENERATION_INVERSE_FOURIER = 1,
};

extern const char* const s_aszFilterMethodName[];
extern const char* const s_aszFilterMethodTitle[];
extern const int s_iFilterMethodCount;
extern const char* const s_aszFilterGenerationName[];
extern const char* const s_aszFilterGenerationTitle[];
extern const int s_iFilterGenerationCount;

int filter_method_name_to_id(const char* name);
const char* filter_method_id_to_name(int filterMethodId);
// The preinterpolation factor a filter method works with: the FFTW methods
// (and "fft") take the factor given, every other method filters one sample
// per detector and so takes 1 for a factor above 1.
int filter_method_preinterpolation_factor(int filterMethodId, int preinterpolationFactor);
int filter_generation_name_to_id(const char* name);
const char* filter_generation_id_to_name(int filterGenerationId);

// Discrete Fourier sums over n points; direction < 0 is the forward sum with
// the 1/n factor, direction >= 0 the sum with the opposite sign and no factor.
void finite_fourier_transform(const double* x, std::complex<double>* z, int n, int direction);
void finite_fourier_inverse(const std::complex<double>* z, double* x, int n, int direction);
void finite_fourier_transform_real(const double* x, double* y, int n, int direction);

// Rotations between centred order (zero at index n/2) and transform order
// (zero at index 0), in place.
void reorder_centered_to_fft(double* a, int n);
void reorder_fft_to_centered(double* a, int n);

// Filters the views of one reconstruction. Everything that depends only on
// the options is prepared by the constructor; filterSignal filters one view.
class ProcessSignal {
 public:
  ProcessSignal(const std::string& filterName, const std::string& filterMethodName,
                double bandwidth, double signalIncrement, int nSignalPoints, double filterParam,
                const std::string& domainName, const std::string& filterGenerationName,
                int zeropad, int preinterpolationFactor, int traceLevel, int geometry,
                double focalLength, SGP* sgp = nullptr);
  ~ProcessSignal();

  ProcessSignal(const ProcessSignal&) = delete;
  ProcessSignal& operator=(const ProcessSignal&) = delete;

  // Filters one view of nSignalPoints detector values into output, which has
  // room for nSignalPoints * preinterpolationFactor values.
  void filterSignal(const float* input, double* output);

  // Output sample k of the convolution of v with the spatial kernel.
  double convolve(const double* v, double signalInc, int k, int n) const;
  // The discrete Fourier sums over nFilterPoints values from the trigonometric
  // tables.
  void tableFourierTransform(const double* x, std::complex<double>* z, int direction) const;
  void tableFourierInverse(const std::complex<double>* z, double* y, int direction) const;

  std::string filterMethodName;
  std::string filterGenerationName;
  int filterMethodId;
  int filterGenerationId;
  int nSignalPoints;
  double* cosTable;
  double* sinTable;
  int nFilterPoints;
  double signalInc;
  double filterInc;
  double filterMin;
  double filterMax;
  double* filterTable;
  int filterId;
  int domainId;
  int traceLevel;
  double bandwidth;
  double filterParam;
  int zeropad;
  int nOutputPoints;
  int preinterpolationFactor;
  int geometry;
  double focalLength;
  bool failed;
  std::string failText;

  // rfftw work arrays: input N doubles, output D doubles, in half-complex order.
  double* rfftwInput;
  double* rfftwOutput;
  fftw_plan_s* rfftwPlanForward;
  fftw_plan_s* rfftwPlanBackward;
  // fftw work arrays: N and D complex values (real, imaginary pairs).
  double* fftwInput;
  double* fftwOutput;
  fftw_plan_s* fftwPlanForward;
  fftw_plan_s* fftwPlanBackward;

 private:
  void init(int filterId, int domainId, int filterMethodId, int filterGenerationId,
            double bandwidth, double signalIncrement, int nSignalPoints, double filterParam,
            int zeropad, int preinterpolationFactor, int traceLevel, int geometry,
            double focalLength);

  SGP* m_sgp;
  // Per-view scratch, allocated once at set-up.
  std::vector<double> m_view;
  std::vector<double> m_viewWeight;
  std::vector<double> m_work;
  std::vector<std::complex<double>> m_spectrum;
  double* m_fftScratchIn;
  double* m_fftScratchOut;
};

#endif
