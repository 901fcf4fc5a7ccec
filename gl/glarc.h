#pragma once
// The circular arc entity; also the arc geometry of the system (bulged
// polyline segments and arc edges become polylines through it).

#include "gl/glarray.h"
#include "gl/glentity.h"

class GLArc : public GLEntity {
    GL_DECLARE_CLASS(GLArc)
  public:
    enum : int { directionCW = 0x900, directionCCW = 0x901 };

    GLArc() = default;
    // Centre, radius and angles in radians (counter-clockwise).
    GLArc(const GLVector& centre, const double& radius, const double& startAngle, const double& endAngle,
          int colour, int pointCount);
    // The arc of a DXF polyline segment from start to end with the given bulge.
    GLArc(const GLVector& start, const GLVector& end, double bulge, int colour, int pointCount);

    double startAngle() const { return start_; }
    double endAngle() const { return end_; }
    double radius() const { return radius_; }
    const GLVector& centre() const { return centre_; }
    const GLVector& normal() const { return normal_; }
    int direction() const { return direction_; }
    int pointCount() const { return pointCount_; }

    // The polyline points: the cached ones when there are any, else newly computed.
    void getPoints(GLArray<GLVector>& out) const;

    void draw(int mode, GLMatLib* lib) override;
    void getExtents(GLExtents& out) override;
    void setColor(int c) override { colour_ = c; }
    int getColor() override { return colour_; }
    void transform(const GLMatrix& m) override;
    // An arc has no stream form.
    bool write(GLWriteStream&) override { return true; }
    bool read(GLReadStream&) override { return true; }

  private:
    void computePoints(GLArray<GLVector>& out) const;
    // World transformation of the arc's plane frame (centre, arbitrary axis, normal).
    GLMatrix planeFrame() const;

    GLVector centre_;
    GLVector normal_{0.0, 0.0, 1.0};
    double radius_ = 0.0;
    double start_ = 0.0;
    double end_ = 0.0;
    int pointCount_ = 32;
    int colour_ = 0;
    GLArray<GLVector> cache_{0, 10};
    int direction_ = directionCCW;
};
