#include "recon/BackprojectFan.h"

#include <cmath>
#include <cstdint>

#include "datafiles/ImageArrayFile.h"
#include "datafiles/Projections.h"

void BackprojectEquiangular::BackprojectView(const double* filteredView, double theta) {
  const double* f = filteredView;
  const double D = focalLength;
  for (int ix = 0; ix < nx; ix++) {
    float* col = v[ix];
    const double* rCol = &m_rTable[static_cast<size_t>(ix) * ny];
    const double* phiCol = &m_phiTable[static_cast<size_t>(ix) * ny];
    for (int iy = 0; iy < ny; iy++) {
      double a = theta - phiCol[iy];
      double r = rCol[iy];
      double b1 = r * std::cos(a);
      double b2 = r * std::sin(a) + D;
      if (!(b2 > 0))
        continue;
      double gamma = std::atan(b1 / b2);
      double L2 = b1 * b1 + b2 * b2;
      double q = gamma / detInc;
      double sample;
      if (fanSample(f, q, sample))
        col[iy] += sample / L2;
    }
  }
}

void BackprojectEquilinear::BackprojectView(const double* filteredView, double theta) {
  const double* f = filteredView;
  const double D = focalLength;
  for (int ix = 0; ix < nx; ix++) {
    float* col = v[ix];
    const double* rCol = &m_rTable[static_cast<size_t>(ix) * ny];
    const double* phiCol = &m_phiTable[static_cast<size_t>(ix) * ny];
    for (int iy = 0; iy < ny; iy++) {
      double a = theta - phiCol[iy];
      double r = rCol[iy];
      double U = (r * std::sin(a) + D) / D;
      if (!(U > 0))
        continue;
      double s = 2 * (r * std::cos(a)) / U;
      double U2 = U * U;
      double q = s / detInc;
      double sample;
      if (fanSample(f, q, sample))
        col[iy] += sample / U2;
    }
  }
}
