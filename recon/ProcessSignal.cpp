#include "recon/ProcessSignal.h"

#include "support/NameTable.h"

const char* const s_aszFilterMethodName[] = {"convolution", "fourier", "fouier_table", "fft", "fftw", "rfftw"};
const char* const s_aszFilterMethodTitle[] = {"Convolution", "Fourier", "Fouier Trigometric Table", "FFT", "FFTW",
                                              "Real/Half-Complex FFTW"};
const int s_iFilterMethodCount = sizeof(s_aszFilterMethodName) / sizeof(s_aszFilterMethodName[0]);
const char* const s_aszFilterGenerationName[] = {"direct", "inverse_fourier"};
const char* const s_aszFilterGenerationTitle[] = {"Direct", "Inverse Fourier"};
const int s_iFilterGenerationCount = sizeof(s_aszFilterGenerationName) / sizeof(s_aszFilterGenerationName[0]);

int filter_method_name_to_id(const char* name) { return name_table_find(s_aszFilterMethodName, s_iFilterMethodCount, name); }
const char* filter_method_id_to_name(int id) { return name_table_entry(s_aszFilterMethodName, s_iFilterMethodCount, id); }
int filter_generation_name_to_id(const char* name) { return name_table_find(s_aszFilterGenerationName, s_iFilterGenerationCount, name); }
const char* filter_generation_id_to_name(int id) { return name_table_entry(s_aszFilterGenerationName, s_iFilterGenerationCount, id); }

void finite_fourier_transform(const double*, std::complex<double>*, int, int) {}
void finite_fourier_inverse(const std::complex<double>*, double*, int, int) {}
void finite_fourier_transform_real(const double*, double*, int, int) {}
void reorder_centered_to_fft(double*, int) {}
void reorder_fft_to_centered(double*, int) {}

ProcessSignal::ProcessSignal(const std::string&, const std::string&, double, double, int, double,
                             const std::string&, const std::string&, int, int, int, int, double, SGP* sgp)
    : filterMethodId(-1), filterGenerationId(-1), nSignalPoints(0), cosTable(nullptr), sinTable(nullptr),
      nFilterPoints(0), signalInc(0), filterInc(0), filterMin(0), filterMax(0), filterTable(nullptr),
      filterId(-1), domainId(-1), traceLevel(0), bandwidth(0), filterParam(0), zeropad(0), nOutputPoints(0),
      preinterpolationFactor(1), geometry(0), focalLength(0), failed(true), failText("not built"),
      rfftwInput(nullptr), rfftwOutput(nullptr), rfftwPlanForward(nullptr), rfftwPlanBackward(nullptr),
      fftwInput(nullptr), fftwOutput(nullptr), fftwPlanForward(nullptr), fftwPlanBackward(nullptr), m_sgp(sgp),
      m_fftScratchIn(nullptr), m_fftScratchOut(nullptr) {}

ProcessSignal::~ProcessSignal() {}

void ProcessSignal::filterSignal(const float*, double*) {}
double ProcessSignal::convolve(const double*, double, int, int) const { return 0; }
void ProcessSignal::tableFourierTransform(const double*, std::complex<double>*, int) const {}
void ProcessSignal::tableFourierInverse(const std::complex<double>*, double*, int) const {}
void ProcessSignal::init(int, int, int, int, double, double, int, double, int, int, int, int, double) {}
