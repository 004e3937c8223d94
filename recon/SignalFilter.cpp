#include "recon/SignalFilter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/ErrorReport.h"
#include "support/NameTable.h"
#include "support/Utilities.h"

const char* const s_aszFilterName[] = {
    "abs_bandlimit", "abs_hamming", "abs_cosine", "abs_sinc", "shepp",
    "bandlimit",     "sinc",        "hamming",    "cosine",   "triangle",
};
const char* const s_aszFilterTitle[] = {
    "Abs(w) * Bandlimit", "Abs(w) * Hamming", "Abs(w) * Cosine", "Abs(w) * Sinc", "Shepp",
    "Bandlimit",          "Sinc",             "Hamming",         "Cosine",        "Triangle",
};
const int s_iFilterCount = sizeof(s_aszFilterName) / sizeof(s_aszFilterName[0]);

const char* const s_aszDomainName[] = {"frequency", "spatial"};
const char* const s_aszDomainTitle[] = {"Frequency", "Spatial"};
const int s_iDomainCount = sizeof(s_aszDomainName) / sizeof(s_aszDomainName[0]);

int filter_name_to_id(const char* name) {
  return name_table_find(s_aszFilterName, s_iFilterCount, name);
}

const char* filter_id_to_name(int filterId) {
  return name_table_entry(s_aszFilterName, s_iFilterCount, filterId);
}

int domain_name_to_id(const char* name) {
  return name_table_find(s_aszDomainName, s_iDomainCount, name);
}

const char* domain_id_to_name(int domainId) {
  return name_table_entry(s_aszDomainName, s_iDomainCount, domainId);
}

namespace {

const double kPi = 3.141592653589793;
const double kTwoPi = 6.283185307179586;
const double kSmall = 1e-6;
const double kEdgeRelative = 1e-9;

// The standard Hamming weight, used when no parameter was given.
const double kDefaultHammingAlpha = 0.54;

double hamming_alpha(double filterParam) {
  return filterParam < 0 ? kDefaultHammingAlpha : filterParam;
}

double sinc(double t) { return std::fabs(t) <= kSmall ? 1.0 : std::sin(t) / t; }

// The kernels below are evaluated in units of the sample spacing 1 / bw: a
// phase theta = pi * x * bw (plus the shifts of the windowed kinds) does not
// depend on the unit of length, so neither do the guards at theta = 0, and the
// powers of bw that carry the unit are applied as factors.

// The integral of u cos(theta u) over u in [0, 1]; 1 - cos is formed as
// 2 sin^2(theta / 2), which keeps its digits at small theta.
double unit_ramp_cos(double theta) {
  if (std::fabs(theta) <= kSmall)
    return 0.5;
  const double h = std::sin(theta / 2);
  return std::sin(theta) / theta - 2 * h * h / (theta * theta);
}

// The integral of cos(theta u) over u in [0, 1].
double unit_box_cos(double theta) {
  if (std::fabs(theta) <= kSmall)
    return 1;
  return std::sin(theta) / theta;
}

// The integral of sin(theta u) over u in [0, 1]; its limit at 0 is theta / 2.
double unit_box_sin(double theta) {
  if (std::fabs(theta) <= kSmall)
    return theta / 2;
  const double h = std::sin(theta / 2);
  return 2 * h * h / theta;
}

}  // namespace

double filter_frequency_response(int filterId, double bw, double f, double filterParam) {
  const double b = bw / 2;
  const double af = std::fabs(f);
  // The band edge belongs to the band; the allowance beyond it grows with the
  // band where 1e-6 would be less than the rounding of a position near it.
  const double ab = std::fabs(b);
  const bool inBand = af < ab + std::max(kSmall, kEdgeRelative * ab);

  switch (filterId) {
    case FILTER_ABS_BANDLIMIT:
      return inBand ? af : 0;
    case FILTER_ABS_HAMMING: {
      const double alpha = hamming_alpha(filterParam);
      return inBand ? af * (alpha + (1 - alpha) * std::cos(kTwoPi * f / bw)) : 0;
    }
    case FILTER_ABS_COSINE:
      return inBand ? af * std::cos(kPi * f / bw) : 0;
    case FILTER_ABS_SINC:
      return af * sinc(kPi * f / bw);
    case FILTER_SHEPP:
      return inBand ? af * std::fabs(sinc(kPi * f / bw)) : 0;
    case FILTER_BANDLIMIT:
      return inBand ? 1 : 0;
    case FILTER_SINC:
      return sinc(kPi * f / bw);
    case FILTER_HAMMING: {
      const double alpha = hamming_alpha(filterParam);
      return inBand ? alpha + (1 - alpha) * std::cos(kTwoPi * f / bw) : 0;
    }
    case FILTER_COSINE:
      return inBand ? std::cos(kPi * f / bw) : 0;
    case FILTER_TRIANGLE:
      return inBand ? 1 - af / bw : 0;
    default:
      error_report(ERR_WARNING, "Frequency response for filter %d not implemented [filter_frequency_response]",
                   filterId);
      return 0;
  }
}

