/*
 * Keeps a circular arc as centre, normal, radius, two angles and a direction, and turns it into a
 * polyline for drawing, extents and callers. Both constructors set only these parameters; the
 * points are sampled later in a plane frame derived from the normal and centre. Drawing and
 * extents fill a shared point cache on first use, and a transformation is applied to the
 * parameters and the cached points alike.
 */
#include "gl/glarc.h"

#include <GL/gl.h>
#include <cmath>

GLClass* GLArc::classRecord = nullptr;
GLObject* GLArc::newObject() {
    return new GLArc;
}

namespace {
const double pi = 3.141592653589793;
const double twoPi = gl_detail::twoPi;
} // namespace

GLArc::GLArc(const GLVector& centre, const double& radius, const double& startAngle, const double& endAngle,
             int colour, int pointCount)
    : centre_(centre), radius_(radius), start_(startAngle), end_(endAngle), pointCount_(pointCount),
      colour_(colour) {}

GLArc::GLArc(const GLVector& p, const GLVector& q, double bulge, int colour, int pointCount)
    : pointCount_(pointCount), colour_(colour) {
    // The bulge is the tangent of a quarter of the included angle, so 1 gives pi, a semicircle.
    double theta = 4.0 * std::atan(bulge);
    double chord = GLVector::distance(q, p);
    // Signed distance from the chord's midpoint to the centre, along the left normal. For p (0,
    // 0), q (2, 0) and bulge 0.1, tan(theta / 2) is about 0.202 and h is 4.95. A semicircle is set
    // to exactly 0, since the computed tangent near pi / 2 is huge but finite.
    double h = (theta == pi || theta == -pi) ? 0.0 : (chord * 0.5) / std::tan(theta * 0.5);
    GLVector d = q;
    d -= p;
    GLVector left = GLVector::zAxis.cross(d);
    left.normalize();
    centre_.set((p.x + q.x) * 0.5 + h * left.x, (p.y + q.y) * 0.5 + h * left.y,
                (p.z + q.z) * 0.5 + h * left.z);
    GLVector rs = p;
    rs -= centre_;
    GLVector re = q;
    re -= centre_;
    start_ = GLVector::xAxis.angleTo(rs, GLVector::zAxis);
    end_ = GLVector::xAxis.angleTo(re, GLVector::zAxis);
    direction_ = bulge < 0.0 ? directionCW : directionCCW;
    radius_ = rs.length();
}

GLMatrix GLArc::planeFrame() const {
    GLVector x;
    normal_.arbitraryAxis(x);
    GLVector y = normal_.cross(x);
    GLMatrix m;
    GLVector origin;
    GLMatrix::alignFrames(m, origin, GLVector::xAxis, GLVector::yAxis, GLVector::zAxis, centre_, x, y,
                          normal_);
    return m;
}

void GLArc::computePoints(GLArray<GLVector>& out) const {
    int n = pointCount_;
    // Fewer than two points have no step between them.
    if (n < 2)
        n = 2;
    if (!out.setCount(std::uint32_t(n)))
        return;
    double span, step;
    // Clockwise from 0 to pi the span is -pi + 2 pi = pi and the step is negative, so the points
    // pass through 3 pi / 2. Equal angles give a full turn.
    if (direction_ == directionCW) {
        span = start_ - end_;
        if (start_ <= end_)
            span += twoPi;
        step = -span / (n - 1);
    } else {
        span = end_ - start_;
        if (end_ <= start_)
            span += twoPi;
        step = span / (n - 1);
    }
    GLMatrix frame = planeFrame();
    for (int i = 0; i < n; ++i) {
        double a = start_ + i * step;
        GLVector p(radius_ * std::cos(a), radius_ * std::sin(a), 0.0);
        out[std::uint32_t(i)] = p.transformPoint(frame);
    }
}

void GLArc::getPoints(GLArray<GLVector>& out) const {
    if (cache_.count())
        out = cache_;
    else
        computePoints(out);
}

void GLArc::getExtents(GLExtents& out) {
    if (!cache_.count())
        computePoints(cache_);
    out.reset();
    for (std::uint32_t i = 0; i < cache_.count(); ++i)
        out.addPoint(cache_[i]);
}

void GLArc::draw(int, GLMatLib* lib) {
    LineState s = beginLines();
    if (!cache_.count())
        computePoints(cache_);
    if (cache_.count()) {
        glBegin(GL_LINE_STRIP);
        if (lib) {
            lib->setCurrent(colour_);
            lib->applyColour();
        }
        for (std::uint32_t i = 0; i < cache_.count(); ++i) {
            GLVector p = mapPoint(cache_[i]);
            glVertex3dv(&p.x);
        }
        glEnd();
    }
    endLines(s);
}

void GLArc::transform(const GLMatrix& m) {
    GLVector xi = GLVector::xAxis, yi = GLVector::yAxis, zi = GLVector::zAxis;
    xi.transformDirection(m);
    yi.transformDirection(m);
    zi.transformDirection(m);
    // A mirroring matrix makes this triple product negative and reverses the sense of travel.
    if (zi.dot(xi.cross(yi)) < 0.0)
        direction_ = direction_ == directionCW ? directionCCW : directionCW;

    // The end directions need the old frame, so they are taken before centre_ and normal_ change.
    GLMatrix frame = planeFrame();
    GLVector rs(std::cos(start_), std::sin(start_), 0.0);
    GLVector re(std::cos(end_), std::sin(end_), 0.0);
    rs.transformDirection(frame);
    re.transformDirection(frame);

    centre_.transformPoint(m);
    normal_.transformDirection(m);
    normal_.normalize();
    rs.transformDirection(m);
    re.transformDirection(m);

    // Both vectors started with unit length, so they now carry the scale: a uniform factor of 3
    // gives sqrt(3 * 3) = 3.
    radius_ *= std::sqrt(re.length() * rs.length());
    GLVector x;
    normal_.arbitraryAxis(x);
    start_ = x.angleTo(rs, normal_);
    end_ = x.angleTo(re, normal_);
    for (std::uint32_t i = 0; i < cache_.count(); ++i)
        cache_[i].transformPoint(m);
}
