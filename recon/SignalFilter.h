#ifndef RECON_SIGNALFILTER_H
#define RECON_SIGNALFILTER_H

#include <string>

// Filter kinds, in keyword-table order.
enum {
  FILTER_INVALID = -1,
  FILTER_ABS_BANDLIMIT = 0,
  FILTER_ABS_HAMMING = 1,
  FILTER_ABS_COSINE = 2,
  FILTER_ABS_SINC = 3,
  FILTER_SHEPP = 4,
  FILTER_BANDLIMIT = 5,
  FILTER_SINC = 6,
  FILTER_HAMMING = 7,
  FILTER_COSINE = 8,
  FILTER_TRIANGLE = 9,
};

// Domains in which a filter is expressed.
enum {
  DOMAIN_INVALID = -1,
  DOMAIN_FREQUENCY = 0,
  DOMAIN_SPATIAL = 1,
};

// Integration points of the numeric spatial response.
const int FILTER_INTEGRAL_POINTS = 500;

extern const char* const s_aszFilterName[];
extern const char* const s_aszFilterTitle[];
extern const int s_iFilterCount;
extern const char* const s_aszDomainName[];
extern const char* const s_aszDomainTitle[];
extern const int s_iDomainCount;

int filter_name_to_id(const char* name);
const char* filter_id_to_name(int filterId);
int domain_name_to_id(const char* name);
const char* domain_id_to_name(int domainId);

// H(f) of a kind with bandwidth bw (cycles per unit length) and parameter
// filterParam (the Hamming weight; below 0 means the standard 0.54).
double filter_frequency_response(int filterId, double bw, double f, double filterParam);
// The closed-form impulse response h(x).
double filter_spatial_response_analytic(int filterId, double bw, double x, double filterParam);
// h(x) by Simpson integration of H over nIntegral frequency samples.
double filter_spatial_response_numeric(int filterId, double bw, double x, double filterParam,
                                       int nIntegral);
bool filter_is_analytic(int filterId);
// True when the parameter gives the kind a window whose values fit the 32-bit
// floats in which views and images are held. The Hamming window
// alpha + (1 - alpha) cos runs from 1 at zero frequency to 2 alpha - 1 at the
// band edge, in every domain and at every sample spacing; the other kinds
// ignore the parameter.
bool filter_param_fits(int filterId, double filterParam);
// The refusal of a parameter that does not fit, naming it and the filter.
std::string filter_param_too_large_text(const std::string& filterName, double filterParam);
// The closed form where one exists, otherwise the numeric response.
double filter_spatial_response(int filterId, double bw, double x, double filterParam);

// A sampled table of one response over [filterMin, filterMax], or (with the
// keyword constructor) an evaluator of the response at any point.
class FilterKernel {
 public:
  FilterKernel(int filterId, double filterMin, double filterMax, int nFilterPoints,
               double bandwidth, double filterParam, int domainId);
  FilterKernel(const std::string& filterName, const std::string& domainName, double bandwidth,
               double filterParam);
  ~FilterKernel();

  FilterKernel(const FilterKernel&) = delete;
  FilterKernel& operator=(const FilterKernel&) = delete;

  // Copies count samples from start on, clamped to the table's bounds.
  void copyFilterData(double* dest, int start, int count) const;

  // The response in the kernel's own domain.
  double response(double x) const;
  double frequencyResponse(double x) const;
  double spatialResponseAnalytic(double x) const;
  double spatialResponseNumeric(double x) const;

  int nFilterPoints;
  double bandwidth;
  double filterParam;
  double filterInc;
  double filterMin;
  double filterMax;
  double* filterData;
  std::string filterName;
  std::string domainName;
  int filterId;
  int domainId;
  bool failed;
  std::string failText;
};

#endif
