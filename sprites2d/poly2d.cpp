// Building outlines: the nine description modes, with arcs stepped about two
// units of arc at a time, ellipses stepped by their curvature, Bézier groups
// of ten points, the foundation's cubic spline and B-spline samplers; and the
// outline's own bookkeeping (position, bounds, clones, flattening).
#include "sprites2d/poly2d.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/maths/bspline_curve.h"
#include "foundation/maths/cubic_spline.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
// Points one description may give: more are ignored.
constexpr uint32_t kPoly2DMaxInputPoints = 1 << 16;
// Steps of one circular arc at most (a radius past some 160,000 units).
constexpr double kPoly2DMaxArcSteps = 1 << 19;

const QEN_ScriptList* ItemList(const QEN_ScriptList* list, uint32_t i) {
  const QEN_ScriptValue* v = list->GetValue(i);
  return v ? v->GetList() : nullptr;
}

// The items of a list that are lists of at least two numbers, as points;
// bulges receive a third number (0 when absent).
std::vector<Vec2> ReadPoints(const QEN_ScriptList* list, std::vector<float>* bulges = nullptr) {
  std::vector<Vec2> out;
  if (!list) return out;
  const uint32_t n = std::min(list->GetCount(), kPoly2DMaxInputPoints);
  for (uint32_t i = 0; i < n; ++i) {
    const QEN_ScriptList* item = ItemList(list, i);
    if (!item || item->GetCount() < 2) continue;
    out.emplace_back(item->GetFloat(0), item->GetFloat(1));
    if (bulges) bulges->push_back(item->GetCount() > 2 ? item->GetFloat(2) : 0.0f);
  }
  return out;
}

float Number(const QEN_ScriptList* list, uint32_t i) { return i < list->GetCount() ? list->GetFloat(i) : 0.0f; }

// A circular arc from a0 to a1 (radians), about two units of arc per step.
void AppendArc(std::vector<Vec2>* out, Vec2 c, double r, double a0, double a1, bool clockwise) {
  if (!(r >= 1e-6) || !std::isfinite(r) || !std::isfinite(a0) || !std::isfinite(a1)) return;
  double step = std::min(0.5, std::fabs(2.0 / r));
  if (!clockwise) {
    if (a0 + 1e-10 >= a1) a1 += kTwoPi;
  } else {
    if (a0 <= a1 + 1e-10) a0 += kTwoPi;
    step = -step;
  }
  const double span = std::fabs(a1 - a0);
  // A huge radius would step below the angle's precision and never end.
  if (span / std::fabs(step) > kPoly2DMaxArcSteps) step = std::copysign(span / kPoly2DMaxArcSteps, step);
  for (double a = a0; std::fabs(a - a0) < span; a += step)
    out->emplace_back(static_cast<float>(c.x + r * std::cos(a)), static_cast<float>(c.y + r * std::sin(a)));
  const Vec2 end(static_cast<float>(c.x + r * std::cos(a1)), static_cast<float>(c.y + r * std::sin(a1)));
  if (out->empty() || out->back().x != end.x || out->back().y != end.y) out->push_back(end);
}

// An elliptic arc in parameter u, stepped finer where the curve bends more.
void AppendEllipse(std::vector<Vec2>* out, Vec2 c, double rx, double ry, double rotation, double u0, double u1,
                   bool clockwise) {
  // The step never falls below span / 2048, so every finite arc ends.
  if (!std::isfinite(rx) || !std::isfinite(ry) || !std::isfinite(u0) || !std::isfinite(u1) || !std::isfinite(rotation))
    return;
  double span = clockwise ? std::fmod(u0 - u1 - kPi, kTwoPi) + kPi : std::fmod(u1 - u0 - kPi, kTwoPi) + kPi;
  if (span <= 1e-8) span = kTwoPi;
  const double last = clockwise ? u0 - span : u0 + span;
  const double cr = std::cos(-rotation), sr = std::sin(-rotation);
  auto at = [&](double u) {
    const double x = rx * std::cos(u), y = -ry * std::sin(u);
    return Vec2(static_cast<float>(c.x + x * cr - y * sr), static_cast<float>(c.y + x * sr + y * cr));
  };
  double u = u0;
  while (std::fabs(u - u0) < span) {
    out->push_back(at(u));
    const double cu = ry * std::cos(u), su = rx * std::sin(u);
    const double area = std::max(cu * cu + su * su, 1.5e-15);
    const double step = std::clamp(rx * ry / std::pow(area, 1.5), span / 2048.0, 0.7853982);
    u += clockwise ? -step : step;
  }
  out->push_back(at(last));
}

}  // namespace

// ---- Step cursors ----

Poly2DStep::Poly2DStep() { handle_ = HandleRegister(this, kPoly2DStepTypeMask); }