double filter_spatial_response_analytic(int filterId, double bw, double x, double filterParam) {
  const double b = bw / 2;
  // The position in sample spacings, and its phase over the half band.
  const double t = x * bw;
  const double theta = kPi * t;
  const double b2 = b * b;

  switch (filterId) {
    case FILTER_ABS_BANDLIMIT:
      return 2 * b2 * unit_ramp_cos(theta);
    case FILTER_ABS_HAMMING: {
      const double alpha = hamming_alpha(filterParam);
      return 2 * alpha * b2 * unit_ramp_cos(theta) +
             (1 - alpha) * b2 * (unit_ramp_cos(theta - kPi) + unit_ramp_cos(theta + kPi));
    }
    case FILTER_ABS_COSINE:
      return b2 * (unit_ramp_cos(theta - kPi / 2) + unit_ramp_cos(theta + kPi / 2));
    case FILTER_SHEPP:
      // Inside the band H(f) = (bw / pi) sin(pi |f| / bw).
      return bw / kPi * b * (unit_box_sin(kPi / 2 + theta) + unit_box_sin(kPi / 2 - theta));
    case FILTER_BANDLIMIT:
      return bw * sinc(theta);
    case FILTER_SINC:
      // The box whose transform is sinc(pi f / bw).
      return std::fabs(x) < 1 / (2 * bw) ? bw : 0;
    case FILTER_HAMMING: {
      const double alpha = hamming_alpha(filterParam);
      return alpha * bw * sinc(theta) +
             (1 - alpha) * b * (unit_box_cos(kPi - theta) + unit_box_cos(kPi + theta));
    }
    case FILTER_COSINE:
      return b * (unit_box_cos(kPi / 2 - theta) + unit_box_cos(kPi / 2 + theta));
    case FILTER_TRIANGLE: {
      const double s = sinc(theta);
      return bw * s * s;
    }
    default:
      error_report(ERR_WARNING, "Analytic filter type %d not implemented [filter_spatial_response_analytic]",
                   filterId);
      return 0;
  }
}

double filter_spatial_response_numeric(int filterId, double bw, double x, double filterParam,
                                       int nIntegral) {
  if (nIntegral < 2)
    return 0;
  const double fmax = filterId == FILTER_TRIANGLE ? bw : bw / 2;
  const double df = fmax / (nIntegral - 1);
  std::vector<double> y(nIntegral);
  double f = 0;
  for (int i = 0; i < nIntegral; i++, f += df)
    y[i] = filter_frequency_response(filterId, bw, f, filterParam) * std::cos(kTwoPi * f * x);
  return 2 * simpson_integral(0, fmax, y.data(), nIntegral);
}

bool filter_is_analytic(int filterId) {
  return filterId >= 0 && filterId < s_iFilterCount && filterId != FILTER_ABS_SINC;
}

bool filter_param_fits(int filterId, double filterParam) {
  if (filterId != FILTER_ABS_HAMMING && filterId != FILTER_HAMMING)
    return true;
  const double alpha = hamming_alpha(filterParam);
  return std::fabs(2 * alpha - 1) <= FLT_MAX;
}

std::string filter_param_too_large_text(const std::string& filterName, double filterParam) {
  std::ostringstream text;
  text << "Filter parameter " << filterParam << " too large for the " << filterName
       << " filter: its window exceeds the range of a float";
  return text.str();
}

double filter_spatial_response(int filterId, double bw, double x, double filterParam) {
  if (filter_is_analytic(filterId))
    return filter_spatial_response_analytic(filterId, bw, x, filterParam);
  return filter_spatial_response_numeric(filterId, bw, x, filterParam, FILTER_INTEGRAL_POINTS);
}

