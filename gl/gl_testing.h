#pragma once
// What the graphics library's tests share: arrays built from a list as the
// entities take them, and points compared within a tolerance.

#include "gl/glarray.h"
#include "gl/globject.h"
#include "gl/glvector.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>

namespace gltest {

inline constexpr double pi = 3.141592653589793;

// A heap array of the points (an entity that takes it owns it).
inline GLArray<GLVector>* vectors(std::initializer_list<GLVector> v) {
    auto* a = new GLArray<GLVector>(0, 10);
    for (const GLVector& p : v)
        a->add(p);
    return a;
}

inline GLUIntArray* uints(std::initializer_list<std::uint32_t> v) {
    auto* a = new GLUIntArray(0, 10);
    for (std::uint32_t x : v)
        a->add(x);
    return a;
}

inline void expectNear(const GLVector& a, const GLVector& b, double tol = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

} // namespace gltest
