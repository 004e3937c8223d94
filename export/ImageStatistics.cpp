#include "export/ImageStatistics.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "datafiles/ImageArrayFile.h"
#include "export/ImageExport.h"

namespace {

const int kHistogramBins = 1024;
// The double nearest to 1/1023: the width of one bin as a fraction of the range.
const double kBinWidth = 0.0009775171065493646;

// Ascending order with every NaN after all numbers, so that a sort stays a
// strict weak ordering whatever the pixels hold.
bool less_nan_last(double a, double b) {
  return a < b || (!std::isnan(a) && std::isnan(b));
}

}  // namespace

void vector_statistics(std::vector<double> values, int n, double& min, double& max,
                       double& mean, double& mode, double& median, double& stddev) {
  if (n > static_cast<int>(values.size()))
    n = static_cast<int>(values.size());
  if (n <= 0) {
    min = max = mean = mode = median = stddev = 0;
    return;
  }

  double lo = values[0];
  double hi = values[0];
  double sum = 0;
  for (int i = 0; i < n; i++) {
    double v = values[i];
    if (v > hi)
      hi = v;
    if (v < lo)
      lo = v;
    sum += v;
  }
  double average = sum / n;

  // With a range of 0 (or one that is not a finite positive number) the bin
  // formula has no meaning: every value goes into bin 0 then. A value that is
  // not a number lands in bin 0 as well.
  double range = hi - lo;
  bool binnable = range > 0 && std::isfinite(range);
  int counts[kHistogramBins] = {0};
  double squares = 0;
  for (int i = 0; i < n; i++) {
    double v = values[i];
    int bin = 0;
    if (binnable) {
      double b = (v - lo) / range * (kHistogramBins - 1) + 0.5;
      if (b >= kHistogramBins - 1)
        bin = kHistogramBins - 1;
      else if (b > 0)
        bin = static_cast<int>(b);
    }
    counts[bin]++;
    double d = v - average;
    squares += d * d;
  }

  int best = 0;
  for (int b = 1; b < kHistogramBins; b++)
    if (counts[b] > counts[best])
      best = b;

  min = lo;
  max = hi;
  mean = average;
  stddev = std::sqrt(squares / n);
  mode = binnable ? best * range * kBinWidth + lo : lo;

  // The median needs only the middle of the order, not a full sort.
  auto first = values.begin();
  auto upper = first + n / 2;
  std::nth_element(first, upper, first + n, less_nan_last);
  if (n % 2 == 0) {
    double lower = *std::max_element(first, upper, less_nan_last);
    median = (lower + *upper) * 0.5;
  } else {
    median = *upper;
  }
}

long long export_nonfinite_count(const ExportImage& image) {
  // An image without rows may have a table without columns.
  if (image.ny <= 0)
    return 0;
  long long count = 0;
  for (int ix = 0; ix < image.nx; ix++) {
    const float* column = image.columns[ix];
    for (int iy = 0; iy < image.ny; iy++)
      if (!std::isfinite(column[iy]))
        count++;
  }
  return count;
}

bool ImageArrayFile::statistics(double& min, double& max, double& mean, double& mode,
                                double& median, double& stddev) const {
  if (arrayData == nullptr || pixelFormat != PIXEL_FLOAT32 || pixelSize != 4 || nx <= 0 ||
      ny <= 0 || static_cast<long long>(nx) * ny > INT_MAX) {
    min = max = mean = mode = median = stddev = 0;
    return false;
  }
  // One NaN or infinity would make every statistic, and so every window
  // taken from them, NaN or infinite: only the finite pixels are described.
  std::vector<double> values;
  values.reserve(static_cast<size_t>(nx) * ny);
  for (int ix = 0; ix < nx; ix++) {
    const float* column = arrayData[ix];
    for (int iy = 0; iy < ny; iy++)
      if (std::isfinite(column[iy]))
        values.push_back(column[iy]);
  }
  int n = static_cast<int>(values.size());
  vector_statistics(std::move(values), n, min, max, mean, mode, median, stddev);
  return n > 0;
}
