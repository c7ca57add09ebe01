// Scalar helpers, the scripts' random generator and the HSV colour builder.
#include "foundation/maths/scalar_helpers.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kFourPi = 12.566371f;
constexpr double kTwoPiDouble = 6.2831854820251465;  // the float 2π, widened

// The C runtime generator's state; every thread starts from 1.
thread_local uint32_t g_random_state = 1;

float ClampUnit(float a) { return Clamp(a, -1.0f, 1.0f); }

}  // namespace

float Cos(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }
float Sin(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
float Tan(float a) { return static_cast<float>(std::tan(static_cast<double>(a))); }
float Sqrt(float a) { return static_cast<float>(std::sqrt(static_cast<double>(a))); }
float Acos(float a) { return static_cast<float>(std::acos(static_cast<double>(ClampUnit(a)))); }
float Asin(float a) { return static_cast<float>(std::asin(static_cast<double>(ClampUnit(a)))); }
float Atan(float a) { return static_cast<float>(std::atan(static_cast<double>(a))); }
float Atan2(float y, float x) {
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}
float Pow(float x, float y) {
  return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y)));
}

float Clamp(float v, float lo, float hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}
int32_t ClampInt(int32_t v, int32_t lo, int32_t hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}
float MinFloat(float a, float b) { return a < b ? a : b; }
float Min3(float a, float b, float c) { return MinFloat(MinFloat(a, b), c); }
float MaxFloat(float a, float b) { return a > b ? a : b; }
float Max3(float a, float b, float c) { return MaxFloat(MaxFloat(a, b), c); }

void RandomSeed(uint32_t seed) { g_random_state = seed; }
int32_t RandomDraw() {
  g_random_state = g_random_state * 214013u + 2531011u;
  return static_cast<int32_t>((g_random_state >> 16) & 32767u);
}
float RandomFloat(float lo, float hi) {
  if (lo == hi) return lo;
  return static_cast<float>(RandomDraw()) / 32767.0f * (hi - lo) + lo;
}
// Widened to 64 bits so that the full int32 range neither overflows nor makes
// a zero modulus.
int32_t RandomInt(int32_t lo, int32_t hi) {
  if (lo == hi) return lo;
  int64_t low = lo, high = hi;
  if (low > high) std::swap(low, high);
  int64_t range = high - low + 1;
  return static_cast<int32_t>(low + RandomDraw() % range);
}

float StepTowards(float value, float target, float step) {
  if (value < target) return MinFloat(target, value + step);
  if (value > target) return MaxFloat(target, value - step);
  return value;
}
double StepTowardsDouble(double value, double target, double step) {
  if (value < target) return target < value + step ? target : value + step;
  if (value > target) return target > value - step ? target : value - step;
  return value;
}
float EaseTowards(float value, float target, float fraction) {
  float e = target - value;
  if (std::fabs(e) <= 0.01f) return target;
  e *= fraction;
  float next = value + e;
  return e >= 0.0f ? MinFloat(target, next) : MaxFloat(target, next);
}

float StepAngleTowards(float angle, float target, float step) {
  if (angle == target) return angle;
  if (std::fabs(angle - target) > std::fabs(angle + kTwoPi - target)) step = -step;
  float next = angle + step;
  if (step > 0.0f) return MinFloat(target, next);
  return target > next + kTwoPi ? target : next;
}

