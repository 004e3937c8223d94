// Scanner geometry: the quantities derived from the phantom's box and the
// ratios, the failures, and projections laid out from a scanner.

#include "scanner/Scanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "datafiles/Projections.h"
#include "phantom/Phantom.h"

namespace {

const double kPi = 3.141592653589793;

// A phantom with one element whose box is then set to exactly xmin..xmax by
// ymin..ymax (the scanner reads only the box and the element count).
void set_box(Phantom& phm, double xmin, double xmax, double ymin, double ymax) {
  phm.addElement("ellipse", (xmin + xmax) / 2, (ymin + ymax) / 2, 0.1, 0.1, 0, 1);
  phm.xmin = xmin;
  phm.xmax = xmax;
  phm.ymin = ymin;
  phm.ymax = ymax;
}

class ScannerGeometry : public ::testing::Test {
 protected:
  void SetUp() override { set_box(phm, -1, 1, -1, 1); }
  Phantom phm;
};

TEST_F(ScannerGeometry, DerivesLengthsFromTheBoxAndRatios) {
  Scanner s(phm, "parallel", 5, 180, 1, kPi, 1, 1);
  ASSERT_FALSE(s.failed) << s.failText;
  EXPECT_EQ(s.geometry, GEOMETRY_PARALLEL);
  EXPECT_DOUBLE_EQ(s.phmLen, 2.0);
  EXPECT_DOUBLE_EQ(s.focalLength, 1.4142135623730951);
  EXPECT_DOUBLE_EQ(s.fieldOfView, 2.8284271247461903);
  EXPECT_DOUBLE_EQ(s.xcent, 0.0);
  EXPECT_DOUBLE_EQ(s.ycent, 0.0);
  EXPECT_DOUBLE_EQ(s.detLen, 2.8284271247461903);
  EXPECT_DOUBLE_EQ(s.detInc, 0.565685424949238);
  EXPECT_DOUBLE_EQ(s.rotLen, kPi);
  EXPECT_DOUBLE_EQ(s.rotInc, 0.017453292519943295);
  // Detector line below the centre, source line above, both across the field.
  EXPECT_DOUBLE_EQ(s.detX1, -1.4142135623730951);
  EXPECT_DOUBLE_EQ(s.detX2, 1.4142135623730951);
  EXPECT_DOUBLE_EQ(s.detY1, -1.4142135623730951);
  EXPECT_DOUBLE_EQ(s.detY2, -1.4142135623730951);
  EXPECT_DOUBLE_EQ(s.srcY1, 1.4142135623730951);
  EXPECT_DOUBLE_EQ(s.srcX1, -1.4142135623730951);
  EXPECT_DOUBLE_EQ(s.srcX2, 1.4142135623730951);
}

// The recorded spacing is that of the rays cast: the detector length over
// the count, odd or even.
TEST_F(ScannerGeometry, DetectorSpacingIsLengthOverCountForEveryCount) {
  for (int n : {1, 4, 5, 256, 255}) {
    for (const char* geometry : {"parallel", "equilinear", "equiangular"}) {
      Scanner s(phm, geometry, n, 10, 1, kPi, 2, 1);
      ASSERT_FALSE(s.failed) << s.failText;
      EXPECT_DOUBLE_EQ(s.detInc, s.detLen / n) << geometry << " " << n;
    }
  }
  Scanner four(phm, "parallel", 4, 10, 1, kPi, 1, 1);
  EXPECT_DOUBLE_EQ(four.detInc, 0.7071067811865476);
}

TEST_F(ScannerGeometry, EquilinearFanCoversTheField) {
  Scanner s(phm, "equilinear", 5, 10, 1, kPi, 1, 1);
  ASSERT_FALSE(s.failed) << s.failText;
  // r = 1, alpha = atan(1 / (sqrt 2 - 1)) = 67.5 degrees.
  EXPECT_DOUBLE_EQ(s.detLen, 13.65685424949238);
  EXPECT_DOUBLE_EQ(s.detLen / 2, 2 * s.focalLength * std::tan(1.1780972450961724));
  EXPECT_DOUBLE_EQ(s.srcX1, 0.0);
  EXPECT_DOUBLE_EQ(s.srcX2, 0.0);
  EXPECT_DOUBLE_EQ(s.srcY1, s.focalLength);
  EXPECT_DOUBLE_EQ(s.detY1, -s.focalLength);
  EXPECT_DOUBLE_EQ(s.detX1, -s.detLen / 2);
}

TEST_F(ScannerGeometry, EquiangularArcIsTwiceTheFanAngle) {
  Scanner s(phm, "equiangular", 5, 10, 1, kPi, 1, 1);
  ASSERT_FALSE(s.failed) << s.failText;
  EXPECT_DOUBLE_EQ(s.detLen, 2.356194490192345);
  EXPECT_DOUBLE_EQ(s.fanArcInc, 0.9424777960769379);
  EXPECT_DOUBLE_EQ(s.fanArcLen, 2 * s.detLen);
  EXPECT_DOUBLE_EQ(s.detInc, s.detLen / 5);
}

TEST_F(ScannerGeometry, KeywordIgnoresCase) {
  Scanner s(phm, "EQUIANGULAR", 5, 10, 1, kPi, 1, 1);
  ASSERT_FALSE(s.failed) << s.failText;
  EXPECT_EQ(s.geometry, GEOMETRY_EQUIANGULAR);
  EXPECT_EQ(geometry_name_to_id("Parallel"), 0);
  EXPECT_EQ(geometry_name_to_id("equilinear"), 2);
  EXPECT_EQ(geometry_name_to_id("fan"), -1);
  EXPECT_EQ(geometry_name_to_id(""), -1);
}

TEST_F(ScannerGeometry, RaisesRaysPerDetectorToOne) {
  for (int nray : {0, -3, 1}) {
    Scanner s(phm, "parallel", 5, 10, nray, kPi, 1, 1);
    ASSERT_FALSE(s.failed);
    EXPECT_EQ(s.nSample, 1);
  }
  Scanner three(phm, "parallel", 5, 10, 3, kPi, 1, 1);
  EXPECT_EQ(three.nSample, 3);
}

struct FailureCase {
  const char* geometry;
  int nDet;
  int nView;
  double focalRatio;
  double fovRatio;
  const char* text;
};

TEST_F(ScannerGeometry, RefusesImpossibleSetUps) {
  const FailureCase cases[] = {
      {"fan", 5, 10, 1, 1, "Invalid geometry name fan"},
      {"Fan", 0, 10, 1, 1, "Invalid geometry name Fan"},
      {"parallel", 0, 10, 1, 1, "nView & nDet must be greater than 0"},
      {"equilinear", 5, 0, 1, 1, "nView & nDet must be greater than 0"},
      {"equiangular", -1, -1, 1, 1, "nView & nDet must be greater than 0"},
      // The focal point within the half width of the field.
      {"equilinear", 5, 10, 0.5, 1, "Focal Point inside of phantom"},
      {"equiangular", 5, 10, 0.5, 1, "Focal Point inside of phantom"},
      // A field so wide that the fan would have to open beyond 180 degrees.
      {"equilinear", 5, 10, 1, 3, "Focal Point inside of phantom"},
      {"equiangular", 5, 10, 1.5, 3, "Focal Point inside of phantom"},
      // Ratios whose lengths a scan cannot hold, in any geometry.
      {"parallel", 5, 10, 1e101, 1, "Focal length ratio 1e+101 is above the largest a scan can represent, 1e+100"},
      {"equilinear", 5, 10, NAN, 1, "Focal length ratio is not a number"},
      {"parallel", 5, 10, 1, 1e101, "Field of view ratio 1e+101 is above the largest a scan can represent, 1e+100"},
      {"equiangular", 5, 10, 1, 1e308, "Field of view ratio 1e+308 is above the largest a scan can represent, 1e+100"},
      {"parallel", 5, 10, 1, NAN, "Field of view ratio is not a number"},
      {"equilinear", 5, 10, 1, NAN, "Field of view ratio is not a number"},
  };
  for (const FailureCase& c : cases) {
    Scanner s(phm, c.geometry, c.nDet, c.nView, 1, kPi, c.focalRatio, c.fovRatio);
    EXPECT_TRUE(s.failed) << c.geometry << " " << c.text;
    EXPECT_EQ(s.failText, c.text);
  }
  // A wide field is fine for parallel beams, and so is a short focal length
  // while the source line passes outside the element (radius 0.1).
  Scanner wide(phm, "parallel", 5, 10, 1, kPi, 1, 3);
  EXPECT_FALSE(wide.failed) << wide.failText;
  Scanner close(phm, "parallel", 5, 10, 1, kPi, 0.5, 1);
  EXPECT_FALSE(close.failed) << close.failText;
}

// Only the elements decide, not the box: the source and detectors may pass
// through the box's corners, but not through an element.
TEST(ScannerExtent, SourceMayPassThroughTheBoxOutsideEveryElement) {
  Phantom phm;
  set_box(phm, -2, 2, -0.5, 0.5);  // phmLen 4; the element is of radius 0.1
  for (const char* geometry : {"parallel", "equilinear", "equiangular"}) {
    Scanner s(phm, geometry, 5, 10, 1, kPi, 0.5, 0.1);
    EXPECT_FALSE(s.failed) << geometry << ": " << s.failText;
  }
  // With a focal length of 0.08 the lines pass through the element.
  Scanner through(phm, "parallel", 5, 10, 1, kPi, 0.08 / (4 * 0.7071067811865476), 0.1);
  EXPECT_TRUE(through.failed);
  EXPECT_EQ(through.failText, "Focal Point inside of phantom");
}

// The ray arithmetic squares and multiplies lengths of the phantom's size:
// a phantom beyond the largest size is refused in every geometry, whatever
// the ratios (fan scans of such phantoms gave every raysum 0), and one at it
// takes the largest ratios with every length finite.
TEST(ScannerExtent, APhantomBeyondTheLargestSizeIsRefused) {
  const double limit = Scanner::kMaxPhantomLength;
  const struct {
    double side;
    const char* text;
  } refused[] = {
      {1e250, "Phantom size 1e+250 is above the largest a scan can represent, 1e+150"},
      {std::nextafter(limit, 2 * limit),
       "Phantom size 1e+150 is above the largest a scan can represent, 1e+150"},
      {INFINITY, "Phantom size inf is above the largest a scan can represent, 1e+150"},
  };
  for (const auto& c : refused) {
    Phantom phm;
    set_box(phm, -c.side / 2, c.side / 2, -c.side / 4, c.side / 4);
    for (const char* geometry : {"parallel", "equilinear", "equiangular"}) {
      Scanner s(phm, geometry, 5, 10, 1, kPi, 1, 1);
      EXPECT_TRUE(s.failed) << geometry << " " << c.side;
      EXPECT_EQ(s.failText, c.text) << geometry;
    }
  }
  Phantom phm;
  set_box(phm, -limit / 2, limit / 2, -limit / 2, limit / 2);
  for (const char* geometry : {"parallel", "equilinear", "equiangular"}) {
    Scanner s(phm, geometry, 5, 10, 1, kPi, Scanner::kMaxFocalLengthRatio, 1);
    ASSERT_FALSE(s.failed) << geometry << ": " << s.failText;
    EXPECT_TRUE(std::isfinite(s.focalLength) && std::isfinite(s.detLen) && std::isfinite(s.detInc));
  }
  Scanner wide(phm, "parallel", 5, 10, 1, kPi, Scanner::kMaxFocalLengthRatio,
               Scanner::kMaxFieldOfViewRatio);
  ASSERT_FALSE(wide.failed) << wide.failText;
  EXPECT_TRUE(std::isfinite(wide.detLen) && std::isfinite(wide.detInc));
  // and a longer focal length or a wider field is refused for its own reason
  const double above = std::nextafter(Scanner::kMaxFocalLengthRatio, INFINITY);
  Scanner farther(phm, "equiangular", 5, 10, 1, kPi, above, 1);
  EXPECT_TRUE(farther.failed);
  EXPECT_EQ(farther.failText, "Focal length ratio 1e+100 is above the largest a scan can represent, 1e+100");
  Scanner wider(phm, "parallel", 5, 10, 1, kPi, 1, above);
  EXPECT_TRUE(wider.failed);
  EXPECT_EQ(wider.failText, "Field of view ratio 1e+100 is above the largest a scan can represent, 1e+100");
}

TEST(ScannerExtent, RefusesAPhantomWithoutElements) {
  Phantom empty;
  Scanner s(empty, "parallel", 5, 10, 1, kPi, 1, 1);
  EXPECT_TRUE(s.failed);
  EXPECT_EQ(s.failText, "Phantom has no elements");
}

TEST(ScannerRotation, TurnsAboutTheBoxCentre) {
  Phantom phm;
  set_box(phm, 3, 7, -4, 0);  // centre (5, -2)
  Scanner s(phm, "parallel", 5, 4, 1, 2 * kPi, 1, 1);
  ASSERT_FALSE(s.failed) << s.failText;
  EXPECT_DOUBLE_EQ(s.xcent, 5.0);
  EXPECT_DOUBLE_EQ(s.ycent, -2.0);
  EXPECT_DOUBLE_EQ(s.detY1, -2.0 - s.focalLength);
  EXPECT_DOUBLE_EQ(s.srcY1, -2.0 + s.focalLength);
  // A quarter turn counter-clockwise about (5, -2): (6, -2) goes to (5, -1).
  const double x = 6, y = -2;
  const double xt = s.rotMatrix[0][0] * x + s.rotMatrix[1][0] * y + s.rotMatrix[2][0];
  const double yt = s.rotMatrix[0][1] * x + s.rotMatrix[1][1] * y + s.rotMatrix[2][1];
  EXPECT_NEAR(xt, 5.0, 1e-12);
  EXPECT_NEAR(yt, -1.0, 1e-12);
}

TEST(ProjectionsFromScanner, CopiesTheScanParameters) {
  Phantom phm;
  set_box(phm, -1.25, 1.25, -0.5, 0.5);
  Scanner s(phm, "equilinear", 7, 12, 1, kPi, 2, 0.5);
  ASSERT_FALSE(s.failed) << s.failText;
  Projections proj(s);
  EXPECT_EQ(proj.nView, 12);
  EXPECT_EQ(proj.nDet, 7);
  ASSERT_NE(proj.m_projData, nullptr);
  for (int v = 0; v < 12; v++) {
    ASSERT_NE(proj.m_projData[v], nullptr);
    EXPECT_EQ(proj.m_projData[v]->nDet, 7);
  }
  EXPECT_EQ(proj.geometry, GEOMETRY_EQUILINEAR);
  EXPECT_EQ(proj.phmLen, s.phmLen);
  EXPECT_EQ(proj.rotInc, s.rotInc);
  EXPECT_EQ(proj.detInc, s.detInc);
  EXPECT_EQ(proj.focalLength, s.focalLength);
  EXPECT_EQ(proj.fieldOfView, s.fieldOfView);
  EXPECT_EQ(proj.rotStart, 0.0);
  EXPECT_EQ(proj.detStart, -s.detLen / 2);
  EXPECT_EQ(proj.label.labelType, LABEL_HISTORY);
  EXPECT_TRUE(proj.remark.empty());
  EXPECT_TRUE(proj.filename.empty());
}

TEST(ProjectionsFromScanner, DetectorStartIsHalfTheLength) {
  Phantom phm;
  // phmLen 2.5 / sqrt 2 gives a field of view, and a parallel detector
  // length, of 2.5.
  set_box(phm, 0, 2.5 / 1.4142135623730951, 0, 1);
  Scanner s(phm, "parallel", 9, 3, 1, kPi, 2, 1);
  ASSERT_FALSE(s.failed) << s.failText;
  ASSERT_NEAR(s.detLen, 2.5, 1e-15);
  Projections proj(s);
  EXPECT_NEAR(proj.detStart, -1.25, 1e-15);
  EXPECT_EQ(proj.rotStart, 0.0);

  // Laying out again for another scanner replaces the views.
  Scanner other(phm, "parallel", 4, 5, 1, kPi, 2, 1);
  proj.initFromScanner(other);
  EXPECT_EQ(proj.nView, 5);
  EXPECT_EQ(proj.nDet, 4);
  ASSERT_NE(proj.m_projData, nullptr);
  EXPECT_EQ(proj.m_projData[4]->nDet, 4);
}

}  // namespace