Poly2DStep::~Poly2DStep() { HandleUnregister(handle_); }

Poly2D* Poly2DStep::Current() const { return static_cast<Poly2D*>(HandleLookup(current_, kPoly2DTypeMask)); }

Poly2D* Poly2DStep::Parent() const {
  return parent_ ? static_cast<Poly2D*>(HandleLookup(parent_, kPoly2DTypeMask)) : nullptr;
}

void Poly2DStep::SetOutlines(Poly2D* current, Poly2D* parent) {
  current_ = current ? current->Handle() : 0;
  parent_ = parent ? parent->Handle() : 0;
}

// ---- The outline ----

Poly2D::Poly2D() { handle_ = HandleRegister(this, kPoly2DTypeMask); }

Poly2D::~Poly2D() {
  Clear();
  HandleUnregister(handle_);
}

void Poly2D::Clear() {
  points_.clear();
  points_.shrink_to_fit();
  triangles_.clear();
  triangles_.shrink_to_fit();
  children_.clear();
}

void Poly2D::AddChild(std::vector<Vec2> points) {
  auto child = std::make_unique<Poly2D>();
  child->points_ = std::move(points);
  child->position_ = position_;
  child->index_ = static_cast<int32_t>(children_.size());
  children_.push_back(std::move(child));
}

void Poly2D::BuildBulge(const QEN_ScriptList* description) {
  std::vector<float> bulges;
  std::vector<Vec2> p = ReadPoints(description, &bulges);
  if (std::none_of(bulges.begin(), bulges.end(), [](float b) { return std::fabs(b) >= 1e-10; })) {
    points_ = std::move(p);
    return;
  }
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    const double b = bulges[i];
    const Vec2 P = p[i], Q = p[i + 1];
    if (std::fabs(b) < 1e-10) {
      AddChild({P, Q});
      continue;
    }
    const double theta = 4.0 * std::atan(b);
    const double mx = (double(P.x) + Q.x) / 2, my = (double(P.y) + Q.y) / 2;
    const double dx = double(Q.x) - P.x, dy = double(Q.y) - P.y;
    const double half = std::sqrt(dx * dx + dy * dy) / 2;
    const double alpha = std::atan2(dy, dx);
    const double r = std::fabs(half / std::sin(theta / 2));
    double h = std::sqrt(std::fabs(r * r - half * half));
    const double beta = b > 0 ? alpha + kPi / 2 : alpha - kPi / 2;
    if (std::fabs(theta) > kPi) h = -h;
    const Vec2 c(static_cast<float>(mx + h * std::cos(beta)), static_cast<float>(my + h * std::sin(beta)));
    std::vector<Vec2> arc;
    AppendArc(&arc, c, r, std::atan2(double(P.y) - c.y, double(P.x) - c.x),
              std::atan2(double(Q.y) - c.y, double(Q.x) - c.x), b < 0);
    if (!arc.empty()) AddChild(std::move(arc));
  }
}

