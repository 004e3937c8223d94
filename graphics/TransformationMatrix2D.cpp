/*
 * Builds, combines, inverts and applies 3 by 3 matrices for row-vector points, once as a class
 * with value semantics and once as functions on arrays owned by the caller. Both forms share one
 * layout, with the translation in row 2, so their products and point transforms use the same
 * formulas. The xform functions skip matrices and change coordinate arrays in place.
 */
#include "graphics/TransformationMatrix2D.h"

#include <cmath>
#include <iostream>

#include "support/ErrorReport.h"

TransformationMatrix2D::TransformationMatrix2D() { setIdentity(); }

TransformationMatrix2D::TransformationMatrix2D(const double elements[3][3]) {
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) m[r][c] = elements[r][c];
}

void TransformationMatrix2D::setIdentity() {
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) m[r][c] = 0.0;
  m[0][0] = m[1][1] = m[2][2] = 1.0;
}

double TransformationMatrix2D::determinant() const {
  return m[0][0] * m[1][1] * m[2][2] - m[0][0] * m[1][2] * m[2][1] - m[2][2] * m[1][0] * m[0][1] +
         m[2][1] * m[1][0] * m[0][2] + m[1][2] * m[0][1] * m[2][0] - m[0][2] * m[1][1] * m[2][0];
}

TransformationMatrix2D TransformationMatrix2D::invert() const {
  const double d = determinant();
  // The negated comparison also catches a NaN determinant, which a plain "less than" would let
  // through. The warning does not stop the division below.
  if (!(std::fabs(d) >= 1e-6)) {
    error_report(ERR_WARNING, "Determinant = %g [TransformationMatrix2D::invert]", d);
    print();
    std::cout << std::endl;
  }

  TransformationMatrix2D r;
  // Each entry is a cofactor of the transposed position over d. For x' = 2x + 6 and y' = 4y, d is
  // 8, r.m[0][0] is 4 / 8 = 0.5 and r.m[2][0] is -24 / 8 = -3, giving x = 0.5x' - 3.
  r.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / d;
  r.m[0][1] = -(m[0][1] * m[2][2] - m[0][2] * m[2][1]) / d;
  r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / d;
  r.m[1][0] = -(m[1][0] * m[2][2] - m[1][2] * m[2][0]) / d;
  r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / d;
  r.m[1][2] = -(m[0][0] * m[1][2] - m[0][2] * m[1][0]) / d;
  r.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / d;
  r.m[2][1] = -(m[0][0] * m[2][1] - m[0][1] * m[2][0]) / d;
  r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / d;
  return r;
}

void TransformationMatrix2D::applyToPoint(double& x, double& y) const {
  // Both results are computed before either is stored, since yt needs the old x. Column 2 is not
  // read and nothing is divided by a third coordinate, so only affine matrices are applied fully.
  const double xt = m[0][0] * x + m[1][0] * y + m[2][0];
  const double yt = m[0][1] * x + m[1][1] * y + m[2][1];
  x = xt;
  y = yt;
}

void TransformationMatrix2D::print() const {
  for (int r = 0; r < 3; r++) std::cout << m[r][0] << " " << m[r][1] << " " << m[r][2] << std::endl;
}

TransformationMatrix2D matrix_product(const TransformationMatrix2D& a, const TransformationMatrix2D& b) {
  TransformationMatrix2D c;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) c.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
  return c;
}

void xform_rotate_points(double x[], double y[], int n, double angle) {
  const double cosA = std::cos(angle);
  const double sinA = std::sin(angle);
  for (int i = 0; i < n; i++) {
    // The old x must survive until yt is computed. A quarter turn takes (1, 0) to (0, 1), up to
    // rounding.
    const double xt = x[i] * cosA - y[i] * sinA;
    const double yt = x[i] * sinA + y[i] * cosA;
    x[i] = xt;
    y[i] = yt;
  }
}

void xform_translate_points(double x[], double y[], int n, double dx, double dy) {
  for (int i = 0; i < n; i++) {
    x[i] += dx;
    y[i] += dy;
  }
}

void xform_scale_points(double x[], double y[], int n, double sx, double sy) {
  for (int i = 0; i < n; i++) {
    x[i] *= sx;
    y[i] *= sy;
  }
}

double (*matrix2d_identity(Matrix2D m))[3] {
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) m[r][c] = 0.0;
  m[0][0] = m[1][1] = m[2][2] = 1.0;
  return m;
}

// Replaces whatever m held; to add a shift to an existing transform, build it separately and use
// matrix2d_multiply.
void matrix2d_translate(Matrix2D m, double tx, double ty) {
  matrix2d_identity(m);
  m[2][0] = tx;
  m[2][1] = ty;
}

void matrix2d_scale(Matrix2D m, double sx, double sy) {
  matrix2d_identity(m);
  m[0][0] = sx;
  m[1][1] = sy;
}

void matrix2d_rotate(Matrix2D m, double angle) {
  const double cosA = std::cos(angle);
  const double sinA = std::sin(angle);
  matrix2d_identity(m);
  m[0][0] = cosA;
  // The sine is positive here and negative in row 1 because points are rows: (1, 0) is taken to
  // row 0, (cosA, sinA).
  m[0][1] = sinA;
  m[1][0] = -sinA;
  m[1][1] = cosA;
}

void matrix2d_multiply(const Matrix2D a, const Matrix2D b, Matrix2D c) {
  // The product is gathered in t first, because writing straight into c would overwrite factors
  // still needed when c is a or b.
  double t[3][3];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) t[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) c[i][j] = t[i][j];
}

void matrix2d_transform_point(const Matrix2D m, double& x, double& y) {
  const double xt = m[0][0] * x + m[1][0] * y + m[2][0];
  const double yt = m[0][1] * x + m[1][1] * y + m[2][1];
  x = xt;
  y = yt;
}