// Picks the shortest of the three ways round (direct, target one turn up, or
// current one turn up) and eases a fraction of it.
float EaseAngleTowards(float angle, float target, float factor) {
  if (angle == target) return angle;
  float ra = static_cast<float>(std::fmod(static_cast<double>(angle), kTwoPiDouble));
  float rb = static_cast<float>(std::fmod(static_cast<double>(target), kTwoPiDouble));
  float d1 = rb - ra, d2 = (rb + kTwoPi) - ra, d3 = rb - (ra + kTwoPi);
  if (std::fabs(d1) > std::fabs(d2) && std::fabs(d3) > std::fabs(d2)) {
    float step = d2 * factor / kTwoPi, r = ra + step;
    if (step > 0.0f) return r > rb + kTwoPi ? rb : r;
    return rb + kTwoPi > r + kTwoPi ? rb : r;
  }
  if (std::fabs(d2) > std::fabs(d3) && std::fabs(d1) > std::fabs(d3)) {
    float step = d3 * factor / kTwoPi, r = ra + step;
    if (step > 0.0f) return r + kTwoPi > rb ? rb : r;
    return rb > r + kFourPi ? rb : r;
  }
  float step = d1 * factor / kTwoPi, r = ra + step;
  if (step > 0.0f) return MinFloat(rb, r);
  return rb > r + kTwoPi ? rb : r;
}

float AngleSlerp(float a, float b, float t) {
  if (t == 0.0f) return a;
  if (a == b || t == 1.0f) return b;
  Vec2 u(Cos(a), Sin(a)), w(Cos(b), Sin(b)), out;
  Vec2::Slerp(&out, u, w, t);
  return Atan2(out.y, out.x);
}

int32_t TruncateToInt(double x) {
  if (!(x > -2147483649.0 && x < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(x);
}
int32_t RoundToInt(float x) { return TruncateToInt(x >= 0.0f ? x + 0.5f : x - 0.5f); }
float RoundFloat(float x) {
  if (std::isnan(x) || std::fabs(x) >= 2147483648.0f) return x;
  return static_cast<float>(RoundToInt(x));
}

float AngleBetween(const Vec3& a, const Vec3& b) { return Acos(a.Dot(b)); }

namespace {

// acos of the clamped dot product, positive when the sign term is negative.
float SignedAcos(float dot, float sign_term) {
  float angle = Acos(dot);
  return sign_term < 0.0f ? angle : -angle;
}

}  // namespace

float SignedAngleAroundZ(const Vec3& a, const Vec3& b) {
  Vec3 pa(a.x, a.y, 0.0f), pb(b.x, b.y, 0.0f), c;
  return SignedAcos(pa.Dot(pb), pa.Cross(&c, pb)->z);
}
float SignedAngleAroundY(const Vec3& a, const Vec3& b) {
  Vec3 pa(a.x, 0.0f, a.z), pb(b.x, 0.0f, b.z), c;
  return SignedAcos(pa.Dot(pb), pa.Cross(&c, pb)->y);
}
float SignedAngleAroundX(const Vec3& a, const Vec3& b) {
  Vec3 pa(0.0f, a.y, a.z), pb(0.0f, b.y, b.z), c;
  return SignedAcos(pa.Dot(pb), pa.Cross(&c, pb)->x);
}
float SignedAngle2D(const Vec2& a, const Vec2& b) { return SignedAcos(a.Dot(b), a.Cross(b)); }

namespace {

// The low 8 bits of trunc(channel·255 + 0.5).
uint32_t ChannelByte(float channel) {
  return static_cast<uint32_t>(TruncateToInt(channel * 255.0f + 0.5f)) & 0xFFu;
}

}  // namespace

uint32_t ColorFromHSV(float h, float s, float v) {
  float r, g, b;
  if (s == 0.0f) {
    r = g = b = v;
  } else {
    float hh = h * 360.0f / 60.0f;
    int32_t i = TruncateToInt(hh);
    float f = hh - static_cast<float>(i);
    float p = (1.0f - s) * v;
    float q = (1.0f - f * s) * v;
    float t = (1.0f - (1.0f - f) * s) * v;
    switch (i) {
      case 0: r = v; g = t; b = p; break;
      case 1: r = q; g = v; b = p; break;
      case 2: r = p; g = v; b = t; break;
      case 3: r = p; g = q; b = v; break;
      case 4: r = t; g = p; b = v; break;
      default: r = v; g = p; b = q; break;
    }
  }
  return 0xFF000000u | (ChannelByte(r) << 16) | (ChannelByte(g) << 8) | ChannelByte(b);
}
