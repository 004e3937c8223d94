// Ray integration and view collection: raysums against closed-form chords
// of ellipses for every geometry, the unit pulse, view placement and traces.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/NullDevice.h"
#include "common/RayChord.h"
#include "common/TestUtil.h"
#include "datafiles/Projections.h"
#include "graphics/SGP.h"
#include "graphics/TransformationMatrix2D.h"
#include "phantom/Phantom.h"
#include "phantom/PhantomElement.h"
#include "scanner/Scanner.h"
#include "support/ErrorReport.h"
#include "support/NameTable.h"

namespace {

using testutil::TestEllipse;

const double kPi = 3.141592653589793;

struct Point {
  double x, y;
};

// Sub-ray j of detector i in view v, placed from the scanner's description
// with direct trigonometry (no incremental steps): returns the detector end
// and the source end.
void expected_ray(const Scanner& s, int n, int v, int i, int j, Point& det, Point& src) {
  const double theta = v * s.rotInc;
  const double c = std::cos(theta), sn = std::sin(theta);
  auto turn = [&](double u, double w) {
    return Point{s.xcent + u * c - w * sn, s.ycent + u * sn + w * c};
  };
  const double frac = i + (j + 0.5) / s.nSample;  // position in detector widths
  const double fl = s.focalLength;
  if (s.geometry == GEOMETRY_PARALLEL) {
    const double width = s.fieldOfView / n;
    det = turn(-s.fieldOfView / 2 + frac * width, -fl);
    src = turn(-s.fieldOfView / 2 + (i + 0.5) * width, fl);
    return;
  }
  // The fan: half angle alpha seen from the focal point, which covers the
  // square of half width r about the centre.
  const double r = s.fieldOfViewRatio * s.phmLen / 2;
  const double alpha = std::atan(r / (fl - r));
  src = turn(0, fl);
  if (s.geometry == GEOMETRY_EQUILINEAR) {
    // Flat detector at twice the focal length from the source.
    const double half = 2 * fl * std::tan(alpha);
    det = turn(-half + frac * (2 * half / n), -fl);
  } else {
    // Equal angles seen from the source; the ray ends on the circle of
    // radius fl about the centre, 2 fl cos(beta) away from the source.
    const double beta = -alpha + frac * (2 * alpha / n);
    const double len = 2 * fl * std::cos(beta);
    const Point dir = turn(std::sin(beta), -std::cos(beta));
    det = Point{src.x + len * (dir.x - s.xcent), src.y + len * (dir.y - s.ycent)};
  }
}

double expected_value(const Scanner& s, const std::vector<TestEllipse>& es, int n, int v, int i) {
  double sum = 0;
  for (int j = 0; j < s.nSample; j++) {
    Point det, src;
    expected_ray(s, n, v, i, j, det, src);
    sum += testutil::ellipses_raysum(es, det.x, det.y, src.x, src.y);
  }
  return sum / s.nSample;
}

struct ScanCase {
  const char* geometry;
  int nDet;
  int nRay;
};

class RaysumsMatchChords : public ::testing::TestWithParam<ScanCase> {};

void check_scan(const Phantom& phm, const std::vector<TestEllipse>& es, const ScanCase& c,
                int nView, double rotation, double focalRatio) {
  Scanner s(phm, c.geometry, c.nDet, nView, c.nRay, rotation, focalRatio, 1);
  ASSERT_FALSE(s.failed) << s.failText;
  Projections proj(s);
  s.scanAllViews(proj, phm, TRACE_NONE);
  double largest = 0;
  for (int v = 0; v < nView; v++) {
    const DetArray& arr = *proj.m_projData[v];
    for (int i = 0; i < c.nDet; i++) {
      const double want = expected_value(s, es, c.nDet, v, i);
      largest = std::max(largest, std::fabs(want));
      ASSERT_NEAR(arr.detValues[i], want, 2e-5 + 1e-6 * std::fabs(want))
          << c.geometry << " nDet " << c.nDet << " nRay " << c.nRay << " view " << v
          << " det " << i;
    }
  }
  EXPECT_GT(largest, 0.1);  // the scan saw the phantom
}

TEST_P(RaysumsMatchChords, SheppLogan) {
  Phantom phm;
  ASSERT_TRUE(phm.createFromStandard("shepp-logan"));
  check_scan(phm, testutil::shepp_logan_ellipses(), GetParam(), 9, kPi, 1.5);
}

// The scanner turns about the centre of the phantom's box, which here is far
// from the origin; the fan stays centred on it.
TEST_P(RaysumsMatchChords, PhantomAwayFromOrigin) {
  const std::vector<TestEllipse> es = {{5, 3, 0.8, 0.5, 30, 1}, {5.3, 2.8, 0.2, 0.3, 0, 0.5}};
  Phantom phm;
  for (const TestEllipse& e : es) phm.addElement("ellipse", e.cx, e.cy, e.sx, e.sy, e.rotDegrees, e.atten);
  check_scan(phm, es, GetParam(), 7, 2 * kPi, 2);
}

// The source circle runs between the head's outer ellipse and its box's
// corners: every ray starts and ends outside the head, and the raysums are
// whole.
TEST_P(RaysumsMatchChords, SheppLoganWithTheSourceInsideTheBoxCircle) {
  Phantom phm;
  ASSERT_TRUE(phm.createFromStandard("shepp-logan"));
  check_scan(phm, testutil::shepp_logan_ellipses(), GetParam(), 9, 2 * kPi, 0.8);
}

// Beyond a focal-length ratio of 100 the rays are cast from their point
// nearest the centre; they must be the same rays, also about a centre away
// from the origin.
TEST_P(RaysumsMatchChords, LongFocalLengths) {
  Phantom phm;
  ASSERT_TRUE(phm.createFromStandard("shepp-logan"));
  check_scan(phm, testutil::shepp_logan_ellipses(), GetParam(), 9, 2 * kPi, 1000);
  const std::vector<TestEllipse> es = {{5, 3, 0.8, 0.5, 30, 1}, {5.3, 2.8, 0.2, 0.3, 0, 0.5}};
  Phantom away;
  for (const TestEllipse& e : es) away.addElement("ellipse", e.cx, e.cy, e.sx, e.sy, e.rotDegrees, e.atten);
  check_scan(away, es, GetParam(), 7, 2 * kPi, 250);
}

// The rays are set up one way up to the focal-length ratio 100 and the other
// beyond it: the same rays either way. Next to 100 the raysums keep to 1e-6
// of the largest, and a little beyond it they keep to the closed-form chords.
TEST_P(RaysumsMatchChords, ContinuousAcrossTheNearPointRatio) {
  Phantom phm;
  ASSERT_TRUE(phm.createFromStandard("shepp-logan"));
  const ScanCase& c = GetParam();
  const int nView = 9;
  std::vector<std::vector<float>> scans;
  for (double ratio : {Scanner::kNearPointFocalLengthRatio,
                       std::nextafter(Scanner::kNearPointFocalLengthRatio, 200.0)}) {
    Scanner s(phm, c.geometry, c.nDet, nView, c.nRay, 2 * kPi, ratio, 1);
    ASSERT_FALSE(s.failed) << s.failText;
    EXPECT_EQ(s.castsRaysFromNearestPoint(), !scans.empty());
    Projections proj(s);
    s.scanAllViews(proj, phm, TRACE_NONE);
    scans.emplace_back();
    for (int v = 0; v < nView; v++)
      for (int i = 0; i < c.nDet; i++) scans.back().push_back(proj.m_projData[v]->detValues[i]);
  }
  double largest = 0;
  for (float x : scans[0]) largest = std::max(largest, std::fabs(double(x)));
  EXPECT_GT(largest, 0.1);
  for (size_t k = 0; k < scans[0].size(); k++)
    ASSERT_NEAR(scans[1][k], scans[0][k], 1e-6 * largest)
        << c.geometry << " view " << k / c.nDet << " det " << k % c.nDet;
  check_scan(phm, testutil::shepp_logan_ellipses(), c, nView, 2 * kPi, 100.0001);
}

INSTANTIATE_TEST_SUITE_P(Geometries, RaysumsMatchChords,
                         ::testing::Values(ScanCase{"parallel", 31, 1}, ScanCase{"parallel", 32, 3},
                                           ScanCase{"equilinear", 31, 3},
                                           ScanCase{"equilinear", 32, 1},
                                           ScanCase{"equiangular", 31, 1},
                                           ScanCase{"equiangular", 32, 3}),
                         [](const ::testing::TestParamInfo<ScanCase>& info) {
                           return std::string(info.param.geometry) + "_" +
                                  std::to_string(info.param.nDet) + "det_" +
                                  std::to_string(info.param.nRay) + "ray";
                         });

struct RayEndCase {
  const char* geometry;
  double focalRatio;
  double fovRatio;
  int nDet;
  int nView;
  int nRay;
  double rotation;  // multiple of pi
  double satelliteAtten;
};

// A small element beside the head, of any type, turned and of either sign.
struct Satellite {
  const char* type;
  double cx, cy, sx, sy, rotDegrees, attenSign;
};

// Whether a point lies inside the satellite, tested by hand in its own frame
// (turned back, not scaled): the rectangle within its half sizes; the sector
// below the lines from its apex (0, sy) to the chord's ends (-sx, 0) and
// (sx, 0), the segment below its chord, both inside the circle about the apex
// through those ends. closest takes how near the point comes to an edge.
bool inside_satellite(const Satellite& e, const Point& p, double& closest) {
  const double th = e.rotDegrees * kPi / 180;
  const double u = (p.x - e.cx) * std::cos(th) + (p.y - e.cy) * std::sin(th);
  const double w = -(p.x - e.cx) * std::sin(th) + (p.y - e.cy) * std::cos(th);
  std::vector<double> margins;  // each at most 0 inside, scaled to the element's size
  const std::string type = e.type;
  if (type == "ellipse") {
    margins.push_back(u * u / (e.sx * e.sx) + w * w / (e.sy * e.sy) - 1);
  } else if (type == "rectangle") {
    margins.push_back(std::fabs(u) / e.sx - 1);
    margins.push_back(std::fabs(w) / e.sy - 1);
  } else {
    margins.push_back((u * u + (w - e.sy) * (w - e.sy)) / (e.sx * e.sx + e.sy * e.sy) - 1);
    if (type == "sector")
      margins.push_back(w / e.sy + std::fabs(u) / e.sx - 1);
    else
      margins.push_back(w / e.sy);
  }
  bool inside = true;
  for (double m : margins) {
    inside = inside && m <= 0;
    closest = std::min(closest, std::fabs(m));
  }
  return inside;
}

// A scan is refused exactly when some ray starts or ends inside an element of
// non-zero attenuation, whatever its type, turn or sign. The truth comes from
// every ray end placed by direct trigonometry and tested against the shapes by
// hand. The phantom: the Shepp-Logan head, a small satellite off to the side,
// and a large ellipse of attenuation 0 that sets the box.
TEST(RayEnds, RefusedExactlyWhenARayEndsInsideAnAttenuatingElement) {
  std::vector<TestEllipse> es = testutil::shepp_logan_ellipses();
  es.push_back({0, 0, 2, 2, 0, 0});
  const Satellite satellites[] = {
      {"ellipse", 1.5, 0.8, 0.1, 0.1, 0, 1},       {"ellipse", 1.5, 0.8, 0.1, 0.1, 0, -1},
      {"rectangle", 1.5, 0.8, 0.12, 0.07, 25, 1},  {"rectangle", 1.5, 0.8, 0.12, 0.07, 25, -0.5},
      {"sector", 1.5, 0.8, 0.12, 0.12, 30, 1},     {"sector", 1.5, 0.8, 0.15, 0.1, 200, -1},
      {"segment", 1.5, 0.8, 0.15, 0.1, 200, 1},    {"segment", 1.5, 0.8, 0.15, 0.05, -70, -2},
  };
  // Enough views and detectors to meet the satellite, or the head; and
  // sparse views and detectors that pass the satellite by although the
  // source circle or a detector line runs through it.
  const RayEndCase cases[] = {
      {"parallel", 0.5, 1, 32, 36, 1, 1, 1},      {"parallel", 0.5, 1, 32, 36, 1, 1, 0},
      {"parallel", 0.7, 1, 32, 36, 1, 1, 1},      {"parallel", 0.3, 1, 32, 36, 1, 1, 0},
      {"parallel", 0.5, 0.2, 8, 3, 1, 1, 1},      {"parallel", 0.5, 1, 3, 4, 1, 1, 1},
      {"parallel", 0.5, 1, 2, 5, 1, 2, 1},        {"equiangular", 0.6, 0.5, 64, 36, 1, 2, 1},
      {"equiangular", 0.6, 0.5, 64, 36, 1, 2, 0}, {"equiangular", 0.6, 0.5, 64, 1, 1, 2, 1},
      {"equiangular", 0.6, 0.5, 5, 7, 3, 2, 1},   {"equiangular", 0.62, 0.5, 3, 6, 1, 2, 1},
      {"equiangular", 0.6, 0.5, 3, 4, 1, 2, 1},   {"equiangular", 0.6, 0.5, 2, 5, 1, 2, 1},
      {"equilinear", 0.6, 0.5, 64, 36, 2, 2, 1},  {"equilinear", 0.6, 0.5, 64, 1, 1, 2, 1},
      {"equilinear", 0.6, 0.5, 64, 36, 2, 2, 0},  {"equilinear", 0.62, 0.5, 4, 6, 1, 2, 1},
      {"equilinear", 0.6, 0.5, 2, 4, 1, 2, 1},    {"equilinear", 0.6, 0.5, 3, 5, 1, 2, 1},
  };
  for (const Satellite& sat : satellites) {
    int refused = 0, accepted = 0;
    for (const RayEndCase& c : cases) {
      Satellite e = sat;
      e.attenSign *= c.satelliteAtten;
      Phantom phm;
      for (size_t k = 0; k + 1 < es.size(); k++)
        phm.addElement("ellipse", es[k].cx, es[k].cy, es[k].sx, es[k].sy, es[k].rotDegrees, es[k].atten);
      phm.addElement(e.type, e.cx, e.cy, e.sx, e.sy, e.rotDegrees, e.attenSign);
      phm.addElement("ellipse", es.back().cx, es.back().cy, es.back().sx, es.back().sy, 0, 0);
      Scanner s(phm, c.geometry, c.nDet, c.nView, c.nRay, c.rotation * kPi, c.focalRatio, c.fovRatio);
      const std::string shown = std::string(e.type) + " atten " + std::to_string(e.attenSign) + " " +
                                c.geometry + " focal " + std::to_string(c.focalRatio) + " views " +
                                std::to_string(c.nView);
      // A scanner refused for its ray ends still holds its whole geometry.
      bool inside = false;
      double closest = 1e30;  // how near a ray end comes to an element's edge
      auto test_point = [&](const Point& p) {
        for (const TestEllipse& h : es) {
          if (h.atten == 0)
            continue;
          const double th = h.rotDegrees * kPi / 180;
          const double u = (p.x - h.cx) * std::cos(th) + (p.y - h.cy) * std::sin(th);
          const double w = -(p.x - h.cx) * std::sin(th) + (p.y - h.cy) * std::cos(th);
          const double q = u * u / (h.sx * h.sx) + w * w / (h.sy * h.sy);
          inside = inside || q <= 1;
          closest = std::min(closest, std::fabs(q - 1));
        }
        if (e.attenSign != 0)
          inside = inside_satellite(e, p, closest) || inside;
      };
      for (int v = 0; v < c.nView; v++) {
        for (int i = 0; i < c.nDet; i++) {
          for (int j = 0; j < s.nSample; j++) {
            Point det, src;
            expected_ray(s, c.nDet, v, i, j, det, src);
            test_point(det);
            test_point(src);
          }
        }
      }
      ASSERT_GT(closest, 1e-6) << shown << ": a ray end too close to an edge to judge";
      EXPECT_EQ(s.failed, inside) << shown << ": " << s.failText;
      if (inside) {
        EXPECT_EQ(s.failText, "Focal Point inside of phantom") << shown;
        refused++;
      } else {
        accepted++;
      }
    }
    EXPECT_GE(refused, 3) << sat.type << " " << sat.attenSign;
    EXPECT_GE(accepted, 3) << sat.type << " " << sat.attenSign;
  }
}

// The unit pulse casts no rays, so no ray can start inside it.
TEST(RayEnds, UnitPulseIsNeverCutShort) {
  Phantom phm;
  ASSERT_TRUE(phm.createFromStandard("unitpulse"));
  Scanner s(phm, "parallel", 5, 4, 1, kPi, 0.5, 1);
  EXPECT_FALSE(s.failed) << s.failText;
}

// A centred disc seen along the central rays: with an odd count the middle
// detector carries the full diameter; with an even count the two middle
// detectors are equal, so the scan is centred.
TEST(ScanCentring, DiscProfileIsSymmetric) {
  for (const char* geometry : {"parallel", "equilinear", "equiangular"}) {
    for (int n : {15, 16}) {
      Phantom phm;
      phm.addElement("ellipse", 0, 0, 1, 1, 0, 1);
      Scanner s(phm, geometry, n, 4, 1, kPi, 2, 1);
      ASSERT_FALSE(s.failed) << s.failText;
      Projections proj(s);
      s.scanAllViews(proj, phm, TRACE_NONE);
      for (int v = 0; v < 4; v++) {
        const float* f = proj.m_projData[v]->detValues;
        for (int i = 0; i < n / 2; i++)
          EXPECT_NEAR(f[i], f[n - 1 - i], 1e-5) << geometry << " " << n << " view " << v;
        if (n % 2 == 1) {
          EXPECT_NEAR(f[n / 2], 2.0, 1e-5);
        }
      }
    }
  }
}

TEST(UnitPulse, OneAtTheCentreDetectorForEveryCount) {
  Phantom phm;
  ASSERT_TRUE(phm.createFromStandard("unitpulse"));
  struct {
    int n;
    int one;
  } cases[] = {{1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {255, 127}, {256, 128}};
  for (const auto& c : cases) {
    Scanner s(phm, "parallel", c.n, 3, 2, kPi, 1, 1);
    ASSERT_FALSE(s.failed) << s.failText;
    Projections proj(s);
    s.scanAllViews(proj, phm, TRACE_NONE);
    for (int v = 0; v < 3; v++) {
      for (int i = 0; i < c.n; i++)
        EXPECT_EQ(proj.m_projData[v]->detValues[i], i == c.one ? 1.0f : 0.0f)
            << "n " << c.n << " view " << v << " det " << i;
      EXPECT_DOUBLE_EQ(proj.m_projData[v]->viewAngle, v * s.rotInc);
    }
  }
}

TEST(RayIntegral, EmptyPhantomGivesZero) {
  Phantom phm;
  phm.addElement("ellipse", 0, 0, 1, 1, 0, 1);
  Scanner s(phm, "parallel", 3, 1, 1, kPi, 1, 1);
  ASSERT_FALSE(s.failed);
  Phantom empty;
  EXPECT_EQ(s.rayIntegral(empty, -5, 0, 5, 0), 0.0);
  EXPECT_NEAR(s.rayIntegral(phm, -5, 0, 5, 0), 2.0, 1e-12);
  EXPECT_NEAR(s.rayIntegral(phm, -5, 0.6, 5, 0.6), 1.6, 1e-12);
  // A ray that passes the element's box corner without touching it.
  EXPECT_EQ(s.rayIntegral(phm, -5, 1.6, 1.6, -5), 0.0);
}

TEST(RayIntegral, SumsElementsWithTheirAttenuation) {
  Phantom phm;
  phm.addElement("rectangle", 0, 0, 1, 0.5, 0, 2);
  phm.addElement("ellipse", 0.5, 0, 0.25, 0.25, 0, -1);
  Scanner s(phm, "parallel", 3, 1, 1, kPi, 1, 1);
  ASSERT_FALSE(s.failed);
  // Through the rectangle (length 2) and the ellipse (length 0.5).
  EXPECT_NEAR(s.rayIntegral(phm, -3, 0, 3, 0), 2 * 2 - 0.5, 1e-12);
  EXPECT_NEAR(s.rayElementIntegral(*phm.elements[1], -3, 0.25, 3, 0.25), 2 * 2, 1e-12);
}

// Rays across narrow and flat sectors and segments, in several directions
// and at offsets over the whole width of the shape, against the closed-form
// chord: no part of the shape is lost to its box.
TEST(RayIntegral, NarrowArcShapesMatchClosedFormChords) {
  for (const testutil::TestArcShape& c : testutil::narrow_arc_shape_cases()) {
    Phantom phm;
    phm.addElement(c.sector ? "sector" : "segment", c.cx, c.cy, c.sx, c.sy, c.rotDegrees, 2);
    Scanner s(phm, "parallel", 3, 1, 1, kPi, 1, 1);
    ASSERT_FALSE(s.failed) << s.failText;
    const std::vector<std::pair<double, double>> boundary = testutil::arc_shape_boundary(c, 2000);
    const std::string shown = std::string(c.sector ? "sector " : "segment ") +
                              std::to_string(c.sx) + " " + std::to_string(c.sy) + " rot " +
                              std::to_string(c.rotDegrees);
    int hits = 0;
    for (double dirDegrees : {0., 90., 33., 161., c.rotDegrees + 90}) {
      const double ux = std::cos(dirDegrees * kPi / 180), uy = std::sin(dirDegrees * kPi / 180);
      // The shape's extent across the rays, from its own boundary.
      double lo = 1e30, hi = -1e30, far = 0;
      for (const auto& p : boundary) {
        const double across = -uy * p.first + ux * p.second;
        lo = std::min(lo, across);
        hi = std::max(hi, across);
        far = std::max(far, std::fabs(ux * p.first + uy * p.second));
      }
      const double len = 2 * far + 1;
      for (int k = 1; k < 40; k++) {
        const double off = lo + (hi - lo) * k / 40;
        const double x1 = -uy * off - len * ux, y1 = ux * off - len * uy;
        const double x2 = -uy * off + len * ux, y2 = ux * off + len * uy;
        const double want = 2 * testutil::arc_shape_chord(c, x1, y1, x2, y2);
        if (want > 0)
          hits++;
        ASSERT_NEAR(s.rayIntegral(phm, x1, y1, x2, y2), want, 1e-9 * (1 + c.sx + c.sy))
            << shown << " direction " << dirDegrees << " offset " << off;
      }
    }
    EXPECT_GT(hits, 150) << shown;
  }
}

// A parallel scan of a narrow sector or a flat segment: every detector holds
// the closed-form chord of its ray, and every view integrates (raysums times
// detector width) to the shape's area. The large ellipse of attenuation 0
// sets the field. No view looks along a segment's chord, where the detectors
// would sample its thin profile too coarsely for the area.
TEST(ScanViews, NarrowArcShapesIntegrateToTheirArea) {
  const testutil::TestArcShape cases[] = {
      {true, 0, 0, 0.004, 1, 0}, {true, 0.2, 0.1, 0.004, 1, 70}, {false, 0, 0, 1, 100, 20},
      {false, 0.1, 0, 1, 250, 110.5}};
  for (const testutil::TestArcShape& c : cases) {
    Phantom phm;
    phm.addElement(c.sector ? "sector" : "segment", c.cx, c.cy, c.sx, c.sy, c.rotDegrees, 1);
    phm.addElement("ellipse", 0, 0, 1.2, 1.2, 0, 0);
    const int nDet = 8001;
    Scanner s(phm, "parallel", nDet, 4, 1, kPi, 1, 1);
    ASSERT_FALSE(s.failed) << s.failText;
    Projections proj(s);
    s.scanAllViews(proj, phm, TRACE_NONE);
    const double area = testutil::arc_shape_area(c);
    for (int v = 0; v < 4; v++) {
      double sum = 0;
      for (int i = 0; i < nDet; i++) {
        const float value = proj.m_projData[v]->detValues[i];
        Point det, src;
        expected_ray(s, nDet, v, i, 0, det, src);
        ASSERT_NEAR(value, testutil::arc_shape_chord(c, det.x, det.y, src.x, src.y), 1e-6)
            << (c.sector ? "sector " : "segment ") << c.sx << " " << c.sy << " view " << v
            << " det " << i;
        sum += value;
      }
      EXPECT_NEAR(sum * s.fieldOfView / nDet, area, 0.01 * area)
          << (c.sector ? "sector " : "segment ") << c.sx << " " << c.sy << " view " << v;
    }
  }
}

// One phantom of every element kind, turned, in units of length from 1e-10
// to 1e12 of the first; among them the segment that a scan of 1e10 units
// lost to the circle clip's internal error and the sector whose misses a scan
// of 1e-9 units counted as hits. Every geometry, near and far focal points,
// one and two rays per detector: the raysums are those of the unit scan
// times the unit, to 1e-6 of the largest, and nothing is reported.
TEST(ScanViews, RaysumsDoNotDependOnTheUnitOfLength) {
  struct Element {
    const char* type;
    double cx, cy, sx, sy, rotDegrees, atten;
  };
  const Element elements[] = {
      {"rectangle", 0, 0, 1, 1, 0, 0},         {"segment", -0.45, -0.1, 0.12, 0.05, 70, 0.9},
      {"sector", 0.35, 0.35, 0.1, 0.2, -40, 0.8}, {"ellipse", 0.1, 0.5, 0.3, 0.15, 20, 0.5},
      {"triangle", -0.5, 0.4, 0.2, 0.3, -15, 0.7}, {"rectangle", 0.5, -0.5, 0.1, 0.3, 30, 0.4},
      {"sector", -0.3, -0.6, 0.004, 0.3, 10, 1.0}, {"segment", 0.6, 0.1, 0.1, 2.0, 100, 0.6},
  };
  struct Case {
    const char* geometry;
    double focalRatio;
    int nRay;
  };
  const Case cases[] = {
      {"parallel", 1, 1},      {"parallel", 1000, 2},    {"equilinear", 1.5, 1},
      {"equilinear", 1000, 2}, {"equiangular", 1.5, 2}, {"equiangular", 1000, 1},
  };
  const int nDet = 41, nView = 12;
  auto scan = [&](const Case& c, double unit, std::vector<float>& values) {
    Phantom phm;
    for (const Element& e : elements)
      phm.addElement(e.type, e.cx * unit, e.cy * unit, e.sx * unit, e.sy * unit, e.rotDegrees,
                     e.atten);
    Scanner s(phm, c.geometry, nDet, nView, c.nRay, kPi, c.focalRatio, 1);
    ASSERT_FALSE(s.failed) << s.failText;
    Projections proj(s);
    s.scanAllViews(proj, phm, TRACE_NONE);
    values.clear();
    for (int v = 0; v < nView; v++)
      for (int i = 0; i < nDet; i++) values.push_back(proj.m_projData[v]->detValues[i]);
  };
  for (const Case& c : cases) {
    std::vector<float> unitValues;
    scan(c, 1, unitValues);
    double largest = 0;
    for (float x : unitValues) largest = std::max(largest, std::fabs(double(x)));
    ASSERT_GT(largest, 0.1) << c.geometry;
    for (double unit : {1e-10, 1e-9, 1e-7, 1e-4, 1e4, 1e9, 1e10, 1e12}) {
      error_report_reset();
      testutil::CaptureStdout capture;
      std::vector<float> values;
      scan(c, unit, values);
      EXPECT_EQ(capture.finish(), "") << c.geometry << " unit " << unit;
      EXPECT_EQ(error_report_count(), 0);
      for (size_t k = 0; k < values.size(); k++)
        ASSERT_NEAR(values[k] / unit, unitValues[k], 1e-6 * largest)
            << c.geometry << " focal ratio " << c.focalRatio << " rays " << c.nRay << " unit "
            << unit << " view " << k / nDet << " det " << k % nDet;
    }
  }
}

// Up to the largest phantom a scan accepts the rays keep their lengths: a
// phantom of every kind just inside it, with attenuations divided by the
// unit, gives the raysums of the unit phantom, near the focal-length ratio
// where the rays are set up the other way too (a fan of phantoms 1e152
// across at a ratio of 100 lost every ray).
TEST(ScanViews, APhantomAtTheLargestSizeScansAsAtUnitSize) {
  const struct {
    const char* type;
    double cx, cy, sx, sy, rotDegrees, atten;
  } elements[] = {
      {"rectangle", 0, 0, 1, 1, 0, 0},           {"segment", -0.45, -0.1, 0.12, 0.05, 70, 0.9},
      {"sector", 0.35, 0.35, 0.1, 0.2, -40, 0.8}, {"ellipse", 0.1, 0.5, 0.3, 0.15, 20, 0.5},
      {"triangle", -0.5, 0.4, 0.2, 0.3, -15, 0.7},
  };
  const struct {
    const char* geometry;
    double focalRatio, fovRatio;
  } cases[] = {
      {"parallel", 1, 1},         {"equilinear", 2, 1},          {"equiangular", 100, 0.001},
      {"equilinear", 100, 0.001}, {"equiangular", 1e100, 1},
  };
  const int nDet = 41, nView = 12;
  for (const auto& c : cases) {
    std::vector<float> values[2];
    const double units[2] = {1, Scanner::kMaxPhantomLength / 2.5};
    for (int u = 0; u < 2; u++) {
      const double unit = units[u];
      Phantom phm;
      for (const auto& e : elements)
        phm.addElement(e.type, e.cx * unit, e.cy * unit, e.sx * unit, e.sy * unit, e.rotDegrees,
                       e.atten / unit);
      Scanner s(phm, c.geometry, nDet, nView, 1, kPi, c.focalRatio, c.fovRatio);
      ASSERT_FALSE(s.failed) << c.geometry << " " << s.failText;
      Projections proj(s);
      s.scanAllViews(proj, phm, TRACE_NONE);
      for (int v = 0; v < nView; v++)
        for (int i = 0; i < nDet; i++) values[u].push_back(proj.m_projData[v]->detValues[i]);
    }
    double largest = 0;
    for (float x : values[0]) largest = std::max(largest, std::fabs(double(x)));
    ASSERT_GT(largest, 0.1) << c.geometry;
    for (size_t k = 0; k < values[0].size(); k++)
      ASSERT_NEAR(values[1][k], values[0][k], 1e-6 * largest)
          << c.geometry << " focal ratio " << c.focalRatio << " view " << k / nDet << " det "
          << k % nDet;
  }
}

// The element's clip without its box test: into the element's frame, clipped
// to the unit shape, and back.
bool frame_clip(const PhantomElement& e, double& x1, double& y1, double& x2, double& y2) {
  matrix2d_transform_point(e.phantomToObject, x1, y1);
  matrix2d_transform_point(e.phantomToObject, x2, y2);
  if (!e.pelem_clip_line(x1, y1, x2, y2))
    return false;
  matrix2d_transform_point(e.objectToPhantom, x1, y1);
  matrix2d_transform_point(e.objectToPhantom, x2, y2);
  return true;
}

// The integration's own box tests only spare work: for every kind of element
// and rays that cross, graze or pass the box, the result is exactly the
// element's clip times its attenuation.
TEST(RayIntegral, AgreesExactlyWithTheElementClip) {
  Phantom phm;
  phm.addElement("rectangle", 0.3, -0.2, 0.8, 0.4, 25, 1.5);
  phm.addElement("triangle", -0.4, 0.5, 0.6, 0.7, -40, 0.7);
  phm.addElement("ellipse", 0.1, 0.1, 0.9, 0.3, 63, -0.4);
  phm.addElement("sector", 0.5, 0.4, 0.5, 0.9, 110, 0.2);
  phm.addElement("segment", -0.2, -0.6, 0.7, 0.25, 200, 2.5);
  Scanner s(phm, "parallel", 3, 1, 1, kPi, 1, 1);
  ASSERT_FALSE(s.failed) << s.failText;
  unsigned seed = 12345;
  auto uniform = [&seed](double lo, double hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + (hi - lo) * ((seed >> 8) & 0xFFFFFF) / 16777216.0;
  };
  int hits = 0, rays = 0;
  for (const auto& elem : phm.elements) {
    const double* box = elem->clipBox;
    for (int k = 0; k < 4000; k++) {
      // Through a random point of a region slightly larger than the box, in a
      // random direction; every fourth ray aims at a box corner.
      double px = uniform(box[0] - 0.1, box[2] + 0.1);
      double py = uniform(box[1] - 0.1, box[3] + 0.1);
      if (k % 4 == 0) {
        px = box[(k / 4) % 2 == 0 ? 0 : 2];
        py = box[(k / 8) % 2 == 0 ? 1 : 3];
      }
      const double th = uniform(0, 2 * kPi);
      const double len = uniform(0.05, 6);
      const double x1 = px - len * std::cos(th), y1 = py - len * std::sin(th);
      const double x2 = px + len * std::cos(th), y2 = py + len * std::sin(th);
      double cx1 = x1, cy1 = y1, cx2 = x2, cy2 = y2;
      double want = 0.0;
      // Through a corner the box clip may stall on rounding and answer
      // nothing; there the truth is the shape's own clip.
      const bool inside = k % 4 == 0 ? frame_clip(*elem, cx1, cy1, cx2, cy2)
                                     : elem->clipRayWorld(cx1, cy1, cx2, cy2);
      if (inside) {
        want = std::sqrt((cx2 - cx1) * (cx2 - cx1) + (cy2 - cy1) * (cy2 - cy1)) * elem->atten;
        hits++;
      }
      rays++;
      ASSERT_EQ(s.rayElementIntegral(*elem, x1, y1, x2, y2), want)
          << "type " << elem->type << " ray " << x1 << "," << y1 << " " << x2 << "," << y2;
    }
  }
  EXPECT_GT(hits, rays / 4);
  EXPECT_LT(hits, rays);
}

TEST(ScanViews, StoresPartialRangesByViewNumberOrFromZero) {
  Phantom phm;
  ASSERT_TRUE(phm.createFromStandard("shepp-logan"));
  Scanner s(phm, "parallel", 21, 6, 1, 1.5 * kPi, 1, 1);
  ASSERT_FALSE(s.failed);
  ASSERT_DOUBLE_EQ(s.rotInc, kPi / 4);

  Projections full(s);
  s.scanAllViews(full, phm, TRACE_NONE);

  Projections part(s);
  for (int v = 0; v < 6; v++) part.m_projData[v]->viewAngle = -1;
  s.scanViews(part, phm, 2, 4, true, TRACE_NONE);
  double angle = part.rotInc * 2;
  for (int v = 2; v < 6; v++) {
    EXPECT_EQ(part.m_projData[v]->viewAngle, angle) << v;
    for (int i = 0; i < 21; i++)
      EXPECT_NEAR(part.m_projData[v]->detValues[i], full.m_projData[v]->detValues[i], 1e-6);
    angle += part.rotInc;
  }
  EXPECT_EQ(part.m_projData[0]->viewAngle, -1);
  EXPECT_EQ(part.m_projData[1]->viewAngle, -1);
  EXPECT_NEAR(part.m_projData[2]->viewAngle, kPi / 2, 1e-15);
  EXPECT_NEAR(part.m_projData[5]->viewAngle, 5 * kPi / 4, 1e-15);

  Projections packed(s);
  s.scanViews(packed, phm, 2, 4, false, TRACE_NONE);
  for (int e = 0; e < 4; e++) {
    EXPECT_EQ(packed.m_projData[e]->viewAngle, part.m_projData[e + 2]->viewAngle);
    for (int i = 0; i < 21; i++)
      EXPECT_EQ(packed.m_projData[e]->detValues[i], part.m_projData[e + 2]->detValues[i]);
  }
}

TEST(ScanViews, ConsoleTraceNumbersTheViews) {
  Phantom phm;
  phm.addElement("ellipse", 0, 0, 1, 1, 0, 1);
  Scanner s(phm, "parallel", 3, 4, 1, kPi, 1, 1);
  Projections proj(s);

  testutil::CaptureStdout console;
  s.scanViews(proj, phm, 1, 3, true, TRACE_CONSOLE);
  EXPECT_EQ(console.finish(), "Current View: 1\nCurrent View: 2\nCurrent View: 3\n");

  testutil::CaptureStdout phantomLevel;
  s.scanViews(proj, phm, 2, 1, true, TRACE_PHANTOM);
  EXPECT_EQ(phantomLevel.finish(), "Current View:2 (50%)\n");

  testutil::CaptureStdout none;
  s.scanAllViews(proj, phm, TRACE_NONE);
  EXPECT_EQ(none.finish(), "");
}

// Each missed element sounds one tone (the terminal bell), a hit none.
TEST(ScanViews, ClippingTraceSoundsOncePerMissedElement) {
  Phantom phm;
  phm.addElement("ellipse", 0, 0, 0.5, 0.5, 0, 1);
  phm.addElement("ellipse", 3, 0, 0.5, 0.5, 0, 1);
  Scanner s(phm, "parallel", 2, 1, 1, kPi, 1, 1);
  ASSERT_FALSE(s.failed);
  Projections proj(s);
  testutil::CaptureStdout out;
  s.scanAllViews(proj, phm, TRACE_CLIPPING);
  const std::string text = out.finish();
  // Two rays, each through one disc and past the other.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\a'), 2);
  EXPECT_GT(proj.m_projData[0]->detValues[0], 0.5f);
  EXPECT_GT(proj.m_projData[0]->detValues[1], 0.5f);
}

// With a graphics context the trace goes to the plot panel, not to the
// console, and the panel is laid out about the centre.
TEST(ScanViews, PlotTraceSetsThePanel) {
  Phantom phm;
  phm.addElement("ellipse", 2, 1, 1, 1, 0, 1);
  Scanner s(phm, "equiangular", 5, 2, 1, kPi, 1, 1);
  ASSERT_FALSE(s.failed);
  Projections proj(s);
  SGP sgp(400, 400);
  testutil::CaptureStdout out;
  s.scanAllViews(proj, phm, TRACE_PROJECTIONS, &sgp);
  EXPECT_EQ(out.finish(), "");
  EXPECT_EQ(s.plotDevice, &sgp);
  const double half = std::max(s.detLen, 2 * s.focalLength) * 1.4142135623730951 * 0.5;
  EXPECT_DOUBLE_EQ(s.plotXMin, s.xcent - half);
  EXPECT_DOUBLE_EQ(s.plotXMax, s.xcent + half);
  EXPECT_DOUBLE_EQ(s.plotYMin, s.ycent - half);
  EXPECT_DOUBLE_EQ(s.plotYMax, s.ycent + half);
  EXPECT_GT(s.textLineHeight, 0);
  // The values are those of a scan without plotting.
  Projections plain(s);
  s.plotDevice = nullptr;
  s.scanAllViews(plain, phm, TRACE_NONE);
  for (int v = 0; v < 2; v++)
    for (int i = 0; i < 5; i++)
      EXPECT_EQ(proj.m_projData[v]->detValues[i], plain.m_projData[v]->detValues[i]);
}

// Counts the lines a graphics context sends to its device and keeps its
// texts.
class CountingDevice : public NullDevice {
 public:
  CountingDevice() : NullDevice(500, 500) {}
  void drawRotatedText(const std::string& text, int, int, double) override {
    texts.push_back(text);
  }

  std::vector<std::string> texts;
};

// At the phantom level each view draws the panel's rows; the projections
// level adds one line per ray.
TEST(ScanViews, PlotTraceDrawsThePanelRowsAndEveryRay) {
  Phantom phm;
  ASSERT_TRUE(phm.createFromStandard("shepp-logan"));
  Scanner s(phm, "parallel", 5, 2, 3, kPi, 1, 1);
  ASSERT_FALSE(s.failed);
  Projections proj(s);

  CountingDevice panelOnly;
  SGP panelContext(panelOnly);
  s.scanAllViews(proj, phm, TRACE_PHANTOM, &panelContext);
  const std::vector<std::string> rows = {
      "Phantom:",        "shepp-logan", "Geometry:",      "parallel", "Focal Length Ratio:",
      "1.00",            "Field Of View Ratio:", "1.00", "Num Detectors:", "5",
      "Num Views:",      "2",           "Samples / Ray:", "3",        "Current View:",
      "1 (50%)"};
  ASSERT_EQ(panelOnly.texts.size(), 2 * rows.size());
  std::vector<std::string> lastView(panelOnly.texts.begin() + rows.size(), panelOnly.texts.end());
  EXPECT_EQ(lastView, rows);

  CountingDevice withRays;
  SGP rayContext(withRays);
  s.plotDevice = nullptr;
  s.scanAllViews(proj, phm, TRACE_PROJECTIONS, &rayContext);
  EXPECT_EQ(withRays.lines - panelOnly.lines, 2 * 5 * 3);
}

}  // namespace
