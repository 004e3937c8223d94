// Rasterising a phantom: each pixel is the mean over an ns by ns grid of
// sub-sample points of the summed attenuation of the elements holding them.

#include <algorithm>
#include <cmath>
#include <vector>

#include "datafiles/ImageArrayFile.h"
#include "phantom/Phantom.h"

namespace {

// The extent of an element's unit object in its normalised frame, per type.
// False for a type without one (nothing culled for it).
bool pelem_object_bounds(const PhantomElement& elem, double& ox0, double& ox1, double& oy0,
                         double& oy1) {
  ox0 = -1;
  ox1 = 1;
  switch (elem.type) {
    case PELEM_RECTANGLE:
    case PELEM_ELLIPSE:
      oy0 = -1;
      oy1 = 1;
      return true;
    case PELEM_TRIANGLE:
      oy0 = 0;
      oy1 = 1;
      return true;
    case PELEM_SECTOR:
    case PELEM_SEGMENT: {
      // The arc test bounds y from below: y >= 1 - r / sy.
      const double r = std::sqrt(elem.sx * elem.sx + elem.sy * elem.sy);
      oy0 = 1 - r / std::fabs(elem.sy);
      oy1 = elem.type == PELEM_SECTOR ? 1 : 0;
      return std::isfinite(oy0);
    }
    default:
      return false;
  }
}

// A box in phantom coordinates that holds every point the element's point
// test can accept: the unit object's box mapped to the phantom and widened
// well beyond the rounding of the test's own transform. False when there is
// no finite box, so that every sample is tested.
bool pelem_cull_box(const PhantomElement& elem, double& bx0, double& bx1, double& by0,
                    double& by1) {
  double ox0, ox1, oy0, oy1;
  if (!pelem_object_bounds(elem, ox0, ox1, oy0, oy1))
    return false;
  const double (*m)[3] = elem.objectToPhantom;
  const double cornerX[4] = {ox0, ox1, ox0, ox1};
  const double cornerY[4] = {oy0, oy0, oy1, oy1};
  bx0 = by0 = HUGE_VAL;
  bx1 = by1 = -HUGE_VAL;
  for (int k = 0; k < 4; k++) {
    const double x = cornerX[k] * m[0][0] + cornerY[k] * m[1][0] + m[2][0];
    const double y = cornerX[k] * m[0][1] + cornerY[k] * m[1][1] + m[2][1];
    bx0 = std::min(bx0, x);
    bx1 = std::max(bx1, x);
    by0 = std::min(by0, y);
    by1 = std::max(by1, y);
  }
  const double scale = std::fabs(bx0) + std::fabs(bx1) + std::fabs(by0) + std::fabs(by1) +
                       std::fabs(elem.cx) + std::fabs(elem.cy) + std::fabs(elem.sx) +
                       std::fabs(elem.sy);
  const double pad = scale * 1e-9 + 1e-300;
  bx0 -= pad;
  bx1 += pad;
  by0 -= pad;
  by1 += pad;
  return std::isfinite(bx0) && std::isfinite(bx1) && std::isfinite(by0) && std::isfinite(by1);
}

}  // namespace

void Phantom::rasterize(ImageArrayFile& image, int nsample, int trace) const {
  rasterizeColumns(image, nsample, trace, 0, image.nx, true);
}

