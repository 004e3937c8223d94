#include "recon/BackprojectFan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "datafiles/ImageArrayFile.h"
#include "datafiles/Projections.h"
#include "support/ErrorReport.h"

namespace {

const double kPi = 3.14159265358979323846;

// A fan scan over a full turn (the rotation scale is 2 pi / nView).
std::unique_ptr<Projections> fan_projections(int geometry, int nDet, int nView, double detInc,
                                             double phmLen, double focalLength) {
  std::unique_ptr<Projections> p(new Projections);
  p->setup(nView, nDet);
  p->geometry = geometry;
  p->detInc = detInc;
  p->detStart = -(nDet - 1) / 2.0 * detInc;
  p->phmLen = phmLen;
  p->rotStart = 0;
  p->rotInc = 2 * kPi / nView;
  p->focalLength = focalLength;
  p->fieldOfView = phmLen;
  return p;
}

std::vector<float> backproject_one(const Projections& proj, int nx, int ny, const char* method,
                                   const char* interp, const std::vector<double>& f, double theta,
                                   int factor = 1) {
  ImageArrayFile im(nx, ny);
  {
    Backprojector bp(proj, im, method, interp, factor);
    EXPECT_FALSE(bp.failed) << bp.failText;
    bp.BackprojectView(f.data(), theta);
  }
  std::vector<float> out;
  for (int ix = 0; ix < nx; ix++)
    for (int iy = 0; iy < ny; iy++)
      out.push_back(im.arrayData[ix][iy]);
  return out;
}

std::vector<double> smooth_view(int nDet) {
  std::vector<double> f(nDet);
  for (int i = 0; i < nDet; i++)
    f[i] = std::sin(0.5 * i) + 0.05 * i + 2;
  return f;
}

TEST(BackprojectFan, GeometryChoosesTheClassForEveryValidKeyword) {
  for (int geometry : {GEOMETRY_EQUIANGULAR, GEOMETRY_EQUILINEAR}) {
    auto proj = fan_projections(geometry, 21, 8, 0.05, 2.0, 3.0);
    std::vector<double> f = smooth_view(21);
    std::vector<float> reference = backproject_one(*proj, 7, 5, "idiff3", "linear", f, 0.7);
    for (const char* method : {"trig", "table", "diff", "diff2", "idiff2", "IDIFF3"})
      EXPECT_EQ(backproject_one(*proj, 7, 5, method, "linear", f, 0.7), reference) << method;
    ImageArrayFile im(2, 2);
    Backprojector equiangular(*proj, im, "trig", "nearest", 1);
    if (geometry == GEOMETRY_EQUIANGULAR)
      EXPECT_NE(dynamic_cast<const BackprojectEquiangular*>(equiangular.method()), nullptr);
    else
      EXPECT_NE(dynamic_cast<const BackprojectEquilinear*>(equiangular.method()), nullptr);
    Backprojector bad(*proj, im, "fan", "nearest", 1);
    EXPECT_EQ(bad.failText, "Invalid backprojection name fan");
  }
}

TEST(BackprojectFan, RefusesAScanWithoutAFocalLength) {
  auto proj = fan_projections(GEOMETRY_EQUILINEAR, 21, 8, 0.05, 2.0, 0.0);
  ImageArrayFile im(2, 2);
  Backprojector bp(*proj, im, "idiff3", "linear", 1);
  EXPECT_TRUE(bp.failed);
  EXPECT_EQ(bp.failText, "Focal length must be positive [Backprojector::initBackprojector]");
}

TEST(BackprojectFan, PixelAtTheCentreOfRotationTakesTheCentralRay) {
  // One pixel, centred on the axis: equiangular weighs it by 1 / D^2,
  // equilinear by 1.
  const double D = 2.5;
  const int nView = 8;
  for (double theta : {0.0, 1.1, 4.0}) {
    for (const char* interp : {"nearest", "linear", "freq_preinterpolationj"}) {
      std::vector<double> f = smooth_view(11);
      auto angular = fan_projections(GEOMETRY_EQUIANGULAR, 11, nView, 0.05, 2.0, D);
      auto linear = fan_projections(GEOMETRY_EQUILINEAR, 11, nView, 0.05, 2.0, D);
      float a = backproject_one(*angular, 1, 1, "idiff3", interp, f, theta)[0];
      float l = backproject_one(*linear, 1, 1, "idiff3", interp, f, theta)[0];
      EXPECT_NEAR(a, f[5] / (D * D) * 2 * kPi / nView, 1e-6) << interp;
      EXPECT_NEAR(l, f[5] * 2 * kPi / nView, 1e-6) << interp;
    }
  }
}

TEST(BackprojectFan, OneViewMatchesTheRayThroughEachPixel) {
  // At angle 0 the source is at (0, D) and the detectors run along x; at
  // angle pi/2 the source is at (-D, 0). The fan angle and the flat-detector
  // position of each pixel are worked out here from x and y directly.
  const int nDet = 61;
  const int nx = 9;
  const int ny = 7;
  const double D = 3.0;
  const double phmLen = 2.0;
  std::vector<double> f = smooth_view(nDet);
  for (double theta : {0.0, kPi / 2}) {
    for (int geometry : {GEOMETRY_EQUIANGULAR, GEOMETRY_EQUILINEAR}) {
      const bool angular = geometry == GEOMETRY_EQUIANGULAR;
      const double detInc = angular ? 0.02 : 0.11;
      auto proj = fan_projections(geometry, nDet, 1, detInc, phmLen, D);
      std::vector<float> im = backproject_one(*proj, nx, ny, "trig", "linear", f, theta);
      for (int ix = 0; ix < nx; ix++) {
        for (int iy = 0; iy < ny; iy++) {
          double x = -1 + (ix + 0.5) * phmLen / nx;
          double y = -1 + (iy + 0.5) * phmLen / ny;
          double across = theta == 0 ? x : y;             // offset across the central ray
          double along = theta == 0 ? D - y : D + x;      // distance from the source along it
          double pos, weight;
          if (angular) {
            pos = std::atan(across / along) / detInc;
            weight = across * across + along * along;
          } else {
            pos = 2 * D * across / along / detInc;
            weight = (along / D) * (along / D);
          }
          pos += (nDet - 1) / 2.0;
          ASSERT_GT(pos, 0);
          ASSERT_LT(pos, nDet - 1);
          int lower = static_cast<int>(std::floor(pos));
          double t = pos - lower;
          double expect = ((1 - t) * f[lower] + t * f[lower + 1]) / weight * 2 * kPi;
          EXPECT_NEAR(im[static_cast<size_t>(ix) * ny + iy], expect, 1e-4 * std::fabs(expect))
              << geometry << " " << theta << " " << ix << "," << iy;
        }
      }
    }
  }
}

TEST(BackprojectFan, PixelsAtOrBehindTheFocalPointGetNothing) {
  // A focal length of 0.5 in a phantom of side 2: at angle 0 every pixel
  // above y = 0.5 lies beyond the source.
  const int nx = 8;
  const int ny = 8;
  for (int geometry : {GEOMETRY_EQUIANGULAR, GEOMETRY_EQUILINEAR}) {
    auto proj = fan_projections(geometry, 401, 4, geometry == GEOMETRY_EQUIANGULAR ? 0.008 : 0.05,
                                2.0, 0.5);
    std::vector<double> f(401, 1.0);
    for (const char* interp : {"nearest", "linear"}) {
      std::vector<float> im = backproject_one(*proj, nx, ny, "idiff3", interp, f, 0.0);
      int lit = 0;
      for (int ix = 0; ix < nx; ix++) {
        for (int iy = 0; iy < ny; iy++) {
          float p = im[static_cast<size_t>(ix) * ny + iy];
          ASSERT_TRUE(std::isfinite(p)) << ix << "," << iy;
          double y = -1 + (iy + 0.5) * 0.25;
          if (y > 0.5)
            EXPECT_EQ(p, 0.0f) << geometry << " " << ix << "," << iy;
          else if (p > 0)
            lit++;
        }
      }
      EXPECT_GT(lit, 0);
    }
  }
}

TEST(BackprojectFan, OutOfRangePixelsAreSkippedSilently) {
  // A narrow detector: most pixels fall off it, and nothing is reported.
  for (int geometry : {GEOMETRY_EQUIANGULAR, GEOMETRY_EQUILINEAR}) {
    auto proj = fan_projections(geometry, 5, 4, 0.01, 2.0, 3.0);
    std::vector<double> f = {1, 2, 3, 4, 5};
    error_report_reset();
    std::vector<float> im = backproject_one(*proj, 16, 16, "trig", "linear", f, 0.3);
    EXPECT_EQ(error_report_count(), 0);
    int zero = 0;
    for (float p : im)
      zero += p == 0.0f;
    EXPECT_GT(zero, 16 * 16 / 2);
  }
}

TEST(BackprojectFan, PreinterpolationFactorOneIsNearest) {
  for (int geometry : {GEOMETRY_EQUIANGULAR, GEOMETRY_EQUILINEAR}) {
    auto proj = fan_projections(geometry, 41, 4, 0.03, 2.0, 3.0);
    std::vector<double> f = smooth_view(41);
    EXPECT_EQ(backproject_one(*proj, 9, 9, "idiff3", "freq_preinterpolationj", f, 0.9),
              backproject_one(*proj, 9, 9, "idiff3", "nearest", f, 0.9));
    // Factor 3: sample k lies at detector k / 3; the sample values encode k.
    std::vector<double> g(41 * 3);
    for (size_t k = 0; k < g.size(); k++)
      g[k] = static_cast<double>(k);
    std::vector<float> im =
        backproject_one(*proj, 9, 9, "idiff3", "freq_preinterpolationj", g, 0.0, 3);
    const double D = 3.0;
    for (int ix = 0; ix < 9; ix++) {
      for (int iy = 0; iy < 9; iy++) {
        double x = -1 + (ix + 0.5) * 2.0 / 9;
        double y = -1 + (iy + 0.5) * 2.0 / 9;
        double pos, weight;
        if (geometry == GEOMETRY_EQUIANGULAR) {
          pos = std::atan(x / (D - y)) / 0.03;
          weight = x * x + (D - y) * (D - y);
        } else {
          pos = 2 * D * x / (D - y) / 0.03;
          weight = ((D - y) / D) * ((D - y) / D);
        }
        pos += 20;
        if (pos < 0 || pos > 40)
          continue;
        double sample = im[static_cast<size_t>(ix) * 9 + iy] * weight / (2 * kPi / 4);
        EXPECT_NEAR(sample, 3 * pos, 0.5 + 1e-3) << geometry << " " << ix << "," << iy;
        EXPECT_NEAR(sample, std::round(sample), 1e-3);
      }
    }
  }
}

}  // namespace
