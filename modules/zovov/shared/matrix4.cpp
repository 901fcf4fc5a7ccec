/*
 * Builds, chains and applies 4x4 transforms.
 */
#include "modules/zovov/shared/matrix4.h"

namespace zovov {

void Matrix4Identity(Matrix4& m) {
    for (double& v : m.m)
        v = 0.0;
    m.at(0, 0) = m.at(1, 1) = m.at(2, 2) = m.at(3, 3) = 1.0;
}

// The output is zeroed before the sums accumulate, so an operand passed as `out` would be lost
// before being read.
void Matrix4Multiply(const Matrix4& a, const Matrix4& b, Matrix4& out) {
    for (double& v : out.m)
        v = 0.0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                out.at(i, j) += b.at(i, k) * a.at(k, j);
}

void Matrix4TransformPoint(const Matrix4& m, double p[3]) {
    double r[4];
    // Each row needs the original coordinates, hence the temporary.
    for (int i = 0; i < 4; ++i)
        r[i] = p[0] * m.at(i, 0) + p[1] * m.at(i, 1) + p[2] * m.at(i, 2) + m.at(i, 3);
    p[0] = r[0];
    p[1] = r[1];
    p[2] = r[2];
}

} // namespace zovov