void Phantom::rasterizeColumns(ImageArrayFile& image, int nsample, int /*trace*/, int colStart,
                               int colCount, bool inPlace) const {
  const int nx = image.nx;
  const int ny = image.ny;
  if (nx < 2 || ny < 2 || image.arrayData == nullptr)
    return;
  // Only columns that exist in the raster and in the image are computed.
  if (colStart < 0 || colCount <= 0 || colStart >= nx)
    colCount = 0;
  colCount = std::max(0, std::min(colCount, nx - colStart));
  const int ns = nsample < 1 ? 1 : nsample;

  const double w = xmax - xmin;
  const double h = ymax - ymin;
  const double xc = xmin + w * 0.5;
  const double yc = ymin + h * 0.5;
  const double half = w > h ? w * 0.5 : h * 0.5;
  const double x0 = xc - half;
  const double x1 = xc + half;
  const double y0 = yc - half;
  const double y1 = yc + half;
  const double dx = (x1 - x0) / nx;
  const double dy = (y1 - y0) / ny;
  const double sdx = dx / ns;
  const double sdy = dy / ns;

  image.setPixelExtent(x0, x1, y0, y1);
  image.setPixelSpacing(dx, dy);

  float** const target = image.arrayData + (inPlace ? colStart : 0);
  for (int k = 0; k < colCount; k++)
    std::fill(target[k], target[k] + ny, 0.0f);
  if (colCount == 0)
    return;

  // Sub-sample positions, advanced by repeated addition exactly as a walk over
  // the raster would advance them; the same for every element.
  std::vector<double> sampleX(static_cast<size_t>(colCount) * ns);
  double xcol = x0 + colStart * dx;
  for (int k = 0; k < colCount; k++) {
    double px = xcol + sdx / 2;
    for (int a = 0; a < ns; a++) {
      sampleX[static_cast<size_t>(k) * ns + a] = px;
      px += sdx;
    }
    xcol += dx;
  }
  std::vector<double> sampleY(static_cast<size_t>(ny) * ns);
  double yrow = y0;
  for (int j = 0; j < ny; j++) {
    double py = yrow + sdy / 2;
    for (int b = 0; b < ns; b++) {
      sampleY[static_cast<size_t>(j) * ns + b] = py;
      py += sdy;
    }
    yrow += dy;
  }

  for (const std::unique_ptr<PhantomElement>& elemPtr : elements) {
    const PhantomElement& elem = *elemPtr;
    double bx0 = -HUGE_VAL, bx1 = HUGE_VAL, by0 = -HUGE_VAL, by1 = HUGE_VAL;
    const bool culled = pelem_cull_box(elem, bx0, bx1, by0, by1);

    int rowFirst = 0;
    int rowLast = ny - 1;
    if (culled) {
      rowFirst = ny;
      rowLast = -1;
      for (int j = 0; j < ny; j++) {
        const double* ys = &sampleY[static_cast<size_t>(j) * ns];
        bool hit = false;
        for (int b = 0; b < ns && !hit; b++)
          hit = ys[b] >= by0 && ys[b] <= by1;
        if (hit) {
          rowFirst = std::min(rowFirst, j);
          rowLast = j;
        }
      }
    }

    for (int k = 0; k < colCount; k++) {
      const double* xs = &sampleX[static_cast<size_t>(k) * ns];
      int aFirst = 0;
      int aLast = ns - 1;
      if (culled) {
        aFirst = ns;
        aLast = -1;
        for (int a = 0; a < ns; a++) {
          if (xs[a] >= bx0 && xs[a] <= bx1) {
            aFirst = std::min(aFirst, a);
            aLast = a;
          }
        }
      }
      if (aFirst > aLast || rowFirst > rowLast)
        continue;
      float* column = target[k];
      for (int j = rowFirst; j <= rowLast; j++) {
        const double* ys = &sampleY[static_cast<size_t>(j) * ns];
        int inside = 0;
        for (int a = aFirst; a <= aLast; a++) {
          const double px = xs[a];
          for (int b = 0; b < ns; b++) {
            if (elem.pelem_is_point_inside(px, ys[b], COORD_PHANTOM))
              inside++;
          }
        }
        // One rounded addition per sample inside, as the sample walk makes them.
        float value = column[j];
        for (int c = 0; c < inside; c++)
          value = static_cast<float>(value + elem.atten);
        column[j] = value;
      }
    }
  }

  if (ns > 1) {
    const double f = 1.0 / (static_cast<double>(ns) * static_cast<double>(ns));
    for (int k = 0; k < colCount; k++) {
      float* column = target[k];
      for (int j = 0; j < ny; j++)
        column[j] = static_cast<float>(column[j] * f);
    }
  }
}
