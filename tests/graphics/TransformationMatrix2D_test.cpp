/*
 * Checks 3 by 3 matrices that act on row vectors, so translation sits in the bottom row and the
 * left factor of a product acts first. The same convention is checked through the
 * TransformationMatrix2D class, through free functions on plain Matrix2D arrays, and through
 * functions that change x and y arrays in place. Tests of inversion capture standard output,
 * because a determinant below the limit is reported there while the inverse is still returned.
 */
#include "graphics/TransformationMatrix2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/TestUtil.h"
#include "support/ErrorReport.h"

namespace {

const double kPi = 3.14159265358979323846;

TransformationMatrix2D make(double m00, double m01, double m02, double m10, double m11, double m12, double m20,
                            double m21, double m22) {
  const double e[3][3] = {{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}};
  return TransformationMatrix2D(e);
}

// Failures are non-fatal, so one run lists each element that differs. A tolerance of 0.0 demands
// equality, and a NaN on either side fails.
void expect_matrix_near(const TransformationMatrix2D& a, const TransformationMatrix2D& b, double tol) {
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << "element " << r << c;
}

class TransformationMatrix2DTest : public ::testing::Test {
 protected:
  // The error count outlives a single test; without the reset, warnings from an earlier inversion
  // could break the check for a count of zero.
  void SetUp() override { error_report_reset(); }
};

TEST_F(TransformationMatrix2DTest, ProductAppliesLeftFactorFirst) {
  // (x, y, 1)·(translate(1, 2)·rotate(π/2)) translates, then rotates.
  TransformationMatrix2D t, r;
  // The origin goes to (1, 2) and then to (-2, 1). With the factors swapped, the rotation would
  // leave it at the origin and the result would be (1, 2).
  t.m[2][0] = 1.0;
  t.m[2][1] = 2.0;
  r.m[0][0] = 0.0;
  r.m[0][1] = 1.0;
  r.m[1][0] = -1.0;
  r.m[1][1] = 0.0;
  double x = 0.0, y = 0.0;
  matrix_product(t, r).applyToPoint(x, y);
  EXPECT_NEAR(x, -2.0, 1e-15);
  EXPECT_NEAR(y, 1.0, 1e-15);

  // Element by element against a product written out by hand.
  const TransformationMatrix2D a = make(1, 2, 0, 3, 4, 0, 5, 6, 1);
  const TransformationMatrix2D b = make(7, 8, 0, 9, 10, 0, 11, 12, 1);
  // Small integers multiply exactly, hence the zero tolerance. The bottom row includes b's
  // translation: 5·7 + 6·9 + 11 = 100.
  expect_matrix_near(matrix_product(a, b), make(25, 28, 0, 57, 64, 0, 100, 112, 1), 0.0);
}

TEST_F(TransformationMatrix2DTest, ApplyToPointUsesRowVectorConvention) {
  const TransformationMatrix2D a = make(1, 2, 0, 3, 4, 0, 5, 6, 1);
  double x = 2.0, y = -1.0;
  a.applyToPoint(x, y);
  EXPECT_EQ(x, 1.0 * 2 + 3.0 * -1 + 5);  // m00·x + m10·y + m20
  EXPECT_EQ(y, 2.0 * 2 + 4.0 * -1 + 6);  // m01·x + m11·y + m21
}

TEST_F(TransformationMatrix2DTest, DeterminantUsesAllNineElements) {
  // Expanding along the first row gives 2·4 + 3·11 + 1·8 = 49; the upper left 2 by 2 block alone
  // would give 6.
  EXPECT_DOUBLE_EQ(make(2, -3, 1, 2, 0, -1, 1, 4, 5).determinant(), 49.0);
  EXPECT_DOUBLE_EQ(TransformationMatrix2D().determinant(), 1.0);
}

TEST_F(TransformationMatrix2DTest, InverseTimesMatrixIsIdentity) {
  const TransformationMatrix2D a = make(2, -3, 1, 2, 0, -1, 1, 4, 5);
  testutil::CaptureStdout capture;
  const TransformationMatrix2D inv = a.invert();
  EXPECT_EQ(capture.finish(), "");
  // Matrix products depend on order, so the inverse is tried on both sides.
  expect_matrix_near(matrix_product(a, inv), TransformationMatrix2D(), 1e-15);
  expect_matrix_near(matrix_product(inv, a), TransformationMatrix2D(), 1e-15);
}

TEST_F(TransformationMatrix2DTest, IdentityInvertsSilently) {
  testutil::CaptureStdout capture;
  const TransformationMatrix2D inv = TransformationMatrix2D().invert();
  EXPECT_EQ(capture.finish(), "");
  expect_matrix_near(inv, TransformationMatrix2D(), 0.0);
  EXPECT_EQ(error_report_count(), 0);
}

TEST_F(TransformationMatrix2DTest, NearSingularInverseWarnsPrintsAndStillInverts) {
  const TransformationMatrix2D a = make(0.0005, 0, 0, 0, 0.001, 0, 0, 0, 1);
  testutil::CaptureStdout capture;
  const TransformationMatrix2D inv = a.invert();
  // The determinant 0.0005 · 0.001 = 5e-07 lies below the limit of 1e-6. The matrix printed is the
  // input, not the inverse, and an empty line follows it.
  EXPECT_EQ(capture.finish(),
            "WARNING ERROR: Determinant = 5e-07 [TransformationMatrix2D::invert]\n"
            "0.0005 0 0\n"
            "0 0.001 0\n"
            "0 0 1\n"
            "\n");
  EXPECT_DOUBLE_EQ(inv.m[0][0], 2000.0);
  EXPECT_DOUBLE_EQ(inv.m[1][1], 1000.0);
}

TEST_F(TransformationMatrix2DTest, DeterminantOfExactlyTheLimitDoesNotWarn) {
  const TransformationMatrix2D a = make(1e-6, 0, 0, 0, 1, 0, 0, 0, 1);
  // Guards the premise: if rounding moved the product off 1e-6, the test would no longer sit on
  // the boundary.
  ASSERT_EQ(a.determinant(), 1e-6);
  testutil::CaptureStdout capture;
  const TransformationMatrix2D inv = a.invert();
  EXPECT_EQ(capture.finish(), "");
  EXPECT_DOUBLE_EQ(inv.m[0][0], 1e6);
}

TEST_F(TransformationMatrix2DTest, SingularAndNanMatricesWarnAndYieldNonFiniteElements) {
  testutil::CaptureStdout capture;
  const TransformationMatrix2D inv = make(0, 0, 0, 0, 1, 0, 0, 0, 1).invert();
  // NaN compares false with every number, so a bare "less than the limit" test would let it pass
  // without the warning expected here.
  const TransformationMatrix2D nanInv = make(NAN, 0, 0, 0, 1, 0, 0, 0, 1).invert();
  const std::string out = capture.finish();
  EXPECT_NE(out.find("WARNING ERROR: Determinant = 0 [TransformationMatrix2D::invert]\n"), std::string::npos);
  EXPECT_NE(out.find("WARNING ERROR: Determinant = nan [TransformationMatrix2D::invert]\n"), std::string::npos);
  EXPECT_FALSE(std::isfinite(inv.m[1][1]));
  EXPECT_FALSE(std::isfinite(nanInv.m[0][0]));
}

TEST_F(TransformationMatrix2DTest, PrintWritesRowsInDefaultFormat) {
  testutil::CaptureStdout capture;
  make(1.5, -2, 1234567, 1e-7, 0, 3.14159265, 0, 0, 1).print();
  // Default stream format keeps six significant digits, so 1234567 is shortened to 1.23457e+06.
  EXPECT_EQ(capture.finish(), "1.5 -2 1.23457e+06\n1e-07 0 3.14159\n0 0 1\n");
}

TEST(PlainMatrix, RotateTranslateScaleBuildRowVectorMatrices) {
  Matrix2D r, t, s, c;
  matrix2d_rotate(r, kPi / 2);
  matrix2d_translate(t, 1.0, 2.0);
  matrix2d_scale(s, 3.0, 4.0);
  EXPECT_DOUBLE_EQ(t[2][0], 1.0);
  EXPECT_DOUBLE_EQ(t[2][1], 2.0);
  EXPECT_DOUBLE_EQ(s[0][0], 3.0);
  EXPECT_DOUBLE_EQ(s[1][1], 4.0);
  EXPECT_DOUBLE_EQ(s[2][2], 1.0);

  // Scale, then translate, then rotate: (1, 1) → (3, 4) → (4, 6) → (−6, 4).
  matrix2d_multiply(s, t, c);
  // The target is also the left factor here, which relies on multiplication in place.
  matrix2d_multiply(c, r, c);
  double x = 1.0, y = 1.0;
  matrix2d_transform_point(c, x, y);
  EXPECT_NEAR(x, -6.0, 1e-14);
  EXPECT_NEAR(y, 4.0, 1e-14);
}

TEST(PlainMatrix, MultiplyInPlaceMatchesSeparateTarget) {
  Matrix2D a = {{1, 2, 0}, {3, 4, 0}, {5, 6, 1}};
  Matrix2D b = {{7, 8, 0}, {9, 10, 0}, {11, 12, 1}};
  Matrix2D separate, intoA, intoB;
  matrix2d_multiply(a, b, separate);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) intoA[i][j] = a[i][j], intoB[i][j] = b[i][j];
  // Writing straight into the target would spoil later sums: once element 00 holds 25, element 01
  // would become 25·8 + 2·10 = 220 instead of 28.
  matrix2d_multiply(intoA, b, intoA);
  matrix2d_multiply(a, intoB, intoB);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      EXPECT_EQ(intoA[i][j], separate[i][j]);
      EXPECT_EQ(intoB[i][j], separate[i][j]);
    }
  // Anchors the comparison to a known value, since three equally wrong products would still agree.
  EXPECT_EQ(separate[2][1], 112.0);
}