FilterKernel::FilterKernel(int filterId, double filterMin, double filterMax, int nFilterPoints,
                           double bandwidth, double filterParam, int domainId)
    : nFilterPoints(0),
      bandwidth(0),
      filterParam(0),
      filterInc(0),
      filterMin(0),
      filterMax(0),
      filterData(nullptr),
      filterId(filterId),
      domainId(domainId),
      failed(false) {
  if (filterId == FILTER_INVALID || domainId == DOMAIN_INVALID) {
    failed = true;
    return;
  }
  if (nFilterPoints < 2) {
    failed = true;
    failText = "Number of filter points " + std::to_string(nFilterPoints) + " less than 2";
    return;
  }
  filterName = filter_id_to_name(filterId);
  domainName = domain_id_to_name(domainId);

  this->bandwidth = bandwidth;
  this->filterParam = filterParam;
  this->filterMin = filterMin;
  this->filterMax = filterMax;
  this->nFilterPoints = nFilterPoints;
  filterInc = (filterMax - filterMin) / (nFilterPoints - 1);
  filterData = new double[nFilterPoints]();

  if (domainId == DOMAIN_SPATIAL && filterId == FILTER_SHEPP) {
    // The discrete Shepp-Logan kernel for samples 1 / bw apart, centred at c.
    const double h0 = 2 * bandwidth * bandwidth / (kPi * kPi);
    const int c = (nFilterPoints - 1) / 2;
    for (int j = 0; j < nFilterPoints; j++) {
      const double i = j - c;
      filterData[j] = j == c ? h0 : -h0 / (4 * i * i - 1);
    }
    return;
  }

  // Each position is a multiple of the spacing, not a running sum: a table
  // symmetric about 0 with an odd count is sampled about its centre, which
  // then lies at 0 exactly with its two halves mirrored.
  const int c = (nFilterPoints - 1) / 2;
  const bool centred = nFilterPoints % 2 == 1 && filterMin == -filterMax;
  for (int i = 0; i < nFilterPoints; i++) {
    const double x = centred ? (i - c) * filterInc : filterMin + i * filterInc;
    if (domainId == DOMAIN_FREQUENCY)
      filterData[i] = filter_frequency_response(filterId, bandwidth, x, filterParam);
    else if (domainId == DOMAIN_SPATIAL)
      filterData[i] = filter_spatial_response(filterId, bandwidth, x, filterParam);
  }
}

FilterKernel::FilterKernel(const std::string& filterName, const std::string& domainName,
                           double bandwidth, double filterParam)
    : nFilterPoints(0),
      bandwidth(bandwidth),
      filterParam(filterParam),
      filterInc(0),
      filterMin(0),
      filterMax(0),
      filterData(nullptr),
      filterId(FILTER_INVALID),
      domainId(DOMAIN_INVALID),
      failed(false) {
  filterId = filter_name_to_id(filterName.c_str());
  if (filterId == FILTER_INVALID) {
    failed = true;
    failText = "Invalid Filter name " + filterName;
    return;
  }
  domainId = domain_name_to_id(domainName.c_str());
  if (domainId == DOMAIN_INVALID) {
    failed = true;
    failText = "Invalid domain name " + domainName;
  }
}

FilterKernel::~FilterKernel() { delete[] filterData; }

void FilterKernel::copyFilterData(double* dest, int start, int count) const {
  if (nFilterPoints < 1)
    return;
  const long last = nFilterPoints - 1;
  long s = start < 0 ? 0 : (start > last ? last : start);
  long e = s + static_cast<long>(count) - 1;
  e = e < 0 ? 0 : (e > last ? last : e);
  for (long i = s; i <= e; i++)
    dest[i - s] = filterData[i];
}

double FilterKernel::response(double x) const {
  if (failed)
    return 0;
  if (domainId == DOMAIN_SPATIAL)
    return filter_spatial_response(filterId, bandwidth, x, filterParam);
  if (domainId == DOMAIN_FREQUENCY)
    return filter_frequency_response(filterId, bandwidth, x, filterParam);
  return 0;
}

double FilterKernel::frequencyResponse(double x) const {
  return filter_frequency_response(filterId, bandwidth, x, filterParam);
}

double FilterKernel::spatialResponseAnalytic(double x) const {
  return filter_spatial_response_analytic(filterId, bandwidth, x, filterParam);
}

double FilterKernel::spatialResponseNumeric(double x) const {
  return filter_spatial_response_numeric(filterId, bandwidth, x, filterParam,
                                         FILTER_INTEGRAL_POINTS);
}
