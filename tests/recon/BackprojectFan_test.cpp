#include "recon/BackprojectFan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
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

std::vector<float> backproject_one(const Projections &proj, int nx, int ny, const char *method,
                                   const char *interp, const std::vector<double> &f, double theta,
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
    for (const char *method : {"trig", "table", "diff", "diff2", "idiff2", "IDIFF3"})
      EXPECT_EQ(backproject_one(*proj, 7, 5, method, "linear", f, 0.7), reference) << method;
    ImageArrayFile im(2, 2);
    Backprojector equiangular(*proj, im, "trig", "nearest", 1);
    if (geometry == GEOMETRY_EQUIANGULAR)
      EXPECT_NE(dynamic_cast<const BackprojectEquiangular *>(equiangular.method()), nullptr);
    else
      EXPECT_NE(dynamic_cast<const BackprojectEquilinear *>(equiangular.method()), nullptr);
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
    for (const char *interp : {"nearest", "linear", "freq_preinterpolationj"}) {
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
          double across = theta == 0 ? x : y;         // offset across the central ray
          double along = theta == 0 ? D - y : D + x;  // distance from the source along it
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
    for (const char *interp : {"nearest", "linear"}) {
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

// A plain fan-beam backprojection, written from the per-pixel formulas with
// radius and angle tables: a = theta - phi, b1 = r cos a, b2 = r sin a + D,
// the fan angle atan(b1 / b2) or the flat-detector position 2 b1 / U, and the
// squared distance weight. Pixels accumulate in float and the image is scaled
// by 2 pi / nView at the end, as the methods do.
std::vector<float> reference_fan_image(const Projections &proj, int nx, int ny, bool linear,
                                       const std::vector<std::vector<double>> &views,
                                       const std::vector<double> &angles) {
  const double D = proj.focalLength;
  const double xInc = proj.phmLen / nx;
  const double yInc = proj.phmLen / ny;
  std::vector<double> r, phi;
  double x = -proj.phmLen / 2 + xInc / 2;
  for (int ix = 0; ix < nx; ix++, x += xInc) {
    double y = -proj.phmLen / 2 + yInc / 2;
    for (int iy = 0; iy < ny; iy++, y += yInc) {
      r.push_back(std::sqrt(x * x + y * y));
      phi.push_back(std::atan2(y, x));
    }
  }
  const double centre = (proj.nDet - 1) / 2.0;
  const double whole = std::floor(centre);
  const double frac = centre - whole;
  std::vector<float> im(r.size(), 0.0f);
  for (size_t v = 0; v < views.size(); v++) {
    const std::vector<double> &f = views[v];
    for (size_t k = 0; k < r.size(); k++) {
      double a = angles[v] - phi[k];
      double b1 = r[k] * std::cos(a);
      double b2 = r[k] * std::sin(a) + D;
      if (!(b2 > 0))
        continue;
      double q, weight;
      if (proj.geometry == GEOMETRY_EQUIANGULAR) {
        q = std::atan(b1 / b2) / proj.detInc;
        weight = b1 * b1 + b2 * b2;
      } else {
        double U = b2 / D;
        q = 2 * b1 / U / proj.detInc;
        weight = U * U;
      }
      if (linear) {
        double fl = std::floor(q + frac);
        double t = q + frac - fl;
        double i = whole + fl;
        if (i >= 0 && i < proj.nDet - 1) {
          size_t d = static_cast<size_t>(i);
          im[k] += ((f[d + 1] - f[d]) * t + f[d]) / weight;
        }
      } else {
        double rounded = q > 0 ? std::floor(q + frac + 0.5) : std::ceil(q + frac - 0.5);
        double i = whole + rounded;
        if (i >= 0 && i < proj.nDet)
          im[k] += f[static_cast<size_t>(i)] / weight;
      }
    }
  }
  const double rotScale = 2 * kPi / proj.nView;
  for (float &p : im)
    p = static_cast<float>(p * rotScale);
  return im;
}

// Every view of a scan through the Backprojector, as the reconstruction does.
std::vector<float> backproject_views(const Projections &proj, int nx, int ny, const char *interp,
                                     const std::vector<std::vector<double>> &views,
                                     const std::vector<double> &angles) {
  ImageArrayFile im(nx, ny);
  {
    Backprojector bp(proj, im, "idiff3", interp, 1);
    EXPECT_FALSE(bp.failed) << bp.failText;
    for (size_t v = 0; v < views.size(); v++)
      bp.BackprojectView(views[v].data(), angles[v]);
  }
  std::vector<float> out;
  for (int ix = 0; ix < nx; ix++)
    for (int iy = 0; iy < ny; iy++)
      out.push_back(im.arrayData[ix][iy]);
  return out;
}

struct FanScan {
  const char *name;
  int geometry;
  int nDet;
  double detInc;
  double focalLength;
};

TEST(BackprojectFan, ImagesMatchAPlainImplementationOfTheFormulas) {
  // Views with structure at every detector, the last one large, over a full
  // turn. The scans: a wide detector with the source outside the image, an
  // even detector count (half-integer centre), a narrow detector that many
  // pixels miss (the last detector is never a lower neighbour), a source
  // close enough that corner pixels see the central ray at more than 45
  // degrees, and a focal point inside the image (pixels behind it get
  // nothing).
  const FanScan scans[] = {
      {"equiangular wide", GEOMETRY_EQUIANGULAR, 101, 0.012, 3.0},
      {"equiangular even", GEOMETRY_EQUIANGULAR, 100, 0.012, 3.0},
      {"equiangular narrow", GEOMETRY_EQUIANGULAR, 31, 0.01, 3.0},
      {"equiangular close", GEOMETRY_EQUIANGULAR, 301, 0.01, 1.6},
      {"equiangular inside", GEOMETRY_EQUIANGULAR, 301, 0.01, 0.6},
      {"equilinear wide", GEOMETRY_EQUILINEAR, 101, 0.05, 3.0},
      {"equilinear even", GEOMETRY_EQUILINEAR, 100, 0.05, 3.0},
      {"equilinear narrow", GEOMETRY_EQUILINEAR, 31, 0.03, 3.0},
      {"equilinear inside", GEOMETRY_EQUILINEAR, 301, 0.05, 0.6},
  };
  const int nx = 37;
  const int ny = 30;
  const int nView = 12;
  for (const FanScan &scan : scans) {
    auto proj =
        fan_projections(scan.geometry, scan.nDet, nView, scan.detInc, 2.0, scan.focalLength);
    std::vector<std::vector<double>> views;
    std::vector<double> angles;
    for (int v = 0; v < nView; v++) {
      std::vector<double> f(scan.nDet);
      for (int i = 0; i < scan.nDet; i++)
        f[i] = std::sin(0.37 * i + v) + 0.02 * i + 1.5;
      f[scan.nDet - 1] = 40;
      views.push_back(f);
      angles.push_back(v * proj->rotInc + 0.1);
    }
    for (bool linear : {true, false}) {
      std::vector<float> expect = reference_fan_image(*proj, nx, ny, linear, views, angles);
      std::vector<float> got =
          backproject_views(*proj, nx, ny, linear ? "linear" : "nearest", views, angles);
      ASSERT_EQ(got.size(), expect.size());
      double peak = 0;
      for (float p : expect)
        peak = std::max(peak, std::fabs(static_cast<double>(p)));
      ASSERT_GT(peak, 0) << scan.name;
      // Nearest may move a pixel at a half-way tie to the neighbouring
      // detector: at most 0.1 % of the pixels.
      size_t moved = 0;
      for (size_t k = 0; k < got.size(); k++) {
        ASSERT_TRUE(std::isfinite(got[k])) << scan.name << " " << k;
        if (std::fabs(static_cast<double>(got[k]) - expect[k]) > 1e-5 * peak) {
          EXPECT_FALSE(linear) << scan.name << " pixel " << k << ": " << got[k] << " vs "
                               << expect[k];
          moved++;
        }
      }
      EXPECT_LE(moved, got.size() / 1000) << scan.name;
    }
  }
}

// One view through a method object built directly, on the scalar or the
// vector loops.
std::vector<float> fan_view_on_path(const Projections &proj, int nx, int ny, int interp, int factor,
                                    const std::vector<double> &f, double theta, bool vector) {
  ImageArrayFile im(nx, ny);
  {
    std::unique_ptr<BackprojectFan> bp;
    if (proj.geometry == GEOMETRY_EQUIANGULAR)
      bp.reset(new BackprojectEquiangular(proj, im, interp, factor));
    else
      bp.reset(new BackprojectEquilinear(proj, im, interp, factor));
    bp->setVectorPath(vector);
    EXPECT_EQ(bp->vectorPath(), vector);
    bp->BackprojectView(f.data(), theta);
  }
  std::vector<float> out;
  for (int ix = 0; ix < nx; ix++)
    for (int iy = 0; iy < ny; iy++)
      out.push_back(im.arrayData[ix][iy]);
  return out;
}

// The views of a scan through one fan backprojector on the given loops, with
// or without views shared in groups.
std::vector<float> fan_views_on_path(const Projections &proj, int nx, int ny, int interp,
                                     const std::vector<std::vector<double>> &views,
                                     const std::vector<double> &angles, bool vector, bool group) {
  ImageArrayFile im(nx, ny);
  {
    std::unique_ptr<BackprojectFan> bp;
    if (proj.geometry == GEOMETRY_EQUIANGULAR)
      bp.reset(new BackprojectEquiangular(proj, im, interp, 1));
    else
      bp.reset(new BackprojectEquilinear(proj, im, interp, 1));
    bp->setVectorPath(vector);
    bp->setGroupViews(group);
    for (size_t v = 0; v < views.size(); v++)
      bp->BackprojectView(views[v].data(), angles[v]);
  }
  std::vector<float> out;
  for (int ix = 0; ix < nx; ix++)
    for (int iy = 0; iy < ny; iy++)
      out.push_back(im.arrayData[ix][iy]);
  return out;
}

// Views a half turn apart (and a quarter turn, on a square image) share one
// pass one; the image is that of the views done one by one up to rounding.
// The scans: full turns of 720 and 12 views (groups of four), a full turn of
// 10 (pairs only), two turns of 12 views (each angle twice, so that a view
// drained once must not be taken again), scans whose angles repeat (the
// first half of 40 views at one angle and the second half at the opposite
// one; a quarter turn in batches of 10 of 40 views; 60 views at four angles
// a quarter turn apart in a mixed order, so that views join, leave and
// rejoin the waiting views of one angle), and scans without partners, whose
// views are all done alone at the end in their order, so that the image is
// the same bit for bit: half a turn of 7, and full turns of 4 and 6 views
// whose second half is turned on by 1e-6 or by 1e-9 rad (a half and, for 4
// views, a quarter turn off by that much from the views of the first half;
// 1e-9 is far closer than the angles a search looks at, but still too far
// for partners).
TEST(BackprojectFan, ViewsAHalfOrAQuarterTurnApartGiveTheImageOfSingleViews) {
  struct Scan {
    int nView;
    double rotation;
    bool partners;
    double secondHalfOffset;
    // Views in batches of nView / batches at one angle each, the batches
    // rotation / batches apart; 0 for a view at each angle; negative: views
    // at -batches angles rotation / -batches apart in a fixed mixed order.
    int batches;
  };
  const Scan scans[] = {{720, 2 * kPi, true, 0, 0},   {12, 2 * kPi, true, 0, 0},
                        {10, 2 * kPi, true, 0, 0},    {12, 4 * kPi, true, 0, 0},
                        {40, 2 * kPi, true, 0, 2},    {40, 2 * kPi, true, 0, 4},
                        {60, 2 * kPi, true, 0, -4},   {7, kPi, false, 0, 0},
                        {4, 2 * kPi, false, 1e-6, 0}, {6, 2 * kPi, false, 1e-6, 0},
                        {4, 2 * kPi, false, 1e-9, 0}, {6, 2 * kPi, false, 1e-9, 0}};
  struct Size {
    int nx;
    int ny;
  };
  const Size sizes[] = {{16, 16}, {15, 15}, {15, 12}};
  for (int geometry : {GEOMETRY_EQUIANGULAR, GEOMETRY_EQUILINEAR}) {
    for (double D : {3.0, 1.6, 0.6}) {
      for (const Scan &scan : scans) {
        const int nDet = 121;
        auto proj = fan_projections(geometry, nDet, scan.nView,
                                    geometry == GEOMETRY_EQUIANGULAR ? 0.02 : 0.05, 2.0, D);
        std::vector<std::vector<double>> views;
        std::vector<double> angles;
        double angle = 0.3;
        uint32_t mix = 12345;
        for (int v = 0; v < scan.nView; v++, angle += scan.rotation / scan.nView) {
          std::vector<double> f(nDet);
          for (int i = 0; i < nDet; i++)
            f[i] = std::sin(0.29 * i + 1.7 * v) + 0.01 * i + 2;
          views.push_back(f);
          if (scan.batches > 0) {
            const int batch = v / (scan.nView / scan.batches);
            angles.push_back(0.3 + batch * scan.rotation / scan.batches);
          } else if (scan.batches < 0) {
            mix = mix * 1103515245u + 12345u;
            angles.push_back(0.3 + static_cast<int>((mix >> 16) % -scan.batches) * scan.rotation /
                                       -scan.batches);
          } else {
            angles.push_back(2 * v < scan.nView ? angle : angle + scan.secondHalfOffset);
          }
        }
        for (const Size &size : sizes) {
          for (int interp : {INTERP_LINEAR, INTERP_NEAREST}) {
            std::vector<float> single =
                fan_views_on_path(*proj, size.nx, size.ny, interp, views, angles, false, false);
            std::vector<float> grouped =
                fan_views_on_path(*proj, size.nx, size.ny, interp, views, angles, false, true);
            std::string what = std::to_string(geometry) + " D=" + std::to_string(D) + " " +
                               std::to_string(scan.nView) + " views over " +
                               std::to_string(scan.rotation) + " in " +
                               std::to_string(scan.batches) + " batches " +
                               std::to_string(size.nx) + "x" + std::to_string(size.ny) +
                               " interp " + std::to_string(interp);
            if (!scan.partners) {
              EXPECT_EQ(grouped, single) << what;
              continue;
            }
            double peak = 0;
            for (float p : single)
              peak = std::max(peak, std::fabs(static_cast<double>(p)));
            ASSERT_GT(peak, 0) << what;
            // The float sums of many views are rounded in another order.
            const double tolerance = (scan.nView > 100 ? 1e-5 : 1e-6) * peak;
            for (size_t k = 0; k < single.size(); k++)
              ASSERT_NEAR(grouped[k], single[k], tolerance) << what << " pixel " << k;
            // The views were grouped: their sums are rounded otherwise.
            EXPECT_NE(grouped, single) << what;
            if (BackprojectFan::vectorPathAvailable()) {
              EXPECT_EQ(fan_views_on_path(*proj, size.nx, size.ny, interp, views, angles, true,
                                          true),
                        grouped)
                  << what;
            }
          }
        }
      }
    }
  }
}

// A waiting view pairs (or groups) with the partner that came first: views
// that came in another order but give the same groups in the same order
// give the same image bit for bit. Pairs on a 16x12 image: of two views at
// 0 the first pairs with the view at pi, whether the second came before it
// or after; so it does of views at 1e-12 and -1e-12, which lie on either
// side of an edge of the intervals the search looks at, the later one in
// the interval looked at first; of views 0, 0, pi, pi each pi takes the 0
// that came first, as in 0, pi, 0, pi. Groups of four on a square image:
// the view at 3 pi / 2 groups with the first of two views at 0. On a square
// image without quarter turns every view waits, and at the end each pairs,
// in the order they came, with the first view half a turn on that waits:
// 0, 0, pi, pi pair the first 0 with the first pi, as 0, pi, 0, pi do.
TEST(BackprojectFan, AViewPairsWithThePartnerThatCameFirst) {
  struct Case {
    int nx;
    int ny;
    // Two orders of the views (indices into the angles) that give the same
    // groups.
    std::vector<int> order;
    std::vector<int> sameGroups;
    std::vector<double> angles;
  };
  const Case cases[] = {
      {16, 12, {0, 1, 2}, {0, 2, 1}, {0, 0, kPi}},
      {16, 12, {0, 1, 2}, {0, 2, 1}, {1e-12, -1e-12, kPi}},
      {16, 12, {0, 1, 2, 3}, {0, 2, 1, 3}, {0, 0, kPi, kPi}},
      {16, 16, {0, 1, 2, 3, 4}, {0, 2, 3, 4, 1}, {0, 0, kPi / 2, kPi, 3 * kPi / 2}},
      {16, 16, {0, 1, 2, 3}, {0, 2, 1, 3}, {0, 0, kPi, kPi}},
  };
  for (int geometry : {GEOMETRY_EQUIANGULAR, GEOMETRY_EQUILINEAR}) {
    auto proj = fan_projections(geometry, 61, 4, geometry == GEOMETRY_EQUIANGULAR ? 0.03 : 0.07,
                                2.0, 2.5);
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
      const Case &c = cases[k];
      std::vector<std::vector<double>> views;
      for (size_t v = 0; v < c.angles.size(); v++) {
        std::vector<double> f(61);
        for (int i = 0; i < 61; i++)
          f[i] = std::sin(0.31 * i + 2.3 * static_cast<double>(v)) + 0.05 * i + 1.5;
        views.push_back(f);
      }
      std::vector<float> images[2];
      for (int o = 0; o < 2; o++) {
        const std::vector<int> &order = o == 0 ? c.order : c.sameGroups;
        std::vector<std::vector<double>> ordered;
        std::vector<double> angles;
        for (int v : order) {
          ordered.push_back(views[v]);
          angles.push_back(c.angles[v]);
        }
        images[o] =
            fan_views_on_path(*proj, c.nx, c.ny, INTERP_LINEAR, ordered, angles, false, true);
      }
      EXPECT_EQ(images[0], images[1]) << geometry << " case " << k;
    }
  }
}

// The groups that form as views come, worked out by trying every waiting
// view: a view takes the waiting partners that came first (a quarter, a half
// and three quarters of a turn on, within 1e-11 rad, on a square image; half
// a turn on otherwise), or waits while fewer than maxWaiting do, or else
// pairs with a waiting view half a turn on or is done alone. The counts of
// views done alone, in pairs and in fours before the end.
BackprojectFan::Work groups_as_views_come(const std::vector<double> &angles, bool square,
                                          size_t maxWaiting) {
  struct Waiting {
    double angle;
    bool gone;
  };
  std::vector<Waiting> waiting;
  size_t count = 0;
  auto first = [&](double theta, double offset, int skip1, int skip2) {
    for (size_t i = 0; i < waiting.size(); i++)
      if (!waiting[i].gone && static_cast<int>(i) != skip1 && static_cast<int>(i) != skip2 &&
          std::fabs(std::remainder(waiting[i].angle - theta - offset, 2 * kPi)) <= 1e-11)
        return static_cast<int>(i);
    return -1;
  };
  BackprojectFan::Work work;
  for (double theta : angles) {
    if (square) {
      const int q = first(theta, kPi / 2, -1, -1);
      const int h = q < 0 ? -1 : first(theta, kPi, q, -1);
      const int t = h < 0 ? -1 : first(theta, 3 * kPi / 2, q, h);
      if (t >= 0) {
        waiting[q].gone = waiting[h].gone = waiting[t].gone = true;
        count -= 3;
        work.viewsInFours += 4;
        continue;
      }
    }
    const int h = square && count < maxWaiting ? -1 : first(theta, kPi, -1, -1);
    if (h >= 0) {
      waiting[h].gone = true;
      count--;
      work.viewsInPairs += 2;
    } else if (count < maxWaiting) {
      waiting.push_back({theta, false});
      count++;
    } else {
      work.viewsAlone++;
    }
  }
  return work;
}

// The groups formed as views come are those of trying every waiting view,
// for angles that repeat in a mixed order, lie on either side of the edges
// of the intervals a search looks at (k pi / 4 plus or minus 1e-12), come
// back after whole turns, or lie just too far from a partner (1e-9), over
// enough views that the buckets grow many times, with and without room for
// all views to wait; and for angles hundreds of thousands of turns on,
// whose rounding moves partners far further apart than the tolerance, also
// where such views come only after views at small angles have waited
// (300021 turns and a quarter on, the view at 3 pi / 2 is a partner).
TEST(BackprojectFan, GroupsFormAsTryingEveryWaitingViewFindsThem) {
  const double offsets[] = {0,       1e-12,    -1e-12, 1e-9, 2 * kPi, -4 * kPi,
                            2 * kPi * 524287, -2 * kPi * 393216, 2 * kPi * 300021};
  struct Case {
    int nView;
    int angleCount;   // angles k 2 pi / angleCount
    int offsetCount;  // of the offsets above
    int secondHalf;   // the offset of every view of the second half, or -1
  };
  const Case cases[] = {{300, 4, 1, -1}, {300, 8, 3, -1}, {500, 8, 6, -1}, {400, 6, 4, -1},
                        {200, 2, 6, -1}, {600, 4, 8, -1}, {300, 4, 1, 8}};
  for (const Case &c : cases) {
    uint32_t mix = 987654321u;
    auto next = [&mix](int n) {
      mix = mix * 1103515245u + 12345u;
      return static_cast<int>((mix >> 16) % static_cast<uint32_t>(n));
    };
    std::vector<double> angles;
    for (int v = 0; v < c.nView; v++) {
      const int offset = 2 * v >= c.nView && c.secondHalf >= 0 ? c.secondHalf : next(c.offsetCount);
      angles.push_back(next(c.angleCount) * 2 * kPi / c.angleCount + offsets[offset]);
    }
    for (int nViewOfScan : {c.nView, 40}) {
      auto proj = fan_projections(GEOMETRY_EQUIANGULAR, 21, nViewOfScan, 0.05, 2.0, 3.0);
      const size_t maxWaiting = nViewOfScan - nViewOfScan / 4 + 1;
      std::vector<double> f = smooth_view(21);
      for (int ny : {9, 7}) {
        ImageArrayFile im(9, ny);
        BackprojectEquiangular bp(*proj, im, INTERP_LINEAR, 1);
        for (double angle : angles)
          bp.BackprojectView(f.data(), angle);
        const BackprojectFan::Work expect = groups_as_views_come(angles, ny == 9, maxWaiting);
        const std::string what = std::to_string(c.nView) + " views at " +
                                 std::to_string(c.angleCount) + " angles, " +
                                 std::to_string(c.offsetCount) + " offsets, room for " +
                                 std::to_string(maxWaiting) + ", 9x" + std::to_string(ny);
        EXPECT_GT(expect.viewsInPairs + expect.viewsInFours, 0u) << what;
        EXPECT_EQ(bp.work().viewsInFours, expect.viewsInFours) << what;
        EXPECT_EQ(bp.work().viewsInPairs, expect.viewsInPairs) << what;
        EXPECT_EQ(bp.work().viewsAlone, expect.viewsAlone) << what;
      }
    }
  }
}

// The backprojector that the reconstruction builds groups views and runs
// the AVX2 loops where the processor has them, and says so in its count of
// the work done: 720 views over a full turn form groups of four on a square
// image and pairs on another, each as its partners come, and every column
// of every group runs on the AVX2 loops, the middle one of an odd count
// (its own opposite) too. Turning either off is seen in the counts too.
TEST(BackprojectFan, TheReconstructionsBackprojectorGroupsViewsOnTheVectorLoops) {
  const int nView = 720;
  const int nDet = 41;
  const bool avx2 = BackprojectFan::vectorPathAvailable();
  for (int geometry : {GEOMETRY_EQUIANGULAR, GEOMETRY_EQUILINEAR}) {
    auto proj = fan_projections(geometry, nDet, nView,
                                geometry == GEOMETRY_EQUIANGULAR ? 0.03 : 0.07, 2.0, 2.5);
    std::vector<double> f = smooth_view(nDet);
    for (int ny : {15, 12}) {
      const uint64_t groups = ny == 15 ? nView / 4 : nView / 2;
      const std::string what = std::to_string(geometry) + " 15x" + std::to_string(ny);
      ImageArrayFile im(15, ny);
      {
        Backprojector bp(*proj, im, "idiff3", "linear", 1);
        ASSERT_FALSE(bp.failed) << bp.failText;
        double angle = 0;
        for (int v = 0; v < nView; v++, angle += proj->rotInc)
          bp.BackprojectView(f.data(), angle);
        const BackprojectFan *fan = dynamic_cast<const BackprojectFan *>(bp.method());
        ASSERT_NE(fan, nullptr);
        const BackprojectFan::Work &work = fan->work();
        EXPECT_EQ(work.viewsAlone, 0u) << what;
        EXPECT_EQ(ny == 15 ? work.viewsInFours : work.viewsInPairs, uint64_t{nView}) << what;
        EXPECT_EQ(work.vectorColumns, avx2 ? 15 * groups : 0) << what;
        EXPECT_EQ(work.scalarColumns, avx2 ? 0 : 15 * groups) << what;
      }
      // The counts follow the choice: single views, and the scalar loops.
      for (bool group : {false, true}) {
        ImageArrayFile other(15, ny);
        std::unique_ptr<BackprojectFan> bp;
        if (geometry == GEOMETRY_EQUIANGULAR)
          bp.reset(new BackprojectEquiangular(*proj, other, INTERP_LINEAR, 1));
        else
          bp.reset(new BackprojectEquilinear(*proj, other, INTERP_LINEAR, 1));
        bp->setGroupViews(group);
        bp->setVectorPath(false);
        double angle = 0;
        for (int v = 0; v < nView; v++, angle += proj->rotInc)
          bp->BackprojectView(f.data(), angle);
        EXPECT_EQ(bp->work().viewsAlone, group ? 0u : uint64_t{nView}) << what;
        EXPECT_EQ(bp->work().vectorColumns, 0u) << what;
        EXPECT_EQ(bp->work().scalarColumns, 15 * (group ? groups : uint64_t{nView})) << what;
      }
    }
  }
}

// The bits of an image, so that images with NaN pixels compare too.
std::vector<uint32_t> image_bits(const std::vector<float> &im) {
  std::vector<uint32_t> bits(im.size());
  std::memcpy(bits.data(), im.data(), im.size() * sizeof(float));
  return bits;
}

TEST(BackprojectFan, AnglesTooLargeOrNotFiniteAreNeverGrouped) {
  // Each is done alone when it comes; here they come before any view that
  // waits, so the image is that without grouping bit for bit. 2 pi 2^125 is so
  // large that a quarter, a half and three quarters of a turn vanish in its
  // rounding, so the view at 0 found it three times over; at 2 pi 2^30 the
  // difference from pi rounds to a whole number of turns exactly, which
  // paired it with the view at pi, though its geometry is not that view's
  // turned.
  const double kTurn = 2 * kPi;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<double>> angleSets = {
      {-kTurn * std::ldexp(1.0, 125), 0.0},
      {-kTurn * std::ldexp(1.0, 125), kTurn * std::ldexp(1.0, 125), 0.0, 0.7},
      {kTurn * std::ldexp(1.0, 30), kPi},
      {kTurn * std::ldexp(1.0, 21), kTurn * std::ldexp(1.0, 21) + kPi / 2,
       kTurn * std::ldexp(1.0, 21) + kPi, kTurn * std::ldexp(1.0, 21) + 3 * kPi / 2},
      {1e300, -1e300, 1e300, -1e300},
      {nan, inf, -inf, 0.0, kPi},
  };
  for (int geometry : {GEOMETRY_EQUIANGULAR, GEOMETRY_EQUILINEAR}) {
    auto proj = fan_projections(geometry, 41, 4, geometry == GEOMETRY_EQUIANGULAR ? 0.03 : 0.08,
                                2.0, 2.0);
    for (size_t set = 0; set < angleSets.size(); set++) {
      const std::vector<double> &angles = angleSets[set];
      std::vector<std::vector<double>> views;
      for (size_t v = 0; v < angles.size(); v++) {
        std::vector<double> f(41);
        for (int i = 0; i < 41; i++)
          f[i] = std::cos(0.3 * i + static_cast<double>(v)) + 2;
        views.push_back(f);
      }
      for (int size : {16, 15}) {
        for (bool vector : {false, true}) {
          std::vector<float> single =
              fan_views_on_path(*proj, size, size, INTERP_LINEAR, views, angles, vector, false);
          std::vector<float> grouped =
              fan_views_on_path(*proj, size, size, INTERP_LINEAR, views, angles, vector, true);
          EXPECT_EQ(image_bits(grouped), image_bits(single))
              << geometry << " set " << set << " size " << size << " vector " << vector;
        }
      }
    }
  }
}

TEST(BackprojectFan, NearestTakesATieAsTheParallelMethodsDo) {
  // Four detectors, centre 1.5: a pixel on the central ray lies half-way
  // between detectors 1 and 2 and takes 1; a pixel one detector off the
  // centre lies half-way between 2 and 3 (or 0 and 1) and goes away from
  // the centre, to 3 (or 0). The trig method on a parallel scan takes the
  // same detectors. Three pixels at x = -0.25, 0 and 0.25 on y = 0, a view
  // at angle 0; the equilinear position 2 D x / (D - y) / detInc = x / 0.25
  // and the parallel one x / 0.25 are exact, the equiangular fan angle only
  // on the central ray.
  const std::vector<double> f = {10, 20, 30, 40};
  const double D = 2.0;
  struct Case {
    int geometry;
    double detInc;
    int pixels;  // how many of the three pixels, from the centre out, to check
  };
  const Case cases[] = {{GEOMETRY_PARALLEL, 0.25, 3},
                        {GEOMETRY_EQUILINEAR, 0.5, 3},
                        {GEOMETRY_EQUIANGULAR, 0.1, 1}};
  // Pixel column and the detector it takes, from the centre out.
  const int pixelDetector[3][2] = {{1, 1}, {2, 3}, {0, 0}};
  for (const Case &c : cases) {
    auto proj = fan_projections(c.geometry, 4, 1, c.detInc, 0.75, D);
    if (c.geometry == GEOMETRY_PARALLEL)
      proj->rotInc = kPi;
    ImageArrayFile im(3, 1);
    {
      Backprojector bp(*proj, im, "trig", "nearest", 1);
      ASSERT_FALSE(bp.failed) << bp.failText;
      bp.BackprojectView(f.data(), 0.0);
    }
    // The scale of one view and the weight: 1 / D^2 for equiangular on the
    // central ray, 1 for equilinear and parallel at y = 0.
    const double scale = c.geometry == GEOMETRY_PARALLEL ? kPi : 2 * kPi;
    const double weight = c.geometry == GEOMETRY_EQUIANGULAR ? 1 / (D * D) : 1.0;
    for (int k = 0; k < c.pixels; k++) {
      const int ix = pixelDetector[k][0];
      EXPECT_FLOAT_EQ(im.arrayData[ix][0], f[pixelDetector[k][1]] * weight * scale)
          << c.geometry << " pixel " << ix;
    }
  }
}

TEST(BackprojectFan, ScalarAndVectorLoopsGiveTheSameImage) {
  if (!BackprojectFan::vectorPathAvailable())
    GTEST_SKIP() << "no AVX2 on this processor";
  // 23 rows: five groups of four and a remainder of three. The focal
  // lengths put the source outside the image (no mask), so near that corner
  // pixels see the central ray at more than 45 degrees, and inside it.
  struct Case {
    int interp;
    int factor;
  };
  const Case cases[] = {{INTERP_LINEAR, 1},
                        {INTERP_NEAREST, 1},
                        {INTERP_FREQ_PREINTERPOLATION, 1},
                        {INTERP_LINEAR, 3},
                        {INTERP_NEAREST, 3}};
  for (int geometry : {GEOMETRY_EQUIANGULAR, GEOMETRY_EQUILINEAR}) {
    for (double D : {3.0, 1.6, 0.5}) {
      auto proj =
          fan_projections(geometry, 151, 8, geometry == GEOMETRY_EQUIANGULAR ? 0.01 : 0.04, 2.0, D);
      for (const Case &c : cases) {
        std::vector<double> f(151 * c.factor);
        for (size_t i = 0; i < f.size(); i++)
          f[i] = std::cos(0.21 * i) + 0.01 * i;
        for (double theta : {0.0, 0.4, 2.5}) {
          std::vector<float> scalar =
              fan_view_on_path(*proj, 9, 23, c.interp, c.factor, f, theta, false);
          std::vector<float> vector =
              fan_view_on_path(*proj, 9, 23, c.interp, c.factor, f, theta, true);
          EXPECT_EQ(scalar, vector) << geometry << " D=" << D << " interp " << c.interp
                                    << " factor " << c.factor << " theta " << theta;
        }
      }
    }
  }
}

TEST(BackprojectFan, FanAngleAndWeightAgreeWithTheLibraryOverTheWholeRange) {
  // Ratios b1 / b2 from 1e-100 to 1e100 of both signs (both sides of every
  // reduction boundary), and a fine sweep of the fan angles a scan meets.
  std::vector<double> b1, b2;
  for (int k = -1000; k <= 1000; k++) {
    double z = std::pow(10.0, k / 10.0);
    for (double s : {1.0, -1.0}) {
      b1.push_back(s * z);
      b2.push_back(1.0);
      b1.push_back(s);
      b2.push_back(z);
    }
  }
  for (int k = 0; k <= 20000; k++) {
    b1.push_back(-3 + 6.0 * k / 20000);
    b2.push_back(1.3);
  }
  for (double z : {0.0, -0.0, 0.41421356237309503, 0.41421356237309509, 1.0, 2.414213562373095}) {
    b1.push_back(z);
    b2.push_back(1.0);
  }
  const int n = static_cast<int>(b1.size());
  std::vector<double> gamma(n), weight(n), gammaScalar(n), weightScalar(n);
  fan_angles_and_weights(b1.data(), b2.data(), n, gamma.data(), weight.data(), true);
  fan_angles_and_weights(b1.data(), b2.data(), n, gammaScalar.data(), weightScalar.data(), false);
  double worst = 0;
  for (int i = 0; i < n; i++) {
    // The exact angle, for which std::atan of the rounded ratio is itself
    // off by up to 1.5e-16.
    long double exact =
        std::atan2(static_cast<long double>(b1[i]), static_cast<long double>(b2[i]));
    double error = std::fabs(static_cast<double>(gamma[i] - exact));
    worst = std::max(worst, error);
    EXPECT_LE(error, 3.5e-16) << b1[i] << " / " << b2[i];
    EXPECT_NEAR(gamma[i], std::atan(b1[i] / b2[i]), 5e-16) << b1[i] << " / " << b2[i];
    long double w =
        1.0L / (static_cast<long double>(b1[i]) * b1[i] + static_cast<long double>(b2[i]) * b2[i]);
    EXPECT_LE(std::fabs(static_cast<double>((weight[i] - w) / w)), 5e-16) << b1[i] << " " << b2[i];
    EXPECT_EQ(gamma[i], gammaScalar[i]) << i;
    EXPECT_EQ(weight[i], weightScalar[i]) << i;
  }
  // b1 = +0 and -0 have the angle 0 (the staged loops of pass one have
  // always given +0 for both); either zero gives the same entry and fraction.
  EXPECT_EQ(gamma[n - 6], 0.0);
  EXPECT_EQ(gamma[n - 5], 0.0);
  RecordProperty("max_abs_error", std::to_string(worst));
}

}  // namespace
