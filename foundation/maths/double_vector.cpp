// Double-precision vectors and matrices. Results are formed in locals before
// they are stored, so an output may alias an input.
#include "foundation/maths/double_vector.h"

#include <cmath>
#include <cstdlib>

namespace {

DVec2* Store(DVec2* out, double x, double y) {
  out->x = x;
  out->y = y;
  return out;
}

DVec3* Store(DVec3* out, double x, double y, double z) {
  out->x = x;
  out->y = y;
  out->z = z;
  return out;
}

template <typename Matrix, int N>
Matrix* MultiplySquare(const Matrix& a, const Matrix& b, Matrix* out) {
  Matrix r;
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < N; ++j) {
      double sum = 0.0;
      for (int k = 0; k < N; ++k) sum += a.m[i][k] * b.m[k][j];
      r.m[i][j] = sum;
    }
  }
  *out = r;
  return out;
}

}  // namespace

DMatrix3* DMatrix3::Multiply(const DMatrix3& a, const DMatrix3& b, DMatrix3* out) {
  return MultiplySquare<DMatrix3, 3>(a, b, out);
}

DMatrix4* DMatrix4::Multiply(const DMatrix4& a, const DMatrix4& b, DMatrix4* out) {
  return MultiplySquare<DMatrix4, 4>(a, b, out);
}

// ---- DVec2 ----

double DVec2::LengthSq(const DVec2& v) { return v.x * v.x + v.y * v.y; }
double DVec2::Length(const DVec2& v) { return std::sqrt(LengthSq(v)); }
DVec2* DVec2::Negate(DVec2* v) { return Store(v, -v->x, -v->y); }

DVec2* DVec2::Normalize(DVec2* v) {
  double len = Length(*v);
  if (len == 0.0) return v;
  return Store(v, v->x / len, v->y / len);
}

DVec2* DVec2::SetLength(DVec2* v, double length) {
  double len = Length(*v);
  if (len == 0.0) return v;
  return Store(v, v->x * length / len, v->y * length / len);
}

DVec2* DVec2::Add(const DVec2& a, const DVec2& b, DVec2* out) {
  return Store(out, a.x + b.x, a.y + b.y);
}
DVec2* DVec2::Sub(const DVec2& a, const DVec2& b, DVec2* out) {
  return Store(out, a.x - b.x, a.y - b.y);
}
double DVec2::Dot(const DVec2& a, const DVec2& b) { return a.x * b.x + a.y * b.y; }
DVec2* DVec2::Lerp(const DVec2& lo, const DVec2& hi, double t, DVec2* out) {
  return Store(out, lo.x + t * (hi.x - lo.x), lo.y + t * (hi.y - lo.y));
}
DVec2* DVec2::Combine(const DVec2& a, const DVec2& b, DVec2* out, double sa, double sb) {
  return Store(out, a.x * sa + b.x * sb, a.y * sa + b.y * sb);
}
DVec2* DVec2::MulComponents(const DVec2& a, const DVec2& b, DVec2* out) {
  return Store(out, a.x * b.x, a.y * b.y);
}
double DVec2::Distance(const DVec2& a, const DVec2& b) {
  DVec2 d;
  return Length(*Sub(a, b, &d));
}
DVec2* DVec2::Perpendicular(const DVec2& v, DVec2* out) { return Store(out, -v.y, v.x); }

DVec2* DVec2::New(double x, double y) {
  auto* v = static_cast<DVec2*>(malloc(sizeof(DVec2)));
  return v == nullptr ? nullptr : Store(v, x, y);
}
DVec2* DVec2::Duplicate(const DVec2& v) { return New(v.x, v.y); }

DVec2* DVec2::TransformHomogeneous(DVec2* v, const DMatrix3& m) {
  const double (*a)[3] = m.m;
  double x = v->x * a[0][0] + v->y * a[1][0] + a[2][0];
  double y = v->x * a[0][1] + v->y * a[1][1] + a[2][1];
  double w = v->x * a[0][2] + v->y * a[1][2] + a[2][2];
  if (w != 0.0) {
    x /= w;
    y /= w;
  }
  return Store(v, x, y);
}

// ---- DVec3 ----

double DVec3::LengthSq(const DVec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
double DVec3::Length(const DVec3& v) { return std::sqrt(LengthSq(v)); }
DVec3* DVec3::Negate(DVec3* v) { return Store(v, -v->x, -v->y, -v->z); }

DVec3* DVec3::Normalize(DVec3* v) {
  double len = Length(*v);
  if (len == 0.0) return v;
  return Store(v, v->x / len, v->y / len, v->z / len);
}

DVec3* DVec3::SetLength(DVec3* v, double length) {
  double len = Length(*v);
  if (len == 0.0) return v;
  double f = length / len;
  return Store(v, v->x * f, v->y * f, v->z * f);
}

DVec3* DVec3::Add(const DVec3& a, const DVec3& b, DVec3* out) {
  return Store(out, a.x + b.x, a.y + b.y, a.z + b.z);
}
DVec3* DVec3::Sub(const DVec3& a, const DVec3& b, DVec3* out) {
  return Store(out, a.x - b.x, a.y - b.y, a.z - b.z);
}
double DVec3::Dot(const DVec3& a, const DVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
DVec3* DVec3::Lerp(const DVec3& lo, const DVec3& hi, double t, DVec3* out) {
  return Store(out, lo.x + t * (hi.x - lo.x), lo.y + t * (hi.y - lo.y), lo.z + t * (hi.z - lo.z));
}
DVec3* DVec3::Combine(const DVec3& a, const DVec3& b, DVec3* out, double sa, double sb) {
  return Store(out, a.x * sa + b.x * sb, a.y * sa + b.y * sb, a.z * sa + b.z * sb);
}
DVec3* DVec3::MulComponents(const DVec3& a, const DVec3& b, DVec3* out) {
  return Store(out, a.x * b.x, a.y * b.y, a.z * b.z);
}
double DVec3::Distance(const DVec3& a, const DVec3& b) {
  DVec3 d;
  return Length(*Sub(a, b, &d));
}
DVec3* DVec3::Cross(const DVec3& a, const DVec3& b, DVec3* out) {
  return Store(out, a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

DVec3* DVec3::New(double x, double y, double z) {
  auto* v = static_cast<DVec3*>(malloc(sizeof(DVec3)));
  return v == nullptr ? nullptr : Store(v, x, y, z);
}
DVec3* DVec3::Duplicate(const DVec3& v) { return New(v.x, v.y, v.z); }

DVec3* DVec3::TransformHomogeneous(DVec3* v, const DMatrix4& m) {
  const double (*a)[4] = m.m;
  double x = v->x * a[0][0] + v->y * a[1][0] + v->z * a[2][0] + a[3][0];
  double y = v->x * a[0][1] + v->y * a[1][1] + v->z * a[2][1] + a[3][1];
  double z = v->x * a[0][2] + v->y * a[1][2] + v->z * a[2][2] + a[3][2];
  double w = v->x * a[0][3] + v->y * a[1][3] + v->z * a[2][3] + a[3][3];
  if (w != 0.0) {
    x /= w;
    y /= w;
    z /= w;
  }
  return Store(v, x, y, z);
}