void Poly2D::Build(const QEN_ScriptList* d, int32_t mode) {
  Clear();
  if (!d) return;
  switch (mode) {
    case POLY2D_MODE_VERTEX: points_ = ReadPoints(d); break;
    case POLY2D_MODE_VERTEX_BULGE: BuildBulge(d); break;
    case POLY2D_MODE_ARC:
      AppendArc(&points_, Vec2(Number(d, 0), Number(d, 1)), Number(d, 2), Number(d, 3), Number(d, 4), false);
      std::reverse(points_.begin(), points_.end());
      break;
    case POLY2D_MODE_CIRCLE:
      AppendEllipse(&points_, Vec2(Number(d, 0), Number(d, 1)), Number(d, 2), Number(d, 2), 0.0, 0.0, kTwoPi, false);
      break;
    case POLY2D_MODE_ELLIPSE: {
      const Vec2 major(Number(d, 2), Number(d, 3));
      const double rx = major.Length();
      AppendEllipse(&points_, Vec2(Number(d, 0), Number(d, 1)), rx, rx * Number(d, 4), -double(major.Angle()),
                    Number(d, 5) + kTwoPi, Number(d, 6) + kTwoPi, false);
      break;
    }
    case POLY2D_MODE_BEZIER: {
      const std::vector<Vec2> p = ReadPoints(d);
      // Points past the last whole group of four are ignored.
      for (size_t g = 0; g + 4 <= p.size(); g += 4) {
        const Vec2 p0 = p[g], p1 = p[g + 1], p2 = p[g + 2], p3 = p[g + 3];
        const Vec2 c(3 * (p1.x - p0.x), 3 * (p1.y - p0.y));
        const Vec2 b(3 * (p2.x - p1.x) - c.x, 3 * (p2.y - p1.y) - c.y);
        const Vec2 a(p3.x - p0.x - c.x - b.x, p3.y - p0.y - c.y - b.y);
        std::vector<Vec2> curve;
        float t = 0.0f;
        for (int i = 0; i < 10; ++i, t += 0.1f)
          curve.emplace_back(a.x * t * t * t + b.x * t * t + c.x * t + p0.x,
                             a.y * t * t * t + b.y * t * t + c.y * t + p0.y);
        AddChild(std::move(curve));
      }
      break;
    }
    case POLY2D_MODE_SPLINE: {
      const std::vector<Vec2> p = ReadPoints(d);
      CubicSpline spline(p.data(), static_cast<int32_t>(p.size()));
      if (spline.Count() < 2) break;
      spline.ComputeOpen();
      const int32_t count = spline.CountPoints();
      if (count <= 0) break;
      points_.resize(static_cast<size_t>(count));
      int32_t at = 0;
      if (spline.GetPoints(points_.data(), count, &at) == 0) at = 0;
      points_.resize(static_cast<size_t>(at));
      break;
    }
    case POLY2D_MODE_BSPLINE: {
      const int32_t degree = static_cast<int32_t>(Number(d, 0));
      const bool closed = (d->GetCount() > 1 ? d->GetInt(1) : 0) & 1;
      std::vector<Vec2> control = d->GetCount() > 2 ? ReadPoints(ItemList(d, 2)) : std::vector<Vec2>();
      if (control.empty() || degree < 1 || degree >= kBSplineMaxControlPoints) break;
      if (closed)
        for (int32_t i = 0, n = static_cast<int32_t>(control.size()); i < degree; ++i)
          control.push_back(control[i % n]);
      const int32_t m = static_cast<int32_t>(control.size());
      if (m > kBSplineMaxControlPoints || int64_t(m) * 8 > kBSplineMaxSamples) break;
      BSplineCurve curve;
      if (const QEN_ScriptList* knots = d->GetCount() > 3 ? ItemList(d, 3) : nullptr;
          knots && knots->GetCount() == uint32_t(m + degree + 1))
        for (uint32_t i = 0; i < knots->GetCount(); ++i) curve.knots.push_back(knots->GetFloat(i));
      const std::vector<double> weights(static_cast<size_t>(m), 1.0);
      std::vector<Vec2> out(static_cast<size_t>(8 * m));
      const bool ok = closed ? curve.SamplePeriodic(m, degree + 1, 8 * m, control.data(), weights.data(), out.data())
                             : curve.SampleOpen(m, degree + 1, 8 * m, control.data(), weights.data(), out.data());
      if (ok) points_ = std::move(out);
      break;
    }
    case POLY2D_MODE_LINE: points_ = {Vec2(Number(d, 0), Number(d, 1)), Vec2(Number(d, 2), Number(d, 3))}; break;
    default: break;
  }
}

void Poly2D::SetPos(float x, float y) {
  position_ = Vec2(x, y);
  for (auto& c : children_) c->SetPos(x, y);
}

Vec2 Poly2D::GetPoint(uint32_t i) const { return i < points_.size() ? World(i) : Vec2(); }

void Poly2D::GetBBox(Vec2* min, Vec2* max) const {
  *min = Vec2(FLT_MAX, FLT_MAX);
  *max = Vec2(-FLT_MAX, -FLT_MAX);
  GetBounds(min, max);
}

void Poly2D::GetBounds(Vec2* min, Vec2* max) const {
  for (size_t i = 0; i < points_.size(); ++i) {
    const Vec2 p = World(i);
    min->x = std::min(min->x, p.x);
    min->y = std::min(min->y, p.y);
    max->x = std::max(max->x, p.x);
    max->y = std::max(max->y, p.y);
  }
  for (const auto& c : children_) c->GetBounds(min, max);
}

std::unique_ptr<Poly2D> Poly2D::Clone() const {
  auto copy = std::make_unique<Poly2D>();
  copy->points_ = points_;
  copy->position_ = position_;
  copy->index_ = index_;
  for (const auto& c : children_) copy->children_.push_back(c->Clone());
  return copy;
}

void Poly2D::SetPoints(const Vec2* points, uint32_t n) {
  points_.assign(points, points + n);
  triangles_.clear();
}

void Poly2D::Flatten() {
  for (const auto& c : children_) points_.insert(points_.end(), c->points_.begin(), c->points_.end());
  children_.clear();
  triangles_.clear();
}

bool Poly2D::FirstWorldPoint(Vec2* out) const {
  if (!points_.empty()) {
    *out = World(0);
    return true;
  }
  return !children_.empty() && children_.front()->FirstWorldPoint(out);
}