TEST(PlainMatrix, IdentityReturnsItsArgument) {
  // Filled with nines so that elements left unwritten show up.
  Matrix2D m = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
  EXPECT_EQ(matrix2d_identity(m), &m[0]);
  EXPECT_EQ(m[0][0], 1.0);
  EXPECT_EQ(m[0][1], 0.0);
  EXPECT_EQ(m[2][0], 0.0);
  EXPECT_EQ(m[2][2], 1.0);
}

TEST(PointArrays, RotateQuarterTurnCounterClockwise) {
  double x[] = {1.0, 0.0};
  double y[] = {0.0, 1.0};
  // Each new y needs the old x, so both coordinates must be read before either is stored.
  xform_rotate_points(x, y, 2, kPi / 2);
  EXPECT_NEAR(x[0], 0.0, 1e-15);
  EXPECT_NEAR(y[0], 1.0, 1e-15);
  EXPECT_NEAR(x[1], -1.0, 1e-15);
  EXPECT_NEAR(y[1], 0.0, 1e-15);
}

TEST(PointArrays, TranslateAndScale) {
  double x[] = {1.0, -2.0};
  double y[] = {3.0, 0.5};
  xform_translate_points(x, y, 2, 0.5, -1.0);
  EXPECT_EQ(x[0], 1.5);
  EXPECT_EQ(y[1], -0.5);
  // Scales the points already moved: x[1] goes from -2 to -1.5 to -3, and y[0] from 3 to 2 to -8.
  xform_scale_points(x, y, 2, 2.0, -4.0);
  EXPECT_EQ(x[1], -3.0);
  EXPECT_EQ(y[0], -8.0);
}

TEST(PointArrays, CountOfZeroOrLessChangesNothing) {
  for (int n : {0, -3}) {
    // Declared inside the loop so that each count starts from fresh values.
    double x[] = {1.0, 2.0};
    double y[] = {3.0, 4.0};
    xform_rotate_points(x, y, n, 1.0);
    xform_translate_points(x, y, n, 1.0, 1.0);
    xform_scale_points(x, y, n, 2.0, 2.0);
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(x[1], 2.0);
    EXPECT_EQ(y[0], 3.0);
    EXPECT_EQ(y[1], 4.0);
  }
}

}  // namespace
