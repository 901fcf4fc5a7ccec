#pragma once
// The tolerances of the curve operation in progress on this thread. Each
// public operation of the library opens a scope over its inputs; the scope
// of the outermost one sets the tolerances (toleranceAt, curve_ops.h) for
// everything it calls, the context tolerance included, and puts the context
// tolerance back when it ends.

#include "platform/gege/curve2d.h"

#include <initializer_list>

class WorkScope {
  public:
    explicit WorkScope(std::initializer_list<const GcGeCurve2d*> inputs);
    explicit WorkScope(const GcGeVoidPointerArray& inputs);
    // For inputs whose largest absolute coordinate the caller knows.
    explicit WorkScope(double magnitude) { open(magnitude); }
    ~WorkScope();
    WorkScope(const WorkScope&) = delete;
    WorkScope& operator=(const WorkScope&) = delete;

  private:
    void open(double magnitude);
    bool outermost_ = false;
    GcGeTol savedContext_;
};

// The library's default tolerance at the coordinates of the operation in
// progress (the default tolerance itself outside any operation).
const GcGeTol& workTol();
