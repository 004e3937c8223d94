#ifndef GRAPHICS_TRANSFORMATIONMATRIX2D_H
#define GRAPHICS_TRANSFORMATIONMATRIX2D_H

// Homogeneous 3 by 3 matrices for affine transforms of the plane.
//
// Row-vector convention: a point (x, y) is the row (x, y, 1) and is
// transformed as (x, y, 1)·M, so x' = m00·x + m10·y + m20 and
// y' = m01·x + m11·y + m21; the translation sits in row 2, and the product
// A·B applied to a point applies A first, then B.

// A matrix of nine doubles m[row][column] with value semantics.
class TransformationMatrix2D {
 public:
  // A new matrix is the identity.
  TransformationMatrix2D();
  explicit TransformationMatrix2D(const double elements[3][3]);

  void setIdentity();
  double determinant() const;
  // The inverse (adjugate over the determinant). A determinant below 1e-6 in
  // magnitude (or not a number) is reported as a warning and the matrix is
  // printed, followed by an empty line; the computed inverse is returned in
  // every case.
  TransformationMatrix2D invert() const;
  // Replaces (x, y) by (x, y, 1)·M.
  void applyToPoint(double& x, double& y) const;
  // Writes the three rows to standard output.
  void print() const;

  double m[3][3];
};

// A·B: the transform that applies A first.
TransformationMatrix2D matrix_product(const TransformationMatrix2D& a, const TransformationMatrix2D& b);

// Plain 3 by 3 matrices with the same layout and convention, owned by the
// caller.
typedef double Matrix2D[3][3];

// Rotates every point counter-clockwise about the origin by angle radians.
void xform_rotate_points(double x[], double y[], int n, double angle);
void xform_translate_points(double x[], double y[], int n, double dx, double dy);
void xform_scale_points(double x[], double y[], int n, double sx, double sy);

// Sets m to the identity and returns it.
double (*matrix2d_identity(Matrix2D m))[3];
void matrix2d_translate(Matrix2D m, double tx, double ty);
void matrix2d_scale(Matrix2D m, double sx, double sy);
// Counter-clockwise rotation for row vectors.
void matrix2d_rotate(Matrix2D m, double angle);
// c = a·b; c may be the same array as a or b.
void matrix2d_multiply(const Matrix2D a, const Matrix2D b, Matrix2D c);
// Replaces (x, y) by (x, y, 1)·m.
void matrix2d_transform_point(const Matrix2D m, double& x, double& y);

#endif
