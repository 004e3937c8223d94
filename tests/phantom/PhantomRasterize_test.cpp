/*
 * Checks rasterised phantoms and filter-response images pixel by pixel against values computed
 * here. expected_raster samples a list of Shape records with its own geometry, taking just the
 * limits from the phantom, and compare_raster then demands exact float equality except where a
 * sample sits too near an edge. Because of that equality, the element order, the narrowing to
 * float after each addition and the way sample positions are formed all matter. Later tests cover
 * degenerate sizes, empty phantoms, column ranges and high sample counts. The last group compares
 * filter images with direct calls to the response functions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "datafiles/ImageArrayFile.h"
#include "phantom/Phantom.h"
#include "recon/SignalFilter.h"

namespace {

// One element as the tests add it, with a shape test of their own.
struct Shape {
  const char* type;
  double cx, cy, sx, sy, rotDegrees, atten;
};

// Signed margin of (x, y) inside the shape, computed here from the shape's
// own geometry in its local frame: >= 0 inside, < 0 outside. Only its sign
// and its distance from 0 matter.
double shape_margin(const Shape& s, double x, double y) {
  const double rot = s.rotDegrees * 3.141592653589793 / 180;
  const double ddx = x - s.cx;
  const double ddy = y - s.cy;
  // Undoes the placement in reverse order: shift to the centre, turn back by rot, then divide by
  // the half sizes. For a rectangle, u and v then run from -1 to 1.
  const double u = (ddx * std::cos(rot) + ddy * std::sin(rot)) / s.sx;
  const double v = (-ddx * std::sin(rot) + ddy * std::cos(rot)) / s.sy;
  const std::string type = s.type;
  auto arc = [&] {
    const double r2 = s.sx * s.sx + s.sy * s.sy;
    // The arc's centre is (0, sy) in the unscaled local frame and its radius is sqrt(sx² + sy²),
    // so it passes through both chord ends (-sx, 0) and (sx, 0). Distances must be measured
    // unscaled here, since dividing by unequal half sizes would turn the circle into an ellipse.
    // Dividing by r2 makes the margin independent of the shape's size.
    const double px = u * s.sx;
    const double py = v * s.sy - s.sy;
    return (r2 - (px * px + py * py)) / r2;
  };
  if (type == "rectangle")
    return std::min({1 - u, u + 1, 1 - v, v + 1});
  if (type == "triangle")
    return std::min({v, 1 - u - v, 1 + u - v});
  if (type == "ellipse")
    return 1 - (u * u + v * v);
  // A sector is the wedge below its apex at v = 1, cut off by the arc. It includes the triangle
  // above the chord, which the segment's -v term excludes.
  if (type == "sector")
    return std::min({1 - u, u + 1, 1 - v, 1 - u - v, 1 + u - v, arc()});
  if (type == "segment")
    return std::min({1 - u, u + 1, -v, arc()});
  return -1;
}

// The raster that the shapes (in the order added) must give, from sub-sample
// positions computed directly from the indices. A pixel one of whose samples
// lies so near a boundary that rounding may decide it is marked uncertain.
struct ExpectedRaster {
  std::vector<float> pixels;  // column-major, ix * ny + iy
  std::vector<bool> certain;
  int uncertain = 0;
};

ExpectedRaster expected_raster(const std::vector<Shape>& shapes, const Phantom& phm, int nx,
                               int ny, int ns) {
  const double w = phm.xmax - phm.xmin;
  const double h = phm.ymax - phm.ymin;
  // The region is a square around the centre of the phantom's limits, with the longer side
  // deciding its size. A phantom 2 wide and 1 high is sampled over 2 by 2, so pixels are square
  // only when nx equals ny.
  const double half = std::max(w, h) / 2;
  const double x0 = phm.xmin + w / 2 - half;
  const double y0 = phm.ymin + h / 2 - half;
  const double dx = 2 * half / nx;
  const double dy = 2 * half / ny;
  ExpectedRaster out;
  out.pixels.assign(static_cast<size_t>(nx) * ny, 0.0f);
  out.certain.assign(out.pixels.size(), true);
  for (int i = 0; i < nx; i++) {
    for (int j = 0; j < ny; j++) {
      // The sum is kept in float and narrowed after each addition, so adding the same attenuations
      // in another order could change the last bit and break the exact comparison.
      float p = 0;
      bool sure = true;
      // The element added last is visited first.
      for (auto s = shapes.rbegin(); s != shapes.rend(); ++s) {
        for (int a = 0; a < ns; a++) {
          for (int b = 0; b < ns; b++) {
            // Samples sit at the centres of ns by ns sub-cells: ns = 1 takes the middle of the
            // pixel, and ns = 2 takes 0.25 and 0.75 of the pixel along each axis.
            const double x = x0 + i * dx + (a + 0.5) * dx / ns;
            const double y = y0 + j * dy + (b + 0.5) * dy / ns;
            const double m = shape_margin(*s, x, y);
            // One doubtful sample excludes the whole pixel, even if its other samples are clear,
            // because the pixel stores just their sum.
            if (std::fabs(m) < 1e-7)
              sure = false;
            if (m >= 0)
              p = static_cast<float>(p + s->atten);
          }
        }
      }
      // Multiplies by the reciprocal in double and narrows once, since dividing instead could
      // round differently. With one sample the sum is already the result.
      if (ns > 1)
        p = static_cast<float>(p * (1.0 / (ns * ns)));
      out.pixels[static_cast<size_t>(i) * ny + j] = p;
      out.certain[static_cast<size_t>(i) * ny + j] = sure;
      if (!sure)
        out.uncertain++;
    }
  }
  return out;
}

void add_shapes(Phantom& phm, const std::vector<Shape>& shapes) {
  for (const Shape& s : shapes)
    phm.addElement(s.type, s.cx, s.cy, s.sx, s.sy, s.rotDegrees, s.atten);
}

// Compares every certain pixel exactly and returns how many differ.
int compare_raster(const ImageArrayFile& image, const ExpectedRaster& want,
                   const std::string& what) {
  // All differing pixels are counted, but only the first five are reported, so a completely wrong
  // raster does not flood the log.
  int bad = 0;
  for (int i = 0; i < image.nx; i++) {
    for (int j = 0; j < image.ny; j++) {
      const size_t k = static_cast<size_t>(i) * image.ny + j;
      if (!want.certain[k])
        continue;
      if (image.arrayData[i][j] != want.pixels[k]) {
        if (bad++ < 5)
          ADD_FAILURE() << what << ": pixel (" << i << ", " << j << ") is " << image.arrayData[i][j]
                        << ", expected " << want.pixels[k];
      }
    }
  }
  return bad;
}

// A zero-attenuation square that fixes the rasterised region to about +-0.505.
const Shape kFrame = {"rectangle", 0, 0, 0.5, 0.5, 0, 0};

struct RasterCase {
  const char* name;
  std::vector<Shape> shapes;
  int nx, ny;
  bool partlyCovered;  // some pixel is only partly covered at nsample 4
};

// Order matters in two ways: ThinSegmentSliverIsDrawn picks its case by index 5, and within a case
// the last shape supplies the attenuation used to recognise partly covered pixels.
std::vector<RasterCase> raster_cases() {
  return {
      {"rectangle", {kFrame, {"rectangle", 0.05, -0.02, 0.31, 0.17, 23, 1}}, 24, 20, true},
      {"triangle", {kFrame, {"triangle", -0.03, -0.2, 0.4, 0.55, -35, 0.75}}, 24, 20, true},
      {"ellipse", {kFrame, {"ellipse", 0.02, 0.04, 0.42, 0.21, 61, 2.5}}, 24, 20, true},
      {"sector", {kFrame, {"sector", 0.01, 0.1, 0.22, 0.3, 145, 1}}, 24, 20, true},
      {"segment", {kFrame, {"segment", -0.04, 0.2, 0.35, 0.12, -12, 1}}, 24, 20, true},
      // A wide shallow segment whose outline has only two points, so the
      // element's own box is a flat line, while it covers a sliver below it.
      {"thin segment", {kFrame, {"segment", 0, 0.0256, 0.3, 50, 0, 1}}, 20, 20, false},
      {"overlap", {kFrame, {"ellipse", 0, 0, 0.45, 0.45, 0, 1}, {"rectangle", 0.1, 0.1, 0.2, 0.1, 30, -0.3}, {"triangle", -0.2, -0.3, 0.2, 0.2, 0, 0.01}},
       17, 23, true},
  };
}

TEST(PhantomRasterize, EachShapeMatchesItsSampledCoverage) {
  for (const RasterCase& c : raster_cases()) {
    for (int ns : {1, 4}) {
      Phantom phm;
      add_shapes(phm, c.shapes);
      ImageArrayFile image(c.nx, c.ny);
      phm.rasterize(image, ns, 0);
      ExpectedRaster want = expected_raster(c.shapes, phm, c.nx, c.ny, ns);
      const std::string what = std::string(c.name) + " ns=" + std::to_string(ns);
      EXPECT_EQ(0, compare_raster(image, want, what)) << what;
      // Caps the excluded pixels at one in twenty, 24 of a 24 by 20 image. Without the cap, the
      // exact comparison could pass by skipping nearly everything.
      EXPECT_LE(want.uncertain, c.nx * c.ny / 20) << what;
      // The shape must reach some pixel partly, or the case tests little.
      bool partial = false;
      // A pixel counts as partly covered when its value is neither zero nor the full attenuation
      // of the last shape. One sample per pixel cannot show this for a single shape, so the check
      // below applies at ns = 4.
      for (float p : want.pixels)
        partial = partial || (p != 0 && std::fabs(p) != std::fabs(c.shapes.back().atten));
      EXPECT_TRUE(partial || ns == 1 || !c.partlyCovered) << what;
    }
  }
}

TEST(PhantomRasterize, ThinSegmentSliverIsDrawn) {
  Phantom phm;
  // The chord lies at y = 0.0256 and the arc drops just 0.0009 below it. Pixels are 1.01 / 20 =
  // 0.0505 high, and the centres of row 10 lie at y = 0.02525, inside that sliver for the ten
  // columns with |x| below about 0.23. Culling by the element's flat box would lose them.
  std::vector<Shape> shapes = raster_cases()[5].shapes;
  add_shapes(phm, shapes);
  ImageArrayFile image(20, 20);
  phm.rasterize(image, 1, 0);
  int lit = 0;
  for (int i = 0; i < 20; i++)
    for (int j = 0; j < 20; j++)
      lit += image.arrayData[i][j] != 0;
  EXPECT_GT(lit, 5);
}

TEST(PhantomRasterize, RecordsTheSquareRegionAndPixelSize) {
  Phantom phm;
  phm.createFromStandard("shepp-logan");
  ImageArrayFile image(200, 100);
  phm.rasterize(image, 1, 0);
  EXPECT_EQ(1, image.boundsKnown);
  EXPECT_EQ(1, image.spacingKnown);
  // The outer ellipse has half height 0.92, widened by 1 % to 0.9292. Its half width is only 0.69,
  // but the square region uses the larger extent for x as well.
  EXPECT_NEAR(-0.9292, image.xMin, 1e-9);
  EXPECT_NEAR(0.9292, image.xMax, 1e-9);
  EXPECT_NEAR(-0.9292, image.yMin, 1e-9);
  EXPECT_NEAR(0.9292, image.yMax, 1e-9);
  // The region is square and the image is not, so the increments differ: 1.8584 / 200 = 0.009292
  // in x and 1.8584 / 100 = 0.018584 in y.
  EXPECT_DOUBLE_EQ((image.xMax - image.xMin) / 200, image.xInc);
  EXPECT_DOUBLE_EQ((image.yMax - image.yMin) / 100, image.yInc);
}

// The Shepp-Logan table, typed here in the order the phantom adds it.
const std::vector<Shape> kSheppLogan = {
    {"ellipse", 0, 0, 0.69, 0.92, 0, 1},
    {"ellipse", 0, -0.0184, 0.6624, 0.874, 0, -0.98},
    {"ellipse", 0.22, 0, 0.11, 0.31, -18, -0.02},
    {"ellipse", -0.22, 0, 0.16, 0.41, 18, -0.02},
    {"ellipse", 0, 0.35, 0.21, 0.25, 0, 0.01},
    {"ellipse", 0, 0.1, 0.046, 0.046, 0, 0.01},
    {"ellipse", 0, -0.1, 0.046, 0.046, 0, 0.01},
    {"ellipse", -0.08, -0.605, 0.046, 0.023, 0, 0.01},
    {"ellipse", 0, -0.605, 0.023, 0.023, 0, 0.01},
    {"ellipse", 0.06, -0.605, 0.023, 0.023, 0, 0.01},
    {"ellipse", 0.5538, -0.3858, 0.033, 0.206, -18, 0.03},
};

TEST(PhantomRasterize, SheppLoganKnownPoints) {
  Phantom phm;
  phm.createFromStandard("shepp-logan");
  ImageArrayFile image(256, 256);
  phm.rasterize(image, 1, 0);
  const double dx = image.xInc;
  // Truncation finds the pixel that contains the point. One increment serves both axes because a
  // 256 by 256 image over a square region has square pixels.
  auto pixel_at = [&](double x, double y) {
    return image.arrayData[static_cast<int>((x - image.xMin) / dx)]
                          [static_cast<int>((y - image.yMin) / dx)];
  };
  // Written as the nested additions the raster performs, last added element first: -0.98, then 1.
  // The result is near 0.02 but not equal to the float 0.02, hence the exact check and the loose
  // one.
  const float brain = static_cast<float>(static_cast<float>(0.0 - 0.98) + 1.0);
  EXPECT_EQ(brain, pixel_at(0, 0));
  EXPECT_NEAR(0.02f, pixel_at(0, 0), 1e-6);
  // The small ellipse at (0, 0.1) on top of the brain.
  const float small = static_cast<float>(
      static_cast<float>(static_cast<float>(0.0 + 0.01) - 0.98) + 1.0);
  // (0, 0.1) is also the lower tip of the ellipse centred at (0, 0.35) with half height 0.25. The
  // pixel is sampled at its centre, y about 0.098, which lies just below that tip, so the larger
  // ellipse adds nothing.
  EXPECT_EQ(small, pixel_at(0, 0.1));
  // The skull: inside the outer ellipse only.
  EXPECT_EQ(1.0f, pixel_at(0, 0.89));
  EXPECT_EQ(0.0f, pixel_at(-0.92, -0.92));
}

TEST(PhantomRasterize, PredefinedPhantomsMatchTheirTables) {
  // Rows stand in the order they are added, so the large skull ellipses at the end are visited
  // first when a pixel is summed. Reordering rows may alter the rounding even though the shapes
  // stay the same.
  const std::vector<Shape> herman = {
      {"ellipse", 0, 1.5, 0.375, 0.3, 90, -0.003},
      {"ellipse", 0.675, -0.75, 0.225, 0.15, 140, 0.01},
      {"ellipse", 0.75, 1.5, 0.375, 0.225, 50, 0.003},
      {"segment", 1.375, -7.5, 1.1, 0.625, 19.2, -0.204},
      {"segment", 1.375, -7.5, 1.1, 4.32, 19.21, 0.204},
      {"segment", 0, -2.25, 1.125, 0.375, 0, -0.003},
      {"segment", 0, -2.25, 1.125, 3, 0, 0.003},
      {"segment", -1, 3.75, 1, 0.5, 135, -0.003},
      {"segment", -1, 3.75, 1, 3, 135, 0.003},
      {"segment", 1, 3.75, 1, 0.5, 225, -0.003},
      {"segment", 1, 3.75, 1, 3, 225, 0.003},
      {"triangle", 5.025, 3.75, 1.125, 0.5, 110.75, 0.206},
      {"triangle", -5.025, 3.75, 1.125, 0.9, -110.75, 0.206},
      {"ellipse", 0, 0, 8.625, 6.4687, 90, 0.416},
      {"ellipse", 0, 0, 7.875, 5.7187, 90, -0.206},
  };
  struct Case {
    const char* keyword;
    const std::vector<Shape>* shapes;
    int nx, ny, ns;
  };
  // Each table runs once on a square image with one sample and once on an oblong image with
  // several, so swapped axes or a wrong sample scale would show.
  const Case cases[] = {
      {"shepp-logan", &kSheppLogan, 64, 64, 1},
      {"shepp-logan", &kSheppLogan, 40, 30, 3},
      {"herman", &herman, 64, 64, 1},
      {"herman", &herman, 33, 47, 2},
  };
  for (const Case& c : cases) {
    Phantom phm;
    phm.createFromStandard(c.keyword);
    ImageArrayFile image(c.nx, c.ny);
    phm.rasterize(image, c.ns, 0);
    ExpectedRaster want = expected_raster(*c.shapes, phm, c.nx, c.ny, c.ns);
    const std::string what = std::string(c.keyword) + " " + std::to_string(c.nx) + "x" +
                             std::to_string(c.ny) + " ns=" + std::to_string(c.ns);
    EXPECT_EQ(0, compare_raster(image, want, what)) << what;
    EXPECT_LE(want.uncertain, c.nx * c.ny / 50) << what;
  }
}

TEST(PhantomRasterize, TwoOfFourSamplesInsideGiveOneHalf) {
  // The frame's box is +-10.1, so 2 by 2 pixels have their sample columns at
  // x = +-2.525 and +-7.575; the rectangle holds the inner ones only.
  Phantom phm;
  phm.addElement("rectangle", 0, 0, 10, 10, 0, 0);
  // Half height 9 takes in the sample rows at 2.525 and 7.575 alike, so just the columns decide: 2
  // of the 4 samples in each pixel are held, giving 2 * 0.25 = 0.5.
  phm.addElement("rectangle", 0, 0, 5, 9, 0, 1);
  ImageArrayFile image(2, 2);
  phm.rasterize(image, 2, 0);
  ASSERT_NEAR(-10.1, image.xMin, 1e-12);
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++)
      EXPECT_EQ(0.5f, image.arrayData[i][j]) << i << "," << j;
}

// The sample positions of one axis: by the walk that adds the steps one by
// one, or straight from the indices.
std::vector<double> sample_positions(double start, double step, double subStep, int n, int ns,
                                     bool walk) {
  std::vector<double> out;
  double cell = start;
  for (int i = 0; i < n; i++) {
    // Each cell restarts from its own running start, so rounding from the sub-steps of one pixel
    // does not carry over into the next; only the rounding of whole steps builds up.
    double p = cell + subStep / 2;
    for (int a = 0; a < ns; a++) {
      out.push_back(walk ? p : start + i * step + subStep / 2 + a * subStep);
      p += subStep;
    }
    cell += step;
  }
  return out;
}

TEST(PhantomRasterize, SamplePositionsAdvanceByRepeatedAddition) {
  // An unrotated rectangle of half size 1 at (cx, 0) holds a point when
  // x - cx and y lie within +-1, with no other rounding, so which samples it
  // holds is known exactly. Its right edge is put between a position reached
  // by adding the steps and the same position computed from the indices.
  const int nx = 37, ny = 5, ns = 3;
  // This phantom exists to yield the limits before cx is known. The asserts further down confirm
  // that adding the second rectangle leaves them unchanged.
  Phantom frame;
  frame.addElement("rectangle", 0, 0, 3, 3, 0, 0);
  const double w = frame.xmax - frame.xmin;
  const double h = frame.ymax - frame.ymin;
  // The arithmetic from here to dy is spelled out step by step because the search below hunts for
  // last-bit differences; a regrouped but equal formula could place the samples elsewhere.
  const double half = w > h ? w * 0.5 : h * 0.5;
  const double x0 = (frame.xmin + w * 0.5) - half;
  const double y0 = (frame.ymin + h * 0.5) - half;
  const double dx = ((frame.xmin + w * 0.5) + half - x0) / nx;
  const double dy = ((frame.ymin + h * 0.5) + half - y0) / ny;
  const std::vector<double> walkX = sample_positions(x0, dx, dx / ns, nx, ns, true);
  const std::vector<double> indexX = sample_positions(x0, dx, dx / ns, nx, ns, false);
  const std::vector<double> walkY = sample_positions(y0, dy, dy / ns, ny, ns, true);
  const std::vector<double> indexY = sample_positions(y0, dy, dy / ns, ny, ns, false);

  double cx = 0;
  bool found = false;
  for (size_t k = 0; k < walkX.size() && !found; k++) {
    // Positions between 1 and 2 put cx between 0 and 1, so the rectangle ends at x = 2 at most and
    // stays within the frame of half size 3. Samples where both methods agree cannot tell them
    // apart.
    if (walkX[k] < 1 || walkX[k] > 2 || walkX[k] == indexX[k])
      continue;
    for (double candidate : {walkX[k] - 1, indexX[k] - 1}) {
      // Subtracting 1 and comparing again may round, so a candidate is accepted only if the two
      // positions really get opposite answers from the inside test.
      if ((walkX[k] - candidate <= 1) != (indexX[k] - candidate <= 1)) {
        cx = candidate;
        found = true;
        break;
      }
    }
  }
  ASSERT_TRUE(found) << "no sample where the two ways of placing it differ";

  Phantom phm;
  phm.addElement("rectangle", 0, 0, 3, 3, 0, 0);
  phm.addElement("rectangle", cx, 0, 1, 1, 0, 1);
  ASSERT_EQ(frame.xmin, phm.xmin);
  ASSERT_EQ(frame.ymax, phm.ymax);
  const PhantomElement& rect = *phm.elements.front();
  // With unit scale and no rotation, mapping a point to the object frame is just x - cx and y,
  // with no further rounding. The lambda below relies on this when it repeats the inside test.
  ASSERT_EQ(1.0, rect.phantomToObject[0][0]);
  ASSERT_EQ(0.0, rect.phantomToObject[1][0]);
  ASSERT_EQ(-cx, rect.phantomToObject[2][0]);
  ASSERT_EQ(0.0, rect.phantomToObject[0][1]);
  ASSERT_EQ(1.0, rect.phantomToObject[1][1]);
  ASSERT_EQ(0.0, rect.phantomToObject[2][1]);

  // The position lists are flat, with ns entries per pixel, so sample a of column i is xs[i * ns +
  // a].
  auto raster = [&](const std::vector<double>& xs, const std::vector<double>& ys) {
    std::vector<float> out;
    for (int i = 0; i < nx; i++) {
      for (int j = 0; j < ny; j++) {
        float p = 0;
        for (int a = 0; a < ns; a++) {
          for (int b = 0; b < ns; b++) {
            const double u = xs[i * ns + a] - cx;
            const double v = ys[j * ns + b];
            if (u <= 1 && u >= -1 && v <= 1 && v >= -1)
              p = static_cast<float>(p + 1.0);
          }
        }
        out.push_back(static_cast<float>(p * (1.0 / (ns * ns))));
      }
    }
    return out;
  };
  const std::vector<float> want = raster(walkX, walkY);
  // Guards the test itself: if both position lists gave the same picture, the final comparison
  // would prove nothing about how samples are placed.
  ASSERT_NE(want, raster(indexX, indexY));

  ImageArrayFile image(nx, ny);
  phm.rasterize(image, ns, 0);
  std::vector<float> got;
  for (int i = 0; i < nx; i++)
    got.insert(got.end(), image.arrayData[i], image.arrayData[i] + ny);
  EXPECT_EQ(want, got);
}

TEST(PhantomRasterize, NsampleBelowOneSamplesThePixelCentreOnce) {
  Phantom phm;
  phm.createFromStandard("shepp-logan");
  ImageArrayFile once(32, 32);
  phm.rasterize(once, 1, 0);
  for (int ns : {0, -5}) {
    ImageArrayFile image(32, 32);
    // The columns are compared as raw bytes, which is stricter than ==: even a zero of the other
    // sign would fail.
    phm.rasterize(image, ns, 0);
    for (int i = 0; i < 32; i++)
      EXPECT_EQ(0, std::memcmp(once.arrayData[i], image.arrayData[i], 32 * sizeof(float)))
          << "ns " << ns << " column " << i;
  }
}

TEST(PhantomRasterize, ImagesNarrowerThanTwoPixelsAreLeftAlone) {
  Phantom phm;
  phm.createFromStandard("shepp-logan");
  // Either side being shorter than two pixels is enough to leave the image untouched. The 7s would
  // reveal a cleared or drawn pixel, and the flags show that no bounds or spacing were recorded
  // either.
  for (auto size : {std::pair<int, int>{1, 5}, {5, 1}, {1, 1}}) {
    ImageArrayFile image(size.first, size.second);
    for (int i = 0; i < image.nx; i++)
      std::fill(image.arrayData[i], image.arrayData[i] + image.ny, 7.0f);
    phm.rasterize(image, 2, 0);
    for (int i = 0; i < image.nx; i++)
      for (int j = 0; j < image.ny; j++)
        EXPECT_EQ(7.0f, image.arrayData[i][j]);
    EXPECT_EQ(0, image.boundsKnown);
    EXPECT_EQ(0, image.spacingKnown);
  }
}

TEST(PhantomRasterize, EmptyPhantomGivesZerosOverAnInvertedRegion) {
  Phantom phm;
  ImageArrayFile image(4, 3);
  for (int i = 0; i < 4; i++)
    std::fill(image.arrayData[i], image.arrayData[i] + 3, 7.0f);
  phm.rasterize(image, 3, 0);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 3; j++)
      EXPECT_EQ(0.0f, image.arrayData[i][j]);
  // A phantom without elements keeps its inverted limits, 1e30 down to -1e30. The width is then
  // -2e30 and the centre 0, so the square region comes out inverted as well and the pixel size is
  // negative. The pixels are still cleared from 7 to 0.
  EXPECT_EQ(1e30, image.xMin);
  EXPECT_EQ(-1e30, image.xMax);
  EXPECT_LT(image.xInc, 0);
}

TEST(PhantomRasterize, ColumnRangesMatchTheFullRaster) {
  Phantom phm;
  phm.createFromStandard("herman");
  const int nx = 21, ny = 17;
  ImageArrayFile full(nx, ny);
  phm.rasterize(full, 3, 0);

  ImageArrayFile inPlace(nx, ny);
  for (int i = 0; i < nx; i++)
    std::fill(inPlace.arrayData[i], inPlace.arrayData[i] + ny, 7.0f);
  // With true, columns keep their places: 5 to 13 are drawn in columns 5 to 13, and the 7s on both
  // sides must survive.
  phm.rasterizeColumns(inPlace, 3, 0, 5, 9, true);
  for (int i = 0; i < nx; i++) {
    for (int j = 0; j < ny; j++) {
      if (i >= 5 && i < 14)
        EXPECT_EQ(full.arrayData[i][j], inPlace.arrayData[i][j]) << i << "," << j;
      else
        EXPECT_EQ(7.0f, inPlace.arrayData[i][j]) << i << "," << j;
    }
  }

  ImageArrayFile packed(nx, ny);
  for (int i = 0; i < nx; i++)
    std::fill(packed.arrayData[i], packed.arrayData[i] + ny, 7.0f);
  // With false, the range is packed from column 0 on, so image columns 12 to 20 land in 0 to 8.
  // Since 12 + 9 = 21 = nx, the range ends exactly at the last column.
  phm.rasterizeColumns(packed, 3, 0, 12, 9, false);
  for (int k = 0; k < nx; k++)
    for (int j = 0; j < ny; j++)
      EXPECT_EQ(k < 9 ? full.arrayData[12 + k][j] : 7.0f, packed.arrayData[k][j]) << k << "," << j;
}

TEST(PhantomRasterize, ColumnRangesOutsideTheImageChangeNoPixel) {
  Phantom phm;
  phm.createFromStandard("herman");
  struct Case {
    int first, count;
  };
  // The ranges start just past the last column, start well past it, end before column 0, or have a
  // zero or negative count. The 7s must survive in all five cases.
  const Case cases[] = {{8, 3}, {11, 1}, {-4, 2}, {2, 0}, {2, -3}};
  for (const Case& c : cases) {
    ImageArrayFile image(8, 6);
    for (int i = 0; i < 8; i++)
      std::fill(image.arrayData[i], image.arrayData[i] + 6, 7.0f);
    phm.rasterizeColumns(image, 2, 0, c.first, c.count, false);
    for (int i = 0; i < 8; i++)
      for (int j = 0; j < 6; j++)
        EXPECT_EQ(7.0f, image.arrayData[i][j]) << c.first << "+" << c.count << " at " << i;
  }
}

TEST(PhantomRasterize, MeanOfManySamplesIsTheCoveredFraction) {
  // Box +-1.01 over 2 by 2 pixels at nsample 300: along each axis 297 of the
  // 300 sample positions of a pixel lie inside the square of half size 1.
  Phantom phm;
  phm.addElement("rectangle", 0, 0, 1, 1, 0, 1);
  ImageArrayFile image(2, 2);
  phm.rasterize(image, 300, 0);
  // 297 * 297 = 88209 of the 90000 samples are inside, about 0.9801. The count is exact in float,
  // because whole numbers up to 2^24 are, so repeated additions of 1 lose nothing.
  const float want = static_cast<float>(88209.0f * (1.0 / 90000.0));
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++)
      EXPECT_EQ(want, image.arrayData[i][j]) << i << "," << j;
}

// The filter-response image.

TEST(FilterResponseImage, PixelsAreTheResponseAtTheDistanceFromTheCentre) {
  struct Case {
    const char* filter;
    const char* domain;
    int filterId;
    int domainId;
    double bw, param;
    int nx, ny;
  };
  // The last row mixes upper and lower case in both keywords, so it also checks that they are
  // matched without regard to case.
  const Case cases[] = {
      {"hamming", "spatial", FILTER_HAMMING, DOMAIN_SPATIAL, 1, 0.54, 5, 5},
      {"abs_sinc", "spatial", FILTER_ABS_SINC, DOMAIN_SPATIAL, 0.5, 1, 6, 7},
      {"shepp", "spatial", FILTER_SHEPP, DOMAIN_SPATIAL, 2, 1, 4, 4},
      {"triangle", "frequency", FILTER_TRIANGLE, DOMAIN_FREQUENCY, 9, 1, 7, 3},
      {"shepp", "frequency", FILTER_SHEPP, DOMAIN_FREQUENCY, 6, 1, 6, 5},
      {"Abs_Cosine", "SPATIAL", FILTER_ABS_COSINE, DOMAIN_SPATIAL, 1.5, 1, 9, 8},
  };
  for (const Case& c : cases) {
    ImageArrayFile image(c.nx, c.ny);
    image.fillFilterResponse(c.domain, c.bw, c.filter, c.param, 1.0, 1.0);
    for (int ix = 0; ix < c.nx; ix++) {
      for (int iy = 0; iy < c.ny; iy++) {
        // Integer division sets the centre at index n / 2: 2 for a size of 5 and 3 for a size of
        // 6. The distance is counted in pixels, since both scale factors passed above are 1.
        const int ddx = ix - c.nx / 2;
        const int ddy = iy - c.ny / 2;
        const double r = std::sqrt(static_cast<double>(ddx * ddx + ddy * ddy));
        const double want = c.domainId == DOMAIN_SPATIAL
                                ? filter_spatial_response(c.filterId, c.bw, r, c.param)
                                : filter_frequency_response(c.filterId, c.bw, r, c.param);
        EXPECT_EQ(static_cast<float>(want), image.arrayData[ix][iy])
            << c.filter << " (" << ix << ", " << iy << ")";
      }
    }
  }
}

TEST(FilterResponseImage, ScalesDistanceAndValue) {
  ImageArrayFile image(5, 4);
  image.fillFilterResponse("spatial", 1, "bandlimit", 1, 0.25, -3);
  for (int ix = 0; ix < 5; ix++)
    for (int iy = 0; iy < 4; iy++) {
      const double r = std::sqrt(static_cast<double>((ix - 2) * (ix - 2) + (iy - 2) * (iy - 2)));
      // The distance is scaled before the response is taken and the value after it, -3 being
      // applied in double before the narrowing to float. Swapping the two factors would give a
      // different image.
      EXPECT_EQ(static_cast<float>(filter_spatial_response(FILTER_BANDLIMIT, 1, r * 0.25, 1) * -3),
                image.arrayData[ix][iy]);
    }
}

TEST(FilterResponseImage, EvenSizesCentreOnTheUpperMiddlePixel) {
  ImageArrayFile image(4, 4);
  image.fillFilterResponse("spatial", 1, "bandlimit", 1, 1, 1);
  // The centre index is 4 / 2 = 2, so the image is lopsided: column 0 lies 2 pixels from the
  // centre but the last column just 1.
  EXPECT_EQ(static_cast<float>(filter_spatial_response(FILTER_BANDLIMIT, 1, 0, 1)),
            image.arrayData[2][2]);
  EXPECT_EQ(static_cast<float>(filter_spatial_response(FILTER_BANDLIMIT, 1, 2, 1)),
            image.arrayData[0][2]);
  EXPECT_EQ(static_cast<float>(filter_spatial_response(FILTER_BANDLIMIT, 1, 1, 1)),
            image.arrayData[3][2]);
}

TEST(FilterResponseImage, UnknownKeywordsGiveZeros) {
  // Each pair holds the filter first and the domain second, and one of the two is unknown in each.
  // The 7s must be overwritten with zeros, not left in place.
  for (auto names : {std::pair<const char*, const char*>{"cos", "spatial"}, {"hamming", "freq"}}) {
    ImageArrayFile image(3, 3);
    for (int i = 0; i < 3; i++)
      std::fill(image.arrayData[i], image.arrayData[i] + 3, 7.0f);
    image.fillFilterResponse(names.second, 1, names.first, 1, 1, 1);
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++)
        EXPECT_EQ(0.0f, image.arrayData[i][j]) << names.first << " " << names.second;
  }
}

TEST(FilterResponseImage, DisplayDrawsNothingAndChangesNothing) {
  ImageArrayFile image(3, 2);
  image.fillFilterResponse("spatial", 1, "hamming", 0.54, 1, 1);
  std::vector<float> before;
  for (int i = 0; i < 3; i++)
    before.insert(before.end(), image.arrayData[i], image.arrayData[i] + 2);
  EXPECT_EQ(0, image.display(2, 0.0f, 1.0f));
  std::vector<float> after;
  for (int i = 0; i < 3; i++)
    after.insert(after.end(), image.arrayData[i], image.arrayData[i] + 2);
  // Pixels are copied out before and after the call, so a display that rescaled them to its grey
  // range would be caught here.
  EXPECT_EQ(before, after);
  EXPECT_EQ(3, image.nx);
  EXPECT_EQ(0u, image.labels.size());
}

}  // namespace
