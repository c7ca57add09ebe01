// The nearest point on a cubic Bezier curve to a given point, and the small
// double-precision root-finding library it is written in. The distance
// condition (B(t) − P)·B′(t) = 0 becomes a degree-5 Bezier polynomial whose
// roots are found by recursive subdivision.
#pragma once

#include "foundation/maths/double_vector.h"
#include "foundation/maths/vector.h"

// Subdivision depth of the root search; also the recursion bound.
constexpr int kBezierMaxDepth = 64;
// Highest degree the de Casteljau table holds.
constexpr int kBezierMaxDegree = 5;
// Steps HybridRoot takes before it settles for its current estimate.
constexpr int kHybridRootMaxSteps = 100;

using RootFunction = double (*)(double);

// Largest common divisor by Stein's halving method; 1 when either argument is
// negative; gcd(0, b) = b.
int GcdInt(int a, int b);
// Real roots of a·x² + b·x + c written to roots[0..1]; returns their number.
int QuadraticRoots(double a, double b, double c, double roots[2]);
double RegulaFalsiStep(RootFunction f, double a, double b);
double NewtonStep(RootFunction f, RootFunction df, double x);
// Newton steps kept inside [lo, hi] by regula falsi; the first x with
// |f(x)| ≤ tolerance, or the estimate after kHybridRootMaxSteps steps.
double HybridRoot(double lo, double hi, double tolerance, RootFunction f, RootFunction df);

// The point at t of the curve with degree + 1 control points (degree ≤ 5), and
// optionally the control points of the halves split at t. An unsupported degree
// gives (0, 0) and leaves the halves alone.
DVec2* BezierPoint(DVec2* out, const DVec2* v, int degree, double t, DVec2* left, DVec2* right);
// A new malloc'd array of 6 control points: (B(t) − P)·B′(t) as a degree-5
// Bezier in t (x = k/5). Null when memory runs out.
DVec2* BezierDistanceForm(const DVec2& p, const DVec2* v);
int CountSignChanges(const DVec2* w, int degree);
bool ControlPolygonFlat(const DVec2* w, int degree);
// Roots in t of the curve's y (roots holds degree entries); returns how many,
// left half's roots first.
int FindBezierRoots(const DVec2* w, int degree, double* roots, int depth);
// Prints "t : %4.12f" with the chosen parameter to standard output.
DVec2* NearestPointOnBezier(DVec2* out, const DVec2& p, const DVec2* v);
Vec2* NearestPointOnCubic(Vec2* out, const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3,
                          const Vec2& point);
