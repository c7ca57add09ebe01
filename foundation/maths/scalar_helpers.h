// Small numeric helpers shared by the maths code, the sprite and scene code and
// the maths natives: float wrappers of the C maths functions (evaluated in
// double, rounded once), clamping, the scripts' random numbers, values and
// angles that move towards a target frame by frame, rounding, angles between
// directions and the HSV colour builder.
#pragma once
#include <cstdint>

#include "foundation/maths/vector.h"

float Cos(float a);
float Sin(float a);
float Tan(float a);
float Sqrt(float a);
float Acos(float a);  // the argument is clamped to [−1, 1] first
float Asin(float a);  // likewise
float Atan(float a);
float Atan2(float y, float x);
float Pow(float x, float y);

float Clamp(float v, float lo, float hi);
int32_t ClampInt(int32_t v, int32_t lo, int32_t hi);
float MinFloat(float a, float b);
float Min3(float a, float b, float c);
float MaxFloat(float a, float b);
float Max3(float a, float b, float c);

// The scripts' random generator: state × 214013 + 2531011, draw = (state >> 16)
// & 32767. One state per thread, 1 until seeded (as the C runtime starts).
void RandomSeed(uint32_t seed);
int32_t RandomDraw();  // 0 … 32767
// lo when lo = hi (nothing drawn); otherwise draw/32767 × (hi − lo) + lo.
float RandomFloat(float lo, float hi);
// Every integer from lo to hi inclusive; lo = hi draws nothing. Bounds given the
// wrong way round are taken as the range hi … lo.
int32_t RandomInt(int32_t lo, int32_t hi);

float StepTowards(float value, float target, float step);
double StepTowardsDouble(double value, double target, double step);
float EaseTowards(float value, float target, float fraction);
float StepAngleTowards(float angle, float target, float step);
float EaseAngleTowards(float angle, float target, float factor);
float AngleSlerp(float a, float b, float t);

// Float-to-integer truncation defined for every input: NaN and values outside
// the int32 range give INT32_MIN (the x86 "integer indefinite" value).
int32_t TruncateToInt(double x);
// Halves round away from zero; NaN and out-of-range values give INT32_MIN.
int32_t RoundToInt(float x);
// The same as a float; NaN stays NaN and values beyond the int32 range, which
// are integers already, come back unchanged.
float RoundFloat(float x);

float AngleBetween(const Vec3& a, const Vec3& b);  // for unit vectors
float SignedAngleAroundZ(const Vec3& a, const Vec3& b);
float SignedAngleAroundY(const Vec3& a, const Vec3& b);
float SignedAngleAroundX(const Vec3& a, const Vec3& b);
float SignedAngle2D(const Vec2& a, const Vec2& b);

// The engine colour (bytes blue, green, red, alpha in memory: 0xAARRGGBB) from
// hue, saturation and value in 0 … 1; alpha 255.
uint32_t ColorFromHSV(float h, float s, float v);
