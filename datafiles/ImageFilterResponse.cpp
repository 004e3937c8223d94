// The filter-response image: a filter's response at each pixel's distance
// from the centre pixel, and the display hook that draws nothing here.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "datafiles/ImageArrayFile.h"
#include "recon/SignalFilter.h"

void ImageArrayFile::fillFilterResponse(const char* domainName, double bandwidth,
                                        const char* filterName, double filterParam,
                                        double inputScale, double outputScale) {
  FilterKernel kernel(filterName != nullptr ? filterName : "",
                      domainName != nullptr ? domainName : "", bandwidth, filterParam);
  if (arrayData == nullptr || nx <= 0 || ny <= 0)
    return;
  const int cx = nx / 2;
  const int cy = ny / 2;

  // The response depends on the distance only, so one value per pair of
  // column and row offsets serves the four quadrants.
  const int maxA = std::max(cx, nx - 1 - cx);
  const int maxB = std::max(cy, ny - 1 - cy);
  const size_t rowLength = static_cast<size_t>(maxB) + 1;
  std::vector<float> table((static_cast<size_t>(maxA) + 1) * rowLength);
  for (int a = 0; a <= maxA; a++) {
    for (int b = 0; b <= maxB; b++) {
      float& value = table[static_cast<size_t>(a) * rowLength + b];
      if (b < a && a <= maxB) {
        value = table[static_cast<size_t>(b) * rowLength + a];  // (b, a) is the same distance
        continue;
      }
      const long long d = static_cast<long long>(a) * a + static_cast<long long>(b) * b;
      const double r = std::sqrt(static_cast<double>(d)) * inputScale;
      value = static_cast<float>(kernel.response(r) * outputScale);
    }
  }
  for (int ix = 0; ix < nx; ix++) {
    float* column = arrayData[ix];
    const float* entries = &table[static_cast<size_t>(std::abs(ix - cx)) * rowLength];
    for (int iy = 0; iy < ny; iy++)
      column[iy] = entries[std::abs(iy - cy)];
  }
}

int ImageArrayFile::display(int /*scale*/, float /*minimum*/, float /*maximum*/) const { return 0; }
