#pragma once
// A 4x4 matrix of doubles, row-major (element [r][c] at index 4r + c), acting
// on column vectors (x, y, z, 1): the translation sits in column 3 and the
// fourth row is carried along but never divided by.

namespace zovov {

struct Matrix4 {
    double m[16];
    double& at(int r, int c) { return m[4 * r + c]; }
    double at(int r, int c) const { return m[4 * r + c]; }
};

void Matrix4Identity(Matrix4& m);
// out := b * a (the second operand on the left: first a, then b). `out` must
// not be one of the operands.
void Matrix4Multiply(const Matrix4& a, const Matrix4& b, Matrix4& out);
// Maps the point in place; the fourth coordinate is dropped.
void Matrix4TransformPoint(const Matrix4& m, double p[3]);

} // namespace zovov
